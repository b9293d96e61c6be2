// The STM32 flasher: scan, chunks, progress, resend, errors and verify, against the simulated bootloader
// in memory and on a pseudo-terminal.
#include "f4_loader/fw_update.h"

#include "support/fake_bootloader.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>

namespace fw_update_test {

using namespace velquist;
using velquist::test::BootloaderAnswer;
using velquist::test::FakeBootloader;
using velquist::test::FakeBootloaderLink;
using velquist::test::FakeBootloaderPty;
namespace wire = velquist::test::bootloader_wire;

// One Intel HEX record in its text form.
std::string record(int type, int offset, const std::vector<int>& data) {
  int sum = static_cast<int>(data.size()) + type + (offset >> 8) + (offset & 0xFF);
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<int>(data.size()), offset, type);
  std::string out = buf;
  for (int b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
    sum += b;
  }
  std::snprintf(buf, sizeof buf, "%02X\n", (256 - sum % 256) % 256);
  return out + buf;
}

// An image of `words` words at upper address 0x0800 from `offset`; word k is 0x10000000 + k.
std::string data_records(int offset, int words) {
  std::string out;
  for (int k = 0; k < words; k += 4) {
    std::vector<int> data;
    for (int j = k; j < std::min(words, k + 4); ++j) {
      const std::uint32_t w = 0x10000000u + static_cast<std::uint32_t>(j);
      for (int s = 24; s >= 0; s -= 8) data.push_back(static_cast<int>((w >> s) & 0xFF));
    }
    out += record(0, offset + 4 * k, data);
  }
  return out;
}

class Flasher : public ::testing::Test {
 protected:
  std::string write_image(const std::string& body) {
    const std::string path = dir.filePath("fw.ihex").toStdString();
    std::ofstream(path) << record(4, 0, {0x08, 0x00}) << body << record(1, 0, {});
    return path;
  }
  // The reply wait for tests where some replies never come: short, so that they end soon, yet long
  // enough for a reply that does come on a loaded machine.
  static int short_wait_ms() { return static_cast<int>(400 * velquist::test::wait_scale()); }
  FwUpdater make(int timeout_ms = 1000) {
    FwUpdater::Options o;
    o.logger = [this](const std::string& line) { log_lines.push_back(line); };
    o.lister = [this] { return ports; };
    o.timeout_ms = timeout_ms;
    o.endpoint_factory = [this](const std::string& port, int t) -> std::unique_ptr<xbvc::XBVCEdgePoint> {
      auto it = bootloaders.find(port);
      if (it == bootloaders.end()) throw SerialPortError("could not open port " + port);
      return std::make_unique<FakeBootloaderLink>(*it->second, t);
    };
    FwUpdater f(std::move(o));
    f.register_progress_callback([this](double p) { progress.push_back(p); });
    return f;
  }
  std::string failure(FwUpdater& f, const std::string& path) {
    try {
      f.update_firmware(path, "A");
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  QTemporaryDir dir;
  FakeBootloader a;
  std::map<std::string, FakeBootloader*> bootloaders{{"A", &a}};
  std::vector<std::string> ports{"A"};
  std::vector<std::string> log_lines;  // from the calling thread only
  std::vector<double> progress;
};

TEST_F(Flasher, SendsChunksOf64WordsWithProgressThenVerifiesAndRuns) {
  FwUpdater f = make();
  EXPECT_EQ(log_lines, std::vector<std::string>{"FwUpdater: FWUpdater 0.3.3a"});
  const std::string path = write_image(data_records(0, 65 + 64 + 64));  // four chunks, the last of one word
  f.update_firmware(path, "A");

  const auto cmds = a.flash_commands();
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].offset, 0x08000000u);
  EXPECT_EQ(cmds[0].data_len, 64u);
  EXPECT_EQ(cmds[0].data[63], 0x1000003Fu);
  EXPECT_EQ(cmds[3].offset, 0x08000000u + 4 * 192);
  EXPECT_EQ(cmds[3].data_len, 1u);
  EXPECT_EQ(cmds[3].data[0], 0x100000C0u);
  EXPECT_TRUE(std::all_of(cmds[3].data.begin() + 1, cmds[3].data.end(), [](auto w) { return w == 0; }));
  EXPECT_EQ(progress, (std::vector<double>{0, 25, 50, 75, 100}));
  EXPECT_EQ(a.received_ids(), (std::vector<std::uint32_t>{wire::FLASH, wire::FLASH, wire::FLASH, wire::FLASH, wire::VERIFY, wire::RUN}));
  EXPECT_TRUE(a.started());
  EXPECT_EQ(std::vector<std::string>(log_lines.begin() + 1, log_lines.end()),
            (std::vector<std::string>{"FwUpdater: Updating firmware...", "FwUpdater: ", "FwUpdater: Verifying firmware",
                                      "FwUpdater: Firmware was valid!", "FwUpdater: Starting firmware"}));
}

TEST_F(Flasher, AChunkIsResentOnceAfterAFlushWhenItsReplyDoesNotCome) {
  a.set_answer(wire::FLASH, [](int nth) { return BootloaderAnswer{nth != 0, 0, 0}; });
  FwUpdater f = make(short_wait_ms());
  f.update_firmware(write_image(data_records(0, 4)), "A");
  EXPECT_EQ(a.count(wire::FLASH), 2);
  EXPECT_TRUE(a.started());
  // ... flash frame, flush, the same flash frame again.
  const std::string w = a.received_bytes();
  const std::string frame = w.substr(0, w.find('\0') + 1);
  EXPECT_EQ(w.substr(frame.size(), 4 + frame.size()), std::string(4, '\0') + frame);
}

const std::string kVerifyUnconfirmed =
    "Error validating flash on device, no response! The device did not confirm the firmware in time, so the update "
    "counts as failed even if the firmware was written. Please update again";

TEST_F(Flasher, FailuresOfFlashAndVerifyCarryTheirTexts) {
  struct Case {
    std::uint32_t command;
    std::function<BootloaderAnswer(int)> rule;
    std::string error;
    bool run_sent;
  };
  const Case cases[] = {
      {wire::FLASH, [](int nth) { return BootloaderAnswer{nth == 1, 3, 0}; }, "Error flasing device, got error:3", false},
      {wire::FLASH, [](int) { return BootloaderAnswer{true, 7, 0}; }, "Error flasing device, got error:7", false},
      {wire::FLASH, [](int) { return BootloaderAnswer{false, 0, 0}; }, "Error flashing device, no response!", false},
      {wire::VERIFY, [](int) { return BootloaderAnswer{true, 1, 0}; }, "Error validating flash on device. Updgrade failed", false},
      {wire::VERIFY, [](int) { return BootloaderAnswer{false, 0, 0}; }, kVerifyUnconfirmed, false},
      // A good verify reply that comes after the wait still fails the update: nothing confirmed the image.
      {wire::VERIFY, [](int) { return BootloaderAnswer::late(1.5 * short_wait_ms() / 1000.0); }, kVerifyUnconfirmed, false},
  };
  for (const auto& c : cases) {
    FakeBootloader b;
    b.set_answer(c.command, c.rule);
    bootloaders["A"] = &b;
    FwUpdater f = make(short_wait_ms());
    EXPECT_EQ(failure(f, write_image(data_records(0, 4))), c.error);
    EXPECT_EQ(b.count(wire::RUN), 0) << c.error;
  }
}

TEST_F(Flasher, ARunCommandWithoutReplyStillSucceeds) {
  a.set_answer(wire::RUN, [](int) { return BootloaderAnswer{false, 0, 0}; });
  FwUpdater f = make(short_wait_ms());
  EXPECT_EQ(failure(f, write_image(data_records(0, 4))), "");
  EXPECT_EQ(log_lines.back(), "FwUpdater: Bootload did not respond to run command, probably running anyway");
}

TEST_F(Flasher, AVerifyFailureFromWhatTheBootloaderHoldsStopsBeforeRun) {
  a.set_expected_image({{0x08000000, 0x12345678}});
  FwUpdater f = make();
  EXPECT_EQ(failure(f, write_image(data_records(0, 4))), "Error validating flash on device. Updgrade failed");
  EXPECT_EQ(a.count(wire::RUN), 0);
}

TEST_F(Flasher, ABrokenImageFailsBeforeAnyFlashCommand) {
  FwUpdater f = make();
  const std::string path = write_image(":10000000FF\n");
  EXPECT_NE(failure(f, path), "");
  EXPECT_EQ(a.count(wire::FLASH), 0);
  EXPECT_EQ(failure(f, dir.filePath("missing.ihex").toStdString()), "Could not open firmware file " + dir.filePath("missing.ihex").toStdString());
}

TEST_F(Flasher, ScanSkipsUnreachableAndSilentPortsAndNamesOldBootloaders) {
  FakeBootloader silent, old;
  silent.set_silent(true);
  old.set_version(std::nullopt);
  bootloaders = {{"silent", &silent}, {"old", &old}, {"A", &a}};
  ports = {"gone", "silent", "old", "A"};
  // The full reply bound: a short one turns a late answer under load into "no version".
  FwUpdater f = make();
  EXPECT_EQ(f.scan_for_device(), "old");
  EXPECT_EQ(log_lines.back(), "FwUpdater: Found bootloader ver: <=0.1.2 on: old");
  // Each port asked got the flush first.
  EXPECT_EQ(silent.received_bytes(), std::string(4, '\0') + "\x02\x06" + std::string(1, '\0'));

  ports = {"A"};
  EXPECT_EQ(f.scan_for_device(), "A");
  EXPECT_EQ(log_lines.back(), "FwUpdater: Found bootloader ver: 1.2.3 on: A");
  ports = {"silent", "gone"};
  EXPECT_EQ(f.scan_for_device(), std::nullopt);
}

// ---------------------------------------------------------------- on a pseudo-terminal

TEST(FlasherOnSerialPort, AnImageWithGapsLandsAtItsAddressesVerifiedAndStarted) {
  QTemporaryDir dir;
  FakeBootloaderPty sim;
  FakeBootloaderPty silent;
  silent.bootloader().set_silent(true);
  // 65 words from 0x08000000, then a gap, then 3 words at 0x08000400 and one word in the next 64 KiB.
  const std::string path = dir.filePath("gap.ihex").toStdString();
  std::ofstream(path) << record(4, 0, {0x08, 0x00}) << data_records(0, 65) << record(0, 0x400, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                      << record(4, 0, {0x08, 0x01}) << record(0, 0, {0xDE, 0xAD, 0xBE, 0xEF}) << record(1, 0, {});
  std::map<std::uint32_t, std::uint32_t> expected;
  for (std::uint32_t k = 0; k < 65; ++k) expected[0x08000000 + 4 * k] = 0x10000000 + k;
  expected[0x08000400] = 0x01020304;
  expected[0x08000404] = 0x05060708;
  expected[0x08000408] = 0x090A0B0C;
  expected[0x08010000] = 0xDEADBEEF;
  sim.bootloader().set_expected_image(expected);

  velquist::test::LogCapture log(spdlog::level::info);
  FwUpdater::Options o;
  o.logger = [](const std::string& line) { velquist::vlog::info("{}", line); };
  o.lister = [&] { return std::vector<std::string>{"/nonexistent/port", silent.path(), sim.path()}; };
  o.timeout_ms = 300;
  FwUpdater f(std::move(o));
  std::vector<double> progress;
  f.register_progress_callback([&](double p) { progress.push_back(p); });

  auto port = f.scan_for_device();
  ASSERT_EQ(port, sim.path());
  EXPECT_TRUE(log.contains("FwUpdater: Found bootloader ver: 1.2.3 on: " + sim.path()));
  f.update_firmware(path, *port);

  EXPECT_EQ(sim.bootloader().flash(), expected);
  EXPECT_TRUE(sim.bootloader().started());
  const auto cmds = sim.bootloader().flash_commands();
  ASSERT_EQ(cmds.size(), 4u);  // 64 words, 1 word, 3 words after the gap, 1 word in the next segment
  EXPECT_EQ(cmds[1].offset, 0x08000100u);
  EXPECT_EQ(cmds[2].offset, 0x08000400u);
  EXPECT_EQ(cmds[2].data_len, 3u);
  EXPECT_EQ(progress, (std::vector<double>{0, 25, 50, 75, 100}));
}

// A flashing run's late and lost replies, on the serial port with the updater's own 1 s reply wait:
// chunk N's reply comes 1.5 s late, so N is sent again and that is answered at once; chunk N+1's
// command is then lost on the way. N's late reply arrives while N+1 is awaited and must not pass for
// N+1's: the update may succeed only with every chunk written and answered.
TEST(FlasherOnSerialPort, LateAndLostFlashRepliesNeverLeaveAHole) {
  struct Case {
    const char* name;
    int chunks;
    int n;
  } cases[] = {{"small image", 4, 1}, {"large image", 512, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    FakeBootloaderPty sim;
    const std::string path = dir.filePath("fw.ihex").toStdString();
    std::map<std::uint32_t, std::uint32_t> image;
    {
      std::ofstream out(path);
      constexpr int kSegmentWords = 0x10000 / 4;
      const int words = c.chunks * static_cast<int>(FwUpdater::CHUNK_WORDS);
      for (int segment = 0; segment * kSegmentWords < words; ++segment) {
        const int n = std::min(kSegmentWords, words - segment * kSegmentWords);
        out << record(4, 0, {0x08, segment}) << data_records(0, n);
        for (int j = 0; j < n; ++j) image[0x08000000u + 0x10000u * segment + 4u * j] = 0x10000000u + j;
      }
      out << record(1, 0, {});
    }
    // Flash commands as they go on the wire: N late, N again (answered at once), N+1 lost.
    sim.bootloader().set_script(wire::FLASH, {{c.n, BootloaderAnswer::late(1.5)}, {c.n + 2, BootloaderAnswer::lost_command()}});
    FwUpdater::Options o;
    o.logger = [](const std::string&) {};
    FwUpdater f(std::move(o));
    ASSERT_EQ(f.ENDPOINT_TIMEOUT_MS, 1000);
    std::string error;
    try {
      f.update_firmware(path, sim.path());
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(sim.bootloader().lost(wire::FLASH), 1);
    EXPECT_TRUE(sim.bootloader().flash() == image) << "a chunk was left unwritten";
    EXPECT_EQ(sim.bootloader().count(wire::FLASH), c.chunks + 2) << "N and N+1 each went twice";
    EXPECT_TRUE(sim.bootloader().started());
  }
}

}  // namespace fw_update_test
