#pragma once
// The two firmware updaters, picked by the processor family of the logger's model. Each runs a whole
// update on the calling worker thread: it checks the image, takes the logger link down (the logger is
// reset into its bootloader), finds the bootloader on a serial port, writes the image with progress and
// brings the link back. Everything the user sees goes through the callbacks.
#include "comms/serial/serial_connection.h"
#include "f4_loader/fw_update.h"
#include "firmware/esp32_rom_flasher.h"
#include "util/sync.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// What an updater reports and calls while it runs (all from its worker thread).
struct UpdaterCallbacks {
  std::function<void(const std::string& text)> message;
  std::function<void(double percent)> percent;
  std::function<void(const std::string& title, const std::string& text)> alert;
  std::function<void()> stop_connection;
  std::function<void()> start_connection;
};

// Every wait of the updaters, in seconds; tests shorten them.
struct FirmwareUpdateTimings {
  double STM32_SLEEP_POLL_INTERVAL = 2;  // between scans that found nothing
  double ESP32_SLEEP_POLL_INTERVAL = 1;
  double RESTART_DELAY = 3;              // before the link is brought back
  double ESP32_SEARCH_DELAY = 3;         // before the first ESP32 scan
};

enum class PortPlatform { Linux, MacOS, Other };
PortPlatform current_port_platform();

// The candidate ports of the ESP32 updater among the listed ones: on Linux the USB serial devices, on
// macOS the callout and tty devices without the Bluetooth and wireless ones ("/dev/cu." first),
// elsewhere every port.
std::vector<std::string> get_com_ports_by_platform(const std::vector<SerialPortEntry>& ports, PortPlatform platform);

// What the updaters reach of the outside world; tests put fakes here.
struct UpdaterEnvironment {
  // The serial port the logger was connected on, asked before the listed ones: reset into its bootloader,
  // the logger brings that up there, and the system's list may not name the port (a port given by path).
  std::optional<std::string> logger_port;
  SerialPortLister stm32_ports = system_serial_ports;  // every listed port, unfiltered
  SerialPortLister esp32_ports;                        // by default get_com_ports_by_platform of the system's list
  FwUpdater::EndpointFactory stm32_endpoint_factory;   // by default the serial endpoint
  int stm32_timeout_ms = FwUpdater::ENDPOINT_TIMEOUT_MS;
  esp32::Esp32FlasherOptions esp32_options;
  FirmwareUpdateTimings timings;
  // Set when the application quits: waits end at once and the update stops at the next step.
  std::shared_ptr<ThreadEvent> cancel = std::make_shared<ThreadEvent>();
};

class FirmwareUpdater {
 public:
  static constexpr int PORT_RETRIES = 5;
  virtual ~FirmwareUpdater() = default;
  // Runs the whole update; never throws: a failure ends in the message "Error" and the alert
  // "Error Loading", and the link is brought back.
  virtual void update(const std::string& filename, const UpdaterCallbacks& callbacks) = 0;

 protected:
  explicit FirmwareUpdater(UpdaterEnvironment env) : env_(std::move(env)) {}
  // Waits unless the update was cancelled; throws when it was.
  void wait(double seconds) const;
  void check_cancelled() const;
  void fail(const std::string& error, const UpdaterCallbacks& callbacks, bool link_down) const;

  UpdaterEnvironment env_;
};

class STM32_firmware_updater : public FirmwareUpdater {
 public:
  explicit STM32_firmware_updater(UpdaterEnvironment env = {}) : FirmwareUpdater(std::move(env)) {}
  void update(const std::string& filename, const UpdaterCallbacks& callbacks) override;
};

class ESP32_firmware_updater : public FirmwareUpdater {
 public:
  static constexpr std::size_t BLOCK_SIZE = esp32::BLOCK_SIZE;
  static constexpr std::uint32_t FLASH_BEGIN = 0x10000;
  static constexpr int INITIAL_BAUDRATE = 115200;
  static constexpr unsigned char IMAGE_MAGIC = 0xE9;

  explicit ESP32_firmware_updater(UpdaterEnvironment env = {}) : FirmwareUpdater(std::move(env)) {}
  void update(const std::string& filename, const UpdaterCallbacks& callbacks) override;
};

// Family -> updater and family -> file extension.
std::unique_ptr<FirmwareUpdater> make_firmware_updater(const std::string& family, UpdaterEnvironment env);
const std::map<std::string, std::string>& FIRMWARE_EXTENSIONS();

// The text after the file name's last ".", lower-cased ("" without one).
std::string firmware_file_extension(const std::string& path);
// Only the ASCII letters and digits of the text.
std::string strip_to_alphanumeric(std::string_view text);
// Whether the file's name, stripped, contains the friendly name, stripped (letter case must match).
bool is_compatible_firmware(const std::string& friendly_name, const std::string& path);

}  // namespace velquist
