#include "uix/imuview/imu_sketch.h"

#include <QPainter>
#include <QPen>
#include <QQuaternion>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

#include "util/log.h"

namespace velquist {

namespace {

struct SketchLight {
  QVector3D towards;  // from a surface to the light
  float brightness;
};

// A directional light shines along its node's forward axis (-z) turned by its euler rotation.
SketchLight sketch_light(float pitch, float yaw, float brightness) {
  return {-QQuaternion::fromEulerAngles(pitch, yaw, 0).rotatedVector(QVector3D(0, 0, -1)), brightness};
}

struct SketchFace {
  std::array<QPointF, 3> corners;
  float depth;
  QColor color;
};

}  // namespace

ImuSketch::ImuSketch(const ObjModel& model, QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  std::size_t total = 0;
  for (const ObjObject& o : model.objects) total += o.positions.size() / 3;
  const std::size_t step = total > MAX_TRIANGLES ? (total + MAX_TRIANGLES - 1) / MAX_TRIANGLES : 1;
  if (step > 1) {
    vlog::info("IMUVIEW: the model has {} triangles; the flat drawing shows every {}th", total, step);
  }
  std::size_t index = 0;
  for (const ObjObject& o : model.objects) {
    for (std::size_t i = 0; i + 2 < o.positions.size(); i += 3, ++index) {
      if (index % step != 0) continue;
      triangles_.push_back({o.positions[i], o.positions[i + 1], o.positions[i + 2],
                            (o.normals[i] + o.normals[i + 1] + o.normals[i + 2]).normalized()});
    }
  }
}

void ImuSketch::set_pose(QVector3D position, QVector3D rotation) {
  if (position == position_ && rotation == rotation_) return;
  position_ = position;
  rotation_ = rotation;
  update();
}

void ImuSketch::paint(QPainter* painter) {
  const float w = float(width()), h = float(height());
  if (w <= 0 || h <= 0) return;
  // The scene's lights and the shader's diffuse terms, with an ambient floor; the colour is set to come out
  // as bright as the 3D scene draws the car, its highlights included.
  static const std::array<SketchLight, 2> lights{sketch_light(-35, -30, 1.0f), sketch_light(-10, 150, 0.35f)};
  constexpr float DIFFUSE = 0.6f;
  constexpr float AMBIENT = 0.6f;
  const QQuaternion turn = QQuaternion::fromEulerAngles(rotation_);
  const float focal = 1.0f / std::tan(qDegreesToRadians(FIELD_OF_VIEW / 2));
  const float aspect = w / h;
  auto project = [&](QVector3D v) {
    return QPointF((1 + focal / aspect * v.x() / -v.z()) * w / 2, (1 - focal * v.y() / -v.z()) * h / 2);
  };
  std::vector<SketchFace> faces;
  faces.reserve(triangles_.size());
  for (const Triangle& t : triangles_) {
    const QVector3D a = position_ + turn.rotatedVector(t.a);
    const QVector3D b = position_ + turn.rotatedVector(t.b);
    const QVector3D c = position_ + turn.rotatedVector(t.c);
    if (a.z() > -CLIP_NEAR || b.z() > -CLIP_NEAR || c.z() > -CLIP_NEAR) continue;
    const QVector3D centre = (a + b + c) / 3;
    QVector3D normal = turn.rotatedVector(t.normal);
    // Both sides are lit, as the scene draws them: the side that faces the camera.
    if (QVector3D::dotProduct(normal, -centre) < 0) normal = -normal;
    float light = AMBIENT;
    for (const SketchLight& l : lights) light += l.brightness * std::max(0.0f, QVector3D::dotProduct(normal, l.towards));
    const int grey = std::clamp(int(std::lround(255 * DIFFUSE * light)), 0, 255);
    faces.push_back({{project(a), project(b), project(c)}, centre.z(), QColor(grey, grey, grey)});
  }
  // The farthest first: nearer faces cover them.
  std::sort(faces.begin(), faces.end(), [](const SketchFace& x, const SketchFace& y) { return x.depth < y.depth; });
  painter->setRenderHint(QPainter::Antialiasing, true);
  for (const SketchFace& f : faces) {
    // An outline of the face's own colour closes the seams antialiasing leaves between neighbours.
    painter->setPen(QPen(f.color, 0.75));
    painter->setBrush(f.color);
    painter->drawPolygon(f.corners.data(), 3);
  }
}

}  // namespace velquist
