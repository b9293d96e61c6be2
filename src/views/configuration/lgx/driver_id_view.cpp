/*
 * Edits the driver identification section of a logger configuration in place, through the pointer
 * taken in on_config_updated. Until that call the switches change only what is shown, and no
 * device can be added or deleted. Each recorded edit marks the section stale before on_modified
 * goes out. A device passes from the scanner's signal into the list, which devices() reads afresh.
 */
#include "views/configuration/lgx/driver_id_view.h"

#include "views/configuration/lgx/config_view_ui.h"

namespace velquist {

DriverIdView::DriverIdView(ConfigViewKeywords keywords, ConfigViewUi* ui, QObject* parent)
    : BaseConfigView(std::move(keywords), parent), ui_(ui) {
  if (ui_) ui_->help_popup("driverid_intro", TARGET, QStringLiteral("right_mid"), 0.5);
}

QVariantList DriverIdView::devices() const {
  QVariantList rows;
  if (!config_) return rows;
  int n = 0;
  for (const auto& d : config_->driver_devices) {
    rows << QVariantMap{{"index", ++n}, {"name", QString::fromStdString(d.name)}, {"bt_id", QString::fromStdString(d.id)}};
  }
  return rows;
}

void DriverIdView::on_config_updated(LgxConfig& config) {
  // Only a pointer into config is kept, so config must outlive its use here. The flag stays false
  // while the signals go out, so a control writing back is not taken for an edit; config_ is set
  // before devices_changed because devices() reads it.
  view_loaded_ = false;
  driverid_enabled_ = config.driver_id_config.driverid_enabled;
  heartrate_enabled_ = config.driver_id_config.heartrate_enabled;
  emit switches_changed();
  config_ = &config.driver_id_config;
  emit devices_changed();
  view_loaded_ = true;
}

void DriverIdView::set_driverid_enabled(bool on) {
  if (on == driverid_enabled_) return;
  driverid_enabled_ = on;
  // Heart rate cannot stay on without driver identification: with both on, switching this off
  // clears both, here and in the section.
  if (!on) heartrate_enabled_ = false;
  emit switches_changed();
  if (!view_loaded_ || !config_) return;
  config_->driverid_enabled = on;
  if (!on) config_->heartrate_enabled = false;
  config_->set_stale(true);
  emit on_modified();
}

void DriverIdView::set_heartrate_enabled(bool on) {
  if (on == heartrate_enabled_) return;
  heartrate_enabled_ = on;
  // The reverse of the rule above; switching heart rate off leaves driver identification as it
  // was.
  if (on) driverid_enabled_ = true;
  emit switches_changed();
  if (!view_loaded_ || !config_) return;
  config_->heartrate_enabled = on;
  if (on) config_->driverid_enabled = true;
  config_->set_stale(true);
  emit on_modified();
}

void DriverIdView::register_device() {
  close_dialog();
  scanner_ = new DriverBluetoothDeviceSelection(vq_api(), ui_, this);
  scanner_->set_base_dir(base_dir());
  connect(scanner_, &BluetoothDeviceSelection::on_device_selected, this, &DriverIdView::on_device_selected);
  emit scanner_changed();
}

void DriverIdView::close_dialog() {
  if (!scanner_) return;
  // Replies still on their way find the scanner dismissed; it goes with the tab or the next dialog.
  scanner_->set_dismissed();
  scanner_ = nullptr;
  emit scanner_changed();
}

void DriverIdView::on_device_selected(const QString& bt_id, const QString& name) {
  if (!config_) return;
  for (const auto& d : config_->driver_devices) {
    if (QString::fromStdString(d.id) == bt_id) {
      // Returning here leaves the dialog open, so another device can be picked.
      if (ui_) ui_->toast("Whoops, you already registered this device!");
      return;
    }
  }
  close_dialog();
  BluetoothDevice device;
  device.id = bt_id.toStdString();
  device.name = name.toStdString();
  config_->driver_devices.push_back(device);
  emit devices_changed();
  config_->set_stale(true);
  emit on_modified();
}

void DriverIdView::delete_driver_device(int index) {
  if (!ui_) return;
  QPointer<DriverIdView> self(this);
  ui_->confirm_popup("Confirm", "Delete driver device?", [self, index](bool ok) {
    if (!ok || !self || !self->config_) return;
    auto& list = self->config_->driver_devices;
    // index counts from 0, unlike the row numbers of devices(): of two devices, 1 deletes the
    // second and 2 does nothing. It is checked on the answer, since the list may have changed
    // meanwhile.
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + index);
    emit self->devices_changed();
    self->config_->set_stale(true);
    emit self->on_modified();
  });
}

}  // namespace velquist
