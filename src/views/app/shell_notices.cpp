/*
 * Turns notices into toolbar updates, toasts and dialogs. Toolbar and dialog work goes through
 * run_on_gui in a callback wrapped by life_, which the destructor cuts, and looks up the toolbar
 * or engine only when it runs. Popups that stand for a state are also remembered by key, so a
 * repeat, a changed text or a withdrawal finds the dialog already open.
 */
#include "views/app/shell_notices.h"

#include "api/lgxapi.h"
#include "uix/markup.h"
#include "uix/toast.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"
#include "views/toolbar/toolbar_controller.h"

#include <QQmlEngine>

namespace velquist {

void ShellNotices::attach(QQuickItem* status_bar, QQmlEngine* engine) {
  status_bar_ = status_bar;
  engine_ = engine;
}

void ShellNotices::show_link_activity(LgxApi& api) {
  // The link calls both hooks on the GUI thread.
  api.set_on_progress(life_.guard([this](double value) {
    if (ToolbarController* bar = toolbar()) bar->on_progress(value);
  }));
  api.set_on_rx(life_.guard([this](bool value) {
    if (ToolbarController* bar = toolbar()) bar->on_data_rx(value);
  }));
}

// Reads the controller from the status bar at each call instead of keeping it. The QPointer turns
// null when the item is destroyed, so callers get null before attach, after the window is gone,
// and when the property holds no controller.
ToolbarController* ShellNotices::toolbar() const {
  return status_bar_ ? status_bar_->property("controller").value<ToolbarController*>() : nullptr;
}

void ShellNotices::on_toolbar(std::function<void(ToolbarController&)> fn) {
  // The lookup happens inside the callback, because the toolbar may come or go between the call
  // and its turn on the GUI thread.
  run_on_gui(life_.guard([this, fn = std::move(fn)] {
    if (ToolbarController* t = toolbar()) fn(*t);
  }));
}

void ShellNotices::showStatus(const std::string& text, bool alert) {
  vlog::info("VelquistApp: status: {}", text);
  on_toolbar([t = QString::fromStdString(text), alert](ToolbarController& bar) { bar.on_status(t, alert); });
}

void ShellNotices::showActivity(const std::string& text) {
  vlog::info("VelquistApp: activity: {}", text);
  on_toolbar([t = QString::fromStdString(text)](ToolbarController& bar) { bar.on_activity(t); });
}

void ShellNotices::endActivity(const std::string& activity, const std::string& outcome) {
  // An empty outcome leaves no log line, but the toolbar is still told that the activity ended.
  if (!outcome.empty()) vlog::info("VelquistApp: activity: {}", outcome);
  on_toolbar([a = QString::fromStdString(activity), o = QString::fromStdString(outcome)](ToolbarController& bar) {
    bar.end_activity(a, o);
  });
}

void ShellNotices::showTelemetryState(int state) {
  on_toolbar([state](ToolbarController& bar) { bar.on_tele_status(state); });
}

void ShellNotices::toast(const std::string& text) { velquist::toast(QString::fromStdString(text)); }

void ShellNotices::state_toast(const std::string& key, const std::string& text) {
  velquist::toast(QString::fromStdString(text), QString::fromStdString(key));
}

void ShellNotices::withdraw_toast(const std::string& key) { velquist::withdraw_toast(QString::fromStdString(key)); }

void ShellNotices::ok_popup(const std::string& title, const std::string& message) {
  // A message may name what a logger, a file or the cloud sent.
  vlog::info("VelquistApp: popup {}: {}", title, vlog::outside_text(message));
  run_on_gui(life_.guard([this, title, message] {
    if (!engine_) return;
    Dialogs(*engine_).ok_popup(QString::fromStdString(title), escape_markup(QString::fromStdString(message)));
  }));
}

// Keeps one remembered popup per key. If "A" is showing and "A" is told again, nothing changes; if
// "B" comes, the "A" dialog is released and a new one opens. The same text after the user closed
// the dialog opens it again. The map is touched only inside the callbacks, on the GUI thread, and
// so needs no lock.
void ShellNotices::state_popup(const std::string& key, const std::string& title, const std::string& message) {
  vlog::info("VelquistApp: popup {}: {}", title, vlog::outside_text(message));
  run_on_gui(life_.guard([this, key, title, message] {
    const std::string said = title + '\n' + message;
    if (const auto shown = state_popups_.find(key); shown != state_popups_.end()) {
      // Told again while its notice still shows it (a logger connected again): the notice stays as it is.
      if (shown->second.dialog && shown->second.dialog->property("visible").toBool() && shown->second.said == said) {
        return;
      }
      // The pointer is null when the dialog is already destroyed; then only the entry has to go.
      if (shown->second.dialog) release_when_closed(shown->second.dialog);
      state_popups_.erase(shown);
    }
    // Checked after the old entry is dropped, so without an engine no entry is left for this key.
    if (!engine_) return;
    state_popups_[key] = StatePopup{
        Dialogs(*engine_).ok_popup(QString::fromStdString(title), escape_markup(QString::fromStdString(message))), said};
  }));
}

void ShellNotices::withdraw_popup(const std::string& key) {
  run_on_gui(life_.guard([this, key] {
    const auto shown = state_popups_.find(key);
    if (shown == state_popups_.end()) return;
    if (shown->second.dialog) {
      vlog::info("VelquistApp: popup withdrawn: {}", key);
      release_when_closed(shown->second.dialog);
    }
    // The entry goes even when its dialog no longer exists, and an unknown key has already
    // returned above.
    state_popups_.erase(shown);
  }));
}

void ShellNotices::confirm_popup(const std::string& title, const std::string& message, const std::string& confirm,
                                 std::function<void(bool)> answer) {
  vlog::info("VelquistApp: question {}: {}", title, vlog::outside_text(message));
  run_on_gui(life_.guard([this, title, message, confirm, answer = std::move(answer)] {
    if (!engine_) {
      // With no window nobody can be asked, so the caller gets a refusal instead of waiting for an
      // answer.
      if (answer) answer(false);
      return;
    }
    Dialogs(*engine_).confirm_popup(QString::fromStdString(title), escape_markup(QString::fromStdString(message)),
                                    answer, true, QStringLiteral("CANCEL"), QString::fromStdString(confirm));
  }));
}

}  // namespace velquist
