// Four session videos decoded and sought together, as a video gauge showing four laps drives them: one
// player per clip, each drained by its own thread (the video widget's frame thread), converted to RGBA at
// a quarter of a 1280 x 720 gauge. The clips are made at start by the ffmpeg tool in a temporary folder:
// 720p H.264 at 30 fps with a key frame every second, like a car camera's files, with noise on the test
// picture so the decoder has real work. Reports decoded frames per second and the latency of a precise
// seek of all four.
#include "video/video_player.h"

#include "support/fake_camera.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace video_decode_bench {

using namespace velquist;
using namespace velquist::video;

constexpr int kClips = 4;
constexpr int kSeconds = 10;
constexpr int kFps = 30;
// Each video's share of a 1280 x 720 gauge in its 2 x 2 grid.
constexpr int kOutWidth = 640;
// How often a waiting drain asks again: fine enough not to hide the decoder's time.
constexpr auto kPoll = std::chrono::microseconds(500);

// The temporary folder and its clips, made once and removed at exit.
struct Clips {
  std::filesystem::path dir;
  std::vector<std::string> paths;
  Clips() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "video_decode_bench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    std::vector<std::thread> makers;
    paths.resize(kClips);
    std::atomic<int> failed{0};
    for (int i = 0; i < kClips; ++i) {
      makers.emplace_back([&, i] {
        const std::string path = (dir / ("clip" + std::to_string(i) + ".mp4")).string();
        const std::string src = "testsrc2=size=1280x720:rate=" + std::to_string(kFps) +
                                ":duration=" + std::to_string(kSeconds) + ",noise=alls=6:allf=t:all_seed=" +
                                std::to_string(17 + i);
        if (test::run_ffmpeg({"-f", "lavfi", "-i", src, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                              "yuv420p", "-g", std::to_string(kFps), "-threads", "1", path})) {
          paths[i] = path;
        } else {
          ++failed;
        }
      });
    }
    for (auto& t : makers) t.join();
    if (failed) paths.clear();
  }
  ~Clips() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  bool ok() const { return paths.size() == kClips; }
};

const Clips& clips() {
  static Clips c;
  return c;
}

// Every frame of the four clips, as fast as they decode: players started together, each drained by its own
// thread until its end.
void BM_DecodeFourClips(benchmark::State& state) {
  if (!clips().ok()) {
    state.SkipWithError("the ffmpeg tool made no clips");
    return;
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<VideoPlayer>> players;
    for (const auto& path : clips().paths) {
      PlayerOptions o;
      o.paused = false;
      o.zero_pts = true;  // every frame is due at once: measure the decoder, not the clock
      o.framedrop = false;
      players.push_back(std::make_unique<VideoPlayer>(path, o));
      players.back()->set_size(kOutWidth, -1);
    }
    std::atomic<std::int64_t> taken{0};
    std::vector<std::thread> drains;
    for (auto& p : players) {
      drains.emplace_back([&taken, player = p.get()] {
        for (;;) {
          const FrameResult r = player->get_frame();
          if (r.kind == FrameResult::Kind::frame) {
            benchmark::DoNotOptimize(r.frame->planes[0].data());
            ++taken;
          } else if (r.kind == FrameResult::Kind::eof || !player->error().empty()) {
            return;
          } else {
            std::this_thread::sleep_for(kPoll);
          }
        }
      });
    }
    for (auto& t : drains) t.join();
    frames += taken;
    if (taken != kClips * kSeconds * kFps) state.SkipWithError("a clip did not decode whole");
  }
  state.SetItemsProcessed(frames);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFourClips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One precise seek of each of the four paused players to a random time (as the gauge does for every data
// index while the playback bar is paused), until each has handed out the frame sought. The time of one
// iteration is the latency of the four together; "seek_ms" is the mean latency of one player's seek.
void BM_SeekFourClips(benchmark::State& state) {
  if (!clips().ok()) {
    state.SkipWithError("the ffmpeg tool made no clips");
    return;
  }
  std::vector<std::unique_ptr<VideoPlayer>> players;
  for (const auto& path : clips().paths) {
    PlayerOptions o;  // paused, as the gauge holds its videos while the bar is paused
    players.push_back(std::make_unique<VideoPlayer>(path, o));
    players.back()->set_size(kOutWidth, -1);
  }
  // Wait until every stream is open.
  for (auto& p : players) {
    while (p->metadata().duration <= 0 && p->error().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0.0, kSeconds - 1.0);
  double seek_seconds = 0;
  std::int64_t seeks = 0;
  for (auto _ : state) {
    std::vector<std::thread> waits;
    std::vector<double> took(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
      const double target = at(rng);
      waits.emplace_back([&, i, target] {
        const auto t0 = std::chrono::steady_clock::now();
        VideoPlayer& p = *players[i];
        p.seek(target, true);
        for (;;) {
          const FrameResult r = p.get_frame();
          if (r.kind != FrameResult::Kind::wait) break;  // the frame sought (or the end)
          std::this_thread::sleep_for(kPoll);
        }
        took[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      });
    }
    for (auto& t : waits) t.join();
    for (double t : took) seek_seconds += t;
    seeks += static_cast<std::int64_t>(took.size());
  }
  state.counters["seek_ms"] = seeks ? 1000.0 * seek_seconds / static_cast<double>(seeks) : 0.0;
}
BENCHMARK(BM_SeekFourClips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace video_decode_bench
