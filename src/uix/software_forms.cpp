#include "uix/software_forms.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

namespace velquist {

namespace {

// Material's effect, wherever the style's files are read from (its module's resources, or a folder).
constexpr const char* kMaterialElevation = "/QtQuick/Controls/Material/impl/ElevationEffect.qml";
constexpr const char* kSoftwareElevation = "qrc:/qt/qml/Velquist/src/uix/SoftwareElevation.qml";

class SoftwareForms : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type) override {
    if (type == QQmlAbstractUrlInterceptor::QmlFile && url.path().endsWith(QLatin1String(kMaterialElevation))) {
      return QUrl(QString::fromLatin1(kSoftwareElevation));
    }
    return url;
  }
};

}  // namespace

// The backend asked for before the first window; QQuickWindow::graphicsApi() keeps naming the default one.
bool software_scene_graph() { return QQuickWindow::sceneGraphBackend() == QLatin1String("software"); }

void use_software_forms(QQmlEngine& engine) {
  if (!software_scene_graph()) return;
  // Stateless, and one for every engine: it outlives them all.
  static SoftwareForms forms;
  engine.addUrlInterceptor(&forms);
}

}  // namespace velquist
