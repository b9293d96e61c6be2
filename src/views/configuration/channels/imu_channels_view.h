#pragma once
// The "Accel/Gyro" tab: one row per accelerometer and gyro axis (enable switch, axis, orientation,
// mapping, zero level), one sample rate and one smoothing for all six, and CALIBRATE, which runs the
// logger's IMU calibration and reads the section back. ImuChannelsView.qml draws it. GUI thread only.
#include "config/lgxconfig_channels.h"
#include "uix/spinner/mapped_spinner_model.h"
#include "views/configuration/base_config_view.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

namespace velquist {

class ImuChannelRow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a row of the accel/gyro tab")
  Q_PROPERTY(QString axis_label READ axis_label NOTIFY filled)
  Q_PROPERTY(bool enabled READ enabled NOTIFY filled)
  Q_PROPERTY(QString zero_text READ zero_text NOTIFY filled)
  Q_PROPERTY(velquist::MappedSpinnerModel* orientation READ orientation CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* mapping READ mapping CONSTANT)

 public:
  // 0 "X" ... 5 "Roll".
  static QString axis_name(int index);

  explicit ImuChannelRow(QObject* parent = nullptr);

  // Shows the record of axis `index` and edits it from then on.
  void fill(int index, ImuChannel& channel);
  ImuChannel* channel() const { return channel_; }
  bool stale() const { return channel_ && channel_->stale; }

  QString axis_label() const { return axis_label_; }
  bool enabled() const { return enabled_; }
  QString zero_text() const { return zero_text_; }
  MappedSpinnerModel* orientation() const { return orientation_; }
  MappedSpinnerModel* mapping() const { return mapping_; }

  Q_INVOKABLE void set_enabled(bool on);
  Q_INVOKABLE void select_orientation(const QString& label);
  Q_INVOKABLE void select_mapping(const QString& label);
  Q_INVOKABLE void set_zero_text(const QString& text);

 signals:
  void on_modified();
  void filled();

 private:
  void modified();
  ImuChannel* channel_ = nullptr;
  bool updating_ = false;
  QString axis_label_;
  bool enabled_ = false;
  QString zero_text_;
  MappedSpinnerModel* orientation_;
  MappedSpinnerModel* mapping_;
};

class ImuChannelsView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)
  Q_PROPERTY(velquist::SampleRateSelectorModel* sr READ sr CONSTANT)
  Q_PROPERTY(int smoothing_position READ smoothing_position NOTIFY smoothing_changed)
  Q_PROPERTY(QString smoothing_label READ smoothing_label NOTIFY smoothing_changed)

 public:
  static constexpr const char* STALE_WARNING = "Configuration has been modified - please write configuration before calibrating.";

  explicit ImuChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;

  ImuConfig* imu_cfg() const { return imu_cfg_; }
  ImuChannelRow* row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  QVariantList rows() const;
  SampleRateSelectorModel* sr() const { return sr_; }
  int smoothing_position() const { return smoothing_position_; }
  QString smoothing_label() const;

  Q_INVOKABLE void set_smoothing_position(int position);
  // Refused while anything is unsaved; otherwise calibrates, saves and reads the section back.
  Q_INVOKABLE void calibrate();

 signals:
  void smoothing_changed();

 private:
  void fill(ImuConfig& section, int max_rate);
  void on_sample_rate(int rate);
  void on_imu_cfg(const Json& result);

  ImuConfig* imu_cfg_ = nullptr;
  LgxConfig* config_ = nullptr;
  bool updating_ = false;
  std::array<ImuChannelRow*, IMU_CHANNEL_COUNT> rows_{};
  SampleRateSelectorModel* sr_;
  int smoothing_position_ = 0;
  // Answers of the logger arrive later; they check this tab still lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velquist
