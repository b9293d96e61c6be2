#include "util/url_request.h"

#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>

using velquist::test::LocalHttpServer;

// Keeps the real default time-out: a server that never answers fails the request after about 10 s.
TEST(SynchronousUrlRequestSlow, DefaultTimeOutIsTenSeconds) {
  EXPECT_EQ(velquist::DEFAULT_TIMEOUT, 10.0);
  LocalHttpServer server;
  LocalHttpServer::Reply silent;
  silent.never_answer = true;
  server.route("/silent", silent);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(velquist::synchronous_url_request(server.url("/silent")), std::runtime_error);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 9.5);
  EXPECT_LT(waited, 30.0);
}
