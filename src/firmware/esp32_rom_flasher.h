#pragma once
// Writing a raw image into an ESP32 through its ROM serial bootloader: SLIP-framed command packets,
// reset into the bootloader by the DTR and RTS lines, sync, flash begin/data/end and a hard reset.
// Everything runs through the ROM's own commands; no flashing stub is uploaded.
//
// Command packet: 0x00, command, data length (u16), checksum (u32, data packets only), data.
// Response: 0x01, command, data length (u16), value (u32), data ending in the status bytes
// (status 0 = success, then the error code). All integers little-endian.
#include "comms/serial/serial_connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquist::esp32 {

// What ends a detection or a flash: no answer, a refused command, a chip that is no ESP32.
class Esp32FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- SLIP framing ----
inline constexpr char SLIP_END = '\xC0';
inline constexpr char SLIP_ESC = '\xDB';
inline constexpr char SLIP_ESC_END = '\xDC';
inline constexpr char SLIP_ESC_ESC = '\xDD';

// The packet between two 0xC0 bytes, with 0xC0 and 0xDB escaped.
std::string slip_encode(std::string_view packet);

// Collects packets from received bytes; bytes outside a packet (boot messages of the chip) are skipped.
class SlipReader {
 public:
  // Takes bytes, returns every packet they complete.
  std::vector<std::string> feed(std::string_view bytes);

 private:
  std::string packet_;
  bool in_packet_ = false;
  bool escape_ = false;
};

// ---- ROM commands ----
enum RomCommand : std::uint8_t {
  FLASH_BEGIN = 0x02,
  FLASH_DATA = 0x03,
  FLASH_END = 0x04,
  SYNC = 0x08,
  READ_REG = 0x0A,
  SPI_SET_PARAMS = 0x0B,
  SPI_ATTACH = 0x0D,
};

inline constexpr std::uint32_t CHIP_DETECT_MAGIC_REG = 0x40001000;
inline constexpr std::uint32_t ESP32_CHIP_MAGIC = 0x00F01D83;
inline constexpr std::uint8_t CHECKSUM_SEED = 0xEF;
// Data per flash packet the ROM takes; a block of the caller is sent as several packets.
inline constexpr std::size_t ROM_PACKET_SIZE = 0x400;
inline constexpr std::size_t BLOCK_SIZE = 0x4000;
inline constexpr std::uint32_t FLASH_SIZE_BYTES = 4 * 1024 * 1024;

// XOR of the bytes, starting from 0xEF.
std::uint8_t checksum(std::string_view data);
// A whole command packet (before SLIP framing).
std::string command_packet(std::uint8_t command, std::string_view data, std::uint32_t check = 0);

// The port as the flasher uses it; the application's is the serial port wrapper.
class RomPort {
 public:
  virtual ~RomPort() = default;
  virtual void open(const std::string& device) = 0;
  virtual void close() = 0;
  virtual void set_baud_rate(int baud) = 0;
  virtual void set_dtr(bool on) = 0;  // throws SerialPortError when the port has no such line
  virtual void set_rts(bool on) = 0;
  virtual std::string read(std::size_t max_bytes, double timeout) = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush_input() = 0;
};

class SerialRomPort : public RomPort {
 public:
  void open(const std::string& device) override { connection_.open(device); }
  void close() override { connection_.close(); }
  void set_baud_rate(int baud) override { connection_.set_baud_rate(baud); }
  void set_dtr(bool on) override { connection_.set_dtr(on); }
  void set_rts(bool on) override { connection_.set_rts(on); }
  std::string read(std::size_t max_bytes, double timeout) override { return connection_.read_bytes(max_bytes, timeout); }
  void write(std::string_view bytes) override { connection_.write(bytes); }
  void flush_input() override { connection_.flushInput(); }

 private:
  SerialConnection connection_{SerialPortLister{}, 0};
};

// Every wait of the flasher, in seconds; tests shorten them.
struct Esp32Timings {
  double reset_pulse = 0.1;       // chip held in reset
  double boot_settle = 0.05;      // boot pin held after the reset ends
  double sync_timeout = 0.1;      // wait for the answer to one sync
  double command_timeout = 3.0;   // wait for the answer to one command
  double erase_per_mib = 30.0;    // further wait of a flash begin per MiB erased
  double drain_time = 0.05;       // quiet time that ends the extra sync answers
};

struct Esp32FlasherOptions {
  int baud = 115200;
  int connect_attempts = 2;  // resets into the bootloader
  int syncs_per_attempt = 5;
  Esp32Timings timings;
  std::function<std::unique_ptr<RomPort>()> port_factory;  // by default the serial port wrapper
};

// A detected ESP32 on an open port; the port is released when the object goes.
class Esp32Rom {
 public:
  // Opens the port, resets the chip into its bootloader, syncs and checks that it is an ESP32.
  // Throws Esp32FatalError, PortNotOpenException or SerialPortError; the port is released on failure.
  static std::unique_ptr<Esp32Rom> detect(const std::string& port, Esp32FlasherOptions options = {});
  ~Esp32Rom();
  Esp32Rom(const Esp32Rom&) = delete;
  Esp32Rom& operator=(const Esp32Rom&) = delete;

  // Text for the log.
  std::string describe_chip() const;
  // Prepares flashing through the ROM's own commands (attach the SPI flash, set its parameters) and
  // returns the connection to flash through.
  Esp32Rom& run_stub();
  // Erases `size` bytes at `offset` and announces the blocks of BLOCK_SIZE that follow.
  void flash_begin(std::size_t size, std::uint32_t offset);
  // Writes one block (at most BLOCK_SIZE bytes) as block number `seq` after the offset of flash_begin.
  void flash_block(std::string_view data, std::uint32_t seq);
  // Ends the flash, leaving the chip in its bootloader until the reset.
  void flash_finish();
  // Resets the chip by the RTS line, so that it starts the new image.
  void hard_reset();
  // Releases the port.
  void close();

  const std::string& port() const { return port_name_; }

 private:
  Esp32Rom(std::unique_ptr<RomPort> port, std::string name, Esp32FlasherOptions options);
  bool try_connect();
  void reset_into_bootloader();
  void set_lines(std::optional<bool> dtr, std::optional<bool> rts);
  void drain();
  // Sends the command and returns the value of its answer; throws Esp32FatalError on a failure status
  // or no answer within the time-out.
  std::uint32_t command(std::uint8_t op, std::string_view data, std::uint32_t check, double timeout);
  std::optional<std::string> read_packet(double timeout);

  std::unique_ptr<RomPort> port_;
  std::string port_name_;
  Esp32FlasherOptions options_;
  SlipReader reader_;
  std::vector<std::string> ready_;  // packets read but not yet taken
  bool lines_missing_logged_ = false;
  std::uint32_t chip_magic_ = 0;
};

}  // namespace velquist::esp32
