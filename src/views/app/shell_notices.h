#pragma once
// What the application shows the user, for the controllers and the application itself: the toolbar's
// lasting status and passing activity texts, its telemetry state, the link's progress and traffic
// indicators, toasts, OK popups and questions. Calls may come from any thread; they reach the toolbar and the
// dialogs on the GUI thread, and are dropped while there is no window yet (the texts are logged).
#include "views/app/app_notices.h"
#include "util/gui_thread.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <map>
#include <string>

class QQmlEngine;

namespace velquist {

class LgxApi;
class ToolbarController;

class ShellNotices : public AppNotices {
 public:
  ShellNotices() = default;
  ~ShellNotices() override { life_.cut(); }

  // The window's toolbar and the engine of its dialogs, once the window is built. GUI thread.
  void attach(QQuickItem* status_bar, QQmlEngine* engine);
  // The link's progress and receive hooks drive the toolbar's indicators.
  void show_link_activity(LgxApi& api);
  ToolbarController* toolbar() const;

  void showStatus(const std::string& text, bool alert) override;
  void showActivity(const std::string& text) override;
  void endActivity(const std::string& activity, const std::string& outcome) override;
  void showTelemetryState(int state) override;
  void toast(const std::string& text) override;
  void state_toast(const std::string& key, const std::string& text) override;
  void withdraw_toast(const std::string& key) override;
  void ok_popup(const std::string& title, const std::string& message) override;
  void state_popup(const std::string& key, const std::string& title, const std::string& message) override;
  void withdraw_popup(const std::string& key) override;
  void confirm_popup(const std::string& title, const std::string& message, const std::string& confirm,
                     std::function<void(bool)> answer) override;

 private:
  // Runs fn with the toolbar on the GUI thread (dropped while there is no toolbar).
  void on_toolbar(std::function<void(ToolbarController&)> fn);

  // The popups of states still shown, by key, with what they say. GUI thread.
  struct StatePopup {
    QPointer<QObject> dialog;
    std::string said;  // title and message
  };
  std::map<std::string, StatePopup> state_popups_;
  QPointer<QQuickItem> status_bar_;
  QPointer<QQmlEngine> engine_;
  Lifeline life_;
};

}  // namespace velquist
