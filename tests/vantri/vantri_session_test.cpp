/*
 * Drives a VantriSession through start checks, logins, retries and logouts against a fake cloud
 * server, a fake key store and a hand-moved clock. A check reads the stored token, asks the server
 * for the account and then publishes the session, retries, logs or opens a dialog. Network replies
 * arrive in real time, so tests wait for a log line or a state before they assert; delays pass
 * when a test advances the clock. Waiting for the reply has to come before advancing, because the
 * reply is what puts the delay on the clock.
 */
#include "vantri/vantri_session.h"
#include "vantri_api/asyncreq.h"

#include "util/log.h"
#include "support/fake_cloud_server.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velquist;
using velquist::test::FakeCloudServer;
using velquist::test::FakeKeyStore;
using velquist::test::wait_until;

namespace {

// An upper limit for real waits on network replies; delays of the session itself run on the manual
// clock instead.
constexpr auto kCheckWait = std::chrono::seconds(10);
const std::string kAppKey = "tavrin.VelquistApp";

// Records openings; the test drives the dialog's buttons itself.
class RecordingDialog : public LoginDialog {
 public:
  using LoginDialog::LoginDialog;
  void show_login() override { ++shown; }
  int shown = 0;
};

// Gives each test a fresh server, store, clock and session, with nobody logged in. The session's
// callbacks write into the fixture's fields, so tests read toasts, dialogs and change counts from
// there.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.set_application("app-1", "s3cret");
    server.accept_token(FakeCloudServer::DEFAULT_TOKEN);
    VantriSessionConfig config;
    config.connection_params = ConnectionParams{"app-1", "s3cret", server.base_url(), ""};
    config.key_store = store;
    config.clock = &clock;
    config.toast = [this](const std::string& text) { toasts.push_back(text); };
    config.login_dialog_factory = [this](LoginDialog::LoginHandler on_login, LoginDialog::CancelHandler on_cancel) {
      // The handler is copied before it is moved into the dialog, so a test can report a finished
      // login directly without sending the form.
      last_on_login = on_login;
      auto d = std::make_shared<RecordingDialog>(std::move(on_login), std::move(on_cancel));
      // Sharing ownership lets a test press buttons and read the status of a dialog after the
      // factory has returned it.
      dialogs.push_back(d);
      return d;
    };
    session = std::make_unique<VantriSession>(std::move(config));
    // Connected before any check can run, so the counters include the first publication.
    QObject::connect(session.get(), &VantriSession::vantri_changed, [this] { ++vantri_changes; });
    QObject::connect(session.get(), &VantriSession::vantri_account_changed, [this] { ++account_changes; });
    session->register_application();
  }

  void TearDown() override {
    // The session goes first, while the server, store and clock it was given still exist. The
    // token search comes last so that it also covers lines logged during shutdown.
    session.reset();
    vantri::unregister_vantri_application();
    EXPECT_FALSE(log.contains_text(FakeCloudServer::DEFAULT_TOKEN)) << "the access token reached the log";
  }

  void store_login(const std::string& token = FakeCloudServer::DEFAULT_TOKEN, const std::string& created = "1718000000") {
    store->set(kAppKey, "token", token);
    store->set(kAppKey, "token_type", "Bearer");
    store->set(kAppKey, "token_created", created);
  }

  int dialogs_shown() const {
    int n = 0;
    // The factory may make several dialogs in one test, so openings are added up over all of them.
    for (const auto& d : dialogs) n += d->shown;
    return n;
  }

  // Counts matching lines since the test began, not since the last call. To wait for a repeat of a
  // line already seen, pass 2.
  bool wait_log(const std::string& text, std::size_t times = 1) {
    return wait_until([&] { return log.count_containing(text) >= times; }, kCheckWait, "log line: " + text);
  }

  void log_in_at_start() {
    store_login();
    session->_vantri_check_login();
    ASSERT_TRUE(wait_until([&] { return session->logged_in(); }, kCheckWait, "login"));
  }

  // Declared first, so it is capturing before the other members are built and is destroyed after
  // them.
  velquist::test::LogCapture log{spdlog::level::trace};
  FakeCloudServer server;
  std::shared_ptr<FakeKeyStore> store = std::make_shared<FakeKeyStore>();
  ManualFrameClock clock;
  std::vector<std::string> toasts;
  std::vector<std::shared_ptr<RecordingDialog>> dialogs;
  LoginDialog::LoginHandler last_on_login;
  std::unique_ptr<VantriSession> session;
  int vantri_changes = 0;
  int account_changes = 0;
};

TEST_F(SessionTest, WithoutAStoredLoginTheStartCheckOnlyLogsAndARequestOpensTheDialogAtOnce) {
  session->_vantri_check_login();
  ASSERT_TRUE(wait_log("VelquistApp: No previously logged in user, user can authenticate later"));
  EXPECT_EQ(dialogs_shown(), 0);
  EXPECT_FALSE(session->logged_in());
  // With no token there is nothing to check, so the server must not be contacted.
  EXPECT_TRUE(server.requests().empty());

  session->_login_request();
  EXPECT_TRUE(wait_until([&] { return dialogs_shown() == 1; }, kCheckWait, "login dialog"));
  // Time has not moved, which shows that this dialog was opened without a delay.
  EXPECT_EQ(clock.now(), 0.0);
}

TEST_F(SessionTest, AStoredLoginIsPublishedWithItsAccount) {
  log_in_at_start();
  ASSERT_TRUE(session->vantri());
  EXPECT_EQ(session->vantri()->token().token, FakeCloudServer::DEFAULT_TOKEN);
  EXPECT_EQ(session->vantri()->token().created, 1718000000);
  ASSERT_TRUE(session->vantri_account());
  EXPECT_EQ(session->vantri_account()->username, "racer");
  EXPECT_EQ(session->vantri_account_variant().toMap().value("email").toString().toStdString(),
            FakeCloudServer::DEFAULT_EMAIL);
  // One login gives one signal of each kind; a second would mean the same login was published
  // twice.
  EXPECT_EQ(vantri_changes, 1);
  EXPECT_EQ(account_changes, 1);
  EXPECT_TRUE(log.contains_text("VelquistApp: Authenticated to Vantri account"));
}

TEST_F(SessionTest, StoredLoginsThatAreNotUsableCountAsNone) {
  struct Case {
    const char* name;
    std::string token, type, created;
    bool fail_reads;
  };
  // A usable login needs a token, a type and a creation time that is a whole number to its last
  // character. So "17e8" and "12 " both fail, and the "logged out" row holds just what a logout
  // writes.
  const Case cases[] = {
      {"usable", "t", "Bearer", "1718000000", false},
      {"empty token", "", "Bearer", "1718000000", false},
      {"empty type", "t", "", "1718000000", false},
      {"logged out", "", "", "0", false},
      {"creation time not a whole number", "t", "Bearer", "17e8", false},
      {"creation time with trailing text", "t", "Bearer", "12 ", false},
      {"key store fails", "t", "Bearer", "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read failures are switched off while the row is written and set again just before the load,
    // so a row does not inherit the setting of the one before.
    store->fail_reads = false;
    store->set(kAppKey, "token", c.token);
    store->set(kAppKey, "token_type", c.type);
    store->set(kAppKey, "token_created", c.created);
    store->fail_reads = c.fail_reads;
    auto token = session->_vantri_load_token();
    EXPECT_EQ(token.has_value(), std::string(c.name) == "usable");
  }
  // A store that cannot be read ends the check in the same way as an empty one.
  store->fail_reads = true;
  session->_vantri_check_login();
  EXPECT_TRUE(wait_log("No previously logged in user"));
}

TEST_F(SessionTest, ALoginTheServiceRejectsOnlyLogsAtStartAndOpensTheDialogLaterOnRequest) {
  log_in_at_start();
  server.revoke_token(FakeCloudServer::DEFAULT_TOKEN);

  // Passive: a log line, and the failed check takes the account away with the session.
  session->_vantri_check_login();
  ASSERT_TRUE(wait_log("VelquistApp: failed to log in, user can log in later"));
  EXPECT_TRUE(log.contains_text("VelquistApp: Failed to get account: failure: "));
  EXPECT_FALSE(session->logged_in());
  EXPECT_FALSE(session->vantri_account());
  // Passing the full delay shows that the start check left no dialog waiting on the clock.
  clock.advance(VANTRI_ACCOUNT_RETRY_DELAY);
  EXPECT_EQ(dialogs_shown(), 0);

  // A user's request: the dialog follows 5.0 s later.
  session->_login_request();
  // The first failure's line is still in the log, so the second failure is recognised by a count
  // of 2.
  ASSERT_TRUE(wait_log("VelquistApp: Failed to get account: failure: ", 2));
  // Stopping 0.1 s short and then adding it pins the delay from both sides.
  clock.advance(VANTRI_ACCOUNT_RETRY_DELAY - 0.1);
  EXPECT_EQ(dialogs_shown(), 0);
  clock.advance(0.1);
  EXPECT_EQ(dialogs_shown(), 1);
  // The three requests are the first login, the rejected start check and the user's request.
  EXPECT_EQ(server.count("/api/v1/account"), 3u);  // no retries of a rejected login
}

TEST_F(SessionTest, AnUnreachableServiceIsCheckedAgainEveryFiveSecondsUntilItAnswers) {
  store_login();
  server.refuse();
  session->_login_request();  // network failures are retried passively, even after a user's request
  ASSERT_TRUE(wait_log("VelquistApp: Vantri network connection error, retrying...."));
  EXPECT_TRUE(log.contains_text("VelquistApp: Failed to get account: error: ConnectionRefusedError"));

  clock.advance(VANTRI_ACCOUNT_RETRY_DELAY - 0.1);
  EXPECT_EQ(clock.pending(), 1u) << "the retry waits its whole delay";
  clock.advance(0.1);
  // The second failure must be in before the clock moves again, since it is what schedules the
  // next retry.
  ASSERT_TRUE(wait_log("retrying....", 2));

  server.serve();
  clock.advance(VANTRI_ACCOUNT_RETRY_DELAY);
  ASSERT_TRUE(wait_until([&] { return session->logged_in(); }, kCheckWait, "login once the service answers"));
  EXPECT_EQ(dialogs_shown(), 0);
  EXPECT_EQ(clock.pending(), 0u) << "no retry left on the clock after success";
  // Three checks were made, but the two refused connections never became requests, so the server
  // counts one.
  EXPECT_EQ(server.count("/api/v1/account"), 1u);
}

TEST_F(SessionTest, ADroppedConnectionIsNotRetried) {
  store_login();
  // A refused connection is retried, but one that is dropped ends the check with the ordinary
  // failure line. Waiting for that line first makes the search for "retrying" meaningful.
  server.drop();
  session->_vantri_check_login();
  ASSERT_TRUE(wait_log("VelquistApp: failed to log in, user can log in later"));
  EXPECT_FALSE(log.contains_text("retrying"));
}

TEST_F(SessionTest, LogoutClearsTheStoredLoginAndOffersTheDialogASecondLater) {
  log_in_at_start();
  session->_logout_request();

  // Logout overwrites the entries with empty text and "0" instead of deleting them, and
  // _vantri_load_token rejects such values.
  EXPECT_EQ(store->get(kAppKey, "token"), "");
  EXPECT_EQ(store->get(kAppKey, "token_type"), "");
  EXPECT_EQ(store->get(kAppKey, "token_created"), "0");
  EXPECT_FALSE(session->vantri());
  EXPECT_FALSE(session->vantri_account());
  EXPECT_TRUE(session->vantri_account_variant().isNull());
  EXPECT_EQ(toasts, std::vector<std::string>{"Log out"});
  // The first change is the login being published, the second is the logout clearing it.
  EXPECT_EQ(vantri_changes, 2);
  EXPECT_EQ(account_changes, 2);

  clock.advance(VANTRI_ACCOUNT_LOGOUT_DELAY - 0.1);
  EXPECT_EQ(dialogs_shown(), 0);
  clock.advance(0.1);
  EXPECT_EQ(dialogs_shown(), 1);
  EXPECT_FALSE(session->_vantri_load_token()) << "the next start finds no usable login";
}

TEST_F(SessionTest, LoggingInThroughTheDialogStoresTheTokenAndPublishesTheSession) {
  session->_login_request();
  ASSERT_TRUE(wait_until([&] { return dialogs_shown() == 1; }, kCheckWait, "login dialog"));
  auto dialog = dialogs.back();

  dialog->login(FakeCloudServer::DEFAULT_EMAIL, "not my password");
  ASSERT_TRUE(wait_until([&] { return !dialog->status().empty(); }, kCheckWait, "refused login"));
  EXPECT_EQ(dialog->status(), "Login Failed: wrong e-mail or password");
  // A refused login must leave the store untouched: the entry is absent, not empty.
  EXPECT_FALSE(store->get(kAppKey, "token"));

  // The same dialog is used again, so a refusal must leave it ready for another try, and success
  // must clear the old status.
  dialog->login(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD);
  ASSERT_TRUE(wait_until([&] { return session->logged_in(); }, kCheckWait, "login through the dialog"));
  EXPECT_EQ(store->get(kAppKey, "token"), FakeCloudServer::DEFAULT_TOKEN);
  EXPECT_EQ(store->get(kAppKey, "token_type"), "Bearer");
  EXPECT_EQ(store->get(kAppKey, "token_created"), "1718000000");
  EXPECT_EQ(session->vantri_account()->username, "racer");
  EXPECT_TRUE(dialog->status().empty());
  EXPECT_FALSE(log.contains_text(FakeCloudServer::DEFAULT_PASSWORD));
}

TEST_F(SessionTest, ADoublePressOnLoginLogsInOnce) {
  session->_vantri_do_login();
  auto dialog = dialogs.back();
  // Holding the reply keeps the first login outstanding, so the second press really meets a busy
  // dialog.
  server.hold();
  dialog->login(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD);
  dialog->login(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD);
  ASSERT_TRUE(wait_until([&] { return server.count("/oauth/token") >= 1; }, kCheckWait, "the login request"));
  // A request started after both presses: the server sees it after anything they sent.
  vantri::RequestHandlers none;
  vantri::make_request(server.base_url() + "/marker", "GET", none);
  ASSERT_TRUE(wait_until([&] { return server.count("/marker") == 1; }, kCheckWait, "the marker request"));
  EXPECT_EQ(server.count("/oauth/token"), 1u);
  EXPECT_TRUE(dialog->busy());
  // The password typed is held while its login is out: a line that holds it anywhere shows it masked.
  vlog::warning("SessionTest: echoed {}.", FakeCloudServer::DEFAULT_PASSWORD);
  EXPECT_TRUE(log.contains("SessionTest: echoed ****."));

  server.release();
  ASSERT_TRUE(wait_until([&] { return session->logged_in(); }, kCheckWait, "login through the dialog"));
  // Three writes make up one stored login; a second login would raise the count to six.
  EXPECT_EQ(store->writes.load(), 3) << "the token, its type and its time stamp, once";
  EXPECT_FALSE(dialog->busy());
  EXPECT_EQ(server.count("/oauth/token"), 1u);
}

TEST_F(SessionTest, ALoginFailureBodyThatEchoesTheFormNeverReachesTheLog) {
  using R = FakeCloudServer::Reply;
  // The blanks and the ampersand make the plain, form-encoded and HTML-escaped spellings differ,
  // so masking the plain text alone would not be enough.
  const std::string password = FakeCloudServer::DEFAULT_PASSWORD;  // "pit lane & pizza"
  const std::string form = "grant_type=password&username=racer%40example.com&password=pit+lane+%26+pizza";
  R form_echo;
  form_echo.status = 401;
  form_echo.content_type = "application/x-www-form-urlencoded";
  form_echo.body = form;
  // Copied from the form echo to keep its status of 401; just the type and body change.
  R text_echo = form_echo;
  text_echo.content_type = "text/plain";
  text_echo.body = "Rejected: username=racer@example.com password=" + password;
  R html_echo = R::html(401, "<html><body><form><input name=\"password\" value=\"pit lane &amp; pizza\"></form>"
                             "<p>You sent: pit lane & pizza</p></body></html>");
  // The body is JSON under an HTML content type, so the declared type cannot be relied on to tell
  // what the body holds.
  R json_as_html = R::html(401, Json{{"error", "invalid_grant"}, {"password", password}}.dump());
  R json_echo = R::json(401, Json{{"error", "invalid_grant"}, {"password", password}, {"echo", form}});
  const std::vector<std::pair<const char*, R>> cases = {
      {"a form-encoded echo", form_echo},   {"a plain-text echo", text_echo},      {"an HTML page", html_echo},
      {"JSON sent as HTML", json_as_html}, {"a JSON echo", json_echo},
  };
  session->_vantri_do_login();
  auto dialog = dialogs.back();
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    server.script("POST", "/oauth/token", reply);
    // Earlier rows leave the same line in the log, so the count is taken before the press and the
    // wait looks for a higher one.
    const auto failures = log.count_containing("LoginScreen: Login failed failure");
    dialog->login(FakeCloudServer::DEFAULT_EMAIL, password);
    ASSERT_TRUE(wait_until([&] { return log.count_containing("LoginScreen: Login failed failure") > failures; }, kCheckWait,
                           "the failure's log line"));
    // The status names a cause in words, never what was typed.
    EXPECT_EQ(dialog->status().rfind("Login Failed: ", 0), 0u) << dialog->status();
    EXPECT_EQ(dialog->status().find("pit lane"), std::string::npos) << dialog->status();
    // The short "pit lane" also catches a password that was cut off or only partly masked.
    for (const std::string& form_of_it : {password, std::string("pit+lane+%26+pizza"), std::string("pit lane &amp; pizza"),
                                          std::string("pit lane")}) {
      EXPECT_FALSE(log.contains_text(form_of_it)) << "the password reached the log as " << form_of_it;
    }
  }
}

TEST_F(SessionTest, TheDialogReportsAnUnreachableServiceAndStaysOpen) {
  session->_vantri_do_login();
  server.refuse();
  dialogs.back()->login("", "");  // empty fields are sent as they are
  ASSERT_TRUE(wait_until([&] { return !dialogs.back()->status().empty(); }, kCheckWait, "dialog status"));
  EXPECT_EQ(dialogs.back()->status(), "Login Failed: the cloud service cannot be reached; check the connection");
  EXPECT_TRUE(log.contains_text("LoginScreen: Login failed error"));
  // The dialog shows this failure in its own status, so no toast repeats it.
  EXPECT_TRUE(toasts.empty());
}

TEST_F(SessionTest, AKeyStoreThatCannotStoreTheLoginIsReportedAndCancelIsAcknowledged) {
  session->_vantri_do_login();
  ASSERT_EQ(dialogs_shown(), 1);
  // The service accepts the login here and only storing it fails. The session must then stay
  // logged out, and the toast carries the store's own error text.
  store->fail_writes = true;
  dialogs.back()->login(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD);
  ASSERT_TRUE(wait_until([&] { return !toasts.empty(); }, kCheckWait, "toast"));
  EXPECT_EQ(toasts.back(), "Error logging in fake key store: write refused");
  EXPECT_FALSE(session->logged_in());

  dialogs.back()->cancel();
  EXPECT_EQ(toasts.back(), "You can log in later under system status");
}

TEST_F(SessionTest, ACheckThatBeganBeforeALogoutIsIgnored) {
  store_login();
  server.hold();
  session->_vantri_check_login();
  // The check has to be out at the server before the logout; otherwise it would not be an older
  // check that finishes late.
  ASSERT_TRUE(wait_until([&] { return server.count("/api/v1/account") == 1; }, kCheckWait, "held account request"));
  session->_vantri_logout();
  // The token is still valid at the server, so the late reply is a success, and it must not log
  // the user back in.
  server.release();
  // The check is dropped where this line is logged.
  ASSERT_TRUE(wait_log("ignoring a login check that began before the latest login or logout"));
  EXPECT_FALSE(session->logged_in());
  EXPECT_FALSE(session->vantri_account());
}

TEST_F(SessionTest, AFailedCheckThatBeganBeforeALoginNeitherClearsNorAsks) {
  // The server does not accept this token, so the first check is bound to fail once it is
  // released.
  store_login("expired");
  server.hold();
  session->_login_request();  // would open the dialog 5.0 s after its failure
  ASSERT_TRUE(wait_until([&] { return server.count("/api/v1/account") == 1; }, kCheckWait, "held account request"));

  // The user logs in meanwhile through a dialog of their own; its check is held too, behind the first.
  session->_vantri_do_login();
  // Calls the handler of the dialog just opened, as if its login had succeeded. This makes the
  // first check outdated and starts a second one with the good token.
  last_on_login(FakeCloudServer::DEFAULT_TOKEN, "Bearer", "1718000000");
  ASSERT_TRUE(wait_until([&] { return server.count("/api/v1/account") == 2; }, kCheckWait, "second held request"));
  server.release();
  ASSERT_TRUE(wait_until([&] { return session->logged_in(); }, kCheckWait, "login through the dialog"));
  // Both outcomes are awaited, the new login and the dropped old check, so the checks below hold
  // whichever reply is handled first.
  ASSERT_TRUE(wait_log("ignoring a login check"));
  EXPECT_EQ(clock.pending(), 0u) << "no dialog left on the clock";
  // Runs past the time at which the old failure would have opened its dialog. The one opening
  // counted below is the dialog the user opened.
  clock.advance(VANTRI_ACCOUNT_RETRY_DELAY);
  EXPECT_TRUE(session->logged_in());
  EXPECT_EQ(dialogs_shown(), 1) << "the stale failure must not open another dialog";
}

}  // namespace
