#pragma once
// The IMU view's model drawn flat, for a window whose scene graph draws no 3D scene (the software one):
// every triangle projected through the camera of the 3D scene (ImuScene.qml), lit by its two lights with
// the shader's diffuse terms, and painted from the farthest to the nearest. It moves with the same pose
// the 3D scene's model node takes, and repaints only when that changes.
#include <QQuickPaintedItem>
#include <QVector3D>

#include <vector>

#include "uix/imuview/obj_model.h"

namespace velquist {

class ImuSketch : public QQuickPaintedItem {
  Q_OBJECT

 public:
  // As ImuScene.qml: the camera at the origin looking down -z, its vertical field of view (degrees) and
  // near plane; two directional lights (euler rotation in degrees, brightness).
  static constexpr float FIELD_OF_VIEW = 15.0f;
  static constexpr float CLIP_NEAR = 1.0f;
  // A model with more triangles is drawn with every n-th of them: the processor paints each one.
  static constexpr std::size_t MAX_TRIANGLES = 20000;

  explicit ImuSketch(const ObjModel& model, QQuickItem* parent = nullptr);

  // Where the model is (scene units) and how it is turned (euler angles in degrees, as a 3D node's).
  void set_pose(QVector3D position, QVector3D rotation);
  std::size_t triangles_drawn() const { return triangles_.size(); }

  void paint(QPainter* painter) override;

 private:
  struct Triangle {
    QVector3D a, b, c;
    QVector3D normal;
  };
  std::vector<Triangle> triangles_;
  QVector3D position_;
  QVector3D rotation_;
};

}  // namespace velquist
