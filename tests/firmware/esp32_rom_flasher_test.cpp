// The ESP32 ROM-bootloader flasher: SLIP framing, checksums, and detection, reset lines and flashing
// against the scripted fake ROM on a pseudo-terminal.
#include "firmware/esp32_rom_flasher.h"

#include "support/fake_esp32_rom.h"

#include <gtest/gtest.h>

#include <mutex>

namespace esp32_rom_flasher_test {

using namespace velquist;
using namespace velquist::esp32;
using velquist::test::FakeEsp32RomPty;

// The serial port wrapper, recording what the flasher does with it.
class RecordingPort : public RomPort {
 public:
  // The list is shared with the test, which still reads it after the flasher has closed and
  // dropped the port, as when detect() throws.
  explicit RecordingPort(std::shared_ptr<std::vector<std::string>> calls) : calls_(std::move(calls)) {}
  void open(const std::string& device) override {
    note("open");
    real_.open(device);
  }
  void close() override {
    note("close");
    real_.close();
  }
  void set_baud_rate(int baud) override {
    note("baud " + std::to_string(baud));
    real_.set_baud_rate(baud);
  }
  void set_dtr(bool on) override {
    // Noted before the real call, so a refused line change is still in the list.
    note(on ? "DTR on" : "DTR off");
    real_.set_dtr(on);  // a pseudo-terminal refuses: the flasher goes on without the lines
  }
  void set_rts(bool on) override {
    note(on ? "RTS on" : "RTS off");
    real_.set_rts(on);
  }
  // Passed on without a note: the list is compared whole, and the number of reads depends on
  // timing.
  std::string read(std::size_t max_bytes, double timeout) override { return real_.read(max_bytes, timeout); }
  void write(std::string_view bytes) override { real_.write(bytes); }
  void flush_input() override { real_.flush_input(); }

 private:
  void note(const std::string& what) { calls_->push_back(what); }
  std::shared_ptr<std::vector<std::string>> calls_;
  SerialRomPort real_;
};

Esp32FlasherOptions fast_options(std::shared_ptr<std::vector<std::string>> calls = nullptr) {
  Esp32FlasherOptions o;
  o.timings.reset_pulse = 0;
  o.timings.boot_settle = 0;
  o.timings.sync_timeout = 0.05;
  o.timings.command_timeout = 2;
  o.timings.drain_time = 0.02;
  // The factory holds its own share of the list. Without calls it is left at its default, so the
  // flasher opens its normal port.
  if (calls) o.port_factory = [calls] { return std::make_unique<RecordingPort>(calls); };
  return o;
}

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  // An empty text stands for no exception, so comparing with a message also fails when nothing is
  // thrown.
  return "";
}

TEST(Slip, EscapesTheFrameBytesAndReadsPacketsOutOfNoise) {
  EXPECT_EQ(slip_encode(std::string("\x01\xC0\x02\xDB", 4)), std::string("\xC0\x01\xDB\xDC\x02\xDB\xDD\xC0", 8));
  SlipReader reader;
  EXPECT_TRUE(reader.feed("ets Jun  8 2016 boot:0x3 (DOWNLOAD_BOOT)\r\n").empty());
  EXPECT_TRUE(reader.feed(std::string("\xC0\x01\xDB", 3)).empty());  // split inside an escape
  // DC completes the escape begun by the DB of the last feed, giving a C0 inside the first packet.
  // The C0 C0 that follows ends one packet and opens the next, with no empty packet between them.
  auto packets = reader.feed(std::string("\xDC\x02\xC0\xC0\x03\xC0", 6));
  EXPECT_EQ(packets, (std::vector<std::string>{std::string("\x01\xC0\x02", 3), "\x03"}));
}

TEST(RomPackets, CarryLengthAndChecksumLittleEndian) {
  EXPECT_EQ(checksum(""), 0xEF);
  EXPECT_EQ(checksum(std::string("\x01\x02\xFF", 3)), 0xEF ^ 0x01 ^ 0x02 ^ 0xFF);
  // 258 is 0x0102, so the two length bytes differ and 02 01 shows that the low one goes first. The
  // checksum is handed in, not computed here, and fills four bytes.
  EXPECT_EQ(command_packet(FLASH_DATA, std::string(258, '\x01'), 0xEF).substr(0, 8),
            std::string("\x00\x03\x02\x01\xEF\x00\x00\x00", 8));
}

TEST(Esp32Detect, ResetsByTheLinesSyncsAndChecksTheChip) {
  FakeEsp32RomPty fake;
  fake.rom().set_sync_answers(8);  // the extra answers must not be taken for the register read
  auto calls = std::make_shared<std::vector<std::string>>();
  auto rom = Esp32Rom::detect(fake.path(), fast_options(calls));
  EXPECT_EQ(rom->describe_chip(), "ESP32 (chip id 0x00F01D83)");
  rom->hard_reset();
  rom->close();
  // With the usual ESP32 wiring, RTS on holds the chip in reset and DTR on selects the bootloader,
  // so DTR has to be on when RTS goes off. The last RTS pair is hard_reset().
  EXPECT_EQ(*calls, (std::vector<std::string>{"open", "baud 115200", "DTR off", "RTS on", "DTR on", "RTS off", "DTR off",
                                              "RTS on", "RTS off", "close"}));
  EXPECT_EQ(fake.rom().ops(), (std::vector<std::uint8_t>{READ_REG}));
}

TEST(Esp32Detect, NoAnswerOrAnotherChipIsAFatalErrorAndThePortIsReleased) {
  FakeEsp32RomPty running;
  running.rom().set_in_bootloader(false);
  auto calls = std::make_shared<std::vector<std::string>>();
  EXPECT_EQ(error_of([&] { Esp32Rom::detect(running.path(), fast_options(calls)); }),
            "Failed to connect to ESP32 on " + running.path() + ": no answer to sync");
  // detect() threw, so the caller has no object to close: the port must have been closed on the
  // way out.
  EXPECT_EQ(calls->back(), "close");

  FakeEsp32RomPty other;
  other.rom().set_chip_magic(0x000007C6);
  EXPECT_EQ(error_of([&] { Esp32Rom::detect(other.path(), fast_options()); }),
            "Unexpected chip magic value 0x000007C6 on " + other.path() + ": not an ESP32");
  EXPECT_THROW(Esp32Rom::detect("/nonexistent/ttyUSB9", fast_options()), std::exception);
}

TEST(Esp32Flash, BlocksGoOutAsRomPacketsAndARefusedPacketFails) {
  FakeEsp32RomPty fake;
  // Packet 17 lies in the second block, so block 0 goes through and block 1 fails.
  fake.rom().fail_flash_data(17, 0x08);
  auto rom = Esp32Rom::detect(fake.path(), fast_options());
  Esp32Rom& flasher = rom->run_stub();
  flasher.flash_begin(BLOCK_SIZE + 10, 0x10000);
  std::string block(BLOCK_SIZE, '\x5A');
  block[0] = static_cast<char>(0xC0);  // a frame byte inside the data
  flasher.flash_block(block, 0);
  EXPECT_EQ(error_of([&] { flasher.flash_block(block, 1); }), "FLASH_DATA failed: error 0x08 (flash write error)");
  // The checksum is taken over the data before SLIP escaping, so the C0 in the block must not
  // disturb it.
  EXPECT_EQ(fake.rom().bad_checksums(), 0);
  EXPECT_EQ(fake.rom().flash(0x10000, BLOCK_SIZE), block);
  const auto begins = fake.rom().flash_begins();
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].erase_size, BLOCK_SIZE + 10);
  // Ten bytes past one block still announce two whole blocks of 16 packets, while erase_size keeps
  // the exact byte count.
  EXPECT_EQ(begins[0].packets, 32u);
  EXPECT_EQ(begins[0].packet_size, ROM_PACKET_SIZE);
  EXPECT_EQ(begins[0].offset, 0x10000u);
}

}  // namespace esp32_rom_flasher_test
