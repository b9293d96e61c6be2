// The Firmware tab over the real link to the fake logger and the bootloader simulator: the questions it
// asks before each command, the file chooser it opens, the update it starts, and the tab drawn offscreen
// (the USB drive row, the advisory on a link that cannot update, the buttons disabled mid-update).
#include "views/configuration/lgx/firmware_management_view.h"

#include "firmware/firmware_link_fixture.h"
#include "views/configuration/config_test_support.h"
#include "settings/velquist_user_prefs.h"
#include "support/fake_bootloader.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/ui/dialog_host.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/util/widget_query.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <fstream>

namespace firmware_management_view_test {

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;
using Controller = FirmwareManagementController;


// Holds the update in "Progress" until released.
class HeldUpdater : public FirmwareUpdater {
 public:
  HeldUpdater(UpdaterEnvironment env, std::shared_ptr<ThreadEvent> release)
      : FirmwareUpdater(std::move(env)), release_(std::move(release)) {}
  // Runs off the test's thread, which meanwhile goes on ticking the clock and inspecting the tab.
  // The message is sent before the percentage, so a tab showing "50%" already has "Progress". The
  // wait has a limit, so a test that fails before releasing it does not block the update for good.
  void update(const std::string&, const UpdaterCallbacks& cb) override {
    cb.message("Progress");
    cb.percent(50);
    release_->wait(10);
    cb.percent(100);
    cb.message("Complete");
  }

 private:
  // Shared with the test, which keeps its own reference to set the event while the updater is
  // owned elsewhere.
  std::shared_ptr<ThreadEvent> release_;
};

// Joins the link fixture's logger and bootloader simulator with a real controller and tab. A test
// calls make() itself, before or after connect_link(), because what the tab offers depends on the
// link it finds when it is built.
class FirmwareTabView : public FirmwareLinkFixture {
 protected:
  FirmwareTabView() : FirmwareLinkFixture(spdlog::level::info) {
    prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
    // The file chooser opens in this folder, which the update test checks against the chooser's
    // path.
    prefs->set_pref("preferences", "firmware_dir", dir.path().toStdString());
  }
  ~FirmwareTabView() override {
    // The tab refers to the controller, and the controller to the clock and the base fixture's
    // api, so each is destroyed before what it uses.
    tab.reset();
    controller.reset();
  }

  // With an empty factory the controller uses its own updater, which flashes the simulator. A test
  // passes a factory when it needs to hold the update at a chosen point.
  void make(std::function<std::unique_ptr<FirmwareUpdater>(const std::string&, UpdaterEnvironment)> factory = {}) {
    FirmwareManagementOptions o;
    o.prefs = prefs;
    o.clock = &clock;
    // The delay and the timings are zero, so that an update does not spend real time on pauses.
    o.connection_stop_delay = 0;
    o.environment.timings = {0, 0, 0, 0};
    o.environment.stm32_timeout_ms = 5000;  // the simulator answers; a long wait only guards a loaded machine
    // The simulator's port is the one port offered, so an update cannot reach a device attached to
    // the machine running the tests.
    o.environment.stm32_ports = [this] { return std::vector<std::string>{sim.path()}; };
    // Detection starts again after an update. The update test relies on this when it waits for the
    // logger to be connected once more.
    o.restart_comms = [this] { api->run_auto_detect(); };
    o.updater_factory = std::move(factory);
    controller = std::make_unique<Controller>(*api, std::move(o));
    ConfigViewKeywords k;
    k.vq_api = api.get();
    tab = std::make_unique<FirmwareManagementView>(k, *controller, &ui);
  }

  // Runs posted display changes until the update has ended.
  bool update_finished() {
    return wait_until(
        [&] {
          // The tick comes before busy() is read, so waiting display changes have run by then and
          // a test may check the final message straight after a true result.
          clock.tick();
          return !controller->busy();
        },
        20s, "update finished");
  }

  // The controller is given this clock's address, so the clock is declared before it and outlives
  // it.
  test::ScopedFrameClock clock;
  std::shared_ptr<VelquistUserPrefs> prefs;
  RecordingUi ui;
  std::unique_ptr<Controller> controller;
  std::unique_ptr<FirmwareManagementView> tab;
};

TEST_F(FirmwareTabView, EachCommandAsksFirstAndOnlyOkReachesTheLogger) {
  connect_link();
  make();
  ASSERT_TRUE(tab->update_supported());

  tab->factory_reset();
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, "Warning");
  EXPECT_EQ(ui.confirms[0].message, "This will reset your device to factory defaults.\r\n\r\nAre you certain?");
  // The first factory reset is declined and the second confirmed. Both questions stay recorded, so
  // the USB question is the third, at index 2, while the logger must have seen a single reset.
  ui.confirm_answers[0](false);
  tab->factory_reset();
  ui.confirm_answers[1](true);

  tab->usb_drive_mode();
  ASSERT_EQ(ui.confirms.size(), 3u);
  EXPECT_EQ(ui.confirms[2].title, "Switching to USB drive mode");
  ui.confirm_answers[2](true);

  tab->format_storage();
  ASSERT_EQ(ui.confirms.size(), 4u);
  EXPECT_TRUE(ui.confirms[3].message.startsWith("This will format your device's flash memory"));
  ui.confirm_answers[3](true);
  EXPECT_EQ(controller->message(), "Formatting flash storage...");
  // Two of the commands also bring up a help text, listed in the order they were called. Factory
  // reset adds none.
  EXPECT_EQ(ui.helps, (QStringList{"msc_mode@firmware_tab", "format_flash_storage@firmware_tab"}));

  tab->reboot();  // no question
  // Waiting for the reboot, the last command given, lets the reset and USB counts below be read
  // without waits of their own. The format command is waited for separately, so its place in the
  // order is not assumed.
  ASSERT_TRUE(wait_until([&] { return fake.logger().count("sysReset") == 1; }, 5s, "reboot sent"));
  EXPECT_EQ(fake.logger().count("facReset"), 1) << "only the confirmed factory reset";
  EXPECT_EQ(fake.logger().count("setUsbMode"), 1);
  EXPECT_TRUE(wait_until([&] { return fake.logger().count("formatSd") == 1; }, 5s, "format sent"));
  // No toast means that no command was turned away for want of a connection.
  EXPECT_TRUE(ui.toasts.isEmpty());
}

TEST_F(FirmwareTabView, UpdateConfirmsOpensTheChooserChecksTheFileAndFlashes) {
  connect_link();
  make();
  tab->update_firmware();
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, "Ready to update firmware");
  EXPECT_EQ(ui.confirms[0].message, "Please ensure your configuration is saved and backed up before continuing\n");
  EXPECT_TRUE(ui.browses.empty()) << "the chooser opens only after OK";
  ui.confirm_answers[0](true);
  ASSERT_EQ(ui.browses.size(), 1u);
  EXPECT_EQ(ui.browses[0].title, "Load Firmware");
  EXPECT_EQ(ui.browses[0].path, dir.path());
  ASSERT_EQ(ui.browses[0].filters.size(), 1u);
  EXPECT_EQ(ui.browses[0].filters[0].patterns, QStringList{"*.ihex"});

  // Cancelled chooser, wrong extension, another model's firmware: nothing starts.
  ui.browses[0].answer({}, false);
  // The recorded chooser can be answered repeatedly, which stands for several picks. This name has
  // the right model but not the .ihex ending; the next has the right ending but names an R2, so
  // each is refused for one reason alone.
  ui.browses[0].answer({QString::fromStdString(image_file("VelquistProR3.hex"))}, false);
  ui.browses[0].answer({QString::fromStdString(image_file("Velquist_Pro_R2_2.18.0.ihex"))}, false);
  EXPECT_FALSE(controller->busy());
  ASSERT_EQ(ui.popups.size(), 2u);
  EXPECT_EQ(ui.popups[0].message, "No firmware file selected");
  EXPECT_EQ(ui.popups[1].title, "Cannot update firmware");
  EXPECT_EQ(ui.toasts, QStringList{"Please select a firmware file"});

  // Accepted with underscores and a version in its name. Another test starts an update from plain
  // VelquistProR3.ihex, so both spellings must pass the model check.
  ui.browses[0].answer({QString::fromStdString(image_file("VelquistPro_R3_2.18.0.ihex"))}, false);
  EXPECT_TRUE(controller->busy());
  // While an update runs the call ends before its question, so the number of confirmations stays
  // at one.
  tab->update_firmware();
  EXPECT_EQ(ui.confirms.size(), 1u) << "no second update while one runs";
  ASSERT_TRUE(update_finished());
  EXPECT_EQ(controller->message(), "Complete");
  EXPECT_EQ(controller->percent_text(), "100%");
  EXPECT_TRUE(sim.bootloader().started());
  // The image written by image_file leaves four entries in the simulator's flash, which shows that
  // data arrived and not just that the bootloader was started.
  EXPECT_EQ(sim.bootloader().flash().size(), 4u);
  EXPECT_EQ(ui.popups.size(), 2u) << "no error shown";
  EXPECT_TRUE(wait_until([&] { return api->connected(); }, 20s, "logger found again"));
}

TEST_F(FirmwareTabView, WithoutAnUpdatableLinkTheTabShowsTheAdvisoryAndTheUsbRowFollowsTheCapability) {
  // No connect_link() beforehand: the tab is built without a link, and that decides whether it
  // offers updates.
  make();
  EXPECT_FALSE(tab->update_supported());
  tab->reboot();
  EXPECT_EQ(ui.toasts, QStringList{"Not connected \u2013 please connect your device to continue"});

  auto host = dialog_host({1024, 700}, "FirmwareManagementView { objectName: 'host_tab'; anchors.fill: parent }");
  // The QML item gets a plain pointer, and the fixture keeps ownership. The host is a local of the
  // test, so it is gone before the fixture destroys the tab.
  host->find("host_tab")->setProperty("model", QVariant::fromValue(tab.get()));
  auto* view = host->view();
  // Looks the item up anew on each call instead of keeping pointers across changes of the model.
  auto named = [&](const char* name) { return widgetFind(view->contentItem(), "objectName", name); };
  host->grab();
  ASSERT_NE(named("fw_advisory"), nullptr);
  EXPECT_TRUE(named("fw_advisory")->isVisible());
  EXPECT_EQ(named("fw_advisory")->property("text").toString(), "Firmware updates are supported via Windows, MacOS, or Linux");
  EXPECT_FALSE(named("fw_update")->isVisible());
  EXPECT_FALSE(named("fw_msc_row")->isVisible());
  // The hidden row must also give up its height, or it would leave a gap in the tab.
  EXPECT_DOUBLE_EQ(named("fw_msc_row")->height(), 0);

  LgxConfig config = minimal_config();
  // The "msc" flag alone brings the USB row in. The config must be handed over again before the
  // tab takes notice.
  config.capabilities.flags.push_back("msc");
  tab->on_config_updated(config);
  host->grab("firmware_tab_advisory");
  EXPECT_TRUE(named("fw_msc_row")->isVisible());
  EXPECT_DOUBLE_EQ(named("fw_msc_row")->height(), dp(100));
  // Connecting later does not bring the button back on this tab.
  connect_link();
  EXPECT_FALSE(named("fw_update")->isVisible());
}

TEST_F(FirmwareTabView, MidUpdateTheButtonsAreDisabledAndARebuiltTabShowsTheRunningUpdate) {
  connect_link();
  auto release = std::make_shared<ThreadEvent>();
  make([release](const std::string&, UpdaterEnvironment env) { return std::make_unique<HeldUpdater>(std::move(env), release); });
  auto host = dialog_host({1024, 700}, "FirmwareManagementView { objectName: 'host_tab'; anchors.fill: parent }");
  host->find("host_tab")->setProperty("model", QVariant::fromValue(tab.get()));
  auto named = [&](const char* name) { return widgetFind(host->view()->contentItem(), "objectName", name); };
  host->grab();
  ASSERT_TRUE(named("fw_update")->isVisible());
  EXPECT_TRUE(named("fw_reboot")->isEnabled());

  // Starts the update on the controller directly, past the question and the chooser, which have a
  // test of their own.
  ASSERT_TRUE(controller->start_update(image_file("VelquistProR3.ihex")));
  ASSERT_TRUE(wait_until(
      [&] {
        clock.tick();
        return controller->percent_text() == "50%";
      },
      5s, "progress shown"));
  // Disabled but still shown, unlike the advisory case, where the update button is hidden.
  for (const char* name : {"fw_reboot", "fw_factory_reset", "fw_update"}) EXPECT_FALSE(named(name)->isEnabled()) << name;
  EXPECT_EQ(named("fw_message")->property("text").toString(), "Progress");
  EXPECT_EQ(named("fw_percent")->property("text").toString(), "50%");
  EXPECT_DOUBLE_EQ(named("fw_progress")->property("value").toDouble(), 50);
  host->grab("firmware_tab_progress");

  // The screen rebuilds the tab: the new one shows the same update and does not clear it.
  host->find("host_tab")->setProperty("model", QVariant());
  ConfigViewKeywords k;
  k.vq_api = api.get();
  // The new view is built before the assignment destroys the old one, so both refer to the
  // controller for a moment. The running update belongs to the controller, and losing a tab must
  // not stop it.
  tab = std::make_unique<FirmwareManagementView>(k, *controller, &ui);
  host->find("host_tab")->setProperty("model", QVariant::fromValue(tab.get()));
  EXPECT_EQ(named("fw_message")->property("text").toString(), "Progress");
  EXPECT_FALSE(named("fw_update")->isEnabled());

  // Lets the updater go on to 100 percent. Only the end of the update enables the buttons again,
  // now on the rebuilt tab.
  release->set();
  ASSERT_TRUE(update_finished());
  EXPECT_TRUE(named("fw_update")->isEnabled());
  EXPECT_EQ(named("fw_message")->property("text").toString(), "Complete");
}

}  // namespace firmware_management_view_test
