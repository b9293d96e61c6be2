#pragma once
// The "Wireless" tab: one panel per radio link the logger has (Bluetooth, Wi-Fi, cellular, Wi-Fi
// telemetry).
// Passwords, the Bluetooth passcode and the access-point password never reach a log line.
// GUI thread only.
#include "settings/platform_folders.h"
#include "views/configuration/base_config_view.h"
#include "views/configuration/lgx/cell_settings_view.h"

#include <QStringList>

namespace velquist {

class ConfigViewUi;

// The content of the "Configure Bluetooth" dialog: a new name and passcode, the current ones never shown.
class AdvancedBluetoothConfigView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AdvancedBluetoothConfigModel)
  QML_UNCREATABLE("made by the Bluetooth panel")
  Q_PROPERTY(QString name MEMBER name NOTIFY values_changed)
  Q_PROPERTY(QString passkey MEMBER passkey NOTIFY values_changed)
  Q_PROPERTY(int pin_length READ pin_length CONSTANT)
  Q_PROPERTY(QString passkey_help READ passkey_help CONSTANT)
  Q_PROPERTY(QString passkey_error READ passkey_error NOTIFY error_changed)

 public:
  static constexpr int NAME_MAX_LENGTH = 14;
  // Characters removed from a typed name: the logger's name is ASCII letters, digits and underscore.
  static constexpr const char* NAME_REJECTED = "[^A-Za-z0-9_]";
  static constexpr const char* PASSKEY_REJECTED = "[^0-9]";

  AdvancedBluetoothConfigView(int bluetooth_pin_length, QObject* parent = nullptr)
      : QObject(parent), pin_length_(bluetooth_pin_length) {}

  int pin_length() const { return pin_length_; }
  QString passkey_help() const { return QString::number(pin_length_) + " digits required"; }
  QString passkey_error() const { return passkey_error_; }
  // A passcode of 1 to pin_length - 1 digits fails and sets the row's error.
  Q_INVOKABLE bool validate();

  QString name;
  QString passkey;

 signals:
  void values_changed();
  void error_changed();

 private:
  int pin_length_;
  QString passkey_error_;
};

class BluetoothConfigView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BluetoothConfigModel)
  QML_UNCREATABLE("made by the wireless tab")
  Q_PROPERTY(bool bt_enabled READ bt_enabled WRITE set_bt_enabled NOTIFY filled)

 public:
  static constexpr int BTLE_PIN_LENGTH = 6;
  static constexpr int BT20_PIN_LENGTH = 4;

  BluetoothConfigView(LgxConfig* config, QObject* parent = nullptr);

  void config_updated(LgxConfig& config);
  bool bt_enabled() const { return bt_enabled_; }
  void set_bt_enabled(bool on);
  // The dialog's content for this logger's passcode length.
  Q_INVOKABLE velquist::AdvancedBluetoothConfigView* advanced();
  // OK of the dialog: false keeps it open (the passcode row shows why).
  Q_INVOKABLE bool apply_advanced(velquist::AdvancedBluetoothConfigView* dialog);

 signals:
  void filled();
  void on_modified();

 private:
  ConnectivityConfig* connectivity_ = nullptr;
  bool btle_ = false;
  bool bt_enabled_ = false;
};

class WifiConfigView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WifiConfigModel)
  QML_UNCREATABLE("made by the wireless tab")
  Q_PROPERTY(bool active READ active WRITE set_active NOTIFY filled)
  Q_PROPERTY(bool client_mode_active READ client_mode_active WRITE set_client_mode_active NOTIFY filled)
  Q_PROPERTY(bool ap_mode_active READ ap_mode_active WRITE set_ap_mode_active NOTIFY filled)
  Q_PROPERTY(QString client_ssid READ client_ssid WRITE set_client_ssid NOTIFY filled)
  Q_PROPERTY(QString client_password READ client_password WRITE set_client_password NOTIFY filled)
  Q_PROPERTY(QString ap_ssid READ ap_ssid WRITE set_ap_ssid NOTIFY filled)
  Q_PROPERTY(QString ap_password READ ap_password WRITE set_ap_password NOTIFY ap_password_changed)
  Q_PROPERTY(bool ap_password_enabled READ ap_password_enabled NOTIFY ap_password_changed)
  Q_PROPERTY(QString ap_password_warning READ ap_password_warning NOTIFY ap_password_changed)
  Q_PROPERTY(velquist::MappedSpinnerModel* encryption READ encryption CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* channel READ channel CONSTANT)

 public:
  static constexpr int AP_TEXT_MAX_LENGTH = 24;
  static constexpr const char* PASSWORD_WARNING = "Password must be at least 8 characters";

  WifiConfigView(const std::string& base_dir, LgxConfig* config, QObject* parent = nullptr);

  void config_updated(LgxConfig& config);
  // Android and iOS get the "wifi_warning" help bubble with every change.
  void set_ui(ConfigViewUi* ui, bool mobile) {
    ui_ = ui;
    mobile_ = mobile;
  }

  bool active() const { return active_; }
  bool client_mode_active() const { return client_mode_active_; }
  bool ap_mode_active() const { return ap_mode_active_; }
  QString client_ssid() const { return client_ssid_; }
  QString client_password() const { return client_password_; }
  QString ap_ssid() const { return ap_ssid_; }
  QString ap_password() const { return ap_password_; }
  bool ap_password_enabled() const { return ap_password_enabled_; }
  QString ap_password_warning() const { return ap_password_warning_; }
  MappedSpinnerModel* encryption() const { return encryption_; }
  MappedSpinnerModel* channel() const { return channel_; }

  // The user's edits (the text setters take every change of the field's text).
  void set_active(bool on);
  void set_client_mode_active(bool on);
  void set_ap_mode_active(bool on);
  void set_client_ssid(const QString& text);
  void set_client_password(const QString& text);
  void set_ap_ssid(const QString& text);
  void set_ap_password(const QString& text);
  Q_INVOKABLE void pick_encryption(const QString& text) { encryption_->set_text(text); }
  Q_INVOKABLE void pick_channel(const QString& text) { channel_->set_text(text); }

 signals:
  void filled();
  void ap_password_changed();
  void on_modified();

 private:
  void load_encryption_catalogue(const std::string& base_dir);
  void modified();

  WifiConfig* wifi_ = nullptr;
  ConfigViewUi* ui_ = nullptr;
  bool mobile_ = false;
  MappedSpinnerModel* encryption_;
  MappedSpinnerModel* channel_;
  std::vector<std::pair<QString, QString>> encryption_types_;  // value, label
  bool active_ = false, client_mode_active_ = false, ap_mode_active_ = false;
  QString client_ssid_, client_password_, ap_ssid_, ap_password_, ap_password_warning_;
  bool ap_password_enabled_ = true;
};

// The cellular panel: the setup wizard's CellSettingsView under a heading, filled at every
// config_updated. The inner view writes the cellular part of the connectivity section itself.
class CellularConfigView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(CellularConfigModel)
  QML_UNCREATABLE("made by the wireless tab")
  Q_PROPERTY(velquist::CellSettingsView* cell_settings READ cell_settings CONSTANT)

 public:
  CellularConfigView(const std::string& base_dir, LgxConfig* config, QObject* parent = nullptr);
  void config_updated(LgxConfig& config);
  CellSettingsView* cell_settings() const { return cell_settings_; }

 signals:
  void on_modified();

 private:
  CellSettingsView* cell_settings_;
};

class WifiTelemetryConfigView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WifiTelemetryConfigModel)
  QML_UNCREATABLE("made by the wireless tab")
  Q_PROPERTY(bool enabled READ enabled WRITE set_enabled NOTIFY filled)

 public:
  WifiTelemetryConfigView(LgxConfig* config, QObject* parent = nullptr);
  void config_updated(LgxConfig& config);
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);

 signals:
  void filled();
  void on_modified();

 private:
  ConnectivityConfig* connectivity_ = nullptr;
  bool enabled_ = false;
};

// QML knows it as WirelessConfigModel: WirelessConfigView.qml draws it.
class WirelessConfigView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(WirelessConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(velquist::BluetoothConfigView* bluetooth READ bluetooth CONSTANT)
  Q_PROPERTY(velquist::WifiConfigView* wifi READ wifi CONSTANT)
  Q_PROPERTY(velquist::CellularConfigView* cellular READ cellular CONSTANT)
  Q_PROPERTY(velquist::WifiTelemetryConfigView* wifi_telemetry READ wifi_telemetry CONSTANT)

 public:
  static constexpr const char* TARGET = "wireless_tab";

  // Without capabilities every panel is built.
  WirelessConfigView(const std::string& base_dir, LgxConfig* config, const Capabilities* capabilities,
                     ConfigViewUi* ui = nullptr, HostPlatform platform = current_platform(), QObject* parent = nullptr);

  BluetoothConfigView* bluetooth() const { return bluetooth_; }
  WifiConfigView* wifi() const { return wifi_; }
  CellularConfigView* cellular() const { return cellular_; }
  WifiTelemetryConfigView* wifi_telemetry() const { return wifi_telemetry_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/wireless/WirelessConfigView.qml"); }

 private:
  BluetoothConfigView* bluetooth_ = nullptr;
  WifiConfigView* wifi_ = nullptr;
  CellularConfigView* cellular_ = nullptr;
  WifiTelemetryConfigView* wifi_telemetry_ = nullptr;
};

}  // namespace velquist
