#pragma once
// With VELQUIST_TEST_CONTROL set, end-to-end tests drive the application through lines on its standard
// input: "nav <value>" acts as the side menu item with that value ("exit" included), "status <key>" selects
// a section of the status screen, "toolbar" logs the toolbar's status text, "raise" throws from the
// handler, "screenshot <path>" saves the window as a PNG file, "config <command>" drives the configuration
// screen once it is built, "key <key>" presses a key, "popups" logs "VelquistApp: popups: " followed by
// the names of the dialogs, menus and bubbles shown (titles, else object names), oldest first, separated
// by ", " (nothing after the colon when none is shown), "activation" logs the activation token a second
// start passed with its last raise ("none" without one), "popup press <BUTTON>" presses the button of that
// text on the newest shown popup that has one, as a click does, and logs "VelquistApp: popup pressed <BUTTON>
// on <name>" (or "VelquistApp: popup press: no <BUTTON> shown"). GUI thread.
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace velquist {

class VelquistApp;

class TestControl : public QObject {
  Q_OBJECT

 public:
  explicit TestControl(VelquistApp& app) : app_(app) {}

  // Reads commands from standard input from now on.
  void start();
  void run_test_command(const QString& line);

 private:
  void press_popup_button(const QString& text);

  VelquistApp& app_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velquist
