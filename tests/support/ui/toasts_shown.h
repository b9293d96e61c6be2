#pragma once
// Every notice raised while it lives, in order: the texts the notices carried, however long each was shown
// (one replaced at once by a newer one of its key counts too).
#include "uix/toast.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace velquist::test {

struct ToastsShown : QStringList {
  ToastsShown() {
    QObject::connect(Toast::instance(), &Toast::shown, &listening, [this](const QString& text) { append(text); });
  }
  ToastsShown(const ToastsShown&) = delete;
  ToastsShown& operator=(const ToastsShown&) = delete;

  QObject listening;
};

}  // namespace velquist::test
