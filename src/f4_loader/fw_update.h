#pragma once
// Writing an Intel HEX image into an STM32-based logger whose bootloader runs on a serial port: find the
// port whose bootloader answers, then flash the image in chunks of 64 words, verify it and start it.
#include "comms/serial/serial_connection.h"
#include "f4_loader/xbvc.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velquist {

// The bootloader endpoint over a serial port: 115200 baud, 8 data bits, no parity, one stop bit.
class XBVCSerialEP : public xbvc::XBVCEdgePoint {
 public:
  explicit XBVCSerialEP(std::string port, int timeout_ms = DEFAULT_TIMEOUT_MS);
  ~XBVCSerialEP() override;

  static constexpr int BAUD_RATE = 115200;

  // Opens the port; throws PortNotOpenException or SerialPortError.
  void connect() override;
  // Closes the port, ignoring failures (also when it was never opened).
  void disconnect() override;

 protected:
  std::string _read(std::size_t n) override;
  void _write(std::string_view bytes) override;

 private:
  std::string port_;
  SerialConnection connection_;
};

// A failed firmware update; the text is shown to the user.
class FirmwareUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FwUpdater {
 public:
  static constexpr const char* VERSION = "0.3.3a";
  static constexpr int ENDPOINT_TIMEOUT_MS = 1000;
  static constexpr std::size_t CHUNK_WORDS = xbvc::FLASH_COMMAND_WORDS;
  // The version named when a bootloader answers the ping but not the version query.
  static constexpr const char* UNKNOWN_VERSION = "<=0.1.2";

  using EndpointFactory = std::function<std::unique_ptr<xbvc::XBVCEdgePoint>(const std::string& port, int timeout_ms)>;

  struct Options {
    // Receives each log line ("FwUpdater: " and the text); without one the lines go to standard output.
    std::function<void(const std::string&)> logger;
    SerialPortLister lister = system_serial_ports;
    // Asked before the listed ports (and not again among them): the port the logger was connected on,
    // where its bootloader comes up, which the system's list may not name.
    std::optional<std::string> first_port;
    EndpointFactory endpoint_factory;  // by default an XBVCSerialEP
    int timeout_ms = ENDPOINT_TIMEOUT_MS;
    // Asked between chunks: true ends the update with an error (the application is quitting).
    std::function<bool()> cancelled;
  };

  explicit FwUpdater(Options options);

  void register_progress_callback(std::function<void(double)> callback);

  // The device path of the first port whose bootloader answers a ping (first_port, then the listed ones),
  // or none.
  std::optional<std::string> scan_for_device();
  // Writes, verifies and starts the image; throws FirmwareUpdateError (or the reader's IHexError).
  void update_firmware(const std::string& filepath, const std::string& port);

 private:
  void log(const std::string& text) const;
  std::unique_ptr<xbvc::XBVCEdgePoint> make_endpoint(const std::string& port) const;
  std::optional<xbvc::Message> ask_port(const std::string& port, std::uint32_t command, std::uint32_t reply) const;
  void end_logger_line(const std::string& port) const;
  void progress(double percent) const;

  Options options_;
  std::function<void(double)> progress_callback_;
};

}  // namespace velquist
