#include "sentry/sentry_handler.h"

#include "support/http_server.h"
#include "support/log_capture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace velquist {
namespace {

using namespace std::chrono_literals;

// The real limit: errors 0.5 s apart, more than a second after start, give one report.
TEST(SentryReal, TwoErrorsHalfASecondApartGiveOneReport) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString old_cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  test::HttpServer server;
  std::ofstream("sentry.cfg") << "http://realkey@127.0.0.1:" << server.port() << "/9\n";

  test::LogCapture log;
  ASSERT_TRUE(sentry_init("2.18.0"));
  // A sleep only ever lasts longer: the first error comes after the first second.
  std::this_thread::sleep_for(std::chrono::duration<double>(RATE_LIMIT_DELAY) + 100ms);
  using Clock = std::chrono::steady_clock;
  const auto first_from = Clock::now();
  try {
    throw std::runtime_error("first");
  } catch (...) {
    EXPECT_TRUE(sentry_handle());
  }
  std::this_thread::sleep_for(500ms);
  try {
    throw std::runtime_error("second");
  } catch (...) {
    EXPECT_TRUE(sentry_handle());
  }
  const auto second_to = Clock::now();
  EXPECT_TRUE(server.wait_for_requests(1, 30s));
  sentry_shutdown();
  // The half second between the errors stretches on a starved machine; the expectation follows what
  // the handler can have seen.
  const double gap_at_most = std::chrono::duration<double>(second_to - first_from).count();
  if (gap_at_most < RATE_LIMIT_DELAY) {
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(log.count_containing("Rate limiting last sentry exception..."), 1u);
    EXPECT_EQ(log.count_containing("CrashHandler: crash caught: Reference is "), 1u);
  } else {
    EXPECT_GE(server.request_count(), 1u);
  }
  EXPECT_FALSE(sentry_handle(std::string("after shutdown")));
  QDir::setCurrent(old_cwd);
}

}  // namespace
}  // namespace velquist
