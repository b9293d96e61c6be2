#pragma once
// The "Automatic Control" tab: one trigger (a channel crossing a start and a stop threshold for some
// seconds) shared by the SD-logging rule and the camera rule, and a panel per rule the logger has.
// GUI thread only.
#include "config/autocontrol_config.h"
#include "uix/text_insertion_filter.h"
#include "views/configuration/base_config_view.h"

#include <QVariantList>

namespace velquist {

class LtGtSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit LtGtSpinner(QObject* parent = nullptr);
};

class CameraMakeModelSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit CameraMakeModelSpinner(QObject* parent = nullptr);
};

// The "Logging" panel; its own on_modified is relayed by the tab.
class SDLoggingControlView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(SDLoggingControlModel)
  QML_UNCREATABLE("made by the automatic control tab")
  Q_PROPERTY(bool enabled READ enabled WRITE set_enabled NOTIFY enabled_changed)

 public:
  explicit SDLoggingControlView(QObject* parent = nullptr) : BaseConfigView({}, parent) {}

  void update_config(AutoControlConfig& rule);
  bool enabled() const { return enabled_; }
  // The user's switch.
  void set_enabled(bool on);

  void on_config_updated(LgxConfig& /*config*/) override {}
  QString view_qml() const override { return {}; }

 signals:
  void enabled_changed();

 protected:
  AutoControlConfig* config = nullptr;
  bool view_loaded = false;

 private:
  bool enabled_ = false;
};

// The "Camera Control" panel: the switch and the camera type.
class CameraControlView : public SDLoggingControlView {
  Q_OBJECT
  QML_NAMED_ELEMENT(CameraControlModel)
  QML_UNCREATABLE("made by the automatic control tab")
  Q_PROPERTY(velquist::MappedSpinnerModel* make_model READ make_model CONSTANT)

 public:
  explicit CameraControlView(QObject* parent = nullptr);

  void update_config(CameraControlConfig& rule);
  MappedSpinnerModel* make_model() const { return make_model_; }
  Q_INVOKABLE void pick_make_model(const QString& text) { make_model_->set_text(text); }

 private:
  MappedSpinnerModel* make_model_;
  CameraControlConfig* camera_ = nullptr;
};

// QML knows it as AutoControlConfigModel: AutoControlConfigView.qml draws it.
class AutoControlConfigView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(AutoControlConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(velquist::ChannelNameSelectorModel* chan_id READ chan_id CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* start_gt READ start_gt CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* stop_gt READ stop_gt CONSTANT)
  Q_PROPERTY(QString start_threshold READ start_threshold WRITE set_start_threshold NOTIFY fields_changed)
  Q_PROPERTY(QString start_time READ start_time WRITE set_start_time NOTIFY fields_changed)
  Q_PROPERTY(QString stop_threshold READ stop_threshold WRITE set_stop_threshold NOTIFY fields_changed)
  Q_PROPERTY(QString stop_time READ stop_time WRITE set_stop_time NOTIFY fields_changed)
  Q_PROPERTY(velquist::SDLoggingControlView* sd_logging_view READ sd_logging_view NOTIFY panels_changed)
  Q_PROPERTY(velquist::CameraControlView* camera_view READ camera_view NOTIFY panels_changed)

 public:
  explicit AutoControlConfigView(ConfigViewKeywords keywords, QObject* parent = nullptr);

  ChannelNameSelectorModel* chan_id() const { return chan_id_; }
  MappedSpinnerModel* start_gt() const { return start_gt_; }
  MappedSpinnerModel* stop_gt() const { return stop_gt_; }
  QString start_threshold() const { return start_threshold_; }
  QString start_time() const { return start_time_; }
  QString stop_threshold() const { return stop_threshold_; }
  QString stop_time() const { return stop_time_; }
  SDLoggingControlView* sd_logging_view() const { return sd_view_; }
  CameraControlView* camera_view() const { return camera_view_; }
  // The rules present on this logger, SD logging first.
  const std::vector<AutoControlConfig*>& auto_configs() const { return auto_configs_; }

  // Each change of a trigger field, typed or filled. While a field's text is no number ("1.000" on a
  // desktop that groups thousands with ".": a thousand, or one?; emptied) the rules keep the threshold taken
  // before the edit began (TakenNumber), so what the text read on the way ("1.00") is never kept unseen; the
  // field says why, and Write waits on it.
  void set_start_threshold(const QString& text);
  void set_start_time(const QString& text);
  void set_stop_threshold(const QString& text);
  void set_stop_time(const QString& text);
  Q_INVOKABLE void pick_start_gt(const QString& text) { start_gt_->set_text(text); }
  Q_INVOKABLE void pick_stop_gt(const QString& text) { stop_gt_->set_text(text); }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override {
    return QStringLiteral("views/configuration/lgx/AutoControlConfigView.qml");
  }

 signals:
  void fields_changed();
  void panels_changed();

 private:
  // The user's edit: writes into every present rule, marks it stale and raises on_modified. Nothing while
  // the tab is being filled.
  void apply(const std::function<void(AutoControlConfig&)>& write);
  bool set_field(QString& field, const QString& text);
  template <typename T>
  void set_number(QString& field, T AutoControlConfig::*member, TakenNumber<T>& taken, const QString& text);

  ChannelNameSelectorModel* chan_id_;
  BaseChannel channel_;  // what the channel selector shows
  MappedSpinnerModel* start_gt_;
  MappedSpinnerModel* stop_gt_;
  QString start_threshold_, start_time_, stop_threshold_, stop_time_;
  // What the rules keep while a field of the trigger holds no number.
  TakenNumber<double> taken_start_threshold_;
  TakenNumber<double> taken_stop_threshold_;
  TakenNumber<int> taken_start_time_;
  TakenNumber<int> taken_stop_time_;
  SDLoggingControlView* sd_view_ = nullptr;
  CameraControlView* camera_view_ = nullptr;
  std::vector<AutoControlConfig*> auto_configs_;
  LgxConfig* config_ = nullptr;
  bool view_loaded = false;
};

}  // namespace velquist
