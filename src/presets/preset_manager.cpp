/*
 * Fills the in-memory preset map from the presets folder and brings both up to date from the cloud
 * service. init unpacks the defaults and has load read the files on a worker; refresh has update
 * fetch the mappings list there, write each new or changed preset to its file, try its preview and
 * then put it in the map. Readers on other threads get copies taken under map_mutex_, which is
 * never held during file or network work. update judges by the map, not by the folder, so init's
 * load should come before the first refresh: a map not yet loaded counts as an empty catalogue and
 * fetches everything.
 */
#include "presets/preset_manager.h"

#include "util/log.h"
#include "util/url_request.h"

#include <algorithm>
#include <stdexcept>

namespace velquist {

namespace fs = std::filesystem;

namespace {

const CloudCatalogue::Kind kPresetCatalogue{"PresetManager", PresetManager::PRESET_PATH, PresetManager::DEFAULT_ARCHIVE,
                                            "presets", "mappings"};
const UrlHeaders kImageHeaders{{"User-Agent", "QRX mapping builder"}};

bool is_web_address(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Whether the bytes begin as the image the extension names: PNG's signature, or JPEG's start of image and
// the marker after it.
bool is_image_of(const std::string& ext, const QByteArray& bytes) {
  if (ext == ".png") return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
  if (ext == ".jpg") return bytes.startsWith(QByteArray("\xff\xd8\xff", 3));
  return false;
}

bool is_preview_file(const fs::path& path) { return path.extension() == ".png" || path.extension() == ".jpg"; }

// Preset files in name order: the order a user sees in a folder listing, the same on every platform.
std::vector<fs::path> preset_files(const fs::path& dir) {
  // A folder that cannot be opened gives an empty list, not an exception, so load then ends as a
  // success with 0 presets.
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".json" && it->is_regular_file(ec)) files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

PresetManager::PresetManager(const std::string& user_data_dir, const std::string& base_dir, PresetManagerOptions options)
    : CloudCatalogue(kPresetCatalogue, place_folder(kPresetCatalogue, fs::path(user_data_dir) / "presets"), base_dir, options),
      previews_(options.previews) {}

// The worker uses the map, its mutex and the overrides of this class. Waiting here, before the
// members are destroyed, keeps them alive for it; the base class destructor would run too late.
PresetManager::~PresetManager() { wait_idle(); }

// ------------------------------------------------------------------------------------------ catalogue

bool PresetManager::empty() const {
  std::lock_guard lock(map_mutex_);
  return presets_.size() == 0;
}

void PresetManager::put(const Preset& preset) {
  std::lock_guard lock(map_mutex_);
  presets_.set(preset.mapping_id, preset);
}

// Returns a copy made under the lock: a pointer into the map could be left dangling by a put or by
// the clear in load.
std::optional<Preset> PresetManager::get_preset_by_id(long long id) const {
  std::lock_guard lock(map_mutex_);
  const Preset* p = presets_.find(id);
  return p ? std::optional<Preset>(*p) : std::nullopt;
}

// A preset without a mapping_type matches no type, not even the empty text.
std::vector<std::pair<long long, Preset>> PresetManager::get_presets_by_type(const std::string& type) const {
  std::lock_guard lock(map_mutex_);
  std::vector<std::pair<long long, Preset>> out;
  for (const auto& [id, p] : presets_) {
    if (p.mapping_type && *p.mapping_type == type) out.emplace_back(id, p);
  }
  return out;
}

std::vector<Preset> PresetManager::presets() const {
  std::lock_guard lock(map_mutex_);
  std::vector<Preset> out;
  for (const auto& [id, p] : presets_) out.push_back(p);
  return out;
}

// Derives the path from the id and the address alone: id 42 with a ".png" address gives 42.png in
// the presets folder. It does not look whether that file exists, so a preset whose preview was
// refused still carries a path. download_image builds its target the same way; the two must stay
// alike.
void PresetManager::set_local_image_path(Preset& preset) const {
  auto ext = Preset::image_extension(preset.image_url);
  if (ext) {
    preset.local_image_path = (folder() / (std::to_string(preset.mapping_id) + *ext)).string();
  } else {
    preset.local_image_path.reset();
  }
}

// ------------------------------------------------------------------------------------------ init

void PresetManager::init(ProgressCallback progress_cb, SuccessCallback success_cb, FailCallback fail_cb) {
  // Runs before the worker starts, so that load finds the unpacked files. The callbacks are
  // captured by copy because init returns while the worker may still need them.
  unpack_defaults();
  start_worker([this, progress_cb, success_cb, fail_cb] { load(progress_cb, success_cb, fail_cb); });
}

// Holds update_lock_ to the end, callbacks included, but map_mutex_ just for the clear and for
// each put. Readers can therefore see a partly filled catalogue while loading goes on.
void PresetManager::load(const ProgressCallback& progress_cb, const SuccessCallback& success_cb, const FailCallback& fail_cb) {
  std::lock_guard update(update_lock_);
  std::optional<std::string> first_error;
  try {
    const auto files = preset_files(folder());
    {
      std::lock_guard lock(map_mutex_);
      presets_.clear();
    }
    const int total = static_cast<int>(files.size());
    int count = 0;
    for (const auto& file : files) {
      try {
        Json doc = json::parse_lenient(json::read_small_file(file));
        // A document that parses to null is passed over without an error and without being
        // counted.
        if (doc.is_null()) continue;
        Preset preset = Preset::from_json(doc);
        set_local_image_path(preset);
        put(preset);
        // Counts loaded presets, while total counts files: with 10 files of which one is broken,
        // the last progress message says 9 of 10.
        ++count;
        if (progress_cb) progress_cb(count, total, preset.name);
      } catch (const std::exception& e) {
        // One broken file hides no other preset; the first error is reported at the end.
        vlog::warning("PresetManager: failed to read preset file {}; {}", vlog::escape_controls(file.filename().string()),
                      vlog::outside_text(e.what()));
        if (!first_error) first_error = file.filename().string() + ": " + e.what();
      }
    }
    vlog::info("PresetManager: loaded {} presets", count);
  } catch (const std::exception& e) {
    vlog::error("PresetManager: loading presets failed: {}", e.what());
    if (!first_error) first_error = e.what();
  }
  // The callbacks have their own try block, so that an exception thrown by success_cb is logged
  // and does not turn into a loading error or a second call to fail_cb.
  try {
    if (first_error) {
      if (fail_cb) fail_cb(*first_error);
    } else if (success_cb) {
      success_cb();
    }
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "PresetManager: callback failed: ");
  }
}

// ------------------------------------------------------------------------------------------ refresh

void PresetManager::refresh(ProgressCallback progress_cb, SuccessCallback success_cb, FailCallback fail_cb) {
  if (!read_only_reason().empty()) {
    // What it fetched would be lost, or written nowhere: nothing is asked.
    start_worker([this, fail_cb] {
      vlog::warning("PresetManager: not refreshing: presets cannot be saved");
      call_safely(kind_.tag, [&] {
        if (fail_cb) fail_cb(not_saved_toast(read_only_reason()));
      });
    });
    return;
  }
  // Sent on the caller's thread before the worker starts; both numbers are empty because the
  // length of the list is not yet known.
  if (progress_cb) progress_cb(std::nullopt, std::nullopt, std::string("Fetching list of Presets..."));
  refresh_on_worker(progress_cb, success_cb, fail_cb, [this](const ProgressCallback& p) { update(p); });
}

void PresetManager::read_failed(int attempt, bool, const std::string& url, const std::string& error) {
  vlog::warning("PresetManager: read {} of {} failed: {}", attempt, vlog::outside_text(url), vlog::outside_text(error));
}

// Throws, so a page without a total is an error, while page_without_list below just logs the page
// and returns.
void PresetManager::page_without_total(const std::string& url, const Json&) {
  throw std::runtime_error("Mappings list without a total: " + url);
}

void PresetManager::page_without_list(const std::string& url, const Json& page) {
  vlog::error("PresetManager: no mappings in {}: {}", vlog::outside_text(url),
              vlog::outside_text(page.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// A count that differs from the announced total is logged and nothing more; the presets that did
// arrive are still used.
void PresetManager::list_fetched(std::size_t count, std::optional<long long> total) {
  vlog::info("PresetManager: fetched {} mappings", count);
  if (total && static_cast<long long>(count) != *total) {
    vlog::warning("PresetManager: the list announced {} mappings but {} arrived", *total, count);
  }
}

// The file is named after the id, so a changed preset replaces its own earlier file: id 42 is
// written to 42.json each time.
void PresetManager::write_preset(const Preset& preset) {
  json::write_file_atomic(folder() / (std::to_string(preset.mapping_id) + ".json"), json::to_file(preset.to_json()));
}

// Counts .png and .jpg files by extension, whether or not a preset still refers to them, since
// they take up room all the same. A file whose size cannot be read adds nothing.
std::int64_t PresetManager::previews_on_disk() const {
  std::int64_t bytes = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (is_preview_file(it->path()) && it->is_regular_file(size_ec)) {
      const auto size = it->file_size(size_ec);
      if (!size_ec) bytes += static_cast<std::int64_t>(size);
    }
  }
  return bytes;
}

void PresetManager::download_image(Preset& preset, PreviewRoom& room) {
  auto ext = Preset::image_extension(preset.image_url);
  if (!ext) return;
  // Relies on image_extension giving none for an absent address; otherwise there would be no text
  // to refer to here.
  const std::string& url = *preset.image_url;
  if (!is_web_address(url)) {
    vlog::warning("PresetManager: not fetching preview {} of preset {}", vlog::outside_text(url), preset.mapping_id);
    return;
  }
  auto refuse = [&](const std::string& why) {
    vlog::warning("PresetManager: not keeping the preview {} of preset {}: {}", vlog::outside_text(url), preset.mapping_id, why);
  };
  const fs::path target = folder() / (std::to_string(preset.mapping_id) + *ext);
  std::error_code ec;
  // A target that does not exist or cannot be measured counts as 0 bytes replaced.
  const auto old_size = fs::is_regular_file(target, ec) ? fs::file_size(target, ec) : 0;
  const std::int64_t replaced = ec ? 0 : static_cast<std::int64_t>(old_size);
  // The preview this one replaces gives its bytes back.
  const std::int64_t left = previews_.total - room.on_disk + replaced;
  if (left <= 0) {
    // Every further preview would be fetched only to be thrown away: none is asked for, and that is said once.
    if (!room.full_told) {
      vlog::warning("PresetManager: the previews take {} bytes, all of their {}: no more previews are fetched",
                    room.on_disk, previews_.total);
      room.full_told = true;
    }
    vlog::debug("PresetManager: not fetching the preview {} of preset {}: no room left", vlog::outside_text(url),
                preset.mapping_id);
    return;
  }
  // The tighter of the two bounds goes to the request: in the example above 317728, not the
  // 4194304 allowed for one image.
  const std::int64_t most = std::min(previews_.image, left);
  UrlResult result;
  // An oversized reply costs just this preview. Other exceptions pass through update and end the
  // refresh.
  try {
    result = synchronous_url_request(url, kImageHeaders, options().timeout, {}, most);
  } catch (const UrlReplyTooLarge&) {
    // A cap below the per-image bound means that the shared room was the limit, so the log names
    // that one.
    if (most < previews_.image) {
      return refuse("it is larger than the " + std::to_string(most) + " bytes left of the previews' room of " +
                    std::to_string(previews_.total));
    }
    return refuse("it is larger than " + std::to_string(previews_.image) + " bytes");
  }
  // Stored as it came: a reply that was read as text or JSON is no image.
  const QByteArray* bytes = std::get_if<QByteArray>(&result);
  if (!bytes || !is_image_of(*ext, *bytes)) return refuse("it is not the " + ext->substr(1) + " image its address names");
  json::write_file_atomic(target, std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
  // Counted after the write, so a failed write leaves the tally as it was. A 50000-byte image in
  // place of one of 100000 lowers on_disk by 50000.
  room.on_disk += bytes->size() - replaced;
}

// Works in one of two ways: an empty map takes whole presets from the list items, a filled one
// uses the list to find what changed and reads those presets singly. An exception stops the run,
// but presets already put stay, so the next refresh goes on with those still missing or changed.
void PresetManager::update(const ProgressCallback& progress_cb) {
  PreviewRoom room{previews_on_disk()};
  if (empty()) {
    vlog::info("PresetManager: No presets found locally, fetching all presets");
    OrderedMap<long long, Preset> fetched;
    // The whole list is parsed before the first file is written, so an item that from_json rejects
    // stops the run with nothing stored.
    for (const auto& item : fetch_list(true)) {
      Preset p = Preset::from_json(item);
      fetched.set(p.mapping_id, p);  // an id met twice keeps the later item
    }
    const int total = static_cast<int>(fetched.size());
    int count = 0;
    for (auto& [id, preset] : fetched) {
      ++count;
      if (progress_cb) progress_cb(count, total, preset.name);
      // The file comes before the map: if the write throws, the map keeps its old state and a
      // later refresh takes this preset up again.
      write_preset(preset);
      download_image(preset, room);
      set_local_image_path(preset);
      put(preset);
    }
    return;
  }
  vlog::info("PresetManager: refreshing presets");
  const auto items = fetch_list(false);
  const int total = static_cast<int>(items.size());
  int count = 0;
  for (const auto& item : items) {
    // Skipped and unchanged items are counted too, so count stays in step with total, the length
    // of the list.
    ++count;
    auto id = item.is_object() && item.contains("id") ? preset_id_of(item["id"]) : std::nullopt;
    if (!id) {
      vlog::warning("PresetManager: skipping a mapping without a usable id: {}",
                    vlog::outside_text(item.dump(-1, ' ', false, Json::error_handler_t::replace)));
      continue;
    }
    auto stored = get_preset_by_id(*id);
    std::optional<std::string> updated;
    // Brought to text for the comparison: a missing or null value becomes none, and a number such
    // as 5 becomes "5".
    if (auto u = item.find("updated"); u != item.end() && !u->is_null()) updated = u->is_string() ? u->get<std::string>() : u->dump();
    if (!stored) {
      // Any difference in the text counts as a change, even to an earlier time; none on both sides
      // counts as unchanged and costs no request.
      vlog::info("PresetManager: new preset detected: {}", *id);
    } else if (stored->updated != updated) {
      vlog::info("PresetManager: existing preset changed: {}", *id);
    } else {
      if (progress_cb) progress_cb(count, total, std::nullopt);
      continue;
    }
    // One request per new or changed preset, to the list address with the id after it, such as
    // ".../42". The list item itself supplies just the id and the updated text here.
    Json reply = read_json(preset_url() + "/" + std::to_string(*id));
    auto mapping = reply.find("mapping");
    if (mapping == reply.end() || !mapping->is_object()) throw std::runtime_error("No mapping in the reply for preset " + std::to_string(*id));
    Preset preset = Preset::from_json(*mapping);
    write_preset(preset);
    download_image(preset, room);
    set_local_image_path(preset);
    put(preset);
    if (progress_cb) progress_cb(count, total, preset.name);
  }
}

}  // namespace velquist
