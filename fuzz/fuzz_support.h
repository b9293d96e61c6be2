#pragma once
// What several fuzz targets share: the input as text or lines, scratch folders, and the listeners the
// program registers for logger and cloud messages.
#include "api/api_dispatcher.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquist::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input split at line feeds (without them), as the link's line readers hand lines on.
std::vector<std::string> lines_of(std::string_view text);

// Aborts with the reason on standard error: a broken invariant is a finding like a crash.
[[noreturn]] void invariant_broken(std::string_view what);

// A folder of its own under the system's temporary folder, removed with everything in it when it goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes the bytes to a file of that name in the folder and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The folder the resources are read from (the source tree, holding resource/ and defaults/); the fuzzing
// program and the replay test set it before the first input.
void set_source_dir(std::string dir);
std::string source_dir();

// The decoding the program's own listeners do with logger and cloud messages, registered on a
// dispatcher: samples and channel lists into a data bus with its derived channels, status messages
// through every section reader, version and capability replies, and configuration section replies
// into a configuration. Made fresh for each input, so no input depends on an earlier one.
class MessageListeners {
 public:
  explicit MessageListeners(ApiDispatcher& dispatcher);
  ~MessageListeners();
  MessageListeners(const MessageListeners&) = delete;
  MessageListeners& operator=(const MessageListeners&) = delete;

 private:
  struct State;
  ApiDispatcher& dispatcher_;
  std::unique_ptr<State> state_;
  std::vector<std::pair<std::string, ListenerHandle>> registered_;
};

}  // namespace velquist::fuzz
