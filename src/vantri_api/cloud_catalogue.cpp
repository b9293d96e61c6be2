#include "vantri_api/cloud_catalogue.h"

#include "util/default_files.h"
#include "util/fileutil.h"
#include "util/log.h"
#include "util/system_text.h"
#include "util/url_request.h"
#include "vantri_api/registration.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace velquist {

namespace fs = std::filesystem;

namespace {

const UrlHeaders kCatalogueJsonHeaders{{"Accept", "application/json"}, {"Accept-encoding", "gzip"}};

// A reply that is no JSON object, told apart from a failed read.
class CatalogueNotObject : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why this user cannot write the folder, or its nearest existing parent, for the user; empty when it may
// (as this thread may: effective ids and privileges).
std::string catalogue_unwritable_reason(fs::path folder) {
  // Climbs to the nearest existing ancestor, as that is where missing folders would be created:
  // for /a/b/c with only /a present, /a is tested. The has_relative_path test ends the climb at
  // the root, whose parent is itself.
  std::error_code ec;
  while (!folder.empty() && !fs::exists(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
  // Only a denied or read-only answer counts as unwritable; any other error gives no reason.
  if (errno != EACCES && errno != EPERM && errno != EROFS) return {};
  return "this user may only read " + folder.string() + "; make it writable for this user";
}

}  // namespace

CloudCatalogue::Place CloudCatalogue::place_folder(const Kind& kind, const fs::path& folder) {
  Place place{folder, {}, {}};
  std::error_code made;
  fs::create_directories(folder, made);
  std::string why;
  if (!made || fs::is_directory(folder)) {
    place.read_only_reason = catalogue_unwritable_reason(folder);
    std::error_code ec;
    // A folder that holds records, or that this user may write, is the catalogue's own.
    if (place.read_only_reason.empty() || !fs::is_empty(folder, ec) || ec) return place;
    why = "it holds none and this user may only read it";
  } else {
    why = system_error_text(made);
    // The folder itself is not there, so its parent is tested. When permissions are not the
    // obstacle, such as a plain file of that name, the system's error text serves, so a Place
    // without its own folder has a reason on every path.
    place.read_only_reason = catalogue_unwritable_reason(folder.parent_path());
    if (place.read_only_reason.empty()) place.read_only_reason = "cannot create " + folder.string() + ": " + why;
  }
  // The program still starts, with the records it ships, unpacked where this user may write for this run.
  std::error_code ec;
  // mkdtemp writes the final name over the X's, so the string must be modifiable and holds the
  // real path afterwards.
  std::string stand_in = (fs::temp_directory_path(ec) / ("velquist-" + std::string(kind.records) + "-XXXXXX")).string();
  if (!ec && ::mkdtemp(stand_in.data())) {
    // Setting stand_in is what makes the destructor delete the folder.
    place.folder = place.stand_in = stand_in;
    vlog::warning("{}: {} cannot be used ({}); the built-in {} are read from {} for this run", kind.tag, folder.string(),
                  why, kind.records, stand_in);
  } else {
    // An empty folder path makes unpack_defaults return at once.
    place.folder.clear();
    vlog::error("{}: {} cannot be used ({}) and no temporary folder either; no {} this run", kind.tag, folder.string(),
                why, kind.records);
  }
  return place;
}

// A folder given directly has no stand_in, so the destructor does not remove it.
CloudCatalogue::CloudCatalogue(Kind kind, fs::path folder, fs::path base_dir, CatalogueOptions options)
    : CloudCatalogue(kind, Place{std::move(folder), {}, {}}, std::move(base_dir), std::move(options)) {}

CloudCatalogue::CloudCatalogue(Kind kind, Place place, fs::path base_dir, CatalogueOptions options)
    : kind_(kind), place_(std::move(place)), base_dir_(std::move(base_dir)), options_(std::move(options)) {
  if (!place_.read_only_reason.empty()) vlog::warning("{}: {} cannot be saved: {}", kind_.tag, kind_.records, place_.read_only_reason);
}

CloudCatalogue::~CloudCatalogue() {
  // Must come first: running work may still use the folder and this object. Members of a derived
  // class are already gone here, so work that uses them has to be waited for in that class's own
  // destructor.
  wait_idle();
  if (!place_.stand_in.empty()) {
    std::error_code ec;
    fs::remove_all(place_.stand_in, ec);
  }
}

void CloudCatalogue::wait_idle() { workers_.join_all(); }

void CloudCatalogue::start_worker(std::function<void()> work) { workers_.start(std::move(work)); }

std::string CloudCatalogue::list_url() const {
  if (!options_.list_url.empty()) return options_.list_url;
  return vantri::vantri_base_url_or_public() + kind_.path;
}

// Follows the same precedence as list_url, and the two must stay in step: an address in the
// options is enough without a base URL.
bool CloudCatalogue::has_cloud_address() const {
  return !options_.list_url.empty() || !vantri::vantri_base_url_or_public().empty();
}

fs::path CloudCatalogue::default_archive() const {
  if (!options_.default_archive.empty()) return options_.default_archive;
  return installed_or_built_default(base_dir_, kind_.archive);
}

void CloudCatalogue::unpack_defaults() {
  const fs::path& dir = folder();
  if (dir.empty()) return;
  std::error_code ec;
  // Any entry at all keeps the defaults out, so existing records are not mixed with shipped ones.
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) return;
  vlog::info("{}: No {} found; loading defaults", kind_.tag, kind_.records);
  const fs::path archive = default_archive();
  try {
    extract_zipfile(archive, dir);
  } catch (const std::exception& e) {
    vlog::error("{}: Could not load default {}: {} {} {}", kind_.tag, kind_.records, archive.string(), dir.string(),
                e.what());
  }
}

void CloudCatalogue::call_safely(const char* tag, const std::function<void()>& callback) {
  try {
    if (callback) callback();
  } catch (...) {
    vlog::log_exception(spdlog::level::err, std::string(tag) + ": callback failed: ");
  }
}

void CloudCatalogue::refresh_on_worker(const ProgressCallback& progress, const SuccessCallback& success,
                                       const FailCallback& fail, std::function<void(const ProgressCallback&)> update) {
  start_worker([this, progress, success, fail, update = std::move(update)] {
    // Held until the callbacks have returned, so refreshes do not overlap. A callback that waits
    // for another refresh, or calls wait_idle, would therefore never return.
    std::lock_guard update_guard(update_lock_);
    if (!has_cloud_address()) {
      // The list's address would be a bare path: nothing to ask, and nothing the network could mend.
      vlog::warning("{}: not refreshing: no cloud address is set", kind_.tag);
      call_safely(kind_.tag, [&] {
        if (fail) fail(NO_ADDRESS_TEXT);
      });
      return;
    }
    try {
      update(progress);
    } catch (const std::exception& e) {
      vlog::error("{}: refresh failed: {}", kind_.tag, vlog::outside_text(e.what()));
      call_safely(kind_.tag, [&] {
        if (fail) fail(e.what());
      });
      return;
    }
    // Outside the try block, so a success callback that throws is logged and not also reported
    // through fail.
    call_safely(kind_.tag, success);
  });
}

Json CloudCatalogue::read_json(const std::string& url) {
  for (int attempt = 1; attempt <= READ_RETRIES; ++attempt) {
    const bool last = attempt == READ_RETRIES;
    try {
      UrlResult result = synchronous_url_request(url, kCatalogueJsonHeaders, options_.timeout, {}, options_.paging.page_body);
      const Json* doc = std::get_if<Json>(&result);
      if (!doc || !doc->is_object()) throw CatalogueNotObject("Not a JSON object: " + url);
      return std::move(*std::get_if<Json>(&result));
    } catch (const CatalogueNotObject& e) {
      // Thrown from inside a handler, this skips the handler below and leaves at once, with no
      // further attempt.
      if (not_object_is_final()) throw std::invalid_argument(e.what());
      read_failed(attempt, last, url, e.what());
    } catch (const std::exception& e) {
      read_failed(attempt, last, url, e.what());
    }
    // With three attempts, it sleeps after the first and second, and after the third only if
    // pause_after_last() says so.
    if (!last || pause_after_last()) std::this_thread::sleep_for(std::chrono::duration<double>(options_.retry_delay));
  }
  throw std::runtime_error("Error reading json doc from: " + url);
}

std::vector<Json> CloudCatalogue::fetch_list(bool expand) {
  std::string url = list_url() + "?start=0&per_page=100" + (expand ? "&expand=1" : "");
  std::vector<Json> items;
  std::optional<long long> total;
  PageWalk walk(url, options_.paging);
  while (!url.empty()) {
    page_requested(url);
    Json page = read_json(url);
    // The total is taken from the first page only; totals on later pages are not looked at.
    if (!total) {
      auto t = page.find("total");
      if (t == page.end() || !t->is_number()) {
        page_without_total(url, page);
        break;
      }
      // A real total is cut to whole, range first: casting one no long long holds is undefined.
      total = json::as_whole(*t);
      // 12.7 becomes 12; a value that yields no whole number counts as 0.
      if (!total) total = json::as_whole_number(std::trunc(t->get<double>())).value_or(0);
    }
    auto list = page.find(kind_.list_key);
    if (list == page.end() || !list->is_array()) {
      page_without_list(url, page);
      // Items of earlier pages are kept and returned.
      break;
    }
    // Must run before the loop below, which leaves the list's items moved from.
    walk.page_read(total, *list);
    // Moved, not copied: the page's items are held once.
    for (auto& item : *list) items.push_back(std::move(item));
    auto next = page.find("nextURI");
    url = (next != page.end() && next->is_string()) ? next->get<std::string>() : std::string();
    // The next page comes only from the list itself, once, and within what its total needs.
    if (auto why = url.empty() ? std::nullopt : walk.refuse(url)) {
      vlog::warning("{}: not following the next page {}: {}", kind_.tag, vlog::outside_text(url), *why);
      break;
    }
  }
  // Also reached after an early stop, so the count may be below the total, and the total is empty
  // if the first page had none.
  list_fetched(items.size(), total);
  return items;
}

}  // namespace velquist
