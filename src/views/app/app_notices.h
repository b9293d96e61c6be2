#pragma once
// What the application's controllers show the user: the toolbar's lasting status and passing activity
// texts, its telemetry state, toasts, OK popups and questions. The application object shows them; tests
// record them. Every call may come from any thread; the implementation brings it to the GUI thread, in the
// order of the calls.
#include <functional>
#include <string>

namespace velquist {

class AppNotices {
 public:
  virtual ~AppNotices() = default;
  virtual void showStatus(const std::string& text, bool alert) = 0;
  virtual void showActivity(const std::string& text) = 0;
  // The work that showActivity(activity) announced has ended: `outcome`, when not empty, is shown for the
  // whole linger of an activity text; with none the status text returns at once, while the toolbar still
  // shows `activity` (a later activity keeps its place). A progress fill short of complete goes with it.
  virtual void endActivity(const std::string& activity, const std::string& outcome) = 0;
  // One of the toolbar's telemetry states (VelquistApp::TELEMETRY_*).
  virtual void showTelemetryState(int state) = 0;
  virtual void toast(const std::string& text) = 0;
  // A toast about a state (the key names it: "link", "recording"): it takes the place of that state's
  // toast waiting or shown.
  virtual void state_toast(const std::string& key, const std::string& text) = 0;
  // The state has ended: its toast, waiting or shown, goes.
  virtual void withdraw_toast(const std::string& key) = 0;
  virtual void ok_popup(const std::string& title, const std::string& message) = 0;
  // An OK popup about a state (the key names it: "another logger"): it takes the place of that state's popup
  // still shown, so one shows at a time, the newest.
  virtual void state_popup(const std::string& key, const std::string& title, const std::string& message) = 0;
  // The state has ended: its popup, if still shown, goes.
  virtual void withdraw_popup(const std::string& key) = 0;
  // A question with CANCEL and `confirm`; the answer comes on the GUI thread (false when there is no window
  // to ask in).
  virtual void confirm_popup(const std::string& title, const std::string& message, const std::string& confirm,
                             std::function<void(bool)> answer) = 0;
};

}  // namespace velquist
