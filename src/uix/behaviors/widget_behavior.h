#pragma once
// Base of the behaviours that attach to a widget: declared inside an item in QML they take that item
// (their parent) as their widget; C++ attaches them explicitly.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

namespace velquist {

class WidgetBehavior : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* widget READ widget NOTIFY widgetChanged)

 public:
  using QObject::QObject;
  QQuickItem* widget() const { return widget_; }
  // Binds the behaviour to its widget. Throws std::invalid_argument when the object is no widget.
  void attach(QObject* widget);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void widgetChanged();

 protected:
  // Called once the widget is known.
  virtual void attached() {}
  QPointer<QQuickItem> widget_;
};

}  // namespace velquist
