/*
 * Builds a dark Material page that makes itself the AlertView's host once it has completed, and
 * waits up to ten seconds for a popup's opened or visible property to report the end of a
 * transition.
 */
#include "support/ui/dialog_host.h"

#include "support/wait.h"

#include <QPointer>
#include <QVariant>

namespace velquist::test {

std::unique_ptr<QmlFixture> dialog_host(QSize size, const QString& extra_qml) {
  const QString qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist
Rectangle {
    id: root
    color: "#151515"
    Material.theme: Material.Dark
    Material.accent: Material.Orange
    Component.onCompleted: AlertView.host = root
    %1
}
)").arg(extra_qml);
  return std::make_unique<QmlFixture>(qml, size);
}

bool wait_opened(QObject* popup) {
  using namespace std::chrono_literals;
  return wait_until([popup] { return popup && popup->property("opened").toBool(); }, 10s, "popup opened");
}

bool wait_closed(QObject* popup) {
  using namespace std::chrono_literals;
  // The popup may be deleted while it closes; the guarded pointer then turns null, which counts as
  // closed.
  QPointer<QObject> p(popup);
  return wait_until([p] { return !p || !p->property("visible").toBool(); }, 10s, "popup closed");
}

}  // namespace velquist::test
