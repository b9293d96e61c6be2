// The IMU view: the model follows accelerometer and gyro values from its rest pose, drags turn it, pinches
// and the wheel zoom, a tap asks for customisation; a missing model or shader leaves the view empty with a
// log line. A screenshot shows the car at rest and turned by IMU values, drawn in 3D on a display and flat
// where the window is drawn by the software scene graph.
#include "uix/imuview/imu_view.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>

#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace imu_view_test {

QString car_path() { return QString::fromUtf8(VELQUIST_RESOURCE_DIR) + "/models/car.obj"; }

QString view_qml(const QString& model, int w = 300, int h = 200) {
  return QStringLiteral(R"(
import QtQuick
import Velquist
Item {
  Rectangle { anchors.fill: parent; color: "#202020" }
  ImuView { objectName: "imu"; width: %2; height: %3; model_path: "%1" }
}
)")
      .arg(model)
      .arg(w)
      .arg(h);
}

ImuView* imu(test::QmlFixture& f) { return qobject_cast<ImuView*>(f.find("imu")); }

void expect_vec(QVector3D got, QVector3D want, const char* what) {
  EXPECT_NEAR(got.x(), want.x(), 1e-5) << what;
  EXPECT_NEAR(got.y(), want.y(), 1e-5) << what;
  EXPECT_NEAR(got.z(), want.z(), 1e-5) << what;
}

TEST(ImuView, ValuesMoveTheModelFromItsRestPose) {
  test::QmlFixture f(view_qml(car_path()), QSize(300, 200));
  ImuView* v = imu(f);
  ASSERT_TRUE(v && v->has_model());
  // The 3D scene's node where the window draws one, else the flat drawing: one of them shows the model.
  QObject* node = v->imu_obj();
  ASSERT_TRUE(node || v->sketch());
  ASSERT_FALSE(node && v->sketch());
  expect_vec(v->model_position(), {0, -0.3f, -5}, "rest position");
  expect_vec(v->model_rotation(), {-5, 180, 0}, "rest rotation");
  if (node) expect_vec(node->property("position").value<QVector3D>(), {0, -0.3f, -5}, "rest position");
  if (node) expect_vec(node->property("eulerRotation").value<QVector3D>(), {-5, 180, 0}, "rest rotation");

  struct Case {
    const char* prop;
    double value;
    QVector3D position, rotation;
  };
  v->set_position_z(-11.0);
  const std::vector<Case> cases = {
      {"accel_z", 1.0, {0, -0.3f, -11}, {-5, 180, 0}},
      {"accel_z", 1.5, {0, -1.3f, -11}, {-5, 180, 0}},
      {"accel_x", 0.2, {0, -1.3f, -12}, {-5, 180, 0}},
      {"accel_y", -0.4, {-0.4f, -1.3f, -12}, {-5, 180, 0}},
      {"gyro_yaw", 10, {-0.4f, -1.3f, -12}, {-5, 170, 0}},
      {"gyro_pitch", -3, {-0.4f, -1.3f, -12}, {-2, 170, 0}},
      {"gyro_roll", 7, {-0.4f, -1.3f, -12}, {-2, 170, 7}},
  };
  for (const auto& c : cases) {
    v->setProperty(c.prop, c.value);
    expect_vec(v->model_position(), c.position, c.prop);
    expect_vec(v->model_rotation(), c.rotation, c.prop);
    if (node) expect_vec(node->property("position").value<QVector3D>(), c.position, c.prop);
  }
  // A pose property places the model at once; the next sensor value counts from it.
  v->set_position_y(0.5);
  EXPECT_FLOAT_EQ(v->model_position().y(), 0.5f);
  v->setProperty("accel_z", 1.25);
  EXPECT_FLOAT_EQ(v->model_position().y(), 0.0f);
  v->setProperty("accel", QVariantList{0.0, 0.0, 1.0});
  expect_vec(v->model_position(), {0, 0.5f, -11}, "all three at once");
}

TEST(ImuView, ValuesSetBeforeAModelAreNotAppliedLater) {
  test::QmlFixture f(view_qml(""), QSize(300, 200));
  ImuView* v = imu(f);
  ASSERT_TRUE(v);
  v->setProperty("accel_x", 0.5);
  v->setProperty("gyro_roll", 20.0);
  EXPECT_EQ(v->imu_obj(), nullptr);
  v->set_model_path(car_path());
  ASSERT_TRUE(v->has_model());
  expect_vec(v->model_position(), {0, -0.3f, -5}, "rest position");
  expect_vec(v->model_rotation(), {-5, 180, 0}, "rest rotation");
}

TEST(ImuView, MissingModelOrShaderLeavesAnEmptyViewAndALogLine) {
  test::LogCapture log(spdlog::level::warn);
  {
    test::QmlFixture f(view_qml("/nonexistent/car.obj"), QSize(300, 200));
    ImuView* v = imu(f);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->has_model());
    EXPECT_EQ(v->imu_obj(), nullptr);
    EXPECT_TRUE(v->childItems().isEmpty());
    v->setProperty("gyro_yaw", 5.0);  // ignored, no crash
    f.grab();
  }
  EXPECT_EQ(log.count_containing("IMUVIEW: model file not found: /nonexistent/car.obj"), 1u);

  ImuView::set_shader_path("/nonexistent/simple.glsl");
  {
    test::QmlFixture f(view_qml(car_path()), QSize(300, 200));
    ImuView* v = imu(f);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->has_model());
    f.grab();
  }
  ImuView::set_shader_path({});
  EXPECT_EQ(log.count_containing("IMUVIEW: shader file not found: /nonexistent/simple.glsl"), 1u);
}

TEST(ImuView, ObjReaderRejectsBrokenFilesAndSplitsObjects) {
  const ObjModel ok = read_obj_text(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\no a\nf 1//1 2//1 3//1 4//1\no b\nf -4 -3 -2\n");
  ASSERT_TRUE(ok.ok()) << ok.error.toStdString();
  ASSERT_EQ(ok.objects.size(), 2u);
  EXPECT_EQ(ok.objects[0].name, "a");
  EXPECT_EQ(ok.objects[0].positions.size(), 6u) << "a quad is two triangles";
  EXPECT_EQ(ok.objects[1].positions.size(), 3u);
  EXPECT_EQ(ok.objects[1].normals[0], QVector3D(0, 0, 1)) << "a face without normals gets its plane's";
  const std::vector<std::pair<const char*, const char*>> broken = {
      {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3"},
      {"v 0 0 x\n", "line 1"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2\n", "line 4"},
      {"# nothing\n", "no faces"},
  };
  for (const auto& [text, where] : broken) {
    const ObjModel m = read_obj_text(text);
    EXPECT_FALSE(m.ok()) << text;
    EXPECT_TRUE(m.objects.empty());
    EXPECT_TRUE(m.error.contains(where)) << m.error.toStdString();
  }
}

TEST(ImuView, TapAsksForCustomisationOnceAndDragsTurnTheModel) {
  test::QmlFixture f(view_qml(car_path()), QSize(300, 200));
  ImuView* v = imu(f);
  ASSERT_TRUE(v && v->has_model());
  QSignalSpy customize(v, &ImuView::on_customize);
  auto* w = f.view();
  test::mouse_press(w, {100, 100});
  test::mouse_move(w, {104, 103});
  test::mouse_release(w, {104, 103});
  EXPECT_EQ(customize.count(), 1) << "7 pixels of travel is a tap";
  EXPECT_EQ(v->drag_distance(), 10) << "the same gesture cannot ask twice";

  // A drag over the whole width turns the model 72 degrees.
  const double y0 = v->rotation_y();
  test::mouse_press(w, {0, 100});
  test::mouse_move(w, {150, 100});
  test::mouse_move(w, {300, 100});
  test::mouse_release(w, {300, 100});
  EXPECT_EQ(customize.count(), 1) << "a drag is no tap";
  EXPECT_NEAR(v->rotation_y(), y0 + 72, 1e-9);
  EXPECT_NEAR(v->model_rotation().y(), y0 + 72, 1e-4);
  // Dragging upwards by half the height tips it 36 degrees.
  const double x0 = v->rotation_x();
  test::mouse_press(w, {10, 150});
  test::mouse_move(w, {10, 50});
  test::mouse_release(w, {10, 50});
  EXPECT_NEAR(v->rotation_x(), x0 + 36, 1e-9);
}

TEST(ImuView, WheelZoomsAndAfterScrollingAFingerDoesNotResetTheDrag) {
  test::QmlFixture f(view_qml(car_path()), QSize(300, 200));
  ImuView* v = imu(f);
  ASSERT_TRUE(v && v->has_model());
  QSignalSpy customize(v, &ImuView::on_customize);
  auto* w = f.view();
  const double z0 = v->position_z();
  test::wheel(w, {150, 100}, true);
  EXPECT_NEAR(v->position_z(), z0 + 0.2 * v->density_factor(), 1e-9);
  EXPECT_EQ(v->drag_distance(), 100);
  test::wheel(w, {150, 100}, false);
  EXPECT_NEAR(v->position_z(), z0, 1e-9);
  EXPECT_EQ(v->drag_distance(), 100) << "scrolling down adds no travel";

  // A finger after scrolling keeps the travel: its tap asks nothing.
  test::touch_press(w, 0, {150, 100});
  test::touch_release(w, 0, {150, 100});
  EXPECT_EQ(customize.count(), 0);
  // A left click in between starts afresh.
  test::mouse_press(w, {150, 100});
  test::mouse_release(w, {150, 100});
  EXPECT_EQ(customize.count(), 1);
}

TEST(ImuView, TwoFingersApartZoomOneStepPerMove) {
  test::QmlFixture f(view_qml(car_path()), QSize(300, 200));
  ImuView* v = imu(f);
  ASSERT_TRUE(v && v->has_model());
  auto* w = f.view();
  const double z0 = v->position_z();
  test::touch_press(w, 0, {140, 100});
  test::touch_press(w, 1, {160, 100});
  test::touch_move(w, 1, {250, 100});  // far apart: still one step
  EXPECT_NEAR(v->position_z(), z0 + 0.2 * v->density_factor(), 1e-9);
  test::touch_move(w, 0, {145, 100});  // closer
  EXPECT_NEAR(v->position_z(), z0, 1e-9);
  test::touch_release(w, 0, {145, 100});
  test::touch_release(w, 1, {250, 100});
}

// The 3D scene needs OpenGL: ctest runs this suite on a display (a virtual X server when there is none,
// tests/support/runner/with-display), where the scene's pixels are checked. Offscreen the window draws with
// the software scene graph, and the same is asked of the flat drawing that stands in for the scene there.
TEST(ImuViewRender, CarTurnsWithImuValues) {
  test::QmlFixture f(view_qml(car_path(), 400, 300), QSize(400, 300));
  ImuView* v = imu(f);
  ASSERT_TRUE(v && v->has_model());
  const bool software = f.view()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  // Given a display for it, the scene must be drawn in 3D.
  if (qEnvironmentVariableIsSet("VELQUIST_TEST_DISPLAY")) {
    ASSERT_FALSE(software) << "the display draws with the software renderer";
  }
  EXPECT_EQ(v->sketch() != nullptr, software);
  EXPECT_EQ(v->imu_obj() != nullptr, !software);
  const QImage rest = f.grab(software ? "imu_view_rest_flat" : "imu_view_rest");
  // Braking into a left-hand bend: nose down, leaning out, turning in.
  v->setProperty("gyro", QVariantList{25.0, 6.0, -12.0});
  v->setProperty("accel", QVariantList{0.04, 0.06, 1.05});
  const QImage turned = f.grab(software ? "imu_view_turning_flat" : "imu_view_turning");
  auto lit = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) n += qGray(img.pixel(x, y)) > 0x30 ? 1 : 0;
    return n;
  };
  EXPECT_GT(lit(rest), 500) << "the car is drawn";
  EXPECT_GT(lit(turned), 500);
  int differing = 0;
  for (int y = 0; y < rest.height(); y += 2)
    for (int x = 0; x < rest.width(); x += 2) differing += rest.pixel(x, y) != turned.pixel(x, y) ? 1 : 0;
  EXPECT_GT(differing, 300) << "the car moved";
}

}  // namespace imu_view_test
