/*
 * Runs one Bluetooth scan through the logger and turns its reply into rows for the dialog. The
 * constructor schedules scan for the next frame; once the logger accepts, a timer of SCAN_TIMEOUT
 * leads to request_list, whose reply passes through on_list to show. Replies and timers can
 * outlive the dialog, so their callbacks hold a QPointer and test it before touching the object. A
 * failure at the list stage ends in show with an empty list, while a failure to start the scan
 * just stops the spinner and raises a toast.
 */
#include "views/configuration/lgx/bluetooth_device_scanner.h"

#include "api/lgxapi.h"
#include "util/whole_number.h"
#include "util/log.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <algorithm>
#include <limits>

namespace velquist {

namespace {

// A value that is not a string is kept as its JSON text, so an id sent as the number 17 becomes
// "17".
std::string text_of(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Takes true or a non-zero number as set. Text does not count: the string "true" gives false.
bool flag_of(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

}  // namespace

DetectedBluetoothDevice DetectedBluetoothDevice::from_reply(const Json& entry) {
  if (!entry.is_object()) throw std::invalid_argument("device entry is not an object");
  DetectedBluetoothDevice d;
  d.id = text_of(entry, "id");
  d.name = text_of(entry, "nm");
  d.has_heartrate = flag_of(entry, "hrm");
  d.is_tpms = flag_of(entry, "tpms");
  auto it = entry.find("rssi");
  if (it != entry.end() && it->is_number()) {
    const std::optional<int> rssi = json::as_whole_toward_zero<int>(*it);
    // The exception leaves on_list's loop, so one bad entry discards the whole list, not just that
    // device.
    if (!rssi) throw std::invalid_argument("device entry with an rssi out of range: " + it->dump());
    d.rssi = *rssi;
  }
  return d;
}

QString DetectedBluetoothDevice::signal_strength() const {
  // Zero has to be tested first, or it would pass the -50 test and read "Excellent". The bands
  // include their lower bound: -60 is "Good", -61 is "OK" and -91 is "Unusable".
  if (rssi == 0) return "Unknown";
  if (rssi >= -50) return "Excellent";
  if (rssi >= -60) return "Good";
  if (rssi >= -70) return "OK";
  if (rssi >= -80) return "Weak";
  if (rssi >= -90) return "Very Weak";
  return "Unusable";
}

void sort_by_signal(std::vector<DetectedBluetoothDevice>& devices) {
  auto key = [](const DetectedBluetoothDevice& d) {
    // Readings of -70, 0 and -40 sort as 0, -40, -70, because the unknown one gets the largest
    // key.
    return d.rssi == 0 ? std::numeric_limits<int>::max() : d.rssi;
  };
  std::stable_sort(devices.begin(), devices.end(),
                   [&](const DetectedBluetoothDevice& a, const DetectedBluetoothDevice& b) { return key(a) > key(b); });
}

BluetoothDeviceSelection::BluetoothDeviceSelection(LgxApi* vq_api, ConfigViewUi* ui, QString help_id,
                                                   QString no_devices_toast, QObject* parent)
    : QObject(parent),
      api_(vq_api),
      ui_(ui),
      help_id_(std::move(help_id)),
      no_devices_toast_(std::move(no_devices_toast)) {
  QPointer<BluetoothDeviceSelection> self(this);
  // Waiting a frame lets the constructor return before the scan can raise a toast or a signal.
  events_.push_back(frame_clock().next_frame([self](double) {
    if (self) self->scan();
  }));
  if (!help_id_.isEmpty() && ui_) ui_->help_popup(help_id_, TARGET, QStringLiteral("right_mid"), 0.5);
}

BluetoothDeviceSelection::~BluetoothDeviceSelection() {
  // Fired events stay in events_, so this loop meets them as well as pending ones. Requests
  // already sent to the logger are not cancelled here; the QPointer in their callbacks covers
  // those.
  for (auto& e : events_) {
    if (e) e->cancel();
  }
}

// Call this before QML reads the images: both properties are CONSTANT, so a later change would not
// be noticed.
void BluetoothDeviceSelection::set_base_dir(const std::string& base_dir) {
  const QString dir = QString::fromStdString(base_dir) + "/resource/images/sensors/";
  heart_rate_image_ = QUrl::fromLocalFile(dir + "heart_rate_sensor.png");
  tpms_image_ = QUrl::fromLocalFile(dir + "tpms_sensor.png");
}

QVariantList BluetoothDeviceSelection::device_rows() const {
  QVariantList rows;
  for (const auto& d : devices_) {
    rows << QVariantMap{{"id", QString::fromStdString(d.id)},
                        {"name", QString::fromStdString(d.name)},
                        {"hrm", d.has_heartrate},
                        {"tpms", d.is_tpms},
                        {"signal", d.signal_strength()}};
  }
  return rows;
}

void BluetoothDeviceSelection::toast(const QString& text) {
  if (ui_) ui_->toast(text);
}

void BluetoothDeviceSelection::set_loading(bool on) {
  // Both on_list and show switch the spinner off; this test keeps the second call from raising the
  // signal again.
  if (on == loading_) return;
  loading_ = on;
  emit loading_changed();
}

void BluetoothDeviceSelection::scan() {
  if (!api_) return;
  QPointer<BluetoothDeviceSelection> self(this);
  api_->scan_bluetooth(
      SCAN_TIMEOUT,
      [self](const Json&) {
        if (!self) return;
        self->toast("Starting scan of bluetooth devices");
        self->set_loading(true);
        // The wait counts from the logger's acceptance, not from the request, and is as long as
        // the scan time passed to scan_bluetooth.
        self->events_.push_back(frame_clock().schedule_once(
            [self](double) {
              if (self) self->request_list();
            },
            SCAN_TIMEOUT));
      },
      [self](const std::string& error) {
        if (!self) return;
        // The spinner stops before the dismissed test, so loading_ is never left on by a closed
        // dialog.
        self->set_loading(false);
        if (self->dismissed_) return;
        self->toast(
            "Error starting the scan of Bluetooth devices - ensure your system is powered up and connected to the app");
        vlog::error("BluetoothDeviceSelection: error starting the scan: {}", error);
      });
}

void BluetoothDeviceSelection::request_list() {
  // The dialog may have been closed during the wait. No reply will follow in that case, so the
  // spinner has to be stopped here.
  if (dismissed_ || !api_) {
    set_loading(false);
    return;
  }
  QPointer<BluetoothDeviceSelection> self(this);
  api_->get_bluetooth_devices(
      [self](const Json& result) {
        if (self) self->on_list(result);
      },
      [self](const std::string& error) {
        if (!self) return;
        self->set_loading(false);
        if (self->dismissed_) return;
        self->toast(
            "Error getting list of detected Bluetooth devices - ensure your system is powered up and connected to the app");
        vlog::error("BluetoothDeviceSelection: error getting the device list: {}", error);
        // Clears the rows and also raises the no-devices toast, after the error toast above.
        self->show({});
      });
}

void BluetoothDeviceSelection::on_list(const Json& result) {
  set_loading(false);
  if (dismissed_) return;
  std::vector<DetectedBluetoothDevice> devices;
  try {
    // A reply without a list is an empty scan.
    auto it = result.is_object() ? result.find("btDevices") : result.end();
    if (result.is_object() && it != result.end() && !it->is_null()) {
      // A missing or null btDevices is an empty scan, but one of another type is reported as an
      // error.
      if (!it->is_array()) throw std::invalid_argument("btDevices is not a list");
      for (const Json& entry : *it) devices.push_back(DetectedBluetoothDevice::from_reply(entry));
    }
    sort_by_signal(devices);
  } catch (const std::exception& e) {
    toast("Error fetching list of Bluetooth devices");
    vlog::error("BluetoothDeviceSelection: error reading the device list: {}", e.what());
    // Drops the entries read before the failure, so a partial list is not shown.
    devices.clear();
  }
  QPointer<BluetoothDeviceSelection> self(this);
  // The lambda owns the list and is mutable so that it can move it on into show without a copy.
  events_.push_back(frame_clock().next_frame([self, devices = std::move(devices)](double) mutable {
    if (self) self->show(std::move(devices));
  }));
}

void BluetoothDeviceSelection::show(std::vector<DetectedBluetoothDevice> devices) {
  set_loading(false);
  devices_ = std::move(devices);
  // Set before the signal, since devices_changed is also what makes QML read devices_found and
  // empty_text again.
  devices_found_ = !devices_.empty();
  emit devices_changed();
  if (!devices_found_) toast(no_devices_toast_);
}

}  // namespace velquist
