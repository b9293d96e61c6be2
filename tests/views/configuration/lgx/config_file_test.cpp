// Which sections of a configuration file are its own: those it names, or, in a file saved before files named
// them, those its logger holds by the file's capabilities; and what opening it takes.
#include "config/lgxconfig.h"
#include "support/fake_logger.h"
#include "util/json.h"
#include "views/configuration/lgx/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace velquist;

namespace config_file_test {

using Keys = std::vector<std::string>;

// The minimal logger's configuration as read from it: inputs, a GPS and nothing optional.
LgxConfig minimal_read() {
  // The fixture supplies the sections, and its capabilities are then replaced by the minimal
  // logger's. The tests depend on this, since the sections a logger holds are worked out from its
  // capabilities.
  Json sections = test::FakeLogger::fixture("config/lgxcfg_minimal.logger.json");
  sections["capabilities"] = test::FakeLogger::minimal_capabilities();
  LgxConfig read;
  // The sections are wrapped under the root key, the shape take_read is given here, together with
  // the revision the configuration has at that moment.
  read.take_read(Json{{LgxConfig::ROOT_KEY, sections}}, read.revision());
  return read;
}

// The order matters: the tests compare this list element by element with the names written to the
// file and with those read back, so a section moved here fails them even if the set is the same.
const Keys MINIMAL_SECTIONS{"connCfg", "gpsCfg",  "lapCfg", "imuCfg",  "analogCfg", "timerCfg",
                    "gpioCfg", "pwmCfg",  "canCfg", "obd2Cfg", "trackCfg"};

TEST(ConfigFile, AFileNamesTheSectionsItHoldsAndStillCarriesEverySection) {
  const LgxConfig read = minimal_read();
  const Json saved = config_file_document(read, Json::object());
  EXPECT_EQ(saved.at(SAVED_SECTIONS_KEY), Json(MINIMAL_SECTIONS));
  EXPECT_EQ(saved.at(LgxConfig::ROOT_KEY).size(), 21u) << "every section, as older versions read them";
  EXPECT_EQ(config_file_sections(saved), MINIMAL_SECTIONS);

  // Opening takes the version, the capabilities and those sections alone.
  const Json taken = config_file_configuration(saved).at(LgxConfig::ROOT_KEY);
  // Both key lists are sorted before they are compared, because only membership counts here and
  // the document's key order need not match the list above.
  Keys keys;
  for (const auto& [key, value] : taken.items()) keys.push_back(key);
  Keys expected = MINIMAL_SECTIONS;
  expected.insert(expected.end(), {"ver", "capabilities"});
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
}

TEST(ConfigFile, TheSectionsOfAFileAreThoseItNamesElseThoseItsLoggerHolds) {
  const Json every = config_file_document(minimal_read(), Json::object());
  // Each call changes its own copy of the full document, so the cases stay independent and can
  // stand in any order.
  const auto with = [&](const std::function<void(Json&)>& change) {
    Json doc = every;
    change(doc);
    return doc;
  };
  struct Case {
    const char* name;
    Json document;
    Keys sections;
  };
  // In the first case "futureCfg" and the number 7 drop out, while "scriptCfg" stays although the
  // minimal logger does not hold it: a list of names in the file outranks its capabilities.
  const Case cases[] = {
      {"named, with names this version does not know or that are no names",
       with([](Json& d) { d[SAVED_SECTIONS_KEY] = Json::array({"gpsCfg", "futureCfg", 7, "scriptCfg"}); }),
       {"gpsCfg", "scriptCfg"}},
      {"named but not carried", with([](Json& d) {
         // A name alone is not enough. wifiCfg is listed, but its section is taken out of the
         // root, so only gpsCfg is left in the answer.
         d[SAVED_SECTIONS_KEY] = Json::array({"gpsCfg", "wifiCfg"});
         d[LgxConfig::ROOT_KEY].erase("wifiCfg");
       }),
       {"gpsCfg"}},
      {"none named", with([](Json& d) { d[SAVED_SECTIONS_KEY] = Json::array(); }), {}},
      {"saved before files named them: what its logger holds",
       with([](Json& d) { d.erase(SAVED_SECTIONS_KEY); }), MINIMAL_SECTIONS},
      {"a list that is no list, read as absent", with([](Json& d) { d[SAVED_SECTIONS_KEY] = "gpsCfg"; }), MINIMAL_SECTIONS},
      {"saved before, without capabilities: every section it carries", with([](Json& d) {
         // With neither names nor capabilities to go by, the sections present decide. The root is
         // cut down to three entries, and the answer is gpsCfg and wifiCfg: trackDb is carried too
         // but does not count as a section here. The new root is built in full from the old one's
         // entries before it replaces it.
         d.erase(SAVED_SECTIONS_KEY);
         d[LgxConfig::ROOT_KEY].erase("capabilities");
         d[LgxConfig::ROOT_KEY] = Json{{"gpsCfg", d[LgxConfig::ROOT_KEY]["gpsCfg"]},
                                       {"wifiCfg", d[LgxConfig::ROOT_KEY]["wifiCfg"]},
                                       {"trackDb", Json::object()}};
       }),
       {"gpsCfg", "wifiCfg"}},
      {"no configuration", Json{{"app_prefs", Json::object()}}, {}},
  };
  // The case's name is printed on failure, as the compared lists alone would not tell which
  // document was read.
  for (const Case& c : cases) {
    EXPECT_EQ(config_file_sections(c.document), c.sections) << c.name;
  }
}

}  // namespace config_file_test
