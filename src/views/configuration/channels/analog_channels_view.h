#pragma once
// The "Analog Sensors" tab: one accordion item per analog input, each opening an editor of the channel's
// name and rate, its scaling (raw volts, a linear formula or a five-point map), its smoothing and a plot
// of volts against the scaled value. AnalogChannelView.qml draws the editor. GUI thread only.
#include "config/lgxconfig_channels.h"
#include "uix/text_insertion_filter.h"
#include "views/configuration/base_config_view.h"
#include "widgets/presets/presets_button.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

class ConfigViewUi;

// The five points the plot of a scaling draws: raw and linear at 0, 1.25, 2.5, 3.75 and 5 V (raw with
// factor 1 and offset 0), mapped at the map's points.
std::vector<QPointF> analog_plot_points(int scaling_mode, double factor, double offset, const ScalingMap& map);

// The "Interpolated Mapping" grid: five volts cells and five scaled cells over the channel's map.
class AnalogScalingMapEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of an analog channel editor")
  Q_PROPERTY(QStringList volts_texts READ volts_texts NOTIFY texts_changed)
  Q_PROPERTY(QStringList scaled_texts READ scaled_texts NOTIFY texts_changed)

 public:
  static constexpr double WARN_DISMISS_TIMEOUT = 3.0;  // seconds a refused entry's bubble stays

  explicit AnalogScalingMapEditor(ConfigViewUi* ui = nullptr, QObject* parent = nullptr);

  // Shows the map and edits it from now on (never reports what filling writes).
  void on_config_changed(ScalingMap* map);
  ScalingMap* map() const { return map_; }
  QStringList volts_texts() const { return volts_; }
  QStringList scaled_texts() const { return scaled_; }

  // A confirmed volts cell. Returns the refusal's message ("" when accepted); a refused cell shows the
  // map's value again.
  Q_INVOKABLE QString confirm_volts(int bin, const QString& text);
  // Every change of a scaled cell's text. While the text can be no number as it stands ("1.000" on a
  // desktop that groups thousands with ".") the map keeps the cell's value taken before the edit began
  // (TakenNumber), so what the text read on the way ("1.00") is never kept unseen; the cell says why, and
  // Write waits on it. Empty, "." and "-" are 0.
  Q_INVOKABLE void set_scaled_text(int bin, const QString& text);

 signals:
  void on_map_updated();
  void texts_changed();
  // A volts entry was refused with a message for the user (the view shows it in a bubble over the cell).
  void volts_refused(int bin, const QString& message);

 private:
  void show_map();
  ConfigViewUi* ui_;
  ScalingMap* map_ = nullptr;
  QStringList volts_;
  QStringList scaled_;
  std::vector<TakenNumber<double>> taken_scaled_;  // what each scaled point keeps while its cell reads none
};

class AnalogChannelEditor : public BaseChannelView {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalogChannel)
  QML_UNCREATABLE("made by the analog inputs tab")
  Q_PROPERTY(int scaling_mode READ scaling_mode NOTIFY display_changed)
  Q_PROPERTY(QString screen READ screen NOTIFY display_changed)
  Q_PROPERTY(int smoothing_position READ smoothing_position NOTIFY display_changed)
  Q_PROPERTY(QString smoothing_label READ smoothing_label NOTIFY display_changed)
  Q_PROPERTY(QString factor_text READ factor_text NOTIFY display_changed)
  Q_PROPERTY(QString offset_text READ offset_text NOTIFY display_changed)
  Q_PROPERTY(QVariantList plot_points READ plot_points NOTIFY plot_changed)
  Q_PROPERTY(double plot_ymin READ plot_ymin NOTIFY plot_changed)
  Q_PROPERTY(double plot_ymax READ plot_ymax NOTIFY plot_changed)
  Q_PROPERTY(velquist::AnalogScalingMapEditor* map_editor READ map_editor CONSTANT)
  Q_PROPERTY(velquist::PresetsButton* presets READ presets CONSTANT)

 public:
  // Which lower panel each scaling mode shows.
  static QString screen_of(int scaling_mode);

  AnalogChannelEditor(QString id, RuntimeChannels* channels, PresetManager* preset_manager, ConfigViewUi* ui,
                      QObject* parent = nullptr);
  QString view_qml() const override;

  int scaling_mode() const { return scaling_mode_; }
  QString screen() const { return screen_of(scaling_mode_); }
  int smoothing_position() const { return smoothing_position_; }
  QString smoothing_label() const;
  QString factor_text() const { return factor_text_; }
  QString offset_text() const { return offset_text_; }
  const std::vector<QPointF>& plot() const { return plot_; }
  QVariantList plot_points() const;
  double plot_ymin() const;
  double plot_ymax() const;
  AnalogScalingMapEditor* map_editor() const { return map_editor_; }
  // The PRESETS button ("analog" presets).
  PresetsButton* presets() const { return presets_; }

  // A ticked mode check box (0 raw, 1 linear, 2 mapped).
  Q_INVOKABLE void select_mode(int scaling_mode);
  Q_INVOKABLE void set_smoothing_position(int position);
  // Every change of the linear formula's fields. While the text is no number (also emptied) the channel
  // keeps the value taken before the edit began, as a map cell does.
  Q_INVOKABLE void set_factor_text(const QString& text);
  Q_INVOKABLE void set_offset_text(const QString& text);

  // The record's JSON read as a preset: all or nothing, then shown and marked stale. Throws (after
  // logging and showing "Error") when the preset does not read.
  void import_preset(const Json& preset);
  // A system preset of the catalogue; an id it does not hold imports nothing.
  void import_system_preset(long long id);
  // The channel as a preset's payload.
  Json preset_data() const;

 signals:
  void display_changed();
  void plot_changed();

 protected:
  void fill_controls(BaseChannel& channel) override;
  void on_vantri_changed() override;

 private:
  AnalogChannel* analog() const { return static_cast<AnalogChannel*>(channelConfig()); }
  void regen_plot(const AnalogChannel& channel);
  void on_map_updated();

  ConfigViewUi* ui_;
  AnalogScalingMapEditor* map_editor_;
  PresetsButton* presets_;
  int scaling_mode_ = ANALOG_SCALING_MODE_RAW;
  int smoothing_position_ = 0;
  // Stores a formula field's number, or the value taken (see set_factor_text).
  void set_formula_text(QString& field, Json AnalogChannel::*value, TakenNumber<Json>& taken, const QString& text);
  QString factor_text_;
  QString offset_text_;
  TakenNumber<Json> taken_factor_;
  TakenNumber<Json> taken_offset_;
  std::vector<QPointF> plot_;
};

class AnalogChannelsView : public BaseMultiChannelConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")

 public:
  explicit AnalogChannelsView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);
  QString view_qml() const override;
  // The tab's width in dp: items are taller when the editor stacks its columns.
  Q_INVOKABLE void set_view_width(double dp);

 protected:
  BaseConfig* get_specific_config(LgxConfig& config) override { return &config.analogConfig; }
  std::unique_ptr<BaseChannelView> create_channel_view(int index) override;
};

}  // namespace velquist
