/*
 * Keeps the track catalogue in memory, backed by venue files in a folder and refreshed from the
 * cloud's venue list. init reads the regions, unpacks the defaults and loads the folder; update
 * later compares the list with what is stored and downloads what differs. A downloaded track goes
 * through an id check, then to disk, then into the map. Loading holds update_lock_ for its whole
 * length, while map_mutex_ is held briefly around the shared lists; where both are needed,
 * update_lock_ comes first. Queries return copies, so their results stay valid after the lock is
 * released.
 */
#include "tracks/track_manager.h"

#include "tracks/venue_file.h"
#include "util/gui_thread.h"
#include "util/log.h"

#include <algorithm>
#include <cctype>

namespace velquist {

namespace fs = std::filesystem;

namespace {

const CloudCatalogue::Kind kTrackCatalogue{"TrackManager", TrackManager::VENUE_PATH, TrackManager::DEFAULT_ARCHIVE,
                                           "tracks", "venues"};

// Every entry of the venues folder, in name order (the same on every platform).
std::vector<fs::path> tm_venue_entries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing: the list is then
  // empty, or holds what was read before the error.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Text of nothing but spaces gives an empty string, because begin then meets end. The casts to
// unsigned char are needed, as isspace and tolower are undefined for negative char values. "  Main
// Loop " becomes "main loop".
std::string tm_lower_trimmed(const std::string& text) {
  auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  std::string out = begin < end ? std::string(begin, end) : std::string();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A venue id as text: the catalogue sends text, but a number is taken as its digits.
std::optional<std::string> tm_venue_id_of(const Json& venue) {
  auto it = venue.find("id");
  if (it == venue.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (auto whole = json::as_whole(*it)) return std::to_string(*whole);
  return std::nullopt;
}

// A missing key and a null both give nullopt. A value that is not text is returned as its JSON, so
// the number 5 becomes "5" and can still be compared.
std::optional<std::string> tm_text_or_none(const Json& venue, const char* key) {
  auto it = venue.find(key);
  if (it == venue.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

TrackManager::TrackManager() : CloudCatalogue(kTrackCatalogue, fs::path(), {}, {}) {}

TrackManager::TrackManager(const std::string& user_data_dir, const std::string& base_dir, TrackManagerOptions options)
    : CloudCatalogue(kTrackCatalogue, place_folder(kTrackCatalogue, venue_file::venues_dir(user_data_dir)), base_dir,
                     std::move(options)) {}

// Workers capture this and use the catalogue and its mutex. Those members are gone by the time the
// base destructor runs, so the wait has to happen here.
TrackManager::~TrackManager() { wait_idle(); }

// ------------------------------------------------------------------------------------------ catalogue

void TrackManager::put(const TrackMap& track) {
  // The id is dereferenced unchecked: callers must have made sure that it is set.
  std::lock_guard lock(map_mutex_);
  tracks_.set(*track.track_id, track);
}

// Without a folder this does nothing and the track lives in memory only. With a folder that cannot
// keep it, it throws. Callers save before they call put, so a failed write never leaves a new
// track in the map that is missing on disk.
void TrackManager::save_track(const TrackMap& track) {
  if (!has_folder()) return;
  // A stand-in folder would lose it at the end of the run, a folder this user may only read refuse it.
  if (!read_only_reason().empty()) throw std::runtime_error(read_only_reason());
  venue_file::write(folder(), track);
}

void TrackManager::add_track(const TrackMap& track) {
  // The id names the track's file, so it is checked before anything is written or stored.
  if (!track.track_id || !venue_file::is_valid_track_id(*track.track_id)) {
    throw std::invalid_argument("TrackManager: track id is not usable: '" + track.track_id.value_or("") + "'");
  }
  save_track(track);
  put(track);
}

std::vector<std::string> TrackManager::track_ids() const {
  std::lock_guard lock(map_mutex_);
  return tracks_.keys();
}

std::optional<TrackMap> TrackManager::get_track_by_id(const std::string& id) const {
  std::lock_guard lock(map_mutex_);
  const TrackMap* t = tracks_.find(id);
  return t ? std::optional<TrackMap>(*t) : std::nullopt;
}

std::vector<TrackMap> TrackManager::tracks() const {
  std::lock_guard lock(map_mutex_);
  std::vector<TrackMap> out;
  out.reserve(tracks_.size());
  for (const auto& [id, t] : tracks_) out.push_back(t);
  return out;
}

std::vector<Region> TrackManager::regions() const {
  std::lock_guard lock(map_mutex_);
  return regions_;
}

// The ids from the last filter_tracks_by_region, or all ids after a load. put does not extend this
// list, so a track added since then shows up after the next filter or load.
std::vector<std::string> TrackManager::get_track_ids_in_region() const {
  std::lock_guard lock(map_mutex_);
  return region_ids_;
}

// Scans the whole catalogue; if two tracks share a short id, the first in catalogue order is
// returned.
std::optional<TrackMap> TrackManager::find_track_by_short_id(long long short_id) const {
  std::lock_guard lock(map_mutex_);
  for (const auto& [id, t] : tracks_) {
    if (t.short_id() == short_id) return t;
  }
  return std::nullopt;
}

std::vector<TrackMap> TrackManager::find_nearby_tracks(const GeoPoint& point, double searchRadius,
                                                       double searchBearing) const {
  // The radius comes in metres but withinCircle compares in degrees, and the conversion depends on
  // the bearing.
  const double radius = point.meters_to_degrees(searchRadius, searchBearing);
  std::vector<TrackMap> found;
  // Works on the copy that tracks() returns, so the geometry runs without the lock and matches can
  // be moved out. A track without a centre point is left out.
  for (auto& t : tracks()) {
    const auto centre = t.centerpoint();
    if (centre && point.withinCircle(*centre, radius)) found.push_back(std::move(t));
  }
  // Highest short id first; equal ones keep their catalogue order.
  std::stable_sort(found.begin(), found.end(),
                   [](const TrackMap& a, const TrackMap& b) { return a.short_id() > b.short_id(); });
  return found;
}

// Ids that are not in the catalogue are dropped. Names are compared byte by byte, so "Zeta" comes
// before "alpha", and equal names keep the order in which the ids came. Only the lookup needs the
// lock; the sort runs on copies of the names.
std::vector<std::string> TrackManager::sorted_by_name(std::vector<std::string> ids) const {
  std::vector<std::pair<std::string, std::string>> named;  // name, id
  {
    std::lock_guard lock(map_mutex_);
    for (auto& id : ids) {
      if (const TrackMap* t = tracks_.find(id)) named.emplace_back(t->name, std::move(id));
    }
  }
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(named.size());
  for (auto& [name, id] : named) out.push_back(std::move(id));
  return out;
}

// Matches any part of the name, ignoring case and outer spaces; an empty name matches every track.
// Without ids the whole catalogue is searched, with them only those that are still known.
std::vector<std::string> TrackManager::filter_tracks_by_name(const std::string& name,
                                                             const std::optional<std::vector<std::string>>& ids) const {
  const std::string wanted = tm_lower_trimmed(name);
  std::vector<std::string> matching;
  {
    std::lock_guard lock(map_mutex_);
    for (const auto& id : ids ? *ids : tracks_.keys()) {
      const TrackMap* t = tracks_.find(id);
      if (t && tm_lower_trimmed(t->name).find(wanted) != std::string::npos) matching.push_back(id);
    }
  }
  // sorted_by_name takes map_mutex_ itself, so the block above must have released it, or this
  // thread would wait for itself.
  return sorted_by_name(std::move(matching));
}

// No region name, or a known region without points, selects every track; an unknown name selects
// none. Otherwise a track counts when its centre point lies in the region. The sorted result is
// also stored for get_track_ids_in_region.
std::vector<std::string> TrackManager::filter_tracks_by_region(const std::optional<std::string>& region_name) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(map_mutex_);
    // Points into regions_, so it must not be used after this block gives up the lock.
    const Region* region = nullptr;
    if (region_name) {
      for (const auto& r : regions_) {
        if (r.name == *region_name) {
          region = &r;
          break;
        }
      }
    }
    if (!region_name || (region && region->points.empty())) {
      ids = tracks_.keys();
    } else if (region) {
      for (const auto& [id, t] : tracks_) {
        const auto centre = t.centerpoint();
        if (centre && region->withinRegion(*centre)) ids.push_back(id);
      }
    }
  }
  ids = sorted_by_name(std::move(ids));
  std::lock_guard lock(map_mutex_);
  region_ids_ = ids;
  return ids;
}

// ------------------------------------------------------------------------------------------ loading

void TrackManager::init(ProgressCallback progress, SuccessCallback success, FailCallback fail) {
  // The defaults are unpacked before the folder is read, so that the first load can already
  // include them.
  load_regions();
  unpack_defaults();
  load_tracks(std::move(progress), std::move(success), std::move(fail));
}

void TrackManager::load_regions() {
  // Declared outside the try so that regions read before a bad entry are kept. A failure is only
  // logged, and init goes on with a shorter or empty list.
  std::vector<Region> regions;
  try {
    if (base_dir().empty()) throw std::runtime_error("no base folder");
    Json doc = json::parse_lenient(json::read_file(base_dir() / REGIONS_FILE));
    for (const auto& entry : doc.at("regions")) {
      Region region;
      region.fromJson(entry);
      regions.push_back(std::move(region));
    }
  } catch (const std::exception& e) {
    vlog::warning("TrackManager: Error loading regions data {}", e.what());
  }
  std::lock_guard lock(map_mutex_);
  regions_ = std::move(regions);
}

OrderedMap<std::string, TrackMap> TrackManager::read_folder(const ProgressCallback& progress) {
  OrderedMap<std::string, TrackMap> loaded;
  if (!has_folder()) return loaded;
  const auto entries = tm_venue_entries(folder());
  // Counts every entry, including those that turn out to hold no track. With 10 entries of which
  // one is skipped, progress ends at 9 of 10.
  const int total = static_cast<int>(entries.size());
  for (const auto& entry : entries) {
    // The try is inside the loop so that one unreadable file costs only itself.
    try {
      venue_file::ReadResult read = venue_file::read(entry);
      if (!read.track) continue;
      TrackMap& track = *read.track;
      if (!track.track_id || !venue_file::is_valid_track_id(*track.track_id)) {
        throw std::invalid_argument("track id is not usable: '" + track.track_id.value_or("") + "'");
      }
      // A legacy file is written again in today's form where it can be; the old file stays. A track that
      // cannot be written again is still read.
      if (read.legacy && read_only_reason().empty()) {
        // The entries were listed before the loop, so a file newly written here is not visited in
        // this pass. The inner try keeps a failed write from discarding a track that was read
        // correctly.
        try {
          venue_file::write(folder(), track);
        } catch (const std::exception& e) {
          vlog::warning("TrackManager: could not write track file {} again in today's form: {}",
                        vlog::escape_controls(entry.filename().string()), vlog::outside_text(e.what()));
        }
      }
      loaded.set(*track.track_id, track);
      if (progress) progress(static_cast<int>(loaded.size()), total, track.name);
    } catch (const std::exception& e) {
      vlog::warning("TrackManager: failed to read track file {};\n{}", vlog::escape_controls(entry.filename().string()),
                    vlog::outside_text(e.what()));
    }
  }
  return loaded;
}

// Both members change under one lock, so no reader sees the ids of the old catalogue beside the
// tracks of the new one. Any region filter is reset to all tracks.
void TrackManager::install(OrderedMap<std::string, TrackMap> tracks) {
  std::lock_guard lock(map_mutex_);
  tracks_ = std::move(tracks);
  region_ids_ = tracks_.keys();
}

void TrackManager::load_tracks(ProgressCallback progress, SuccessCallback success, FailCallback fail) {
  // Unless both callbacks are given, the load runs on the calling thread and errors are thrown to
  // the caller.
  if (!success || !fail) {
    std::lock_guard update_guard(update_lock_);
    install(read_folder(progress));
    return;
  }
  // The files are read on a worker: a large folder never holds up a frame. The finished catalogue
  // replaces the old one in one step, before the update lock is given up, so a refresh that follows
  // always builds on it.
  start_worker([this, progress, success, fail] {
    std::lock_guard update_guard(update_lock_);
    try {
      // progress is called directly on this worker; only success and fail are posted to the GUI
      // thread.
      install(read_folder(progress));
      vlog::info("TrackManager: loaded {} tracks", track_ids().size());
      post_to_gui([success] { call_safely(kTrackCatalogue.tag, success); });
    } catch (const std::exception& e) {
      vlog::error("TrackManager: loading tracks failed: {}", e.what());
      // The message is copied because the exception is gone by the time the posted call runs.
      post_to_gui([fail, error = std::string(e.what())] { call_safely(kTrackCatalogue.tag, [&] { fail(error); }); });
    }
  });
}

// ------------------------------------------------------------------------------------------ cloud

Json TrackManager::load_json(const std::string& uri) { return read_json(uri); }

// The retry line is left out after the last attempt, when no further one follows.
void TrackManager::read_failed(int, bool last, const std::string& url, const std::string& error) {
  vlog::warning("TrackManager: Failed to read: from {} : {}", vlog::outside_text(url), vlog::outside_text(error));
  if (!last) vlog::warning("TrackManager: retrying in {} seconds...", options().retry_delay);
}

void TrackManager::page_requested(const std::string& url) {
  vlog::info("TrackManager: Fetching venue data: {}", vlog::outside_text(url));
}

void TrackManager::page_without_total(const std::string& url, const Json& page) {
  // dump would throw on invalid UTF-8; the replace handler substitutes such bytes, so logging a
  // malformed reply cannot itself fail. The -1 keeps the JSON on one line.
  vlog::error("TrackManager: Malformed venue JSON from url {}; json =  {} {}", vlog::outside_text(url),
              vlog::outside_text(page.dump(-1, ' ', false, Json::error_handler_t::replace)),
              "Venue list JSON: could not get total venue count");
}

void TrackManager::page_without_list(const std::string& url, const Json& page) {
  vlog::error("TrackManager: Malformed venue JSON from url {}; json =  {} {}", vlog::outside_text(url),
              vlog::outside_text(page.dump(-1, ' ', false, Json::error_handler_t::replace)),
              "Venue list JSON: could not get venue list");
}

void TrackManager::list_fetched(std::size_t count, std::optional<long long> total) {
  vlog::info("TrackManager: fetched list of {} tracks", count);
  // A mismatch is only reported here. With a stated total of 120 and 118 fetched, the warning ends
  // in 120/118.
  if (total && static_cast<long long>(count) != *total) {
    vlog::warning("TrackManager: track list count does not reflect downloaded track list size {}/{}", *total, count);
  }
}

// The full response carries whole venues, enough to build tracks from; from the short one, update
// uses only the id and "updated".
std::vector<Json> TrackManager::fetch_venue_list(bool full_response) { return fetch_list(full_response); }

OrderedMap<std::string, TrackMap> TrackManager::download_all_tracks() {
  OrderedMap<std::string, TrackMap> tracks;
  for (const auto& venue : fetch_venue_list(true)) {
    TrackMap track;
    track.from_dict(venue);
    if (!track.track_id || !accept_id(*track.track_id)) continue;
    // Copied first, because the track that owns the id is moved from in the next call.
    const std::string id = *track.track_id;
    tracks.set(id, std::move(track));
  }
  return tracks;
}

// Ids from the cloud become file names and the end of a request address, so each is checked before
// either use. A refusal is logged and the caller skips the venue.
bool TrackManager::accept_id(const std::string& id) const {
  if (venue_file::is_valid_track_id(id)) return true;
  vlog::warning("TrackManager: refusing a venue whose id cannot name a track file: '{}'", vlog::outside_text(id));
  return false;
}

std::optional<TrackMap> TrackManager::download_track(const std::string& id) {
  if (!accept_id(id)) return std::nullopt;
  return download_track_uri(venue_url() + "/" + id);
}

std::optional<TrackMap> TrackManager::download_track_uri(const std::string& uri) {
  Json reply = load_json(uri);
  auto venue = reply.find("venue");
  // A reply without a venue object is an error and throws, whereas a TrackMapWarning below gives
  // nullopt, so that update skips this one track and carries on.
  if (venue == reply.end() || !venue->is_object()) throw std::runtime_error("No venue in the reply from " + uri);
  TrackMap track;
  try {
    track.from_dict(*venue);
  } catch (const TrackMapWarning& e) {
    vlog::warning("TrackManager: {} ({})", vlog::outside_text(e.what()), vlog::outside_text(uri));
    return std::nullopt;
  }
  return track;
}

std::optional<TrackMap> TrackManager::get_track_by_venue_uri(const std::optional<std::string>& uri) {
  if (!uri) return std::nullopt;
  // Takes what follows the last slash, or the whole text if there is none: "venues/42" gives "42".
  const std::string id = uri->substr(uri->rfind('/') == std::string::npos ? 0 : uri->rfind('/') + 1);
  // A track that is already stored is returned without any request, even if the cloud has a newer
  // one.
  if (auto known = get_track_by_id(id)) return known;
  std::string address = *uri;
  // The parameter is added only when the address does not mention expand yet: "venues/42" becomes
  // "venues/42?expand=True".
  if (address.find("expand") == std::string::npos) address += "?expand=True";
  return download_track_uri(address);
}

// An empty catalogue is filled from one full list; otherwise a short list is compared and each new
// or changed track is downloaded by itself. Tracks missing from the cloud's list are not removed.
// An exception ends the run, but tracks stored before it stay.
void TrackManager::update(const ProgressCallback& progress) {
  if (progress) progress(std::nullopt, std::nullopt, std::string("Fetching list of Tracks..."));
  // The answer is copied out so that the lock is free during the downloads and queries keep
  // working.
  bool empty;
  {
    std::lock_guard lock(map_mutex_);
    empty = tracks_.empty();
  }
  if (empty) {
    vlog::info("TrackManager: No tracks found locally, fetching all tracks");
    auto all = download_all_tracks();
    const int total = static_cast<int>(all.size());
    int count = 0;
    for (auto& [id, track] : all) {
      ++count;
      if (progress) progress(count, total, track.name);
      // If a save fails partway, the tracks stored so far remain. The next update then finds a
      // catalogue that is not empty and fetches the rest as new tracks.
      save_track(track);
      put(track);
    }
    return;
  }
  vlog::info("TrackManager: refreshing tracks");
  const auto venues = fetch_venue_list(false);
  const int total = static_cast<int>(venues.size());
  int count = 0;
  for (const auto& venue : venues) {
    ++count;
    const auto id = venue.is_object() ? tm_venue_id_of(venue) : std::nullopt;
    // An entry without an id or "updated" stops the whole refresh rather than being skipped.
    if (!id) throw MissingKeyException("Venue list JSON: a venue without an id: " + venue.dump());
    if (!venue.contains("updated")) throw MissingKeyException("Venue list JSON: venue " + *id + " has no \"updated\"");
    const auto updated = tm_text_or_none(venue, "updated");
    const auto stored = get_track_by_id(*id);
    if (!stored) {
      vlog::info("TrackManager: new track detected {}", *id);
    } else if (stored->updated != updated) {
      vlog::info("TrackManager: existing map changed {}", *id);
    } else {
      if (progress) progress(count, total, std::nullopt);
      continue;
    }
    auto track = download_track(*id);
    if (!track) continue;
    // The reply carries its own id, and that one names the file and the map entry, so it is
    // checked again.
    if (!track->track_id || !accept_id(*track->track_id)) continue;
    save_track(*track);
    put(*track);
    if (progress) progress(count, total, track->name);
  }
}

void TrackManager::refresh(ProgressCallback progress, SuccessCallback success, FailCallback fail) {
  if (!read_only_reason().empty()) {
    // What it fetched would be lost, or written nowhere: nothing is asked.
    vlog::warning("TrackManager: not refreshing: tracks cannot be saved");
    // Without both callbacks the refusal is thrown to the caller; with them it reaches fail
    // through a worker.
    if (!success || !fail) throw std::runtime_error(not_saved_toast(read_only_reason()));
    start_worker([this, fail] { call_safely(kind_.tag, [&] { fail(not_saved_toast(read_only_reason())); }); });
    return;
  }
  if (!success || !fail) {
    // Keeps this refresh from overlapping a load that is still running on a worker.
    std::lock_guard update_guard(update_lock_);
    update(progress);
    return;
  }
  // Sent from the calling thread so that the message appears before the worker gets going; update
  // sends it once more.
  if (progress) progress(std::nullopt, std::nullopt, std::string("Fetching list of Tracks..."));
  refresh_on_worker(progress, success, fail, [this](const ProgressCallback& p) { update(p); });
}

}  // namespace velquist
