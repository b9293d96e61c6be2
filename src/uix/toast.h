#pragma once
// Short notices ("toasts") at the bottom of the window: any code calls toast(text); the window's
// ToastOverlay shows each text for a few seconds. Texts are shown as plain text.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velquist {

class Toast : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr double DURATION = 2.5;  // s a notice stays

  // The one instance, shared by C++ and every engine.
  static Toast* instance();
  static Toast* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE void show(const QString& text);

 signals:
  void shown(const QString& text);

 private:
  using QObject::QObject;
};

// Shows the text from any thread (posted to the GUI thread) and logs it.
void toast(const QString& text);

}  // namespace velquist
