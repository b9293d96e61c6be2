/*
 * Puts the user's confirmation in front of the firmware controller's commands. Factory reset, USB
 * drive mode and formatting check the connection, ask, and run only from the OK answer; reboot
 * goes straight through. An update takes more steps: confirmation, file chooser, file check and,
 * for an unknown name, one more question before start_update. The answers arrive through callbacks
 * that may run late, so these hold a QPointer to the tab and do nothing once it is gone.
 */
#include "views/configuration/lgx/firmware_management_view.h"

#include "views/configuration/lgx/config_view_ui.h"

namespace velquist {

FirmwareManagementView::FirmwareManagementView(ConfigViewKeywords keywords, FirmwareManagementController& controller,
                                               ConfigViewUi* ui, QObject* parent)
    : BaseConfigView(std::move(keywords), parent), controller_(&controller), ui_(ui) {
  update_supported_ = controller.is_firmware_update_supported();
  // A tab rebuilt while an update runs shows that update's state.
  if (update_supported_ && !controller.busy()) controller.reset_progress();
  // The controller's answers reach the user through the screen while this tab exists.
  connect(&controller, &FirmwareManagementController::toast, this, [this](const QString& text) {
    if (ui_) ui_->toast(text);
  });
  connect(&controller, &FirmwareManagementController::alert, this, [this](const QString& title, const QString& text) {
    if (ui_) ui_->ok_popup(title, text);
  });
}

void FirmwareManagementView::on_config_updated(LgxConfig& config) {
  // Of the whole configuration only the MSC capability matters here, and the signal goes out just
  // when it changes.
  const bool msc = config.capabilities.has_msc();
  if (msc == msc_enabled_) return;
  msc_enabled_ = msc;
  emit msc_enabled_changed();
}

void FirmwareManagementView::reboot() {
  if (controller_) controller_->reboot();
}

void FirmwareManagementView::factory_reset() {
  // The tests run from left to right: without a connection no question is asked.
  if (!controller_ || !controller_->require_connection() || !ui_) return;
  QPointer<FirmwareManagementView> self(this);
  ui_->confirm_popup(FirmwareManagementController::FACTORY_RESET_TITLE, FirmwareManagementController::FACTORY_RESET_TEXT,
                     [self](bool ok) {
                       // The tab and the controller may each be gone by the time the answer comes,
                       // hence both tests.
                       if (ok && self && self->controller_) self->controller_->factory_reset();
                     });
}

void FirmwareManagementView::usb_drive_mode() {
  if (!controller_ || !controller_->require_connection() || !ui_) return;
  // Requested ahead of the question, so the help does not depend on the answer.
  ui_->help_popup(FirmwareManagementController::MSC_MODE_HELP, TARGET, QStringLiteral("right_mid"), 0.5);
  QPointer<FirmwareManagementView> self(this);
  ui_->confirm_popup(FirmwareManagementController::USB_DRIVE_TITLE, FirmwareManagementController::USB_DRIVE_TEXT,
                     [self](bool ok) {
                       if (ok && self && self->controller_) self->controller_->enable_usb_drive_mode();
                     });
}

void FirmwareManagementView::format_storage() {
  if (!controller_ || !controller_->require_connection() || !ui_) return;
  // This comes before the question, so the progress is cleared even when the user then cancels.
  controller_->clear_progress();
  ui_->help_popup(FirmwareManagementController::FORMAT_HELP, TARGET, QStringLiteral("right_mid"), 0.5);
  QPointer<FirmwareManagementView> self(this);
  ui_->confirm_popup(FirmwareManagementController::FORMAT_TITLE, FirmwareManagementController::FORMAT_TEXT,
                     [self](bool ok) {
                       if (ok && self && self->controller_) self->controller_->format_flash_storage();
                     });
}

void FirmwareManagementView::update_firmware() {
  // The busy test must stay ahead of clear_progress(), or pressing the button during an update
  // would clear the progress of the running one.
  if (!controller_ || !ui_ || controller_->busy()) return;
  controller_->clear_progress();
  QPointer<FirmwareManagementView> self(this);
  ui_->confirm_popup(FirmwareManagementController::UPDATE_TITLE, FirmwareManagementController::UPDATE_TEXT,
                     [self](bool ok) {
                       if (ok && self) self->choose_firmware();
                     });
}

void FirmwareManagementView::choose_firmware() {
  const auto target = controller_->firmware_target();
  // Without a firmware target there is no extension to filter by, so no chooser opens.
  if (!target) return;
  QPointer<FirmwareManagementView> self(this);
  ui_->open_file_browser(FirmwareManagementController::CHOOSER_TITLE, QString::fromStdString(controller_->firmware_dir()),
                         {FileFilter::pattern(QString::fromStdString("*." + target->extension))}, FileChooserMode::Open,
                         [self](const QStringList& paths, bool) {
                           if (self && self->controller_) self->on_firmware_chosen(paths);
                         });
}

void FirmwareManagementView::on_firmware_chosen(const QStringList& paths) {
  // Only the first path counts. An empty selection goes to the check as well, as an empty path,
  // and the result decides what follows.
  const std::string path = paths.isEmpty() ? std::string() : paths.front().toStdString();
  switch (controller_->check_firmware_file(path)) {
    case FirmwareManagementController::FileCheck::Compatible:
      controller_->start_update(path);
      break;
    case FirmwareManagementController::FileCheck::NameUnknown: {
      QPointer<FirmwareManagementView> self(this);
      // path is copied into the answer, which can run after this method has returned.
      ui_->confirm_popup(FirmwareManagementController::UNKNOWN_NAME_TITLE,
                         FirmwareManagementController::UNKNOWN_NAME_TEXT, [self, path](bool ok) {
                           if (ok && self && self->controller_) self->controller_->start_update(path);
                         });
      break;
    }
    default:
      break;  // the controller has said why
  }
}

}  // namespace velquist
