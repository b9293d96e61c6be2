#pragma once
// The one store of user preferences, persisted whole in prefs.json in the user data folder:
// - general preferences: sections of options whose values are texts ("True"/"False" for truth values,
//   decimal text for numbers), read through typed getters with defaults and changed through setters
//   that save on a worker and announce the change to on_pref_change handlers on the setter's thread;
// - dictionary sections ("analysis", "dashboard", "dashboard_bar", and "alerts" holding one live
//   AlertRuleCollection per channel) that other parts fill with structured data; they raise no events.
//
// Loading runs once on a worker under the preferences lock; the change events it produces (every stored
// value that differs from its default) are dispatched on the GUI thread, followed by validate_prefs().
// A save requested before that load has been applied is deferred until it has, so defaults are never
// written over the user's file. Every save snapshots the state on the calling thread and hands it to the
// one saver thread, which writes it under the preferences lock, atomically (temporary file flushed and
// renamed over the old one). Snapshots that arrive while the saver is busy replace each other, so quick
// changes in a row cost one write, and the file ends with the newest state.
// A file that cannot be read or applied is kept aside as prefs.json.bad before anything replaces it.
#include "alerts/alert_rule.h"
#include "settings/enhanced_config_parser.h"
#include "util/json.h"
#include "util/listeners.h"
#include "util/ordered_map.h"

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquist {

// One change of a general preference.
struct PrefChange {
  std::string section;
  std::string option;
  std::string value;
  bool operator==(const PrefChange&) const = default;
};

// A dictionary section: key -> JSON value. Sections and values are shared, not copied: a caller that
// holds one keeps a valid object even after the store replaced or removed it. Change them in place on
// the GUI thread only; the change is written by the next save.
using DictSection = std::map<std::string, std::shared_ptr<Json>>;
using DictSectionPtr = std::shared_ptr<DictSection>;

// The stored text of a value: texts as they are, truth values "True"/"False", numbers in decimal.
std::string pref_text(std::string_view value);
std::string pref_text(bool value);
std::string pref_text(long long value);
std::string pref_text(double value);

class UserPrefs : public std::enable_shared_from_this<UserPrefs> {
 protected:
  // Only the factory makes stores, so every store has started its load exactly once.
  class Key {
    friend class UserPrefs;
    Key() = default;
  };

 public:
  static constexpr const char* prefs_file_name = "prefs.json";
  static constexpr const char* kAlerts = "alerts";
  static constexpr const char* kAnalysis = "analysis";
  static constexpr const char* kDashboard = "dashboard";
  static constexpr const char* kDashboardBar = "dashboard_bar";
  static constexpr const char* kGeneralPrefs = "general_prefs";

  using PrefChangeFn =
      std::function<void(const std::string& section, const std::string& option, const std::string& value)>;
  using AlertCollectionPtr = std::shared_ptr<AlertRuleCollection>;

  UserPrefs(Key, std::string data_dir, std::string user_files_dir);
  virtual ~UserPrefs();
  UserPrefs(const UserPrefs&) = delete;
  UserPrefs& operator=(const UserPrefs&) = delete;

  // Constructs the store and starts loading prefs.json from data_dir.
  static std::shared_ptr<UserPrefs> create_instance(const std::string& data_dir, const std::string& user_files_dir);

  // The factory for specialisations: T has a public constructor (Key, data_dir, user_files_dir).
  // Pending saves and the load worker are joined before the store is destroyed.
  template <class T>
  static std::shared_ptr<T> make(const std::string& data_dir, const std::string& user_files_dir) {
    std::shared_ptr<T> p(new T(Key{}, data_dir, user_files_dir), [](T* t) {
      t->shutdown();
      delete t;
    });
    p->start();
    return p;
  }

  // ---- general preferences. A missing section throws NoSectionError in every getter and setter. ----

  // The stored text; the default (or no value) when the option is missing.
  std::optional<std::string> get_pref(const std::string& section, const std::string& option) const;
  std::string get_pref(const std::string& section, const std::string& option, const std::string& def) const;
  // The default when the option is missing or its text is no truth value / whole number.
  std::optional<bool> get_pref_bool(const std::string& section, const std::string& option) const;
  bool get_pref_bool(const std::string& section, const std::string& option, bool def) const;
  std::optional<long long> get_pref_int(const std::string& section, const std::string& option) const;
  long long get_pref_int(const std::string& section, const std::string& option, long long def) const;
  // The text split at every comma (pieces not trimmed; "" gives one empty piece); def when missing.
  std::vector<std::string> get_pref_list(const std::string& section, const std::string& option,
                                         std::vector<std::string> def = {}) const;

  // Stores the text form; when it differs from the text stored so far: save(), then on_pref_change
  // on the calling thread. An unchanged value neither saves nor dispatches.
  void set_pref(const std::string& section, const std::string& option, std::string_view value);
  void set_pref(const std::string& section, const std::string& option, const char* value) {
    set_pref(section, option, std::string_view(value));
  }
  void set_pref(const std::string& section, const std::string& option, const std::string& value) {
    set_pref(section, option, std::string_view(value));
  }
  void set_pref(const std::string& section, const std::string& option, bool value) {
    set_pref(section, option, std::string_view(pref_text(value)));
  }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void set_pref(const std::string& section, const std::string& option, T value) {
    set_pref(section, option, std::string_view(pref_text(static_cast<long long>(value))));
  }
  void set_pref(const std::string& section, const std::string& option, double value) {
    set_pref(section, option, std::string_view(pref_text(value)));
  }
  // set_pref with the items joined by "," (no escaping: an item holding a comma splits on reading).
  void set_pref_list(const std::string& section, const std::string& option, const std::vector<std::string>& items);
  // Creates the section when it does not exist.
  void init_pref_section(const std::string& section);

  // The configuration object itself, for settings panels. Editors that change it directly call
  // save() themselves; no on_pref_change is raised for such changes.
  EnhancedConfigParser& config() { return config_; }
  const EnhancedConfigParser& config() const { return config_; }

  // Handlers of on_pref_change(section, option, value-as-text). A failing handler is logged and never
  // stops the others.
  ListenerHandle bind_on_pref_change(PrefChangeFn fn) { return pref_change_.add(std::move(fn)); }
  bool unbind_on_pref_change(ListenerHandle handle) { return pref_change_.remove(handle); }

  // The notice of preferences that cannot be saved, with the reason (and what to do) after it.
  static inline const std::string SAVE_FAILED_TOAST =
      "The preferences cannot be saved: changes to them last only until the program ends";
  static std::string save_failed_toast(const std::string& reason) {
    return reason.empty() ? SAVE_FAILED_TOAST : SAVE_FAILED_TOAST + ": " + reason;
  }
  // Handlers told, on the thread that writes, when saves begin to fail (the reason, for the user: what to
  // do, or the system's error) and, with no value, when one is written again. The first failure is
  // logged and told; the saves that fail after it until one is written are not.
  using SaveFailureFn = std::function<void(const std::optional<std::string>& reason)>;
  ListenerHandle bind_on_save_failure(SaveFailureFn fn) { return save_failure_.add(std::move(fn)); }
  bool unbind_on_save_failure(ListenerHandle handle) { return save_failure_.remove(handle); }

  // ---- dictionary sections (no events). "alerts" is reached through the alert accessors below. ----

  // The live section, created empty when missing.
  DictSectionPtr get_pref_section(const std::string& section);
  // The live value under key, created as an empty object (and the section as an empty one) when missing.
  std::shared_ptr<Json> get_pref_dict(const std::string& section, const std::string& key);
  // The value under key, or null when the key or the section is missing; creates nothing.
  std::shared_ptr<const Json> find_pref_dict(const std::string& section, const std::string& key) const;
  // Stores value under key (in "alerts": the collection read from its dictionary form), then save().
  void set_pref_dict(const std::string& section, const std::string& key, Json value);
  // Removes key when present (no error when absent), then save().
  void remove_pref(const std::string& section, const std::string& key);

  // The "alerts" section: channel -> live collection, in the order the channels were stored. These
  // change memory only; callers save().
  std::vector<std::string> alert_channels() const;
  std::vector<std::pair<std::string, AlertCollectionPtr>> alert_collections() const;
  AlertCollectionPtr find_alert_collection(const std::string& channel) const;
  void put_alert_collection(const std::string& channel, AlertCollectionPtr collection);
  bool erase_alert_collection(const std::string& channel);

  // ---- persistence ----

  // Hands a snapshot to the saver and returns at once (deferred while the first load is still being
  // applied; written on the calling thread after shutdown()).
  void save();
  // The document of _to_dict() in the file form (sorted keys, two-space indent, \u escapes).
  std::string to_json() const;
  // The document of _to_dict() as an object (a snapshot).
  Json export_prefs() const;
  // Applies the document, validates and saves, all on the calling thread; change events are
  // dispatched on the calling thread. No document: nothing applied, still validated and saved.
  void import_prefs(const Json* document);
  void import_prefs(const Json& document) { import_prefs(&document); }

  // Waits (bounded) until the first load has been applied to memory.
  bool wait_until_loaded(double timeout_seconds) const;
  // True once the first load's events have been dispatched and validate_prefs() has run.
  bool first_load_finished() const { return first_load_finished_.load(); }
  // Waits until every snapshot handed to the saver so far is written (shutdown, tests). Never call it
  // from a handler that the saver runs (none does).
  void wait_for_saves();
  // Joins the load worker, writes what is pending and ends the saver. Idempotent; the factory's deleter
  // calls it.
  void shutdown();

  const std::string& data_dir() const { return data_dir_; }
  const std::string& user_files_dir() const { return user_files_dir_; }
  const std::filesystem::path& prefs_file() const { return prefs_file_; }

 protected:
  // Hooks. Called with the store's data lock held where noted; they may call the public operations.
  virtual std::map<std::string, DictSectionPtr> default_prefs_dict() const;
  virtual void set_config_defaults() {}
  virtual void validate_prefs() {}
  // Applies a document to memory, noting the general-preference changes it makes. Returns false when
  // a part of it could not be applied (that part is logged and skipped). Data lock held.
  virtual bool _load_dict(const Json* document, std::vector<PrefChange>& changes);
  // The document of the in-memory state. Data lock held.
  virtual Json _to_dict() const;
  // Reads the whole preferences file; throws when it cannot.
  virtual std::string read_prefs_file() const;
  // Replaces the whole preferences file with the text; throws when it cannot.
  virtual void write_prefs_file(const std::string& text) const;
  // The default handler of on_pref_change, run before the bound handlers; does nothing.
  virtual void on_pref_change(const std::string& /*section*/, const std::string& /*option*/,
                              const std::string& /*value*/) {}

  void dispatch_changes(const std::vector<PrefChange>& changes);
  mutable std::recursive_mutex data_mutex_;

 private:
  struct Snapshot {
    unsigned long long generation;
    Json document;
  };

  void start();
  void load();
  void load_worker();
  void finish_first_load(const std::vector<PrefChange>& changes);
  void keep_file_aside(bool move);
  void write_snapshot(unsigned long long generation, const Json& document);
  // What the user reads of a failed save: what to do, or the error.
  std::string save_failure_reason(const std::string& error) const;
  void saver_loop();

  std::string data_dir_;
  std::string user_files_dir_;
  std::filesystem::path prefs_file_;

  EnhancedConfigParser config_;
  std::map<std::string, DictSectionPtr> dict_sections_;
  OrderedMap<std::string, AlertCollectionPtr> alerts_;
  ListenerList<const std::string&, const std::string&, const std::string&> pref_change_{"UserPrefs"};
  ListenerList<const std::optional<std::string>&> save_failure_{"UserPrefs"};

  // The preferences lock: held by the load worker from reading to applying, and by each save worker
  // from producing the text to the end of writing.
  std::mutex file_mutex_;
  unsigned long long written_generation_ = 0;  // guarded by file_mutex_
  bool save_failing_ = false;                  // the last write failed; guarded by file_mutex_

  // Guarded by data_mutex_.
  bool loaded_ = false;
  bool save_pending_ = false;
  unsigned long long snapshot_generation_ = 0;
  mutable std::condition_variable_any loaded_cv_;

  std::atomic<bool> first_load_finished_{false};
  bool load_started_ = false;
  std::thread load_thread_;

  // The saver: the newest snapshot not yet taken, whether one is being written, and its thread
  // (started by the first save).
  std::mutex saver_mutex_;
  std::condition_variable saver_cv_;
  std::optional<Snapshot> pending_;
  bool saving_ = false;
  bool saver_stopped_ = false;
  std::thread saver_thread_;
};

}  // namespace velquist
