#pragma once
// The logger-side Bluetooth scan: the application cannot see the logger's accessories, so it asks the
// logger to scan for 5 s, then for the list of what it heard, and lists the devices for the user to
// pick one. One scan per scanner; a scanner whose dialog was closed (dismissed) drops every later
// reply. GUI thread only.
#include "config/driver_tpms_config.h"
#include "util/frame_clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

class ConfigViewUi;
class LgxApi;

class DetectedBluetoothDevice : public BluetoothDevice {
 public:
  int rssi = 0;  // dBm; 0 is unknown
  bool has_heartrate = false;
  bool is_tpms = false;

  // One entry of the logger's device list; missing keys give empty text, false or 0.
  static DetectedBluetoothDevice from_reply(const Json& entry);
  // "Unknown", "Excellent", "Good", "OK", "Weak", "Very Weak" or "Unusable".
  QString signal_strength() const;
};

// Strongest first, unknown (0) above every measured value; equal values keep the logger's order.
void sort_by_signal(std::vector<DetectedBluetoothDevice>& devices);

class BluetoothDeviceSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a tab's register dialog")
  Q_PROPERTY(bool devices_found READ devices_found NOTIFY devices_changed)
  Q_PROPERTY(bool loading READ loading NOTIFY loading_changed)
  Q_PROPERTY(QVariantList devices READ device_rows NOTIFY devices_changed)  // {id, name, hrm, tpms, signal}
  Q_PROPERTY(QString empty_text READ empty_text NOTIFY devices_changed)
  Q_PROPERTY(QUrl heart_rate_image READ heart_rate_image CONSTANT)
  Q_PROPERTY(QUrl tpms_image READ tpms_image CONSTANT)

 public:
  static constexpr int SCAN_TIMEOUT = 5;  // seconds
  static constexpr const char* TARGET = "bluetooth_scanner";

  // help_id and no_devices_toast belong to the kind of device scanned for (driver, tyre sensor).
  BluetoothDeviceSelection(LgxApi* vq_api, ConfigViewUi* ui, QString help_id = {},
                           QString no_devices_toast = QStringLiteral("No devices found"), QObject* parent = nullptr);
  ~BluetoothDeviceSelection() override;

  bool devices_found() const { return devices_found_; }
  bool loading() const { return loading_; }
  QVariantList device_rows() const;
  QString empty_text() const { return devices_found_ ? QString() : QStringLiteral("No devices found"); }
  // The row images, from the installation's resource folder (set by the owner).
  void set_base_dir(const std::string& base_dir);
  QUrl heart_rate_image() const { return heart_rate_image_; }
  QUrl tpms_image() const { return tpms_image_; }
  const std::vector<DetectedBluetoothDevice>& devices() const { return devices_; }
  bool dismissed() const { return dismissed_; }
  // The owner closed the dialog: later replies only stop the spinner.
  Q_INVOKABLE void set_dismissed() { dismissed_ = true; }

  // The row's add button.
  Q_INVOKABLE void select_device(const QString& bt_id, const QString& name) { emit on_device_selected(bt_id, name); }

 signals:
  void on_device_selected(const QString& bt_id, const QString& name);
  void devices_changed();
  void loading_changed();

 private:
  void scan();
  void request_list();
  void on_list(const Json& result);
  void show(std::vector<DetectedBluetoothDevice> devices);
  void set_loading(bool on);
  void toast(const QString& text);

  LgxApi* api_;
  ConfigViewUi* ui_;
  QString help_id_;
  QString no_devices_toast_;
  bool devices_found_ = false;
  bool dismissed_ = false;
  bool loading_ = false;
  std::vector<DetectedBluetoothDevice> devices_;
  std::vector<ClockEventPtr> events_;
  QUrl heart_rate_image_;
  QUrl tpms_image_;
};

// The scanner of the Driver ID tab.
class DriverBluetoothDeviceSelection : public BluetoothDeviceSelection {
  Q_OBJECT
 public:
  DriverBluetoothDeviceSelection(LgxApi* vq_api, ConfigViewUi* ui, QObject* parent = nullptr)
      : BluetoothDeviceSelection(vq_api, ui, QStringLiteral("scan_driver_device"),
                                 QStringLiteral("Ensure your device is powered on and available for pairing/detection"),
                                 parent) {}
};

// The scanner of the TPMS tab.
class TpmsBluetoothDeviceSelection : public BluetoothDeviceSelection {
  Q_OBJECT
 public:
  TpmsBluetoothDeviceSelection(LgxApi* vq_api, ConfigViewUi* ui, QObject* parent = nullptr)
      : BluetoothDeviceSelection(
            vq_api, ui, QStringLiteral("scan_tpms_device"),
            QStringLiteral("Ensure your TPMS sensor's beacon is broadcasting by quickly changing the sensor's pressure"),
            parent) {}
};

}  // namespace velquist
