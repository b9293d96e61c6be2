#include "uix/software_forms.h"

#include "util/log.h"

#include <QColor>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <cstring>

namespace velquist {

namespace {

// Material's effect, wherever the style's files are read from (its module's resources, or a folder).
constexpr const char* MATERIAL_ELEVATION = "/QtQuick/Controls/Material/impl/ElevationEffect.qml";
constexpr const char* SOFTWARE_ELEVATION = "qrc:/qt/qml/Velquist/src/uix/SoftwareElevation.qml";
// Material's ripple is a C++ item of the style's own library, known by its class.
constexpr const char* MATERIAL_RIPPLE = "QQuickMaterialRipple";
constexpr const char* SOFTWARE_RIPPLE = "qrc:/qt/qml/Velquist/src/uix/SoftwareRipple.qml";

class SoftwareForms : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type) override {
    if (type == QQmlAbstractUrlInterceptor::QmlFile && url.path().endsWith(QLatin1String(MATERIAL_ELEVATION))) {
      return QUrl(QString::fromLatin1(SOFTWARE_ELEVATION));
    }
    return url;
  }
};

// The ripples of one window, each drawn by a form of its own once it has something to show. Before each
// frame takes the items' changes, the shown items are walked: a ripple that shows something for the first
// time gets its form beside it and is hidden (a hidden item adds nothing to the node tree, so none of its
// waves is ever drawn); every ripple with a form hands it what it shows now. A ripple tells nothing when it
// changes, but it asks for a frame, which this walk comes before. The software scene graph draws on the GUI
// thread, so this runs there.
class SoftwareRipples : public QObject {
 public:
  static constexpr const char* NAME = "software_ripples";

  explicit SoftwareRipples(QQuickWindow& window) : QObject(&window), window_(window) {
    setObjectName(QLatin1String(NAME));
    connect(&window, &QQuickWindow::beforeSynchronizing, this, [this] { walk(window_.contentItem()); },
            Qt::DirectConnection);
  }

 private:
  bool is_ripple(const QQuickItem* item) {
    const QMetaObject* type = item->metaObject();
    if (ripple_type_) return type->inherits(ripple_type_);
    // Until the first is met, by its class's name; then by its class, which the style's library keeps.
    for (const QMetaObject* t = type; t; t = t->superClass()) {
      if (std::strcmp(t->className(), MATERIAL_RIPPLE) == 0) {
        ripple_type_ = t;
        return true;
      }
    }
    return false;
  }

  void walk(QQuickItem* item) {
    // A copy: a form made on the way joins the children.
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
      if (is_ripple(child)) {
        keep(child);
      } else if (child->isVisible()) {
        walk(child);
      }
    }
  }

  void keep(QQuickItem* ripple) {
    const bool active = ripple->property("active").toBool();
    const bool pressed = ripple->property("pressed").toBool();
    auto known = forms_.constFind(ripple);
    QQuickItem* form = known != forms_.cend() ? known->data() : nullptr;
    if (!form) {
      // Nothing drawn yet, and nothing to draw: it may stay as it is.
      if (!ripple->isVisible() || (!active && !pressed)) return;
      form = make_form(ripple);
      if (!form) return;
    }
    if (form->parentItem() != ripple->parentItem()) {
      form->setParentItem(ripple->parentItem());
      form->stackAfter(ripple);
    }
    form->setProperty("active", active);
    form->setProperty("pressed", pressed);
    form->setProperty("color", ripple->property("color"));
    form->setProperty("clip_radius", ripple->property("clipRadius"));
  }

  QQuickItem* make_form(QQuickItem* ripple) {
    QQmlEngine* engine = qmlEngine(ripple);
    if (!engine || failed_) return nullptr;
    // One component per engine, which it outlives.
    auto* component = engine->findChild<QQmlComponent*>(QStringLiteral("software_ripple_form"), Qt::FindDirectChildrenOnly);
    if (!component) {
      component = new QQmlComponent(engine, QUrl(QString::fromLatin1(SOFTWARE_RIPPLE)), engine);
      component->setObjectName(QStringLiteral("software_ripple_form"));
    }
    // Whether it clips, as its control sets it: a row's ripple clips while it is shown, which it no longer is.
    const QVariantMap initial{{QStringLiteral("ripple"), QVariant::fromValue(ripple)},
                              {QStringLiteral("clips"), ripple->clip()}};
    auto* form = qobject_cast<QQuickItem*>(component->createWithInitialProperties(initial));
    if (!form) {
      failed_ = true;
      vlog::error("SoftwareForms: the ripple's form could not be made: {}", component->errorString().toStdString());
      return nullptr;
    }
    // It goes with its ripple.
    form->setParent(ripple);
    form->setParentItem(ripple->parentItem());
    form->stackAfter(ripple);
    ripple->setVisible(false);
    forms_.insert(ripple, form);
    connect(ripple, &QObject::destroyed, this, [this, ripple] { forms_.remove(ripple); });
    return form;
  }

  QQuickWindow& window_;
  const QMetaObject* ripple_type_ = nullptr;
  QHash<QQuickItem*, QPointer<QQuickItem>> forms_;
  bool failed_ = false;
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

void use_software_forms(QQuickWindow& window) {
  if (!software_scene_graph() ||
      window.findChild<QObject*>(QLatin1String(SoftwareRipples::NAME), Qt::FindDirectChildrenOnly)) {
    return;
  }
  new SoftwareRipples(window);
}

}  // namespace velquist
