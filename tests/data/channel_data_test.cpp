/*
 * Checks how a channel's recorded values are read back and how a JSON list of channel records
 * becomes a collection. The ChannelData tests set the public fields directly and compare what the
 * getters and the text form return, edge cases included. The ChannelMetaCollection tests pass
 * lists through fromJson, then look at channel_metas and, for repeated names, at renamed. Each
 * test builds its own objects, so none relies on another having run.
 */
#include "channel/channel_data.h"
#include "channel/channel_meta_collection.h"

#include "support/channel_meta_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velquist {
namespace {

using test::meta;

using std::nullopt;

TEST(ChannelData, ValueGetters) {
  struct Case {
    const char* what;
    std::optional<ChannelValues> values;
    std::optional<double> first, last;
    bool has_values;
  };
  const Case cases[] = {
      {"no list", std::nullopt, 0.0, 0.0, false},
      {"empty list", ChannelValues{}, 0.0, 0.0, false},
      {"values", ChannelValues{1.5, 2.5, 3.5}, 1.5, 3.5, true},
      {"first entry empty", ChannelValues{nullopt, 2.0}, nullopt, 2.0, false},
      {"last entry empty", ChannelValues{2.0, nullopt}, 2.0, nullopt, true},
  };
  // has_values follows the first entry, not the list's length: {nullopt, 2.0} gives false, {2.0,
  // nullopt} gives true. A missing or empty list reads as 0.0, while an empty entry reads as
  // nullopt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelData d;
    d.values = c.values;
    d.channel = "RPM";
    EXPECT_EQ(d.get_first_value(), c.first);
    EXPECT_EQ(d.get_last_value(), c.last);
    EXPECT_EQ(d.has_values(), c.has_values);
  }
}

TEST(ChannelData, ValueAtPercent) {
  ChannelData four;
  four.values = ChannelValues{10.0, 20.0, 30.0, 40.0};
  struct Case {
    double fraction;
    std::optional<double> expected;
  };
  // The results fit an index of fraction times size, cut to a whole number: 0.5 * 4 = 2 gives 30,
  // 0.99 * 4 = 3.96 gives index 3 and 40. At 1.0 the index would be 4, past the end, so that and
  // other fractions outside the range give 0.0, NAN too.
  const Case cases[] = {{0.0, 10.0}, {0.5, 30.0}, {0.99, 40.0}, {1.0, 0.0}, {1.5, 0.0}, {-0.25, 0.0}, {NAN, 0.0}};
  for (const auto& c : cases) EXPECT_EQ(four.get_value_at_percent(c.fraction), c.expected) << c.fraction;
  EXPECT_EQ(ChannelData{}.get_value_at_percent(0.5), 0.0);
}

TEST(ChannelData, TextForm) {
  struct Lap : ChannelDataSource {
    std::string to_string() const override { return "3_17"; }
  };
  ChannelData d;
  d.channel = "Speed";
  d.units = "kph";
  d.max = 150;
  d.precision = 2;
  d.source = std::make_shared<Lap>();
  EXPECT_EQ(d.to_string(), "ChannelData (3_17): Speed(kph): min/max:0/150 prec:2");
  EXPECT_EQ(ChannelData{}.to_string(), "ChannelData (None): None(): min/max:0/0 prec:0");
}

TEST(ChannelMetaCollection, ReadsEachRecordOntoFreshDefaults) {
  ChannelMetaCollection c;
  // The second record has no "sr", so it must not inherit the 10 of the record before it. That 10
  // is sent as a string and has to come out as a number.
  c.fromJson(Json::parse(R"([{"nm": "RPM", "sr": "10"}, {"nm": "Speed", "ut": "kph", "max": 150.5}])"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.channel_metas[0], (meta({{"nm", "RPM"}, {"sr", 10}})));
  EXPECT_EQ(c.channel_metas[1], (meta({{"nm", "Speed"}, {"ut", "kph"}, {"max", 150.5}})));
  EXPECT_TRUE(c.channel_metas[1].max.is_number_float()) << "a real range stays real";
}

TEST(ChannelMetaCollection, ABadRecordLeavesTheListAsItWas) {
  ChannelMetaCollection c;
  c.fromJson(Json::parse(R"([{"nm": "A"}, {"nm": "B"}])"));
  // The good record C stands before the bad D, so a reader that changed the list while parsing
  // would be caught by the checks below.
  EXPECT_THROW(c.fromJson(Json::parse(R"([{"nm": "C"}, {"nm": "D", "type": "gps"}])")), std::invalid_argument);
  EXPECT_THROW(c.fromJson(Json::parse(R"({"nm": "C"})")), std::invalid_argument);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.channel_metas[1].name, "B");
}

// Channels named like an earlier one (as channel_name_key has names) go by a name of their own, free among all
// the names of the list; the first of a name, and every name as sent, keeps its name; no length limit applies.
TEST(ChannelMetaCollection, AChannelNamedLikeAnEarlierOneGoesByANameOfItsOwn) {
  struct Case {
    std::vector<std::string> sent;
    std::vector<std::string> given;
  };
  // In the third case the second RPM cannot become "RPM 2", which is sent later in the list, so it
  // gets 3 and the last one 4.
  const Case cases[] = {
      {{"Interval", "RPM"}, {"Interval", "RPM"}},
      {{"OilTemp", "TPS", "OilTemp"}, {"OilTemp", "TPS", "OilTemp 2"}},
      {{"RPM", "RPM", "RPM 2", "RPM"}, {"RPM", "RPM 3", "RPM 2", "RPM 4"}},
      {{"Speed", "speed", " Speed ", "Sp\"eed"}, {"Speed", "speed 2", " Speed 3", "Sp\"eed 4"}},
      {{"Rear Brake Temperature", "Rear Brake Temperature"}, {"Rear Brake Temperature", "Rear Brake Temperature 2"}},
      // Channels without a name stay without one: no " 2" of nothing.
      {{"", "RPM", "", "\"\""}, {"", "RPM", "", "\"\""}},
  };
  for (const Case& c : cases) {
    Json list = Json::array();
    for (const std::string& name : c.sent) list.push_back(Json{{"nm", name}, {"sr", 10}});
    ChannelMetaCollection metas;
    metas.fromJson(list);
    std::vector<std::string> names;
    std::vector<ChannelRename> renamed;
    for (std::size_t i = 0; i < metas.size(); ++i) {
      names.push_back(metas.channel_metas[i].name);
      EXPECT_EQ(metas.channel_metas[i].sampleRate, 10);
      // Only changed names are expected in renamed, in list order: the second case gives the
      // single entry {2, "OilTemp", "OilTemp 2"}.
      if (names.back() != c.sent[i]) renamed.push_back({i, c.sent[i], names.back()});
    }
    EXPECT_EQ(names, c.given);
    EXPECT_EQ(metas.renamed, renamed);
  }
}

}  // namespace
}  // namespace velquist
