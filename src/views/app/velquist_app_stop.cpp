// The application's stop: the questions before quitting mid-flash or mid-write, a termination request that
// waits a short bound for a configuration write, and the stop round that joins the workers off the GUI thread
// before the program ends.
#include "views/app/velquist_app.h"

#include "dashboard/alert_runner.h"
#include "firmware/firmware_management.h"
#include "uix/dialog/alert_view.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"
#include "views/dashboard/dashboard_view.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <string>

namespace velquist {

namespace {

// s between two looks, after a termination request, whether the configuration write has ended.
constexpr double WRITE_WAIT_STEP = 0.05;

// One step of stopping the workers. Each step tolerates running again; one failing step never keeps the
// others from running.
void stop_step(const char* what, const std::function<void()>& fn) {
  vlog::info("VelquistApp: stopping {}", what);
  try {
    fn();
  } catch (...) {
    vlog::log_exception(spdlog::level::err, std::string("VelquistApp: stopping ") + what + " failed: ");
  }
}

}  // namespace

bool VelquistApp::quit_asked() {
  if (!engine_ || quit_confirmed_) return false;
  // Quitting mid-flash can leave the logger without firmware, and mid-write with settings it has not saved.
  QString title;
  QString text;
  if (firmware_ && firmware_->busy()) {
    title = FirmwareManagementController::QUIT_TITLE;
    text = FirmwareManagementController::QUIT_TEXT;
  } else if (_vq_api && _vq_api->config_write_running()) {
    title = LinkController::QUIT_WRITE_TITLE;
    text = LinkController::QUIT_WRITE_TEXT;
  } else {
    return false;
  }
  // EXIT pressed again, the window's close, ctrl+q: the question shown asks them all.
  if (quit_question_) return true;
  quit_question_ = Dialogs(*engine_).confirm_popup(title, text, life_.guard([this](bool ok) {
    quit_question_.clear();
    if (!ok) return;
    quit_confirmed_ = true;
    _shutdown_app();
  }));
  return true;
}

void VelquistApp::_shutdown_app() {
  if (quit_asked()) return;
  vlog::info("VelquistApp: Shutting down app");
  hide_window();
  link_->set_stopping();
  _stop_workers();
  quitting_ = true;
  if (workers_stopped_) {
    quit_now(false);
    return;
  }
  quit_deadline_ = frame_clock().schedule_once(life_.guard([this](double) { quit_now(true); }), QUIT_WAIT);
}

void VelquistApp::on_interrupt(int signal) {
  crash_handler_.handle_interrupt(signal, [this] { terminate_requested(); });
}

void VelquistApp::terminate_requested() {
  // A quit under way already ends the program.
  if (terminating_ || quitting_) return;
  terminating_ = true;
  // Asked to end, not asked a question: one shown goes, unanswered.
  if (quit_question_) release_when_closed(quit_question_);
  quit_question_.clear();
  hide_window();
  if (firmware_ && firmware_->busy()) vlog::warning("VelquistApp: ending stops the firmware update under way");
  if (_vq_api && _vq_api->config_write_running()) {
    vlog::info("VelquistApp: a configuration write runs: waiting at most {} s for the logger to save it",
               TERMINATE_WRITE_WAIT);
    quit_after_write(frame_clock().now() + TERMINATE_WRITE_WAIT);
    return;
  }
  quit_confirmed_ = true;
  _shutdown_app();
}

void VelquistApp::quit_after_write(double deadline) {
  const bool running = _vq_api->config_write_running();
  if (running && frame_clock().now() < deadline) {
    write_wait_ = frame_clock().schedule_once(life_.guard([this, deadline](double) { quit_after_write(deadline); }),
                                              std::min(WRITE_WAIT_STEP, deadline - frame_clock().now()));
    return;
  }
  if (running) {
    // Stopping the link ends it between two commands; what the logger took is noted for its next connection.
    vlog::warning("VelquistApp: the configuration write did not end within {} s: stopping it", TERMINATE_WRITE_WAIT);
  } else {
    vlog::info("VelquistApp: the configuration write ended");
  }
  quit_confirmed_ = true;
  _shutdown_app();
}

void VelquistApp::quit_now(bool at_deadline) {
  if (!quitting_) return;
  quitting_ = false;
  if (quit_deadline_) quit_deadline_->cancel();
  // At the end of a stop round the worker may not yet have marked its last step done, though that step
  // is what posted the end: only the deadline has anything to report.
  const auto waiting = at_deadline ? link_->worker().busy_with() : std::string{};
  if (!waiting.empty()) {
    vlog::warning("VelquistApp: quitting while still waiting for {}", waiting);
    gave_up_waiting_ = true;
  }
  if (options_.quit) {
    options_.quit();
  } else {
    QCoreApplication::quit();
  }
}

void VelquistApp::hide_window() {
  if (!window_ || !window_->isVisible()) return;
  // A field being edited ends its edit as it loses the focus, and stores it, while the window is there.
  if (QQuickItem* focused = window_->activeFocusItem()) focused->setFocus(false);
  window_->hide();
}

bool VelquistApp::on_stop() {
  link_->set_stopping();
  // Saves put off a moment run on the frame clock, which has stopped: they are written now, before the
  // screens go.
  if (screens_) screens_->save_pending();
  // After EXIT the one stop round runs already: it is waited for, not run again behind itself. A quit
  // that gave up on it at its deadline has waited as long as it may, and said what for.
  if (stop_round_ == 0) _stop_workers();
  bool stopped = wait_for_workers(gave_up_waiting_ ? 0 : QUIT_WAIT);
  // A stop soon after the start (SIGTERM while the store still migrates): the process must not end, and
  // tear down what the opener still logs to, under it.
  if (!store_opener_done_->wait(QUIT_WAIT)) {
    vlog::error("VelquistApp: gave up after {} s waiting for the session store to open", QUIT_WAIT);
    stopped = false;
  }
  return stopped;
}

bool VelquistApp::wait_for_workers(double seconds) {
  const bool stopped = link_->worker().wait_idle(seconds);
  if (!stopped && seconds > 0) {
    vlog::error("VelquistApp: gave up after {} s waiting for {}", seconds, link_->worker().busy_with());
  }
  // Without an event loop the posted end of the round cannot run: run it here.
  finish_stop(stop_round_);
  return stopped;
}

void VelquistApp::_stop_workers() {
  // The steps that join threads run in order on the link's worker, behind any link start or restart
  // still queued there, so the GUI thread keeps drawing meanwhile.
  const int round = ++stop_round_;
  OrderedWorker& worker = link_->worker();
  // The step runs on the link's worker, off the GUI thread, where the screen (an item) is not to be
  // touched: it takes the screen's alert runner, which shuts down from any thread and is deleted with the
  // screen only after the worker has run this step (the destructor waits for it).
  AlertRunner* alerts = dashboard() ? dashboard()->alert_runner() : nullptr;
  worker.post("dashboard", [alerts] { stop_step("dashboard", [alerts] { if (alerts) alerts->shutdown(); }); });
  worker.post("status pump", [this] { stop_step("status pump", [this] { _status_pump->stop(); }); });
  worker.post("data bus pump", [this] { stop_step("data bus pump", [this] { _data_bus_pump->stop(); }); });
  worker.post("logger link", [this] { stop_step("logger link", [this] { _vq_api->shutdown_api(); }); });
  worker.post("telemetry", [this, round] { post_to_gui(life_.guard([this, round] { finish_stop(round); })); });
}

void VelquistApp::finish_stop(int round) {
  if (round <= finished_round_) return;
  finished_round_ = round;
  stop_step("telemetry", [this] { cloud_->stop_telemetry(); });
  if (!workers_stopped_.exchange(true)) vlog::info("VelquistApp: workers stopped");
  if (quitting_ && round == stop_round_) quit_now(false);
}

}  // namespace velquist
