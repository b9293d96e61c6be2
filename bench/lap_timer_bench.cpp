// One hour of 25 Hz GPS (90,000 fixes, 60 laps of a 1 km circuit) replayed through the lap timer the way
// the lap recalculation drives it: per fix the distance integration and the line logic with its 20 ms
// interpolation. Reports fixes per second; the time of one iteration is the hour's replay.
#include "racecalc/laptimer/lap_timer.h"
#include "support/gps_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velquist;

struct Hour {
  Hour() {
    circuit = test::make_circuit();
    track = circuit.track();
    test::GpsMotion motion(circuit.start_s - 5, 0);
    motion.hold(2).accelerate(3, 20);
    // 60 laps of 58 to 62 s, each lap's sectors at scripted times.
    double t = 0;
    for (int lap = 0; lap < 60; ++lap) {
      const double base = 1000.0 * lap;
      const double lap_time = 58 + (lap % 5);
      const double start = lap == 0 ? 2 + 20.0 / 3 : t;
      t = (lap == 0 ? 0 : t) + lap_time;
      motion.cruise_to(base + circuit.sector_s[0], start + (t - start) * 0.48)
          .cruise_to(base + circuit.sector_s[1], start + (t - start) * 0.55)
          .cruise_to(base + 1000 + circuit.start_s, t);
    }
    fixes = test::sample_run(circuit.course, motion, 25, 0, 3600);
  }
  test::Circuit circuit;
  TrackMap track;
  std::vector<test::GpsFix> fixes;
};

const Hour& hour() {
  static const Hour h;
  return h;
}

void BM_LapTimerOneHourAt25Hz(benchmark::State& state) {
  const Hour& h = hour();
  int laps = 0;
  for (auto _ : state) {
    laptimer::LapTimerFeed feed(&h.track, 10);
    for (const auto& f : h.fixes) feed.feed(f.uptime, f.speed, f.point, f.quality);
    laps = feed.timer().get_lap_count();
    benchmark::DoNotOptimize(laps);
  }
  state.counters["laps"] = laps;
  state.counters["fixes"] = static_cast<double>(h.fixes.size());
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(h.fixes.size()));
}
BENCHMARK(BM_LapTimerOneHourAt25Hz)->Unit(benchmark::kMillisecond);

}  // namespace
