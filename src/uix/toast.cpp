/*
 * Queues short notices and shows them one at a time, moving between Idle, Showing and Gap. A text
 * enters through show(), waits in waiting_, and is put on screen by next() once the state is Idle
 * and an overlay exists. The frame clock ends it through end_shown(), and a second timer over the
 * gap returns to Idle and calls next() again. event_ holds the one timer pending, so each new
 * phase first cancels the one before. A first tap drops the timer and watches the application's
 * presses until the notice is let go.
 */
#include "uix/toast.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QPointerEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace velquist {

QPointF toast_place(QSizeF window, QSizeF notice, double margin, double gap, const std::vector<QRectF>& avoid) {
  const double w = notice.width(), h = notice.height();
  const QPointF usual((window.width() - w) / 2, window.height() - margin - h);
  // Each candidate x is tried with each y, so a place may sit beside one rect and below another.
  // In an 800 by 600 window a 200 by 40 notice with margin 20 usually goes to (300, 540). With gap
  // 8 and a dialog spanning x 250 to 550 and y 500 to 600, y = 500 - 8 - 40 = 452 moves it up by
  // 88, while the places at either side, x = 42 and x = 558, are 258 away, so (300, 452) wins.
  std::vector<double> xs{usual.x()};
  std::vector<double> ys{usual.y(), gap};
  for (const QRectF& r : avoid) {
    xs.push_back(r.left() - gap - w);
    xs.push_back(r.right() + gap);
    ys.push_back(r.bottom() + gap);
    ys.push_back(r.top() - gap - h);
  }
  const auto clear = [&](const QRectF& box) {
    if (box.left() < 0 || box.top() < 0 || box.right() > window.width() || box.bottom() > window.height()) return false;
    // Rects that only touch do not overlap.
    return std::none_of(avoid.begin(), avoid.end(), [&](const QRectF& r) { return r.intersects(box); });
  };
  if (clear(QRectF(usual, notice))) return usual;
  std::optional<QPointF> best;
  double best_distance = 0;
  for (const double y : ys) {
    for (const double x : xs) {
      if (!clear(QRectF(QPointF(x, y), notice))) continue;
      const double dx = x - usual.x(), dy = y - usual.y(), distance = dx * dx + dy * dy;
      // Squared distances rank the places as the true ones do; on a tie the earlier candidate
      // stays.
      if (!best || distance < best_distance) {
        best = QPointF(x, y);
        best_distance = distance;
      }
    }
  }
  return best.value_or(usual);
}

QPointF Toast::place(QSizeF window, QSizeF notice, double margin, double gap, const QVariantList& avoid) const {
  std::vector<QRectF> rects;
  for (const QVariant& r : avoid) rects.push_back(r.toRectF());
  return toast_place(window, notice, margin, gap, rects);
}

double Toast::duration_for(const QString& text) {
  int words = 0;
  bool in_word = false;
  for (const QChar c : text) {
    const bool space = c.isSpace();
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  // Five words give 1.0 + 5 * 0.2 = 2.0 and are raised to 2.5; 20 words give 5.0; from 35 words on
  // the limit of 8.0 holds.
  return std::clamp(READING_START + words * SECONDS_PER_WORD, MIN_DURATION, MAX_DURATION);
}

Toast* Toast::instance() {
  static Toast* t = [] {
    auto* p = new Toast();
    // The object is shared by every engine, so none may delete it through its own garbage
    // collection.
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
  }();
  return t;
}

Toast* Toast::create(QQmlEngine*, QJSEngine*) { return instance(); }

std::vector<QString> Toast::waiting() const {
  std::vector<QString> texts;
  for (const Notice& n : waiting_) texts.push_back(n.text);
  return texts;
}

void Toast::show(const QString& text, const QString& key) {
  // Logging and the signal come before the checks for duplicates, so they also happen for a text
  // that is then dropped.
  vlog::info("Toast: {}", text.toStdString());
  emit shown(text);
  // Said already and still to be read: once is enough.
  if (state_ == State::Showing && text == text_) return;
  if (!key.isEmpty()) {
    // The newest word about a state takes the place of the one before, shown or waiting.
    if (state_ == State::Showing && key == key_) {
      if (waiting_.empty()) {
        show_now({text, key});
      } else {
        // Others wait their turn: the newer text keeps the time left, so a state told again and again (a
        // progress) never holds them back.
        text_ = text;
        emit changed();
      }
      return;
    }
    auto same_state = std::find_if(waiting_.begin(), waiting_.end(), [&](const Notice& n) { return n.key == key; });
    if (same_state != waiting_.end()) {
      same_state->text = text;
      return;
    }
  }
  if (std::any_of(waiting_.begin(), waiting_.end(), [&](const Notice& n) { return n.text == text; })) return;
  waiting_.push_back({text, key});
  while (waiting_.size() > std::size_t(MAX_WAITING)) waiting_.pop_front();
  next();
}

void Toast::withdraw(const QString& key) {
  // Notices about no state carry an empty key, so an empty key here would match all of them.
  if (key.isEmpty()) return;
  std::erase_if(waiting_, [&](const Notice& n) { return n.key == key; });
  if (state_ == State::Showing && key_ == key) {
    vlog::debug("Toast: withdrawn: {}", text_.toStdString());
    end_shown();
  }
}

void Toast::tap() {
  if (state_ != State::Showing) return;
  if (kept_) {
    end_shown();
    return;
  }
  set_kept(true);
  if (event_) event_->cancel();
  event_.reset();
  emit changed();
}

void Toast::set_kept(bool kept) {
  if (kept == kept_) return;
  kept_ = kept;
  // Every press reaches the application's filter first, before a modal dialog's layer takes it.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (kept_) {
    app->installEventFilter(this);
  } else {
    app->removeEventFilter(this);
  }
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
  // The answer is false in every case, so the press still goes on to what it was aimed at.
  if (!kept_ || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::TouchBegin)) return false;
  auto* window = qobject_cast<QQuickWindow*>(watched);
  auto* press = static_cast<QPointerEvent*>(event);
  if (!window || press->pointCount() == 0) return false;
  const QPointF at = press->point(0).scenePosition();
  for (const QPointer<QObject>& o : overlays_) {
    // The overlay is only where its notice is drawn; a press there is the notice's to judge.
    auto* overlay = qobject_cast<QQuickItem*>(o.data());
    if (overlay && overlay->window() == window && !overlay->contains(overlay->mapFromScene(at))) {
      let_go();
      break;
    }
  }
  return false;
}

void Toast::let_go() {
  if (state_ == State::Showing && kept_) end_shown();
}

void Toast::add_overlay(QObject* overlay) {
  if (!overlay) return;
  overlays_.emplace_back(overlay);
  connect(overlay, &QObject::destroyed, this, &Toast::overlay_gone);
  next();
}

void Toast::overlay_gone(QObject* overlay) {
  // The destroyed signal comes from the QObject destructor, so the pointer serves only as an
  // address to compare.
  std::erase_if(overlays_, [overlay](const QPointer<QObject>& o) { return !o || o == overlay; });
  if (!overlays_.empty()) return;
  // The window went: the notice on it ends; those waiting wait for the next window.
  if (event_) event_->cancel();
  event_.reset();
  set_kept(false);
  if (state_ != State::Idle) {
    // Straight to Idle without the gap, so that add_overlay() can start the next notice at once.
    state_ = State::Idle;
    emit changed();
  }
}

void Toast::next() {
  std::erase_if(overlays_, [](const QPointer<QObject>& o) { return !o; });
  if (state_ != State::Idle || waiting_.empty() || overlays_.empty()) return;
  Notice notice = std::move(waiting_.front());
  waiting_.pop_front();
  show_now(std::move(notice));
}

void Toast::show_now(Notice notice) {
  if (event_) event_->cancel();
  text_ = std::move(notice.text);
  key_ = std::move(notice.key);
  set_kept(false);
  state_ = State::Showing;
  emit changed();
  event_ = frame_clock().schedule_once(
      [guard = QPointer<Toast>(this)](double) {
        if (guard) guard->end_shown();
      },
      duration_for(text_));
}

void Toast::end_shown() {
  if (state_ != State::Showing) return;
  if (event_) event_->cancel();
  state_ = State::Gap;
  set_kept(false);
  key_.clear();
  emit changed();
  // The next notice once this one has faded out.
  event_ = frame_clock().schedule_once(
      [guard = QPointer<Toast>(this)](double) {
        // The state may have moved on since the timer was set; only an undisturbed gap leads to
        // the next notice.
        if (!guard || guard->state_ != State::Gap) return;
        guard->state_ = State::Idle;
        guard->next();
      },
      GAP);
}

void Toast::reset() {
  if (event_) event_->cancel();
  event_.reset();
  // overlays_ stays as it is, so a notice raised after the reset can be shown at once.
  waiting_.clear();
  text_.clear();
  key_.clear();
  set_kept(false);
  state_ = State::Idle;
  emit changed();
}

void toast(const QString& text, const QString& key) {
  // Captured by value, since the call may run after the caller's strings are gone.
  post_to_gui([text, key] { Toast::instance()->show(text, key); });
}

void withdraw_toast(const QString& key) {
  post_to_gui([key] { Toast::instance()->withdraw(key); });
}

}  // namespace velquist
