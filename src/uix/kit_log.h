#pragma once
// Lets QML write to the application log ("TAG: message" lines at the usual levels).
#include "util/log.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class KitLog : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void debug(const QString& line) const { vlog::debug("{}", line.toStdString()); }
  Q_INVOKABLE void info(const QString& line) const { vlog::info("{}", line.toStdString()); }
  Q_INVOKABLE void warning(const QString& line) const { vlog::warning("{}", line.toStdString()); }
  Q_INVOKABLE void error(const QString& line) const { vlog::error("{}", line.toStdString()); }
  Q_INVOKABLE void critical(const QString& line) const { vlog::critical("{}", line.toStdString()); }
};

}  // namespace velquist
