/*
 * Drives what setup step screens share: the message box, the timed popup and the write of the
 * configuration to the logger. A context is handed over first, with hooks in between so that a
 * screen can react to its parts as they arrive. A write takes a new attempt number; the link's
 * answer, the lost-link check and the timeout compete for it, the first to come ends the write and
 * the others are ignored. Success calls back after the box has closed, whereas failure enables
 * NEXT and shows an error dialog.
 */
#include "views/setup/info_view.h"

#include "config/config_source.h"
#include "uix/markup.h"
#include "util/log.h"

#include <QUrl>

#include <filesystem>

namespace velquist {

// Replaces the hold along with the text: a plain message shown over a held one lifts that hold.
void SetupBox::show(const QString& text, bool holds) {
  open_ = true;
  holds_ = holds;
  text_ = text;
  emit changed();
}

// The box stays open with its text, so a touch outside may now close it before a timer does.
void SetupBox::release() {
  if (!holds_) return;
  holds_ = false;
  emit changed();
}

void SetupBox::touched_outside() {
  // Told again: the window's box shows what is so.
  if (holds()) {
    emit changed();
    return;
  }
  close();
}

void SetupBox::set_text(const QString& text) {
  text_ = text;
  emit changed();
}

// Closing a closed box emits nothing, so a timer may call this after the user has already touched
// the box away.
void SetupBox::close() {
  if (!open_) return;
  open_ = false;
  holds_ = false;
  emit changed();
}

InfoView::InfoView(std::string key, QObject* parent) : QObject(parent), key_(std::move(key)) {}

// The lifeline is cut first, so that guarded callbacks still waiting in the clock or the link do
// not reach a destroyed screen.
InfoView::~InfoView() {
  life_.cut();
  if (write_timer_) write_timer_->cancel();
}

void InfoView::set_is_last(bool last) {
  if (is_last_ == last) return;
  is_last_ = last;
  emit next_changed();
}

QString InfoView::background_source() const {
  if (background_.empty()) return {};
  return QUrl::fromLocalFile(QString::fromStdString((std::filesystem::path(ctx_.base_dir) / background_).string()))
      .toString();
}

// The order matters to the hooks: on_base_dir can use the box, the clock and the base folder, but
// still finds the link, settings and configuration of the previous assignment, null at first.
// Likewise on_vq_config runs before the track catalogue is set, and only on_setup_config sees the
// whole new context.
void InfoView::assign(const SetupContext& context) {
  ctx_.preset_manager = context.preset_manager;
  ctx_.ui = context.ui;
  ctx_.box = context.box;
  ctx_.clock = context.clock;
  ctx_.vantri_url = context.vantri_url;
  ctx_.base_dir = context.base_dir;
  on_base_dir();
  emit look_changed();
  ctx_.vq_api = context.vq_api;
  on_vq_api();
  ctx_.settings = context.settings;
  ctx_.vq_config = context.vq_config;
  on_vq_config();
  ctx_.track_manager = context.track_manager;
  ctx_.setup_config = context.setup_config;
  on_setup_config();
}

void InfoView::select_next() { emit on_next(); }

void InfoView::note_config_change() const {
  if (ctx_.vq_config) ctx_.vq_config->note_change();
}

SetupStep* InfoView::get_setup_step(const std::string& key) {
  return ctx_.setup_config ? ctx_.setup_config->get_setup_step(key) : nullptr;
}

FrameClock& InfoView::clock() const { return ctx_.clock ? *ctx_.clock : frame_clock(); }

void InfoView::set_next(bool enabled, bool pulsing) {
  if (next_enabled_ == enabled && next_pulsing_ == pulsing) return;
  next_enabled_ = enabled;
  next_pulsing_ = pulsing;
  emit next_changed();
}

void InfoView::set_look(const std::string& background, const QString& text) {
  background_ = background;
  info_text_ = text;
  emit look_changed();
}

// The box is not held, so the user may close it early; done still runs on schedule, about 2.0 +
// 0.25 = 2.25 seconds after the call.
void InfoView::info_popup(const QString& message, std::function<void()> done) {
  vlog::info("SetupView: {}", message.toStdString());
  if (ctx_.box) ctx_.box->show(message);
  clock().schedule_once(life_.guard([this, done = std::move(done)](double) {
                          if (ctx_.box) ctx_.box->close();
                          clock().schedule_once(life_.guard([done](double) {
                                                  if (done) done();
                                                }),
                                                CLOSE_DELAY);
                        }),
                        INFO_POPUP_SECONDS);
}

QString InfoView::other_logger_text() const {
  if (!ctx_.vq_api || !ctx_.vq_config) return {};
  const std::optional<LoggerIdentity> connected = ctx_.vq_api->connected_logger();
  const ConfigSource& source = ctx_.vq_config->source;
  // Both identities are dereferenced below, which relies on a false answer here while no logger is
  // connected or the configuration belongs to none.
  if (!source.of_another_logger(connected)) return {};
  const LoggersNamed named = loggers_named(connected->version, source.logger->version);
  std::string how;
  if (named.likeness == LoggersNamed::Likeness::read_alike) {
    how = ", another logger whose name reads alike" + (named.apart.empty() ? "" : " (" + named.apart + ")");
  } else if (named.likeness == LoggersNamed::Likeness::unknown) {
    how = ", which cannot be told apart from it";
  }
  // The names are the loggers' own: shown as written, never as markup.
  return escape_markup(QString::fromStdString(
      "The configuration shown is that of " + named.was + ", and " + named.now + " is connected" + how +
      ". Nothing was written: on the configuration screen, READ shows this logger's own, and WRITE asks before it "
      "writes the one shown to it."));
}

void InfoView::write_lgx_config(const QString& message, std::function<void()> done) {
  if (!ctx_.vq_api || !ctx_.vq_config) {
    // A fresh number passes the check in end_write and makes a write still under way stale: from 4
    // it becomes 5, end_write accepts 5 and moves on to 6.
    end_write(std::string("No device connection"), ++write_attempt_);
    return;
  }
  // What is to be written may be meant for another logger: never sent to this one without the user's word.
  if (const QString other = other_logger_text(); !other.isEmpty()) {
    end_write(other.toStdString(), ++write_attempt_);
    return;
  }
  const int attempt = ++write_attempt_;
  vlog::info("SetupView: {}", message.toStdString());
  if (ctx_.box) ctx_.box->show(message, true);
  // The link may end a write without calling back (a lost link): the box never stays open for ever.
  if (write_timer_) write_timer_->cancel();
  auto started = std::make_shared<double>(-1);
  // Counts ticks, not measured time: the first sets 0.5 and later ones add 0.5, so the 120th
  // reaches 60 and ends the write. The link is asked first, so a lost connection is reported as
  // such even on that last tick.
  write_timer_ = clock().schedule_interval(life_.guard([this, attempt, started](double) {
                                             *started = *started < 0 ? WRITE_LINK_CHECK : *started + WRITE_LINK_CHECK;
                                             if (!ctx_.vq_api->connected()) {
                                               end_write(std::string("The device connection was lost"), attempt);
                                             } else if (*started >= WRITE_TIMEOUT) {
                                               end_write(std::string("The device did not answer"), attempt);
                                             }
                                           }),
                                           WRITE_LINK_CHECK);
  auto success = life_.guard([this, attempt, message, done = std::move(done)] {
    // An answer arriving after the timeout, or after a newer write has begun, must not touch the
    // box or run done.
    if (attempt != write_attempt_) return;
    ++write_attempt_;  // later answers of this write are stale
    if (write_timer_) write_timer_->cancel();
    ctx_.vq_config->set_stale(false);
    if (ctx_.box) {
      // The text stays for 1.5 seconds without the hold, and done follows 0.25 seconds after the
      // close, about 1.75 in all.
      ctx_.box->set_text(message + " Success");
      ctx_.box->release();
    }
    vlog::info("SetupView: {} Success", message.toStdString());
    clock().schedule_once(life_.guard([this, done](double) {
                            if (ctx_.box) ctx_.box->close();
                            clock().schedule_once(life_.guard([done](double) {
                                                    if (done) done();
                                                  }),
                                                  CLOSE_DELAY);
                          }),
                          WRITE_SUCCESS_SECONDS);
  });
  auto failure = life_.guard([this, attempt](const std::string& error) { end_write(error, attempt); });
  ctx_.vq_api->write_config(*ctx_.vq_config, std::move(success), std::move(failure));
}

// The common end of a refused, failed, lost or timed-out write. Raising the number keeps a second
// ending of the same write, such as an error after the timeout, from opening another dialog. The
// box is closed before the dialog opens, NEXT is enabled for another try, and the caller's done is
// not run.
void InfoView::end_write(std::optional<std::string> error, int attempt) {
  if (attempt != write_attempt_) return;
  ++write_attempt_;
  if (write_timer_) write_timer_->cancel();
  if (ctx_.box) ctx_.box->close();
  set_next(true, next_pulsing_);
  vlog::error("SetupView: writing the configuration failed: {}", error.value_or(""));
  if (ctx_.ui) ctx_.ui->ok_popup(OOPS_TITLE, OOPS_TEXT + QString::fromStdString(error.value_or("")));
}

}  // namespace velquist
