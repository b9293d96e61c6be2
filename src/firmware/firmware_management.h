#pragma once
// The logic of the Firmware tab, kept for the life of the application so that a rebuilt tab finds an
// update still running: the maintenance commands (reboot, factory reset, USB drive mode, formatting the
// logging storage) and the firmware update, from the checks on the chosen file to the worker thread
// that hands the logger link over to the updater and takes it back. The tab only asks the questions
// (confirmations, the file chooser) and shows the state published here.
#include "firmware/firmware_updaters.h"
#include "config/version_config.h"
#include "util/frame_clock.h"
#include "util/listeners.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquist {

class LgxApi;
class UserPrefs;

struct FirmwareManagementOptions {
  // Where the file chooser starts (preference firmware_dir of section preferences); may be null.
  std::shared_ptr<UserPrefs> prefs;
  // Brings the logger link back after an update: the application's link restart, called on the GUI
  // thread. Without one the link searches for the logger again on its current transport.
  std::function<void()> restart_comms;
  UpdaterEnvironment environment;
  FrameClock* clock = nullptr;    // by default frame_clock()
  double connection_stop_delay = 5;  // seconds waited after the link is shut down
  // Makes the updater of a processor family; by default make_firmware_updater.
  std::function<std::unique_ptr<FirmwareUpdater>(const std::string& family, UpdaterEnvironment env)> updater_factory;
};

// What the update needs of the logger: the processor family of its model, the extension of its
// firmware files and its friendly name.
struct FirmwareTarget {
  std::string family;
  std::string extension;
  std::string friendly_name;
};

class FirmwareManagementController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY busy_changed)
  Q_PROPERTY(QString message READ message NOTIFY message_changed)
  Q_PROPERTY(double percent READ percent NOTIFY percent_changed)
  Q_PROPERTY(QString percent_text READ percent_text NOTIFY percent_changed)

 public:
  static constexpr int RESET_DELAY = 1000;  // ms, passed with the reset into the bootloader
  static constexpr double CONNECTION_STOP_DELAY = 5;
  static inline const QString FIRMWARE_UPDATE_ADVISORY = QStringLiteral("Firmware updates are supported via Windows, MacOS, or Linux");
  static inline const QString NOT_CONNECTED =
      QStringLiteral("Not connected \u2013 please connect your device to continue");
  // Confirmations the tab asks before a command (title, text).
  static inline const QString FACTORY_RESET_TITLE = QStringLiteral("Warning");
  static inline const QString FACTORY_RESET_TEXT =
      QStringLiteral("This will reset your device to factory defaults.\r\n\r\nAre you certain?");
  static inline const QString USB_DRIVE_TITLE = QStringLiteral("Switching to USB drive mode");
  static inline const QString USB_DRIVE_TEXT = QStringLiteral(
      "Ensure the system is not broadcasting real-time telemetry before switching to to USB drive mode.\r\n\r\n"
      "When you're done, power cycle your device to restore normal operation. Continue?");
  static inline const QString FORMAT_TITLE = QStringLiteral("Warning");
  static inline const QString FORMAT_TEXT = QStringLiteral(
      "This will format your device's flash memory used for logging and cached data. Your firmware and device "
      "configuration will not be affected.\r\n\r\nContinue?");
  static inline const QString UPDATE_TITLE = QStringLiteral("Ready to update firmware");
  static inline const QString UPDATE_TEXT =
      QStringLiteral("Please ensure your configuration is saved and backed up before continuing\n");
  static inline const QString UNKNOWN_NAME_TITLE = QStringLiteral("Warning");
  static inline const QString UNKNOWN_NAME_TEXT = QStringLiteral(
      "Could not detect current firmware version for compatibility check.\n\n"
      "Continuing and writing incompatible firmware may damage your device. Are you sure?");
  static inline const QString CHOOSER_TITLE = QStringLiteral("Load Firmware");
  // Asked when the application is to quit while an update runs.
  static inline const QString QUIT_TITLE = QStringLiteral("Firmware update in progress");
  static inline const QString QUIT_TEXT = QStringLiteral(
      "Quitting now stops the firmware update and may leave your device unable to start until it is updated "
      "again. Quit anyway?");
  // Help bubbles of the USB drive and format commands.
  static inline const QString MSC_MODE_HELP = QStringLiteral("msc_mode");
  static inline const QString FORMAT_HELP = QStringLiteral("format_flash_storage");

  // The answer to a chosen firmware file.
  enum class FileCheck {
    NoFile,          // shown: popup "Error" / "No firmware file selected"
    WrongExtension,  // shown: toast "Please select a firmware file"
    Incompatible,    // shown: popup "Cannot update firmware" / ...
    NameUnknown,     // the tab confirms UNKNOWN_NAME_TEXT, then calls start_update
    Compatible,      // the tab calls start_update
  };
  Q_ENUM(FileCheck)

  FirmwareManagementController(LgxApi& api, FirmwareManagementOptions options = {}, QObject* parent = nullptr);
  // Stops a running update at its next step and waits for its thread.
  ~FirmwareManagementController() override;

  // GUI thread.
  bool busy() const { return busy_; }
  QString message() const { return message_; }
  double percent() const { return percent_; }
  QString percent_text() const { return percent_text_; }
  // Decided by the link the tab is built on: a wireless link (or none) shows the advisory instead.
  Q_INVOKABLE bool is_firmware_update_supported() const;

  // ---- maintenance commands: each first checks the link ----
  // True with a connected logger; otherwise the toast NOT_CONNECTED. False while an update runs.
  Q_INVOKABLE bool require_connection();
  Q_INVOKABLE void reboot();
  Q_INVOKABLE void factory_reset();
  Q_INVOKABLE void enable_usb_drive_mode();
  // Shows "Formatting flash storage..." and then its outcome.
  Q_INVOKABLE void format_flash_storage();
  // Clears the progress message and the percentage label.
  Q_INVOKABLE void clear_progress();
  // Clears both and sets the bar to 0.
  void reset_progress();

  // ---- firmware update ----
  // The logger's family and extension, from the version the link reported; none (with the popup
  // "Error" / "Could not detect firmware type, check your device") when either is unknown.
  std::optional<FirmwareTarget> firmware_target();
  // Where the file chooser starts.
  std::string firmware_dir() const;
  FileCheck check_firmware_file(const std::string& path);
  // Stores the file's folder and starts the updater on a worker thread; false (and nothing started)
  // while another update runs or when the logger's family is unknown.
  bool start_update(const std::string& path);

  Q_INVOKABLE QString firmware_extension_filter();  // "*.ihex" or "*.bin"; "" when unknown
  // The same for QML: the FileCheck as a number, and the start.
  Q_INVOKABLE int check_chosen_file(const QString& path) { return static_cast<int>(check_firmware_file(path.toStdString())); }
  Q_INVOKABLE bool start_update_with(const QString& path) { return start_update(path.toStdString()); }

 signals:
  void busy_changed();
  void message_changed();
  void percent_changed();
  // What the commands started on the tab answer (the tab shows them).
  void toast(const QString& text);
  void alert(const QString& title, const QString& text);
  // What a running update reports itself (its failure): the update outlives the tab and the screen, so
  // the application shows it on whatever screen is shown.
  void update_alert(const QString& title, const QString& text);

 private:
  std::optional<VersionConfig> reported_version() const;
  // Display changes from the worker: posted to the GUI thread on the next frame, dropped once the
  // controller is gone.
  void post(std::function<void(FirmwareManagementController&)> fn);
  void set_message(const QString& text);
  void set_percent(double value);
  void set_busy(bool busy);
  void stop_connection();
  void start_connection();

  LgxApi& api_;
  FirmwareManagementOptions options_;
  FrameClock& clock_;
  std::shared_ptr<FirmwareManagementController*> life_;
  ListenerHandle connect_listener_{};
  // The last version the link reported; shared with the link's connect listener.
  struct VersionMemo {
    std::mutex mutex;
    std::optional<VersionConfig> version;
  };
  std::shared_ptr<VersionMemo> last_version_ = std::make_shared<VersionMemo>();

  bool busy_ = false;
  QString message_;
  double percent_ = 0;
  QString percent_text_;
  std::thread worker_;
  std::shared_ptr<ThreadEvent> cancel_;
};

}  // namespace velquist
