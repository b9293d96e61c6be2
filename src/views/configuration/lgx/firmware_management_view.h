#pragma once
// The "Firmware" tab: reboot, factory reset, USB drive mode, formatting the logging storage and the
// firmware update. The tab asks the questions (confirmations, help bubbles, the file chooser) through the
// screen's ConfigViewUi and hands every command to the application's FirmwareManagementController, which
// outlives the tab: a tab rebuilt mid-update shows the running update's state. GUI thread only.
#include "firmware/firmware_management.h"
#include "views/configuration/base_config_view.h"

#include <QPointer>

namespace velquist {

class ConfigViewUi;

// QML knows the model as FirmwareManagementModel: FirmwareManagementView.qml draws it.
class FirmwareManagementView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(FirmwareManagementModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool msc_enabled READ msc_enabled NOTIFY msc_enabled_changed)
  Q_PROPERTY(bool update_supported READ update_supported CONSTANT)
  Q_PROPERTY(QString advisory READ advisory CONSTANT)
  Q_PROPERTY(velquist::FirmwareManagementController* controller READ controller CONSTANT)

 public:
  static constexpr int RESET_DELAY = FirmwareManagementController::RESET_DELAY;
  static constexpr double CONNECTION_STOP_DELAY = FirmwareManagementController::CONNECTION_STOP_DELAY;
  // The tab's name for the help bubbles' target.
  static constexpr const char* TARGET = "firmware_tab";

  // keywords: the link and the settings; `controller` and `ui` belong to the application and the screen.
  FirmwareManagementView(ConfigViewKeywords keywords, FirmwareManagementController& controller, ConfigViewUi* ui,
                         QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Firmware"); }
  bool msc_enabled() const { return msc_enabled_; }
  // Decided once, by the link the tab is built on.
  bool update_supported() const { return update_supported_; }
  QString advisory() const { return FirmwareManagementController::FIRMWARE_UPDATE_ADVISORY; }
  FirmwareManagementController* controller() const { return controller_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/FirmwareManagementView.qml"); }

  // The buttons.
  Q_INVOKABLE void reboot();
  Q_INVOKABLE void factory_reset();
  Q_INVOKABLE void usb_drive_mode();
  Q_INVOKABLE void format_storage();
  Q_INVOKABLE void update_firmware();

 signals:
  void msc_enabled_changed();

 private:
  void choose_firmware();
  void on_firmware_chosen(const QStringList& paths);

  QPointer<FirmwareManagementController> controller_;
  ConfigViewUi* ui_;
  bool msc_enabled_ = false;
  bool update_supported_ = false;
};

}  // namespace velquist
