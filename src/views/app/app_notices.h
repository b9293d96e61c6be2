#pragma once
// What the application's controllers show the user: the toolbar's lasting status and passing activity
// texts, its telemetry state, toasts, OK popups and questions. The application object shows them; tests record
// them. Every call may come from any thread; the implementation brings it to the GUI thread.
#include <functional>
#include <string>

namespace velquist {

class AppNotices {
 public:
  virtual ~AppNotices() = default;
  virtual void showStatus(const std::string& text, bool alert) = 0;
  virtual void showActivity(const std::string& text) = 0;
  // One of the toolbar's telemetry states (VelquistApp::TELEMETRY_*).
  virtual void showTelemetryState(int state) = 0;
  virtual void toast(const std::string& text) = 0;
  virtual void ok_popup(const std::string& title, const std::string& message) = 0;
  // A question with CANCEL and `confirm`; the answer comes on the GUI thread (false when there is no window
  // to ask in).
  virtual void confirm_popup(const std::string& title, const std::string& message, const std::string& confirm,
                             std::function<void(bool)> answer) = 0;
};

}  // namespace velquist
