#include "number_editor.h"

#include "util/field_filters.h"
#include "util/whole_number.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace velquist {

QString format_bound(double value) {
  if (std::isinf(value)) return value > 0 ? QStringLiteral("+∞") : QStringLiteral("-∞");
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return QString::number(static_cast<long long>(value));
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

std::optional<double> to_bound(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  double d = v.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

double round_to(double v, int precision) {
  const double f = std::pow(10.0, std::max(0, precision));
  return std::round(v * f) / f;
}

}  // namespace

NumberJudgement judge_number_text(const QString& text, const QString& msg, std::optional<double> min_value,
                                  std::optional<double> max_value, bool int_filter, int precision) {
  NumberJudgement j;
  std::optional<double> read;
  if (int_filter) {
    // Read as the whole-number field reads it: "2.000" where the desktop groups with "." is 2000.
    const fields::WholeReading whole = fields::read_whole(text);
    if (whole.refusal != fields::Refusal::None) {
      j.valid = false;
      j.message = QStringLiteral("Not a number: ") + fields::refusal_text(whole);
      return j;
    }
    if (whole.value) read = static_cast<double>(*whole.value);
  } else {
    const fields::NumberReading decimal = fields::read_number(text, true);
    if (decimal.refusal != fields::Refusal::None) {
      j.valid = false;
      j.message = QStringLiteral("Not a number: ") + fields::refusal_text(decimal);
      return j;
    }
    read = decimal.value;
  }
  const double number = read.value_or(0);
  const bool unbounded = min_value && max_value && *min_value == 0 && *max_value == 0;
  j.valid = unbounded || ((!min_value || number >= *min_value) && (!max_value || number <= *max_value));
  if (j.valid) {
    j.message = msg;
    j.value = int_filter ? number : round_to(number, precision);
  } else {
    const QString lo = min_value ? format_bound(*min_value) : QStringLiteral("-∞");
    const QString hi = max_value ? format_bound(*max_value) : QStringLiteral("+∞");
    j.message = QStringLiteral("Valid range is  [b]") + lo + QStringLiteral("[/b]  to  [b]") + hi + QStringLiteral("[/b]");
  }
  return j;
}

void NumberEditorModel::set_msg(const QString& m) {
  if (m == msg_) return;
  msg_ = m;
  emit changed();
  emit judged();
}

void NumberEditorModel::set_input_filter(const QString& f) {
  if (f == input_filter_) return;
  input_filter_ = f;
  emit changed();
}

void NumberEditorModel::set_value(double v) {
  if (v == value_) return;
  value_ = v;
  emit value_changed();
}

void NumberEditorModel::set_min_value(const QVariant& v) {
  min_ = v;
  emit changed();
}

void NumberEditorModel::set_max_value(const QVariant& v) {
  max_ = v;
  emit changed();
}

void NumberEditorModel::set_precision(int p) {
  if (p == precision_) return;
  precision_ = p;
  emit changed();
}

QString NumberEditorModel::value_text() const {
  if (input_filter_ == QLatin1String("int")) {
    // A typed number no long long holds is shown as it is: converting it would be undefined.
    if (const std::optional<long long> whole = json::whole_toward_zero(value_)) return QString::number(*whole);
    return QString::number(std::trunc(value_), 'f', 0);
  }
  // As a field shows it: "1,000" where this desktop would read "1.000" as a thousand.
  return fields::field_text(QString::number(value_, 'f', std::max(0, precision_)));
}

void NumberEditorModel::update_from_text(const QString& text) {
  if (input_filter_ != QLatin1String("int")) {
    // Typing lets in more decimals than the editor keeps while a mark may still make them a grouping
    // ("1.256" on the way to "1.256,5"); left so, the text is no number it takes: OK would answer it rounded.
    const fields::NumberReading read = fields::read_number(text, true, precision_);
    if (read.refusal == fields::Refusal::TooManyDecimals) {
      valid_ = false;
      message_ = fields::refusal_text(read.refusal, precision_);
      emit judged();
      return;
    }
  }
  const auto j = judge_number_text(text, msg_, to_bound(min_), to_bound(max_), input_filter_ == QLatin1String("int"),
                                   precision_);
  valid_ = j.valid;
  message_ = j.message;
  if (j.valid) set_value(j.value);
  emit judged();
}

}  // namespace velquist
