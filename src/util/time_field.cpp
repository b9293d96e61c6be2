/*
 * Edits a time offset as text in fixed columns and converts between such text and minutes. type()
 * changes a copy and keeps it only if the whole text still matches the field's pattern, while
 * backspace() and del() write zeros in place of digits, so the separators stay where they are. A
 * selection blocks typing and makes either deletion reset the field.
 */
#include "util/time_field.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace velquist::timefield {

namespace {

bool is_separator(QChar c) {
  return c == QLatin1Char(':') || c == QLatin1Char('.');
}

bool field_accepts(const QString& text) {
  static const QRegularExpression re(FIELD_TIME_FORMAT_REGEX);
  return re.match(text).hasMatch();
}

}  // namespace

bool TimeFieldEdit::type(QChar c) {
  if (has_selection()) return false;
  const int len = static_cast<int>(text.size());
  cursor = std::clamp(cursor, 0, len);
  QString next = text;
  int next_cursor = cursor;
  if (c == QLatin1Char('-')) {
    if (cursor != 0) return false;
    next.prepend(c);
    next_cursor = 1;
  } else if (len == 0) {
    return false;
  } else if (cursor >= len) {
    next[len - 1] = c;
    next_cursor = len;
  } else {
    int at = cursor;
    // Typing 7, 5, 3 into 00:00.000 from column 0 gives 75:30.000: the 3 meets the colon at column
    // 2 and lands on column 3.
    if (is_separator(next[at])) ++at;
    if (at >= len) return false;
    next[at] = c;
    next_cursor = at + 1;
  }
  // Checked before anything is stored, so a refused key, such as a second minus or a 6 for the
  // tens of seconds, leaves the text as it was.
  if (!field_accepts(next)) return false;
  text = next;
  cursor = next_cursor;
  return true;
}

bool TimeFieldEdit::type_text(const QString& s) {
  bool changed = false;
  for (QChar c : s) {
    if (!type(c)) break;
    changed = true;
  }
  return changed;
}

bool TimeFieldEdit::backspace() {
  if (has_selection()) return remove_selection();
  const int len = static_cast<int>(text.size());
  cursor = std::clamp(cursor, 0, len);
  if (cursor == 0) return false;
  const QChar before = text[cursor - 1];
  if (is_separator(before)) return false;
  if (before == QLatin1Char('-')) {
    text.remove(cursor - 1, 1);
    --cursor;
    return true;
  }
  text[cursor - 1] = QLatin1Char('0');
  --cursor;
  // In 12:34.000 with the cursor at 4, the 3 becomes 0 and the cursor goes to 3, then over the
  // colon to 2.
  if (cursor > 0 && is_separator(text[cursor - 1])) --cursor;
  return true;
}

bool TimeFieldEdit::del() {
  if (has_selection()) return remove_selection();
  const int len = static_cast<int>(text.size());
  cursor = std::clamp(cursor, 0, len);
  if (cursor >= len) return false;
  const QChar at = text[cursor];
  if (is_separator(at)) {
    // Only the cursor moves, hence false; the next Delete zeroes the digit after the separator.
    ++cursor;
    return false;
  }
  if (at == QLatin1Char('-')) {
    text.remove(cursor, 1);
    return true;
  }
  text[cursor] = QLatin1Char('0');
  if (cursor < len - 1) {
    ++cursor;
    if (cursor < len && is_separator(text[cursor])) ++cursor;
  }
  return true;
}

bool TimeFieldEdit::remove_selection() {
  if (!has_selection()) return false;
  text = DEFAULT_TIME_FORMAT;
  cursor = 0;
  selection_start = selection_end = 0;
  return true;
}

QString format_offset(double minutes) {
  if (!std::isfinite(minutes)) minutes = 0;
  // Rounding to whole milliseconds comes first, so the carry works out: 0.9999999 minutes is 60000
  // ms and shows as 01:00.000.
  const long long total_ms = std::llround(std::fabs(minutes) * 60000.0);
  const long long hours = total_ms / 3600000;
  const long long mm = (total_ms / 60000) % 60;
  const long long ss = (total_ms / 1000) % 60;
  const long long ms = total_ms % 1000;
  // The minus also needs total_ms above 0, so a tiny negative value that rounds to 0 shows no
  // sign.
  return QStringLiteral("%1%2%3:%4.%5")
      .arg(minutes < 0 && total_ms > 0 ? QStringLiteral("-") : QString())
      .arg(hours > 0 ? QString::number(hours) + QLatin1Char(':') : QString())
      .arg(mm, 2, 10, QLatin1Char('0'))
      .arg(ss, 2, 10, QLatin1Char('0'))
      .arg(ms, 3, 10, QLatin1Char('0'));
}

std::optional<double> parse_offset(const QString& text) {
  static const QRegularExpression re(EDITOR_TIME_FORMAT_REGEX);
  if (!re.match(text).hasMatch()) return std::nullopt;
  // The sign is taken off before the parts are read, since toInt() on the -00 of -00:30.000 would
  // lose it.
  const bool negative = text.startsWith(QLatin1Char('-'));
  QString body = negative ? text.mid(1) : text;
  double hours = 0;
  if (body.count(QLatin1Char(':')) == 2) {
    const qsizetype first = body.indexOf(QLatin1Char(':'));
    hours = body.left(first).toInt();
    body = body.mid(first + 1);
  }
  const qsizetype colon = body.indexOf(QLatin1Char(':'));
  const qsizetype point = body.indexOf(QLatin1Char('.'));
  const double minutes = body.left(colon).toInt();
  const double seconds = body.mid(colon + 1, point - colon - 1).toInt();
  const double millis = body.mid(point + 1).toInt();
  const double value = hours * 60 + minutes + seconds / 60.0 + millis / 60000.0;
  return negative ? -value : value;
}

double step_offset(double minutes, int direction) {
  // Dividing by 60.0 avoids integer division, where 1 / 60 is 0; one step up from 1.5 gives
  // 1.516667.
  const double v = minutes + direction / 60.0;
  return std::round(v * 1e6) / 1e6;
}

}  // namespace velquist::timefield
