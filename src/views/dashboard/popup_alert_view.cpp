/*
 * Turns incoming alerts into AlertScreen objects, shows one of them in a resizing bar, and carries
 * the driver's answer back to the alert's source. Adding an alert creates its screen, makes it
 * current, grows the bar, acknowledges the message and starts the minimise timer. An answer or a
 * timeout sends the reply first and then runs AlertScreen::hide, which squelches the action and
 * has the bar take the screen out. The bar owns its screens: in alerts_ while active, in leaving_
 * while the bar closes over the last one. Work put on the frame clock or the GUI queue goes
 * through a Lifeline, which both destructors cut first.
 */
#include "views/dashboard/popup_alert_view.h"

#include "settings/system_settings.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "util/decimal.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velquist {

// The height alone sets the size; w only centres the shape. A triangle in a 300 x 200 area has
// side 200 and height 173.2, giving (50, 13.4), (150, 186.6) and (250, 13.4). Both shapes list
// their corners in order round the outline, which a triangle fan needs.
std::vector<QPointF> popup_alert_shape(const std::optional<std::string>& shape, double w, double h) {
  if (!shape) return {};
  if (*shape == "triangle") {
    const double side = h;
    const double t = side / 2 * std::sqrt(3.0);
    const double x0 = w / 2 - side / 2, y0 = h / 2 - t / 2;
    return {{x0, y0}, {w / 2, y0 + t}, {x0 + side, y0}};
  }
  if (*shape == "octagon") {
    // Each corner is cut at a third of the side. With w = 200 and h = 100 the side is 90, s is 30
    // and the box starts at (55, 5). The slanted edges are longer than the straight ones, 42.4
    // against 30.
    const double side = 0.9 * h, s = side / 3;
    const double x0 = w / 2 - side / 2, y0 = h / 2 - side / 2;
    return {{x0 + s, y0},         {x0, y0 + s},         {x0, y0 + 2 * s},     {x0 + s, y0 + side},
            {x0 + 2 * s, y0 + side}, {x0 + side, y0 + 2 * s}, {x0 + side, y0 + s}, {x0 + 2 * s, y0}};
  }
  return {};
}

// ---- AlertScreen ----

AlertScreen::AlertScreen(std::string key, std::shared_ptr<PopupAlertAction> action, MessageSource* source,
                         bool high_priority, long long msg_id, std::optional<double> timeout, PopupAlertView* bar)
    : key_(std::move(key)),
      action_(std::move(action)),
      source_(source),
      high_priority_(high_priority),
      msg_id_(msg_id),
      timeout_(timeout),
      bar_(bar) {
  // Blinking and the reply timeout start in set_up(), one frame later, so neither runs while the
  // bar is still inside do_add.
  frame_clock().next_frame(lifeline_.guard([this](double) { set_up(); }));
}

AlertScreen::~AlertScreen() {
  lifeline_.cut();
  stop_blinking();
  if (timeout_event_) timeout_event_->cancel();
}

// Looks at the last character only, so a space after the question mark makes it a plain message.
// The empty check comes first because back() needs a non-empty string.
bool AlertScreen::is_question() const {
  return !action_->message.empty() && action_->message.back() == '?';
}

// With a shape the background is the alert colour at half brightness and opaque, and the shape
// takes the full colour; without one the two swap. Red (1, 0, 0, 1) with a shape gives a
// background of (0.5, 0, 0, 1).
QColor AlertScreen::background_color() const {
  const Rgba& c = action_->color_rgba;
  if (!action_->shape) return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
  return QColor::fromRgbF(0.5 * c[0], 0.5 * c[1], 0.5 * c[2], 1.0);
}

QColor AlertScreen::shape_color() const {
  const Rgba& c = action_->color_rgba;
  if (!action_->shape) return QColor::fromRgbF(0.5 * c[0], 0.5 * c[1], 0.5 * c[2], 1.0);
  return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

void AlertScreen::set_message_area(double w, double h) {
  if (w == area_w_ && h == area_h_) return;
  area_w_ = w;
  area_h_ = h;
  vertices_ = popup_alert_shape(action_->shape, w, h);
  emit shapeChanged();
}

QVariantList AlertScreen::qml_shape_vertices() const {
  QVariantList out;
  for (const auto& p : vertices_) out.push_back(p);
  return out;
}

void AlertScreen::set_up() {
  // Set before setupChanged, because no_shown() reads it when the signal makes QML ask again.
  set_up_ = true;
  ack_msg_ = is_question() ? "YES" : "OK";
  emit setupChanged();
  if (high_priority_) start_blinking();
  if (timeout_) {
    // The timeout counts from this frame, not from the arrival of the message. The handle is
    // dropped first so that hide() does not cancel the event that is running.
    timeout_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) {
      timeout_event_.reset();
      bar_->send_api_alert_msg(source_, "NO REPLY");
      hide();
    }), *timeout_);
  }
}

// hidden_ limits a screen to one reply, whether it comes from a button, a key or the timeout. The
// word is worked out here rather than read from ack_msg_, so an answer given before set_up() is
// right too.
void AlertScreen::on_ok_yes() {
  if (hidden_) return;
  bar_->send_api_alert_msg(source_, is_question() ? "YES" : "OK");
  hide();
}

void AlertScreen::on_no() {
  if (hidden_ || !is_question()) return;
  bar_->send_api_alert_msg(source_, "NO");
  hide();
}

void AlertScreen::hide() {
  if (hidden_) return;
  hidden_ = true;
  // The action is shared, so its other holders see the flag as well.
  action_->is_squelched = true;
  if (timeout_event_) timeout_event_->cancel();
  timeout_event_.reset();
  // The bar may destroy this screen: nothing of it is touched afterwards.
  PopupAlertView* bar = bar_;
  // A copy, because remove_alert takes a reference and key_ dies with the screen.
  const std::string key = key_;
  bar->remove_alert(key);
}

// A new screen becomes current before set_up() has run, and set_up() then starts the blinking
// itself. This call serves a screen that becomes visible again later.
void AlertScreen::entered() {
  if (set_up_ && high_priority_) start_blinking();
}

void AlertScreen::left() { stop_blinking(); }

// Fade the message to transparent in 0.2 s, keep 0.2 s, back to white in 0.2 s, keep 0.2 s, again.
void AlertScreen::start_blinking() {
  stop_blinking();
  blinking_ = true;
  blink_phase(0);
}

// One cycle is phases 0 to 3, 0.8 s in all; each phase starts the next when it ends, and (3 + 1) %
// 4 leads back to 0. Clearing blinking_ breaks the chain.
void AlertScreen::blink_phase(int phase) {
  if (!blinking_) return;
  auto next = lifeline_.guard([this, phase] { blink_phase((phase + 1) % 4); });
  switch (phase) {
    case 0:
      blink_.start(1.0, 0.0, BLINK_STEP, [this](double a) { set_message_alpha(a); }, next);
      break;
    case 2:
      blink_.start(0.0, 1.0, BLINK_STEP, [this](double a) { set_message_alpha(a); }, next);
      break;
    default:
      blink_hold_ = frame_clock().schedule_once([next](double) { next(); }, BLINK_STEP);
      break;
  }
}

void AlertScreen::stop_blinking() {
  blinking_ = false;
  blink_.stop();
  if (blink_hold_) blink_hold_->cancel();
  blink_hold_.reset();
}

void AlertScreen::set_message_alpha(double a) {
  if (a == message_alpha_) return;
  message_alpha_ = a;
  emit message_alphaChanged();
}

// ---- PopupAlertView ----

PopupAlertView::PopupAlertView(QQuickItem* parent) : QQuickItem(parent), bar_width_(dp(MIN_POPUP_WIDTH_DP)) {}

// The height animation holds plain pointers to the bar and to a leaving screen, so it is stopped
// before the screens are destroyed.
PopupAlertView::~PopupAlertView() {
  lifeline_.cut();
  on_leave();
  if (minimize_event_) minimize_event_->cancel();
  height_anim_.stop();
  current_ = nullptr;
  alerts_.clear();
  leaving_.reset();
}

// The ends are pinned because the formula only comes near them: at 0 it would give about 0.0005.
// Between them t = 0.25 gives 0.016, 0.5 gives 0.5 and 0.75 gives 0.984.
double PopupAlertView::in_out_expo(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (t < 0.5) return std::pow(2.0, 20 * t - 10) / 2;
  return (2 - std::pow(2.0, -20 * t + 10)) / 2;
}

void PopupAlertView::set_settings(SystemSettings* settings) {
  settings_ = settings;
  user_prefs_changed();
}

void PopupAlertView::user_prefs_changed() {
  // Whole seconds are stored; another positive number is taken as it is, anything else as the default.
  double seconds = 5;
  if (settings_) {
    const std::string text = settings_->userPrefs().get_pref(PREFS_SECTION, "alerts_minimize_time", "5");
    const std::optional<double> v = decimal::parse(text);
    // Zero is accepted. A negative or infinite number falls back to 5 without a log line; only
    // text that does not parse is logged.
    if (v && std::isfinite(*v) && *v >= 0) {
      seconds = *v;
    } else if (!v) {
      vlog::warning("PopupAlertView: alerts_minimize_time '{}' is not a number; using 5", text);
    }
  }
  minimize_time_ = seconds;
  // A running countdown starts over with the full new time; a bar already minimised is left as it
  // is.
  if (minimize_event_ && minimize_event_->is_active()) {
    minimize_event_->cancel();
    minimize_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { minimize(); }), minimize_time_);
  }
}

// The posted call copies the key and shares the action, but source stays a plain pointer. It must
// live until the screen has sent its reply.
void PopupAlertView::add_alert(const std::string& key, std::shared_ptr<PopupAlertAction> action, MessageSource* source,
                               bool high_priority, long long msg_id, std::optional<double> timeout) {
  if (on_gui_thread()) {
    do_add(key, std::move(action), source, high_priority, msg_id, timeout);
    return;
  }
  post_to_gui(lifeline_.guard([this, key, action, source, high_priority, msg_id, timeout] {
    do_add(key, action, source, high_priority, msg_id, timeout);
  }));
}

void PopupAlertView::remove_alert(const std::string& key) {
  if (on_gui_thread()) {
    do_remove(key);
    return;
  }
  post_to_gui(lifeline_.guard([this, key] { do_remove(key); }));
}

void PopupAlertView::do_add(const std::string& key, std::shared_ptr<PopupAlertAction> action, MessageSource* source,
                            bool high_priority, long long msg_id, std::optional<double> timeout) {
  // Screens use their action without checking it, so none is made for a null one.
  if (!action) return;
  const bool shown = std::any_of(alerts_.begin(), alerts_.end(), [&](const auto& a) { return a->key() == key; });
  // A repeated key sends no new acknowledgement and does not restart the minimise timer.
  if (shown) {
    update_width();
    return;
  }
  alerts_.push_back(std::make_unique<AlertScreen>(key, std::move(action), source, high_priority, msg_id, timeout, this));
  AlertScreen* screen = alerts_.back().get();
  // A screen still sliding out with the hide animation goes at once.
  leaving_.reset();
  set_current(screen);
  const double parent_h = parentItem() ? parentItem()->height() : 0;
  // With a parent 600 high the bar grows to 480. Without a parent item the target is 0.
  animate_height(ALERT_BAR_HEIGHT_URGENT_PCT * parent_h, GROW_DURATION);
  send_api_alert_msg_ack(source, msg_id);
  // Each new alert restarts the countdown, so the bar stays tall for the full time after the
  // newest one.
  if (minimize_event_) minimize_event_->cancel();
  minimize_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { minimize(); }), minimize_time_);
  update_width();
}

void PopupAlertView::do_remove(const std::string& key) {
  auto it = std::find_if(alerts_.begin(), alerts_.end(), [&](const auto& a) { return a->key() == key; });
  if (it == alerts_.end()) {
    update_width();
    return;
  }
  // Taken out of the list before the erase, since this may be running inside the screen's own
  // hide().
  std::unique_ptr<AlertScreen> screen = std::move(*it);
  alerts_.erase(it);
  update_width();
  screen->stop_blinking();
  if (alerts_.empty()) {
    if (minimize_event_) minimize_event_->cancel();
    minimize_event_.reset();
    // The last screen stays drawn while the bar closes over it.
    AlertScreen* raw = screen.get();
    leaving_ = std::move(screen);
    animate_height(0, HIDE_DURATION, [this, raw] {
      // A new alert may have dropped this screen in the meantime; then there is nothing left to
      // clean up.
      if (leaving_.get() != raw) return;
      if (current_ == raw) set_current(nullptr);
      leaving_.reset();
    });
    return;
  }
  // If the visible alert went, the newest remaining one takes its place; removing a hidden one
  // leaves the view alone.
  if (current_ == screen.get()) set_current(alerts_.back().get());
  // Deleted once the caller (possibly a method of the screen) has returned.
  screen.release()->deleteLater();
}

std::vector<AlertScreen*> PopupAlertView::get_active_alerts() const {
  std::vector<AlertScreen*> out;
  for (const auto& a : alerts_) out.push_back(a.get());
  return out;
}

void PopupAlertView::set_current(AlertScreen* screen) {
  if (screen == current_) return;
  AlertScreen* before = current_;
  current_ = screen;
  if (before && before != leaving_.get()) before->left();
  if (current_) current_->entered();
  emit currentChanged();
}

// A screen that is sliding out is no longer active, so it takes no more answers.
void PopupAlertView::ok_yes_current_alert() {
  if (current_ && current_ != leaving_.get()) current_->on_ok_yes();
}

void PopupAlertView::no_current_alert() {
  if (current_ && current_ != leaving_.get()) current_->on_no();
}

void PopupAlertView::on_key(int key) {
  if (key == Qt::Key_K) ok_yes_current_alert();
  if (key == Qt::Key_N) no_current_alert();
}

void PopupAlertView::on_enter() {
  if (listening_) return;
  listening_ = true;
  QCoreApplication::instance()->installEventFilter(this);
}

void PopupAlertView::on_leave() {
  if (!listening_) return;
  listening_ = false;
  // The destructor comes through here too, possibly when the application object is already gone.
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool PopupAlertView::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses that reach a window, so each is heard once; the key goes on to the window.
  if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched)) {
    on_key(static_cast<QKeyEvent*>(event)->key());
  }
  return false;
}

void PopupAlertView::animate_height(double to, double duration, std::function<void()> done) {
  height_anim_.start(bar_height_, to, duration, [this](double h) { set_bar_height(h); }, std::move(done), &in_out_expo);
}

void PopupAlertView::set_bar_height(double h) {
  if (h == bar_height_) return;
  bar_height_ = h;
  emit bar_heightChanged();
}

// Takes a quarter of the present height, not of the parent's: 480 becomes 120. A second run
// without growth between would give 30, so each growth schedules it once.
void PopupAlertView::minimize() {
  minimize_event_.reset();
  animate_height(ALERT_BAR_HEIGHT_NORMAL_PCT * bar_height_, MINIMIZE_DURATION);
}

// Fits the longest message of all active alerts, not just the current one. Twenty characters ask
// for 1200; a window 1024 wide cuts that to 1024. The window limit comes last and can go below the
// minimum width.
void PopupAlertView::update_width() {
  double width = dp(MIN_POPUP_WIDTH_DP);
  for (const auto& a : alerts_) {
    width = std::max(width, static_cast<double>(a->message().size()) * MSG_CHAR_WIDTH);
  }
  if (QQuickWindow* win = window()) width = std::min(width, static_cast<double>(win->width()));
  if (width == bar_width_) return;
  bar_width_ = width;
  emit bar_widthChanged();
}

bool PopupAlertView::send(MessageSource* source, const Json& msg) {
  return source->send_api_msg(msg);
}

// A failed send only raises a toast: the answering screen hides all the same and the reply is not
// repeated.
void PopupAlertView::send_api_alert_msg(MessageSource* source, const std::string& message) {
  if (!source) return;  // the alert engine: nothing to send
  const Json msg = {{"alertmsgReply", {{"priority", 1}, {"message", message}}}};
  if (send(source, msg)) {
    vlog::info("PopupAlertView: Sent Alertmessage {}", vlog::escape_controls(message));
  } else {
    toast(QStringLiteral("Error sending alert reply"));
  }
}

void PopupAlertView::send_api_alert_msg_ack(MessageSource* source, long long msg_id) {
  if (!source) return;
  const Json msg = {{"alertmsgAck", {{"id", msg_id}}}};
  if (send(source, msg)) {
    vlog::info("PopupAlertView: Sent Alertmessage ACK");
  } else {
    toast(QStringLiteral("Error sending alert ack"));
  }
}

}  // namespace velquist
