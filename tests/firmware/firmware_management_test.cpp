// The Firmware tab's logic with the real logger link on the fake logger and the bootloader simulator,
// both on pseudo-terminals: maintenance commands, the checks on the chosen file, the link hand-over in
// its order, the stages shown, and the link coming back after success and after failure.
#include "firmware/firmware_management.h"

#include "firmware/firmware_link_fixture.h"
#include "settings/velquist_user_prefs.h"
#include "support/fake_bootloader.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace firmware_management_test {

using namespace velquist;
using namespace velquist::test;
using FileCheck = FirmwareManagementController::FileCheck;

const std::string& kImage = kFirmwareImage;

// A scripted updater: reports what the test asks, then waits until released.
class ScriptedUpdater : public FirmwareUpdater {
 public:
  ScriptedUpdater(UpdaterEnvironment env, std::shared_ptr<ThreadEvent> release)
      : FirmwareUpdater(std::move(env)), release_(std::move(release)) {}
  void update(const std::string&, const UpdaterCallbacks& cb) override {
    cb.message("Progress");
    cb.percent(16384.0 / 20000.0 * 100.0);
    release_->wait(10);
    cb.percent(100);
    cb.message("Complete - power cycle to reconnect");
  }

 private:
  std::shared_ptr<ThreadEvent> release_;
};

class FirmwareTab : public FirmwareLinkFixture {
 protected:
  FirmwareTab() : FirmwareLinkFixture(spdlog::level::debug, 0.1) {}

  ~FirmwareTab() override { controller.reset(); }

  FirmwareManagementOptions fast_options() {
    FirmwareManagementOptions o;
    o.connection_stop_delay = 0;
    o.environment.timings = {0, 0, 0, 0};
    o.environment.stm32_timeout_ms = 300;
    o.environment.stm32_ports = [this] { return std::vector<std::string>{sim.path()}; };
    return o;
  }

  void make(FirmwareManagementOptions o) {
    controller = std::make_unique<FirmwareManagementController>(*api, std::move(o));
    auto* c = controller.get();
    QObject::connect(c, &FirmwareManagementController::message_changed, [this, c] { messages.push_back(c->message().toStdString()); });
    QObject::connect(c, &FirmwareManagementController::toast, [this](const QString& t) { toasts.push_back(t.toStdString()); });
    QObject::connect(c, &FirmwareManagementController::alert, [this](const QString& title, const QString& text) {
      alerts.emplace_back(title.toStdString(), text.toStdString());
    });
    QObject::connect(c, &FirmwareManagementController::update_alert, [this](const QString& title, const QString& text) {
      update_alerts.emplace_back(title.toStdString(), text.toStdString());
    });
  }

  // The lines the fake logger received for a command, CR removed.
  std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> out;
    for (auto l : fake.logger().received_lines()) {
      if (l.rfind("{\"" + name + "\"", 0) != 0) continue;
      l.pop_back();
      out.push_back(l);
    }
    return out;
  }

  std::unique_ptr<FirmwareManagementController> controller;
  std::vector<std::string> messages;
  std::vector<std::string> toasts;
  std::vector<std::pair<std::string, std::string>> alerts;
  std::vector<std::pair<std::string, std::string>> update_alerts;
};

TEST_F(FirmwareTab, WithoutALoggerEveryCommandStopsAtTheToast) {
  make(fast_options());
  EXPECT_FALSE(controller->require_connection());
  controller->reboot();
  controller->factory_reset();
  controller->enable_usb_drive_mode();
  controller->format_flash_storage();
  EXPECT_EQ(toasts, std::vector<std::string>(5, "Not connected \u2013 please connect your device to continue"));
  EXPECT_EQ(controller->message(), "");
  EXPECT_EQ(controller->firmware_target(), std::nullopt);
  EXPECT_FALSE(controller->start_update(image_file("VelquistProR3.ihex")));
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>(2, {"Error", "Could not detect firmware type, check your device"})));
  EXPECT_TRUE(log.contains("FirmwareManagementView: Could not detect firmware extension for arch "));
  EXPECT_FALSE(controller->is_firmware_update_supported());  // no transport
}

TEST_F(FirmwareTab, MaintenanceCommandsReachTheLogger) {
  connect_link();
  make(fast_options());
  EXPECT_TRUE(controller->is_firmware_update_supported());
  controller->reboot();
  controller->factory_reset();
  controller->enable_usb_drive_mode();
  controller->format_flash_storage();
  EXPECT_EQ(controller->message(), "Formatting flash storage...");
  ASSERT_TRUE(wait_until([&] { return controller->message() == "Formatting flash storage... success"; }, 5s, "format done"));
  EXPECT_EQ(lines_of("sysReset"), std::vector<std::string>{R"({"sysReset":{"loader":0,"delay":0}})"});
  EXPECT_EQ(fake.logger().count("facReset"), 1);
  EXPECT_EQ(lines_of("setUsbMode"), std::vector<std::string>{R"({"setUsbMode":{"mode":3}})"});
  EXPECT_TRUE(toasts.empty());
}

TEST_F(FirmwareTab, AFailedFormatClearsTheMessageAndSaysWhy) {
  fake.logger().refuse("formatSd");
  connect_link();
  make(fast_options());
  controller->format_flash_storage();
  ASSERT_TRUE(wait_until([&] { return !alerts.empty(); }, 10s, "format failure"));
  EXPECT_EQ(alerts[0].first, "Failed");
  EXPECT_EQ(alerts[0].second.rfind("Failed to format drive ", 0), 0u) << alerts[0].second;
  EXPECT_EQ(controller->message(), "");
}

TEST_F(FirmwareTab, TheChosenFileIsCheckedAgainstTheConnectedLogger) {
  connect_link();
  make(fast_options());
  auto target = controller->firmware_target();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->family, "STM32");
  EXPECT_EQ(target->extension, "ihex");
  EXPECT_EQ(target->friendly_name, "Velquist/Pro R3");
  EXPECT_EQ(controller->firmware_extension_filter(), "*.ihex");
  struct Case {
    std::string path;
    FileCheck check;
  };
  const Case cases[] = {
      {"/fw/VelquistPro_R3_2.18.0.ihex", FileCheck::Compatible},
      {"/fw/Velquist_Pro_R2_2.18.0.ihex", FileCheck::Incompatible},
      {"/fw/VELQUISTPROR3.ihex", FileCheck::Incompatible},
      {"/fw/VelquistProR3.IHEX", FileCheck::Compatible},
      {"/fw/VelquistProR3.hex", FileCheck::WrongExtension},
      {"", FileCheck::NoFile},
  };
  for (const auto& c : cases) EXPECT_EQ(controller->check_firmware_file(c.path), c.check) << c.path;
  EXPECT_EQ(toasts, std::vector<std::string>{"Please select a firmware file"});
  const std::pair<std::string, std::string> incompatible{
      "Cannot update firmware", "Incompatible firmware selected.\r\n\r\nPlease download the correct firmware for your system and try again"};
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{incompatible, incompatible, {"Error", "No firmware file selected"}}));
}

TEST_F(FirmwareTab, FamilyAndNameComeFromWhatTheLinkReported) {
  make(fast_options());
  VersionConfig esp;
  esp.name = "LGT_R4";
  esp.friendlyName = "";
  esp.major = 2;
  esp.minor = 10;
  api->detect_win(esp);
  EXPECT_EQ(controller->firmware_target()->extension, "bin");
  EXPECT_EQ(controller->check_firmware_file("/fw/anything.bin"), FileCheck::NameUnknown);
  // The link lost the logger (it sits in its bootloader): the last reported model still counts.
  api->recover_connection();
  EXPECT_FALSE(api->connected());
  EXPECT_EQ(controller->firmware_target()->family, "ESP32");

  VersionConfig unknown = esp;
  unknown.name = "VQ_PROTO";
  api->detect_win(unknown);
  EXPECT_EQ(controller->firmware_target(), std::nullopt);
  EXPECT_EQ(alerts.back(), (std::pair<std::string, std::string>{"Error", "Could not detect firmware type, check your device"}));
}

TEST_F(FirmwareTab, AnUpdateHandsTheLinkOverInOrderAndBringsItBack) {
  connect_link();
  QTemporaryDir data;
  auto prefs = VelquistUserPrefs::create_instance(data.path().toStdString(), data.path().toStdString());
  auto o = fast_options();
  o.environment.stm32_timeout_ms = 5000;  // the simulator answers; a long wait only guards a loaded machine
  o.prefs = prefs;
  int restarts = 0;
  o.restart_comms = [&] {
    ++restarts;
    api->run_auto_detect();
  };
  make(std::move(o));
  const std::string path = image_file("VelquistProR3_2.18.0.ihex");
  ASSERT_EQ(controller->check_firmware_file(path), FileCheck::Compatible);
  const int versions_asked = fake.logger().count("getVer");
  ASSERT_TRUE(controller->start_update(path));
  EXPECT_TRUE(controller->busy());
  EXPECT_FALSE(controller->start_update(path));  // one update at a time
  EXPECT_FALSE(controller->require_connection());
  ASSERT_TRUE(wait_until([&] { return !controller->busy(); }, 20s, "update finished"));

  EXPECT_EQ(messages, (std::vector<std::string>{"Initializing", "Searching for bootloader", "Progress", "Restarting", "Complete"}));
  EXPECT_EQ(controller->percent_text(), "100%");
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(sim.bootloader().started());
  EXPECT_EQ(sim.bootloader().flash().size(), 4u);
  EXPECT_EQ(lines_of("sysReset"), std::vector<std::string>{R"({"sysReset":{"loader":1,"delay":1000}})"});

  // Auto-recovery off, reset into the bootloader, transport closed; after the update recovery on and
  // the application's restart.
  const std::vector<std::string> order = {"FirmwareManagementView: Disabling Velquist Communications",
                                          "LGXAPI: Disabling auto recover",
                                          R"(LGXAPI: Tx: {"sysReset":{"loader":1,"delay":1000}})",
                                          "LGXAPI: shutting down comms",
                                          "FwUpdater: Updating firmware...",
                                          "FwUpdater: Firmware was valid!",
                                          "FirmwareManagementView: Re-enabling Velquist Communications",
                                          "LGXAPI: Enabling auto recover"};
  std::vector<std::string> seen;
  for (const auto& line : log.lines()) {
    if (std::find(order.begin(), order.end(), line.text) != order.end() &&
        std::find(seen.begin(), seen.end(), line.text) == seen.end()) {
      seen.push_back(line.text);
    }
  }
  EXPECT_EQ(seen, order);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(wait_until([&] { return fake.logger().count("getVer") > versions_asked && api->connected(); }, 20s, "logger found again"));
  EXPECT_EQ(prefs->get_pref("preferences", "firmware_dir", ""), dir.path().toStdString());
}

// The logger did not go into its bootloader (its reset failed) and no port has one: the update asked the
// logger's own port first, and ended each ping there with a line end, so that the logger drops the pings
// as one bad line and the search that follows finds it.
TEST_F(FirmwareTab, AFailedUpdateShowsTheErrorAndSearchesForTheLoggerAgain) {
  connect_link();
  auto o = fast_options();
  o.environment.stm32_ports = [] { return std::vector<std::string>{}; };
  const auto pings_ended = [this] {
    int n = 0;
    for (const auto& line : fake.logger().received_lines()) n += line.rfind(std::string(4, '\0'), 0) == 0 && line.back() == '\r';
    return n;
  };
  o.restart_comms = [&] {
    // A pseudo-terminal drops what its other end has not read yet when the port is opened again (a serial
    // port has long sent it): the search starts once the logger has the last line end.
    wait_until([&] { return pings_ended() == FirmwareUpdater::PORT_RETRIES; }, 10s, "the last ping ended");
    api->run_auto_detect();
  };
  make(std::move(o));
  const int versions_asked = fake.logger().count("getVer");
  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3.ihex")));
  ASSERT_TRUE(wait_until([&] { return !controller->busy(); }, 10s, "update finished"));
  EXPECT_EQ(messages, (std::vector<std::string>{"Initializing", "Searching for bootloader", "Error"}));
  EXPECT_EQ(update_alerts, (std::vector<std::pair<std::string, std::string>>{{"Error Loading", "Error loading firmware: Unable to locate bootloader"}}));
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(log.contains("FirmwareManagementView: Re-enabling Velquist Communications"));
  EXPECT_TRUE(wait_until([&] { return fake.logger().count("getVer") > versions_asked && api->connected(); }, 20s, "logger found again"));
}

TEST_F(FirmwareTab, ProgressIsPostedToTheGuiAndTheLabelShowsWholePercent) {
  connect_link();
  auto release = std::make_shared<ThreadEvent>();
  auto o = fast_options();
  o.updater_factory = [release](const std::string&, UpdaterEnvironment env) {
    return std::make_unique<ScriptedUpdater>(std::move(env), release);
  };
  make(std::move(o));
  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3.ihex")));
  ASSERT_TRUE(wait_until([&] { return controller->percent_text() == "81%"; }, 5s, "81%"));
  EXPECT_EQ(controller->message(), "Progress");
  controller->clear_progress();  // what the tab does before asking again: the bar keeps its place
  EXPECT_EQ(controller->percent_text(), "");
  EXPECT_DOUBLE_EQ(controller->percent(), 81.92);
  release->set();
  ASSERT_TRUE(wait_until([&] { return !controller->busy(); }, 5s, "update finished"));
  EXPECT_EQ(controller->percent_text(), "100%");
  EXPECT_EQ(controller->message(), "Complete - power cycle to reconnect");
}

TEST_F(FirmwareTab, QuittingDuringAnUpdateStopsItWithoutTouchingTheGoneController) {
  connect_link();
  sim.bootloader().set_silent(true);
  auto o = fast_options();
  o.environment.timings.STM32_SLEEP_POLL_INTERVAL = 60;  // a wait the quit must cut short
  int restarts = 0;
  o.restart_comms = [&] { ++restarts; };
  make(std::move(o));
  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3.ihex")));
  ASSERT_TRUE(wait_until([&] { return log.contains("FwUpdater: Searching for an active bootloader"); }, 5s, "scanning"));
  controller.reset();  // joins the worker after cancelling it
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(log.contains("FirmwareManagementView: Error loading firmware: Firmware update cancelled"));
}

// A logger reset into its bootloader brings it up on its own port, which the system's list of ports may not
// name (a port given by its path): the update asks that port first and finds it there.
class FirmwareOnTheLoggersPort : public FirmwareLinkFixtureOn<FakeLoggerWithBootloaderPty> {
 protected:
  FirmwareOnTheLoggersPort() : FirmwareLinkFixtureOn(spdlog::level::info, 0.1) {}
  ~FirmwareOnTheLoggersPort() override { controller.reset(); }
  std::unique_ptr<FirmwareManagementController> controller;
};

TEST_F(FirmwareOnTheLoggersPort, TheUpdateFindsTheBootloaderOnThePortTheLoggerWasOn) {
  connect_link();
  FirmwareManagementOptions o;
  o.connection_stop_delay = 0;
  o.environment.timings = {0, 0, 0, 0};
  o.environment.stm32_timeout_ms = 5000;  // the simulator answers; a long wait only guards a loaded machine
  o.environment.stm32_ports = [] { return std::vector<std::string>{}; };  // the system lists no port
  o.restart_comms = [this] { api->run_auto_detect(); };
  controller = std::make_unique<FirmwareManagementController>(*api, std::move(o));
  std::vector<std::pair<QString, QString>> alerts;
  QObject::connect(controller.get(), &FirmwareManagementController::update_alert,
                   [&](const QString& title, const QString& text) { alerts.emplace_back(title, text); });
  const int versions_asked = fake.logger().count("getVer");

  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3_2.18.0.ihex")));
  ASSERT_TRUE(wait_until([&] { return !controller->busy(); }, 20s, "update finished"));
  EXPECT_TRUE(alerts.empty()) << alerts.front().second.toStdString();
  EXPECT_EQ(controller->message(), "Complete");
  EXPECT_EQ(fake.resets_into_bootloader(), 1);
  EXPECT_EQ(fake.bootloader().flash().size(), 4u);
  EXPECT_TRUE(fake.bootloader().started());
  EXPECT_TRUE(log.contains("FwUpdater: Found bootloader ver: 1.2.3 on: " + fake.path()));
  // The new firmware runs on the same port, where the link finds the logger again.
  EXPECT_TRUE(wait_until([&] { return fake.logger().count("getVer") > versions_asked && api->connected(); }, 20s,
                         "logger found again"));
}

// A firmware file cut short (a download or copy that stopped) is refused before the logger is reset into its
// bootloader: the logger keeps running its firmware on the link it had, which still answers.
TEST_F(FirmwareOnTheLoggersPort, ACutFileNeverTakesTheLoggerOutOfItsFirmware) {
  connect_link();
  FirmwareManagementOptions o;
  o.connection_stop_delay = 0;
  o.environment.timings = {0, 0, 0, 0};
  o.environment.stm32_timeout_ms = 5000;
  o.environment.stm32_ports = [] { return std::vector<std::string>{}; };
  o.restart_comms = [this] { api->run_auto_detect(); };
  controller = std::make_unique<FirmwareManagementController>(*api, std::move(o));
  std::vector<std::pair<QString, QString>> alerts;
  QObject::connect(controller.get(), &FirmwareManagementController::update_alert,
                   [&](const QString& title, const QString& text) { alerts.emplace_back(title, text); });

  const std::string cut = kFirmwareImage.substr(0, kFirmwareImage.find(":00000001FF"));
  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3_2.18.0.ihex", cut)));
  ASSERT_TRUE(wait_until([&] { return !controller->busy(); }, 20s, "update refused"));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].second.toStdString(),
            "Error loading firmware: The firmware file ends early, without its end-of-file record: it is incomplete. "
            "Download or copy it again");
  EXPECT_EQ(controller->message(), "Error");

  // The logger answers a version request as its firmware: no reset into the bootloader went before it.
  const int versions_asked = fake.logger().count("getVer");
  api->sendGetVersion();
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("getVer") > versions_asked; }, 20s, "the version asked"));
  EXPECT_EQ(fake.logger().count("sysReset"), 0);
  EXPECT_EQ(fake.resets_into_bootloader(), 0);
  EXPECT_FALSE(fake.in_bootloader());
  EXPECT_TRUE(fake.bootloader().received_ids().empty());
  EXPECT_TRUE(api->connected());
}

}  // namespace firmware_management_test
