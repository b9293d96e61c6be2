#include "sentry/sentry_handler.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velquist {

namespace {

double steady_seconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = (status == 0 && out) ? out : name;
  std::free(out);
  return result;
}

std::pair<std::string, std::string> describe(std::exception_ptr error, std::vector<std::string>* lines = nullptr);

// Type and message of an error; with every nested error as a further line when `lines` is given.
std::pair<std::string, std::string> describe(const std::exception& e, std::vector<std::string>* lines) {
  std::pair<std::string, std::string> out{demangle(typeid(e).name()), e.what()};
  if (lines) {
    lines->push_back(out.first + ": " + out.second);
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      std::vector<std::string> inner;
      describe(std::current_exception(), &inner);
      for (auto& l : inner) lines->push_back("caused by " + l);
    }
  }
  return out;
}

std::pair<std::string, std::string> describe(std::exception_ptr error, std::vector<std::string>* lines) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describe(e, lines);
  } catch (...) {
    if (lines) lines->push_back("unknown exception");
    return {"unknown", "unknown exception"};
  }
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                        s.back() == '\f' || s.back() == '\v')) {
    s.pop_back();
  }
  return s;
}

}  // namespace

std::string exception_text(std::exception_ptr error) {
  if (!error) return "";
  std::vector<std::string> lines;
  describe(error, &lines);
  return join_lines(lines);
}

std::string exception_text(const std::exception& error) {
  std::vector<std::string> lines;
  describe(error, &lines);
  return join_lines(lines);
}

SentryHandler::SentryHandler(Clock clock, double rate_limit_delay)
    : clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      rate_limit_delay_(rate_limit_delay),
      last_exception_time_(clock_()) {}

SentryHandler::~SentryHandler() { shutdown(); }

bool SentryHandler::init(const std::string& version, const std::filesystem::path& config_file,
                         CrashReportTimings timings) {
  std::error_code ec;
  if (!std::filesystem::exists(config_file, ec)) return false;
  std::string text;
  try {
    text = rstrip(json::read_file(config_file));
  } catch (const std::exception&) {
    vlog::error("CrashHandler: cannot read {}", config_file.string());
    return false;
  }
  auto dsn = SentryDsn::parse(text);
  if (!dsn) {
    // The content holds the access key: it is never logged.
    vlog::error("CrashHandler: {} holds no valid crash-report address; reports stay off", config_file.string());
    return false;
  }
  auto client = std::make_unique<CrashReportClient>(std::move(*dsn), version, timings);
  std::lock_guard lock(mutex_);
  config_file_ = std::filesystem::absolute(config_file, ec);
  client_ = std::move(client);
  vlog::info("CrashHandler: crash reports enabled for release {}", version);
  return true;
}

bool SentryHandler::has_client() const {
  std::lock_guard lock(mutex_);
  return client_ != nullptr;
}

bool SentryHandler::config_present() const {
  std::error_code ec;
  return std::filesystem::exists(config_file_, ec);
}

bool SentryHandler::take_slot() {
  double now = clock_();
  if (now - last_exception_time_ > rate_limit_delay_) {
    last_exception_time_ = now;
    return true;
  }
  vlog::critical("Rate limiting last sentry exception...");
  return false;
}

bool SentryHandler::handle(const std::optional<std::string>& info) {
  return handle(std::current_exception(), info);
}

bool SentryHandler::handle(std::exception_ptr error, const std::optional<std::string>& info, const CrashStack& stack) {
  try {
    std::lock_guard lock(mutex_);
    if (!client_) return false;
    if (!config_present()) return true;  // the user switched reports off by removing the file
    if (!take_slot()) return true;
    std::string reference;
    if (error) {
      auto [type, value] = describe(error);
      reference = client_->capture_exception(type, value, info, stack);
    } else {
      reference = client_->capture_message(info.value_or("no error"));
    }
    vlog::critical("CrashHandler: crash caught: Reference is {}", reference);
    return true;
  } catch (...) {
    return true;
  }
}

bool SentryHandler::handle_exception(std::string_view prefix, std::exception_ptr error) {
  try {
    StackLookup lookup;
    {
      std::lock_guard lock(mutex_);
      if (!client_) return false;
      if (!config_present()) return true;
      if (!take_slot()) return true;
      lookup = stack_lookup_;
    }
    // Looking the stack up reads the program's debug information: only for a report that goes out, and
    // outside the lock.
    std::optional<CrashReportClient::Raised> raised;
    if (error) {
      auto [type, value] = describe(error);
      raised = CrashReportClient::Raised{std::move(type), std::move(value), lookup ? lookup(error) : CrashStack{}};
    }
    const std::string message = std::string(prefix) + ": " + exception_text(error);
    std::lock_guard lock(mutex_);
    if (!client_) return true;  // shut down meanwhile
    std::string reference = client_->capture_message(message, raised);
    vlog::critical("CrashHandler: crash caught message: {}; Reference is {}", prefix, reference);
    return true;
  } catch (...) {
    return true;
  }
}

bool SentryHandler::handle_exception(std::string_view prefix, const std::exception& error) {
  return handle_message(prefix, exception_text(error));
}

void SentryHandler::set_stack_lookup(StackLookup lookup) {
  std::lock_guard lock(mutex_);
  stack_lookup_ = std::move(lookup);
}

bool SentryHandler::handle_message(std::string_view prefix, const std::string& error_text) {
  try {
    std::lock_guard lock(mutex_);
    if (!client_) return false;
    if (!config_present()) return true;
    if (!take_slot()) return true;
    std::string reference = client_->capture_message(std::string(prefix) + ": " + error_text);
    vlog::critical("CrashHandler: crash caught message: {}; Reference is {}", prefix, reference);
    return true;
  } catch (...) {
    return true;
  }
}

bool SentryHandler::flush(double timeout_seconds) {
  CrashReportClient* client = nullptr;
  {
    std::lock_guard lock(mutex_);
    client = client_.get();
  }
  return !client || client->flush(timeout_seconds);
}

void SentryHandler::shutdown() {
  std::unique_ptr<CrashReportClient> client;
  {
    std::lock_guard lock(mutex_);
    client = std::move(client_);
  }
  client.reset();
}

// ---- the process-wide reporter ----

namespace {

// Created when the program starts, so the first second after start sends nothing.
SentryHandler& global_handler() {
  static SentryHandler handler;
  return handler;
}
[[maybe_unused]] const bool g_started = (global_handler(), true);

}  // namespace

bool sentry_init(const std::string& version, const std::filesystem::path& config_file) {
  bool ok = global_handler().init(version, config_file);
  // The client's worker may be sending a report: end it with the application, before the static objects
  // its sending uses are gone.
  if (ok && QCoreApplication::instance()) qAddPostRoutine([] { sentry_shutdown(); });
  return ok;
}

bool sentry_handle(const std::optional<std::string>& info) { return global_handler().handle(info); }

bool sentry_handle(const std::optional<std::string>& info, const CrashStack& stack) {
  return global_handler().handle(std::current_exception(), info, stack);
}

bool sentry_handle_exception(std::string_view prefix, std::exception_ptr error) {
  return global_handler().handle_exception(prefix, error);
}

bool sentry_handle_exception(std::string_view prefix, const std::exception& error) {
  return global_handler().handle_exception(prefix, error);
}

void sentry_set_stack_lookup(SentryHandler::StackLookup lookup) { global_handler().set_stack_lookup(std::move(lookup)); }

void sentry_shutdown() { global_handler().shutdown(); }

}  // namespace velquist
