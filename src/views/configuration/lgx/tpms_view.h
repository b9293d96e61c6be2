#pragma once
// The "TPMS" tab: tyre pressure and internal temperature with their units, and the Bluetooth tyre
// sensors the logger listens to, each on a corner of the car with a short note. GUI thread only.
#include "views/configuration/base_config_view.h"
#include "views/configuration/lgx/bluetooth_device_scanner.h"

#include <optional>

namespace velquist {

class ConfigViewUi;

// QML knows it as TpmsModel: TpmsView.qml draws it.
class TpmsView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(TpmsModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool pressure_enabled READ pressure_enabled WRITE set_pressure_enabled NOTIFY switches_changed)
  Q_PROPERTY(bool temperature_enabled READ temperature_enabled WRITE set_temperature_enabled NOTIFY switches_changed)
  Q_PROPERTY(velquist::MappedSpinnerModel* pressure_units READ pressure_units CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* temperature_units READ temperature_units CONSTANT)
  // {index, corner_id, corner_text, bt_id, tag_text}
  Q_PROPERTY(QVariantList sensors READ sensors NOTIFY sensors_changed)
  Q_PROPERTY(QStringList corner_text_options READ corner_text_options CONSTANT)
  Q_PROPERTY(velquist::BluetoothDeviceSelection* scanner READ scanner NOTIFY scanner_changed)

 public:
  static constexpr const char* TARGET = "tpms_tab";

  TpmsView(ConfigViewKeywords keywords, ConfigViewUi* ui, QObject* parent = nullptr);

  // The corner names in corner order, and the corner of a name.
  static QStringList corner_text_options();
  static std::optional<int> corner_from_text(const QString& text);
  // "Left Front" for a number that is not a corner.
  static QString corner_text(int corner_id);

  bool pressure_enabled() const { return pressure_enabled_; }
  bool temperature_enabled() const { return temperature_enabled_; }
  MappedSpinnerModel* pressure_units() const { return pressure_units_; }
  MappedSpinnerModel* temperature_units() const { return temperature_units_; }
  QVariantList sensors() const;
  BluetoothDeviceSelection* scanner() const { return scanner_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/TpmsView.qml"); }

  void set_pressure_enabled(bool on);
  void set_temperature_enabled(bool on);
  Q_INVOKABLE void pick_pressure_units(const QString& text) { pressure_units_->set_text(text); }
  Q_INVOKABLE void pick_temperature_units(const QString& text) { temperature_units_->set_text(text); }
  Q_INVOKABLE void register_sensor();
  Q_INVOKABLE void close_dialog();
  // Called by the rows.
  Q_INVOKABLE void delete_sensor_device(int index);
  Q_INVOKABLE void on_corner_selected_from_item(int index, int corner_id);
  // A row's corner spinner chose `text`: tells the tab when it names another corner than the row's and
  // answers the row's corner id from now on (an unknown text is logged and changes nothing).
  Q_INVOKABLE int on_corner_text_from_item(int index, int row_corner_id, const QString& text);
  Q_INVOKABLE void on_tag_changed_from_item(int index, const QString& tag);
  // Focus on a row's tag field.
  Q_INVOKABLE void tag_focused();

 signals:
  void switches_changed();
  void sensors_changed();
  void scanner_changed();

 private:
  void on_device_selected(const QString& bt_id, const QString& name);
  void modified();
  bool editable(int index) const;

  ConfigViewUi* ui_;
  TpmsConfig* config_ = nullptr;
  bool view_loaded_ = false;
  bool pressure_enabled_ = false;
  bool temperature_enabled_ = false;
  MappedSpinnerModel* pressure_units_;
  MappedSpinnerModel* temperature_units_;
  QPointer<BluetoothDeviceSelection> scanner_;
};

}  // namespace velquist
