#include "uix/toast.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>

namespace velquist {

Toast* Toast::instance() {
  static Toast* t = [] {
    auto* p = new Toast();
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
  }();
  return t;
}

Toast* Toast::create(QQmlEngine*, QJSEngine*) { return instance(); }

void Toast::show(const QString& text) {
  vlog::info("Toast: {}", text.toStdString());
  emit shown(text);
  // Said already and still to be read: once is enough.
  if ((state_ == State::Showing && text == text_) || std::find(waiting_.begin(), waiting_.end(), text) != waiting_.end()) {
    return;
  }
  waiting_.push_back(text);
  while (waiting_.size() > std::size_t(MAX_WAITING)) waiting_.pop_front();
  next();
}

void Toast::add_overlay(QObject* overlay) {
  if (!overlay) return;
  overlays_.emplace_back(overlay);
  connect(overlay, &QObject::destroyed, this, &Toast::overlay_gone);
  next();
}

void Toast::overlay_gone(QObject* overlay) {
  std::erase_if(overlays_, [overlay](const QPointer<QObject>& o) { return !o || o == overlay; });
  if (!overlays_.empty()) return;
  // The window went: the notice on it ends; those waiting wait for the next window.
  if (event_) event_->cancel();
  event_.reset();
  if (state_ != State::Idle) {
    state_ = State::Idle;
    emit changed();
  }
}

void Toast::next() {
  std::erase_if(overlays_, [](const QPointer<QObject>& o) { return !o; });
  if (state_ != State::Idle || waiting_.empty() || overlays_.empty()) return;
  text_ = waiting_.front();
  waiting_.pop_front();
  state_ = State::Showing;
  emit changed();
  event_ = frame_clock().schedule_once(
      [guard = QPointer<Toast>(this)](double) {
        if (guard) guard->end_shown();
      },
      DURATION);
}

void Toast::end_shown() {
  if (state_ != State::Showing) return;
  state_ = State::Gap;
  emit changed();
  // The next notice once this one has faded out.
  event_ = frame_clock().schedule_once(
      [guard = QPointer<Toast>(this)](double) {
        if (!guard || guard->state_ != State::Gap) return;
        guard->state_ = State::Idle;
        guard->next();
      },
      GAP);
}

void Toast::reset() {
  if (event_) event_->cancel();
  event_.reset();
  waiting_.clear();
  text_.clear();
  state_ = State::Idle;
  emit changed();
}

void toast(const QString& text) {
  post_to_gui([text] { Toast::instance()->show(text); });
}

}  // namespace velquist
