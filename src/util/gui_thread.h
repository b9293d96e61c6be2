#pragma once
// The one way to reach the GUI thread: a queued call on the application object. Bind the arguments
// when posting; never read shared state later.
#include <functional>
#include <string_view>

namespace velquist {

void post_to_gui(std::function<void()> fn);

// What becomes of an exception that escapes a callback on the GUI thread (posted calls, frame-clock
// callbacks, event handlers). The handler is called inside the catch block, so it may rethrow
// std::current_exception() to inspect the error; it must not let anything escape. Without a handler the
// error is logged at error level with `where` in front. The application installs its crash handler here.
using GuiExceptionHandler = std::function<void(std::string_view where)>;
void set_gui_exception_handler(GuiExceptionHandler handler);
// Call from a catch block on the GUI thread; never throws.
void handle_gui_exception(std::string_view where);

// True on the thread that runs the application object's event loop.
bool on_gui_thread();

}  // namespace velquist
