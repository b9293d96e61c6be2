// The STM32 and ESP32 updaters run whole on the test thread, against the bootloader simulator and the
// fake ESP32 ROM on pseudo-terminals: stages, progress, the link hand-over and every failure.
#include "firmware/firmware_updaters.h"

#include "support/fake_bootloader.h"
#include "support/fake_esp32_rom.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace firmware_updaters_test {

using namespace velquist;
using velquist::test::FakeBootloaderPty;
using velquist::test::FakeEsp32RomPty;
using velquist::test::LogCapture;

// What an updater reported, in order; "stop" and "start" mark the link hand-over.
struct Reports {
  // Status messages and the link's stop and start share this one list, so a test can check at
  // which stage the link is handed over. Percentages and alerts have lists of their own, and their
  // place among the stages is not recorded.
  std::vector<std::string> events;
  std::vector<double> percents;
  std::vector<std::pair<std::string, std::string>> alerts;
  // The callbacks write through this pointer, so the Reports object must stay in place and outlive
  // the update that uses them. Nothing is cleared between runs: a test that runs several updates
  // with one object sees their reports one after another.
  UpdaterCallbacks callbacks() {
    UpdaterCallbacks cb;
    cb.message = [this](const std::string& t) { events.push_back(t); };
    cb.percent = [this](double p) { percents.push_back(p); };
    cb.alert = [this](const std::string& t, const std::string& x) { alerts.emplace_back(t, x); };
    cb.stop_connection = [this] { events.push_back("stop"); };
    cb.start_connection = [this] { events.push_back("start"); };
    return cb;
  }
};

// Base settings for both updaters: pauses of zero and short timeouts, so that a test of five
// failing scans still ends quickly. Tests that need an answer from the STM32 simulator raise its
// 100 ms timeout.
UpdaterEnvironment fast_environment() {
  UpdaterEnvironment env;
  env.timings.STM32_SLEEP_POLL_INTERVAL = 0;
  env.timings.ESP32_SLEEP_POLL_INTERVAL = 0;
  env.timings.RESTART_DELAY = 0;
  env.timings.ESP32_SEARCH_DELAY = 0;
  env.stm32_timeout_ms = 100;
  env.esp32_options.connect_attempts = 1;
  env.esp32_options.syncs_per_attempt = 2;
  // Filled by position, so a change in the order of the struct's fields would move these values to
  // other timings without an error as long as the types still convert.
  env.esp32_options.timings = {0, 0, 0.05, 2, 0, 0.02};
  return env;
}

// Binary mode keeps the image bytes as they are on every platform. The stream is a temporary that
// closes at the end of its statement, so the file is complete before its path is returned. Empty
// bytes still create an empty file.
std::string write_file(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(FirmwareFiles, ExtensionAndCompatibilityFollowTheNames) {
  struct Case {
    std::string path;
    std::string extension;
    bool compatible;  // with "Velquist/Pro R3"
  };
  // The expected results ignore separators but not letter case: VelquistPro_R3 and Velquist Pro-R3
  // both match the name Velquist/Pro R3, while R2 does not. The extension, in contrast, comes back
  // in lower case, so fw.IHEX gives ihex.
  const Case cases[] = {
      {"/fw/VelquistPro_R3_2.18.0.ihex", "ihex", true},
      {"/fw/Velquist_Pro_R2_2.18.0.ihex", "ihex", false},
      {"/fw/VELQUISTPROR3.ihex", "ihex", false},  // letter case must match
      {"/fw/fw.IHEX", "ihex", false},
      {"/fw/fw.hex", "hex", false},
      {"/fw.d/firmware", "", false},              // a dot in the folder is no extension
      {"C:\\fw\\Velquist Pro-R3.bin", "bin", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firmware_file_extension(c.path), c.extension) << c.path;
    EXPECT_EQ(is_compatible_firmware("Velquist/Pro R3", c.path), c.compatible) << c.path;
  }
  // The slash, the spaces and the accented letter all go: a letter outside ASCII does not count as
  // alphanumeric here.
  EXPECT_EQ(strip_to_alphanumeric("Velquist/Pro R3 \u00e9"), "VelquistProR3");
  EXPECT_EQ(FIRMWARE_EXTENSIONS().at("STM32"), "ihex");
  EXPECT_EQ(FIRMWARE_EXTENSIONS().at("ESP32"), "bin");
}

TEST(FirmwareFiles, CandidatePortsOfTheEsp32UpdaterByPlatform) {
  const std::vector<SerialPortEntry> ports = {
      {"/dev/ttyS0", "", "ttyS0"},
      {"/dev/ttyUSB0", "CP2102", "ttyUSB0"},
      {"/dev/ttyACM1", "", "ttyACM1"},
      {"/dev/tty.usbserial-1", "", "tty.usbserial-1"},
      {"/dev/tty.Bluetooth-Incoming-Port", "", "tty.Bluetooth-Incoming-Port"},
      {"/dev/cu.usbserial-1", "", "cu.usbserial-1"},
      {"/dev/cu.speaker", "Wireless headset", "cu.speaker"},
      {"/dev/cu.BLTH", "", "cu.BLTH"},
      {"COM3", "USB Serial", "COM3"},
  };
  // The plain serial port ttyS0 is left out; the ttyUSB and ttyACM ports stay, in the order given.
  EXPECT_EQ(get_com_ports_by_platform(ports, PortPlatform::Linux), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM1"}));
  // The cu port comes before its tty twin although the input has them the other way round. Nothing
  // in the path of cu.speaker tells that it is wireless, just its description, so this case covers
  // a port that the path alone would not rule out.
  EXPECT_EQ(get_com_ports_by_platform(ports, PortPlatform::MacOS),
            (std::vector<std::string>{"/dev/cu.usbserial-1", "/dev/tty.usbserial-1"}));
  EXPECT_EQ(get_com_ports_by_platform(ports, PortPlatform::Other).size(), ports.size());
}

// ---------------------------------------------------------------- ESP32

class Esp32Update : public ::testing::Test {
 protected:
  // Fills the image with a repeating pattern (after the first byte come 10, 17, 24 and so on), so
  // that lost or shifted bytes show when the flash is compared. The first byte becomes 0xE9,
  // without which the updater refuses the file. n must be at least 1, because that byte is written
  // unconditionally.
  std::string image(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    bytes[0] = static_cast<char>(0xE9);
    return bytes;
  }
  QTemporaryDir dir;
  FakeEsp32RomPty rom;
  UpdaterEnvironment env = fast_environment();
  Reports reports;
};

TEST_F(Esp32Update, WritesBlocksOf16KiBPaddedWithFFAndReportsPercentages) {
  const std::string bytes = image(20000);
  env.esp32_ports = [&] { return std::vector<std::string>{"/nonexistent/ttyUSB7", rom.path()}; };
  LogCapture log(spdlog::level::info);
  // update() does all its work before it returns, so the reports and the simulated flash can be
  // checked right after it without waiting.
  ESP32_firmware_updater(env).update(write_file(dir, "LGT_R4.bin", bytes), reports.callbacks());

  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Found bootloader",
                                                      "Progress", "start", "Complete - power cycle to reconnect"}));
  // One report follows each 16 KiB block and one more comes at the end. The second reads 100, not
  // the 163.84 that the 32768 padded bytes would make of a 20000-byte file.
  ASSERT_EQ(reports.percents.size(), 3u);
  EXPECT_DOUBLE_EQ(reports.percents[0], 16384.0 / 20000.0 * 100.0);  // shown as 81%
  EXPECT_DOUBLE_EQ(reports.percents[1], 100.0);
  EXPECT_DOUBLE_EQ(reports.percents[2], 100.0);
  EXPECT_TRUE(reports.alerts.empty());

  // Two blocks 0 and 1 at 0x10000, the second holding the last 3616 bytes and 12768 bytes 0xFF.
  const auto begins = rom.rom().flash_begins();
  ASSERT_EQ(begins.size(), 1u);
  // The erase size is the file's real length, whereas the packets cover the padded length of 32768
  // bytes.
  EXPECT_EQ(begins[0].erase_size, 20000u);
  EXPECT_EQ(begins[0].offset, 0x10000u);
  // Checks the product alone, so the test holds for any packet size that divides the two blocks
  // evenly.
  EXPECT_EQ(begins[0].packets * begins[0].packet_size, 2u * 16384u);
  const auto packets = rom.rom().flash_data();
  ASSERT_EQ(packets.size(), 2u * 16384u / begins[0].packet_size);
  // Packet numbers run on across the block boundary instead of starting again at 0 with the second
  // block.
  for (std::size_t k = 0; k < packets.size(); ++k) EXPECT_EQ(packets[k].seq, k);
  EXPECT_EQ(rom.rom().flash(0x10000, 32768), bytes + std::string(12768, '\xFF'));
  EXPECT_EQ(rom.rom().flash_end_flags().size(), 1u);
  EXPECT_EQ(rom.rom().bad_checksums(), 0);

  // The missing port stands first in the list on purpose: a port that cannot be opened must be
  // logged and passed over, not end the scan.
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Scanning available ports [/nonexistent/ttyUSB7, " + rom.path() + "]"));
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Bootloader not found on /nonexistent/ttyUSB7"));
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Detected bootloader on port " + rom.path() + " : ESP32 (chip id 0x00F01D83)"));
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Firmware length 20000"));
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Flashing complete, sending reset"));
}

// The logger's bootloader comes up on the port the logger was on: that port is tried first, also when the
// system's list does not name it.
TEST_F(Esp32Update, TheLoggersPortIsTriedFirst) {
  env.logger_port = rom.path();
  env.esp32_ports = [] { return std::vector<std::string>{"/nonexistent/ttyUSB7"}; };
  LogCapture log(spdlog::level::info);
  ESP32_firmware_updater(env).update(write_file(dir, "fw.bin", image(100)), reports.callbacks());
  EXPECT_TRUE(reports.alerts.empty());
  EXPECT_EQ(reports.events.back(), "Complete - power cycle to reconnect");
  EXPECT_TRUE(log.contains("ESP32_firmware_updater: Scanning available ports [" + rom.path() + ", /nonexistent/ttyUSB7]"));
  // The scan ends at the first port that answers, so the listed port is never tried.
  EXPECT_FALSE(log.contains("ESP32_firmware_updater: Trying to detect bootloader on port /nonexistent/ttyUSB7"));
}

TEST_F(Esp32Update, NoBootloaderAfterFiveScansFailsAndBringsTheLinkBack) {
  rom.rom().set_in_bootloader(false);
  // The updater asks for the port list anew in each scan, so counting the calls counts the scans.
  // This also lets a port that appears late be found.
  int scans = 0;
  env.esp32_ports = [&] {
    ++scans;
    return std::vector<std::string>{rom.path()};
  };
  ESP32_firmware_updater(env).update(write_file(dir, "fw.bin", image(100)), reports.callbacks());
  EXPECT_EQ(scans, 5);
  // The link is started again after the error is shown. Every failure that follows "stop" needs
  // this, except a cancelled update.
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Error", "start"}));
  ASSERT_EQ(reports.alerts.size(), 1u);
  EXPECT_EQ(reports.alerts[0],
            (std::pair<std::string, std::string>{"Error Loading", "Error loading firmware: Could not detect bootloader. Ensure the "
                                                                  "device is plugged into USB and bootloader is active"}));
}

TEST_F(Esp32Update, AnImageWithoutTheMagicByteIsRefusedBeforeTheLinkIsTouched) {
  env.esp32_ports = [&] { return std::vector<std::string>{rom.path()}; };
  std::string bytes = image(100);
  bytes[0] = 'P';
  ESP32_firmware_updater(env).update(write_file(dir, "fw.bin", bytes), reports.callbacks());
  // The three runs share one Reports object, so their events add up below: a wrong first byte, an
  // empty file and an absent one. None of them reaches "stop", so the link stays as it was.
  ESP32_firmware_updater(env).update(write_file(dir, "empty.bin", ""), reports.callbacks());
  ESP32_firmware_updater(env).update(dir.filePath("absent.bin").toStdString(), reports.callbacks());
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "Error", "Initializing", "Error", "Initializing", "Error"}));
  ASSERT_EQ(reports.alerts.size(), 3u);
  EXPECT_EQ(reports.alerts[0].second, "Error loading firmware: Not an ESP32 firmware image (it does not begin with the byte 0xE9)");
  EXPECT_EQ(reports.alerts[2].second, "Error loading firmware: Could not open firmware file " + dir.filePath("absent.bin").toStdString());
  // No run got as far as talking to the ROM, although its port was on offer.
  EXPECT_FALSE(rom.rom().synced());
}

TEST_F(Esp32Update, AFailureAfterDetectionFailsTheUpdate) {
  // Makes the ROM answer a data packet with error 0x08 while the first 16 KiB block is still being
  // sent. A percentage is reported after a whole block, so the list of percentages stays empty.
  rom.rom().fail_flash_data(3, 0x08);
  env.esp32_ports = [&] { return std::vector<std::string>{rom.path()}; };
  ESP32_firmware_updater(env).update(write_file(dir, "fw.bin", image(20000)), reports.callbacks());
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Found bootloader",
                                                      "Progress", "Error", "start"}));
  ASSERT_EQ(reports.alerts.size(), 1u);
  EXPECT_EQ(reports.alerts[0].second, "Error loading firmware: FLASH_DATA failed: error 0x08 (flash write error)");
  EXPECT_TRUE(reports.percents.empty());
}

// ---------------------------------------------------------------- STM32

class Stm32Update : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  FakeBootloaderPty sim;
  UpdaterEnvironment env = fast_environment();
  Reports reports;
  // The first record sets the upper address half to 0x0800, so the data record's offset 0 means
  // 0x08000000. Its 0x10 bytes make four 32-bit words, which is the flash size of 4 that the tests
  // expect.
  const std::string hex = ":020000040800F2\n:1000000000100020112233445566778899AABBCC92\n:00000001FF\n";
};

TEST_F(Stm32Update, FindsTheBootloaderFlashesAndBringsTheLinkBack) {
  env.stm32_timeout_ms = 5000;  // the simulator answers; a long wait only guards a loaded machine
  env.stm32_ports = [&] { return std::vector<std::string>{sim.path()}; };
  STM32_firmware_updater(env).update(write_file(dir, "fw.ihex", hex), reports.callbacks());
  // "Restarting" comes before "start": the bootloader has to launch the new firmware before the
  // link looks for the logger again, and "Complete" is shown after both.
  EXPECT_EQ(reports.events,
            (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Progress", "Restarting", "start", "Complete"}));
  // Unlike the ESP32 updater, this one reports 0 before it writes.
  EXPECT_EQ(reports.percents, (std::vector<double>{0, 100, 100}));
  EXPECT_TRUE(reports.alerts.empty());
  // Words are kept with the file's first byte highest: the bytes 00 10 00 20 appear as 0x00100020,
  // and the addresses go up by 4.
  EXPECT_EQ(sim.bootloader().flash(), (std::map<std::uint32_t, std::uint32_t>{{0x08000000, 0x00100020}, {0x08000004, 0x11223344},
                                                                              {0x08000008, 0x55667788}, {0x0800000C, 0x99AABBCC}}));
  EXPECT_TRUE(sim.bootloader().started());
}

// The logger's bootloader comes up on the port the logger was on, which the system's list may not name
// (a port given by its path): it is asked first, before any listed port, and not again among them.
TEST_F(Stm32Update, TheLoggersPortIsAskedFirstAlsoWhenTheSystemDoesNotListIt) {
  env.stm32_timeout_ms = 5000;  // the simulators answer; a long wait only guards a loaded machine
  env.logger_port = sim.path();
  env.stm32_ports = [] { return std::vector<std::string>{}; };
  STM32_firmware_updater(env).update(write_file(dir, "fw.ihex", hex), reports.callbacks());
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(reports.alerts.empty()) << reports.alerts.front().second;
  EXPECT_EQ(sim.bootloader().flash().size(), 4u);

  FakeBootloaderPty other;
  // The second run lists another working bootloader ahead of the logger's port. If the list were
  // followed as it stands, that device would be flashed instead.
  env.stm32_ports = [&] { return std::vector<std::string>{other.path(), sim.path()}; };
  // Created after the first run, so the count of "Trying" below covers the second run alone.
  LogCapture log(spdlog::level::info);
  STM32_firmware_updater(env).update(write_file(dir, "fw.ihex", hex), reports.callbacks());
  EXPECT_TRUE(reports.alerts.empty()) << reports.alerts.front().second;
  // The simulator counts over both runs: one ping for each update. A third would mean that the
  // port was asked again as a listed one.
  EXPECT_EQ(sim.bootloader().count(test::bootloader_wire::PING), 2);
  EXPECT_EQ(other.bootloader().count(test::bootloader_wire::PING), 0);
  EXPECT_TRUE(other.bootloader().flash().empty());
  EXPECT_EQ(log.count("FwUpdater: Trying " + sim.path()), 1);
}

TEST_F(Stm32Update, NoBootloaderAfterFiveScansFails) {
  // The simulator still receives and counts the pings but does not answer, so each scan runs into
  // the 100 ms timeout.
  sim.bootloader().set_silent(true);
  env.stm32_ports = [&] { return std::vector<std::string>{sim.path()}; };
  LogCapture log(spdlog::level::info);
  STM32_firmware_updater(env).update(write_file(dir, "fw.ihex", hex), reports.callbacks());
  EXPECT_EQ(log.count("FwUpdater: Searching for an active bootloader"), 5);
  // The last scan's ping may still be on its way to the simulator when the update gives up.
  EXPECT_TRUE(velquist::test::wait_until([&] { return sim.bootloader().count(test::bootloader_wire::PING) == 5; },
                                        std::chrono::seconds(10), "five pings"))
      << sim.bootloader().count(test::bootloader_wire::PING);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Error", "start"}));
  ASSERT_EQ(reports.alerts.size(), 1u);
  EXPECT_EQ(reports.alerts[0].second, "Error loading firmware: Unable to locate bootloader");
}

TEST_F(Stm32Update, ADamagedOrEmptyImageFailsBeforeTheLinkIsTouched) {
  env.stm32_ports = [&] { return std::vector<std::string>{sim.path()}; };
  // The bytes 02, 04 and 08 add up to 0x0E, so the right checksum is 0x100 - 0x0E = 0xF2, or 242.
  // The record carries F3, and the alert shows both values.
  STM32_firmware_updater(env).update(write_file(dir, "bad.ihex", ":020000040800F3\n"), reports.callbacks());
  // A lone end record is well formed, so this file passes the checksum test and is refused for
  // having no data.
  STM32_firmware_updater(env).update(write_file(dir, "empty.ihex", ":00000001FF\n"), reports.callbacks());
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "Error", "Initializing", "Error"}));
  ASSERT_EQ(reports.alerts.size(), 2u);
  EXPECT_EQ(reports.alerts[0].second,
            "Error loading firmware: Failed to validate iHexRow:\n-:020000040800F3\n\n With checksum: 242 | F3");
  EXPECT_EQ(reports.alerts[1].second, "Error loading firmware: The firmware image holds no data");
  // The port was on offer in both runs, yet not one command reached the bootloader.
  EXPECT_TRUE(sim.bootloader().received_ids().empty());
}

TEST_F(Stm32Update, ACancelledUpdateStopsWithoutBringingTheLinkBack) {
  sim.bootloader().set_silent(true);
  // The port list is requested after "stop" and "Searching for bootloader", so the cancel arrives
  // when the link is already down. The updater reacts to this env's cancel event, which it shares
  // with the test.
  env.stm32_ports = [&] {
    env.cancel->set();  // the application quits during the first scan
    return std::vector<std::string>{sim.path()};
  };
  env.timings.STM32_SLEEP_POLL_INTERVAL = 60;  // a wait the cancel must end
  STM32_firmware_updater(env).update(write_file(dir, "fw.ihex", hex), reports.callbacks());
  // There is no "start" after the error, unlike in other failures after "stop": the application is
  // quitting, and the link must not be brought up again.
  EXPECT_EQ(reports.events, (std::vector<std::string>{"Initializing", "stop", "Searching for bootloader", "Error"}));
  EXPECT_EQ(reports.alerts.at(0).second, "Error loading firmware: Firmware update cancelled");
}

}  // namespace firmware_updaters_test
