#pragma once
// The "Driver ID" tab: driver identification and heart rate, and the Bluetooth devices registered to
// identify drivers (found with the logger-side scan). GUI thread only.
#include "views/configuration/base_config_view.h"
#include "views/configuration/lgx/bluetooth_device_scanner.h"

namespace velquist {

class ConfigViewUi;

// QML knows it as DriverIdModel: DriverIdView.qml draws it.
class DriverIdView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(DriverIdModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool driverid_enabled READ driverid_enabled WRITE set_driverid_enabled NOTIFY switches_changed)
  Q_PROPERTY(bool heartrate_enabled READ heartrate_enabled WRITE set_heartrate_enabled NOTIFY switches_changed)
  Q_PROPERTY(QVariantList devices READ devices NOTIFY devices_changed)  // {index (from 1), name, bt_id}
  Q_PROPERTY(velquist::BluetoothDeviceSelection* scanner READ scanner NOTIFY scanner_changed)

 public:
  static constexpr const char* TARGET = "driverid_tab";

  DriverIdView(ConfigViewKeywords keywords, ConfigViewUi* ui, QObject* parent = nullptr);

  bool driverid_enabled() const { return driverid_enabled_; }
  bool heartrate_enabled() const { return heartrate_enabled_; }
  QVariantList devices() const;
  // The scanner of the open register dialog, or null.
  BluetoothDeviceSelection* scanner() const { return scanner_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/DriverIdView.qml"); }

  void set_driverid_enabled(bool on);
  void set_heartrate_enabled(bool on);
  // "Register Device": opens the dialog with a new scanner; CLOSE dismisses it.
  Q_INVOKABLE void register_device();
  Q_INVOKABLE void close_dialog();
  // A row's delete button (asks first).
  Q_INVOKABLE void delete_driver_device(int index);

 signals:
  void switches_changed();
  void devices_changed();
  void scanner_changed();

 private:
  void on_device_selected(const QString& bt_id, const QString& name);

  ConfigViewUi* ui_;
  DriverIdConfig* config_ = nullptr;
  bool view_loaded_ = false;
  bool driverid_enabled_ = false;
  bool heartrate_enabled_ = false;
  QPointer<BluetoothDeviceSelection> scanner_;
};

}  // namespace velquist
