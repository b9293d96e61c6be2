#pragma once
// What the application remembers, in a small file beside the preferences, of configuration writes that
// stopped before the logger saved them: the commit ("flashCfg") never answered, as the program quit, crashed
// or was killed, or the link was lost, part-way. Such a logger runs with what it took without having saved it
// and loses it when it restarts, while a read shows it as if it were its own. The entry is made as a write
// starts sending and goes once a write to that logger is saved, or the user reads it.
//
// One entry per logger, by model and serial number: a logger without a serial number cannot be told from
// another of its model, so its entry stands for any logger of the model without one, and what is told of it
// says so. Not in the preferences: those travel inside configuration files, and opening one would bring
// another computer's entries.
//
// GUI thread; the file is written on a worker of its own.
#include "config/version_config.h"
#include "util/ordered_worker.h"

#include <cstddef>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class UnsavedWrites {
 public:
  static constexpr const char* FILE_NAME = "unsaved_writes.json";
  // Loggers noted at most: far more than are ever written to and cut off at once. Past it the oldest note goes.
  static constexpr std::size_t MAX_ENTRIES = 256;
  // The most one entry may take in the file (its compact JSON): a model and serial number longer are not noted.
  static constexpr std::size_t ENTRY_LIMIT = 4096;
  // The most the file may hold; one larger, or anything but a regular file, is set aside unread.
  static constexpr std::size_t FILE_LIMIT = std::size_t{2} << 20;
  // The title of what is told at the connection of a logger an entry stands for.
  static constexpr const char* NOTICE_TITLE = "Configuration Not Saved";

  struct Entry {
    std::string model;    // VersionConfig::name
    std::string serial;   // empty: none known
    std::string name;     // the friendly name, for the user
    // The document keys of the sections the stopped writes sent (LgxConfig::section_keys).
    std::vector<std::string> sections;
  };

  // Reads the file of the folder. One that is no regular file, is larger than FILE_LIMIT or does not read is set
  // aside (".bad") and nothing of it is taken; an entry that does not read is skipped and the others kept (the
  // file as it was is kept aside too). Every refusal is logged as a warning.
  explicit UnsavedWrites(std::filesystem::path folder);

  // A write to that logger starts sending these sections: remembered (with those of an entry already there) at
  // once, and written to the file on a worker of its own; the future is ready once the file holds it (or its
  // save failed, which is logged), which the write's first command waits for. A write of no section changes
  // nothing (the future is ready).
  std::shared_future<void> remember(const VersionConfig& logger, const std::vector<std::string>& sections);
  // The logger saved what it runs with (a write's commit answered), or the user read it: forgotten at once, and
  // in the file on the worker.
  void forget(const VersionConfig& logger);
  // Waits until the saves asked for so far are written; false when the time ran out first.
  bool wait_saved(double timeout_seconds = 10) const { return saver_.wait_idle(timeout_seconds); }
  // The one rule of whom a note stands for: a logger of the model and serial number written to, or, when that
  // one gave no serial number (serial_known), any logger of its model that gives none.
  static bool stands_for(const VersionConfig& written, const VersionConfig& logger);
  // The entry that stands for that logger.
  std::optional<Entry> find(const VersionConfig& logger) const;
  // What is told at the connection of that logger, what to do included; none without an entry for it.
  std::optional<std::string> notice(const VersionConfig& logger) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void load();
  std::shared_future<void> save();
  void set_aside(const std::string& why, bool copy);

  std::filesystem::path path_;
  std::vector<Entry> entries_;
  // Writes the file (flushed to disk, twice a write) away from the GUI thread, each save after the one before;
  // the last member, so its end writes what is still asked for before the rest goes.
  mutable OrderedWorker saver_{"UnsavedWrites"};
};

}  // namespace velquist
