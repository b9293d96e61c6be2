#pragma once
// Toggle groups by name for QML widgets: when a member turns on, every other member of its group is
// turned off (its `checked` property becomes false). A group allows no selection: a member may be turned
// off without another turning on. Members leave their group when they are destroyed.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class ToggleGroups : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void join(const QString& group, QObject* member);
  Q_INVOKABLE void leave(const QString& group, QObject* member);
  Q_INVOKABLE void turned_on(const QString& group, QObject* member);
  Q_INVOKABLE int member_count(const QString& group) const;

 private:
  void prune(const QString& group);
  QHash<QString, QList<QPointer<QObject>>> groups_;
};

}  // namespace velquist
