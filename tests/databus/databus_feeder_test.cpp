#include "databus/databus_feeder.h"
#include "databus/databus_factory.h"
#include "util/log.h"

#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {
namespace {

class DataBusFeederTest : public ::testing::Test {
 protected:
  DataBus bus_;
  int meta_requests_ = 0;
  DataBusFeeder feeder_{bus_, [this] { ++meta_requests_; }};
  int samples_heard_ = 0;
  int metas_heard_ = 0;

  void SetUp() override {
    bus_.addSampleListener([this](const ChannelValueMap&) { ++samples_heard_; });
    bus_.addMetaListener([this](const ChannelMetaMap&) { ++metas_heard_; });
    feeder_.on_meta(Json::parse(R"({"meta": [{"nm": "Interval"}, {"nm": "RPM"}]})"));
  }

  static Json bad_sample() { return Json::parse(R"({"s": {"t": 1, "d": [1, 2, 3, 4, 5]}})"); }
};

TEST_F(DataBusFeederTest, ABurstOfBadSamplesAsksForMetadataOnceEveryElevenSamples) {
  struct Case {
    int bad_samples;
    int requests;
  };
  // One request at the first, then ten ignored, then the next: samples 1, 12, 23.
  const Case cases[] = {{1, 1}, {11, 1}, {12, 2}, {22, 2}, {23, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad_samples);
    feeder_.on_meta(Json::parse(R"({"meta": [{"nm": "Interval"}, {"nm": "RPM"}]})"));
    meta_requests_ = 0;
    for (int i = 0; i < c.bad_samples; ++i) feeder_.on_sample(bad_sample());
    EXPECT_EQ(meta_requests_, c.requests);
  }
  EXPECT_EQ(samples_heard_, 0) << "an undecodable sample never reaches the bus";
}

TEST_F(DataBusFeederTest, AMetadataMessageResetsTheWait) {
  feeder_.on_sample(bad_sample());
  feeder_.on_sample(bad_sample());
  EXPECT_EQ(meta_requests_, 1);
  EXPECT_EQ(feeder_.meta_is_stale_counter(), 9);
  feeder_.on_meta(Json::parse(R"({"meta": [{"nm": "Interval"}]})"));
  EXPECT_EQ(feeder_.meta_is_stale_counter(), 0);
  feeder_.on_sample(bad_sample());
  EXPECT_EQ(meta_requests_, 2);
}

TEST_F(DataBusFeederTest, SamplesReachTheBusAndCarriedMetadataReplacesTheList) {
  feeder_.on_sample(Json::parse(R"({"s": {"t": 1, "d": [1000, 3000, 3]}})"));
  EXPECT_EQ(bus_.getData("RPM"), 3000);
  EXPECT_EQ(metas_heard_, 1);

  feeder_.on_sample(Json::parse(R"({"s": {"t": 2, "meta": [{"nm": "Speed"}], "d": [88, 1]}})"));
  EXPECT_EQ(bus_.getMeta().keys(), (std::vector<std::string>{"Speed"}));
  EXPECT_EQ(bus_.get_channel_data().keys(), (std::vector<std::string>{"Speed"}));
  EXPECT_EQ(metas_heard_, 2);
  EXPECT_EQ(samples_heard_, 2);
  EXPECT_EQ(meta_requests_, 0);
}

TEST_F(DataBusFeederTest, UnreadableMetadataFailsToTheCallerAndChangesNothing) {
  EXPECT_THROW(feeder_.on_meta(Json::parse(R"({"meta": [{"nm": "X", "type": "gps"}]})")), std::invalid_argument);
  EXPECT_THROW(feeder_.on_sample(Json::parse(R"({"s": {"meta": [{"nm": "X", "sr": "x"}], "d": [0]}})")),
               std::invalid_argument);
  EXPECT_EQ(meta_requests_, 0);
  EXPECT_EQ(bus_.getMeta().keys(), (std::vector<std::string>{"Interval", "RPM"}));
  feeder_.on_sample(Json::parse(R"({"s": {"d": [5, 2]}})"));
  EXPECT_EQ(bus_.getData("RPM"), 5);
}

// A sample message that brings no sample (its "s" no object, empty, or without data), between two real
// samples: the bus hears exactly the two, with their own values, and the messages are told in one warning.
TEST_F(DataBusFeederTest, AMessageThatBringsNoSampleUpdatesNothing) {
  std::vector<double> rpm_heard;
  bus_.addSampleListener([&](const ChannelValueMap& values) { rpm_heard.push_back(*values.find("RPM")); });
  const char* no_sample[] = {
      R"({"s": [0]})",        R"({"s": {}})",          R"({"s": 1})",
      R"({"s": {"t": 1}})",   R"({"s": null})",        R"({"s": {"t": 2, "d": []}})",
      R"({"s": {"d": null}})", R"({"s": {"meta": []}})", R"({"s": {"t": 3, "d": {"0": 1}}})",
  };
  test::LogCapture log{spdlog::level::warn};
  for (const char* message : no_sample) {
    SCOPED_TRACE(message);
    rpm_heard.clear();
    feeder_.on_sample(Json::parse(R"({"s": {"t": 10, "d": [1000, 3000, 3]}})"));
    feeder_.on_sample(Json::parse(message));
    feeder_.on_sample(Json::parse(R"({"s": {"t": 11, "d": [1020, 3100, 3]}})"));
    EXPECT_EQ(rpm_heard, (std::vector<double>{3000, 3100}));
  }
  EXPECT_EQ(meta_requests_, 0);
  // The first at once; the rest with their count at most once a second.
  EXPECT_GE(log.count_containing("brought no sample"), 1u);
  EXPECT_LE(log.count_containing("brought no sample"), 2u);
  EXPECT_TRUE(log.contains_text("DataBusFeeder: 1 sample message brought no sample and was ignored"));
}

// A sample message of a shape the program does not know is told in the log the status screen copies by its
// kind and length, never by its text: a logger may echo there what it was sent.
TEST_F(DataBusFeederTest, AMessageThatBringsNoSampleIsToldByItsKindAndLength) {
  feeder_.on_sample(Json::parse(R"({"s":"ZQXs06"})"));
  const auto ring = vlog::recent_lines(1);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_NE(ring[0].find("DataBusFeeder: 1 sample message brought no sample and was ignored; the last: a JSON object "
                         "of 14 bytes, its \"s\" a JSON string of 8 bytes"),
            std::string::npos)
      << ring[0];
  EXPECT_EQ(ring[0].find("ZQXs06"), std::string::npos) << ring[0];
}

// A sample message with a channel list and no data replaces the metadata, as a metadata message does, and
// stores no values: the listeners hear of the new list with the next sample.
TEST_F(DataBusFeederTest, AChannelListWithoutDataReplacesTheMetadataAndStoresNoValues) {
  feeder_.on_sample(Json::parse(R"({"s": {"t": 1, "d": [1000, 3000, 3]}})"));
  ASSERT_EQ(samples_heard_, 1);
  test::LogCapture log{spdlog::level::warn};
  feeder_.on_sample(Json::parse(R"({"s": {"t": 2, "meta": [{"nm": "Speed"}]}})"));
  EXPECT_EQ(bus_.getMeta().keys(), (std::vector<std::string>{"Speed"}));
  EXPECT_TRUE(bus_.get_channel_data().empty()) << "no value of the old list comes back";
  EXPECT_EQ(samples_heard_, 1);
  EXPECT_EQ(log.count_containing("brought no sample"), 0u);
  const int metas_before = metas_heard_;
  feeder_.on_sample(Json::parse(R"({"s": {"t": 3, "d": [88, 1]}})"));
  EXPECT_EQ(metas_heard_, metas_before + 1);
  EXPECT_EQ(samples_heard_, 2);
  EXPECT_EQ(bus_.get_channel_data().keys(), (std::vector<std::string>{"Speed"}));
}

// A channel list that names a channel like an earlier one (as sent, in another letter case, or alike only once
// the link read bytes that are not UTF-8 as U+FFFD): the later takes a name of its own, each keeps its own
// values on the bus and to a listener of the name, the first keeps the name, and one warning names them,
// however often the same list comes again.
TEST_F(DataBusFeederTest, ChannelsNamedLikeAnEarlierOneKeepTheirOwnValuesUnderNamesOfTheirOwn) {
  const std::string repaired = "\xEF\xBF\xBDl";  // "\xD6l" and "\xDCl" as the link reads them
  const Json list = Json::array({
      Json{{"nm", "Interval"}},
      Json{{"nm", "OilTemp"}, {"ut", "\xC2\xB0" "C"}, {"sr", 10}},
      Json{{"nm", repaired}},
      Json{{"nm", "OilTemp"}, {"ut", "%"}, {"sr", 25}},
      Json{{"nm", repaired}},
      Json{{"nm", "oiltemp"}},
  });
  test::LogCapture log{spdlog::level::warn};
  std::vector<double> oil_heard;
  bus_.addChannelListener("OilTemp", [&](double v) { oil_heard.push_back(v); });
  feeder_.on_meta(Json{{"meta", list}});
  ASSERT_EQ(bus_.getMeta().keys(),
            (std::vector<std::string>{"Interval", "OilTemp", repaired, "OilTemp 2", repaired + " 2", "oiltemp 3"}));
  EXPECT_EQ(bus_.getMeta().find("OilTemp")->units, "\xC2\xB0" "C");
  EXPECT_EQ(bus_.getMeta().find("OilTemp 2")->units, "%");

  // Every channel, then the throttle alone (bits 0 and 3), as a 25 Hz channel comes between 10 Hz ones.
  feeder_.on_sample(Json::parse(R"({"s": {"t": 1, "d": [1000, 82, 1.5, 90, 2.5, 7, 63]}})"));
  feeder_.on_sample(Json::parse(R"({"s": {"t": 2, "d": [1040, 91, 9]}})"));
  const std::vector<std::pair<std::string, double>> values = {
      {"OilTemp", 82}, {"OilTemp 2", 91}, {repaired, 1.5}, {repaired + " 2", 2.5}, {"oiltemp 3", 7}};
  for (const auto& [name, value] : values) EXPECT_EQ(bus_.getData(name), value) << name;
  EXPECT_EQ(oil_heard, (std::vector<double>{82, 82}));

  const std::vector<std::string> warned = log.starting_with("DataBusFeeder: the logger's channel list");
  ASSERT_EQ(warned.size(), 1u);
  for (const char* named : {"channel 4 \"OilTemp\" as \"OilTemp 2\"", "channel 6 \"oiltemp\" as \"oiltemp 3\""}) {
    EXPECT_NE(warned[0].find(named), std::string::npos) << named;
  }
  EXPECT_NE(warned[0].find("channel 5 \"" + repaired + "\" as \"" + repaired + " 2\""), std::string::npos);
  // The same list again, alone or with a sample: nothing more to tell.
  feeder_.on_meta(Json{{"meta", list}});
  feeder_.on_sample(Json{{"s", {{"t", 3}, {"meta", list}, {"d", Json::array({1060, 1})}}}});
  EXPECT_EQ(log.starting_with("DataBusFeeder: the logger's channel list").size(), 1u);
  EXPECT_EQ(bus_.getMeta().keys().size(), 6u);
}


// A channel of the user's named like one the program computes (a heart rate named "lapdelta", "BESTLAP") is kept
// under a name of its own with its values, whether or not the logger also sends its own lap channels, and one
// warning names it; the logger's own BestLap and LapDelta (the lap section fixes their names) give way to the
// computed ones without a word. Each list follows Interval, LapCount and LapTime (1000, 2, 1.5).
TEST(DataBusFeederComputedNamesTest, AUsersChannelNamedLikeAComputedOneIsKeptAndTheLoggersOwnGiveWay) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, double>> sent;  // the channels after the lap ones, with their values
    std::vector<std::string> names;                    // the bus's channels after the lap ones
    std::map<std::string, double> values;              // the bus's values of some
    std::string warned;                                // what the one warning names; empty: none
  };
  const Case cases[] = {
      {"a user's lapdelta alone", {{"lapdelta", 72}}, {"lapdelta 2", "BestLap", "LapDelta"},
       {{"lapdelta 2", 72}, {"LapDelta", 0}}, "channel 4 \"lapdelta\" as \"lapdelta 2\""},
      {"a user's lapdelta beside the logger's own", {{"BestLap", 9.9}, {"LapDelta", 7.7}, {"lapdelta", 72}},
       {"lapdelta 2", "BestLap", "LapDelta"}, {{"lapdelta 2", 72}, {"BestLap", 1.5}, {"LapDelta", 0}},
       "channel 6 \"lapdelta\" as \"lapdelta 2\""},
      {"a user's BESTLAP before the logger's own", {{"BESTLAP", 55}, {"BestLap", 9.9}, {"LapDelta", 7.7}},
       {"BESTLAP 2", "BestLap", "LapDelta"}, {{"BESTLAP 2", 55}, {"BestLap", 1.5}},
       "channel 4 \"BESTLAP\" as \"BESTLAP 2\""},
      {"a user's BESTLAP after the logger's own", {{"BestLap", 9.9}, {"BESTLAP", 55}, {"LapDelta", 7.7}},
       {"BESTLAP 2", "BestLap", "LapDelta"}, {{"BESTLAP 2", 55}, {"BestLap", 1.5}},
       "channel 5 \"BESTLAP\" as \"BESTLAP 2\""},
      {"the logger's own alone", {{"BestLap", 9.9}, {"LapDelta", 7.7}}, {"BestLap", "LapDelta"},
       {{"BestLap", 1.5}, {"LapDelta", 0}}, ""},
  };
  SystemChannels registry(VELQUIST_SOURCE_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bus = DataBusFactory().create_standard_databus(registry);
    DataBusFeeder feeder(*bus, [] {});
    Json list = Json::array({Json{{"nm", "Interval"}}, Json{{"nm", "LapCount"}}, Json{{"nm", "LapTime"}}});
    Json d = Json::array({1000, 2, 1.5});
    for (const auto& [name, value] : c.sent) {
      list.push_back(Json{{"nm", name}});
      d.push_back(value);
    }
    d.push_back((1u << list.size()) - 1);
    test::LogCapture log{spdlog::level::warn};
    feeder.on_sample(Json{{"s", {{"t", 1}, {"meta", list}, {"d", d}}}});

    std::vector<std::string> names = {"Interval", "LapCount", "LapTime"};
    names.insert(names.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(bus->getMeta().keys(), names);
    const ChannelValueMap data = bus->get_channel_data();
    for (const auto& [name, value] : c.values) {
      const double* held = data.find(name);
      EXPECT_TRUE(held && *held == value) << name << " holds " << (held ? std::to_string(*held) : "no value");
    }
    const std::vector<std::string> warned = log.texts(spdlog::level::warn);
    if (c.warned.empty()) {
      EXPECT_EQ(warned, std::vector<std::string>{});
    } else {
      ASSERT_EQ(warned.size(), 1u) << ::testing::PrintToString(warned);
      EXPECT_NE(warned[0].find("like one the program computes"), std::string::npos) << warned[0];
      EXPECT_NE(warned[0].find(c.warned), std::string::npos) << warned[0];
    }
  }
}

}  // namespace
}  // namespace velquist
