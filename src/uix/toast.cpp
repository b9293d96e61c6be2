#include "uix/toast.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace velquist {

Toast* Toast::instance() {
  static Toast* t = [] {
    auto* p = new Toast();
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
  }();
  return t;
}

Toast* Toast::create(QQmlEngine*, QJSEngine*) { return instance(); }

void Toast::show(const QString& text) {
  vlog::info("Toast: {}", text.toStdString());
  emit shown(text);
}

void toast(const QString& text) {
  post_to_gui([text] { Toast::instance()->show(text); });
}

}  // namespace velquist
