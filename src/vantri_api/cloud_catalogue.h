#pragma once
// What the two catalogues the cloud service publishes (tracks, presets) share: a folder of record files in
// the user data folder, seeded from a default archive while it is empty, and brought up to date from the
// service's public list, read without login in pages of 100 by "nextURI" under a `PageWalk`, each page
// read by a blocking GET with retries. Loads and refreshes run on the catalogue's own workers, one at a
// time under the update lock; the derived catalogue holds the records, their files and what its log lines
// say.
#include "util/json.h"
#include "util/page_walk.h"
#include "util/threadutil.h"
#include "vantri_api/registration.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

struct CatalogueOptions {
  // The list's address; empty: the cloud service's address (the registered one, else the build's) with the
  // catalogue's path.
  std::string list_url;
  // The default archive; empty: the catalogue's archive under the base folder, or where this build wrote it
  // when the base folder has none (a program run from its build tree).
  std::string default_archive;
  double retry_delay = 1.0;  // RETRY_DELAY
  double timeout = 10.0;     // of each read
  PageWalk::Ceiling paging;  // the most the list is read in, whatever its pages announce
};

class CloudCatalogue {
 public:
  static constexpr int READ_RETRIES = 3;
  static constexpr double RETRY_DELAY = 1.0;

  // Keyword-style progress: the 1-based position, the total and a record's name or a status text.
  using ProgressCallback =
      std::function<void(std::optional<int> count, std::optional<int> total, std::optional<std::string> message)>;
  using SuccessCallback = std::function<void()>;
  using FailCallback = std::function<void(const std::string& error)>;

  CloudCatalogue(const CloudCatalogue&) = delete;
  CloudCatalogue& operator=(const CloudCatalogue&) = delete;

  // Whether the list has an address to be read from: not when no cloud service address is set (and no
  // list_url given). A refresh without one asks nothing and fails at once with NO_ADDRESS_TEXT.
  bool has_cloud_address() const;
  static constexpr const char* NO_ADDRESS_TEXT = vantri::NO_CLOUD_ADDRESS_TEXT;

  // Why no record can be saved, for the user: what to do, or the system's error; empty when they can.
  const std::string& read_only_reason() const { return place_.read_only_reason; }

  const std::filesystem::path& base_dir() const { return base_dir_; }
  std::filesystem::path default_archive() const;
  // Waits until no worker runs (tests, shutdown).
  void wait_idle();

  // What names the catalogue: its log lines' tag, the list's path on the service, the default archive
  // under the base folder, what its records are called in log lines, and the list page's key.
  struct Kind {
    const char* tag;
    const char* path;
    const char* archive;
    const char* records;
    const char* list_key;
  };

 protected:

  // Where the catalogue's files are: its folder, or a private temporary folder that stands in for it
  // (removed with the catalogue); and why nothing can be saved there (empty when it can).
  struct Place {
    std::filesystem::path folder;
    std::filesystem::path stand_in;
    std::string read_only_reason;
  };
  // Makes the folder with its parents when missing. Where it cannot be made (a data folder this user may
  // only read), or this user may only read it while it holds nothing, the built-in records are to be
  // unpacked into a stand-in for this run instead, so the program starts with them; there, and in any
  // folder this user may only read, the catalogue cannot be saved. Logs what it finds.
  static Place place_folder(const Kind& kind, const std::filesystem::path& folder);

  // A catalogue without a folder (empty `folder`) reads, writes and unpacks nothing.
  CloudCatalogue(Kind kind, std::filesystem::path folder, std::filesystem::path base_dir, CatalogueOptions options);
  CloudCatalogue(Kind kind, Place place, std::filesystem::path base_dir, CatalogueOptions options);
  // A derived catalogue waits for its workers in its own destructor, before its records go; a stand-in
  // folder goes here.
  ~CloudCatalogue();

  const CatalogueOptions& options() const { return options_; }
  std::string list_url() const;
  const std::filesystem::path& folder() const { return place_.folder; }

  // Unpacks the default archive into the folder when it holds no entry at all; a failure is logged.
  void unpack_defaults();
  void start_worker(std::function<void()> work);
  // Runs `update` on a worker under the update lock, then success() there, or after logging fail(error).
  void refresh_on_worker(const ProgressCallback& progress, const SuccessCallback& success, const FailCallback& fail,
                         std::function<void(const ProgressCallback&)> update);
  // Calls a caller's callback; what it throws is logged under the tag, never passed on.
  static void call_safely(const char* tag, const std::function<void()>& callback);

  // A JSON object from the address, READ_RETRIES attempts apart by retry_delay; throws std::runtime_error
  // "Error reading json doc from: <url>" after the last.
  Json read_json(const std::string& url);
  // Every page of the list ("?start=0&per_page=100", "&expand=1" for whole records), joined.
  std::vector<Json> fetch_list(bool expand);

  // What differs between the catalogues, as their log lines and the Parts' failures have it.
  // A failed read (attempt from 1); `last` when no attempt follows.
  virtual void read_failed(int attempt, bool last, const std::string& url, const std::string& error) = 0;
  // A reply that is no JSON object fails at once rather than being read again.
  virtual bool not_object_is_final() const = 0;
  // Also waits retry_delay after the last failed attempt.
  virtual bool pause_after_last() const = 0;
  // Before each page is read.
  virtual void page_requested(const std::string& url) { (void)url; }
  // A first page without a numeric "total": throws to fail the refresh, or returns to end the paging
  // with what was gathered.
  virtual void page_without_total(const std::string& url, const Json& page) = 0;
  // A page without its list: the paging ends with what was gathered.
  virtual void page_without_list(const std::string& url, const Json& page) = 0;
  // The paging ended with `count` records of the first page's `total`.
  virtual void list_fetched(std::size_t count, std::optional<long long> total) = 0;

  Kind kind_;
  std::mutex update_lock_;

 private:
  Place place_;
  std::filesystem::path base_dir_;
  CatalogueOptions options_;
  WorkerThreads workers_;
};

}  // namespace velquist
