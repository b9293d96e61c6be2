// Full-screen switching of a real window (offscreen) and the web-browser address check.
#include "uix/web_browser.h"
#include "uix/window_control.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velquist;

// Both tests swap a process-wide hook in and take it out again: a window control around a local
// QWindow, and Qt's URL handlers for http and https, which lead to a recording slot. The free
// functions under test take no window or recorder, so the hook has to be in place before they are
// called. The configured mode is likewise set before full screen is left, as it decides which
// window flags come back.
TEST(QuickWindowControl, FullScreenAndBackToTheConfiguredMode) {
  QWindow window;
  window.resize(640, 360);
  window.show();
  QuickWindowControl control(&window);
  set_window_control(&control);

  set_configured_fullscreen("fake");
  enable_full_screen_mode(true);
  EXPECT_TRUE(window.windowStates() & Qt::WindowFullScreen);
  enable_full_screen_mode(false);
  EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
  EXPECT_TRUE(window.flags() & Qt::FramelessWindowHint);  // back to "fake", not a plain window

  set_configured_fullscreen("0");
  enable_full_screen_mode(true);
  enable_full_screen_mode(false);
  EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
  EXPECT_FALSE(window.flags() & Qt::FramelessWindowHint);
  // The control and its window are locals, so the registration must be cleared before they go out
  // of scope.
  set_window_control(nullptr);
}

// Records what would have gone to the system browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  // Qt finds this slot by the name "open" given to setUrlHandler, so renaming it means changing
  // those strings too.
  void open(const QUrl& url) { opened.append(url); }

 public:
  QList<QUrl> opened;
};

TEST(WebBrowser, OpensOnlyWebAddresses) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("https", &recorder, "open");
  QDesktopServices::setUrlHandler("http", &recorder, "open");
  EXPECT_TRUE(open_web_browser("https://127.0.0.1/users/sign_up"));
  EXPECT_TRUE(open_web_browser("http://127.0.0.1:8080/help"));
  EXPECT_FALSE(open_web_browser("file:///etc/passwd"));
  EXPECT_FALSE(open_web_browser("javascript:alert(1)"));
  EXPECT_FALSE(open_web_browser("not a url"));
  // Unregistered before the assertion below, which may return early while the recorder is about to
  // be destroyed.
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[0], QUrl("https://127.0.0.1/users/sign_up"));
}

#include "window_control_test.moc"
