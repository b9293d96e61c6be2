#pragma once
// Validation of the number fields for QML (see util/field_filters.h).
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <cmath>

#include "util/field_filters.h"

namespace velquist {

class FieldRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // The number a decimal field's text holds ("12.5", "12,5"), or undefined for anything else: empty text,
  // a lone "-" or ".", "12abc".
  Q_INVOKABLE static QVariant parse_decimal(const QString& text) {
    const auto v = fields::parse_decimal(text);
    return v ? QVariant(*v) : QVariant();
  }
  // The number a whole-number field's text holds (fields::read_whole, for an int), or undefined for anything
  // else: empty text, a lone "-", "2,5", more digits than an int holds.
  Q_INVOKABLE static QVariant parse_whole(const QString& text) {
    const auto v = fields::whole_number<int>(text);
    return v ? QVariant(*v) : QVariant();
  }
  // A number as the program writes it, as a field shows it on this desktop ("1,125" where "1.125" is a
  // thousand; fields::field_text).
  Q_INVOKABLE static QString field_text(const QString& written) { return fields::field_text(written); }
  // The new text of a numeric value field, or undefined when it stays.
  Q_INVOKABLE static QVariant validate_minmax(const QString& text, const QVariant& min_value, const QVariant& max_value,
                                              bool decimal) {
    auto r = fields::validate_minmax(text, bound(min_value), bound(max_value), decimal);
    return r ? QVariant(*r) : QVariant();
  }
  // {text, value, adjusted, refused} of a bounded number field; refused: the text can be no number and stays.
  Q_INVOKABLE static QVariantMap validate_bounded(const QString& text, double min_value, double max_value,
                                                  const QString& input_filter, double last_value) {
    auto r =
        fields::validate_bounded(text, min_value, max_value, fields::input_filter_from_name(input_filter), last_value);
    return {{"text", r.text},
            {"value", r.value},
            {"adjusted", r.adjusted},
            {"refused", r.refusal != fields::Refusal::None}};
  }

  // The spin value field (see util/field_filters.h).
  Q_INVOKABLE static double spin_step(double value, double delta, double min_value, double max_value,
                                      const QString& input_filter) {
    return fields::spin_step(value, delta, min_value, max_value, fields::input_filter_from_name(input_filter));
  }
  Q_INVOKABLE static bool spin_minus_enabled(double value, double min_value, double max_value) {
    return fields::spin_minus_enabled(value, min_value, max_value);
  }
  Q_INVOKABLE static bool spin_plus_enabled(double value, double min_value, double max_value) {
    return fields::spin_plus_enabled(value, min_value, max_value);
  }
  Q_INVOKABLE static QString fixed_point_format(int precision) { return fields::fixed_point_format(precision); }
  Q_INVOKABLE static QString format_fixed_point(const QString& value_format, double value) {
    return fields::format_fixed_point(value_format, value);
  }

 private:
  static std::optional<double> bound(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || std::isnan(d)) return std::nullopt;
    return d;
  }
};

}  // namespace velquist
