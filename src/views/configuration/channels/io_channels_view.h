#pragma once
// The tabs of the logger's pulse inputs ("Pulse/RPM Sensors"), digital inputs/outputs ("Digital In/Out")
// and pulse/analog outputs ("Pulse/Analog Out"): one accordion item per channel, whose editor shows the
// name and rate selectors next to a few option spinners and fields. Every choice of the user is written
// into the channel at once; filling writes nothing. PulseChannelView.qml, GPIOChannelView.qml and
// AnalogPulseOutputChannelView.qml draw the editors. GUI thread only.
#include "config/lgxconfig_channels.h"
#include "uix/spinner/mapped_spinner_model.h"
#include "views/configuration/base_config_view.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

namespace velquist {

// A spinner of stored values and their labels, in value order, showing `default_label` for a value it
// does not list.
MappedSpinnerModel* make_option_spinner(QObject* parent, const std::vector<MappedSpinnerModel::Entry>& entries,
                                        const QString& default_label);

// The option spinners of these tabs.
std::vector<MappedSpinnerModel::Entry> timer_mode_entries();     // default "RPM"
std::vector<MappedSpinnerModel::Entry> timer_speed_entries();    // default "Medium"
std::vector<MappedSpinnerModel::Entry> pulse_per_rev_entries();  // default "1"
std::vector<MappedSpinnerModel::Entry> gpio_mode_entries();      // default "Input"
std::vector<MappedSpinnerModel::Entry> pwm_output_mode_entries();   // default "Frequency"
std::vector<MappedSpinnerModel::Entry> pwm_logging_mode_entries();  // default "Duty Cycle"

class PulseChannel : public BaseChannelView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the pulse inputs tab")
  Q_PROPERTY(velquist::MappedSpinnerModel* mode READ mode CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* speed READ speed CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* ppr READ ppr CONSTANT)

 public:
  PulseChannel(QString id, RuntimeChannels* channels, QObject* parent = nullptr);
  MappedSpinnerModel* mode() const { return mode_; }
  MappedSpinnerModel* speed() const { return speed_; }
  MappedSpinnerModel* ppr() const { return ppr_; }
  QString view_qml() const override;

  // What the user picked (a label of the spinner).
  Q_INVOKABLE void select_mode(const QString& label);
  Q_INVOKABLE void select_speed(const QString& label);
  Q_INVOKABLE void select_ppr(const QString& label);

 protected:
  void fill_controls(BaseChannel& channel) override;

 private:
  TimerChannel* timer() const { return static_cast<TimerChannel*>(channelConfig()); }
  MappedSpinnerModel* mode_;
  MappedSpinnerModel* speed_;
  MappedSpinnerModel* ppr_;
};

class GPIOChannel : public BaseChannelView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the digital I/O tab")
  Q_PROPERTY(velquist::MappedSpinnerModel* mode READ mode CONSTANT)

 public:
  GPIOChannel(QString id, RuntimeChannels* channels, QObject* parent = nullptr);
  MappedSpinnerModel* mode() const { return mode_; }
  QString view_qml() const override;
  Q_INVOKABLE void select_mode(const QString& label);

 protected:
  void fill_controls(BaseChannel& channel) override;

 private:
  MappedSpinnerModel* mode_;
};

class AnalogPulseOutputChannel : public BaseChannelView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the outputs tab")
  Q_PROPERTY(velquist::MappedSpinnerModel* output_mode READ output_mode CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* logging_mode READ logging_mode CONSTANT)
  Q_PROPERTY(QString duty_cycle_text READ duty_cycle_text NOTIFY filled)
  Q_PROPERTY(QString period_text READ period_text NOTIFY filled)

 public:
  AnalogPulseOutputChannel(QString id, RuntimeChannels* channels, QObject* parent = nullptr);
  MappedSpinnerModel* output_mode() const { return output_mode_; }
  MappedSpinnerModel* logging_mode() const { return logging_mode_; }
  QString duty_cycle_text() const { return duty_cycle_text_; }
  QString period_text() const { return period_text_; }
  QString view_qml() const override;

  Q_INVOKABLE void select_output_mode(const QString& label);
  Q_INVOKABLE void select_logging_mode(const QString& label);
  // Every change of a start-up field's text.
  Q_INVOKABLE void set_duty_cycle_text(const QString& text);
  Q_INVOKABLE void set_period_text(const QString& text);

 signals:
  // The fields' texts were set from the channel.
  void filled();

 protected:
  void fill_controls(BaseChannel& channel) override;

 private:
  PwmChannel* pwm() const { return static_cast<PwmChannel*>(channelConfig()); }
  MappedSpinnerModel* output_mode_;
  MappedSpinnerModel* logging_mode_;
  QString duty_cycle_text_;
  QString period_text_;
};

// The three tabs differ in their section, item titles and heights, and editor.
class PulseChannelsView : public BaseMultiChannelConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
 public:
  explicit PulseChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

 protected:
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.timerConfig; }
  std::unique_ptr<BaseChannelView> create_channel_view(int index) override;
};

class GPIOChannelsView : public BaseMultiChannelConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
 public:
  explicit GPIOChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

 protected:
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.gpioConfig; }
  std::unique_ptr<BaseChannelView> create_channel_view(int index) override;
};

class AnalogPulseOutputChannelsView : public BaseMultiChannelConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
 public:
  explicit AnalogPulseOutputChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);

 protected:
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.pwmConfig; }
  std::unique_ptr<BaseChannelView> create_channel_view(int index) override;
};

}  // namespace velquist
