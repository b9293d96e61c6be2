/*
 * Carries out a flash job as single request and answer exchanges with the ROM loader of an ESP32
 * over a serial port. A request goes from command_packet through slip_encode to the port; received
 * bytes go through SlipReader into ready_, and read_packet hands them one packet at a time to
 * command, which picks out the answer to its request. Failures reported by the chip and missing
 * answers come out as Esp32FatalError. An object comes from detect already synced, and flashing
 * then runs in the order run_stub, flash_begin, flash_block, flash_finish, hard_reset. Nothing is
 * locked, so an object belongs to one thread at a time.
 */
#include "firmware/esp32_rom_flasher.h"

#include "comms/commscommon.h"
#include "util/log.h"
#include "util/sync.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace velquist::esp32 {

namespace {

using Clock = std::chrono::steady_clock;

// Low byte first, and bits above 16 are dropped. The largest data sent here, 16 bytes of words
// plus a 1024-byte packet, is 1040 = 0x0410 and goes out as 10 04.
void put_u16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist at `at`; nothing is checked here. The cast to
// uint8_t keeps bytes of 0x80 and up from being sign-extended into the higher bits.
std::uint32_t get_u32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

std::string words(std::initializer_list<std::uint32_t> values) {
  std::string out;
  for (auto v : values) put_u32(out, v);
  return out;
}

void pause(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(to_duration(seconds));
}

const char* command_name(std::uint8_t op) {
  switch (op) {
    case FLASH_BEGIN: return "FLASH_BEGIN";
    case FLASH_DATA: return "FLASH_DATA";
    case FLASH_END: return "FLASH_END";
    case SYNC: return "SYNC";
    case READ_REG: return "READ_REG";
    case SPI_SET_PARAMS: return "SPI_SET_PARAMS";
    case SPI_ATTACH: return "SPI_ATTACH";
    default: return "command";
  }
}

const char* rom_error_text(std::uint8_t code) {
  switch (code) {
    case 0x05: return "received message is invalid";
    case 0x06: return "failed to act on received message";
    case 0x07: return "invalid CRC in message";
    case 0x08: return "flash write error";
    case 0x09: return "flash read error";
    case 0x0A: return "flash read length error";
    case 0x0B: return "deflate error";
    default: return "unknown error";
  }
}

std::string hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- framing

std::string slip_encode(std::string_view packet) {
  // A 0xC0 or 0xDB in the data becomes two bytes, so 01 C0 02 goes out as C0 01 DB DC 02 C0. The
  // opening END also cuts off any noise the receiver has collected before it.
  std::string out;
  out.reserve(packet.size() + 8);
  out.push_back(SLIP_END);
  for (char c : packet) {
    if (c == SLIP_END) {
      out.push_back(SLIP_ESC);
      out.push_back(SLIP_ESC_END);
    } else if (c == SLIP_ESC) {
      out.push_back(SLIP_ESC);
      out.push_back(SLIP_ESC_ESC);
    } else {
      out.push_back(c);
    }
  }
  out.push_back(SLIP_END);
  return out;
}

// The state lives in the members, so a packet or an escape pair may be split over several calls.
// The bytes C0 01 DB DC C0 yield one packet, 01 C0.
std::vector<std::string> SlipReader::feed(std::string_view bytes) {
  std::vector<std::string> out;
  for (char c : bytes) {
    if (!in_packet_) {
      // After a lost packet this can be its closing END. The opening END of the next packet then
      // finds packet_ empty and changes nothing, so that packet is still read whole.
      if (c == SLIP_END) {
        in_packet_ = true;
        packet_.clear();
        escape_ = false;
      }
      continue;
    }
    if (escape_) {
      escape_ = false;
      if (c == SLIP_ESC_END) {
        packet_.push_back(SLIP_END);
      } else if (c == SLIP_ESC_ESC) {
        packet_.push_back(SLIP_ESC);
      } else {
        // A broken escape: the packet is lost; wait for the next start.
        in_packet_ = false;
      }
      continue;
    }
    if (c == SLIP_ESC) {
      escape_ = true;
    } else if (c == SLIP_END) {
      // An end straight after an end is the start of the next packet.
      if (!packet_.empty()) {
        out.push_back(packet_);
        // The closing END does not open another packet; the next one needs an END of its own.
        in_packet_ = false;
      }
    } else {
      packet_.push_back(c);
    }
  }
  return out;
}

// Equal bytes cancel in pairs: 1024 bytes of 0xFF give the seed 0xEF again.
std::uint8_t checksum(std::string_view data) {
  std::uint8_t sum = CHECKSUM_SEED;
  for (char c : data) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

// The length field counts the data alone, without the 8 header bytes. The checksum is taken as
// given, since for flash data it covers only part of `data`.
std::string command_packet(std::uint8_t command, std::string_view data, std::uint32_t check) {
  std::string out;
  out.push_back('\x00');
  out.push_back(static_cast<char>(command));
  put_u16(out, static_cast<std::uint32_t>(data.size()));
  put_u32(out, check);
  out.append(data);
  return out;
}

// ---------------------------------------------------------------- Esp32Rom

Esp32Rom::Esp32Rom(std::unique_ptr<RomPort> port, std::string name, Esp32FlasherOptions options)
    : port_(std::move(port)), port_name_(std::move(name)), options_(std::move(options)) {}

Esp32Rom::~Esp32Rom() { close(); }

// Also runs from the destructor, so a std::exception from the port is logged and goes no further.
// Resetting port_ makes a second call do nothing; the commands must not be used afterwards, as
// they need the port.
void Esp32Rom::close() {
  if (!port_) return;
  try {
    port_->close();
  } catch (const std::exception& e) {
    vlog::debug("ESP32: closing {} failed: {}", port_name_, e.what());
  }
  port_.reset();
}

std::unique_ptr<Esp32Rom> Esp32Rom::detect(const std::string& port, Esp32FlasherOptions options) {
  auto rom_port = options.port_factory ? options.port_factory() : std::make_unique<SerialRomPort>();
  rom_port->open(port);
  // From here the object owns the port, so every throw below releases it through the destructor.
  // The options have been moved too and are read through rom->options_.
  std::unique_ptr<Esp32Rom> rom(new Esp32Rom(std::move(rom_port), port, std::move(options)));
  rom->port_->set_baud_rate(rom->options_.baud);
  bool synced = false;
  // With the default options this makes at most 2 resets with 5 syncs each, 10 syncs in all.
  for (int attempt = 0; attempt < rom->options_.connect_attempts && !synced; ++attempt) {
    rom->reset_into_bootloader();
    synced = rom->try_connect();
  }
  if (!synced) throw Esp32FatalError("Failed to connect to ESP32 on " + port + ": no answer to sync");
  rom->chip_magic_ = rom->command(READ_REG, words({CHIP_DETECT_MAGIC_REG}), 0, rom->options_.timings.command_timeout);
  if (rom->chip_magic_ != ESP32_CHIP_MAGIC) {
    throw Esp32FatalError("Unexpected chip magic value " + hex32(rom->chip_magic_) + " on " + port + ": not an ESP32");
  }
  return rom;
}

// An empty optional leaves that line as it is. Each line is driven on its own, so a missing DTR
// does not keep RTS from being set.
void Esp32Rom::set_lines(std::optional<bool> dtr, std::optional<bool> rts) {
  auto drive = [this](const std::function<void()>& set) {
    try {
      set();
    } catch (const SerialPortError& e) {
      // A port without modem lines (a chip already in its bootloader behind a plain serial link) can
      // still be synced.
      if (!lines_missing_logged_) vlog::info("ESP32: {} has no reset lines ({}); going on without them", port_name_, e.what());
      lines_missing_logged_ = true;
    }
  };
  if (dtr) drive([&] { port_->set_dtr(*dtr); });
  if (rts) drive([&] { port_->set_rts(*rts); });
}

void Esp32Rom::reset_into_bootloader() {
  // DTR drives the boot pin and RTS the enable pin, both inverted: hold the chip in reset, release it
  // with the boot pin low, then let the boot pin go.
  set_lines(false, true);
  pause(options_.timings.reset_pulse);
  set_lines(true, false);
  pause(options_.timings.boot_settle);
  set_lines(false, std::nullopt);
}

// Bytes and packets from before the reset are thrown away first, so that an old answer is not
// taken for one to this sync. Only Esp32FatalError leads to another try; another exception from
// the port during a sync ends the detection.
bool Esp32Rom::try_connect() {
  try {
    port_->flush_input();
  } catch (const std::exception& e) {
    vlog::debug("ESP32: flushing {} failed: {}", port_name_, e.what());
  }
  ready_.clear();
  std::string sync_data = "\x07\x07\x12\x20";
  sync_data.append(32, '\x55');
  for (int i = 0; i < options_.syncs_per_attempt; ++i) {
    try {
      command(SYNC, sync_data, 0, options_.timings.sync_timeout);
      drain();
      return true;
    } catch (const Esp32FatalError&) {
      // no answer yet
    }
  }
  return false;
}

// Each packet read starts the quiet time anew, so this returns after the first gap of drain_time
// without a complete packet.
void Esp32Rom::drain() {
  // The ROM answers one sync several times; the extra answers must not be taken for later ones.
  while (read_packet(options_.timings.drain_time)) {
  }
  ready_.clear();
}

std::optional<std::string> Esp32Rom::read_packet(double timeout) {
  const auto deadline = Clock::now() + to_duration(timeout);
  for (;;) {
    // Looked at before the deadline, so a packet completed by the last read is still returned. One
    // read can complete several packets; the rest wait here for later calls.
    if (!ready_.empty()) {
      std::string p = std::move(ready_.front());
      ready_.erase(ready_.begin());
      return p;
    }
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    std::string bytes = port_->read(4096, left);
    for (auto& p : reader_.feed(bytes)) ready_.push_back(std::move(p));
  }
}

std::uint32_t Esp32Rom::command(std::uint8_t op, std::string_view data, std::uint32_t check, double timeout) {
  port_->write(slip_encode(command_packet(op, data, check)));
  // One deadline covers the whole wait, so skipped packets do not lengthen it.
  const auto deadline = Clock::now() + to_duration(timeout);
  for (;;) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    auto packet = left > 0 ? read_packet(left) : std::nullopt;
    if (!packet) throw Esp32FatalError(std::string("Timed out waiting for the answer to ") + command_name(op));
    // Answers to other commands (extra sync answers) and packets too short to be answers are skipped.
    if (packet->size() < 8 || (*packet)[0] != '\x01' || static_cast<std::uint8_t>((*packet)[1]) != op) continue;
    const std::uint32_t size = static_cast<std::uint8_t>((*packet)[2]) | (static_cast<std::uint8_t>((*packet)[3]) << 8);
    const std::uint32_t value = get_u32(*packet, 4);
    std::string_view body = std::string_view(*packet).substr(8);
    // Fewer than two bytes cannot hold both a status and an error code, and a body shorter than
    // its declared size has been cut off.
    if (body.size() < size || size < 2) throw Esp32FatalError(std::string("Malformed answer to ") + command_name(op));
    body = body.substr(0, size);
    // The ROM ends its data with four status bytes: status, error code, two reserved.
    const std::size_t status_at = size >= 4 ? size - 4 : size - 2;
    // With size 4 the status is at index 0, with size 8 at index 4. A size of 2 or 3 is read as
    // ending in just status and error code.
    const auto status = static_cast<std::uint8_t>(body[status_at]);
    const auto error = static_cast<std::uint8_t>(body[status_at + 1]);
    if (status != 0) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", error);
      throw Esp32FatalError(std::string(command_name(op)) + " failed: error " + code + " (" + rom_error_text(error) + ")");
    }
    return value;
  }
}

std::string Esp32Rom::describe_chip() const { return "ESP32 (chip id " + hex32(chip_magic_) + ")"; }

// Has to run before flash_begin. The flash size announced is the fixed FLASH_SIZE_BYTES, not one
// read from the chip.
Esp32Rom& Esp32Rom::run_stub() {
  vlog::info("ESP32: flashing through the ROM loader (no stub uploaded)");
  command(SPI_ATTACH, words({0, 0}), 0, options_.timings.command_timeout);
  command(SPI_SET_PARAMS, words({0, FLASH_SIZE_BYTES, 64 * 1024, 4 * 1024, 256, 0xFFFF}), 0,
          options_.timings.command_timeout);
  return *this;
}

void Esp32Rom::flash_begin(std::size_t size, std::uint32_t offset) {
  // Rounded up to whole blocks of 16 packets: 20000 bytes make 2 blocks and 32 packets, while the
  // size field still says 20000.
  const std::size_t blocks = (size + BLOCK_SIZE - 1) / BLOCK_SIZE;
  const auto packets = static_cast<std::uint32_t>(blocks * (BLOCK_SIZE / ROM_PACKET_SIZE));
  // The answer is awaited through the erase, so the wait grows with the size: 1 MiB gets 3 + 30 =
  // 33 seconds by default.
  const double timeout =
      options_.timings.command_timeout + options_.timings.erase_per_mib * static_cast<double>(size) / (1024.0 * 1024.0);
  command(FLASH_BEGIN, words({static_cast<std::uint32_t>(size), packets, static_cast<std::uint32_t>(ROM_PACKET_SIZE), offset}),
          0, timeout);
}

// Packets are numbered through the whole flash, 16 to a block, so packet 3 of block 2 is 2 * 16 +
// 3 = 35. Empty data sends nothing, and a failed packet throws with the earlier ones already sent.
void Esp32Rom::flash_block(std::string_view data, std::uint32_t seq) {
  if (data.size() > BLOCK_SIZE) throw Esp32FatalError("Flash block larger than " + std::to_string(BLOCK_SIZE) + " bytes");
  constexpr auto per_block = static_cast<std::uint32_t>(BLOCK_SIZE / ROM_PACKET_SIZE);
  std::uint32_t k = 0;
  for (std::size_t at = 0; at < data.size(); at += ROM_PACKET_SIZE, ++k) {
    std::string packet(data.substr(at, ROM_PACKET_SIZE));
    // The ROM gets full packets only. Of 1500 bytes the second packet holds 476 and 548 bytes of
    // 0xFF, the value of erased flash.
    packet.resize(ROM_PACKET_SIZE, '\xFF');
    std::string payload = words({static_cast<std::uint32_t>(packet.size()), seq * per_block + k, 0, 0});
    payload += packet;
    // The checksum covers the packet with its fill, but not the four words in front of it.
    command(FLASH_DATA, payload, checksum(packet), options_.timings.command_timeout);
  }
}

void Esp32Rom::flash_finish() { command(FLASH_END, words({1}), 0, options_.timings.command_timeout); }

// DTR stays where reset_into_bootloader left it, with the boot pin released, so the chip starts
// from flash. Without reset lines set_lines carries on and the chip is not reset.
void Esp32Rom::hard_reset() {
  set_lines(std::nullopt, true);
  pause(options_.timings.reset_pulse);
  set_lines(std::nullopt, false);
}

}  // namespace velquist::esp32
