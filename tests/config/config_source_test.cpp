// Where a configuration comes from: which logger it is of (a serial number tells loggers apart, a connection
// holds one logger, and no serial number tells nothing), what each section holds as reads, files, edits and
// writes change it, and how a logger's name and serial number are shown.
#include "config/config_source.h"
#include "config/lgxconfig.h"
#include "config/write_plan.h"
#include "util/json.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquist;

namespace {

LoggerIdentity logger_of(const std::string& model, const std::string& serial, std::uint64_t link) {
  LoggerIdentity id;
  id.version.name = model;
  id.version.friendlyName = "Velquist/Pro";
  id.version.serial = serial;
  id.link = link;
  return id;
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

Json fixture(const std::string& name) {
  return json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/" + name));
}

// A configuration read from the logger `from` serving that fixture's sections; the minimal one with the
// capabilities of a logger that has inputs and a GPS and nothing optional (no script or track store, ...).
LgxConfig read_from(const std::string& name, const LoggerIdentity& from) {
  Json sections = fixture(name);
  if (name == "lgxcfg_minimal.logger.json") {
    sections["ver"]["minor"] = 10;
    sections["capabilities"] = Json::parse(R"({
      "channels":{"analog":8,"imu":6,"gpio":3,"pwm":4,"can":2,"timer":3,"canChan":0},
      "db":{"tracks":0,"script":0}, "sampleRates":{"sensor":1000,"gps":10}, "flags":["bt","usb","gps"]})");
  }
  LgxConfig cfg;
  EXPECT_TRUE(cfg.take_read(Json{{LgxConfig::ROOT_KEY, sections}}, cfg.revision(), from));
  return cfg;
}

}  // namespace

TEST(ConfigSource, ALoggerIsTheSameByItsConnectionOrByModelAndSerialNumber) {
  struct Case {
    const char* name;
    LoggerIdentity a;
    LoggerIdentity b;
    bool same;
  };
  const Case cases[] = {
      {"one serial number, two connections", logger_of("LGX_R4", "0004401", 1), logger_of("LGX_R4", "0004401", 2), true},
      {"other serial numbers", logger_of("LGX_R4", "0004401", 1), logger_of("LGX_R4", "0004402", 2), false},
      {"another model", logger_of("LGX_R3", "0004401", 1), logger_of("LGX_R4", "0004401", 2), false},
      {"no serial numbers, two connections", logger_of("LGX_R4", "", 1), logger_of("LGX_R4", "", 2), false},
      {"a serial number on one side", logger_of("LGX_R4", "0004401", 1), logger_of("LGX_R4", "", 2), false},
      {"no serial numbers, one connection", logger_of("LGX_R4", "", 3), logger_of("LGX_R4", "", 3), true},
      {"no serial numbers, no connection", logger_of("LGX_R4", "", 0), logger_of("LGX_R4", "", 0), false},
      // Firmware that fills a fixed-width field when no serial number was set: nothing visible is no serial.
      {"blank serial numbers", logger_of("LGX_R4", " ", 1), logger_of("LGX_R4", " ", 2), false},
      {"NUL serial numbers", logger_of("LGX_R4", std::string(4, '\0'), 1), logger_of("LGX_R4", std::string(4, '\0'), 2),
       false},
      {"blanks and control characters", logger_of("LGX_R4", "\t \r\n\u202E", 1), logger_of("LGX_R4", "", 2), false},
      // A visible serial number is taken as sent, blanks and all.
      {"one serial number with blanks", logger_of("LGX_R4", " AB12 ", 1), logger_of("LGX_R4", " AB12 ", 2), true},
      {"serial numbers alike but for a line break", logger_of("LGX_R4", "AB12", 1), logger_of("LGX_R4", "AB12\n", 2),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_logger(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(same_logger(c.b, c.a), c.same) << c.name;
  }
  for (const std::string serial : {std::string(), std::string(" "), std::string(4, '\0'), std::string(" 7 ")}) {
    EXPECT_EQ(logger_of("LGX_R4", serial, 0).known(), serial == " 7 ") << json::to_wire(serial);
  }
}

TEST(ConfigSource, ALoggersIdentityIsShownShortWithoutControlOrDirectionCharacters) {
  struct Case {
    const char* name;
    std::string friendly;
    std::string model;
    std::string serial;
    std::string shown;
  };
  const std::string ellipsis = "\u2026";
  const Case cases[] = {
      {"plain", "Velquist/Pro R3", "LGX_R3", "0031442", "Velquist/Pro R3 (serial 0031442)"},
      {"no serial number", "Velquist/Pro R4", "LGX_R4", "", "Velquist/Pro R4"},
      {"no friendly name", "", "LGX_R4", "", "LGX_R4"},
      {"no name at all", " \n", "", "", "a logger"},
      {"line breaks and tabs", "Pit\r\nCrew\t\tone\n", "LGX_R4", "", "Pit Crew one"},
      {"direction characters", "\u202Eevil\u2066x\u2069\u200F", "LGX_R4", "", "evilx"},
      {"markup kept as written", "[b]A[/b] <i>B</i> &amp;", "LGX_R4", "", "[b]A[/b] <i>B</i> &amp;"},
      {"a long name", std::string(60, 'N'), "LGX_R4", "", std::string(39, 'N') + ellipsis},
      {"a long serial number", "R4", "LGX_R4", std::string(3000, '7'), "R4 (serial " + std::string(19, '7') + ellipsis + ")"},
      {"cut at a blank", std::string(38, 'N') + " xyz", "LGX_R4", "", std::string(38, 'N') + ellipsis},
      {"characters, not bytes", repeat("\u00e4", 40), "LGX_R4", "", repeat("\u00e4", 40)},
      {"characters cut, not bytes", repeat("\u00e4", 41), "LGX_R4", "", repeat("\u00e4", 39) + ellipsis},
      {"bytes that are no UTF-8", "R\xff" "4", "LGX_R4", "", "R\uFFFD4"},
  };
  for (const Case& c : cases) {
    VersionConfig v;
    v.friendlyName = c.friendly;
    v.name = c.model;
    v.serial = c.serial;
    EXPECT_EQ(logger_display_name(v), c.shown) << c.name;
  }
}

// Read, a configuration holds the sections its logger has; a file opened adds those it carries, an edit the
// section edited; holding every section and input of a logger is what spares a read after a write to it.
TEST(ConfigSource, ASectionIsHeldWhenReadOpenedOrEdited) {
  const LoggerIdentity minimal = logger_of("LGX_R2", "0002211", 1);
  LgxConfig cfg = read_from("lgxcfg_minimal.logger.json", minimal);
  ASSERT_TRUE(cfg.source.logger);
  EXPECT_TRUE(cfg.source.is_of(minimal));
  EXPECT_EQ(cfg.source.of("analogCfg"), SectionSource::logger);
  EXPECT_EQ(cfg.source.of("driverIdCfg"), SectionSource::none) << "a section the logger lacks";
  EXPECT_FALSE(cfg.holds("scriptCfg"));
  EXPECT_TRUE(cfg.holds_all_of(cfg.capabilities));

  cfg.driver_id_config.set_stale(true);
  EXPECT_TRUE(cfg.holds("driverIdCfg")) << "edited";

  const Json file = Json{{LgxConfig::ROOT_KEY, {{"scriptCfg", {{"data", "x = 1"}}}, {"trackDb", Json::object()}}}};
  cfg.fromJson(file);
  cfg.opened_from_file(file);
  EXPECT_EQ(cfg.source.of("scriptCfg"), SectionSource::file);
  EXPECT_EQ(cfg.source.of("trackDb"), SectionSource::none) << "an empty section carries nothing";
  EXPECT_EQ(cfg.source.of("analogCfg"), SectionSource::logger) << "a section the file does not carry";

  const std::vector<std::string> held = cfg.held_sections();
  EXPECT_EQ(held, (std::vector<std::string>{"connCfg", "gpsCfg", "lapCfg", "imuCfg", "analogCfg", "timerCfg", "gpioCfg",
                                            "pwmCfg", "canCfg", "obd2Cfg", "driverIdCfg", "trackCfg", "scriptCfg"}));
  EXPECT_EQ(LgxConfig::contents_text({"gpsCfg", "lapCfg", "analogCfg"}), "GPS, lap timing and analog inputs");

  const LgxConfig rich = read_from("lgxcfg_rich.logger.json", logger_of("LGX_R3", "0031442", 2));
  EXPECT_FALSE(cfg.holds_all_of(rich.capabilities)) << "the rich logger's tyre sensors, Wi-Fi, ...";
  Capabilities more_inputs = cfg.capabilities;
  more_inputs.channels.analog += 4;
  EXPECT_FALSE(cfg.holds_all_of(more_inputs));
}

// A write makes the configuration its logger's: that logger's version and capabilities (the inputs its lists
// hold), each section sent its settings; to another logger, the sections not sent hold nothing of it.
TEST(ConfigSource, AWriteMakesTheConfigurationTheLoggersWrittenTo) {
  const LoggerIdentity minimal = logger_of("LGX_R2", "0002211", 1);
  LgxConfig cfg = read_from("lgxcfg_minimal.logger.json", minimal);
  const LgxConfig rich = read_from("lgxcfg_rich.logger.json", logger_of("LGX_R3", "0031442", 2));
  LoggerIdentity to = logger_of("LGX_R3", "0031442", 2);
  to.version.friendlyName = "Velquist/Pro R3";
  Capabilities bigger = rich.capabilities;
  bigger.channels.analog = 12;

  cfg.analogConfig.channels[1].sampleRate = 25;
  cfg.analogConfig.channels[1].stale = true;
  cfg.set_section_stale("gpsCfg", true);
  const LgxConfig judged = cfg;
  const WritePlan plan = judged.plan_write(bigger, to);
  cfg.take_written(judged, plan.written);

  EXPECT_TRUE(cfg.source.is_of(to));
  EXPECT_EQ(cfg.versionConfig.serial, "0031442");
  EXPECT_TRUE(cfg.capabilities.has_driverid()) << "the capabilities of the logger written to";
  EXPECT_EQ(cfg.capabilities.channels.analog, 8) << "the inputs its list holds, of the logger's 12";
  EXPECT_EQ(cfg.source.of("analogCfg"), SectionSource::logger);
  EXPECT_EQ(cfg.source.of("gpsCfg"), SectionSource::logger);
  EXPECT_EQ(cfg.source.of("lapCfg"), SectionSource::none) << "another logger's lap timing, not sent to this one";
  EXPECT_FALSE(cfg.stale());

  // To its own logger, what was not sent is still that logger's.
  LgxConfig own = read_from("lgxcfg_minimal.logger.json", minimal);
  own.set_section_stale("gpsCfg", true);
  const LgxConfig own_judged = own;
  own.take_written(own_judged, own_judged.plan_write(own.capabilities, minimal).written);
  EXPECT_EQ(own.source.of("lapCfg"), SectionSource::logger);
  EXPECT_TRUE(own.holds_all_of(own.capabilities));
}
