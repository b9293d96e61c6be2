#pragma once
// The one way to reach the GUI thread: a queued call on the application object. Bind the arguments
// when posting; never read shared state later.
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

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

// Runs fn on the GUI thread: at once when called there, else posted.
void run_on_gui(std::function<void()> fn);

// Callbacks handed out on behalf of an object (posted calls, frame-clock calls, link callbacks) hold its
// lifeline weakly and do nothing once the object cut it, which its destructor does first.
class Lifeline {
 public:
  Lifeline() = default;
  ~Lifeline() { cut(); }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  void cut() { alive_->store(false); }
  bool alive() const { return alive_->load(); }
  // fn, made to do nothing once the lifeline is cut. Callable with any arguments fn takes.
  template <typename Fn>
  auto guard(Fn fn) const {
    return [weak = std::weak_ptr<std::atomic<bool>>(alive_), fn = std::move(fn)](auto&&... args) {
      auto alive = weak.lock();
      if (alive && alive->load()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace velquist
