/*
 * Checks the buffer behind the live gauges: one series of values per channel, limited to 500 rows.
 * Each sample that names a buffered channel adds a row to all channels that already hold values,
 * so their series stay equally long and line up by position. A channel sampled for the first time
 * is filled backwards with that value. New metadata keeps the series objects of channels that
 * remain, since gauges hold on to them.
 */
#include "dashboard/lap_data.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velquist {
namespace lap_data_test {

// The channels differ only in name; the fixed units, limits and precision let a test see that they
// were copied.
ChannelMetaMap metas(std::initializer_list<const char*> names) {
  ChannelMetaMap m;
  for (const char* n : names) {
    ChannelMeta meta;
    meta.name = n;
    meta.units = "u";
    meta.min = 0;
    meta.max = 10;
    meta.precision = 1;
    m.set(n, meta);
  }
  return m;
}

ChannelValueMap sample(std::initializer_list<std::pair<const char*, double>> values) {
  ChannelValueMap v;
  for (const auto& [k, x] : values) v.set(k, x);
  return v;
}

// The channel must exist, as the lookup is not checked. A missing value shows up as -999, which no
// test feeds in.
std::vector<double> values_of(const LapData& lap, const std::string& channel) {
  std::vector<double> out;
  for (const auto& v : *lap.find(channel)->values) out.push_back(v.value_or(-999));
  return out;
}

using Result = std::optional<std::pair<std::size_t, std::size_t>>;
// What an append is expected to return: the rows held and the room left up to 500, as in R(12,
// 488).
Result R(std::size_t a, std::size_t b) { return std::pair{a, b}; }

TEST(LapData, BuiltFromMetadata) {
  LapData lap(metas({"RPM", "Speed"}), SourceRef::live(), "Live");
  ASSERT_EQ(lap.channel_data().size(), 2u);
  const auto& rpm = *lap.find("RPM");
  EXPECT_EQ(rpm.channel, "RPM");
  EXPECT_EQ(rpm.units, "u");
  EXPECT_EQ(rpm.max, 10);
  EXPECT_EQ(rpm.precision, 1);
  EXPECT_EQ(rpm.name, "Live");
  ASSERT_NE(source_ref_of(rpm), nullptr);
  EXPECT_EQ(*source_ref_of(rpm), SourceRef::live());
  // The list of values exists from the start, empty but not null.
  EXPECT_TRUE(rpm.values && rpm.values->empty());
  EXPECT_EQ(lap.find("Nope"), nullptr);
}

TEST(LapData, LengthRulesAround500) {
  LapData lap(metas({"A", "B", "Never"}), SourceRef::live());
  const auto a = lap.find("A");  // held by reference, as gauges do
  struct Step {
    const char* what;
    int repeat;
    ChannelValueMap values;
    Result result;
  };
  // The steps run on one lap. The first adds no row because "Other" is not buffered; the others
  // add 10 + 1 + 1 + 488 = 500, and then two more that push out the oldest two.
  std::vector<Step> steps;
  steps.push_back({"names no buffered channel", 1, sample({{"Other", 1}}), R(0, 500)});
  steps.push_back({"ten samples of A", 10, sample({{"A", 1}}), R(10, 490)});
  steps.push_back({"B's first value with the 11th", 1, sample({{"A", 2}, {"B", 7}}), R(11, 489)});
  steps.push_back({"B lacking: repeats its last", 1, sample({{"A", 3}}), R(12, 488)});
  steps.push_back({"up to the 500th", 488, sample({{"A", 4}, {"B", 8}}), R(500, 0)});
  steps.push_back({"the 501st", 1, sample({{"A", 5}, {"B", 9}}), R(500, 0)});
  steps.push_back({"full, B lacking", 1, sample({{"A", 6}}), R(500, 0)});
  int n = 0;
  for (const auto& s : steps) {
    Result r;
    for (int i = 0; i < s.repeat; ++i) r = lap.append_lapdata(s.values);
    EXPECT_EQ(r, s.result) << s.what;
    if (n == 2) {
      // B was first sampled with row 11, so ten copies of 7 were put in before it to bring it
      // level with A.
      EXPECT_EQ(values_of(lap, "B"), std::vector<double>(11, 7)) << "11 values, all its first";
    }
    if (n == 3) {
      EXPECT_EQ(values_of(lap, "B").back(), 7);
    }
    ++n;
  }
  // Every channel that holds values holds 500; the one never sampled holds none.
  EXPECT_EQ(a->values->size(), 500u);
  EXPECT_EQ(lap.find("B")->values->size(), 500u);
  EXPECT_TRUE(lap.find("Never")->values->empty());
  // The oldest values went from both channels alike: the last rows line up sample by sample.
  const auto A = values_of(lap, "A");
  const auto B = values_of(lap, "B");
  // The last sample lacked B, which therefore repeats its 9 beside A's 6.
  EXPECT_EQ(std::vector<double>(A.end() - 3, A.end()), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(std::vector<double>(B.end() - 3, B.end()), (std::vector<double>{8, 9, 9}));
  // 502 rows went in: the two oldest went out of both, so row by row the channels still pair up.
  for (std::size_t i = 0; i < A.size(); ++i) {
    // Twelve rows went in before B's first 8, and two of those were dropped, which leaves indexes
    // 0 to 9.
    const bool early = i < 10;  // rows 3 to 12: A 1, 2, 3 while B held its first value 7
    if (early) {
      ASSERT_EQ(B[i], 7) << i;
    }
    if (A[i] == 4) {
      ASSERT_EQ(B[i], 8) << i;
    }
  }
  // Together with the values 1 (eight left), 2, 3, 5 and 6, these make up the 500.
  EXPECT_EQ(std::count(A.begin(), A.end(), 4.0), 488);
}

TEST(LapData, UpdateMetaKeepsUnchangedChannels) {
  LapData lap(metas({"A", "Old", "C"}), SourceRef::live());
  const auto kept = lap.find("A");
  for (int i = 0; i < 3; ++i) lap.append_lapdata(sample({{"A", 1.0 * i}, {"Old", 2}, {"C", 3}}));
  // Old goes, New comes, and A changes its units and maximum. New is listed between A and C here,
  // yet it ends up last, because the channels that remain keep their places.
  ChannelMetaMap next = metas({"A", "New", "C"});
  next.at("A").units = "rpm";
  next.at("A").max = 9000;
  lap.update_meta(next, SourceRef::live());
  std::vector<std::string> names;
  for (const auto& e : lap.channel_data()) names.push_back(e.channel);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "New"}));
  EXPECT_EQ(lap.find("A"), kept) << "the same series object";
  EXPECT_EQ(values_of(lap, "A"), (std::vector<double>{0, 1, 2}));
  // Read through the pointer taken before the update: the metadata changes in place, so a holder
  // sees it without looking the channel up again.
  EXPECT_EQ(kept->units, "rpm");
  EXPECT_EQ(kept->max, 9000);
  EXPECT_TRUE(lap.find("New")->values->empty());
  EXPECT_EQ(lap.find("Old"), nullptr);
  // Three rows survived the update, so this is the fourth.
  EXPECT_EQ(lap.append_lapdata(sample({{"New", 5}, {"A", 3}, {"C", 4}})), R(4, 496));
  // The backward fill also works for a channel that joined later: three copies for the earlier
  // rows plus its own value.
  EXPECT_EQ(values_of(lap, "New"), std::vector<double>(4, 5));
}

}  // namespace lap_data_test
}  // namespace velquist
