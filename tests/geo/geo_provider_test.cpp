// The location provider: positions from the logger's samples and from the device's receiver, the
// preference between them, source changes and the receiver's availability.
#include "geo/geo_provider.h"

#include "databus/databus_feeder.h"
#include "support/fake_device_gps.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace {

// Selects the receiver create() sets up: None passes the provider an empty factory, Working lets
// both setup calls succeed, and the other two make exactly one of them fail.
enum class Device { None, Working, ConfigureFails, StartFails };

// One scripted action for run(), which reads only the fields that belong to its kind. The
// factories below fill it by position, so reordering the fields would silently change what they
// build.
struct Step {
  enum Kind { Connect, Disconnect, Sample, Fix, Advance } kind;
  std::optional<double> quality{};  // Sample: GPSQual, absent when not given
  std::optional<double> lat{};      // Sample, Fix
  std::optional<double> lon{};
  long long time = 0;  // Fix: the receiver's time stamp
  double seconds = 0;  // Advance
};

Step connect() { return {Step::Connect}; }
Step disconnect() { return {Step::Disconnect}; }
// A nullopt argument leaves that channel out of the sample, which is a different case from a
// quality of 0, a value that is sent.
Step sample(std::optional<double> q, std::optional<double> lat, std::optional<double> lon) {
  return {Step::Sample, q, lat, lon};
}
// The receiver gets a new fix and is read at its next period.
Step fix(long long time, double lat, double lon) { return {Step::Fix, std::nullopt, lat, lon, time}; }
Step advance(double seconds) { return {Step::Advance, std::nullopt, std::nullopt, std::nullopt, 0, seconds}; }

// Drives the provider through the real bus, feeder and api, with a fake receiver and a manual
// clock, and records every signal as text in events, so a test can compare the exact sequence.
class GeoProviderTest : public ::testing::Test {
 protected:
  GeoProviderTest() {
    LgxApiOptions options;
    options.dispatcher = &dispatcher;
    api = std::make_unique<LgxApi>(nullptr, nullptr, nullptr, options);
    reset_channels();
  }

  // New metadata: the bus forgets every value (a channel otherwise keeps its last one).
  void reset_channels() {
    // The order of these names fixes the bit each channel has in the word send_sample() builds,
    // GPSQual being bit 0 and RPM bit 3; change both together.
    feeder.on_meta(Json::parse(R"({"meta":[{"nm":"GPSQual"},{"nm":"Latitude"},{"nm":"Longitude"},{"nm":"RPM"}]})"));
  }
  ~GeoProviderTest() override {
    // events is declared after provider and would be destroyed before it. Resetting here keeps the
    // list alive for the connected lambdas until the provider is gone.
    provider.reset();
  }

  // Set up the script's world before calling this: the factory captures the current gps state, so
  // replacing gps afterwards would leave the provider with the old one.
  void create(Device device) {
    GeoProvider::DeviceGpsFactory factory;
    if (device != Device::None) {
      gps->configure_ok = device != Device::ConfigureFails;
      gps->start_ok = device != Device::StartFails;
      // The fake shares its state with the fixture, so a test can move the receiver and count its
      // reads and stops while the provider owns the fake itself.
      factory = [state = gps] { return std::make_unique<FakeDeviceGps>(state); };
    }
    provider = std::make_unique<GeoProvider>(*api, bus, factory);
    // Bound right after creation, as the track builder does.
    QObject::connect(provider.get(), &GeoProvider::on_location, [this](const GeoPoint& p) {
      std::ostringstream s;
      s << "location " << p.latitude << " " << p.longitude;
      events.push_back(s.str());
    });
    QObject::connect(provider.get(), &GeoProvider::on_gps_source,
                     [this](int source) { events.push_back("source " + std::to_string(source)); });
    QObject::connect(provider.get(), &GeoProvider::on_internal_gps_available,
                     [this](bool ok) { events.push_back(ok ? "available true" : "available false"); });
    // Ticks only after the signals are connected, so an availability report made on this frame
    // lands in events ahead of anything the steps cause.
    clock.tick();
  }

  // A logger sample carrying the given channels (RPM always), delivered as the receive thread does.
  void send_sample(std::optional<double> q, std::optional<double> lat, std::optional<double> lon) {
    // Builds d as the present values in channel order, followed by a bit word naming them. With
    // quality 2, latitude 47.25 and no longitude it is [2, 47.25, 3000, 11], since 1 + 2 + 8 = 11.
    Json d = Json::array();
    unsigned word = 0;
    const std::optional<double> values[] = {q, lat, lon, 3000.0};
    for (unsigned k = 0; k < 4; ++k) {
      // An absent channel gets no placeholder: its bit stays clear and the later values move up.
      if (!values[k]) continue;
      d.push_back(*values[k]);
      word |= 1u << k;
    }
    d.push_back(word);
    Json body = Json::object();
    body["d"] = d;
    Json message = Json::object();
    message["s"] = body;
    feeder.on_sample(message);
    // Runs whatever the sample queued now, so its events are recorded before the next step begins.
    QCoreApplication::sendPostedEvents();
  }

  void run(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      switch (s.kind) {
        case Step::Connect: api->detect_win(VersionConfig{}); break;
        case Step::Disconnect: api->recover_connection(); break;
        case Step::Sample: send_sample(s.quality, s.lat, s.lon); break;
        case Step::Fix:
          // Both coordinates must be set, as fix() guarantees. The location is stored before the
          // clock moves because the provider reads it when its period elapses.
          gps->location = DeviceLocation{s.time, *s.lat, *s.lon};
          clock.advance(GeoProvider::INTERNAL_GPS_UPDATE_INTERVAL_SEC);
          break;
        case Step::Advance: clock.advance(s.seconds); break;
      }
    }
  }

  test::ScopedFrameClock clock;
  // Declared ahead of api, which is given its address, so it outlives it; bus precedes feeder for
  // the same reason.
  ApiDispatcher dispatcher;
  std::unique_ptr<LgxApi> api;
  DataBus bus;
  DataBusFeeder feeder{bus, {}};
  std::shared_ptr<FakeDeviceGps::State> gps = std::make_shared<FakeDeviceGps::State>();
  std::unique_ptr<GeoProvider> provider;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(GeoProviderTest, DeliversFromTheBestSourceAtHand) {
  struct Case {
    const char* name;
    Device device;
    std::vector<Step> steps;
    // The full expected sequence. On a switch the position comes before the source, and a source
    // is listed only when it changes.
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"a logger with a fix delivers every sample; the first also names the source",
       Device::None,
       {connect(), sample(2, 47.25, 14.75), sample(1, 47.5, 14.5)},
       {"location 47.25 14.75", "source 1", "location 47.5 14.5"}},
      {"no logger and no location source: nothing at all, not even an availability event",
       Device::None,
       {advance(3)},
       {}},
      {"the logger loses its fix: the next new device position takes over",
       Device::Working,
       {connect(), sample(2, 47.25, 14.75), sample(0, 47.3, 14.3), fix(100, 48.5, 11.5)},
       {"available true", "location 47.25 14.75", "source 1", "location 48.5 11.5", "source 2"}},
      {"the device repeating its time stamp delivers one position",
       Device::Working,
       {fix(100, 48.5, 11.5), advance(0.5), advance(0.5), fix(101, 48.75, 11.25)},
       {"available true", "location 48.5 11.5", "source 2", "location 48.75 11.25"}},
      {"the logger regains its fix: the source switches back and device positions are held back",
       Device::Working,
       {fix(100, 48.5, 11.5), connect(), sample(1, 47.25, 14.75), fix(101, 48.75, 11.25)},
       {"available true", "location 48.5 11.5", "source 2", "location 47.25 14.75", "source 1"}},
      {"logger samples without GPSQual deliver nothing and prefer the device",
       Device::Working,
       {connect(), sample(std::nullopt, 47.25, 14.75), fix(100, 48.5, 11.5)},
       {"available true", "location 48.5 11.5", "source 2"}},
      {"a sample without both coordinates delivers nothing, though its fix still counts",
       Device::Working,
       {connect(), sample(2, 47.25, std::nullopt), sample(2, std::nullopt, std::nullopt), fix(100, 48.5, 11.5)},
       {"available true"}},
      {"a lost link prefers the device again",
       Device::Working,
       {connect(), sample(3, 47.25, 14.75), disconnect(), fix(100, 48.5, 11.5)},
       {"available true", "location 47.25 14.75", "source 1", "location 48.5 11.5", "source 2"}},
      {"a receiver that cannot be configured is reported and never read",
       Device::ConfigureFails,
       {fix(100, 48.5, 11.5), connect(), sample(2, 47.25, 14.75)},
       {"available false", "location 47.25 14.75", "source 1"}},
      {"a receiver that cannot start is reported and never read",
       Device::StartFails,
       {fix(100, 48.5, 11.5)},
       {"available false"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old provider goes first, so that dropping the link and resetting the channels cannot add
    // events from the previous case.
    provider.reset();
    if (api->connected()) api->recover_connection();
    reset_channels();
    // A fresh state per case clears the previous fix and the read count; it must be in place
    // before create() captures it.
    gps = std::make_shared<FakeDeviceGps::State>();
    events.clear();
    create(c.device);
    run(c.steps);
    // Comparing whole lists also proves silence: an extra, missing or reordered event fails the
    // case.
    EXPECT_EQ(events, c.events);
    if (c.device == Device::ConfigureFails || c.device == Device::StartFails) {
      // Checked separately, because a read whose result was dropped would leave no trace in
      // events.
      EXPECT_EQ(gps->reads, 0);
    }
  }
}

TEST_F(GeoProviderTest, TheDeviceIsTheSourceOnlyOnceItHasProducedAPosition) {
  create(Device::Working);
  EXPECT_FALSE(provider->vq_connection_active());
  EXPECT_FALSE(provider->location_source_internal()) << "no logger, but no device position yet";
  // Lets several read periods pass without a fix, showing that elapsed time alone does not make
  // the device the source.
  clock.advance(2);
  EXPECT_FALSE(provider->location_source_internal());
  run({fix(100, 48.5, 11.5)});
  EXPECT_TRUE(provider->location_source_internal());
  run({connect(), sample(2, 47.25, 14.75)});
  EXPECT_TRUE(provider->vq_connection_active());
  EXPECT_FALSE(provider->location_source_internal()) << "the logger has a fix";
  EXPECT_EQ(provider->current_gps_source(), GeoProvider::GPS_SOURCE_VELQUIST);
}

TEST_F(GeoProviderTest, ShutdownStopsTheReceiverAndTheBusListener) {
  // Must exist before create(), or the start message would be missed.
  LogCapture log(spdlog::level::debug);
  create(Device::Working);
  EXPECT_TRUE(log.contains("GeoProvider: internal GPS started: true"));
  run({connect(), sample(2, 47.25, 14.75)});
  events.clear();

  provider->shutdown();
  // The second call must change nothing: the receiver is stopped once and the message logged once.
  provider->shutdown();
  EXPECT_EQ(gps->stops, 1);
  EXPECT_EQ(log.count("GeoProvider: stopping internal GPS"), 1);
  // Baseline taken after shutdown, so the later comparison covers only reads made since.
  const int reads = gps->reads;
  // Tries each route that produced events before: a bus sample, a lost link, a new fix and plain
  // passing time.
  run({sample(2, 47.5, 14.5), disconnect(), fix(100, 48.5, 11.5), advance(2)});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(gps->reads, reads);
  EXPECT_FALSE(bus.remove_sample_listener(1)) << "the provider's listener is gone";
}
