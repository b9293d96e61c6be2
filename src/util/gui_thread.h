#pragma once
// The one way to reach the GUI thread: a queued call on the application object. Bind the arguments
// when posting; never read shared state later.
#include <functional>

namespace velquist {

void post_to_gui(std::function<void()> fn);

// True on the thread that runs the application object's event loop.
bool on_gui_thread();

}  // namespace velquist
