#pragma once
// The firmware tests' link: the real logger link on the fake logger and the bootloader simulator, both on
// pseudo-terminals, with the link found by auto-detection and a folder for image files. The logger is a
// FakeLoggerPty, or a FakeLoggerWithBootloaderPty whose bootloader comes up on the logger's own port.
#include "api/link_fixture.h"
#include "support/fake_bootloader.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>

namespace velquist::test {

// A small valid image: an address record, one data record and the end record.
inline const std::string kFirmwareImage =
    ":020000040800F2\n:1000000000100020112233445566778899AABBCC92\n:00000001FF\n";

template <typename LoggerPty>
class FirmwareLinkFixtureOn : public ::testing::Test {
 protected:
  explicit FirmwareLinkFixtureOn(spdlog::level::level_enum log_level, double long_message_timeout = -1)
      : log(log_level) {
    auto serial = fast_serial_timings();
    serial.INITIAL_CONNECTION_TIMEOUT = 2.0;  // generous on a loaded machine; the fake answers at once
    comms = std::make_shared<SerialComms>(
        std::nullopt, std::make_shared<SerialConnection>([this] { return std::vector<std::string>{fake.path()}; }, 0.02, 0.5),
        serial);
    LgxApiOptions options;
    options.timings = fast_api_timings();
    if (long_message_timeout >= 0) options.timings.LONG_MSG_RX_TIMEOUT = long_message_timeout;
    options.dispatcher = &dispatcher;
    api = std::make_unique<LgxApi>(nullptr, nullptr, nullptr, options);
  }

  // The users of the link go first (in the test's own destructor), then the link.
  ~FirmwareLinkFixtureOn() override {
    api.reset();
    QCoreApplication::sendPostedEvents();
  }

  void connect_link() {
    api->init_api(comms);
    api->run_auto_detect();
    ASSERT_TRUE(wait_until([&] { return api->connected(); }, std::chrono::seconds(20), "logger found"));
  }

  // Writes an image file into the folder; returns its path.
  std::string image_file(const std::string& name, const std::string& text = kFirmwareImage) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << text;
    return path;
  }

  LogCapture log;
  QTemporaryDir dir;
  LoggerPty fake{FakeLogger::with_default_script()};
  FakeBootloaderPty sim;
  std::shared_ptr<SerialComms> comms;
  ApiDispatcher dispatcher;
  std::unique_ptr<LgxApi> api;
};

using FirmwareLinkFixture = FirmwareLinkFixtureOn<FakeLoggerPty>;

}  // namespace velquist::test
