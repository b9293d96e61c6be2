// Decoding and dispatching live samples of a 100-channel logger through the standard data bus, with
// the listeners a dashboard session has (a sample listener, a few channel listeners, the metadata
// merge). Reports samples per second as items per second.
#include "channel/runtime_channels.h"
#include "channel/system_channels.h"
#include "databus/databus_factory.h"
#include "databus/databus_feeder.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velquist;

constexpr int kChannels = 100;

Json meta_message() {
  Json metas = Json::array();
  const char* fixed[] = {"Interval", "Utc", "LapCount", "LapTime", "PredTime", "Speed", "RPM"};
  for (const char* n : fixed) metas.push_back(Json{{"nm", n}, {"sr", 50}});
  for (int i = static_cast<int>(std::size(fixed)); i < kChannels; ++i) {
    metas.push_back(Json{{"nm", "Sensor" + std::to_string(i)}, {"ut", "V"}, {"max", 5}, {"prec", 2}, {"sr", 50}});
  }
  return Json{{"meta", metas}};
}

// Every channel present, as at the dashboard's 50 samples a second.
Json sample_message(long long tick) {
  Json d = Json::array();
  for (int i = 0; i < kChannels; ++i) d.push_back(1000.0 + i + static_cast<double>(tick) * 0.01);
  const int words = (kChannels - 1) / 32 + 1;
  for (int w = 0; w < words; ++w) {
    const int bits = std::min(32, kChannels - 32 * w);
    d.push_back(bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
  }
  return Json{{"s", {{"t", tick}, {"d", d}}}};
}

struct Fixture {
  Fixture() : bus(DataBusFactory().create_standard_databus(registry)), feeder(*bus, [] {}) {
    bus->addMetaListener([this](const ChannelMetaMap& m) { runtime.on_runtime_channel_meta(m); });
    bus->add_sample_listener([this](const ChannelValueMap& v) { checksum += v.size(); });
    for (const char* n : {"Speed", "CurrentLap", "RPM"}) {
      bus->addChannelListener(n, [this](double v) { checksum += static_cast<std::size_t>(v) & 1; });
    }
    feeder.on_meta(meta_message());
  }
  SystemChannels registry{VELQUIST_SOURCE_DIR};
  RuntimeChannels runtime{registry};
  std::unique_ptr<DataBus> bus;
  DataBusFeeder feeder;
  std::size_t checksum = 0;
};

// A decoded message, as the logger link's dispatcher hands it over.
void BM_DecodeAndDispatch(benchmark::State& state) {
  Fixture f;
  const Json message = sample_message(1);
  for (auto _ : state) f.feeder.on_sample(message);
  benchmark::DoNotOptimize(f.checksum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndDispatch);

// The whole receive path of one line: JSON text to listeners.
void BM_ParseDecodeAndDispatch(benchmark::State& state) {
  Fixture f;
  const std::string line = json::to_wire(sample_message(1));
  for (auto _ : state) f.feeder.on_sample(json::parse_lenient(line));
  benchmark::DoNotOptimize(f.checksum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDecodeAndDispatch);

}  // namespace

int main(int argc, char** argv) {
  velquist::vlog::init(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
