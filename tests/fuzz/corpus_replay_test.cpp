// Every fuzz target's seeds (the fixtures its table names) and its corpus (fuzz/corpus/<target>, what
// fuzzing found and kept) run through the target again under the sanitizers of this tree, so a fault once
// found stays found on a machine without clang. One test per target of the table; a fault aborts the run.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <glob.h>

namespace corpus_replay_test {

namespace fs = std::filesystem;
using velquist::fuzz::Target;

std::vector<std::string> seed_files(const Target& target) {
  std::vector<std::string> files;
  std::istringstream globs(target.seeds);
  std::string pattern;
  while (globs >> pattern) {
    const std::string full = std::string(VELQUIST_SOURCE_DIR) + "/" + pattern;
    glob_t found{};
    if (::glob(full.c_str(), 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) files.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
  }
  const fs::path corpus = fs::path(VELQUIST_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
  if (fs::is_directory(corpus)) {
    for (const auto& entry : fs::directory_iterator(corpus)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every log line formatted and dropped, as in the fuzzing program; the test's own logger comes back after.
class LogEverythingNowhere {
 public:
  LogEverythingNowhere() : saved_(spdlog::default_logger()), level_(spdlog::get_level()) {
    velquist::fuzz::log_everything_nowhere();
  }
  ~LogEverythingNowhere() {
    spdlog::set_default_logger(saved_);
    spdlog::set_level(level_);
  }

 private:
  std::shared_ptr<spdlog::logger> saved_;
  spdlog::level::level_enum level_;
};

class CorpusReplay : public ::testing::TestWithParam<const Target*> {};

TEST_P(CorpusReplay, EveryKeptInputRunsClean) {
  const Target& target = *GetParam();
  velquist::fuzz::set_source_dir(VELQUIST_SOURCE_DIR);
  const auto files = seed_files(target);
  // A target whose table names seeds or which has a corpus folder replays something.
  ASSERT_FALSE(files.empty()) << "no seeds and no corpus for " << target.name;
  {
    LogEverythingNowhere quiet;
    for (const auto& file : files) {
      SCOPED_TRACE(file);
      const std::string bytes = velquist::test::read_file(file);
      EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
    if (target.release) target.release();
  }
}

std::vector<const Target*> all_targets() {
  std::vector<const Target*> out;
  for (const Target& t : velquist::fuzz::targets()) out.push_back(&t);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(all_targets()),
                         [](const ::testing::TestParamInfo<const Target*>& info) { return std::string(info.param->name); });

}  // namespace corpus_replay_test
