// Live samples of a 100-channel logger appended to the dashboard's live lap buffer (500 samples per
// channel), in the steady state where every append also drops the oldest row. Reports samples per second.
#include "dashboard/lap_data.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velquist;

constexpr int kChannels = 100;

ChannelMetaMap metas() {
  ChannelMetaMap m;
  for (int i = 0; i < kChannels; ++i) {
    ChannelMeta meta;
    meta.name = "Sensor" + std::to_string(i);
    meta.precision = 2;
    m.set(meta.name, meta);
  }
  return m;
}

void BM_AppendFullBuffer(benchmark::State& state) {
  LapData lap(metas(), SourceRef::live(), "Live");
  ChannelValueMap sample;
  for (int i = 0; i < kChannels; ++i) sample.set("Sensor" + std::to_string(i), i);
  for (std::size_t i = 0; i < LapData::MAX_LENGTH; ++i) lap.append_lapdata(sample);
  double tick = 0;
  for (auto _ : state) {
    for (auto& [name, value] : sample) value = tick;
    tick += 1;
    benchmark::DoNotOptimize(lap.append_lapdata(sample));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFullBuffer);

// A sample that carries only half the channels: the rest repeat their last value.
void BM_AppendHalfTheChannels(benchmark::State& state) {
  LapData lap(metas(), SourceRef::live(), "Live");
  ChannelValueMap full, half;
  for (int i = 0; i < kChannels; ++i) {
    full.set("Sensor" + std::to_string(i), i);
    if (i % 2 == 0) half.set("Sensor" + std::to_string(i), i);
  }
  for (std::size_t i = 0; i < LapData::MAX_LENGTH; ++i) lap.append_lapdata(full);
  for (auto _ : state) benchmark::DoNotOptimize(lap.append_lapdata(half));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendHalfTheChannels);

}  // namespace
