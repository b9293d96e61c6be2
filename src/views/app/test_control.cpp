#include "views/app/test_control.h"

#include "uix/util/popup_scope.h"
#include "util/log.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/setup/setup_view.h"
#include "views/status/status_view.h"
#include "views/toolbar/toolbar_controller.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStringList>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace velquist {

void TestControl::start() {
  if (notifier_) return;
  notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  // Read the descriptor itself: lines that arrive together are all run (a buffered stream would keep the
  // later ones until more input woke the notifier).
  connect(notifier_, &QSocketNotifier::activated, this, [this, pending = std::string()]() mutable {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      notifier_->setEnabled(false);
      return;
    }
    pending.append(chunk, std::size_t(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      run_test_command(QString::fromStdString(line).trimmed());
    }
  });
  vlog::info("VelquistApp: test control on standard input");
}

namespace {

// The shown button of that text among the item and its children, or null.
QQuickItem* shown_button(QQuickItem* item, const QString& text) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->inherits("QQuickAbstractButton") && item->isEnabled() && item->property("text").toString() == text) {
    return item;
  }
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = shown_button(child, text)) return found;
  }
  return nullptr;
}

}  // namespace

void TestControl::press_popup_button(const QString& text) {
  const std::vector<QObject*> shown = PopupScope::shown_popups(app_.window());
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    // A dialog or menu draws in the item that holds its content; a bubble is an item itself.
    auto* root = qobject_cast<QQuickItem*>(*it);
    if (!root) {
      root = (*it)->property("contentItem").value<QQuickItem*>();
      if (root && root->parentItem()) root = root->parentItem();
    }
    if (QQuickItem* button = shown_button(root, text)) {
      vlog::info("VelquistApp: popup pressed {} on {}", text.toStdString(), PopupScope::name_of(*it).toStdString());
      QMetaObject::invokeMethod(button, "clicked");
      return;
    }
  }
  vlog::info("VelquistApp: popup press: no {} shown", text.toStdString());
}

void TestControl::run_test_command(const QString& line) {
  vlog::info("VelquistApp: test command: {}", line.toStdString());
  const QString verb = line.section(' ', 0, 0);
  const QString arg = line.section(' ', 1);
  if (verb == "nav") {
    app_._trigger_nav_item_action(arg);
  } else if (verb == "status" && app_.status_view_model()) {
    app_.status_view_model()->select(arg);
  } else if (verb == "raise") {
    // Shows that an exception escaping a handler is reported and the loop goes on.
    throw std::runtime_error("test command raised");
  } else if (verb == "toolbar" && app_.toolbar()) {
    vlog::info("VelquistApp: toolbar status: {}", app_.toolbar()->current_status().toStdString());
  } else if (verb == "activation") {
    const std::string& token = app_.last_activation_token();
    vlog::info("VelquistApp: activation token of the last raise: {}", token.empty() ? "none" : token);
  } else if (verb == "config" && app_.screen_manager() && app_.screen_manager()->screen(VelquistApp::VIEW_CONFIG)) {
    // The configuration screen's own commands (after "nav config").
    QQuickItem* screen = app_.screen_manager()->screen(VelquistApp::VIEW_CONFIG);
    if (auto* m = screen->property("model").value<ConfigViewModel*>()) m->run_test_command(arg);
  } else if (verb == "key") {
    // A key press as the window delivers it: Escape goes to the window's Escape chain (the newest dialog,
    // menu or panel first, the application last), others to the key table.
    if (arg == "Escape") {
      if (QQuickWindow* window = app_.window()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
      }
    } else if (arg.size() == 1) {
      app_._on_keyboard(Qt::Key_A + (arg.at(0).toLower().unicode() - 'a'), Qt::NoModifier);
    } else if (arg.startsWith("ctrl+") && arg.size() == 6) {
      app_._on_keyboard(Qt::Key_A + (arg.at(5).toLower().unicode() - 'a'), Qt::ControlModifier);
    }
  } else if (verb == "setup" && app_.screen_manager() && app_.screen_manager()->screen(VelquistApp::VIEW_SETUP)) {
    // The setup wizard's own commands (while it is built).
    QQuickItem* screen = app_.screen_manager()->screen(VelquistApp::VIEW_SETUP);
    if (auto* m = screen->property("model").value<SetupView*>()) m->run_test_command(arg);
  } else if (verb == "popup" && arg.section(' ', 0, 0) == "press") {
    press_popup_button(arg.section(' ', 1));
  } else if (verb == "popups") {
    QStringList names;
    for (QObject* popup : PopupScope::shown_popups(app_.window())) names << PopupScope::name_of(popup);
    vlog::info("VelquistApp: popups: {}", names.join(QStringLiteral(", ")).toStdString());
  } else if (verb == "screenshot" && app_.window()) {
    const bool ok = app_.window()->grabWindow().save(arg);
    vlog::info("VelquistApp: screenshot {} {}", arg.toStdString(), ok ? "saved" : "failed");
  }
}

}  // namespace velquist
