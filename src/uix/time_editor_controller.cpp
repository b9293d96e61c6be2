/*
 * Keeps a number of minutes and its text in step, whichever of them changes. Typed text is parsed
 * into minutes, which are formatted back into text, and a step works out new minutes from the
 * current ones. The setters emit only on a real change.
 */
#include "uix/time_editor_controller.h"

#include <cmath>

#include "util/time_field.h"

namespace velquist {

TimeEditorController::TimeEditorController(QObject* parent)
    : QObject(parent), formated_time_(timefield::DEFAULT_TIME_FORMAT) {}

void TimeEditorController::set_decimal_time(double minutes) {
  if (!std::isfinite(minutes) || minutes == decimal_time_) return;
  decimal_time_ = minutes;
  set_formated_time(timefield::format_offset(minutes));
  emit decimal_timeChanged();
}

void TimeEditorController::set_formated_time(const QString& t) {
  if (t == formated_time_) return;
  formated_time_ = t;
  emit formated_timeChanged();
}

void TimeEditorController::set_error(bool e) {
  if (e == error_) return;
  error_ = e;
  emit errorChanged();
}

void TimeEditorController::field_text_changed(const QString& text) {
  if (text == formated_time_) return;
  const auto minutes = timefield::parse_offset(text);
  if (!minutes) {
    set_error(true);
    return;
  }
  set_error(false);
  if (!helper_text_.isEmpty()) {
    helper_text_.clear();
    emit helper_textChanged();
  }
  set_decimal_time(*minutes);
}

void TimeEditorController::step(int direction) {
  const double v = timefield::step_offset(decimal_time_, direction);
  // The text is set first, because set_decimal_time() returns before touching it when the minutes
  // stay the same.
  set_formated_time(timefield::format_offset(v));
  set_decimal_time(v);
}

}  // namespace velquist
