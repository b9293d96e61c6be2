// The cloud login form offscreen against the fake cloud server: the dialog's size and layout by window
// shape, the fields' "required" marks, success with the token's values, and the failure texts.
#include "views/vantri/login_screen.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "vantri_api/registration.h"

#include <QQuickItem>
#include <algorithm>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace login_screen_test {

// Opens the login form in an offscreen window, fills its fields, clicks the dialog's buttons and
// checks the status text and the callbacks. LoginFixture starts a fake server, registers the
// application with its address and shows the form; a login arrives through the first callback and
// a cancel through the second. An answer from the server comes later, so tests wait for it, while
// results that need no server are read right after the click. The registration is shared by the
// whole process and is removed when the fixture ends.
QQuickItem* login_item(QObject* root, const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }

// The order of the members matters: the form uses the host's QML engine, so it is declared after
// the host and destroyed before it. The server comes first and goes last, as the form may talk to
// it until the end.
struct LoginFixture {
  // no_address: the application is registered without a cloud address (none built in either).
  explicit LoginFixture(QSize window = {1280, 800}, bool no_address = false) : host(dialog_host(window)) {
    server.add_login("driver@example.com", "s3cret pass", "tok-login", 1718000123);
    // With no_address the server still runs, so a test can check that it received nothing.
    vantri::register_vantri_application("app", "secret", no_address ? std::string() : server.base_url());
    form = std::make_unique<LoginForm>(
        *qmlEngine(host->root()),
        [this](const std::string& token, const std::string& type, const std::string& created) {
          // Joins the three values into one string, so a single comparison checks them all and
          // their order.
          logins.push_back(token + "|" + type + "|" + created);
        },
        [this] { ++cancels; });
    form->show_login();
    // gtest's ASSERT macros return from the function and cannot be used in a constructor, hence
    // the EXPECT followed by a test for null.
    EXPECT_TRUE(form->dialog());
    if (form->dialog()) wait_opened(form->dialog());
  }
  ~LoginFixture() { vantri::unregister_vantri_application(); }

  // Writes the text straight into the fields. No keys are sent and the focus does not move, so the
  // marks for fields that were left empty are not triggered.
  void set_fields(const QString& email, const QString& password) {
    login_item(form->form(), "username")->setProperty("text", email);
    login_item(form->form(), "password")->setProperty("text", password);
  }
  // The search starts at the dialog because the buttons belong to it and not to the form inside.
  // It gives null if no button has that text.
  QQuickItem* button(const QString& text) { return form->dialog()->findChild<QQuickItem*>("dialogButton_" + text); }
  QString status() { return login_item(form->form(), "status")->property("text").toString(); }

  FakeCloudServer server;
  std::unique_ptr<QmlFixture> host;
  std::unique_ptr<LoginForm> form;
  std::vector<std::string> logins;
  int cancels = 0;
};

TEST(LoginScreen, DialogSizeAndLayoutFollowTheWindow) {
  EXPECT_EQ(LoginForm::dialog_size_dp(1280, 800), std::make_pair(500.0, 250.0));
  EXPECT_EQ(LoginForm::dialog_size_dp(600, 1000), std::make_pair(400.0, 400.0));
  {
    // The block ends this fixture before the tall one is built, so the two do not share the
    // registration.
    LoginFixture wide;
    EXPECT_EQ(wide.form->form()->property("orientation").toString(), "horizontal");
    QObject* dialog = wide.form->dialog();  // a popup, not an item
    ASSERT_TRUE(dialog);
    EXPECT_NEAR(dialog->property("width").toDouble(), velquist::dp(500), 1);
    wide.host->grab("login_dialog");
    // The logo beside the fields is drawn at a size, not as a dot.
    QQuickItem* logo = login_item(wide.form->form(), "login_logo");
    ASSERT_TRUE(logo);
    EXPECT_GT(logo->width(), wide.form->form()->width() / 3);
    EXPECT_GT(logo->height(), velquist::dp(100));
    EXPECT_TRUE(login_item(wide.form->form(), "username")->hasActiveFocus()) << "the e-mail field takes the focus";
  }
  LoginFixture tall({600, 1000});
  EXPECT_EQ(tall.form->form()->property("orientation").toString(), "vertical");
  ASSERT_TRUE(tall.form->dialog());
  EXPECT_NEAR(tall.form->dialog()->property("width").toDouble(), velquist::dp(400), 1);
  QQuickItem* tall_logo = login_item(tall.form->form(), "login_logo");
  ASSERT_TRUE(tall_logo);
  // Taking the smaller side requires both width and height to exceed the limit.
  EXPECT_GT(std::min(tall_logo->width(), tall_logo->height()), velquist::dp(60)) << "the logo above the fields";
}

TEST(LoginScreen, EmptyFieldsAreMarkedWhenLeft) {
  LoginFixture f;
  auto* email = login_item(f.form->form(), "username");
  auto* password = login_item(f.form->form(), "password");
  auto* help = login_item(f.form->form(), "username_help");
  // The e-mail field must hold the focus first, because the mark appears when an empty field loses
  // it.
  email->forceActiveFocus();
  password->forceActiveFocus();
  EXPECT_TRUE(help->isVisible()) << "Email is required";
  EXPECT_EQ(help->property("text").toString(), "Email is required");
  email->forceActiveFocus();
  // Sent as key input to the window, so it lands in the field that has the focus. One character is
  // enough to clear the mark.
  type_text(f.host->view(), "a");
  password->forceActiveFocus();
  EXPECT_FALSE(help->isVisible());
}

TEST(LoginScreen, SuccessHandsOverTheTokenAndClosesFailuresKeepItOpen) {
  struct Case {
    const char* email;
    const char* password;
    bool reachable;
    const char* status;
  } cases[] = {
      {"", "", true, "Login Failed: wrong e-mail or password"},  // empty fields are still sent
      {"driver@example.com", "wrong", true, "Login Failed: wrong e-mail or password"},
      {"driver@example.com", "s3cret pass", false,
       "Login Failed: the cloud service cannot be reached; check the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    LogCapture log;
    LoginFixture f;
    // Done before the click, and with the right password, so the connection is the only thing that
    // can fail.
    if (!c.reachable) f.server.refuse();
    f.set_fields(c.email, c.password);
    click_item(f.button("LOGIN"));
    // The status is empty until the server's answer or the connection error arrives, so any text
    // means the attempt is over.
    ASSERT_TRUE(wait_until([&] { return !f.status().isEmpty(); }, 10s, "login answered"));
    EXPECT_EQ(f.status(), c.status);
    EXPECT_TRUE(f.logins.empty());
    ASSERT_TRUE(f.form->dialog());
    EXPECT_TRUE(f.form->dialog()->property("visible").toBool()) << "the dialog stays open";
    EXPECT_TRUE(login_item(f.form->form(), "username")->hasActiveFocus());
    EXPECT_TRUE(log.contains_text("LoginScreen: Login failed"));
    // Every text contains the empty string, so the case with an empty password has to be left out
    // of this check.
    if (*c.password) { EXPECT_FALSE(log.contains_text(c.password)) << "the password reached the log"; }
  }

  LoginFixture ok;
  ok.set_fields("driver@example.com", "s3cret pass");
  click_item(ok.button("LOGIN"));
  ASSERT_TRUE(wait_until([&] { return !ok.logins.empty(); }, 10s, "login"));
  EXPECT_EQ(ok.logins, std::vector<std::string>{"tok-login|Bearer|1718000123"});
  EXPECT_EQ(ok.status(), "");
  // Waited for separately, as the token may be handed over before the dialog has gone. Once
  // closed, dialog() gives null.
  EXPECT_TRUE(wait_until([&] { return !ok.form->dialog(); }, 10s, "dialog closed"));

  LoginFixture cancelled;
  click_item(cancelled.button("CANCEL"));
  // Read directly after the click: cancelling involves no server and calls back at once.
  EXPECT_EQ(cancelled.cancels, 1);
  EXPECT_TRUE(cancelled.server.requests().empty()) << "cancelling sends nothing";
}

// Without a cloud address (none registered, none built in) nothing is sent, and LOGIN and REGISTER
// both say why instead of failing with a network layer's text or doing nothing.
TEST(LoginScreen, WithoutACloudAddressLoginAndRegisterSaySo) {
  if (!vantri::vantri_public_url().empty()) GTEST_SKIP() << "this build has a cloud address; REGISTER opens a browser";
  LogCapture log;
  LoginFixture f({1280, 800}, true);
  f.set_fields("driver@example.com", "s3cret pass");
  click_item(f.button("LOGIN"));
  // No wait is needed, because the missing address is noticed during the click itself.
  EXPECT_EQ(f.status(), "Login Failed: No cloud address is set");
  EXPECT_TRUE(f.server.requests().empty()) << "nothing is sent without an address";
  EXPECT_TRUE(f.form->dialog()->property("visible").toBool());

  click_item(f.button("REGISTER"));
  EXPECT_EQ(f.status(), "No cloud address is set: sign-up is not available");
  EXPECT_TRUE(f.form->dialog()->property("visible").toBool()) << "the dialog stays open";
  // Qt's network layer complains of an unknown protocol when a URL has no scheme. The word in the
  // log would mean that a request was tried with the empty address.
  EXPECT_FALSE(log.contains_text("Protocol"));
}

}  // namespace login_screen_test
