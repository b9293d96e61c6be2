/*
 * Checks how the channel records of a connected logger are merged with the registry read from a
 * file. The fixture writes a registry of three channels, loads it into SystemChannels and builds
 * RuntimeChannels on top. Tests then hand logger records to on_runtime_channel_meta and read the
 * outcome from both objects, because a merge also updates the registry's own records.
 */
#include "channel/runtime_channels.h"
#include "channel/system_channels.h"

#include "support/channel_meta_builder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace velquist {
namespace {

using test::meta;

namespace fs = std::filesystem;

class RuntimeChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path file = fs::path(dir_.path().toStdString()) / SystemChannels::CHANNELS_FILE;
    // An ofstream creates no directories, so the parent has to exist before the file is opened.
    fs::create_directories(file.parent_path());
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the registry is constructed from the directory.
    std::ofstream(file) << R"({"channels": [
        {"nm": "Interval", "ut": "ms", "min": 0, "max": 0, "prec": 0, "sr": 1000, "type": 5},
        {"nm": "RPM", "ut": "", "min": 0, "max": 10000, "prec": 0, "sr": 25, "type": 1},
        {"nm": "Speed", "ut": "kph", "min": 0, "max": 150, "prec": 2, "sr": 10, "type": 1}]})";
    registry_ = std::make_unique<SystemChannels>(dir_.path().toStdString());
    runtime_ = std::make_unique<RuntimeChannels>(*registry_);
  }

  // Keys each record by its own name; a repeated name would keep the last record.
  static ChannelMetaMap logger(std::initializer_list<ChannelMeta> metas) {
    ChannelMetaMap map;
    for (const auto& m : metas) map[m.name] = m;
    return map;
  }

  QTemporaryDir dir_;
  std::unique_ptr<SystemChannels> registry_;
  // Built from *registry_, so it is declared after it and destroyed first.
  std::unique_ptr<RuntimeChannels> runtime_;
};

TEST_F(RuntimeChannelsTest, StartsAsTheRegistry) {
  EXPECT_EQ(*runtime_->channel_names(), (ChannelNameList{"Interval", "RPM", "Speed"}));
  EXPECT_EQ(*runtime_->channels(), *registry_->channels());
  // Before a logger has sent anything there is no active set, and get_active_channels falls back
  // to the registry's channels.
  EXPECT_FALSE(runtime_->active_runtime_channels());
  EXPECT_EQ(runtime_->get_active_channels(), *registry_->channels());
}

TEST_F(RuntimeChannelsTest, MergeOrderPutsLoggerOnlyChannelsFirstInReverseArrival) {
  struct Case {
    const char* what;
    std::vector<std::string> logger_channels;
    ChannelNameList expected;
  };
  // Each unknown channel goes to the front as it arrives: A, then B, gives B, A, followed by the
  // registry's order.
  const Case cases[] = {
      {"two unknown", {"A", "B"}, {"B", "A", "Interval", "RPM", "Speed"}},
      {"known ones keep their place", {"Speed", "A", "Interval", "B", "C"}, {"C", "B", "A", "Interval", "RPM", "Speed"}},
      {"only known", {"RPM"}, {"Interval", "RPM", "Speed"}},
      {"nothing", {}, {"Interval", "RPM", "Speed"}},
  };
  // One runtime_ serves all cases in turn, so "only known" also shows that C, B and A of the case
  // before are gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelMetaMap metas;
    for (const auto& n : c.logger_channels) metas[n] = meta({{"nm", n}, {"ut", "u"}});
    runtime_->on_runtime_channel_meta(metas);
    EXPECT_EQ(*runtime_->channel_names(), c.expected);
    for (const auto& n : c.expected) EXPECT_TRUE(runtime_->channels()->contains(n)) << n;
    // In the last case this is an empty map, not the registry: an empty set once sent counts as
    // active, unlike the state before the first call.
    EXPECT_EQ(runtime_->get_active_channels(), metas);
  }
}

TEST_F(RuntimeChannelsTest, LoggerRecordsUpdateTheRegistryButKeepItsRateAndKind) {
  int registry_changed = 0, runtime_changed = 0;
  QObject::connect(registry_.get(), &SystemChannels::channelsChanged, [&] { ++registry_changed; });
  QObject::connect(runtime_.get(), &RuntimeChannels::channelsChanged, [&] { ++runtime_changed; });

  runtime_->on_runtime_channel_meta(logger(
      {meta({{"nm", "Speed"}, {"ut", "mph"}, {"min", 0}, {"max", 200}, {"prec", 1}, {"sr", 50}, {"type", 7}}),
       meta({{"nm", "Boost"}, {"ut", "psi"}, {"max", 30}, {"sr", 50}})}));

  // Units, range and precision come from the logger (max 150 becomes 200, prec 2 becomes 1); sr 10
  // and type 1 stay the registry's, although 50 and 7 were sent.
  const ChannelMeta expected =
      meta({{"nm", "Speed"}, {"ut", "mph"}, {"min", 0}, {"max", 200}, {"prec", 1}, {"sr", 10}, {"type", 1}});
  EXPECT_EQ(registry_->find_channel_meta("Speed"), expected);
  EXPECT_EQ(runtime_->findChannelMeta("Speed"), expected);
  // A logger-only channel is kept whole, rate and kind included.
  EXPECT_EQ(runtime_->findChannelMeta("Boost").sampleRate, 50);
  EXPECT_FALSE(registry_->channels()->contains("Boost"));
  EXPECT_EQ(registry_changed, 1);
  EXPECT_EQ(runtime_changed, 1);

  // A later logger without Speed leaves the registry's record as the last merge made it.
  runtime_->on_runtime_channel_meta(logger({meta({{"nm", "RPM"}, {"max", 10000}})}));
  EXPECT_EQ(registry_->find_channel_meta("Speed").units, "mph");
  EXPECT_FALSE(runtime_->findChannelMeta("Boost", std::nullopt)) << "the logger-only channel left with its logger";
  // The RPM record brings the max of 10000 that the registry already has, so the count stays at 1
  // from the Speed update.
  EXPECT_EQ(registry_changed, 1) << "an unchanged record is not reported";
}

TEST_F(RuntimeChannelsTest, FindChannelMetaFallsBackToTheGivenDefaultOrNone) {
  EXPECT_EQ(runtime_->findChannelMeta("Nope"), UNKNOWN_CHANNEL());
  EXPECT_EQ(runtime_->findChannelMeta("Nope", meta({{"nm", "X"}, {"max", 7}})), (meta({{"nm", "X"}, {"max", 7}})));
  // An explicit nullopt yields an empty optional instead of a placeholder record, which lets
  // callers tell an absent channel from a known one.
  EXPECT_FALSE(runtime_->findChannelMeta("Nope", std::nullopt).has_value());
  EXPECT_EQ(runtime_->findChannelMeta("RPM", std::nullopt)->max, 10000);
}

TEST_F(RuntimeChannelsTest, ActiveChannelsAreACopyOfWhatTheBusSent) {
  ChannelMetaMap metas = logger({meta({{"nm", "A"}})});
  runtime_->on_runtime_channel_meta(metas);
  metas["B"] = meta({{"nm", "B"}});  // the bus goes on changing its own map
  // A shared map would list B here as well.
  EXPECT_EQ(runtime_->get_active_channels().keys(), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace velquist
