#include "fuzz_targets.h"

#include "comms/serial/serial_connection.h"
#include "config/dbc_file.h"
#include "ihextools/ihextools.h"
#include "telemetry/telemetry_connection.h"
#include "vantri_api/asyncreq.h"
#include "views/app/unsaved_writes.h"
#include "views/configuration/lgx/config_file.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <iterator>
#include <memory>

namespace velquist::fuzz {

namespace {

// Seeds besides fuzz/corpus/<name>: the test fixtures of each parser, and the shipped track and preset
// files for the catalogue targets.
// Input limits: a logger's line as the link's line readers pass it on, the live-telemetry service's line,
// a whole DBC, configuration or firmware file, a cloud reply body as the request layer accepts it.
const Target kFuzzTargets[] = {
    {"logger_line", fuzz_logger_line, "tests/fixtures/status/*.json", SerialConnection::MAX_LINE + 1, nullptr},
    {"datalog", fuzz_datalog, "tests/fixtures/datalog/*.log", 0, release_datalog},
    {"lgx", fuzz_lgx, "tests/fixtures/config/*.lgx tests/fixtures/config/lgxcfg_*.json", MAX_CONFIG_FILE_BYTES + 1,
     nullptr},
    {"dbc", fuzz_dbc, "tests/fixtures/can/*.dbc", MAX_DBC_FILE_BYTES + 1, nullptr},
    {"ihex", fuzz_ihex, "tests/fixtures/firmware/*.ihex", ihextools::MAX_IHEX_FILE_BYTES + 1, nullptr},
    {"bootloader", fuzz_bootloader, "", 0, release_bootloader},
    {"venue", fuzz_venue, "defaults/tracks/*.json", 0, nullptr},
    {"preset", fuzz_preset, "defaults/mappings/*.json", 0, nullptr},
    {"unsaved_note", fuzz_unsaved_note, "", UnsavedWrites::FILE_LIMIT + 1, nullptr},
    {"zip", fuzz_zip, "", 0, nullptr},
    {"cloud_reply", fuzz_cloud_reply, "", static_cast<std::size_t>(vantri::MAX_REPLY_BODY) + 1, nullptr},
    {"telemetry", fuzz_telemetry, "", MAX_TELEMETRY_LINE + 1, release_telemetry},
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
