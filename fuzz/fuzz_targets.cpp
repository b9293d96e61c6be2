#include "fuzz_targets.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <iterator>
#include <memory>

namespace velquist::fuzz {

namespace {

// Seeds besides fuzz/corpus/<name>: the test fixtures of each parser, and the shipped track and preset
// files for the catalogue targets.
const Target kFuzzTargets[] = {
    {"logger_line", fuzz_logger_line, "tests/fixtures/status/*.json", nullptr},
    {"datalog", fuzz_datalog, "tests/fixtures/datalog/*.log", release_datalog},
    {"lgx", fuzz_lgx, "tests/fixtures/config/*.lgx tests/fixtures/config/lgxcfg_*.json", nullptr},
    {"dbc", fuzz_dbc, "tests/fixtures/can/*.dbc", nullptr},
    {"ihex", fuzz_ihex, "tests/fixtures/firmware/*.ihex", nullptr},
    {"bootloader", fuzz_bootloader, "", release_bootloader},
    {"venue", fuzz_venue, "defaults/tracks/*.json", nullptr},
    {"preset", fuzz_preset, "defaults/mappings/*.json", nullptr},
    {"zip", fuzz_zip, "", nullptr},
    {"cloud_reply", fuzz_cloud_reply, "", nullptr},
    {"telemetry", fuzz_telemetry, "", release_telemetry},
};

}  // namespace

std::span<const Target> targets() { return {std::begin(kFuzzTargets), std::end(kFuzzTargets)}; }

const Target* find_target(std::string_view name) {
  for (const Target& t : kFuzzTargets) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

void log_everything_nowhere() {
  auto logger = std::make_shared<spdlog::logger>("velquist", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::trace);
}

}  // namespace velquist::fuzz
