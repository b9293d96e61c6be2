#pragma once
// A drive of a few laps as a logger samples it: 50 ticks a second, each tick carrying the channels whose
// rate falls due on it (the others keep their last value). The lap channels follow the logger's
// convention (CurrentLap counts laps started, LapCount laps finished, LapTime the last finished lap's time
// in minutes, ElapsedTime the time in the lap in minutes), each at its own rate, so tests can show that
// laps do not depend on those rates.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

struct LapDriveRates {
  int current_lap = 10;
  int lap_count = 10;
  int lap_time = 10;
  int elapsed_time = 10;
};

// The lap channels' rates the laps must not depend on (the circuit-day preset's among them): one table, so
// that the store's import of a log and the recorder are held to the same cases.
struct LapChannelRatesCase {
  const char* what;
  LapDriveRates rates;
};
inline constexpr LapChannelRatesCase LAP_CHANNEL_RATES_CASES[] = {
    {"every lap channel at 10 Hz", {10, 10, 10, 10}},
    {"CurrentLap and LapCount at 1 Hz (the circuit-day preset)", {1, 1, 10, 10}},
    {"CurrentLap, LapCount and LapTime at 1 Hz", {1, 1, 1, 10}},
    {"CurrentLap at 10 Hz, LapCount and LapTime at 1 Hz", {10, 1, 1, 10}},
};

struct LapDrive {
  // The laps' times in seconds; the drive starts `start_into_lap` seconds into the first of them, which is
  // lap number `first_lap`, and ends `tail` seconds into the lap after the last.
  std::vector<double> lap_seconds{57.14, 56.78, 56.39};
  long long first_lap = 3;
  double start_into_lap = 11.0;
  double tail = 5.0;
  // The lap time of the lap before the first (what LapTime holds when the drive begins), seconds.
  double previous_lap_seconds = 58.02;

  static constexpr int TICKS_PER_SECOND = 50;

  // One tick: its Interval (ms) and the channels due on it, with their values (Speed on every tick).
  struct Tick {
    long long interval = 0;
    std::vector<std::pair<std::string, double>> values;
  };

  // Channels at rate r fall due on the ticks whose time is a multiple of 1/r plus an offset of 0.3 s (so
  // a 1 Hz channel shows a crossing up to a second late, as the slow channels of a real logger do).
  std::vector<Tick> ticks(const LapDriveRates& rates) const {
    std::vector<Tick> out;
    const double total = lap_seconds_total() - start_into_lap + tail;
    const long long count = static_cast<long long>(std::llround(total * TICKS_PER_SECOND));
    for (long long k = 0; k < count; ++k) {
      const long long interval = 1000 + k * (1000 / TICKS_PER_SECOND);
      const double t = start_into_lap + static_cast<double>(k) / TICKS_PER_SECOND;  // since the first lap's line
      std::size_t lap = 0;
      double lap_start = 0;
      while (lap < lap_seconds.size() && t >= lap_start + lap_seconds[lap]) lap_start += lap_seconds[lap++];
      const double last_lap = lap == 0 ? previous_lap_seconds : lap_seconds[lap - 1];
      Tick tick;
      tick.interval = interval;
      const auto due = [&](int rate) {
        const long long period = 1000 / rate;
        return (interval - 300) % period == 0 || k == 0;
      };
      tick.values.emplace_back("Interval", static_cast<double>(interval));
      if (due(rates.current_lap)) tick.values.emplace_back("CurrentLap", static_cast<double>(first_lap + lap));
      if (due(rates.lap_count)) tick.values.emplace_back("LapCount", static_cast<double>(first_lap + lap - 1));
      if (due(rates.lap_time)) tick.values.emplace_back("LapTime", last_lap / 60.0);
      if (due(rates.elapsed_time)) tick.values.emplace_back("ElapsedTime", (t - lap_start) / 60.0);
      tick.values.emplace_back("Speed", static_cast<double>(k % 200));
      out.push_back(std::move(tick));
    }
    return out;
  }

  // The drive as a log file: a header with each channel's rate, a line per tick with empty cells where a
  // channel is not due.
  std::string log_text(const LapDriveRates& rates) const {
    const std::vector<std::pair<std::string, int>> channels{{"Interval", 50},
                                                            {"CurrentLap", rates.current_lap},
                                                            {"LapCount", rates.lap_count},
                                                            {"LapTime", rates.lap_time},
                                                            {"ElapsedTime", rates.elapsed_time},
                                                            {"Speed", 50}};
    std::string text;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      text += (i ? "," : "") + ("\"" + channels[i].first + "\"|\"\"|0|1000|" + std::to_string(channels[i].second) + "|6");
    }
    text += "\n";
    for (const Tick& tick : ticks(rates)) {
      for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i) text += ",";
        for (const auto& [name, value] : tick.values) {
          if (name == channels[i].first) text += std::to_string(value);
        }
      }
      text += "\n";
    }
    return text;
  }

  double lap_seconds_total() const {
    double sum = 0;
    for (double s : lap_seconds) sum += s;
    return sum;
  }
};

}  // namespace velquist::test
