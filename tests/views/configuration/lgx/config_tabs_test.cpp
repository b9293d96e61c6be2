// The capability-dependent tabs: which tabs a logger's capabilities call for, and the contract every
// tab keeps: filling it from a configuration writes nothing into it, marks nothing stale and raises no
// on_modified.
#include "views/configuration/lgx/config_tabs.h"

#include "views/configuration/config_test_support.h"
#include "util/json.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"


#include <gtest/gtest.h>

#include <set>

using namespace velquist;
using namespace velquist::config_test;

namespace config_tabs_test {

QStringList titles(const Capabilities& caps) {
  QStringList out;
  for (const auto& t : config_tab_titles(caps)) out << t;
  return out;
}

Capabilities caps_from(const Json& capabilities) {
  Capabilities c;
  c.from_json_dict(capabilities);
  return c;
}

TEST(ConfigTabList, FollowsTheLoggersCapabilities) {
  // A logger without GPS, analog, pulse, digital, accelerometer, output, CAN-mapping, driver-id or
  // tyre-pressure capabilities and without script storage.
  const Json minimal = Json::parse(R"({"channels": {"analog": 0, "imu": 0, "gpio": 0, "timer": 0, "pwm": 0,
      "can": 1, "canChan": 0}, "db": {"tracks": 100, "script": 0}, "sampleRates": {"sensor": 100, "gps": 10},
      "flags": ["usb"]})");
  struct Case {
    const char* name;
    Capabilities caps;
    QStringList tabs;
  } cases[] = {
      {"minimal logger", caps_from(minimal),
       {"Race Tracks", "Race Timing", "CAN Bus", "OBDII", "Automatic Control", "Wireless", "Telemetry", "Logs",
        "Firmware"}},
      {"rich logger", rich_config().capabilities,
       {"Race Tracks", "GPS", "Race Timing", "Analog Sensors", "Pulse/RPM Sensors", "Digital In/Out", "Accel/Gyro",
        "Pulse/Analog Out", "CAN Bus", "CAN Mapping", "OBDII", "Automatic Control", "Driver ID", "TPMS", "Wireless",
        "Telemetry", "Scripting", "Firmware"}},
      // Firmware before 2.10 reports no trusted flags: its legacy flags hold (GPS, no driver id or TPMS).
      {"old firmware", minimal_config().capabilities,
       {"Race Tracks", "GPS", "Race Timing", "Analog Sensors", "Pulse/RPM Sensors", "Digital In/Out", "Accel/Gyro",
        "Pulse/Analog Out", "CAN Bus", "OBDII", "Automatic Control", "Wireless", "Telemetry", "Scripting", "Firmware"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(c.caps), c.tabs) << c.name;
}

// One row per tab: the configuration it is filled from (the rich one has lap channels at rates other than
// the GPS rate, and automatic-control rules with triggers of their own). A tab joins by adding its row; a
// registered tab without a row fails the test below.
struct FillCase {
  const char* title;
  const char* fixture;
};
const FillCase kFillCases[] = {
    {"Race Tracks", "rich"},       {"GPS", "rich"},
    {"Race Timing", "rich"},       {"Analog Sensors", "rich"},
    {"Pulse/RPM Sensors", "rich"}, {"Digital In/Out", "rich"},
    {"Accel/Gyro", "rich"},        {"Pulse/Analog Out", "rich"},
    {"CAN Bus", "rich"},           {"CAN Mapping", "rich"},
    {"OBDII", "rich"},             {"Automatic Control", "rich"},
    {"Driver ID", "rich"},         {"TPMS", "rich"},
    {"Wireless", "rich"},          {"Telemetry", "rich"},
    {"Scripting", "rich"},         {"Logs", "minimal"},
    {"Firmware", "rich"},
};

TEST(ConfigTabFill, FillingMarksNothingStaleAndRaisesNoModified) {
  test::ScopedFrameClock clock;
  TempSettings temp;
  std::set<QString> covered;
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.title);
    LgxConfig config = std::string(c.fixture) == "rich" ? rich_config() : minimal_config();
    if (std::string(c.title) == "Logs") config.capabilities.storage.script = 0;
    ConfigViewContext context;
    context.vq_config = &config;
    context.settings = temp.settings.get();
    context.base_dir = VELQUIST_SOURCE_DIR;
    const ConfigTabSpec* spec = nullptr;
    for (const auto& s : config_tab_specs()) {
      if (s.title(config.capabilities) == c.title) spec = &s;
    }
    ASSERT_NE(spec, nullptr) << "no such tab";
    covered.insert(c.title);
    std::unique_ptr<BaseConfigView> view = spec->build(context);
    ASSERT_NE(view, nullptr);
    Spy modified(view.get(), &BaseConfigView::on_modified);
    Spy config_modified(view.get(), &BaseConfigView::on_config_modified);
    const Json read = config.toJson();
    // Built and filled, then filled again as after a second read; frame-clock work included.
    view->on_config_updated(config);
    clock.advance(1.0);
    view->on_config_updated(config);
    clock.advance(1.0);
    EXPECT_FALSE(config.stale());
    EXPECT_EQ(Json::diff(read, config.toJson()), Json::array()) << "what filling wrote into the configuration";
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(config_modified.count(), 0);
  }
  for (const auto& s : config_tab_specs()) {
    for (const char* f : {"rich", "minimal"}) {
      LgxConfig config = std::string(f) == "rich" ? rich_config() : minimal_config();
      EXPECT_TRUE(covered.count(s.title(config.capabilities))) << s.title(config.capabilities).toStdString();
    }
  }
}

}  // namespace config_tabs_test
