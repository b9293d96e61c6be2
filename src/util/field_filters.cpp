#include "util/field_filters.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "util/viewutils.h"

namespace velquist::fields {

InputFilter input_filter_from_name(const QString& name) {
  if (name == QLatin1String("int")) return InputFilter::Int;
  if (name == QLatin1String("float")) return InputFilter::Float;
  return InputFilter::None;
}

QString digits_only(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  }
  return out;
}

namespace {

// What may stand in a number as the user types or pastes it: digits, signs, decimal marks, and the
// blanks and apostrophes that group digits. An insertion holding anything else ("12abc", "1e5") is no
// number and is refused whole, rather than read as the digits it happens to hold.
bool number_character(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('+') ||
         c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('\'') || c.isSpace();
}

bool number_insertion(const QString& insertion) {
  return std::all_of(insertion.begin(), insertion.end(), number_character);
}

bool has_decimal_mark(const QString& s) { return s.contains(QLatin1Char('.')) || s.contains(QLatin1Char(',')); }

// A whole number's insertion: a decimal mark makes it no whole number ("1,5" is not 15, nor "1.000" 1000,
// as a decimal field would read it as 1.0).
bool whole_number_insertion(const QString& insertion) {
  return number_insertion(insertion) && !has_decimal_mark(insertion);
}

// Whether every `group` mark of s is followed by exactly three digits ("1.000,5", "1,000,000.5").
bool groups_of_three(const QString& s, QChar group) {
  for (qsizetype i = s.indexOf(group); i >= 0; i = s.indexOf(group, i + 1)) {
    qsizetype digits = 0;
    while (i + 1 + digits < s.size() && s.at(i + 1 + digits).isDigit()) ++digits;
    if (digits != 3) return false;
  }
  return true;
}

// The insertion with its decimal mark written as a point: a comma stands for the point, the keypad's
// decimal key on a decimal-comma desktop. With both marks the later one is the decimal mark and the other
// groups thousands ("1.000,5" and "1,000.5" are both 1000.5); marks that group nothing ("45.1, 9.2") make
// it no number: empty.
QString with_decimal_point(const QString& insertion) {
  const qsizetype point = insertion.lastIndexOf(QLatin1Char('.'));
  const qsizetype comma = insertion.lastIndexOf(QLatin1Char(','));
  QString out = insertion;
  if (point >= 0 && comma >= 0) {
    const QChar group = point > comma ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype mark = std::max(point, comma);
    if (insertion.count(insertion.at(mark)) != 1 || !groups_of_three(insertion.left(mark), group)) return {};
    out.remove(group);
  }
  out.replace(QLatin1Char(','), QLatin1Char('.'));
  return out;
}

// Digits with at most one decimal mark, kept (as a point) while the text holds none. Once the text has its
// mark, an insertion with another is no part of that number ("2,5" pasted after "1.5" is not 1.525).
QString decimal_insertion(const QString& text, const QString& insertion) {
  if (has_decimal_mark(text)) return has_decimal_mark(insertion) ? QString() : digits_only(insertion);
  const QString normal = with_decimal_point(insertion);
  const qsizetype point = normal.indexOf(QLatin1Char('.'));
  if (point < 0) return digits_only(normal);
  return digits_only(normal.left(point)) + QLatin1Char('.') + digits_only(normal.mid(point + 1));
}

bool leading_minus_allowed(const QString& text, int column, const QString& insertion) {
  return column == 0 && !text.contains(QLatin1Char('-')) && insertion.startsWith(QLatin1Char('-'));
}

QString strip_trailing_tab(const QString& s) {
  return s.endsWith(QLatin1Char('\t')) ? s.left(s.size() - 1) : s;
}

}  // namespace

QString apply_input_filter(InputFilter filter, const QString& text, const QString& insertion) {
  switch (filter) {
    case InputFilter::Int:
      return whole_number_insertion(insertion) ? digits_only(insertion) : QString();
    case InputFilter::Float:
      return number_insertion(insertion) ? decimal_insertion(text, insertion) : QString();
    case InputFilter::None:
      break;
  }
  return insertion;
}

QString filter_text_value(const QString& text, int max_len, const QString& insertion) {
  if (text.size() >= max_len) return {};
  return strip_trailing_tab(insertion);
}

QString filter_integer(const QString& text, int column, const QString& pasted) {
  const QString insertion = pasted.trimmed();
  if (!whole_number_insertion(insertion)) return {};
  if (leading_minus_allowed(text, column, insertion)) return QLatin1Char('-') + digits_only(insertion.mid(1));
  return digits_only(insertion);
}

QString filter_float(const QString& text, int column, const QString& pasted) {
  const QString insertion = pasted.trimmed();
  if (!number_insertion(insertion)) return {};
  if (leading_minus_allowed(text, column, insertion)) {
    return QLatin1Char('-') + decimal_insertion(text, insertion.mid(1));
  }
  return decimal_insertion(text, insertion);
}

QString filter_bounded(const QString& text, int max_text_length, InputFilter filter, const QString& insertion) {
  if (text.size() >= max_text_length) return {};
  return apply_input_filter(filter, text, strip_trailing_tab(insertion));
}

QString filter_better_text(const QString& text, int max_chars, const QString& regex, const QString& insertion,
                           bool from_undo) {
  if (!from_undo && text.size() + insertion.size() > max_chars) return {};
  if (regex.isEmpty()) return insertion;
  QRegularExpression re(regex, QRegularExpression::UseUnicodePropertiesOption);
  if (!re.isValid()) return insertion;
  QString out = insertion;
  out.remove(re);
  return out;
}

QString filter_word_text(const QString& text, int max_chars, const QString& insertion) {
  qsizetype room = max_chars - static_cast<qsizetype>(text.toUcs4().size());
  QString out;
  for (char32_t cp : insertion.toUcs4()) {
    if (room <= 0) break;
    if (!QChar::isLetterOrNumber(cp) && cp != U'_') continue;
    out.append(QString::fromUcs4(&cp, 1));
    --room;
  }
  return out;
}

QString comma_as_point(const QString& text) {
  if (text.contains(QLatin1Char('.')) || text.count(QLatin1Char(',')) != 1) return text;
  QString out = text;
  return out.replace(QLatin1Char(','), QLatin1Char('.'));
}

std::optional<double> parse_number(const QString& text, bool decimal) {
  static const QRegularExpression whole(QStringLiteral(R"(^\s*[+-]?\d+\s*$)"));
  static const QRegularExpression dec(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
  const QString t = decimal ? comma_as_point(text) : text;
  if (!(decimal ? dec : whole).match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString number_text(double value) {
  return autoformat_number(value);
}

std::optional<QString> validate_minmax(const QString& text, std::optional<double> min_value,
                                       std::optional<double> max_value, bool decimal) {
  const auto v = parse_number(text, decimal);
  if (!v) return std::nullopt;
  if (min_value && *v < *min_value) return number_text(*min_value);
  if (max_value && *v > *max_value) return number_text(*max_value);
  return std::nullopt;
}

BoundedResult validate_bounded(const QString& text, double min_value, double max_value, InputFilter filter,
                               double last_value) {
  const bool int_mode = filter == InputFilter::Int;
  auto form = [int_mode](double v) { return int_mode ? number_text(v) : float_repr(v); };
  const auto parsed = parse_number(text, !int_mode);
  if (!parsed) {
    // Nothing (or no number yet, like a lone "-") stands for the minimum, unless that is unbounded.
    if (!std::isfinite(min_value)) return {QString(), last_value, false};
    const double v = int_mode ? std::trunc(min_value) : min_value;
    return {form(v), v, false};
  }
  double v = int_mode ? std::trunc(*parsed) : *parsed;
  bool adjusted = false;
  if (v < min_value || v > max_value) {
    v = std::clamp(v, min_value, std::max(min_value, max_value));
    adjusted = true;
    // A bound that cannot be shown as a number leaves the last valid value.
    if (!std::isfinite(v)) return {form(last_value), last_value, true};
    if (int_mode) v = std::trunc(v);
  }
  return {form(v), v, adjusted};
}

double spin_step(double value, double delta, double min_value, double max_value, InputFilter filter) {
  double v = value + delta;
  // Written so that a range given upside down cannot make the result leave both bounds.
  v = std::max(min_value, std::min(std::max(min_value, max_value), v));
  return filter == InputFilter::Int ? std::trunc(v) : v;
}

bool spin_minus_enabled(double value, double min_value, double max_value) {
  if (min_value == 0 && max_value == 0) return true;
  return !(value <= min_value);
}

bool spin_plus_enabled(double value, double min_value, double max_value) {
  if (min_value == 0 && max_value == 0) return true;
  return !(value >= max_value);
}

QString fixed_point_format(int precision) { return QStringLiteral("{:.%1f}").arg(std::max(0, precision)); }

QString format_fixed_point(const QString& value_format, double value) {
  static const QRegularExpression fixed(QStringLiteral("^\\{:\\.(\\d{1,2})f\\}$"));
  const auto m = fixed.match(value_format);
  if (!m.hasMatch()) return number_text(value);
  return QString::number(value, 'f', m.captured(1).toInt());
}

}  // namespace velquist::fields
