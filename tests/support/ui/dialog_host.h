#pragma once
// A window for dialog tests: an empty dark Material page that the AlertView places its dialogs in.
#include "support/ui/render.h"

#include <QObject>
#include <QSize>

#include <memory>

namespace velquist::test {

std::unique_ptr<QmlFixture> dialog_host(QSize size, const QString& extra_qml = {});

// Waits (bounded) until a popup has finished opening or closing.
bool wait_opened(QObject* popup);
bool wait_closed(QObject* popup);

}  // namespace velquist::test
