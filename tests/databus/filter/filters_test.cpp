/*
 * Runs the best-lap and lap-delta filters over short sequences of lap samples and checks the two
 * values they leave behind. Each sample becomes a new channel map that passes through the best-lap
 * filter and then the delta filter. The best lap is remembered from one sample to the next, so the
 * table tests take a fresh pair of filters for each case, while the last test keeps the fixture's
 * pair to carry that memory across runs. Lap times are in minutes and deltas in seconds, hence the
 * factor of 60 in the expected numbers.
 */
#include "databus/filter/best_lap_filter.h"
#include "databus/filter/laptime_delta_filter.h"

#include "support/channel_meta_builder.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velquist {
namespace {

using test::meta;

using std::nullopt;

// One sample's lap channels as the bus holds them; nullopt: the channel has no value.
struct LapSample {
  // Not explicit, and with defaults, so that a table row can be written as {1.5, 1}. The order is
  // lap time, lap count, predicted time.
  LapSample(std::optional<double> lt, std::optional<double> lc = nullopt, std::optional<double> pt = nullopt)
      : lap_time(lt), lap_count(lc), pred_time(pt) {}
  std::optional<double> lap_time;
  std::optional<double> lap_count;
  std::optional<double> pred_time;
};

// A channel without a value is left out of the map instead of being entered as 0, so the cases can
// tell "absent" from "zero".
ChannelValueMap values_of(const LapSample& s) {
  ChannelValueMap v;
  if (s.lap_count) v["LapCount"] = *s.lap_count;
  if (s.lap_time) v["LapTime"] = *s.lap_time;
  if (s.pred_time) v["PredTime"] = *s.pred_time;
  return v;
}

class FiltersTest : public ::testing::Test {
 protected:
  // Must stay ahead of the filters, which are constructed from it in declaration order.
  SystemChannels registry_{VELQUIST_SOURCE_DIR};
  BestLapFilter best_{registry_};
  LaptimeDeltaFilter delta_{registry_};

  // Runs both filters in the bus's order over a sequence; returns (BestLap, LapDelta) per sample.
  std::vector<std::pair<double, double>> run(const std::vector<LapSample>& seq) { return run(seq, best_, delta_); }
  std::vector<std::pair<double, double>> run_fresh(const std::vector<LapSample>& seq) {
    BestLapFilter best(registry_);
    LaptimeDeltaFilter delta(registry_);
    return run(seq, best, delta);
  }
  static std::vector<std::pair<double, double>> run(const std::vector<LapSample>& seq, BestLapFilter& best_filter,
                                                    LaptimeDeltaFilter& delta_filter) {
    std::vector<std::pair<double, double>> out;
    for (const auto& s : seq) {
      // The map is new for each sample, so a best lap that holds over several samples can only
      // come from the filter's own memory.
      ChannelValueMap v = values_of(s);
      best_filter.filter(v);
      delta_filter.filter(v);
      // at() throws when a channel is missing, so both filters have to write their value for every
      // sample, even one without lap data.
      out.emplace_back(v.at("BestLap"), v.at("LapDelta"));
    }
    return out;
  }
};

TEST_F(FiltersTest, BestLapSequences) {
  struct Case {
    const char* what;
    std::vector<LapSample> samples;
    // One expected value per sample. The vectors are compared whole, so a different length fails
    // too.
    std::vector<double> best;
  };
  // In the second case 1.3 is the best lap until the count falls from 5 to 0. The 1.5 seen with
  // that fall is not counted and reads 0, and 1.6 then starts a new best lap that 1.7 does not
  // beat.
  const Case cases[] = {
      {"improves, then holds", {{1.5, 1}, {1.4, 2}, {1.6, 3}}, {1.5, 1.4, 1.4}},
      {"lap count falls: the best lap is forgotten",
       {{1.3, 5}, {1.5, 0}, {1.6, 1}, {1.7, 2}},
       {1.3, 0, 1.6, 1.6}},
      {"no positive lap time reads 0 even with a best lap known", {{1.5, 1}, {0, 2}, {nullopt, 2}, {1.6, 3}},
       {1.5, 0, 0, 1.5}},
      {"without a lap count", {{1.5, nullopt}, {1.2, nullopt}, {1.3, nullopt}}, {1.5, 1.2, 1.2}},
      {"a negative lap time is ignored", {{-1.0, 1}, {2.0, 1}}, {0, 2.0}},
      // LapCount sampled faster than LapTime: the restart shows first, and the old lap time lingers.
      {"the last lap time before the count fell stays forgotten until LapTime changes",
       {{1.3, 5}, {1.3, 0}, {1.3, 0}, {0, 0}, {1.6, 1}, {1.7, 2}},
       {1.3, 0, 0, 0, 1.6, 1.6}},
      {"LapTime sampled faster: the restart shows in LapTime first", {{1.3, 5}, {0, 5}, {0, 0}, {1.6, 1}},
       {1.3, 0, 0, 1.6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> got;
    for (auto& [best, delta] : run_fresh(c.samples)) got.push_back(best);
    // Each expected value is 0 or a lap time passed through unchanged, so exact comparison of
    // doubles works here.
    EXPECT_EQ(got, c.best);
  }
}

TEST_F(FiltersTest, LapDeltaSequences) {
  struct Case {
    const char* what;
    std::vector<LapSample> samples;
    // Only the last sample's delta is checked; the samples before it set up the best lap.
    double last_delta;  // seconds
  };
  // With a best lap of 1.5, a prediction of 1.45 gives (1.45 - 1.5) x 60 = -3. With no best lap, a
  // prediction of 1.5 counts in full: 1.5 x 60 = 90.
  const Case cases[] = {
      {"predicted time against the best lap", {{1.40, 1, 1.45}}, 3.0},
      {"first lap with a predicted time gives the whole prediction", {{0, 1, 1.5}}, 90.0},
      {"first lap without a predicted time", {{1.5, 1}}, 0.0},
      {"faster than the best is negative", {{1.5, 1}, {1.6, 2, 1.45}}, -3.0},
      {"no lap time and no prediction", {{nullopt, nullopt, nullopt}}, 0.0},
      {"prediction without a lap time", {{nullopt, 1, 1.2}}, 72.0},
      // LapCount sampled faster than LapTime: after the count fell LapTime still shows the old count's last
      // lap, which no best lap counts.
      {"the last lap time before the count fell compares with nothing", {{1.3, 5}, {1.3, 0}, {1.3, 0}}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(run_fresh(c.samples).back().second, c.last_delta, 1e-9);
  }
}

TEST_F(FiltersTest, DerivedChannelsAreDeclaredOnlyForLoggersWithLapTime) {
  ChannelMetaMap with_laps;
  with_laps["LapTime"] = meta({{"nm", "LapTime"}});
  // The result holds the filter's own channel alone, not the logger's channels it was given.
  EXPECT_EQ(best_.get_channel_meta(with_laps).keys(), (std::vector<std::string>{"BestLap"}));
  EXPECT_EQ(best_.get_channel_meta(with_laps).at("BestLap").units, "Min");
  EXPECT_EQ(delta_.get_channel_meta(with_laps).at("LapDelta").units, "s");

  ChannelMetaMap without;
  without["RPM"] = meta({{"nm", "RPM"}});
  EXPECT_TRUE(best_.get_channel_meta(without).empty());
  EXPECT_TRUE(delta_.get_channel_meta(without).empty());
}

TEST_F(FiltersTest, BestLapSurvivesMetadataChangesButNotReset) {
  // Uses the fixture's filters, so the best lap of 1.2 is still known in the later runs. The lap
  // count rises from run to run, because a fall would make the filter forget it.
  run({{1.2, 1}});
  ChannelMetaMap metas;
  metas["LapTime"] = meta({{"nm", "LapTime"}});
  // The result is not needed: the call is made to show that it leaves the best lap alone.
  best_.get_channel_meta(metas);
  EXPECT_EQ(run({{1.5, 2}}).back().first, 1.2);
  best_.reset();
  // Without the reset this would still read 1.2.
  EXPECT_EQ(run({{1.5, 3}}).back().first, 1.5);
}

}  // namespace
}  // namespace velquist
