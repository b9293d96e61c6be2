#include "sentry/sentry_handler.h"

#include "support/http_server.h"
#include "support/json_text.h"
#include "support/log_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velquist {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kRequestWait = 10s;
constexpr double kFlushSeconds = 5.0;
constexpr const char* kKey = "c0ffee5ecret4b1d";

// A clock that moves only when the test says so.
struct ManualSeconds {
  std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(100.0);
  SentryHandler::Clock clock() const {
    return [n = now] { return n->load(); };
  }
  void set(double t) { *now = t; }
};

class SentryHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  fs::path cfg() const { return fs::path(dir_.path().toStdString()) / "sentry.cfg"; }
  void write_cfg(const std::string& text) { std::ofstream(cfg(), std::ios::binary) << text; }
  std::string dsn() const { return "http://" + std::string(kKey) + "@127.0.0.1:" + std::to_string(server_.port()) + "/42"; }

  QTemporaryDir dir_;
  test::HttpServer server_;
  ManualSeconds time_;
};

TEST_F(SentryHandlerTest, WithoutTheFileNothingIsSentOrLogged) {
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  EXPECT_FALSE(handler.init("2.18.0", cfg()));
  time_.set(200);
  bool answer = true;
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    answer = handler.handle();
  }
  EXPECT_FALSE(answer);
  EXPECT_FALSE(handler.handle_exception("Databus: error during notify_listeners: ", std::make_exception_ptr(std::logic_error("x"))));
  EXPECT_EQ(log.count_containing("CrashHandler"), 0u);
  EXPECT_EQ(log.count_containing("Rate limiting"), 0u);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(SentryHandlerTest, TwoFailuresCloseTogetherSendOneReportAndLogTheRateLimit) {
  write_cfg(dsn() + "\n");  // the trailing line feed is not part of the address
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  ASSERT_TRUE(handler.init("2.18.0", cfg()));

  time_.set(101.5);
  try {
    throw std::out_of_range("lap index 7");
  } catch (...) {
    EXPECT_TRUE(handler.handle(std::string("while drawing the lap chart")));
  }
  time_.set(102.0);
  try {
    throw std::runtime_error("second");
  } catch (...) {
    EXPECT_TRUE(handler.handle());
  }
  ASSERT_TRUE(server_.wait_for_requests(1, kRequestWait));
  ASSERT_TRUE(handler.flush(kFlushSeconds));
  ASSERT_EQ(server_.request_count(), 1u);

  const test::HttpRequest req = server_.requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/42/envelope/");
  EXPECT_EQ(req.header("Content-Type"), "application/x-sentry-envelope");
  EXPECT_NE(req.header("X-Sentry-Auth").find(std::string("sentry_key=") + kKey), std::string::npos);
  EXPECT_NE(req.header("X-Sentry-Auth").find("sentry_version=7"), std::string::npos);
  auto lines = test::json_lines(req.body);
  ASSERT_EQ(lines.size(), 3u) << req.body;
  EXPECT_EQ(lines[1]["type"], "event");
  const Json& event = lines[2];
  EXPECT_EQ(event["event_id"], lines[0]["event_id"]);
  EXPECT_EQ(event["release"], "2.18.0");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "std::out_of_range");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "lap index 7");
  EXPECT_EQ(event["extra"]["info"], "while drawing the lap chart");

  const std::string reference = event["event_id"].get<std::string>();
  EXPECT_EQ(log.count_containing("CrashHandler: crash caught: Reference is " + reference), 1u);
  EXPECT_EQ(log.count_containing("Rate limiting last sentry exception..."), 1u);
  EXPECT_EQ(log.count_containing(kKey), 0u) << "the access key never reaches a log line";
}

TEST_F(SentryHandlerTest, AFailureInTheFirstSecondAfterStartIsOnlyLogged) {
  write_cfg(dsn());
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  ASSERT_TRUE(handler.init("2.18.0", cfg()));
  time_.set(101.0);  // exactly one second: not strictly more
  EXPECT_TRUE(handler.handle(std::string("early")));
  ASSERT_TRUE(handler.flush(kFlushSeconds));
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(log.count_containing("Rate limiting last sentry exception..."), 1u);
  EXPECT_EQ(log.count_containing("CrashHandler: crash caught"), 0u);
}

TEST_F(SentryHandlerTest, HandledExceptionIsSentAsPrefixedMessageWithItsNestedCauses) {
  write_cfg(dsn());
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  ASSERT_TRUE(handler.init("2.18.0", cfg()));
  time_.set(105);
  std::exception_ptr error;
  try {
    try {
      throw std::invalid_argument("bad sample");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("listener failed"));
    }
  } catch (...) {
    error = std::current_exception();
  }
  const std::string prefix = "Databus: error during notify_listeners: ";
  // The program's lookup knows where the error was raised (innermost frame first); it is asked on the
  // reporting thread, for this very error.
  std::exception_ptr asked;
  handler.set_stack_lookup([&asked](std::exception_ptr e) {
    asked = e;
    return CrashStack{{"read_sample()", "sample.cpp", 12, 0x10}, {"notify()", "databus.cpp", 80, 0x20}};
  });
  EXPECT_TRUE(handler.handle_exception(prefix, error));
  EXPECT_EQ(asked, error);
  ASSERT_TRUE(server_.wait_for_requests(1, kRequestWait));
  auto lines = test::json_lines(server_.requests()[0].body);
  ASSERT_EQ(lines.size(), 3u);
  const std::string message = lines[2]["message"]["formatted"];
  EXPECT_EQ(message.rfind(prefix + ": ", 0), 0u) << message;
  EXPECT_NE(message.find("listener failed"), std::string::npos) << message;
  EXPECT_NE(message.find("caused by std::invalid_argument: bad sample"), std::string::npos) << message;
  const Json& raised = lines[2]["exception"]["values"].at(0);
  EXPECT_EQ(raised["value"], "listener failed");
  const Json outermost_first = Json::parse(
      R"json([{"function": "notify()", "filename": "databus.cpp", "lineno": 80, "instruction_addr": "0x20"},
              {"function": "read_sample()", "filename": "sample.cpp", "lineno": 12, "instruction_addr": "0x10"}])json");
  EXPECT_EQ(raised["stacktrace"]["frames"], outermost_first);
  EXPECT_EQ(log.count_containing("CrashHandler: crash caught message: " + prefix + "; Reference is " +
                      lines[2]["event_id"].get<std::string>()),
            1u);
}

TEST_F(SentryHandlerTest, RemovingTheFileStopsSendingAndServiceFailuresAreLoggedWithoutTheKey) {
  write_cfg(dsn());
  server_.set_handler([](const test::HttpRequest&) {
    test::HttpResponse r;
    r.status = 500;
    r.reason = "Internal Server Error";
    return r;
  });
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  ASSERT_TRUE(handler.init("2.18.0", cfg()));
  time_.set(110);
  EXPECT_TRUE(handler.handle(std::string("first")));
  ASSERT_TRUE(server_.wait_for_requests(1, kRequestWait));
  ASSERT_TRUE(handler.flush(kFlushSeconds));
  EXPECT_EQ(log.count_containing("not sent: HTTP 500"), 1u);

  fs::remove(cfg());
  time_.set(120);
  EXPECT_TRUE(handler.handle(std::string("second")));
  ASSERT_TRUE(handler.flush(kFlushSeconds));
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(log.count_containing(kKey), 0u);
}

TEST_F(SentryHandlerTest, AnInvalidAddressLeavesReportsOffWithoutLoggingIt) {
  write_cfg("not an address with " + std::string(kKey));
  test::LogCapture log;
  SentryHandler handler(time_.clock());
  EXPECT_FALSE(handler.init("2.18.0", cfg()));
  EXPECT_FALSE(handler.has_client());
  EXPECT_EQ(log.count_containing(kKey), 0u);
}

TEST(SentryDsn, ParsesTheAddressForms) {
  auto d = SentryDsn::parse("https://pub:secret@reports.example.org/sub/path/7");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->public_key, "pub");
  EXPECT_EQ(d->envelope_url(), "https://reports.example.org/sub/path/api/7/envelope/");
  auto local = SentryDsn::parse("http://k@127.0.0.1:9000/3");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->envelope_url(), "http://127.0.0.1:9000/api/3/envelope/");
  EXPECT_FALSE(SentryDsn::parse("http://127.0.0.1:9000/3"));  // no key
  EXPECT_FALSE(SentryDsn::parse("ftp://k@host/3"));
  EXPECT_FALSE(SentryDsn::parse("http://k@host"));  // no project
}

}  // namespace
}  // namespace velquist
