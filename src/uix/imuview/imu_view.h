#pragma once
// A 3D view of a model (a car, from an OBJ file) that leans, pitches, yaws and shifts with the logger's
// accelerometer and gyro values. Dragging turns the model, pinching or the mouse wheel zooms, a tap asks
// for customisation (on_customize). A missing model or shader file leaves the view empty, with a log line.
// A window drawn by the software scene graph has no 3D scene: there the model is drawn flat (ImuSketch),
// moving the same way.
#include <QtQml/qqmlregistration.h>

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQuick3D/QQuick3DGeometry>
#include <vector>

#include "uix/imuview/imu_sketch.h"
#include "uix/imuview/obj_model.h"

namespace velquist {

// One object of an OBJ model as Quick 3D geometry.
class ObjGeometry : public QQuick3DGeometry {
  Q_OBJECT

 public:
  explicit ObjGeometry(const ObjObject& object, QQuick3DObject* parent = nullptr);
};

class ImuView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double position_x READ position_x WRITE set_position_x NOTIFY poseChanged)
  Q_PROPERTY(double position_y READ position_y WRITE set_position_y NOTIFY poseChanged)
  Q_PROPERTY(double position_z READ position_z WRITE set_position_z NOTIFY poseChanged)
  Q_PROPERTY(double rotation_x READ rotation_x WRITE set_rotation_x NOTIFY poseChanged)
  Q_PROPERTY(double rotation_y READ rotation_y WRITE set_rotation_y NOTIFY poseChanged)
  Q_PROPERTY(double rotation_z READ rotation_z WRITE set_rotation_z NOTIFY poseChanged)
  Q_PROPERTY(double accel_x READ accel_x WRITE set_accel_x NOTIFY accelChanged)
  Q_PROPERTY(double accel_y READ accel_y WRITE set_accel_y NOTIFY accelChanged)
  Q_PROPERTY(double accel_z READ accel_z WRITE set_accel_z NOTIFY accelChanged)
  Q_PROPERTY(QVariantList accel READ accel WRITE set_accel NOTIFY accelChanged)
  Q_PROPERTY(double gyro_yaw READ gyro_yaw WRITE set_gyro_yaw NOTIFY gyroChanged)
  Q_PROPERTY(double gyro_pitch READ gyro_pitch WRITE set_gyro_pitch NOTIFY gyroChanged)
  Q_PROPERTY(double gyro_roll READ gyro_roll WRITE set_gyro_roll NOTIFY gyroChanged)
  Q_PROPERTY(QVariantList gyro READ gyro WRITE set_gyro NOTIFY gyroChanged)
  Q_PROPERTY(QString model_path READ model_path WRITE set_model_path NOTIFY model_pathChanged)
  Q_PROPERTY(QObject* imu_obj READ imu_obj NOTIFY imu_objChanged)

 public:
  static constexpr double ACCELX_SCALING = 5.0;
  static constexpr double ACCELY_SCALING = 1.0;
  static constexpr double ACCELZ_SCALING = 2.0;
  static constexpr double GYRO_SCALING = 1.0;
  static constexpr double ZOOM_SCALING = 0.2;
  static constexpr double TOUCHWHEEL_ZOOM_MULTIPLIER = 1;
  static constexpr double ROTATION_SCALING = 0.2;
  static constexpr double DRAG_CUSTOMIZE_THRESHOLD = 10;

  explicit ImuView(QQuickItem* parent = nullptr);
  ~ImuView() override;

  double position_x() const { return position_x_; }
  double position_y() const { return position_y_; }
  double position_z() const { return position_z_; }
  double rotation_x() const { return rotation_x_; }
  double rotation_y() const { return rotation_y_; }
  double rotation_z() const { return rotation_z_; }
  void set_position_x(double v);
  void set_position_y(double v);
  void set_position_z(double v);
  void set_rotation_x(double v);
  void set_rotation_y(double v);
  void set_rotation_z(double v);

  double accel_x() const { return accel_x_; }
  double accel_y() const { return accel_y_; }
  double accel_z() const { return accel_z_; }
  QVariantList accel() const { return {accel_x_, accel_y_, accel_z_}; }
  void set_accel_x(double v);
  void set_accel_y(double v);
  void set_accel_z(double v);
  void set_accel(const QVariantList& v);

  double gyro_yaw() const { return gyro_yaw_; }
  double gyro_pitch() const { return gyro_pitch_; }
  double gyro_roll() const { return gyro_roll_; }
  QVariantList gyro() const { return {gyro_yaw_, gyro_pitch_, gyro_roll_}; }
  void set_gyro_yaw(double v);
  void set_gyro_pitch(double v);
  void set_gyro_roll(double v);
  void set_gyro(const QVariantList& v);

  QString model_path() const { return model_path_; }
  void set_model_path(const QString& path);
  // The node the values move (all objects of the model turn as one); null until a model is shown, and
  // while it is drawn flat.
  QObject* imu_obj() const;
  // The flat drawing of the model, where the window draws no 3D scene; else null.
  ImuSketch* sketch() const { return sketch_.data(); }
  // Where the model is now: position and euler rotation (degrees).
  QVector3D model_position() const { return model_position_; }
  QVector3D model_rotation() const { return model_rotation_; }
  bool has_model() const { return loaded_; }

  double drag_distance() const { return drag_distance_; }
  double density_factor() const { return density_factor_; }

  // Binds and unbinds the wheel handling (desktop only).
  Q_INVOKABLE void init_view();
  Q_INVOKABLE void cleanup_view();

  // The shader file the view draws with: "simple.glsl" in the resource folder "models", unless another
  // file was set (empty restores it).
  static QString shader_path();
  static void set_shader_path(const QString& path);

 signals:
  void poseChanged();
  void accelChanged();
  void gyroChanged();
  void model_pathChanged();
  void imu_objChanged();
  void on_customize();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void touchEvent(QTouchEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  enum class Button { none, left, right, middle, scrollup, scrolldown };
  struct Touch {
    int id;
    QPointF pos;
  };

  void load_model();
  // Whether the window (or, before there is one, the process) draws no 3D scene.
  bool draws_flat() const;
  void clear_scene();
  void set_model_position(QVector3D p);
  void set_model_rotation(QVector3D r);
  void zoom(double steps);
  void touch_down(int id, QPointF pos);
  void touch_move(const std::vector<std::pair<int, QPointF>>& moved);
  void touch_up(int id, QPointF pos);

  double position_x_ = 0.0, position_y_ = -0.3, position_z_ = -5.0;
  double rotation_x_ = -5.0, rotation_y_ = 180.0, rotation_z_ = 0.0;
  double accel_x_ = 0.0, accel_y_ = 0.0, accel_z_ = 0.0;
  double gyro_yaw_ = 0.0, gyro_pitch_ = 0.0, gyro_roll_ = 0.0;
  QString model_path_;

  bool loaded_ = false;
  QVector3D model_position_;
  QVector3D model_rotation_;
  QPointer<QQuickItem> scene_;
  QPointer<QObject> node_;  // the scene's Node that carries the model
  QPointer<ImuSketch> sketch_;
  std::vector<Touch> touches_;
  double drag_distance_ = 0.0;
  Button last_button_ = Button::none;
  double density_factor_ = 1.0;
  bool wheel_bound_ = false;
};

}  // namespace velquist
