#include "databus/sample.h"

#include "support/channel_meta_builder.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {
namespace {

using test::meta;

ChannelMetaCollection channels(int n) {
  ChannelMetaCollection c;
  for (int i = 0; i < n; ++i) c.channel_metas.push_back(meta({{"nm", "C" + std::to_string(i)}}));
  return c;
}

ChannelMetaCollection channels(std::initializer_list<const char*> names) {
  ChannelMetaCollection c;
  for (const char* n : names) c.channel_metas.push_back(meta({{"nm", n}}));
  return c;
}

std::vector<std::pair<std::string, double>> decoded(const Sample& s) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& v : s.samples()) out.emplace_back(v.channelMeta->name, v.value);
  return out;
}

TEST(Sample, PresenceWordCount) {
  EXPECT_EQ(Sample::presence_word_count(0), 1u);
  EXPECT_EQ(Sample::presence_word_count(32), 1u);
  EXPECT_EQ(Sample::presence_word_count(33), 2u);
  EXPECT_EQ(Sample::presence_word_count(64), 2u);
  EXPECT_EQ(Sample::presence_word_count(65), 3u);
}

TEST(Sample, DecodesDataArraysAgainstTheChannelList) {
  using Values = std::vector<std::pair<std::string, double>>;
  struct Case {
    const char* what;
    int channel_count;
    const char* data;
    Values expected;
  };
  const Case cases[] = {
      {"channels 0 and 2 of three", 3, "[12.5, 4000, 5]", {{"C0", 12.5}, {"C2", 4000}}},
      {"all three", 3, "[1, 2, 3, 7]", {{"C0", 1}, {"C1", 2}, {"C2", 3}}},
      {"none present", 3, "[0]", {}},
      {"no channel list yet", 0, "[0]", {}},
      {"values past the last set bit are ignored", 3, "[1, 2, 3, 1]", {{"C0", 1}}},
      {"32 channels, top bit", 32, "[9, 2147483648]", {{"C31", 9}}},
      {"33 channels use a second word", 33, "[1, 2, 1, 1]", {{"C0", 1}, {"C32", 2}}},
      {"a word sent as a whole real", 3, "[1.25, 2.0]", {{"C1", 1.25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s;
    s.set_metas(channels(c.channel_count));
    s.processData(Json::parse(c.data));
    EXPECT_EQ(decoded(s), c.expected);
  }
}

TEST(Sample, DataThatDoesNotFitFailsAndKeepsThePreviousValues) {
  struct Case {
    const char* what;
    int channel_count;
    const char* data;
    const char* message;  // empty: any text
  };
  const Case cases[] = {
      {"33 channels, one element", 33, "[1]",
       "Unexpected data packet count 1; channel meta expects between 2 and 35 elements"},
      {"no channels, a value too many", 0, "[3.5, 0]",
       "Unexpected data packet count 2; channel meta expects between 1 and 1 elements"},
      {"empty array", 3, "[]", "Unexpected data packet count 0; channel meta expects between 1 and 4 elements"},
      {"more set bits than values", 3, "[1.0, 3]", ""},
      {"a word that is not a whole number", 3, "[1.0, 1.5]", ""},
      {"a negative word", 3, "[1.0, -1]", ""},
      {"a value that is not a number", 3, "[\"x\", 1]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s;
    s.set_metas(channels(c.channel_count));
    if (c.channel_count > 0) s.processData(Json::parse(c.channel_count > 32 ? "[42, 1, 0]" : "[42, 1]"));
    const auto before = decoded(s);
    try {
      s.processData(Json::parse(c.data));
      ADD_FAILURE() << "no SampleMetaException";
    } catch (const SampleMetaException& e) {
      if (*c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(decoded(s), before);
  }
}

TEST(Sample, MoreSetBitsThanValuesNamesTheIndexFailure) {
  Sample s;
  s.set_metas(channels(2));
  try {
    s.processData(Json::parse("[1.0, 3]"));
    FAIL();
  } catch (const SampleMetaException& e) {
    EXPECT_NE(std::string(e.what()).find("processing field data"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("index 1 out of range"), std::string::npos) << e.what();
  }
}

TEST(Sample, MessagesWithAndWithoutAChannelList) {
  Sample s;
  s.fromJson(Json::parse(R"({"s": {"t": 7, "meta": [{"nm": "Interval"}, {"nm": "Utc"}, {"nm": "RPM"}],
                                    "d": [1000, 5000, 5]}})"));
  EXPECT_TRUE(s.updated_meta());
  EXPECT_EQ(s.tick(), 7);
  EXPECT_EQ(s.metas().size(), 3u);
  EXPECT_EQ(decoded(s), (std::vector<std::pair<std::string, double>>{{"Interval", 1000}, {"RPM", 5000}}));

  s.fromJson(Json::parse(R"({"s": {"t": 8, "d": [1010, 1, 3]}})"));
  EXPECT_FALSE(s.updated_meta());
  EXPECT_EQ(s.tick(), 8);
  EXPECT_EQ(decoded(s), (std::vector<std::pair<std::string, double>>{{"Interval", 1010}, {"Utc", 1}}));

  EXPECT_TRUE(s.updated_data());

  // No data array: no sample, whatever else the message holds.
  s.fromJson(Json::parse(R"({"s": {"t": 9}})"));
  EXPECT_FALSE(s.updated_data());
  EXPECT_EQ(decoded(s).size(), 2u);

  // A new list without data: the kept values still name the channels they were decoded for.
  s.fromJson(Json::parse(R"({"s": {"meta": [{"nm": "Speed"}]}})"));
  EXPECT_TRUE(s.updated_meta());
  EXPECT_FALSE(s.updated_data());
  EXPECT_EQ(s.tick(), 0) << "absent t reads 0";
  EXPECT_EQ(decoded(s), (std::vector<std::pair<std::string, double>>{{"Interval", 1010}, {"Utc", 1}}));

  for (const char* empty : {"{}", R"({"s": {}})", R"({"s": null})", R"({"other": 1})"}) {
    SCOPED_TRACE(empty);
    s.fromJson(Json::parse(empty));
    EXPECT_FALSE(s.updated_meta());
    EXPECT_FALSE(s.updated_data());
    EXPECT_EQ(s.tick(), 0);
    EXPECT_EQ(s.metas().channel_metas[0].name, "Speed");
  }
}

TEST(Sample, AFailedMessageLeavesTheDecoderAsItWas) {
  Sample s(3, {}, channels({"A", "B"}));
  EXPECT_TRUE(s.updated_meta());
  s.processData(Json::parse("[1, 2, 3]"));

  // A new list whose data do not fit: the old list stays, so later samples still decode.
  EXPECT_THROW(s.fromJson(Json::parse(R"({"s": {"t": 4, "meta": [{"nm": "X"}], "d": [1, 2, 3]}})")),
               SampleMetaException);
  // A list with a record that cannot be read.
  EXPECT_THROW(s.fromJson(Json::parse(R"({"s": {"meta": [{"nm": "X", "sr": "often"}], "d": [0]}})")),
               std::invalid_argument);
  EXPECT_EQ(s.tick(), 3);
  EXPECT_EQ(s.metas().size(), 2u);
  EXPECT_EQ(decoded(s), (std::vector<std::pair<std::string, double>>{{"A", 1}, {"B", 2}}));
  s.fromJson(Json::parse(R"({"s": {"t": 5, "d": [9, 2]}})"));
  EXPECT_EQ(decoded(s), (std::vector<std::pair<std::string, double>>{{"B", 9}}));
}

// A number from the logger that its field's type cannot hold (converting it would be undefined) makes
// the message a bad one, which leaves the decoder as it was; reals in range are cut toward zero.
TEST(Sample, NumbersOutOfRangeMakeTheMessageABadOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double two_to_63 = 9223372036854775808.0;
  // Beyond a long long (the tick), and beyond an int only (the channel's fields).
  const std::vector<Json> beyond_whole = {Json(1e300), Json(-1e300), Json(nan), Json(inf), Json(-inf), Json(two_to_63)};
  std::vector<Json> beyond_int = beyond_whole;
  for (const Json& v : {Json(2147483648LL), Json(-2147483649.0), Json("1e300"), Json("nan")}) beyond_int.push_back(v);
  for (const Json& bad : beyond_int) {
    SCOPED_TRACE(bad.dump());
    for (const char* key : {"sr", "prec", "type"}) {
      SCOPED_TRACE(key);
      Sample s(3, {}, channels({"A"}));
      Json meta = Json::array({Json{{"nm", "X"}, {key, bad}}});
      EXPECT_THROW(ChannelMetaCollection().fromJson(meta), std::invalid_argument);
      EXPECT_THROW(s.fromJson(Json{{"s", {{"t", 4}, {"meta", meta}, {"d", {7, 1}}}}}), std::invalid_argument);
      EXPECT_EQ(s.metas().channel_metas.at(0).name, "A");
    }
  }
  for (const Json& bad : beyond_whole) {
    SCOPED_TRACE(bad.dump());
    Sample s(3, {}, channels({"A"}));
    EXPECT_THROW(s.fromJson(Json{{"s", {{"t", bad}, {"d", {7, 1}}}}}), SampleMetaException);
    EXPECT_EQ(s.tick(), 3);
  }
  ChannelMetaCollection read;
  read.fromJson(Json::parse(R"([{"nm": "X", "sr": 24.9, "prec": -2.5, "type": "3.7"}])"));
  EXPECT_EQ(read.channel_metas.at(0).sampleRate, 24);
  EXPECT_EQ(read.channel_metas.at(0).precision, -2);
  EXPECT_EQ(read.channel_metas.at(0).type, 3);
  Sample s(3, {}, channels({"A"}));
  s.fromJson(Json::parse(R"({"s": {"t": 9.9, "d": [7, 1]}})"));
  EXPECT_EQ(s.tick(), 9);
}

}  // namespace
}  // namespace velquist
