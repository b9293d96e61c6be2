/*
 * Feeds ready-made samples into a DataBus on the test's own thread and checks which values it
 * holds, whom it notifies and in what order. Feed pairs a channel list with one reusable sample: a
 * test gives the list to the bus first, then passes it samples decoded against that same list. The
 * listeners write to local counters and vectors that are read as soon as update_samples returns,
 * so the tests rely on every notification having finished by then. The last test runs the bus
 * built by the factory, which derives two lap channels from the logger's own.
 */
#include "databus/databus.h"
#include "databus/databus_factory.h"

#include "support/channel_meta_builder.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {
namespace {

using test::meta;

// Builds decoded samples without going through the wire form.
class Feed {
 public:
  // The list is complete before the sample receives it. Later calls of with() must give their
  // values in the order of these names.
  explicit Feed(std::initializer_list<const char*> names) {
    for (const char* n : names) metas.channel_metas.push_back(meta({{"nm", n}}));
    sample.set_metas(metas);
  }
  // Values by channel position; nullopt entries are absent from the sample.
  Sample& with(std::initializer_list<std::optional<double>> values) {
    // Builds the array that processData decodes: the values that are present, closed up, then a
    // bit mask telling which channels they belong to. For {1010, nullopt, 3100} that is [1010,
    // 3100, 5], since bits 0 and 2 are set.
    Json d = Json::array();
    std::uint32_t word = 0;
    int k = 0;
    for (const auto& v : values) {
      if (v) {
        d.push_back(*v);
        // One 32-bit word holds the whole mask, so a Feed must not have more than 32 channels.
        word |= 1u << k;
      }
      // Absent channels advance the position too. Otherwise the bit of the next value would name
      // the wrong channel.
      ++k;
    }
    d.push_back(word);
    sample.processData(d);
    // This is the same Sample object each time, so the next call of with() overwrites what an
    // earlier one returned.
    return sample;
  }
  ChannelMetaCollection metas;
  Sample sample;
};

TEST(DataBus, ChannelsKeepTheirLastValueUntilTheMetadataChanges) {
  DataBus bus;
  Feed feed{"Interval", "Utc", "RPM"};
  bus.update_channel_meta(feed.metas);
  EXPECT_TRUE(bus.lgx_meta_read());

  bus.update_samples(feed.with({1000, 5, 3000}));
  bus.update_samples(feed.with({1010, std::nullopt, 3100}));
  EXPECT_EQ(bus.getData("Interval"), 1010);
  EXPECT_EQ(bus.getData("Utc"), 5) << "an absent channel keeps its previous value";
  EXPECT_EQ(bus.getData("RPM"), 3100);

  Feed other{"Speed", "RPM"};
  bus.update_channel_meta(other.metas);
  EXPECT_EQ(bus.getMeta().keys(), (std::vector<std::string>{"Speed", "RPM"}));
  // RPM is in both channel lists, yet its 3100 is gone before any new sample arrives.
  EXPECT_THROW(bus.getData("RPM"), std::out_of_range) << "a metadata change clears every value";
  // Speed is absent here, so RPM gets the first value and leads the value order, although the
  // metadata lists Speed first.
  bus.update_samples(other.with({std::nullopt, 2000}));
  bus.update_samples(other.with({88, 2100}));
  EXPECT_EQ(bus.get_channel_data().keys(), (std::vector<std::string>{"RPM", "Speed"}))
      << "values are ordered by when the channel first received one";
}

TEST(DataBus, NotificationOrderMetaThenChannelsThenSamples) {
  DataBus bus;
  std::vector<std::string> calls;
  bus.addMetaListener([&](const ChannelMetaMap& m) { calls.push_back("meta:" + std::to_string(m.size())); });
  bus.addChannelListener("RPM", [&](double v) { calls.push_back("RPM=" + std::to_string(int(v))); });
  bus.add_sample_listener([&](const ChannelValueMap& values) { calls.push_back("sample:" + std::to_string(values.size())); });

  Feed feed{"Interval", "RPM"};
  bus.update_channel_meta(feed.metas);
  EXPECT_TRUE(calls.empty()) << "metadata listeners hear of a change with the next sample";
  bus.update_samples(feed.with({1, 3000}));
  bus.update_samples(feed.with({2, 3100}));
  // The second sample brings no "meta" entry: a change of metadata is told once, with the first
  // sample after it.
  EXPECT_EQ(calls, (std::vector<std::string>{"meta:2", "RPM=3000", "sample:2", "RPM=3100", "sample:2"}));
}

TEST(DataBus, AFailingListenerNeverKeepsTheSampleFromTheOthers) {
  DataBus bus;
  std::vector<std::string> reports;
  bus.set_exception_reporter([&](const std::string& prefix, std::exception_ptr e) {
    try {
      // An exception_ptr cannot be read directly; rethrowing it is how the message is reached.
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reports.push_back(prefix + ex.what());
    }
  });
  std::vector<std::string> calls;
  // In each list the throwing listener is registered ahead of a working one, so a notification
  // that stopped at the first failure would leave a name out of calls.
  bus.addMetaListener([&](const ChannelMetaMap&) { throw std::runtime_error("meta broke"); });
  bus.addMetaListener([&](const ChannelMetaMap&) { calls.push_back("meta2"); });
  bus.addChannelListener("A", [&](double) { throw std::runtime_error("pit timer broke"); });
  bus.addChannelListener("A", [&](double) { calls.push_back("A2"); });
  bus.addChannelListener("B", [&](double) { calls.push_back("B"); });
  bus.addSampleListener([&](const ChannelValueMap&) { throw std::runtime_error("dashboard broke"); });
  bus.addSampleListener([&](const ChannelValueMap&) { calls.push_back("recorder"); });

  Feed feed{"A", "B"};
  bus.update_channel_meta(feed.metas);
  EXPECT_NO_THROW(bus.update_samples(feed.with({1, 2})));
  EXPECT_EQ(calls, (std::vector<std::string>{"meta2", "A2", "B", "recorder"}));
  // Three listeners threw during this one sample. The single report carries the last of them, from
  // the sample listener, and the two earlier messages are not told.
  ASSERT_EQ(reports.size(), 1u) << "one report per notification";
  EXPECT_EQ(reports[0], "Databus: error during notify_listeners: dashboard broke");

  calls.clear();
  reports.clear();
  bus.update_samples(feed.with({3, 4}));
  // No metadata change is pending now, so "meta2" is missing. The other two failing listeners
  // still throw, which again makes one report.
  EXPECT_EQ(calls, (std::vector<std::string>{"A2", "B", "recorder"}));
  EXPECT_EQ(reports.size(), 1u);
}

TEST(DataBus, ListenersAreRemovedByHandle) {
  DataBus bus;
  int meta = 0, sample = 0, a1 = 0, a2 = 0;
  auto m = bus.addMetaListener([&](const ChannelMetaMap&) { ++meta; });
  auto s = bus.addSampleListener([&](const ChannelValueMap&) { ++sample; });
  auto c1 = bus.addChannelListener("A", [&](double) { ++a1; });
  // This handle is not kept, so the listener stays. It shows that removing c1 leaves the other
  // listeners of the same channel alone.
  bus.addChannelListener("A", [&](double) { ++a2; });

  EXPECT_TRUE(bus.remove_meta_listener(m));
  EXPECT_FALSE(bus.remove_meta_listener(m));
  EXPECT_TRUE(bus.remove_sample_listener(s));
  EXPECT_FALSE(bus.remove_sample_listener(12345));
  bus.removeChannelListener("A", c1);
  bus.removeChannelListener("B", c1);  // unknown: nothing

  Feed feed{"A"};
  bus.update_channel_meta(feed.metas);
  bus.update_samples(feed.with({1}));
  // The counters only go up, so a sum of 0 means that none of the removed listeners was called.
  EXPECT_EQ(meta + sample + a1, 0);
  EXPECT_EQ(a2, 1);
}

TEST(DataBus, ListenersMayReadTheBusAndChangeListsDuringANotification) {
  DataBus bus;
  Feed feed{"A"};
  double read_back = 0;
  int late = 0;
  // Declared ahead of the lambda, which captures it by reference. The handle is assigned before
  // the first sample, so the listener can remove itself by it.
  ListenerHandle self = 0;
  self = bus.addSampleListener([&](const ChannelValueMap&) {
    read_back = bus.getData("A");
    bus.addSampleListener([&](const ChannelValueMap&) { ++late; });
    bus.remove_sample_listener(self);
  });
  bus.update_channel_meta(feed.metas);
  bus.update_samples(feed.with({7}));
  // The sample's value was already stored when the listener asked for it.
  EXPECT_EQ(read_back, 7);
  EXPECT_EQ(late, 0) << "a listener added during a notification starts with the next sample";
  bus.update_samples(feed.with({8}));
  EXPECT_EQ(late, 1);
}

TEST(DataBus, TheStandardBusAddsBestLapAndLapDelta) {
  // Declared before the bus, so it is destroyed after it.
  SystemChannels registry(VELQUIST_SOURCE_DIR);
  auto bus = DataBusFactory().create_standard_databus(registry);

  Feed with_laps{"Interval", "LapCount", "LapTime", "PredTime"};
  bus->update_channel_meta(with_laps.metas);
  EXPECT_EQ(bus->getMeta().keys(),
            (std::vector<std::string>{"Interval", "LapCount", "LapTime", "PredTime", "BestLap", "LapDelta"}));
  EXPECT_EQ(bus->getMeta().at("BestLap"), registry.find_channel_meta("BestLap"));
  EXPECT_EQ(bus->getMeta().at("LapDelta"), registry.find_channel_meta("LapDelta"));
  // Lap times are in minutes and LapDelta is in seconds. The best lap is 1.40 and the prediction
  // 1.45, which gives 0.05 x 60 = 3.0.
  bus->update_samples(with_laps.with({1000, 2, 1.40, 1.45}));
  EXPECT_NEAR(bus->getData("BestLap"), 1.40, 1e-12);
  EXPECT_NEAR(bus->getData("LapDelta"), 3.0, 1e-9);

  // A logger without LapTime: no metadata for the derived channels, yet both carry 0, also when it predicts
  // lap times (it has no best lap to compare them with).
  Feed no_laps{"Interval", "RPM", "PredTime"};
  bus->update_channel_meta(no_laps.metas);
  EXPECT_EQ(bus->getMeta().keys(), (std::vector<std::string>{"Interval", "RPM", "PredTime"}));
  bus->update_samples(no_laps.with({1000, 3000, 1.2}));
  // Metadata and values differ here: the derived channels are missing from getMeta() but present
  // among the values.
  EXPECT_EQ(bus->get_channel_data().keys(),
            (std::vector<std::string>{"Interval", "RPM", "PredTime", "BestLap", "LapDelta"}));
  EXPECT_EQ(bus->getData("BestLap"), 0);
  EXPECT_EQ(bus->getData("LapDelta"), 0);

  // Back to a logger with LapTime: a prediction before the first best lap is given whole.
  bus->update_channel_meta(with_laps.metas);
  // The delta is 1.25 x 60 = 75. If the 1.40 from the first part of the test still counted, it
  // would be (1.25 - 1.40) x 60 = -9.
  bus->update_samples(with_laps.with({1000, 0, 0, 1.25}));
  EXPECT_NEAR(bus->getData("LapDelta"), 75.0, 1e-9);
}

}  // namespace
}  // namespace velquist
