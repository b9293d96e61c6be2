#include "views/app/test_control.h"

#include "util/log.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/status/status_view.h"
#include "views/toolbar/toolbar_controller.h"

#include <QQuickWindow>
#include <QSocketNotifier>

#include <iostream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace velquist {

void TestControl::start() {
  if (notifier_) return;
  notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      notifier_->setEnabled(false);
      return;
    }
    run_test_command(QString::fromStdString(line).trimmed());
  });
  vlog::info("VelquistApp: test control on standard input");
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
  } else if (verb == "config" && app_.screen_manager() && app_.screen_manager()->screen(VelquistApp::VIEW_CONFIG)) {
    // The configuration screen's own commands (after "nav config").
    QQuickItem* screen = app_.screen_manager()->screen(VelquistApp::VIEW_CONFIG);
    if (auto* m = screen->property("model").value<ConfigViewModel*>()) m->run_test_command(arg);
  } else if (verb == "screenshot" && app_.window()) {
    const bool ok = app_.window()->grabWindow().save(arg);
    vlog::info("VelquistApp: screenshot {} {}", arg.toStdString(), ok ? "saved" : "failed");
  }
}

}  // namespace velquist
