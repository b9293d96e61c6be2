/*
 * Shows an OBJ model either as a 3D scene built through QML or as a flat painted item, and moves
 * it by pose, sensor values and pointer input. The pose setters store a rest pose, the sensor
 * setters compute an offset from it, and both reach the model through set_model_position and
 * set_model_rotation once loaded_ is true. Mouse and touch events share touch_down, touch_move and
 * touch_up, whose drags and pinches change the rest pose itself. load_model starts with
 * clear_scene, so scene_, node_ and sketch_ belong to one load at a time.
 */
#include "uix/imuview/imu_view.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>

#include "theme/metrics.h"
#include "uix/imuview/imu_sketch.h"
#include "uix/software_forms.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/utils.h"

namespace velquist {

// ---- ObjGeometry ----

ObjGeometry::ObjGeometry(const ObjObject& object, QQuick3DObject* parent) : QQuick3DGeometry(parent) {
  setObjectName(object.name);
  QByteArray data;
  // Six floats per vertex, position then normal: a single triangle takes 18 floats, or 72 bytes.
  data.resize(static_cast<qsizetype>(object.positions.size() * 6 * sizeof(float)));
  auto* out = reinterpret_cast<float*>(data.data());
  // The corners start inverted, so the first vertex replaces both of them. The OBJ reader drops
  // objects without vertices, so the inverted box does not survive for its models.
  QVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (std::size_t i = 0; i < object.positions.size(); ++i) {
    const QVector3D& p = object.positions[i];
    // Read with the index of the position, so normals must be at least as long as positions; the
    // OBJ reader appends to both together.
    const QVector3D& n = object.normals[i];
    *out++ = p.x(), *out++ = p.y(), *out++ = p.z();
    *out++ = n.x(), *out++ = n.y(), *out++ = n.z();
    lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
    hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
  }
  setVertexData(data);
  // Stride and offsets must match the order of the writes above: 24 bytes per vertex, with the
  // normal starting at byte 12.
  setStride(6 * sizeof(float));
  setPrimitiveType(PrimitiveType::Triangles);
  addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
  addAttribute(Attribute::NormalSemantic, 3 * sizeof(float), Attribute::F32Type);
  setBounds(lo, hi);
}

// ---- ImuView ----

ImuView::ImuView(QQuickItem* parent) : QQuickItem(parent) {
  // A Qt Quick item accepts no mouse buttons by default; without this the press handler would not
  // be called.
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptTouchEvents(true);
  init_view();
}

ImuView::~ImuView() { cleanup_view(); }

namespace {
// Shared by all views of the process. load_model reads it, so a change reaches a view only at its
// next load.
QString g_shader_path;
}  // namespace

QString ImuView::shader_path() {
  if (!g_shader_path.isEmpty()) return g_shader_path;
  return QString::fromStdString(resource_path("models/simple.glsl").string());
}

void ImuView::set_shader_path(const QString& path) { g_shader_path = path; }

QObject* ImuView::imu_obj() const { return node_.data(); }

// Only sets the flag that wheelEvent checks; dragging and pinching work regardless of it.
void ImuView::init_view() { wheel_bound_ = true; }
void ImuView::cleanup_view() { wheel_bound_ = false; }

// The position is kept here as well as in the node, because the setters that change one axis take
// the other two from it.
void ImuView::set_model_position(QVector3D p) {
  model_position_ = p;
  if (node_) node_->setProperty("position", p);
  if (sketch_) sketch_->set_pose(model_position_, model_rotation_);
}

void ImuView::set_model_rotation(QVector3D r) {
  model_rotation_ = r;
  if (node_) node_->setProperty("eulerRotation", r);
  if (sketch_) sketch_->set_pose(model_position_, model_rotation_);
}

// Pose: the model goes there at once, and later sensor values count from it.
void ImuView::set_position_x(double v) {
  position_x_ = v;
  // The other axes stay where the sensors last put them, while this one loses its sensor offset
  // until the next value arrives. With z at rest at -5 and accel_x at 1 the model stands at -10;
  // setting position_z to -4 then puts it at -4.
  if (loaded_) set_model_position({float(v), model_position_.y(), model_position_.z()});
  emit poseChanged();
}
void ImuView::set_position_y(double v) {
  position_y_ = v;
  if (loaded_) set_model_position({model_position_.x(), float(v), model_position_.z()});
  emit poseChanged();
}
void ImuView::set_position_z(double v) {
  position_z_ = v;
  if (loaded_) set_model_position({model_position_.x(), model_position_.y(), float(v)});
  emit poseChanged();
}
void ImuView::set_rotation_x(double v) {
  rotation_x_ = v;
  if (loaded_) set_model_rotation({float(v), model_rotation_.y(), model_rotation_.z()});
  emit poseChanged();
}
void ImuView::set_rotation_y(double v) {
  rotation_y_ = v;
  if (loaded_) set_model_rotation({model_rotation_.x(), float(v), model_rotation_.z()});
  emit poseChanged();
}
void ImuView::set_rotation_z(double v) {
  rotation_z_ = v;
  if (loaded_) set_model_rotation({model_rotation_.x(), model_rotation_.y(), float(v)});
  emit poseChanged();
}

// Sensor values: each moves or turns the model from its rest pose.
void ImuView::set_accel_x(double v) {
  accel_x_ = v;
  // Acceleration along x moves the model in depth: from a rest z of -5, a value of 1 gives -5 - 1
  // * 5 = -10, farther from a camera that looks down -z.
  if (loaded_) set_model_position({model_position_.x(), model_position_.y(), float(position_z_ - v * ACCELX_SCALING)});
  emit accelChanged();
}
void ImuView::set_accel_y(double v) {
  accel_y_ = v;
  // Acceleration along y shifts the model sideways, on the x axis of the scene.
  if (loaded_) set_model_position({float(position_x_ + v * ACCELY_SCALING), model_position_.y(), model_position_.z()});
  emit accelChanged();
}
void ImuView::set_accel_z(double v) {
  accel_z_ = v;
  // A value of 1 leaves the model at its rest height. With y at rest at -0.3, a value of 1.5 gives
  // -0.3 - 0.5 * 2 = -1.3.
  if (loaded_)
    set_model_position({model_position_.x(), float(position_y_ - (v - 1.0) * ACCELZ_SCALING), model_position_.z()});
  emit accelChanged();
}
void ImuView::set_accel(const QVariantList& v) {
  // A list of another length is ignored as a whole. A list of three emits accelChanged once per
  // value.
  if (v.size() != 3) return;
  set_accel_x(v[0].toDouble());
  set_accel_y(v[1].toDouble());
  set_accel_z(v[2].toDouble());
}
void ImuView::set_gyro_yaw(double v) {
  gyro_yaw_ = v;
  // Yaw turns about y, against the sign of the value: from a rest angle of 180, a yaw of 10 gives
  // 170. Pitch also subtracts, roll adds.
  if (loaded_) set_model_rotation({model_rotation_.x(), float(rotation_y_ - v * GYRO_SCALING), model_rotation_.z()});
  emit gyroChanged();
}
void ImuView::set_gyro_pitch(double v) {
  gyro_pitch_ = v;
  if (loaded_) set_model_rotation({float(rotation_x_ - v * GYRO_SCALING), model_rotation_.y(), model_rotation_.z()});
  emit gyroChanged();
}
void ImuView::set_gyro_roll(double v) {
  gyro_roll_ = v;
  if (loaded_) set_model_rotation({model_rotation_.x(), model_rotation_.y(), float(rotation_z_ + v * GYRO_SCALING)});
  emit gyroChanged();
}
void ImuView::set_gyro(const QVariantList& v) {
  // The order is yaw, pitch, roll, the same as the gyro property returns.
  if (v.size() != 3) return;
  set_gyro_yaw(v[0].toDouble());
  set_gyro_pitch(v[1].toDouble());
  set_gyro_roll(v[2].toDouble());
}

void ImuView::set_model_path(const QString& path) {
  // Setting the same path again does nothing, so it does not retry a load that failed.
  if (path == model_path_) return;
  model_path_ = path;
  emit model_pathChanged();
  if (isComponentComplete()) load_model();
}

// Until this point set_model_path only stores the path, so the model loads once, after QML has set
// the initial pose.
void ImuView::componentComplete() {
  QQuickItem::componentComplete();
  if (!model_path_.isEmpty()) load_model();
}

void ImuView::clear_scene() {
  // Cleared first, so that pose and sensor setters only store their values until another model is
  // shown.
  loaded_ = false;
  node_.clear();
  if (scene_) {
    // Detached at once so it leaves the picture now; the deletion itself waits for the event loop.
    scene_->setParentItem(nullptr);
    scene_->deleteLater();
  }
  scene_.clear();
  if (sketch_) {
    sketch_->setParentItem(nullptr);
    sketch_->deleteLater();
  }
  sketch_.clear();
  emit imu_objChanged();
}

// The renderer of the item's own window decides; the process-wide answer serves only while there
// is no window.
bool ImuView::draws_flat() const {
  if (QQuickWindow* w = window()) return w->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  return software_scene_graph();
}

// A view whose load failed has loaded_ false, so moving it to another window does not load it
// again.
void ImuView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Placed in a window that draws otherwise than the model was shown for: shown again, as it draws.
  if (change == ItemSceneChange && value.window && loaded_ && (sketch_ != nullptr) != draws_flat()) load_model();
}

// Everything old goes first, so the early returns for a missing or unreadable file leave an empty
// view with loaded_ false.
void ImuView::load_model() {
  clear_scene();
  if (model_path_.isEmpty()) return;
  // Missing files leave the view empty: the gauge goes on without its picture.
  const QString shader = shader_path();
  if (!QFileInfo::exists(shader)) {
    vlog::error("IMUVIEW: shader file not found: {}", shader.toStdString());
    return;
  }
  if (!QFileInfo::exists(model_path_)) {
    vlog::error("IMUVIEW: model file not found: {}", model_path_.toStdString());
    return;
  }
  const ObjModel model = read_obj_file(model_path_);
  if (!model.ok()) {
    vlog::error("IMUVIEW: model {} not shown: {}", model_path_.toStdString(), model.error.toStdString());
    return;
  }
  if (draws_flat()) {
    // The software scene graph draws no 3D scene: the model is drawn flat, posed the same way.
    vlog::info("IMUVIEW: no 3D scene in the software scene graph; {} is drawn flat", model_path_.toStdString());
    auto* sketch = new ImuSketch(model, this);
    // Sized here because geometryChange passes on only later changes of size.
    sketch->setSize(size());
    sketch_ = sketch;
    loaded_ = true;
    set_model_position({float(position_x_), float(position_y_), float(position_z_)});
    set_model_rotation({float(rotation_x_), float(rotation_y_), float(rotation_z_)});
    emit imu_objChanged();
    return;
  }
  // Null when the view was not created in a QML context.
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) {
    vlog::error("IMUVIEW: no QML engine to show {}", model_path_.toStdString());
    return;
  }
  QQmlComponent component(engine);
  component.setData("import Velquist\nImuScene {}", QUrl());
  QVariantList geometries;
  // The geometries have no parent until the scene exists, so this list is what frees them if it
  // does not build.
  std::vector<ObjGeometry*> owned;
  for (const ObjObject& o : model.objects) {
    auto* g = new ObjGeometry(o);
    owned.push_back(g);
    geometries.append(QVariant::fromValue<QObject*>(g));
  }
  QObject* obj = component.createWithInitialProperties(
      {{QStringLiteral("geometries"), geometries}, {QStringLiteral("shader"), QUrl::fromLocalFile(shader)}},
      qmlContext(this));
  auto* scene = qobject_cast<QQuickItem*>(obj);
  if (!scene) {
    vlog::error("IMUVIEW: the 3D scene did not build: {}", component.errorString().toStdString());
    // The object goes before the geometries it may have been given; deleting a null one does
    // nothing.
    delete obj;
    for (auto* g : owned) delete g;
    return;
  }
  // From here the geometries die with the scene, so clear_scene has only the scene to delete.
  for (auto* g : owned) g->setParent(scene);
  scene->setParentItem(this);
  scene->setSize(size());
  scene_ = scene;
  node_ = scene->property("imu_obj").value<QObject*>();
  loaded_ = node_ != nullptr;
  if (!loaded_) {
    vlog::error("IMUVIEW: the 3D scene has no model node");
    return;
  }
  // The model appears at its rest pose; values set before it was loaded are not applied.
  set_model_position({float(position_x_), float(position_y_), float(position_z_)});
  set_model_rotation({float(rotation_x_), float(rotation_y_), float(rotation_z_)});
  emit imu_objChanged();
}

void ImuView::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (scene_) scene_->setSize(new_geometry.size());
  if (sketch_) sketch_->setSize(new_geometry.size());
  // An empty size keeps the former factor. Where dp(1) is 2 the factor becomes 0.5, and one zoom
  // step moves the model by 0.5 * 0.2 = 0.1.
  if (new_geometry.width() > 0 && new_geometry.height() > 0) density_factor_ = 1.0 / dp(1);
}

// Changes the rest position, so later accel_x values count from the zoomed depth. With a factor of
// 1, one step takes z from -5 to -4.8.
void ImuView::zoom(double steps) { set_position_z(position_z_ + density_factor_ * ZOOM_SCALING * steps); }

void ImuView::touch_down(int id, QPointF pos) {
  // The distance starts afresh only when the last button was left or none; after another button or
  // a wheel turn the earlier distance is carried on.
  if (last_button_ == Button::left || last_button_ == Button::none) drag_distance_ = 0;
  touches_.push_back({id, pos});
}

void ImuView::touch_move(const std::vector<std::pair<int, QPointF>>& moved) {
  for (const auto& [id, pos] : moved) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [id = id](const Touch& t) { return t.id == id; });
    // A point that was not pressed in this view is ignored.
    if (it == touches_.end()) continue;
    const QPointF before = it->pos;
    const double dx = pos.x() - before.x();
    const double dy = before.y() - pos.y();  // upwards is positive
    // Sums the path, not the distance from the start: 6 to the right and 6 back make 12, which is
    // no longer a tap.
    drag_distance_ += std::abs(dx) + std::abs(dy);
    vlog::debug("IMUVIEW: drag dx {} dy {} size {}x{}", dx, dy, width(), height());
    if (touches_.size() == 1) {
      // A drag across the full width turns the model by 360 * 0.2 = 72 degrees. The check avoids a
      // division by zero.
      if (width() > 0) set_rotation_y(rotation_y_ + dx / width() * 360 * ROTATION_SCALING);
      if (height() > 0) set_rotation_x(rotation_x_ + dy / height() * 360 * ROTATION_SCALING);
    } else if (touches_.size() == 2) {
      const QPointF other = (it == touches_.begin() ? touches_[1] : touches_[0]).pos;
      // Squared distances suffice, as only larger or smaller matters: each move is one zoom step,
      // however far the finger went.
      auto dist2 = [](QPointF a, QPointF b) { return QPointF::dotProduct(a - b, a - b); };
      const double d_before = dist2(before, other), d_after = dist2(pos, other);
      if (d_after > d_before) zoom(1);
      if (d_after < d_before) zoom(-1);
    }
    // Stored within the loop, so the second finger of the same event is measured against the first
    // one's new place.
    it->pos = pos;
  }
}

void ImuView::touch_up(int id, QPointF pos) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.id == id; });
  if (it != touches_.end()) touches_.erase(it);
  // A tap is a release inside the item after less than 10 units of movement.
  if (contains(pos) && drag_distance_ < DRAG_CUSTOMIZE_THRESHOLD) {
    emit on_customize();
    // The same gesture cannot ask twice.
    drag_distance_ = DRAG_CUSTOMIZE_THRESHOLD;
  }
}

void ImuView::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: last_button_ = Button::left; break;
    case Qt::RightButton: last_button_ = Button::right; break;
    case Qt::MiddleButton: last_button_ = Button::middle; break;
    default: break;
  }
  // The mouse is handled as a touch with the id -1, and accepting the press is what brings its
  // moves and release here.
  touch_down(-1, e->position());
  e->accept();
}

void ImuView::mouseMoveEvent(QMouseEvent* e) {
  touch_move({{-1, e->position()}});
  e->accept();
}

void ImuView::mouseReleaseEvent(QMouseEvent* e) {
  touch_up(-1, e->position());
  e->accept();
}

void ImuView::touchEvent(QTouchEvent* e) {
  std::vector<std::pair<int, QPointF>> moved;
  for (const QEventPoint& p : e->points()) {
    switch (p.state()) {
      case QEventPoint::Pressed: touch_down(p.id(), p.position()); break;
      case QEventPoint::Updated: moved.emplace_back(p.id(), p.position()); break;
      case QEventPoint::Released: touch_up(p.id(), p.position()); break;
      default: break;
    }
  }
  // Moves come after the presses and releases of the same event: when one of two fingers lifts,
  // the other's move already counts as a one-finger drag.
  if (!moved.empty()) touch_move(moved);
  e->accept();
}

void ImuView::wheelEvent(QWheelEvent* e) {
  e->ignore();  // a wheel the view does not zoom with goes on
  if (!wheel_bound_ || is_mobile_platform() || !contains(e->position())) return;
  // A zoom step keeps the wheel: the page around the gauge does not scroll with the same turn.
  e->accept();
  // Only the sign counts, so a fast turn zooms one step per event; a purely horizontal turn
  // changes nothing.
  const int dy = e->angleDelta().y();
  if (dy > 0) {
    last_button_ = Button::scrollup;
    zoom(TOUCHWHEEL_ZOOM_MULTIPLIER);
    // Takes the distance past the tap threshold, so releasing a button held during this turn does
    // not ask for customisation.
    drag_distance_ += 100;
  } else if (dy < 0) {
    last_button_ = Button::scrolldown;
    zoom(-TOUCHWHEEL_ZOOM_MULTIPLIER);
  }
}

}  // namespace velquist
