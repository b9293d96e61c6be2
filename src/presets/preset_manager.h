#pragma once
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
#include "vantri_api/cloud_catalogue.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

// The most the preview images may take: a catalogue names them, so it could otherwise fill the disk.
// A real preview is a picture of a gauge or a page, some hundred kilobytes.
struct PreviewBounds {
  std::int64_t image = std::int64_t{4} << 20;    // each
  std::int64_t total = std::int64_t{128} << 20;  // all of them in the presets folder
};

// list_url: the mappings list (/api/v1/mappings); default_archive: defaults/default_mappings.zip.
struct PresetManagerOptions : CatalogueOptions {
  PreviewBounds previews;
};

class PresetManager : public CloudCatalogue {
 public:
  static constexpr const char* PRESET_PATH = "/api/v1/mappings";
  static constexpr const char* DEFAULT_ARCHIVE = "defaults/default_mappings.zip";

  // The notice of a catalogue that cannot be saved, with the reason (and what to do) after it.
  static inline const std::string NOT_SAVED_TOAST =
      "The presets cannot be saved: those at hand can be applied, but none can be updated";
  static std::string not_saved_toast(const std::string& reason) {
    return reason.empty() ? NOT_SAVED_TOAST : NOT_SAVED_TOAST + ": " + reason;
  }

  // Creates <user_data_dir>/presets with its parents when missing. Where it cannot be made (a data folder
  // this user may only read), or this user may only read it while it holds nothing, the built-in presets
  // are unpacked into a private temporary folder for this run instead; there, and in a presets folder this
  // user may only read, the catalogue cannot be saved (read_only_reason).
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
  // everything when it is empty, else only new and changed presets. Nothing is ever deleted. A catalogue
  // that cannot be saved fetches nothing: fail_cb gets not_saved_toast on the worker.
  void refresh(ProgressCallback progress_cb = {}, SuccessCallback success_cb = {}, FailCallback fail_cb = {});

  std::optional<Preset> get_preset_by_id(long long id) const;
  // In catalogue order; empty when none match.
  std::vector<std::pair<long long, Preset>> get_presets_by_type(const std::string& type) const;
  std::vector<Preset> presets() const;

  const std::filesystem::path& presets_user_dir() const { return folder(); }
  std::string preset_url() const { return list_url(); }

 private:
  void load(const ProgressCallback& progress_cb, const SuccessCallback& success_cb, const FailCallback& fail_cb);
  void update(const ProgressCallback& progress_cb);
  void read_failed(int attempt, bool last, const std::string& url, const std::string& error) override;
  bool not_object_is_final() const override { return true; }
  bool pause_after_last() const override { return true; }
  void page_without_total(const std::string& url, const Json& page) override;
  void page_without_list(const std::string& url, const Json& page) override;
  void list_fetched(std::size_t count, std::optional<long long> total) override;
  void write_preset(const Preset& preset);
  // What the previews of the folder take during one refresh.
  struct PreviewRoom {
    std::int64_t on_disk = 0;
    bool full_told = false;  // "no more previews are fetched" was logged
  };
  // Bytes of the preview images in the folder now.
  std::int64_t previews_on_disk() const;
  // Fetches the preview and keeps it when it is the image its address names, within the bounds, counting
  // it into `room`; else logs why not. Nothing is fetched when no room is left for it, and a fetch stops
  // as soon as the reply's length or its bytes so far pass what is left. Throws when the fetch fails.
  void download_image(Preset& preset, PreviewRoom& room);
  void set_local_image_path(Preset& preset) const;
  void put(const Preset& preset);
  bool empty() const;

  mutable std::mutex map_mutex_;
  OrderedMap<long long, Preset> presets_;
  PreviewBounds previews_;
};

}  // namespace velquist
