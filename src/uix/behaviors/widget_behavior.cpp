/*
 * Binds a behaviour to a QQuickItem, either by an explicit attach() or, once QML completes the
 * component, to its parent.
 */
#include "uix/behaviors/widget_behavior.h"

#include <QtQml/qqmlinfo.h>

#include <stdexcept>

#include "util/log.h"

namespace velquist {

void WidgetBehavior::attach(QObject* widget) {
  auto* item = qobject_cast<QQuickItem*>(widget);
  if (!item) {
    const char* name = widget ? widget->metaObject()->className() : "nothing";
    throw std::invalid_argument(std::string("Expected instance of EventDispatcher, got ") + name + " instead.");
  }
  if (widget_ == item) return;
  // Set before the signal and attached(), so both see the new widget.
  widget_ = item;
  emit widgetChanged();
  attached();
}

void WidgetBehavior::componentComplete() {
  // An earlier explicit attach() wins over the parent.
  if (widget_) return;
  try {
    attach(parent());
  } catch (const std::invalid_argument& e) {
    qmlWarning(this) << e.what();
  }
}

}  // namespace velquist
