#include "util/field_filters.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

#include "util/viewutils.h"

namespace velquist::fields {

InputFilter input_filter_from_name(const QString& name) {
  if (name == QLatin1String("int")) return InputFilter::Int;
  if (name == QLatin1String("float")) return InputFilter::Float;
  return InputFilter::None;
}

namespace {

bool is_number_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool is_decimal_mark(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }
// Blanks and apostrophes group digits ("1 000", "1'000"); they carry no value.
bool is_digit_grouping(QChar c) { return c.isSpace() || c == QLatin1Char('\'') || c == QChar(0x2019); }

// Digits of body from `from` up to the next mark or the end.
qsizetype digits_after_mark(const QString& body, qsizetype from) {
  qsizetype n = 0;
  while (from + n < body.size() && is_number_digit(body.at(from + n))) ++n;
  return n;
}

// Whether every mark of body at the positions given (all but the decimal mark) is followed by exactly three
// digits, with at least one digit before the first.
bool marks_group_thousands(const QString& body, const std::vector<qsizetype>& marks) {
  if (marks.empty() || marks.front() == 0) return false;
  return std::all_of(marks.begin(), marks.end(), [&](qsizetype m) { return digits_after_mark(body, m + 1) == 3; });
}

NumberReading refused_number(Refusal why) {
  NumberReading r;
  r.refusal = why;
  return r;
}

NumberReading number_written(const QString& written) {
  bool ok = false;
  const double v = written.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return refused_number(Refusal::NotANumber);
  NumberReading r;
  r.value = v;
  r.text = written;
  return r;
}

// Whether a lone mark at `mark` of body may be the desktop's own way of grouping a thousand: one to three
// digits, the first not 0, stand before it and exactly three after it ("1.000", "12.500"; not "0.500" or
// "1234.567", which no grouping writes), and the desktop groups with that mark, or names no mark at all (a
// null group_mark: then either mark may be its).
bool groups_like_the_desktop(const QString& body, qsizetype mark, QChar group_mark) {
  if (!group_mark.isNull() && body.at(mark) != group_mark) return false;
  if (mark < 1 || mark > 3 || body.at(0) == QLatin1Char('0')) return false;
  return body.size() - mark - 1 == 3;
}

// The two ways of writing what a lone grouping-like mark may mean, each in a form this field takes: the
// thousand without the mark, the decimal with the other mark and without trailing zeros ("1.000": "1000" and
// "1,0"). Where the desktop names no mark, three decimals with either mark would be as unclear again
// ("48,137"), so the decimal gets a fourth ("48,1370", as field_text shows it); a decimal past the decimals
// the field keeps is no way of writing it there, and is left out.
QStringList thousand_or_decimal(const QString& sign, const QString& body, qsizetype mark, QChar group_mark,
                                int max_decimals) {
  const QString whole = body.left(mark);
  QString decimals = body.mid(mark + 1);
  while (decimals.size() > 1 && decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
  const QStringList either{sign + whole + body.mid(mark + 1)};
  if (max_decimals >= 0 && decimals.size() > max_decimals && decimals != QLatin1String("0")) return either;
  const QChar other = body.at(mark) == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
  QString decimal = whole + other + decimals;
  if (groups_like_the_desktop(decimal, whole.size(), group_mark)) decimal += QLatin1Char('0');
  return either + QStringList{sign + decimal};
}

// Whether the marks of body (all of one kind) group its digits as a thousands grouping writes them: one to
// three digits in front, the first not 0, then groups of exactly three ("1.000.000", "12,500").
bool groups_whole_number(const QString& body, const std::vector<qsizetype>& marks) {
  if (marks.empty() || marks.front() < 1 || marks.front() > 3 || body.at(0) == QLatin1Char('0')) return false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const qsizetype end = i + 1 < marks.size() ? marks[i + 1] : body.size();
    if (end - marks[i] - 1 != 3) return false;
  }
  return true;
}

// Reads the digits and marks after the sign (body) of a whole number. A mark may only group thousands: the
// mark the desktop groups with ("2.000" is 2000 under German, where "." writes no decimal a whole number
// could take); where the desktop names none, a lone grouping-like mark may be a thousand or a decimal mark
// and is refused (UnclearMark), saying how to write the number ("write 2000 or 2"), while two or more of
// one kind group thousands ("1.000.000"). Every other mark is a decimal mark: whole numbers only.
// Its text is the number as the program writes it (the digits without marks); past what a double holds it
// is TooManyDigits, its text kept.
NumberReading read_whole_body(const QString& sign, const QString& body, QChar group_mark) {
  const auto whole_written = [](const QString& written) {
    NumberReading r;
    r.text = written;
    bool ok = false;
    const double v = written.toDouble(&ok);
    if (ok && std::isfinite(v)) {
      r.value = v;
    } else {
      r.refusal = Refusal::TooManyDigits;
    }
    return r;
  };
  std::vector<qsizetype> marks;
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (is_decimal_mark(body.at(i))) marks.push_back(i);
  }
  if (marks.empty()) {
    if (body.isEmpty()) return {};
    return whole_written(sign + body);
  }
  const QChar mark = body.at(marks.front());
  const bool one_kind = body.count(mark) == static_cast<qsizetype>(marks.size());
  if (!one_kind || !groups_whole_number(body, marks) || (!group_mark.isNull() && mark != group_mark)) {
    return refused_number(Refusal::WholeNumbersOnly);
  }
  QString digits = body;
  digits.remove(mark);
  if (group_mark.isNull() && marks.size() == 1) {
    NumberReading r = refused_number(Refusal::UnclearMark);
    r.either = {sign + digits};
    // Read as a decimal it is a whole number only with nothing but zeros after the mark ("2.000": 2).
    const QString decimals = body.mid(marks.front() + 1);
    if (decimals.count(QLatin1Char('0')) == decimals.size()) r.either << sign + body.left(marks.front());
    return r;
  }
  return whole_written(sign + digits);
}

// Reads the digits and marks after the sign (body) of a decimal number.
NumberReading read_decimal_body(const QString& sign, const QString& body, int max_decimals, QChar group_mark) {
  std::vector<qsizetype> marks;
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (is_decimal_mark(body.at(i))) marks.push_back(i);
  }
  QString whole;
  QString decimals;
  bool has_decimal_mark = false;
  if (marks.size() == 1) {
    if (groups_like_the_desktop(body, marks.front(), group_mark)) {
      // A thousand as the desktop writes it, or one as the program reads a lone mark: either would be a guess.
      NumberReading r = refused_number(Refusal::UnclearMark);
      r.either = thousand_or_decimal(sign, body, marks.front(), group_mark, max_decimals);
      return r;
    }
    has_decimal_mark = true;
    whole = body.left(marks.front());
    decimals = body.mid(marks.front() + 1);
  } else if (marks.size() > 1) {
    const QChar last = body.at(marks.back());
    if (body.count(last) == static_cast<qsizetype>(marks.size())) {
      // One kind only: each groups thousands; there is no decimal mark.
      if (!marks_group_thousands(body, marks)) return refused_number(Refusal::OneDecimalMark);
    } else {
      // The last mark is the decimal mark, once; the others group thousands before it.
      if (body.count(last) != 1) return refused_number(Refusal::OneDecimalMark);
      const std::vector<qsizetype> groups(marks.begin(), marks.end() - 1);
      if (!marks_group_thousands(body, groups)) return refused_number(Refusal::OneDecimalMark);
      has_decimal_mark = true;
      decimals = body.mid(marks.back() + 1);
    }
    whole = body.left(has_decimal_mark ? marks.back() : body.size());
    whole.remove(QLatin1Char('.'));
    whole.remove(QLatin1Char(','));
  } else {
    whole = body;
  }
  if (whole.isEmpty() && decimals.isEmpty()) return {};  // no number yet: "", "-", "."
  if (max_decimals >= 0 && decimals.size() > max_decimals) {
    // Zeros past the decimals the field keeps change nothing: "1.1250" is the form a field shows 1.125 in
    // where "1.125" would be unclear (field_text), and a field must take what it shows.
    for (qsizetype i = max_decimals; i < decimals.size(); ++i) {
      if (decimals.at(i) != QLatin1Char('0')) return refused_number(Refusal::TooManyDecimals);
    }
    decimals.truncate(max_decimals);
  }
  return number_written(sign + whole + (has_decimal_mark ? QLatin1Char('.') + decimals : QString()));
}

// The sign and the digits and marks of a number field's text, without the blanks and apostrophes that group
// digits; None, or why the text can hold no number at all. `groupings` gets where those stood: the count of
// body characters before each run of them (none in front of the digits, where one only parts them from the
// sign).
Refusal scan_number(const QString& text, QString& sign, QString& body, std::vector<qsizetype>* groupings = nullptr) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  sign.clear();
  body.clear();
  if (groupings) groupings->clear();
  if (!t.isEmpty() && (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+'))) {
    if (t.at(0) == QLatin1Char('-')) sign = QStringLiteral("-");
    i = 1;
  }
  body.reserve(t.size());
  bool minus_inside = false;
  for (; i < t.size(); ++i) {
    const QChar c = t.at(i);
    if (is_digit_grouping(c)) {
      if (groupings && !body.isEmpty() && (groupings->empty() || groupings->back() != body.size())) {
        groupings->push_back(body.size());
      }
      continue;
    }
    if (is_number_digit(c) || is_decimal_mark(c)) {
      body += c;
    } else if (c == QLatin1Char('-')) {
      minus_inside = true;
    } else {
      return Refusal::NotANumber;
    }
  }
  return minus_inside ? Refusal::MinusInFront : Refusal::None;
}

// The digits of body right before and right after position p, up to anything but a digit or a grouping.
qsizetype digits_before(const QString& body, qsizetype p, const std::vector<qsizetype>& groupings) {
  qsizetype n = 0;
  for (qsizetype q = p; q > 0 && is_number_digit(body.at(q - 1));) {
    --q;
    ++n;
    if (std::binary_search(groupings.begin(), groupings.end(), q)) break;
  }
  return n;
}
qsizetype digits_after(const QString& body, qsizetype p, const std::vector<qsizetype>& groupings) {
  qsizetype n = 0;
  for (qsizetype q = p; q < body.size() && is_number_digit(body.at(q));) {
    ++q;
    ++n;
    if (std::binary_search(groupings.begin(), groupings.end(), q)) break;
  }
  return n;
}

// Whether the blanks and apostrophes at `groupings` group the digits in threes counted from the decimal mark
// (at `decimal_at` of body; body.size() without one): before it one to three digits and then groups of
// three, after it groups of three and then one to three digits ("12 345,5", "1,234 5").
bool groupings_fit(const QString& body, const std::vector<qsizetype>& groupings, qsizetype decimal_at) {
  return std::all_of(groupings.begin(), groupings.end(), [&](qsizetype p) {
    const qsizetype before = digits_before(body, p, groupings);
    const qsizetype after = digits_after(body, p, groupings);
    if (p <= decimal_at) return before >= 1 && before <= 3 && after == 3;
    return before == 3 && after >= 1 && after <= 3;
  });
}

// A number whose blanks or apostrophes group no thousands ("1 5", "12 5", "2'5") is no guessed number: it
// is refused as unclear, with the ways of writing what it may mean, each in a form the field takes: the
// digits without them ("15"), and in a decimal field without a decimal mark the last of them as one ("1.5",
// "1,5" where the desktop groups with ".").
NumberReading groupings_read(NumberReading read, const QString& sign, const QString& body,
                             const std::vector<qsizetype>& groupings, bool decimal, int max_decimals,
                             QChar group_mark) {
  if (!read.value || groupings.empty()) return read;
  const bool has_decimal_mark = read.text.contains(QLatin1Char('.'));
  qsizetype decimal_at = body.size();
  if (has_decimal_mark) {
    for (qsizetype i = body.size() - 1; i >= 0; --i) {
      if (is_decimal_mark(body.at(i))) {
        decimal_at = i;
        break;
      }
    }
  }
  if (groupings_fit(body, groupings, decimal_at)) return read;
  NumberReading r = refused_number(Refusal::UnclearMark);
  r.either << sign + body;
  const bool marks = std::any_of(body.begin(), body.end(), is_decimal_mark);
  const qsizetype decimals = groupings.empty() ? 0 : body.size() - groupings.back();
  if (decimal && !marks && (max_decimals < 0 || decimals <= max_decimals)) {
    const QChar mark = group_mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype at = groupings.back();
    QString as_decimal = body.left(at) + mark + body.mid(at);
    // Three decimals would be a thousand again where the desktop names no mark: a fourth makes them none.
    if (groups_like_the_desktop(as_decimal, at, group_mark)) as_decimal += QLatin1Char('0');
    r.either << sign + as_decimal;
  }
  return r;
}

// Whether typing on can still make the text a number: it is one, or no number yet, or some digits and
// one more mark complete it ("1.000," on the way to "1.000,5"; "1,000" on the way to "1,000,000"; "2." on
// the way to "2.000" in a whole-number field where the desktop groups with "."). A completion that reads as
// the desktop's unclear way of writing a thousand counts too: typed to its end, it is refused saying how to
// write either, as the same text pasted is.
bool may_become_number(const QString& text, bool decimal, int max_decimals, QChar group_mark, Refusal& why) {
  const NumberReading r = read_number(text, decimal, max_decimals, group_mark);
  why = r.refusal;
  if (r.refusal == Refusal::None) return true;
  if (r.refusal != Refusal::OneDecimalMark && r.refusal != Refusal::TooManyDecimals &&
      r.refusal != Refusal::UnclearMark && r.refusal != Refusal::WholeNumbersOnly) {
    return false;
  }
  static const char* const digits[] = {"", "0", "00", "000"};
  static const char* const marks[] = {"", ".", ","};
  for (const char* d : digits) {
    for (const char* m : marks) {
      const NumberReading on =
          read_number(text + QLatin1String(d) + QLatin1String(m), decimal, max_decimals, group_mark);
      if (on.value || on.refusal == Refusal::UnclearMark) return true;
    }
  }
  return false;
}

QString strip_trailing_tab(const QString& s) {
  return s.endsWith(QLatin1Char('\t')) ? s.left(s.size() - 1) : s;
}

}  // namespace

QString refusal_text(Refusal refusal, int max_decimals, int max_length, int max_digits) {
  switch (refusal) {
    case Refusal::None:
      return {};
    case Refusal::NotANumber:
      return QStringLiteral("numbers only");
    case Refusal::WholeNumbersOnly:
      return QStringLiteral("whole numbers only");
    case Refusal::MinusInFront:
      return QStringLiteral("a minus only in front");
    case Refusal::OneDecimalMark:
      return QStringLiteral("one decimal mark only");
    case Refusal::TooManyDecimals:
      if (max_decimals <= 0) return QStringLiteral("whole numbers only");
      return max_decimals == 1 ? QStringLiteral("at most 1 decimal") : QStringLiteral("at most %1 decimals").arg(max_decimals);
    case Refusal::TooLong:
      if (max_length < 0) return QStringLiteral("too long");
      return max_length == 1 ? QStringLiteral("at most 1 character") : QStringLiteral("at most %1 characters").arg(max_length);
    case Refusal::UnclearMark:
      return QStringLiteral("unclear: write a thousand without a mark");
    case Refusal::TooManyDigits:
      if (max_digits < 0) return QStringLiteral("too many digits");
      return max_digits == 1 ? QStringLiteral("at most 1 digit") : QStringLiteral("at most %1 digits").arg(max_digits);
  }
  return {};
}

namespace {

QString unclear_text(const QStringList& either) {
  if (either.size() == 2) return QStringLiteral("unclear: write %1 or %2").arg(either[0], either[1]);
  if (either.size() == 1) return QStringLiteral("unclear: write %1").arg(either[0]);
  return refusal_text(Refusal::UnclearMark);
}

}  // namespace

QString refusal_text(const NumberReading& reading, int max_decimals) {
  if (reading.refusal == Refusal::UnclearMark) return unclear_text(reading.either);
  return refusal_text(reading.refusal, max_decimals);
}

QString refusal_text(const WholeReading& reading) {
  if (reading.refusal == Refusal::UnclearMark) return unclear_text(reading.either);
  return refusal_text(reading.refusal, -1, -1, reading.max_digits);
}

QString field_text(const QString& written, QChar group_mark) {
  QString sign;
  QString body;
  if (scan_number(written, sign, body) != Refusal::None) return written;
  const qsizetype mark = body.indexOf(QLatin1Char('.'));
  if (mark < 0 || body.indexOf(QLatin1Char('.'), mark + 1) >= 0 || body.contains(QLatin1Char(',')) ||
      !groups_like_the_desktop(body, mark, group_mark)) {
    return written;
  }
  // Where "." groups thousands, the comma is the decimal mark; where the desktop names no mark, either
  // would read as a thousand, and a fourth decimal makes the number no grouping ("1.1250").
  if (group_mark.isNull()) return written + QLatin1Char('0');
  QString shown = written;
  shown[written.indexOf(QLatin1Char('.'))] = QLatin1Char(',');
  return shown;
}

QChar desktop_group_mark() {
  const QLocale desktop;
  // The C and POSIX locales group nothing: the desktop says nothing of how its user writes a thousand.
  if (desktop.language() == QLocale::C) return {};
  const QString mark = desktop.groupSeparator();
  if (mark == QLatin1String(".") || mark == QLatin1String(",")) return mark.at(0);
  // A blank, an apostrophe: neither "." nor "," groups, each is a decimal mark.
  return mark.isEmpty() || mark.at(0).isNull() ? QChar(QLatin1Char(' ')) : mark.at(0);
}

NumberReading read_number(const QString& text, bool decimal, int max_decimals, QChar group_mark) {
  QString sign;
  QString body;
  std::vector<qsizetype> groupings;
  if (const Refusal why = scan_number(text, sign, body, &groupings); why != Refusal::None) return refused_number(why);
  NumberReading read =
      decimal ? read_decimal_body(sign, body, max_decimals, group_mark) : read_whole_body(sign, body, group_mark);
  return groupings_read(std::move(read), sign, body, groupings, decimal, max_decimals, group_mark);
}

WholeReading read_whole(const QString& text, int max_digits, QChar group_mark) {
  WholeReading out;
  out.max_digits = max_digits;
  QString sign;
  QString body;
  std::vector<qsizetype> groupings;
  out.refusal = scan_number(text, sign, body, &groupings);
  if (out.refusal != Refusal::None) return out;
  const NumberReading read =
      groupings_read(read_whole_body(sign, body, group_mark), sign, body, groupings, false, -1, group_mark);
  out.either = read.either;
  if (read.text.isEmpty()) {
    out.refusal = read.refusal;
    return out;
  }
  // Counted before any conversion: a number of more digits would not fit what holds it.
  const QString digits = read.text.mid(sign.size());
  qsizetype first = 0;
  while (first + 1 < digits.size() && digits.at(first) == QLatin1Char('0')) ++first;
  if (digits.size() - first > max_digits || digits.size() - first > std::numeric_limits<long long>::digits10) {
    out.refusal = Refusal::TooManyDigits;
    return out;
  }
  bool ok = false;
  const long long v = (sign + digits.mid(first)).toLongLong(&ok);
  if (ok) out.value = v;
  return out;
}

Insertion filter_number(const QString& text, int column, const QString& insertion, bool decimal, int max_decimals,
                        QChar group_mark) {
  const qsizetype at = std::clamp<qsizetype>(column, 0, text.size());
  // Blanks and apostrophes stay as typed: whether they group thousands is read with the whole text ("1 5" is
  // no 15). A line end or a tab of a paste at its ends is no part of the number; inside it, it parts digits
  // as a blank does.
  const auto control_space = [](QChar c) { return c.isSpace() && c.category() != QChar::Separator_Space; };
  qsizetype from = 0;
  qsizetype to = insertion.size();
  while (from < to && control_space(insertion.at(from))) ++from;
  while (to > from && control_space(insertion.at(to - 1))) --to;
  QString piece;
  piece.reserve(to - from);
  for (qsizetype i = from; i < to; ++i) {
    const QChar c = insertion.at(i);
    piece += control_space(c) ? QChar(QLatin1Char(' ')) : c;
  }
  Insertion out;
  if (!may_become_number(text.left(at) + piece + text.mid(at), decimal, max_decimals, group_mark, out.refusal)) {
    return out;
  }
  out.refusal = Refusal::None;
  for (const QChar c : piece) {
    // A plus in front says nothing the number without it does not (it can only stand in front).
    if (c != QLatin1Char('+')) out.text += c;
  }
  return out;
}

Insertion filter_whole(const QString& text, int column, const QString& insertion, int max_digits, QChar group_mark) {
  Insertion out = filter_number(text, column, insertion, false, -1, group_mark);
  if (out.refusal != Refusal::None || out.text.isEmpty()) return out;
  const qsizetype at = std::clamp<qsizetype>(column, 0, text.size());
  if (read_whole(text.left(at) + out.text + text.mid(at), max_digits, group_mark).refusal == Refusal::TooManyDigits) {
    return {{}, Refusal::TooManyDigits};
  }
  return out;
}

qsizetype char_count(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++n) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return n;
}

QString first_chars(const QString& text, qsizetype n) {
  qsizetype i = 0;
  for (qsizetype taken = 0; i < text.size() && taken < n; ++i, ++taken) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return text.left(i);
}

QString without_groupings(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!is_digit_grouping(c)) out += c;
  }
  return out;
}

bool past_length(const QString& text, const QString& insertion, int max_length) {
  return max_length >= 0 && char_count(text) + char_count(insertion) > max_length;
}

QString filter_text_value(const QString& insertion) { return strip_trailing_tab(insertion); }

Insertion filter_bounded(const QString& text, int column, InputFilter filter, const QString& insertion) {
  const QString piece = strip_trailing_tab(insertion);
  if (filter == InputFilter::None) return {piece, Refusal::None};
  return filter_number(text, column, piece, filter == InputFilter::Float);
}

Insertion filter_better_text(const QString& text, int max_chars, const QString& regex, const QString& insertion,
                             bool from_undo) {
  if (!from_undo && past_length(text, insertion, max_chars)) return {{}, Refusal::TooLong};
  if (regex.isEmpty()) return {insertion, Refusal::None};
  QRegularExpression re(regex, QRegularExpression::UseUnicodePropertiesOption);
  if (!re.isValid()) return {insertion, Refusal::None};
  QString out = insertion;
  out.remove(re);
  return {out, Refusal::None};
}

QString word_characters(const QString& insertion) {
  QString out;
  for (char32_t cp : insertion.toUcs4()) {
    if (QChar::isLetterOrNumber(cp) || cp == U'_') out.append(QString::fromUcs4(&cp, 1));
  }
  return out;
}

QString filter_word_text(const QString& text, int max_chars, const QString& insertion) {
  return first_chars(word_characters(insertion), std::max<qsizetype>(0, max_chars - char_count(text)));
}

std::optional<double> parse_number(const QString& text, bool decimal) { return read_number(text, decimal).value; }

QString number_text(double value) {
  return autoformat_number(value);
}

std::optional<QString> validate_minmax(const QString& text, std::optional<double> min_value,
                                       std::optional<double> max_value, bool decimal) {
  const NumberReading r = read_number(text, decimal);
  if (!r.value) return std::nullopt;
  if (min_value && *r.value < *min_value) return field_text(number_text(*min_value));
  if (max_value && *r.value > *max_value) return field_text(number_text(*max_value));
  return std::nullopt;
}

BoundedResult validate_bounded(const QString& text, double min_value, double max_value, InputFilter filter,
                               double last_value) {
  const bool int_mode = filter == InputFilter::Int;
  auto form = [int_mode](double v) { return int_mode ? number_text(v) : field_text(float_repr(v)); };
  const NumberReading read = read_number(text, !int_mode);
  // Text that can be no number is the user's to mend: replaced by the minimum it would be lost unsaid.
  if (read.refusal != Refusal::None) return {text, last_value, false, read.refusal};
  const std::optional<double> parsed = read.value;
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
