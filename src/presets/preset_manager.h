#pragma once
#include "util/threadutil.h"
// The preset catalogue: the application's local copy of the system presets the cloud service publishes
// as "mappings" (whole logger configurations per family, analog channels, CAN and OBD-II sets, scripts,
// gauge looks, dashboard and analysis pages). A folder of preset files with their preview images in the
// user data folder, seeded on first start from defaults/default_mappings.zip and brought up to date from
// the service's public mappings list on request.
//
// The catalogue is written by one worker at a time (init's loader, refresh's updater, under the update
// lock) and read from any thread at any moment through short snapshots; readers never wait for a worker.
// Callbacks run on the worker thread (the first message of refresh on the caller's): a caller that
// updates the screen hands over to the GUI thread itself.
#include "presets/preset.h"
#include "util/ordered_map.h"
#include "util/page_walk.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velquist {

struct PresetManagerOptions {
  // The mappings list; empty: the cloud service's address (the registered one, else the build's) with
  // the path /api/v1/mappings.
  std::string preset_url;
  // The default archive; empty: defaults/default_mappings.zip under the base folder, or where this build
  // wrote it when the base folder has none (a program run from its build tree).
  std::string default_archive;
  double retry_delay = 1.0;  // RETRY_DELAY
  double timeout = 10.0;     // of each read
  PageWalk::Ceiling paging;  // the most the list is read in, whatever its pages announce
};

class PresetManager {
 public:
  static constexpr int READ_RETRIES = 3;
  static constexpr double RETRY_DELAY = 1.0;
  static constexpr const char* PRESET_PATH = "/api/v1/mappings";
  static constexpr const char* DEFAULT_ARCHIVE = "defaults/default_mappings.zip";

  // Keyword-style progress: the 1-based position, the total and a preset's name or a status text.
  using ProgressCallback =
      std::function<void(std::optional<int> count, std::optional<int> total, std::optional<std::string> message)>;
  using SuccessCallback = std::function<void()>;
  using FailCallback = std::function<void(const std::string& error)>;

  // Creates <user_data_dir>/presets with its parents when missing; throws std::runtime_error when that fails.
  PresetManager(const std::string& user_data_dir, const std::string& base_dir, PresetManagerOptions options = {});
  // Waits for a running worker.
  ~PresetManager();
  PresetManager(const PresetManager&) = delete;
  PresetManager& operator=(const PresetManager&) = delete;

  // On the caller's thread, unpacks the default archive when the presets folder is empty; then loads every
  // preset file on a worker. An unreadable file is logged and skipped; the first such error reaches
  // fail_cb at the end in place of success_cb. Returns at once.
  void init(ProgressCallback progress_cb = {}, SuccessCallback success_cb = {}, FailCallback fail_cb = {});
  // Reports "Fetching list of Presets..." at once, then brings the catalogue up to date on a worker:
  // everything when it is empty, else only new and changed presets. Nothing is ever deleted.
  void refresh(ProgressCallback progress_cb = {}, SuccessCallback success_cb = {}, FailCallback fail_cb = {});

  std::optional<Preset> get_preset_by_id(long long id) const;
  // In catalogue order; empty when none match.
  std::vector<std::pair<long long, Preset>> get_presets_by_type(const std::string& type) const;
  std::vector<Preset> presets() const;

  const std::filesystem::path& presets_user_dir() const { return presets_user_dir_; }
  const std::filesystem::path& base_dir() const { return base_dir_; }
  std::string preset_url() const;
  std::filesystem::path default_archive() const;
  // Waits until no worker runs (tests).
  void wait_idle();

 private:
  struct Page;
  void start_worker(std::function<void()> work);
  void unpack_defaults();
  void load(const ProgressCallback& progress_cb, const SuccessCallback& success_cb, const FailCallback& fail_cb);
  void update(const ProgressCallback& progress_cb);
  std::vector<Json> fetch_mappings(bool expand);
  Json read_json(const std::string& url);
  void write_preset(const Preset& preset);
  void download_image(Preset& preset);
  void set_local_image_path(Preset& preset) const;
  void put(const Preset& preset);
  bool empty() const;

  std::filesystem::path presets_user_dir_;
  std::filesystem::path base_dir_;
  PresetManagerOptions options_;

  mutable std::mutex map_mutex_;
  OrderedMap<long long, Preset> presets_;

  std::mutex update_lock_;
  WorkerThreads workers_;
};

}  // namespace velquist
