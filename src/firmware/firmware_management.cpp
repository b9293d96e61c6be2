/*
 * Runs the maintenance commands of a connected logger and its firmware update, and keeps the
 * message, percentage and busy flag for the display. start_update chooses an updater by processor
 * family and runs it on worker_. What the worker reports reaches the display state through post,
 * which runs it on a later frame if the controller still exists. The busy flag holds off
 * maintenance commands and a second update until the worker's last post clears it. last_version_
 * is shared with the connect listener under its mutex and lets an update find its target while no
 * logger answers.
 */
#include "firmware/firmware_management.h"

#include "api/lgxapi.h"
#include "settings/user_prefs.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <QPointer>

#include <cmath>
#include <filesystem>

namespace velquist {

namespace {
constexpr const char* kPreferences = "preferences";
constexpr const char* kFirmwareDir = "firmware_dir";
}  // namespace

// clock_ is chosen from options_, as the parameter has been moved from by then; options_ must
// therefore stay declared before clock_ in the class.
FirmwareManagementController::FirmwareManagementController(LgxApi& api, FirmwareManagementOptions options, QObject* parent)
    : QObject(parent),
      api_(api),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : frame_clock()),
      life_(std::make_shared<FirmwareManagementController*>(this)) {
  if (!options_.updater_factory) options_.updater_factory = make_firmware_updater;
  // The listener below hears only of later connections, so a logger already connected is noted
  // here.
  last_version_->version = api_.connected_version();
  // Remember every logger the link finds, so that an update can be tried again while the logger sits
  // in its bootloader after a failed one.
  connect_listener_ = api_.add_connect_listener([memo = last_version_, &api] {
    // The listener captures the memo and the api but not the controller. When no version is known
    // the older one is kept.
    if (auto v = api.connected_version()) {
      std::lock_guard lock(memo->mutex);
      memo->version = std::move(v);
    }
  });
}

FirmwareManagementController::~FirmwareManagementController() {
  try {
    api_.remove_connect_listener(connect_listener_);
  } catch (const std::exception&) {
    // already gone with the link's listeners
  }
  // The event is the one the updater was given. The join must come before life_ is cleared and the
  // members go, because the worker still uses this object; it blocks until the updater returns.
  if (cancel_) cancel_->set();
  if (worker_.joinable()) worker_.join();
  // Posted display changes that run later find the controller gone.
  *life_ = nullptr;
}

bool FirmwareManagementController::is_firmware_update_supported() const { return api_.is_firmware_update_supported(); }

std::optional<VersionConfig> FirmwareManagementController::reported_version() const {
  // The live version wins; the remembered one serves a logger that sits in its bootloader.
  if (auto v = api_.connected_version()) return v;
  std::lock_guard lock(last_version_->mutex);
  return last_version_->version;
}

// ---------------------------------------------------------------- display state

void FirmwareManagementController::post(std::function<void(FirmwareManagementController&)> fn) {
  // The weak pointer covers a controller that is fully gone, the null check one whose destructor
  // has already run its body. No lock guards the pointer, so frames must run on the thread that
  // destroys the controller.
  std::weak_ptr<FirmwareManagementController*> life = life_;
  clock_.next_frame([life, fn = std::move(fn)](double) {
    auto l = life.lock();
    if (l && *l) fn(**l);
  });
}

void FirmwareManagementController::set_message(const QString& text) {
  if (message_ == text) return;
  message_ = text;
  emit message_changed();
}

// The text is rounded down, so 99.9 shows as 99% and 100% appears only when it is reached.
// percent_ keeps the fraction.
void FirmwareManagementController::set_percent(double value) {
  percent_ = value;
  percent_text_ = QString::number(static_cast<long long>(std::floor(value))) + "%";
  emit percent_changed();
}

// Leaves percent_ at its last value; reset_progress is the one that sets it to 0.
void FirmwareManagementController::clear_progress() {
  set_message(QString());
  percent_text_.clear();
  emit percent_changed();
}

void FirmwareManagementController::reset_progress() {
  percent_ = 0;
  clear_progress();
}

void FirmwareManagementController::set_busy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busy_changed();
}

// ---------------------------------------------------------------- maintenance commands

bool FirmwareManagementController::require_connection() {
  // Refuses silently during an update, whereas a missing connection is told to the user.
  if (busy_) return false;  // the link belongs to the update
  if (api_.connected()) return true;
  emit toast(NOT_CONNECTED);
  return false;
}

void FirmwareManagementController::reboot() {
  if (!require_connection()) return;
  try {
    api_.resetDevice();
  } catch (const std::exception& e) {
    vlog::error("FirmwareManagementView: Error rebooting device: {}", e.what());
  }
}

void FirmwareManagementController::factory_reset() {
  if (!require_connection()) return;
  try {
    api_.resetFactoryDefaults();
  } catch (const std::exception& e) {
    vlog::error("FirmwareManagementView: Error resetting device to factory defaults: {}", e.what());
  }
}

void FirmwareManagementController::enable_usb_drive_mode() {
  if (!require_connection()) return;
  try {
    api_.enable_msc_mode();
  } catch (const std::exception& e) {
    vlog::error("FirmwareManagementView: Error switching to USB drive mode: {}", e.what());
  }
}

void FirmwareManagementController::format_flash_storage() {
  if (!require_connection()) return;
  set_message("Formatting flash storage...");
  // The result arrives through callbacks, possibly after the controller is destroyed; QPointer is
  // null by then and they do nothing.
  QPointer<FirmwareManagementController> self(this);
  api_.format_flash_storage(
      [self](const Json&) {
        if (self) self->set_message("Formatting flash storage... success");
      },
      [self](const std::string& detail) {
        if (!self) return;
        // Takes the "Formatting" text away, which would otherwise stay up after the failure.
        self->set_message(QString());
        emit self->alert("Failed", "Failed to format drive " + QString::fromStdString(detail));
      });
}

// ---------------------------------------------------------------- firmware update

std::optional<FirmwareTarget> FirmwareManagementController::firmware_target() {
  // No known version, a processor_arch that throws and a family without an entry all leave the
  // extension empty and end in the same alert.
  FirmwareTarget target;
  auto version = reported_version();
  if (version) {
    target.friendly_name = version->friendlyName;
    try {
      target.family = version->processor_arch();
    } catch (const std::exception&) {
      target.family.clear();
    }
    auto it = FIRMWARE_EXTENSIONS().find(target.family);
    if (it != FIRMWARE_EXTENSIONS().end()) target.extension = it->second;
  }
  if (target.extension.empty()) {
    vlog::error("FirmwareManagementView: Could not detect firmware extension for arch {}", target.family);
    emit alert("Error", "Could not detect firmware type, check your device");
    return std::nullopt;
  }
  return target;
}

// An unknown target gives an empty filter and has already raised the alert of firmware_target.
QString FirmwareManagementController::firmware_extension_filter() {
  auto target = firmware_target();
  return target ? QString::fromStdString("*." + target->extension) : QString();
}

// No preferences, no stored folder and a failed read all give an empty string.
std::string FirmwareManagementController::firmware_dir() const {
  if (!options_.prefs) return {};
  try {
    return options_.prefs->get_pref(kPreferences, kFirmwareDir, "");
  } catch (const std::exception&) {
    return {};
  }
}

// The extension is compared before the name, so a file of the wrong kind gets a toast and not the
// incompatibility alert. NoFile also stands for an unknown target.
FirmwareManagementController::FileCheck FirmwareManagementController::check_firmware_file(const std::string& path) {
  if (path.empty()) {
    emit alert("Error", "No firmware file selected");
    return FileCheck::NoFile;
  }
  auto target = firmware_target();
  if (!target) return FileCheck::NoFile;
  if (firmware_file_extension(path) != target->extension) {
    emit toast("Please select a firmware file");
    return FileCheck::WrongExtension;
  }
  // Without a name compatibility cannot be judged; nothing is shown, and the caller has to decide.
  if (target->friendly_name.empty()) return FileCheck::NameUnknown;
  if (is_compatible_firmware(target->friendly_name, path)) return FileCheck::Compatible;
  emit alert("Cannot update firmware",
             "Incompatible firmware selected.\r\n\r\nPlease download the correct firmware for your system and try again");
  return FileCheck::Incompatible;
}

// True means only that the worker was started; the outcome comes through the signals. The file is
// not checked here, check_firmware_file does that.
bool FirmwareManagementController::start_update(const std::string& path) {
  if (busy_) {
    vlog::warning("FirmwareManagementView: an update is already running");
    return false;
  }
  auto target = firmware_target();
  if (!target) return false;
  if (options_.prefs) {
    try {
      options_.prefs->set_pref(kPreferences, kFirmwareDir, std::filesystem::path(path).parent_path().string());
    } catch (const std::exception& e) {
      vlog::warning("FirmwareManagementView: could not store firmware_dir: {}", e.what());
    }
  }
  // Needed even though busy_ is false: the thread may still be finishing, and assigning to a
  // joinable std::thread ends the program.
  if (worker_.joinable()) worker_.join();  // the previous update has posted its end already

  // A copy, so the port and cancel event of this run do not stay in options_ for the next. A
  // logger_port set in the options takes precedence, and over a wireless link none is filled in.
  UpdaterEnvironment env = options_.environment;
  // The port the logger is on now, read before the link goes: its bootloader comes up there.
  if (!env.logger_port && !api_.is_wireless_connection()) env.logger_port = api_.last_found_device();
  env.cancel = std::make_shared<ThreadEvent>();
  cancel_ = env.cancel;
  auto updater = options_.updater_factory(target->family, env);
  if (!updater) {
    emit alert("Error", "Could not detect firmware type, check your device");
    return false;
  }
  // Set only once an updater exists, so a failed start does not leave the controller busy.
  set_busy(true);
  clear_progress();

  UpdaterCallbacks cb;
  // The callbacks may hold this because the destructor joins the worker before the object goes.
  cb.message = [this](const std::string& text) {
    post([text = QString::fromStdString(text)](FirmwareManagementController& c) { c.set_message(text); });
  };
  cb.percent = [this](double value) {
    post([value](FirmwareManagementController& c) { c.set_percent(value); });
  };
  cb.alert = [this](const std::string& title, const std::string& text) {
    post([title = QString::fromStdString(title), text = QString::fromStdString(text)](FirmwareManagementController& c) {
      emit c.update_alert(title, text);
    });
  };
  cb.stop_connection = [this] { stop_connection(); };
  cb.start_connection = [this] { start_connection(); };

  worker_ = std::thread([this, updater = std::move(updater), path, cb] {
    updater->update(path, cb);
    // Posted after update has returned, so the controller stays busy through everything the
    // updater does, the link restart included if it asks for one.
    post([](FirmwareManagementController& c) { c.set_busy(false); });
    safe_thread_exit();
  });
  return true;
}

// ---------------------------------------------------------------- link hand-over (worker thread)

void FirmwareManagementController::stop_connection() {
  vlog::info("FirmwareManagementView: Disabling Velquist Communications");
  // Recovery goes off first, or it could bring the link back while it is being shut down. The
  // reset needs the link and so comes before shutdown_comms; a failure of either is logged and the
  // remaining steps still run.
  api_.disable_autorecover();
  try {
    api_.resetDevice(true, RESET_DELAY);
  } catch (const std::exception& e) {
    vlog::error("FirmwareManagementView: Error resetting device into bootloader mode: {}", e.what());
  }
  try {
    api_.shutdown_comms();
  } catch (const std::exception& e) {
    vlog::error("FirmwareManagementView: Error shutting down comms: {}", e.what());
  }
  // Waits on the cancel event instead of sleeping, so that the destructor can cut the delay short.
  if (cancel_) cancel_->wait(options_.connection_stop_delay);
}

void FirmwareManagementController::start_connection() {
  vlog::info("FirmwareManagementView: Re-enabling Velquist Communications");
  api_.enable_autorecover();
  if (options_.restart_comms) {
    // The application restarts its link on the GUI thread.
    post([](FirmwareManagementController& c) { c.options_.restart_comms(); });
  } else {
    api_.run_auto_detect();
  }
}

}  // namespace velquist
