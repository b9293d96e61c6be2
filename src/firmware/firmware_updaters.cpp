/*
 * Carries a firmware image from a file into an STM32 or ESP32 logger, with the helpers that filter
 * ports and judge file names. Both update() methods take the same path: check the image, take the
 * link down, scan up to PORT_RETRIES times for a bootloader, write, pause, bring the link back. An
 * error anywhere on it becomes an exception that ends in fail(), where the local link_down tells
 * whether there is a link to restore. The cancel event in env_ is shared with the caller and
 * tested between steps, so a cancelled update leaves by the same route as a failed one.
 */
#include "firmware/firmware_updaters.h"

#include "ihextools/ihextools.h"
#include "util/log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace velquist {

namespace {

std::string lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for the negative values a signed
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string file_name(const std::string& path) {
  // Both separators count on every platform: "C:\fw\a.bin" and "/fw/a.bin" both give "a.bin", and
  // a path ending in a separator gives "".
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_ports(const std::vector<std::string>& ports) {
  std::string out = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) out += (i ? ", " : "") + ports[i];
  return out + "]";
}

std::string read_image(const std::string& path) {
  // Binary mode keeps line-end translation from altering image bytes. An empty file is no error
  // here: it comes back as an empty string, which the ESP32 updater rejects.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FirmwareUpdateError("Could not open firmware file " + path);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FirmwareUpdateError("Could not read firmware file " + path);
  return bytes.str();
}

}  // namespace

PortPlatform current_port_platform() {
#if defined(__APPLE__)
  return PortPlatform::MacOS;
#elif defined(__linux__) && !defined(__ANDROID__)
  return PortPlatform::Linux;
#else
  return PortPlatform::Other;
#endif
}

std::vector<std::string> get_com_ports_by_platform(const std::vector<SerialPortEntry>& ports, PortPlatform platform) {
  std::vector<std::string> out;
  auto starts = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };
  switch (platform) {
    case PortPlatform::Linux:
      for (const auto& p : ports) {
        if (starts(p.device, "/dev/ttyACM") || starts(p.device, "/dev/ttyUSB")) out.push_back(p.device);
      }
      break;
    case PortPlatform::MacOS: {
      static const char* const dropped[] = {"bluetooth", "blt", "incoming", "wireless"};
      std::vector<std::string> cu, tty;
      for (const auto& p : ports) {
        // The fields are joined with line breaks so that a dropped word cannot match across the
        // end of one field and the start of the next.
        const std::string text = lower(p.device + "\n" + p.description + "\n" + p.name);
        if (std::any_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return text.find(d) != std::string::npos; })) {
          continue;
        }
        if (starts(p.device, "/dev/cu.")) {
          cu.push_back(p.device);
        } else if (starts(p.device, "/dev/tty.")) {
          tty.push_back(p.device);
        }
      }
      // Callout devices go ahead of the tty ones because the ESP32 updater tries ports in list
      // order; within each group the system's order stays.
      out = std::move(cu);
      out.insert(out.end(), tty.begin(), tty.end());
      break;
    }
    case PortPlatform::Other:
      for (const auto& p : ports) out.push_back(p.device);
      break;
  }
  return out;
}

const std::map<std::string, std::string>& FIRMWARE_EXTENSIONS() {
  static const std::map<std::string, std::string> table = {{"STM32", "ihex"}, {"ESP32", "bin"}};
  return table;
}

// Looks only at the file name, so a dot in a folder does not count: "/fw.v2/image" gives "" and
// "/fw/A.IHEX" gives "ihex".
std::string firmware_file_extension(const std::string& path) {
  const std::string name = file_name(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : lower(name.substr(dot + 1));
}

std::string strip_to_alphanumeric(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

// Stripping makes separators irrelevant: "Pod 2" becomes "Pod2", which is found in "Pod2v1bin"
// from "Pod-2_v1.bin". A friendly name without ASCII letters or digits strips to "" and matches
// every file, so an unknown name has to be handled before this call.
bool is_compatible_firmware(const std::string& friendly_name, const std::string& path) {
  return strip_to_alphanumeric(file_name(path)).find(strip_to_alphanumeric(friendly_name)) != std::string::npos;
}

// The family must match exactly, letter case included; for another one the result is null, which
// the caller has to test.
std::unique_ptr<FirmwareUpdater> make_firmware_updater(const std::string& family, UpdaterEnvironment env) {
  if (family == "STM32") return std::make_unique<STM32_firmware_updater>(std::move(env));
  if (family == "ESP32") return std::make_unique<ESP32_firmware_updater>(std::move(env));
  return nullptr;
}

// ---------------------------------------------------------------- FirmwareUpdater

void FirmwareUpdater::check_cancelled() const {
  if (env_.cancel && env_.cancel->is_set()) throw FirmwareUpdateError("Firmware update cancelled");
}

// Sleeps on the cancel event when there is one, so setting it ends the wait early; the check
// afterwards turns that into an exception. Zero or negative seconds skip the sleep but still test
// for cancellation.
void FirmwareUpdater::wait(double seconds) const {
  if (env_.cancel) {
    if (seconds > 0) env_.cancel->wait(seconds);
  } else if (seconds > 0) {
    std::this_thread::sleep_for(to_duration(seconds));
  }
  check_cancelled();
}

void FirmwareUpdater::fail(const std::string& error, const UpdaterCallbacks& cb, bool link_down) const {
  vlog::error("FirmwareManagementView: Error loading firmware: {}", error);
  cb.message("Error");
  cb.alert("Error Loading", "Error loading firmware: " + error);
  // The link comes back after a failure too, unless the application is quitting.
  const bool cancelled = env_.cancel && env_.cancel->is_set();
  if (link_down && !cancelled) cb.start_connection();
}

// ---------------------------------------------------------------- STM32

void STM32_firmware_updater::update(const std::string& filename, const UpdaterCallbacks& cb) {
  bool link_down = false;
  try {
    cb.message("Initializing");
    // The whole image is checked before the logger leaves its firmware.
    if (ihextools::load_ihex(filename).get_u32_list().empty()) throw FirmwareUpdateError("The firmware image holds no data");
    check_cancelled();
    // Set before the call, so that a stop_connection that throws halfway still makes fail() bring
    // the link back.
    link_down = true;
    cb.stop_connection();
    check_cancelled();

    FwUpdater::Options options;
    options.logger = [](const std::string& line) { vlog::info("{}", line); };
    options.lister = env_.stm32_ports;
    options.first_port = env_.logger_port;
    options.endpoint_factory = env_.stm32_endpoint_factory;
    options.timeout_ms = env_.stm32_timeout_ms;
    // The lambda holds its own shared pointer to the event, so the event lives as long as the
    // options that carry it.
    options.cancelled = [cancel = env_.cancel] { return cancel && cancel->is_set(); };
    FwUpdater updater(std::move(options));
    updater.register_progress_callback(cb.percent);

    cb.message("Searching for bootloader");
    std::optional<std::string> port;
    // The wait follows every empty scan, the last included: at the default interval, five scans
    // without a bootloader spend 5 x 2 = 10 seconds waiting before the error.
    for (int scan = 0; scan < PORT_RETRIES && !port; ++scan) {
      port = updater.scan_for_device();
      if (!port) wait(env_.timings.STM32_SLEEP_POLL_INTERVAL);
    }
    if (!port) throw FirmwareUpdateError("Unable to locate bootloader");

    cb.message("Progress");
    updater.update_firmware(filename, *port);

    cb.message("Restarting");
    wait(env_.timings.RESTART_DELAY);
    cb.start_connection();
    cb.percent(100);
    cb.message("Complete");
  } catch (const std::exception& e) {
    fail(e.what(), cb, link_down);
  } catch (...) {
    // Takes what is not derived from std::exception; an exception that left the worker thread's
    // function would terminate the program.
    fail("unknown error", cb, link_down);
  }
}

// ---------------------------------------------------------------- ESP32

void ESP32_firmware_updater::update(const std::string& filename, const UpdaterCallbacks& cb) {
  bool link_down = false;
  try {
    cb.message("Initializing");
    const std::string image = read_image(filename);
    // The empty test must come first, as there is no first byte to compare otherwise. The cast
    // matters where char is signed: 0xE9 would read as -23 and never equal 233.
    if (image.empty() || static_cast<unsigned char>(image[0]) != IMAGE_MAGIC) {
      char text[128];
      std::snprintf(text, sizeof text, "Not an ESP32 firmware image (it does not begin with the byte 0x%02X)", IMAGE_MAGIC);
      throw FirmwareUpdateError(text);
    }
    check_cancelled();
    link_down = true;
    cb.stop_connection();
    cb.message("Searching for bootloader");
    wait(env_.timings.ESP32_SEARCH_DELAY);

    bool flashed = false;
    for (int scan = 0; scan < PORT_RETRIES && !flashed; ++scan) {
      // Only repeated scans pause here, since the first has just had ESP32_SEARCH_DELAY; five
      // scans make four pauses.
      if (scan > 0) wait(env_.timings.ESP32_SLEEP_POLL_INTERVAL);
      // The logger's own port first: its bootloader comes up there.
      std::vector<std::string> ports;
      if (env_.logger_port) ports.push_back(*env_.logger_port);
      try {
        for (auto& port : env_.esp32_ports ? env_.esp32_ports()
                                           : get_com_ports_by_platform(system_serial_port_entries(), current_port_platform())) {
          // Keeps the logger's port from being tried twice in one scan. With no logger port set,
          // the comparison is true for every listed port and all are kept.
          if (port != env_.logger_port) ports.push_back(std::move(port));
        }
      } catch (const std::exception& e) {
        // A failed listing does not end the update: the logger's own port, if known, is still
        // tried, and the next scan lists again.
        vlog::warning("ESP32_firmware_updater: listing serial ports failed: {}", e.what());
      }
      vlog::info("ESP32_firmware_updater: Scanning available ports {}", join_ports(ports));
      for (const auto& port : ports) {
        // Stands outside the inner try, which would otherwise take the cancellation for a port
        // without a bootloader and go on.
        check_cancelled();
        vlog::info("ESP32_firmware_updater: Trying to detect bootloader on port {}", port);
        std::unique_ptr<esp32::Esp32Rom> rom;
        // Only detection is guarded here. Once a bootloader has answered, an error while writing
        // goes to the outer catch and ends the update instead of moving on to another port.
        try {
          rom = esp32::Esp32Rom::detect(port, env_.esp32_options);
        } catch (const std::exception& e) {
          vlog::info("ESP32_firmware_updater: Bootloader not found on {}", port);
          vlog::debug("ESP32_firmware_updater: {}", e.what());
          continue;
        }
        cb.message("Found bootloader");
        vlog::info("ESP32_firmware_updater: Detected bootloader on port {} : {}", port, rom->describe_chip());
        esp32::Esp32Rom& flasher = rom->run_stub();
        const std::size_t n = image.size();
        vlog::info("ESP32_firmware_updater: Firmware length {}", n);
        flasher.flash_begin(n, FLASH_BEGIN);
        cb.message("Progress");
        std::uint32_t seq = 0;
        for (std::size_t offset = 0; offset < n; offset += BLOCK_SIZE, ++seq) {
          check_cancelled();
          std::string block = image.substr(offset, BLOCK_SIZE);
          const std::size_t length = block.size();
          // The last block is filled up with 0xFF, the value of erased flash. The length was taken
          // before, so progress counts image bytes only: an image of 2.5 blocks is sent as seq 0
          // to 2 and reports 40, 80 and 100 percent.
          block.resize(BLOCK_SIZE, '\xFF');
          flasher.flash_block(block, seq);
          cb.percent(static_cast<double>(offset + length) / static_cast<double>(n) * 100.0);
        }
        flasher.flash_finish();
        flasher.hard_reset();
        rom->close();
        // The break leaves only the port loop; this flag also ends the scans.
        flashed = true;
        break;
      }
    }
    if (!flashed) {
      throw FirmwareUpdateError("Could not detect bootloader. Ensure the device is plugged into USB and bootloader is active");
    }
    vlog::info("ESP32_firmware_updater: Flashing complete, sending reset");
    wait(env_.timings.RESTART_DELAY);
    cb.start_connection();
    cb.percent(100);
    cb.message("Complete - power cycle to reconnect");
  } catch (const std::exception& e) {
    fail(e.what(), cb, link_down);
  } catch (...) {
    fail("unknown error", cb, link_down);
  }
}

}  // namespace velquist
