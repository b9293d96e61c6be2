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
  // The new text of a numeric value field, or undefined when it stays.
  Q_INVOKABLE static QVariant validate_minmax(const QString& text, const QVariant& min_value, const QVariant& max_value,
                                              bool decimal) {
    auto r = fields::validate_minmax(text, bound(min_value), bound(max_value), decimal);
    return r ? QVariant(*r) : QVariant();
  }
  // {text, value, adjusted} of a bounded number field.
  Q_INVOKABLE static QVariantMap validate_bounded(const QString& text, double min_value, double max_value,
                                                  const QString& input_filter, double last_value) {
    auto r =
        fields::validate_bounded(text, min_value, max_value, fields::input_filter_from_name(input_filter), last_value);
    return {{"text", r.text}, {"value", r.value}, {"adjusted", r.adjusted}};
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
