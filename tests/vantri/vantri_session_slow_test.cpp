// The session's real delays on the real frame clock: 5.0 s between checks of an unreachable service,
// 1.0 s between a log-out and the login dialog.
#include "vantri/vantri_session.h"

#include "support/fake_cloud_server.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace velquist;
using velquist::test::FakeCloudServer;
using velquist::test::wait_until;

namespace {

using Clock = std::chrono::steady_clock;

class CountingDialog : public LoginDialog {
 public:
  CountingDialog(int& shown) : shown_(shown) {}
  void show_login() override { ++shown_; }

 private:
  int& shown_;
};

TEST(SessionSlow, RealRetryAndLogoutDelays) {
  velquist::test::LogCapture log{spdlog::level::trace};
  FakeCloudServer server;
  server.accept_token(FakeCloudServer::DEFAULT_TOKEN);
  auto store = std::make_shared<velquist::test::FakeKeyStore>();
  store->set("tavrin.VelquistApp", "token", FakeCloudServer::DEFAULT_TOKEN);
  store->set("tavrin.VelquistApp", "token_type", "Bearer");
  store->set("tavrin.VelquistApp", "token_created", "1718000000");

  QtFrameClock clock;
  int shown = 0;
  VantriSessionConfig config;
  config.connection_params = ConnectionParams{"app-1", "", server.base_url(), ""};
  config.key_store = store;
  config.clock = &clock;
  config.toast = [](const std::string&) {};
  config.login_dialog_factory = [&](LoginDialog::LoginHandler, LoginDialog::CancelHandler) {
    return std::make_shared<CountingDialog>(shown);
  };
  VantriSession session(std::move(config));
  session.register_application();

  // Times are taken before the call that schedules the delay, so a slow machine can only make them
  // longer; the upper bounds only catch a delay far too long.
  server.refuse();
  auto first = Clock::now();
  session._vantri_check_login();
  ASSERT_TRUE(wait_until([&] { return log.count_containing("retrying....") == 1; }, std::chrono::seconds(30), "first failure"));
  server.serve();
  ASSERT_TRUE(wait_until([&] { return session.logged_in(); }, std::chrono::seconds(60), "login after the retry"));
  double waited = std::chrono::duration<double>(Clock::now() - first).count();
  EXPECT_GE(waited, VANTRI_ACCOUNT_RETRY_DELAY - 0.05);
  EXPECT_LT(waited, VANTRI_ACCOUNT_RETRY_DELAY + 30.0);

  auto logout = Clock::now();
  session._vantri_logout();
  ASSERT_TRUE(wait_until([&] { return shown == 1; }, std::chrono::seconds(30), "dialog after logout"));
  waited = std::chrono::duration<double>(Clock::now() - logout).count();
  EXPECT_GE(waited, VANTRI_ACCOUNT_LOGOUT_DELAY - 0.05);
  EXPECT_LT(waited, VANTRI_ACCOUNT_LOGOUT_DELAY + 30.0);
  vantri::unregister_vantri_application();
}

}  // namespace
