#pragma once
// The fuzz targets: one function per parser of outside input, each taking the bytes of one input and
// driving them through the program's own reading code as far as that goes without a live peer. A target
// returns 0; a fault is a crash, a sanitizer report or a broken invariant (which aborts).
//
// The table below is the one list of targets: `make fuzz` (scripts/fuzz) asks the fuzzing program for
// it, and the corpus replay test (tests/fuzz) runs every seed and every corpus file through it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velquist::fuzz {

int fuzz_logger_line(const std::uint8_t* data, std::size_t size);
int fuzz_datalog(const std::uint8_t* data, std::size_t size);
int fuzz_lgx(const std::uint8_t* data, std::size_t size);
int fuzz_dbc(const std::uint8_t* data, std::size_t size);
int fuzz_ihex(const std::uint8_t* data, std::size_t size);
int fuzz_bootloader(const std::uint8_t* data, std::size_t size);
int fuzz_venue(const std::uint8_t* data, std::size_t size);
int fuzz_preset(const std::uint8_t* data, std::size_t size);
int fuzz_unsaved_note(const std::uint8_t* data, std::size_t size);
int fuzz_zip(const std::uint8_t* data, std::size_t size);
int fuzz_cloud_reply(const std::uint8_t* data, std::size_t size);
int fuzz_telemetry(const std::uint8_t* data, std::size_t size);

// What a target keeps between inputs (threads, a server, a template store) goes with its release
// function; the replay test calls it after the target's last input, the fuzzing program never does.
void release_bootloader();
void release_telemetry();
void release_datalog();

struct Target {
  const char* name;  // its folder under fuzz/corpus, and the value of VELQUIST_FUZZ_TARGET
  int (*run)(const std::uint8_t* data, std::size_t size);
  // Globs relative to the source tree, separated by blanks: the files that seed it besides its corpus.
  const char* seeds;
  // The largest input libFuzzer makes (its -max_len, unless one is given): one past the limit of the
  // parser the input reaches (a line, a file, a reply), so inputs meet it; 0 leaves libFuzzer's own.
  std::size_t max_len;
  void (*release)();  // may be null
};

std::span<const Target> targets();
// The target of that name, or null.
const Target* find_target(std::string_view name);

// Every log line is formatted (some code runs only then, credential masking among it) and dropped.
void log_everything_nowhere();

}  // namespace velquist::fuzz
