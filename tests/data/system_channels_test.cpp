/*
 * Checks the channel registry from two sides. The project's own channel file is read as raw JSON,
 * record by record, and then through SystemChannels, so file and loader are held to each other.
 * Small files written by RegistryDir show the loading rules: file order, duplicates, defaults,
 * input that must throw, and lookups of unknown names. The last test follows the process-wide
 * instance as registries are built, set and destroyed.
 */
#include "channel/runtime_channels.h"
#include "channel/system_channels.h"

#include "support/channel_meta_builder.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>

namespace velquist {
namespace {

using test::meta;

namespace fs = std::filesystem;

// A base folder holding resource/channel_meta/system_channels.json with the given text.
class RegistryDir {
 public:
  explicit RegistryDir(const std::string& text) {
    const fs::path file = fs::path(dir_.path().toStdString()) / SystemChannels::CHANNELS_FILE;
    // An ofstream creates the file but not its folders, so these have to exist first.
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before a test
    // builds its registry.
    std::ofstream(file) << text;
  }
  std::string path() const { return dir_.path().toStdString(); }

 private:
  // Removes the folder when destroyed, so a RegistryDir must be alive while a registry loads from
  // its path.
  QTemporaryDir dir_;
};

TEST(SystemChannelsFile, EveryRecordIsWellFormed) {
  const fs::path file = fs::path(VELQUIST_SOURCE_DIR) / SystemChannels::CHANNELS_FILE;
  const Json doc = Json::parse(json::read_file(file));
  ASSERT_TRUE(doc.at("channels").is_array());

  const std::set<int> kinds = {CHANNEL_TYPE_SENSOR, CHANNEL_TYPE_IMU,   CHANNEL_TYPE_TIME,
                               CHANNEL_TYPE_STATS,  CHANNEL_TYPE_UTC,   CHANNEL_TYPE_GPS};
  std::set<std::string> names;
  for (const auto& rec : doc["channels"]) {
    SCOPED_TRACE(rec.dump());
    // Every key is present with the type the logger's metadata uses.
    ASSERT_TRUE(rec.at("nm").is_string());
    ASSERT_TRUE(rec.at("ut").is_string());
    ASSERT_TRUE(rec.at("min").is_number());
    ASSERT_TRUE(rec.at("max").is_number());
    // Reading 2.5 with get<int>() would cut it to 2 and let it pass below, so wholeness is checked
    // before the values are.
    ASSERT_TRUE(json::is_whole(rec.at("prec")));
    ASSERT_TRUE(json::is_whole(rec.at("sr")));
    ASSERT_TRUE(json::is_whole(rec.at("type")));
    // The seven keys were each found above, so a size of seven means the record has no extra or
    // misspelled key.
    EXPECT_EQ(rec.size(), 7u);

    const std::string name = rec["nm"];
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(ChannelMeta::filter_name(name), name) << "names must survive the channel-name filter";
    EXPECT_TRUE(names.insert(name).second) << "duplicate channel " << name;
    EXPECT_LE(rec["min"].get<double>(), rec["max"].get<double>());
    EXPECT_GE(rec["prec"].get<int>(), 0);
    EXPECT_LE(rec["prec"].get<int>(), 6);
    EXPECT_GT(rec["sr"].get<int>(), 0);
    EXPECT_LE(rec["sr"].get<int>(), 1000);
    EXPECT_TRUE(kinds.count(rec["type"].get<int>()));
  }

  SystemChannels registry(VELQUIST_SOURCE_DIR);
  // The name list keeps repeats, so its length matches the number of records in the file, not just
  // the number of distinct names.
  EXPECT_EQ(registry.channel_names()->size(), doc["channels"].size());
  // Channels the filters, gauges, lap timer and session store rely on.
  for (const char* required : {"Interval", "Utc", "Latitude", "Longitude", "Speed", "GPSQual", "LapCount",
                               "LapTime", "PredTime", "ElapsedTime", "SessionTime", "CurrentLap", "Distance",
                               "Sector", "SectorTime", "BestLap", "LapDelta", "FCFlag"}) {
    EXPECT_TRUE(registry.channels()->contains(required)) << required;
  }
  // Values in minutes are formatted as lap times by their kind; the delta is plain seconds.
  for (const char* minutes : {"LapTime", "PredTime", "BestLap", "SectorTime", "ElapsedTime", "SessionTime"}) {
    EXPECT_EQ(registry.find_channel_meta(minutes).units, "Min") << minutes;
    EXPECT_EQ(registry.find_channel_meta(minutes).type, SystemChannels::CHANNEL_TYPE_TIME) << minutes;
  }
  EXPECT_EQ(registry.find_channel_meta("LapDelta").units, "s");
  EXPECT_EQ(registry.find_channel_meta("Utc").type, SystemChannels::CHANNEL_TYPE_UTC);
}

TEST(SystemChannels, LoadsRecordsInFileOrderAndLaterDuplicatesReplace) {
  RegistryDir dir(R"({"channels": [
      {"nm": "RPM", "ut": "", "min": 0, "max": 9000, "prec": 0, "sr": 25.0, "type": 1},
      {"nm": "Speed", "ut": "kph"},
      {"nm": "RPM", "ut": "rpm", "max": 12000}]})");
  SystemChannels registry(dir.path());
  EXPECT_EQ(registry.base_dir(), dir.path());
  // The two views differ on duplicates: the name list has one entry per record, while the map has
  // one per name. RPM keeps its first place in the map but takes its values from the last record.
  EXPECT_EQ(*registry.channel_names(), (ChannelNameList{"RPM", "Speed", "RPM"}));
  EXPECT_EQ(registry.channels()->keys(), (std::vector<std::string>{"RPM", "Speed"}));
  const ChannelMeta rpm = registry.find_channel_meta("RPM");
  EXPECT_EQ(rpm.units, "rpm");
  EXPECT_EQ(rpm.max, 12000);
  EXPECT_EQ(rpm.sampleRate, ChannelMeta::DEFAULT_SAMPLE_RATE) << "the later record starts from the defaults";
  const ChannelMeta speed = registry.find_channel_meta("Speed");
  // Speed gives only a name and units, so 0 and 100 are the defaults for a missing range.
  EXPECT_EQ(speed.min, 0);
  EXPECT_EQ(speed.max, 100);
}

TEST(SystemChannels, BadRegistryFilesFailLoudly) {
  struct Case {
    const char* what;
    const char* text;  // null: no file at all
  };
  const Case cases[] = {
      {"missing file", nullptr},
      {"not JSON", "{\"channels\": [ {\"nm\": "},
      {"no channels key", "{\"chans\": []}"},
      {"channels not a list", "{\"channels\": {}}"},
      {"sample rate not a number", "{\"channels\": [{\"nm\": \"A\", \"sr\": \"fast\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text) {
      RegistryDir dir(c.text);
      EXPECT_ANY_THROW(SystemChannels{dir.path()});
    } else {
      // The folder exists but holds no channel file, so the failure comes from the file and not
      // from a bad base path.
      QTemporaryDir empty;
      EXPECT_ANY_THROW(SystemChannels{empty.path().toStdString()});
    }
  }
}

TEST(SystemChannels, UnknownNamesGetTheDefaultUnderTheirOwnName) {
  RegistryDir dir(R"({"channels": [{"nm": "RPM", "ut": "rpm", "max": 9000, "sr": 25, "type": 1}]})");
  SystemChannels registry(dir.path());

  const ChannelMeta first = registry.find_channel_meta("Boost");
  const ChannelMeta second = registry.find_channel_meta("Lambda");
  EXPECT_EQ(first, (meta({{"nm", "Boost"}})));
  EXPECT_EQ(second.name, "Lambda");
  EXPECT_EQ(first.name, "Boost");
  // Lookups put the asked name on the result only: after Boost and Lambda, the shared default
  // still has its own name.
  EXPECT_EQ(UNKNOWN_CHANNEL().name, "Unknown");

  const ChannelMeta fallback = meta({{"ut", "bar"}, {"max", 5}, {"type", CHANNEL_TYPE_SENSOR}});
  // The fallback has no name of its own; the result is its units, range and type under the name
  // asked for.
  EXPECT_EQ(registry.find_channel_meta("Boost", fallback), (meta({{"nm", "Boost"}, {"ut", "bar"}, {"max", 5}, {"type", CHANNEL_TYPE_SENSOR}})));
  // A registered channel ignores the fallback, so the units are rpm and not bar.
  EXPECT_EQ(registry.find_channel_meta("RPM", fallback).units, "rpm");
}

TEST(SystemChannels, TheProcessWideRegistryIsTheOneBuiltFirstOrSet) {
  RegistryDir dir(R"({"channels": [{"nm": "A"}]})");
  // Clears any registry left registered in this process; otherwise the one built next would not
  // become the instance.
  SystemChannels::set_instance(nullptr);
  {
    SystemChannels built(dir.path());
    SystemChannels other(dir.path());
    EXPECT_EQ(&SystemChannels::get_instance(), &built);
    // Building a second registry did not replace the first; only this explicit call does.
    SystemChannels::set_instance(&other);
    EXPECT_EQ(&SystemChannels::get_instance(), &other);
  }
  // Once the settings' registry is gone, the application's own is loaded from its resource folder (the
  // source tree's for test programs) rather than handing out a dangling one.
  SystemChannels& fallback = SystemChannels::get_instance();
  // The temporary file lists only "A", so finding LapTime shows that this registry was loaded from
  // the resource folder.
  EXPECT_TRUE(fallback.channels()->contains("LapTime"));
  // A second call returns the same object, so references to the fallback stay good across calls.
  EXPECT_EQ(&SystemChannels::get_instance(), &fallback);
}

}  // namespace
}  // namespace velquist
