// The assembled window drawn by the software scene graph (ctest runs this suite with
// QT_QUICK_BACKEND=software, wherever it runs), as on a machine whose OpenGL is drawn by the processor:
// what a shader draws elsewhere is drawn there too. The dashboard's "Race track setup" keeps the fill of
// its buttons (Material draws it through an elevation effect), the dialog its shadow, Material's controls
// are drawn from their first frame, and the IMU view shows its model flat.
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "uix/imuview/imu_view.h"
#include "views/app/velquist_app.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace velquist;
using namespace velquist::test;

namespace software_scene_graph_test {

bool drawn_by_software(AppFixture& app) {
  return app.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

TEST(SoftwareSceneGraph, DialogButtonsKeepTheirFillAndTheDialogItsShadow) {
  // A logger with a fix and no track near it: the dashboard offers the track setup.
  AppFixture app(AppFixtureOptions::with_rich_logger());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(drawn_by_software(app)) << "run through ctest, which sets QT_QUICK_BACKEND=software";
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.wait_dialog("Race track setup"));
  QQuickItem* button = app.wait_shown("builder_lets_go");
  QQuickItem* body = app.shown("dialogBody");
  ASSERT_TRUE(button && body);
  const QImage shot = app.window()->grabWindow();
  save_screenshot(shot, "software_track_setup");

  // The button's own fill, beside its text (its padding is wide): the style's light, translucent colour
  // over the panel, so the face is lighter than the panel beside it, and even.
  auto* background = button->property("background").value<QQuickItem*>();
  ASSERT_TRUE(background);
  const QRectF face = scene_rect(background);
  const QColor beside_face = pixel(shot, QPointF(face.left() - 4, face.center().y()));
  const QColor left = pixel(shot, QPointF(face.left() + 6, face.center().y()));
  const QColor right = pixel(shot, QPointF(face.right() - 6, face.center().y()));
  EXPECT_GT(qGray(left.rgb()), qGray(beside_face.rgb()) + 16)
      << left.name().toStdString() << " on the face, " << beside_face.name().toStdString() << " beside it";
  EXPECT_TRUE(near(left, right, 2)) << left.name().toStdString() << " " << right.name().toStdString();

  // The shadow: what lies just outside the body is darker with it than without it.
  QQuickItem* shadow = app.shown("dialogShadow");
  ASSERT_TRUE(shadow) << "the software form of the dialog's glow";
  const QRectF outline = scene_rect(body);
  std::vector<QPointF> beside;
  for (double t = 0.1; t < 0.95; t += 0.1) {
    beside.emplace_back(outline.left() - 3, outline.top() + t * outline.height());
    beside.emplace_back(outline.right() + 2, outline.top() + t * outline.height());
    beside.emplace_back(outline.left() + t * outline.width(), outline.bottom() + 4);
  }
  shadow->setVisible(false);
  const QImage without = app.window()->grabWindow();
  shadow->setVisible(true);
  // Black beside the body stays black; anything lighter is darkened.
  int seen = 0;
  for (QPointF at : beside) {
    const int with_shadow = qGray(pixel(shot, at).rgb()), without_shadow = qGray(pixel(without, at).rgb());
    if (without_shadow < 8) continue;
    ++seen;
    EXPECT_LT(with_shadow, without_shadow) << "at " << at.x() << "," << at.y();
  }
  EXPECT_GE(seen, 5) << "points beside the body that are not black";
}

// Material's controls drawn through its elevation effect, on the very first frame: a filled button's face
// and a switch's handle, each lighter than the ground beside it, with its shadow beneath.
TEST(SoftwareSceneGraph, MaterialControlsAreDrawnOnTheirFirstFrame) {
  QmlFixture f(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
Rectangle {
  color: "#203621"
  Material.theme: Material.Dark
  Button { objectName: "filled"; x: 20; y: 20; text: "FILLED"; leftPadding: 60; rightPadding: 60 }
  Switch { objectName: "switch"; x: 20; y: 100; checked: false }
}
)",
               QSize(300, 200));
  ASSERT_EQ(f.view()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
  const QImage first = f.grab("software_material_controls");
  auto* button = qobject_cast<QQuickItem*>(f.find("filled"));
  auto* toggle = qobject_cast<QQuickItem*>(f.find("switch"));
  ASSERT_TRUE(button && toggle);
  const QColor ground("#203621");
  auto* face = button->property("background").value<QQuickItem*>();
  const QRectF face_rect = scene_rect(face);
  EXPECT_GT(qGray(pixel(first, {face_rect.left() + 6, face_rect.center().y()}).rgb()), qGray(ground.rgb()) + 16);
  // The handle of a switch that is off lies at the left end of its track.
  auto* indicator = toggle->property("indicator").value<QQuickItem*>();
  ASSERT_TRUE(indicator);
  const QRectF track = scene_rect(indicator);
  EXPECT_GT(qGray(pixel(first, {track.left() + track.height() / 2, track.center().y()}).rgb()), 0xA0)
      << "the handle is drawn";
}

// The IMU view, made in the window as a layout rule makes it: its model drawn flat, moving with the values.
TEST(SoftwareSceneGraph, TheImuViewShowsItsModelFlat) {
  AppFixture app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(drawn_by_software(app)) << "run through ctest, which sets QT_QUICK_BACKEND=software";
  QQmlEngine* engine = qmlEngine(app.window()->contentItem());
  ASSERT_TRUE(engine);
  QQmlComponent rule(engine);
  rule.setData(QStringLiteral("import QtQuick\nimport Velquist\nRectangle { color: \"#202020\"; ImuView { "
                              "anchors.fill: parent; model_path: \"%1\" } }\n")
                   .arg(QString::fromUtf8(VELQUIST_RESOURCE_DIR) + "/models/car.obj")
                   .toUtf8(),
               QUrl(QStringLiteral("qrc:/test/ImuRule.qml")));
  std::unique_ptr<QQuickItem> holder(qobject_cast<QQuickItem*>(rule.create()));
  ASSERT_TRUE(holder) << rule.errorString().toStdString();
  holder->setParentItem(app.window()->contentItem());
  holder->setSize({400, 300});
  holder->setZ(1000);
  auto* imu = holder->findChild<ImuView*>();
  ASSERT_TRUE(imu && imu->has_model());
  ASSERT_TRUE(imu->sketch());
  EXPECT_EQ(imu->imu_obj(), nullptr) << "no 3D scene is built";
  app.frames(0.1);
  const QImage rest = app.window()->grabWindow().copy(0, 0, 400, 300);
  save_screenshot(rest, "software_imu_view");
  imu->setProperty("gyro", QVariantList{25.0, 6.0, -12.0});
  app.frames(0.1);
  const QImage turned = app.window()->grabWindow().copy(0, 0, 400, 300);
  int lit = 0;
  int moved = 0;
  for (int y = 0; y < rest.height(); y += 2) {
    for (int x = 0; x < rest.width(); x += 2) {
      lit += qGray(rest.pixel(x, y)) > 0x60 ? 1 : 0;
      moved += rest.pixel(x, y) != turned.pixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 1000) << "the car is drawn";
  EXPECT_GT(moved, 300) << "the car turned";
}

}  // namespace software_scene_graph_test
