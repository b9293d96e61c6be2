#include "views/app/crash_handler.h"

#include "sentry/sentry_handler.h"
#include "util/gui_thread.h"
#include "util/log.h"

#include <QSocketNotifier>

#include <boost/stacktrace.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace velquist {

namespace crash_handler_detail {

constexpr std::size_t kMaxFrames = 128;
// Raises kept per thread: a worker may raise and catch a few more errors (in other listeners, say)
// between the failure it reports and the report.
constexpr std::size_t kKeptRaises = 4;

// One raise: the thrown object, its type and its return addresses.
struct RaisedStack {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  std::array<boost::stacktrace::frame::native_frame_ptr_t, kMaxFrames> frames{};
  std::size_t count = 0;
};
// The latest raises of this thread, newest at next - 1.
struct RaisedStacks {
  bool busy = false;  // guards against a raise while recording
  std::size_t next = 0;
  std::array<RaisedStack, kKeptRaises> raises{};
};
thread_local RaisedStacks tl_raised;
// Set by CrashHandler::install: from then on every thread records its raises.
std::atomic<bool> g_recording{false};

using CxaThrow = void (*)(void*, void*, void (*)(void*));

}  // namespace crash_handler_detail

}  // namespace velquist

// Every C++ raise goes through here (also those inside the C++ library); the recording thread keeps the
// stack, then the library's own function raises. The type is void* as the compiler declares it.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using namespace velquist::crash_handler_detail;
  RaisedStacks& stacks = tl_raised;
  if (g_recording.load(std::memory_order_relaxed) && !stacks.busy) {
    stacks.busy = true;
    RaisedStack& raised = stacks.raises[stacks.next++ % kKeptRaises];
    raised.object = object;
    raised.type = static_cast<const std::type_info*>(type);
    // Skips this function; safe_dump_to ends the list with a null frame when it has room.
    raised.frames.fill(nullptr);
    raised.count = boost::stacktrace::safe_dump_to(1, raised.frames.data(), sizeof raised.frames);
    stacks.busy = false;
  }
  static const auto next = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  next(object, type, destroy);
  __builtin_unreachable();
}

namespace velquist {

CrashStack raised_exception_stack() { return raised_stack_of(std::current_exception()); }

CrashStack raised_stack_of(std::exception_ptr error) {
  using namespace crash_handler_detail;
  if (!error || !g_recording.load(std::memory_order_relaxed)) return {};
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  try {
    std::rethrow_exception(error);  // raises without passing through __cxa_throw
  } catch (const std::exception& e) {
    object = dynamic_cast<const void*>(&e);
    type = abi::__cxa_current_exception_type();
  } catch (...) {
    type = abi::__cxa_current_exception_type();  // not a std::exception: the type has to do
  }
  // Only a recorded raise of this very object: an exception raised on another thread, or so long ago
  // that later raises took its place, has no stack of ours.
  const RaisedStacks& stacks = tl_raised;
  const RaisedStack* found = nullptr;
  for (std::size_t back = 1; back <= std::min(stacks.next, kKeptRaises) && !found; ++back) {
    const RaisedStack& r = stacks.raises[(stacks.next - back) % kKeptRaises];
    if (r.count && r.type == type && (!object || r.object == object)) found = &r;
  }
  if (!found) return {};
  // A copy: looking names up may raise (and record) on this thread.
  const RaisedStack raised = *found;
  CrashStack stack;
  for (std::size_t i = 0; i < raised.count && raised.frames[i]; ++i) {
    const boost::stacktrace::frame frame(raised.frames[i]);
    CrashFrame f;
    f.function = frame.name();
    f.file = frame.source_file();
    f.line = static_cast<int>(frame.source_line());
    f.address = reinterpret_cast<std::uintptr_t>(frame.address());
    stack.push_back(std::move(f));
  }
  return stack;
}

std::string format_crash_stack(const CrashStack& stack) {
  std::string out;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const CrashFrame& f = stack[i];
    if (i) out += '\n';
    out += "#" + std::to_string(i) + " " + (f.function.empty() ? std::string("??") : f.function);
    if (!f.file.empty()) out += " at " + f.file + ":" + std::to_string(f.line);
  }
  return out;
}

CrashHandler::CrashHandler(Reporter reporter) : reporter_(std::move(reporter)) {
  if (!reporter_) {
    reporter_ = [](std::string_view, const CrashStack& stack) { return sentry_handle(std::nullopt, stack); };
  }
}

CrashHandler::Answer CrashHandler::handle_exception(std::string_view where) {
  try {
    const auto error = std::current_exception();
    const std::string text = error ? exception_text(error) : std::string("unknown error");
    const CrashStack stack = raised_exception_stack();
    vlog::critical("CrashHandler: {}{}", where, text);
    const std::string_view origin = where.empty() ? std::string_view("GUI thread") : where;
    if (stack.empty()) {
      vlog::critical("CrashHandler: raised in: {} (no stack was recorded)", origin);
    } else {
      vlog::critical("CrashHandler: raised in: {}; stack, innermost first:\n{}", origin, format_crash_stack(stack));
    }
    reporter_(where, stack);
  } catch (...) {
    // Never let the handler itself end the loop.
  }
  return Answer::Pass;
}

void CrashHandler::handle_interrupt(int signal, const std::function<void()>& stop) {
  if (signal == SIGINT) {
    vlog::info("CrashHandler: keyboard interrupt (SIGINT), stopping the application");
  } else if (signal == SIGTERM) {
    vlog::info("CrashHandler: termination requested (SIGTERM), stopping the application");
  } else {
    vlog::info("CrashHandler: signal {}, stopping the application", signal);
  }
  if (stop) stop();
}

void CrashHandler::install() {
  // From now on every thread's raises keep their stacks, and the crash reporter finds them for the
  // errors that worker threads report.
  crash_handler_detail::g_recording = true;
  sentry_set_stack_lookup(raised_stack_of);
  set_gui_exception_handler([this](std::string_view where) { handle_exception(where); });
}

void CrashHandler::uninstall() { set_gui_exception_handler({}); }

VelquistGuiApplication::VelquistGuiApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool VelquistGuiApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    handle_gui_exception("VelquistApp: event handler failed: ");
    return false;
  }
}

namespace {
int g_signal_pipe[2] = {-1, -1};

// The signal's number goes through the pipe, one byte per signal (both fit).
void on_posix_signal(int signal) {
  const unsigned char c = static_cast<unsigned char>(signal);
  [[maybe_unused]] auto n = ::write(g_signal_pipe[1], &c, 1);
}
}  // namespace

void install_interrupt_handler(std::function<void(int signal)> on_signal) {
  if (g_signal_pipe[0] >= 0) return;
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    vlog::warning("VelquistApp: no interrupt handler: pipe failed");
    return;
  }
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_signal = std::move(on_signal)] {
    unsigned char buf[16];
    int last = 0;
    for (ssize_t n; (n = ::read(g_signal_pipe[0], buf, sizeof buf)) > 0;) last = buf[n - 1];
    if (last != 0) on_signal(last);
  });
  struct sigaction sa {};
  sa.sa_handler = on_posix_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace velquist
