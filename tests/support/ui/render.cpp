/*
 * Turns QML text into a live scene in a window, takes pictures of it and searches its items. The
 * fixture's constructor compiles the text, creates the root and hands it to the view; root, find
 * and grab work on that view, and the destructor tears it down and then flushes deferred
 * deletions. Text that fails to build records a test failure and leaves a view without a root, so
 * root and find return null. The free functions need only an item or an image.
 */
#include "support/ui/render.h"

#include "theme/color_scheme.h"
#include "theme/fonts.h"
#include "uix/software_forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelquistPlugin)

namespace velquist::test {

QmlFixture::QmlFixture(const QString& qml, QSize size) {
  // A function-local static runs this setup once per process, at the first fixture: the style has
  // to be chosen before any QML that imports the controls is loaded.
  static bool styled = [] {
    QQuickStyle::setStyle("Material");
    // The application runs the Material style in its dark theme.
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_MATERIAL_THEME")) qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    register_fonts();
    return true;
  }();
  (void)styled;
  view_ = std::make_unique<QQuickView>();
  use_software_forms(*view_->engine());
  use_software_forms(*view_);
  // Qt 6.4 does not look in the module resources by default; QML-file types of Velquist live there.
  view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->resize(size);
  view_->setColor(Qt::black);
  QQmlComponent component(view_->engine());
  component.setData(qml.toUtf8(), QUrl("qrc:/test/Fixture.qml"));
  if (component.isError()) {
    errors_ = component.errorString();
    ADD_FAILURE() << errors_.toStdString();
    return;
  }
  QObject* obj = component.create();
  auto* item = qobject_cast<QQuickItem*>(obj);
  // The cast also fails when create returned null, and deleting null does nothing; an object that
  // is no Item has no owner yet, so it is deleted here.
  if (!item) {
    errors_ = component.errorString();
    ADD_FAILURE() << "root is not an Item: " << errors_.toStdString();
    delete obj;
    return;
  }
  // The view takes ownership of the item and deletes it with itself; the component may go out of
  // scope when the constructor ends.
  view_->setContent(QUrl(), nullptr, item);
  view_->show();
}

QmlFixture::~QmlFixture() {
  view_.reset();
  // Objects handed to deleteLater while the scene went away must not reach the next test's event loop,
  // where their animations would write into a context that is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* QmlFixture::root() const { return view_ ? view_->rootObject() : nullptr; }

QQuickItem* QmlFixture::find(const QString& objectName) const {
  auto* r = root();
  if (!r) return nullptr;
  // findChild searches descendants only, so the root is compared by itself. Hidden items are found
  // too, unlike with find_shown.
  if (r->objectName() == objectName) return r;
  return r->findChild<QQuickItem*>(objectName);
}

QImage QmlFixture::grab(const QString& screenshot_name) {
  QImage image = view_->grabWindow();
  if (!screenshot_name.isEmpty()) save_screenshot(image, screenshot_name);
  return image;
}

TextLayoutCounter::TextLayoutCounter(QQuickItem* text)
    : spy_(std::make_unique<QSignalSpy>(text, SIGNAL(lineLaidOut(QQuickTextLine*)))) {
  EXPECT_TRUE(spy_->isValid()) << "not a text: " << text->metaObject()->className();
}

TextLayoutCounter::~TextLayoutCounter() = default;

int TextLayoutCounter::take() {
  const int n = static_cast<int>(spy_->count());
  spy_->clear();
  return n;
}

QString save_screenshot(const QImage& image, const QString& name) {
  QByteArray dir = qgetenv("VELQUIST_SCREENSHOTS");
  if (dir.isEmpty()) return {};
  QDir().mkpath(QString::fromUtf8(dir));
  QString path = QDir(QString::fromUtf8(dir)).filePath(name + ".png");
  image.save(path);
  return path;
}

namespace {
void collect_shown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  // isVisible tells the effective visibility: nothing below a hidden item is shown either, so the
  // walk stops here.
  if (!item || !item->isVisible()) return;
  if (item->objectName() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect_shown(child, name, out);
}
}  // namespace

std::vector<QQuickItem*> shown_items(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> out;
  collect_shown(root, name, out);
  return out;
}

QQuickItem* find_shown(QQuickItem* root, const QString& name) {
  const auto found = shown_items(root, name);
  return found.empty() ? nullptr : found.front();
}

std::vector<std::string> moving_unseen(QQuickItem* root) {
  std::vector<std::string> out;
  const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) {
      for (QObject* child : item->children()) {
        // Animations and timers are QObject children, not visual ones, so children() finds them;
        // items are left to the walk over childItems. An object without a running property reads
        // as false and is skipped.
        if (qobject_cast<QQuickItem*>(child) || !child->property("running").toBool()) continue;
        const bool animation = child->inherits("QQuickAbstractAnimation");
        const bool timer = child->property("repeat").toBool() &&
                           (child->inherits("QQmlTimer") || child->inherits("velquist::ClockTimer"));
        if (!animation && !timer) continue;
        const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                          : item->objectName();
        out.push_back(name.toStdString() + ": " + child->metaObject()->className());
      }
    }
    for (QQuickItem* c : item->childItems()) walk(c);
  };
  if (root) walk(root);
  return out;
}

int ink(const QImage& picture, const QRectF& box, std::initializer_list<QColor> grounds) {
  int n = 0;
  // toAlignedRect rounds outwards: a box from x 1.5 to 3.5 covers columns 1, 2 and 3. Clipping
  // keeps pixelColor inside the picture, and a box wholly outside it counts 0.
  const QRect r = box.toAlignedRect().intersected(picture.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (std::all_of(grounds.begin(), grounds.end(), [&c](const QColor& g) { return ColorScheme::contrast_ratio(c, g) >= 3; })) ++n;
    }
  }
  return n;
}

}  // namespace velquist::test
