#pragma once
// The analysis screen's logic: waits for the session store, restores the gauge pages of the "analysis"
// preference section (filled from resource/defaults/default_analysis.json on first use), keeps the current
// page, fans the laps selected in the session list out to every page, keeps each selected lap's
// ElapsedTime values for the playback control, and routes playback cursor and play state to the visible
// pages. The screen (QML) supplies the pages and draws the carousel; tests drive the model without a
// display. GUI thread only.
#include "analysis/session_list_model.h"
#include "channel/source_ref.h"
#include "util/colorsequence.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/json.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquist {

class CachingAnalysisDatastore;
class SystemSettings;

// What the screen needs of one gauge page. The page framework's pages are adapted to it by the screen.
class AnalysisScreenPage {
 public:
  virtual ~AnalysisScreenPage() = default;
  virtual void on_enter() = 0;
  virtual void on_exit() = 0;
  virtual void add_lap(const SourceRef& lap) = 0;
  virtual void remove_lap(const SourceRef& lap) = 0;
  virtual void update_index_mark(const SourceRef& lap, std::optional<long long> index) = 0;
  // The one cursor moment (minutes on the laps' time axis), after the laps' indexes of that moment.
  virtual void update_cursor_time(double time) = 0;
  virtual void update_gauge_state(const std::string& state) = 0;
  virtual void session_updated() = 0;
  virtual void schedule_save_config() = 0;
  // While the screen is hidden: builds the page's gauges from its entry in the section (on first use the
  // defaults' entry, not stored yet), storing nothing until the page is first shown.
  virtual void build_ahead(const Json& entry) = 0;
  virtual bool locked() const = 0;
  virtual void set_locked(bool locked) = 0;
  virtual std::string dash_name() const = 0;
  // Between on_enter and on_exit.
  virtual bool is_visible() const = 0;
};

// What a page is built from.
struct AnalysisPageSpec {
  std::string dash_type;
  std::string page_key;
  std::string dash_name;
  std::optional<std::string> dash_aspect_ratio;
  // Read instead of the stored entry at the page's first initialisation (a page made from a preset).
  std::optional<Json> preset_config;
};

class AnalysisScreenModel {
 public:
  static inline const std::string PREFS_SECTION = "analysis";
  static inline const std::string DEFAULTS_FILE = "resource/defaults/default_analysis.json";
  static constexpr double STORE_POLL_INTERVAL = 0.5;
  static constexpr double START_DELAY = 0.5;
  static constexpr double HELP_DELAY = 0.5;
  static inline const std::string BLANK_PAGE_TYPE = "flowgauge";
  static inline const std::string BLANK_PAGE_NAME = "Analysis";
  static inline const std::string STORE_FAILED_TOAST = "The session store could not be opened";
  // The key of the toasts about the store's opening ("Please Wait: …", its failure): withdrawn once it is open.
  static inline const std::string STORE_NOTICE = "store-upgrade";
  // The laps panel's message while the store has not begun to open.
  static inline const std::string WAITING_FOR_STORE = "Waiting for the session store";
  // The toast with the reason: "The session store could not be opened: <reason>".
  static std::string store_failed_toast(const std::string& reason) {
    return reason.empty() ? STORE_FAILED_TOAST : STORE_FAILED_TOAST + ": " + reason;
  }
  // The toast of a store opened for reading only, with the reason and what to do.
  static inline const std::string STORE_READ_ONLY_TOAST =
      "The session store is read-only: sessions can be viewed, but none recorded, imported, edited or deleted";
  static std::string store_read_only_toast(const std::string& reason) {
    return reason.empty() ? STORE_READ_ONLY_TOAST : STORE_READ_ONLY_TOAST + ": " + reason;
  }

  // ---- what the screen hands in ----
  struct Host {
    // Builds a page of the type, wired to the screen (prefs section, key, name, callbacks); null for a
    // type the factory doesn't know.
    std::function<std::unique_ptr<AnalysisScreenPage>(const AnalysisPageSpec&)> create_page;
    // The carousel: a page appended, a page shown (direction "next" or "prev"), a page removed.
    std::function<void(AnalysisScreenPage&)> add_to_carousel = [](AnalysisScreenPage&) {};
    std::function<void(AnalysisScreenPage&, const std::string& direction)> load_slide =
        [](AnalysisScreenPage&, const std::string&) {};
    std::function<void(const std::string&)> toast = [](const std::string&) {};
    // A toast about a state (its key), which takes the place of that state's toast; and the state's end.
    std::function<void(const std::string& key, const std::string&)> notice = [](const std::string&,
                                                                                const std::string&) {};
    std::function<void(const std::string& key)> withdraw_notice = [](const std::string&) {};
    // The store's failure to open was told already, in a notice that says what it means (a data folder
    // this user may only read): the screen says it in its laps panel only.
    std::function<bool()> store_failure_told = [] { return false; };
    // Asks for a show-once help bubble ("analysis_welcome").
    std::function<void(const std::string&)> show_help = [](const std::string&) {};
    // The playback control: pause, and pause with rewind.
    std::function<void()> playback_pause = [] {};
    std::function<void()> playback_reset = [] {};
    // The playback tells its laps' indexes and moment again, unchanged.
    std::function<void()> playback_announce_again = [] {};
    // The selected laps' ElapsedTime values changed (the playback control's laps).
    std::function<void(const std::map<std::string, std::vector<double>>&)> playback_laps =
        [](const std::map<std::string, std::vector<double>>&) {};
    // The lock badge shows a page's lock.
    std::function<void(bool)> show_locked = [](bool) {};
  };

  AnalysisScreenModel(CachingAnalysisDatastore* datastore, SystemSettings* settings, Host host);
  ~AnalysisScreenModel();
  AnalysisScreenModel(const AnalysisScreenModel&) = delete;
  AnalysisScreenModel& operator=(const AnalysisScreenModel&) = delete;

  SessionListModel& session_list() { return session_list_; }

  // ---- screen hooks ----
  // The first layout: waits for the store, then starts the session list and the welcome help.
  void on_first_layout();
  // Restores the pages on the first entry.
  void on_enter();
  // While the screen is hidden, ahead of its first entry: builds the pages the section (or, on first use,
  // the defaults file) holds, writing nothing to the preferences. The first entry takes these pages when
  // the section still holds what they were built from, else builds afresh.
  void prepare_pages();
  // After prepare_pages, still ahead of the first entry: the first page (the one the first entry shows)
  // builds its gauges, on a turn of its own; the others build theirs on their first on_enter as ever.
  void prepare_first_page();

  // ---- pages ----
  const std::vector<std::unique_ptr<AnalysisScreenPage>>& pages() const { return pages_; }
  AnalysisScreenPage* current_screen() const { return current_; }
  bool initialized() const { return initialized_; }
  // The carousel's current page changed (to the page at that index).
  void on_current_page_changed(AnalysisScreenPage* page);
  void previous_page();
  void next_page();
  void toggle_lock();
  // A page from a preset page configuration, appended and shown.
  AnalysisScreenPage* add_page_from_preset(const Json& config);
  // Removes a page and its entry in the section.
  void remove_page(AnalysisScreenPage* page);
  // After a session edit: every page refreshes and playback pauses where it is. With the edited session's
  // id, the store first forgets that session's series (they carry its old name) and every page takes the
  // session's selected laps afresh, with the cursor where it was.
  void session_updated(std::optional<std::int64_t> session_id = std::nullopt);

  // ---- sessions added to the analysis ----
  // Lists the session (again when listed already) and suggests a lap.
  void add_session(const Session& session);
  // With no lap selected at all: selects the session's fastest lap (from the store's lap table, read on
  // its reader thread), lap 1 when none is found; nothing when the list shows no such lap or a lap was
  // selected before the answer came.
  void suggest_lap(const Session& session);

  // ---- laps and playback ----
  void on_lap_selection(const SourceRef& lap, bool selected);
  // Each selected lap's ElapsedTime values, ascending (minutes): the playback control's laps.
  const std::map<std::string, std::vector<double>>& laps_elapsed_times() const { return laps_elapsed_times_; }
  // The playback control's cursor: lap -> data index, then the moment (on the laps' time axis).
  void on_current_laps_indexes(const std::vector<std::pair<SourceRef, std::optional<long long>>>& indexes);
  void on_cursor_time(double time);
  // The playback control's state: "play" or "pause".
  void on_playback_state(const std::string& state);
  // A page's request: "pause" pauses, "reset" pauses and rewinds; other values do nothing.
  void on_page_playback_state(const std::string& state = "reset");

  // "analysis_" and a time-based UUID.
  static std::string new_page_key();

 private:
  void poll_store();
  void restore_pages();
  // The section's entries in page order; on first use the defaults file's, stored when `store_defaults`
  // (else only read). Throws when the defaults file cannot be read.
  std::vector<std::pair<std::string, Json>> page_entries(bool store_defaults);
  // Builds a page per entry and adds it to the carousel when `placed`; the entries of an unknown type are
  // returned.
  std::vector<std::pair<std::string, std::string>> build_pages(const std::vector<std::pair<std::string, Json>>& entries,
                                                               bool placed);
  void drop_prepared_pages();
  AnalysisScreenPage* build_page(const AnalysisPageSpec& spec, bool placed = true);
  AnalysisScreenPage* add_blank_page();
  void show_page(AnalysisScreenPage* page, const std::string& direction);
  std::size_t index_of(const AnalysisScreenPage* page) const;

  CachingAnalysisDatastore* datastore_;
  SystemSettings* settings_;
  Host host_;
  SessionListModel session_list_;
  std::vector<std::unique_ptr<AnalysisScreenPage>> pages_;
  AnalysisScreenPage* current_ = nullptr;
  bool initialized_ = false;
  // What prepare_pages built the pages from, and the entries of an unknown type it met.
  std::optional<std::vector<std::pair<std::string, Json>>> prepared_entries_;
  std::vector<std::pair<std::string, std::string>> prepared_unknown_;
  // The entry the first page prepared builds its gauges from, until it has.
  std::optional<Json> first_page_entry_;
  bool layout_started_ = false;
  bool store_error_shown_ = false;
  std::map<std::string, std::vector<double>> laps_elapsed_times_;
  // The playback's last index per lap, handed to a page when it becomes the current one (hidden pages
  // miss the playback's moves).
  std::vector<std::pair<SourceRef, std::optional<long long>>> last_indexes_;
  std::optional<double> last_cursor_time_;
  ListenerHandle lap_listener_ = 0;
  // Gives each lap its colour as it is selected, from a palette position of its own: the gauges ask
  // for lap and channel colours as their data arrives, in no fixed order, and would otherwise colour
  // the same laps differently from run to run.
  ColorSequence lap_colors_;
  Lifeline lifeline_;
};

}  // namespace velquist
