/*
 * Turns QML values into display text by handing them to the velquist formatting functions.
 * format_laptime and format_utc_millis pass their argument through to_number first, while
 * autoformat_number takes a plain double directly.
 */
#pragma once
// The formatting functions for QML: ViewUtils.format_laptime(minutes) and friends. An undefined or null
// argument stands for no value.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariant>

#include "util/viewutils.h"

namespace velquist {

class ViewUtils : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString NULL_LAP_TIME READ null_lap_time CONSTANT)
  Q_PROPERTY(QString NULL_TIME_OF_DAY READ null_time_of_day CONSTANT)

 public:
  using QObject::QObject;
  static QString null_lap_time() { return velquist::NULL_LAP_TIME; }
  static QString null_time_of_day() { return velquist::NULL_TIME_OF_DAY; }
  Q_INVOKABLE static QString format_laptime(const QVariant& time, bool pad_with_figure_space = false) {
    return velquist::format_laptime(to_number(time), pad_with_figure_space);
  }
  Q_INVOKABLE static QString format_utc_millis(const QVariant& value) {
    return velquist::format_utc_millis(to_number(value));
  }
  Q_INVOKABLE static QString autoformat_number(double value) { return velquist::autoformat_number(value); }

 private:
  // The invalid and null tests come first because a null variant that holds a number type could
  // otherwise convert to 0 and be shown as a real time. Text converts when it reads as a number:
  // "12.5" gives 12.5, while "abc" leaves ok false and gives no value.
  static std::optional<double> to_number(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
  }
};

}  // namespace velquist
