#pragma once
// The track catalogue: every venue the application knows, one track file each in <user data>/venues,
// seeded on first use from defaults/default_tracks.zip, grouped by the named regions of
// resource/settings/geo_regions.json, searched by position, name and region, and brought up to date from
// the cloud service's venue catalogue on request.
//
// A load and a refresh run one at a time (the update lock); both parse and download on a worker and put
// finished records into the catalogue one at a time. Readers (any thread, the GUI above all) take short
// snapshots under the map lock and never wait on the update lock. A threaded load reports to the GUI
// thread; a threaded refresh reports on its worker (callers hand over to the GUI themselves).
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/json.h"
#include "util/ordered_map.h"
#include "vantri_api/cloud_catalogue.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquist {

// list_url: the venue list (/api/v1/venues); default_archive: defaults/default_tracks.zip.
using TrackManagerOptions = CatalogueOptions;

// A venue list page that lacks a key the paging needs.
class MissingKeyException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TrackManager : public CloudCatalogue {
 public:
  static constexpr double TRACK_DEFAULT_SEARCH_RADIUS_METERS = 10000;
  static constexpr double TRACK_DEFAULT_SEARCH_BEARING_DEGREES = 360;
  static constexpr const char* VENUE_PATH = "/api/v1/venues";
  static constexpr const char* DEFAULT_ARCHIVE = "defaults/default_tracks.zip";
  static constexpr const char* REGIONS_FILE = "resource/settings/geo_regions.json";

  // The notice of a catalogue that cannot be saved, with the reason (and what to do) after it.
  static inline const std::string NOT_SAVED_TOAST =
      "The tracks cannot be saved: those at hand can be chosen, but none can be updated or added";
  static std::string not_saved_toast(const std::string& reason) {
    return reason.empty() ? NOT_SAVED_TOAST : NOT_SAVED_TOAST + ": " + reason;
  }
  // The notice of a built track that add_track refused, with its error.
  static std::string save_failed_toast(const std::string& error) { return "The track could not be saved: " + error; }

  // A catalogue without a folder: it holds the tracks it is given and reads, writes and fetches nothing
  // (views and tests that need a catalogue but no files).
  TrackManager();
  // Creates <user_data_dir>/venues with its parents when missing. Where it cannot be made (a data folder
  // this user may only read), or this user may only read it while it holds nothing, the built-in tracks are
  // unpacked into a private temporary folder for this run instead; there, and in a venues folder this user
  // may only read, the catalogue cannot be saved (read_only_reason).
  TrackManager(const std::string& user_data_dir, const std::string& base_dir, TrackManagerOptions options = {});
  // Waits for a running worker.
  ~TrackManager();
  TrackManager(const TrackManager&) = delete;
  TrackManager& operator=(const TrackManager&) = delete;

  // load_regions(), the default archive when the venues folder is empty, then load_tracks().
  void init(ProgressCallback progress = {}, SuccessCallback success = {}, FailCallback fail = {});
  // Reads the regions file; a failure is logged and leaves the regions read so far.
  void load_regions();
  // With success and fail, reads the folder on a worker and reports on the GUI thread; without them it
  // reads at once on the calling thread. An unreadable track file is logged and skipped.
  void load_tracks(ProgressCallback progress = {}, SuccessCallback success = {}, FailCallback fail = {});
  // Brings the catalogue up to date from the cloud service: everything when it is empty, else only new
  // and changed venues. With success and fail it runs on a worker and reports there; without them it
  // runs at once and throws on failure. Nothing is ever removed. A catalogue that cannot be saved fetches
  // nothing: it fails with not_saved_toast.
  void refresh(ProgressCallback progress = {}, SuccessCallback success = {}, FailCallback fail = {});

  // Saves the track file, then puts the track into the catalogue (replacing one of the same id). Throws
  // std::invalid_argument for a track whose id cannot name a file, and std::runtime_error (the
  // read_only_reason) in a catalogue that cannot be saved or the error when the file cannot be written; the
  // catalogue then stays as it was.
  void add_track(const TrackMap& track);
  void save_track(const TrackMap& track);

  std::vector<std::string> track_ids() const;
  std::optional<TrackMap> get_track_by_id(const std::string& id) const;
  // Every track, in catalogue order.
  std::vector<TrackMap> tracks() const;
  std::vector<Region> regions() const;
  // The ids of the last region filter (every id after a load).
  std::vector<std::string> get_track_ids_in_region() const;

  // The first track, in catalogue order, whose short id is this number.
  std::optional<TrackMap> find_track_by_short_id(long long short_id) const;
  // Tracks whose first outline point lies within the search radius (planar degrees, boundary included),
  // newest short id first; equal short ids keep catalogue order.
  std::vector<TrackMap> find_nearby_tracks(const GeoPoint& point,
                                           double searchRadius = TRACK_DEFAULT_SEARCH_RADIUS_METERS,
                                           double searchBearing = TRACK_DEFAULT_SEARCH_BEARING_DEGREES) const;
  // The given ids (all when none) whose name contains the text, both lower-cased and trimmed; ordered by
  // the stored name, equal names keeping input order.
  std::vector<std::string> filter_tracks_by_name(const std::string& name,
                                                 const std::optional<std::vector<std::string>>& track_ids = std::nullopt) const;
  // No name: every id. A region with corners: the tracks whose first outline point lies inside it. A
  // region without corners: every id. Any other name: none. Ordered by name; kept as the current
  // region list.
  std::vector<std::string> filter_tracks_by_region(const std::optional<std::string>& region_name);

  // The catalogue's track of the id at the end of the address; else the venue downloaded from the
  // address (not entered into the catalogue), or no value.
  std::optional<TrackMap> get_track_by_venue_uri(const std::optional<std::string>& uri);
  // A JSON object from the address, three attempts; throws std::runtime_error after the last.
  Json load_json(const std::string& uri);
  // Every page of the venue list, joined (short or expanded items).
  std::vector<Json> fetch_venue_list(bool full_response = false);
  // The expanded list as records; one that does not read fails the whole download.
  OrderedMap<std::string, TrackMap> download_all_tracks();
  // One venue by id (refused without a request when the id cannot name a track file) or by address; no
  // value for a record with an invalid short id.
  std::optional<TrackMap> download_track(const std::string& id);
  std::optional<TrackMap> download_track_uri(const std::string& uri);

  const std::filesystem::path& tracks_user_dir() const { return folder(); }
  std::string venue_url() const { return list_url(); }

 private:
  bool has_folder() const { return !folder().empty(); }
  void read_failed(int attempt, bool last, const std::string& url, const std::string& error) override;
  bool not_object_is_final() const override { return false; }
  bool pause_after_last() const override { return false; }
  void page_requested(const std::string& url) override;
  void page_without_total(const std::string& url, const Json& page) override;
  void page_without_list(const std::string& url, const Json& page) override;
  void list_fetched(std::size_t count, std::optional<long long> total) override;
  OrderedMap<std::string, TrackMap> read_folder(const ProgressCallback& progress);
  void install(OrderedMap<std::string, TrackMap> tracks);
  void update(const ProgressCallback& progress);
  bool accept_id(const std::string& id) const;
  void put(const TrackMap& track);
  std::vector<std::string> sorted_by_name(std::vector<std::string> ids) const;

  mutable std::mutex map_mutex_;
  OrderedMap<std::string, TrackMap> tracks_;
  std::vector<Region> regions_;
  std::vector<std::string> region_ids_;
};

}  // namespace velquist
