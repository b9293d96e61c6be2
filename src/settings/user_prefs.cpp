/*
 * Keeps the user's preferences in memory and mirrors them to one JSON file. General options are
 * texts in config_; alert rule collections and the other dictionary sections lie beside it under
 * data_mutex_. A load thread reads the file once and lays it over the defaults, and saves asked
 * for before that are held back. Later a save takes a numbered snapshot under the lock and leaves
 * it to a saver thread, which writes the newest one. Changes are announced to on_pref_change and
 * then to the observers after data_mutex_ is released, so handlers may read and set preferences
 * themselves.
 */
#include "settings/user_prefs.h"

#include "util/gui_thread.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/system_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace velquist {

namespace fs = std::filesystem;

std::string pref_text(std::string_view value) { return std::string(value); }

// The capitals do no harm on the way back, as parse_bool ignores letter case.
std::string pref_text(bool value) { return value ? "True" : "False"; }

std::string pref_text(long long value) { return std::to_string(value); }

std::string pref_text(double value) {
  // The shortest text that reads back to the same number, with ".0" on whole values.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Large enough for either format: the longest fixed text has a sign, a few leading zeros and 17
  // digits.
  char buf[64];
  double mag = std::fabs(value);
  // Zero and magnitudes from 0.0001 to below 1e16 are written out in full; others get an exponent,
  // so 1e16 becomes "1e+16".
  auto format = (mag == 0 || (mag >= 1e-4 && mag < 1e16)) ? std::chars_format::fixed : std::chars_format::scientific;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
  std::string out(buf, ec == std::errc() ? end : buf);
  // The number 3 comes out of to_chars as "3" and becomes "3.0", while "1e+20" already reads as a
  // floating-point number and stays.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

namespace {

// The text a general preference of a document stands for; no value for a value that has none.
std::optional<std::string> document_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return pref_text(v.get<bool>());
  if (v.is_number_integer()) return pref_text(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) return pref_text(v.get<double>());
  // Null, arrays and objects have no text form; _load_dict reports and skips them.
  return std::nullopt;
}

Json section_to_json(const DictSectionPtr& section) {
  Json out = Json::object();
  // A missing section is written as an empty object, so its name still appears in the document.
  if (!section) return out;
  for (const auto& [key, value] : *section) out[key] = value ? *value : Json(nullptr);
  return out;
}

DictSectionPtr section_from_json(const Json& obj) {
  auto section = std::make_shared<DictSection>();
  for (auto it = obj.begin(); it != obj.end(); ++it) (*section)[it.key()] = std::make_shared<Json>(it.value());
  return section;
}

// The sections that defaults, loading and saving treat alike, as plain JSON values by key. A name
// added here takes part in all three. Alerts are left out because they are held as rule
// collections and need their own conversion.
const char* const kPlainSections[] = {UserPrefs::kAnalysis, UserPrefs::kDashboard, UserPrefs::kDashboardBar};

}  // namespace

// Touches no file and starts no thread. That is left to start, as load_worker relies on
// weak_from_this, which is empty until a shared pointer owns the object.
UserPrefs::UserPrefs(Key, std::string data_dir, std::string user_files_dir)
    : data_dir_(std::move(data_dir)),
      user_files_dir_(std::move(user_files_dir)),
      prefs_file_(fs::path(data_dir_) / prefs_file_name) {}

UserPrefs::~UserPrefs() { shutdown(); }

std::shared_ptr<UserPrefs> UserPrefs::create_instance(const std::string& data_dir, const std::string& user_files_dir) {
  return make<UserPrefs>(data_dir, user_files_dir);
}

void UserPrefs::start() {
  {
    std::lock_guard lock(data_mutex_);
    // Must come before load starts the worker: the file replaces only the sections it holds, and
    // setting the defaults later would wipe what was read.
    dict_sections_ = default_prefs_dict();
  }
  load();
}

std::map<std::string, DictSectionPtr> UserPrefs::default_prefs_dict() const {
  std::map<std::string, DictSectionPtr> out;
  for (const char* name : kPlainSections) out[name] = std::make_shared<DictSection>();
  return out;
}

// ---- general preferences ----

std::optional<std::string> UserPrefs::get_pref(const std::string& section, const std::string& option) const {
  return config_.get_optional(section, option);
}

std::string UserPrefs::get_pref(const std::string& section, const std::string& option, const std::string& def) const {
  return config_.get_optional(section, option).value_or(def);
}

std::optional<bool> UserPrefs::get_pref_bool(const std::string& section, const std::string& option) const {
  auto text = config_.get_optional(section, option);
  if (!text) return std::nullopt;
  // A stored text that is no truth value gives no value, just like a missing option. With a
  // default of true, the text "maybe" therefore reads as true.
  return EnhancedConfigParser::parse_bool(*text);
}

bool UserPrefs::get_pref_bool(const std::string& section, const std::string& option, bool def) const {
  return get_pref_bool(section, option).value_or(def);
}

std::optional<long long> UserPrefs::get_pref_int(const std::string& section, const std::string& option) const {
  auto text = config_.get_optional(section, option);
  if (!text) return std::nullopt;
  // Here too an unreadable number is treated as missing: "12x" with a default of 5 reads as 5.
  return EnhancedConfigParser::parse_int(*text);
}

long long UserPrefs::get_pref_int(const std::string& section, const std::string& option, long long def) const {
  return get_pref_int(section, option).value_or(def);
}

// Splits the text at each comma and keeps empty items: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty item. The default is used only when the option is missing.
std::vector<std::string> UserPrefs::get_pref_list(const std::string& section, const std::string& option,
                                                  std::vector<std::string> def) const {
  auto text = config_.get_optional(section, option);
  if (!text) return def;
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text->find(',', start);
    out.push_back(text->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void UserPrefs::set_pref(const std::string& section, const std::string& option, std::string_view value) {
  std::string text(value);
  std::optional<std::string> before;
  {
    // config_ has its own lock, but _to_dict reads it section by section; holding data_mutex_
    // keeps a write from landing in the middle of a snapshot.
    std::lock_guard lock(data_mutex_);
    before = config_.exchange(section, option, text);
  }
  // Storing the same text again neither saves nor announces anything, which also ends the loop
  // when a handler sets the value it was just told. An option that was missing differs from every
  // text, the empty one included.
  if (before == text) return;
  save();
  dispatch_changes({PrefChange{section, option, text}});
}

// Items must hold no comma, since get_pref_list splits at each one.
void UserPrefs::set_pref_list(const std::string& section, const std::string& option,
                              const std::vector<std::string>& items) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += ',';
    joined += items[i];
  }
  set_pref(section, option, std::string_view(joined));
}

void UserPrefs::init_pref_section(const std::string& section) { config_.adddefaultsection(section); }

void UserPrefs::dispatch_changes(const std::vector<PrefChange>& changes) {
  for (const auto& c : changes) {
    // An exception from on_pref_change is logged and goes no further, so the observers and the
    // remaining changes still get their turn.
    try {
      on_pref_change(c.section, c.option, c.value);
    } catch (...) {
      vlog::log_exception(spdlog::level::err, "UserPrefs: on_pref_change failed: ");
    }
    pref_change_.notify(c.section, c.option, c.value);
  }
}

// ---- dictionary sections ----

DictSectionPtr UserPrefs::get_pref_section(const std::string& section) {
  if (section == kAlerts) throw std::invalid_argument("UserPrefs: the alerts section holds rule collections");
  std::lock_guard lock(data_mutex_);
  auto& slot = dict_sections_[section];
  // A missing section is created and stored, so the caller never receives null.
  if (!slot) slot = std::make_shared<DictSection>();
  return slot;
}

std::shared_ptr<Json> UserPrefs::get_pref_dict(const std::string& section, const std::string& key) {
  // get_pref_section takes and releases data_mutex_ itself, so it is called before the lock below.
  DictSectionPtr s = get_pref_section(section);
  std::lock_guard lock(data_mutex_);
  auto& slot = (*s)[key];
  // The new empty object is stored in the section, so what the caller puts into it is part of the
  // next snapshot. Editing it does not start a save; the caller has to ask for one.
  if (!slot) slot = std::make_shared<Json>(Json::object());
  return slot;
}

// Unlike get_pref_dict this creates nothing: a missing section or key gives null and leaves the
// map as it was.
std::shared_ptr<const Json> UserPrefs::find_pref_dict(const std::string& section, const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  const auto s = dict_sections_.find(section);
  if (s == dict_sections_.end() || !s->second) return nullptr;
  const auto it = s->second->find(key);
  return it == s->second->end() ? nullptr : it->second;
}

void UserPrefs::set_pref_dict(const std::string& section, const std::string& key, Json value) {
  if (section == kAlerts) {
    // The rules are built before anything is stored; if from_dict throws, the old collection stays
    // and no save follows.
    put_alert_collection(key, AlertRuleCollection::from_dict(value));
  } else {
    DictSectionPtr s = get_pref_section(section);
    std::lock_guard lock(data_mutex_);
    (*s)[key] = std::make_shared<Json>(std::move(value));
  }
  save();
}

// Removes dictionary entries and alert collections, not general options. A name that is not there
// is passed over, and the save follows all the same.
void UserPrefs::remove_pref(const std::string& section, const std::string& key) {
  {
    std::lock_guard lock(data_mutex_);
    if (section == kAlerts) {
      alerts_.erase(key);
    } else if (auto it = dict_sections_.find(section); it != dict_sections_.end() && it->second) {
      it->second->erase(key);
    }
  }
  save();
}

std::vector<std::string> UserPrefs::alert_channels() const {
  std::lock_guard lock(data_mutex_);
  return alerts_.keys();
}

std::vector<std::pair<std::string, UserPrefs::AlertCollectionPtr>> UserPrefs::alert_collections() const {
  std::lock_guard lock(data_mutex_);
  // The list is a copy that can be walked without the lock, but its pointers lead to the same
  // collections the store holds.
  return {alerts_.begin(), alerts_.end()};
}

UserPrefs::AlertCollectionPtr UserPrefs::find_alert_collection(const std::string& channel) const {
  std::lock_guard lock(data_mutex_);
  const AlertCollectionPtr* found = alerts_.find(channel);
  return found ? *found : nullptr;
}

void UserPrefs::put_alert_collection(const std::string& channel, AlertCollectionPtr collection) {
  // _to_dict follows each stored pointer without a check, so null must not get into alerts_.
  if (!collection) throw std::invalid_argument("UserPrefs: no alert rule collection given");
  std::lock_guard lock(data_mutex_);
  // Storing or erasing a collection this way does not save; the caller does that when its edits
  // are done.
  alerts_[channel] = std::move(collection);
}

bool UserPrefs::erase_alert_collection(const std::string& channel) {
  std::lock_guard lock(data_mutex_);
  return alerts_.erase(channel);
}

// ---- documents ----

bool UserPrefs::_load_dict(const Json* document, std::vector<PrefChange>& changes) {
  // The caller holds data_mutex_. What can be read is applied and the rest is logged and skipped;
  // the answer is false when anything was skipped. No document at all counts as complete and
  // changes nothing.
  if (!document) return true;
  if (!document->is_object()) {
    vlog::error("UserPrefs: preferences document is not an object");
    return false;
  }
  bool complete = true;

  if (auto it = document->find(kAlerts); it != document->end()) {
    if (!it->is_object()) {
      vlog::error("UserPrefs: preferences section alerts is not an object");
      complete = false;
    } else {
      for (auto ch = it->begin(); ch != it->end(); ++ch) {
        // Caught per channel, so one broken rule set does not cost the user the others.
        try {
          alerts_[ch.key()] = AlertRuleCollection::from_dict(ch.value());
        } catch (const std::exception& e) {
          vlog::error("UserPrefs: cannot read the alert rules of channel {}: {}", ch.key(), e.what());
          complete = false;
        }
      }
    }
  }

  for (const char* name : kPlainSections) {
    auto it = document->find(name);
    // A section the document does not mention keeps its present content.
    if (it == document->end()) continue;
    if (!it->is_object()) {
      vlog::error("UserPrefs: preferences section {} is not an object", name);
      complete = false;
      continue;
    }
    // The whole section is replaced by a new object, so a section pointer fetched earlier still
    // shows the former content and has to be fetched again.
    dict_sections_[name] = section_from_json(*it);
  }

  if (auto it = document->find(kGeneralPrefs); it != document->end()) {
    if (!it->is_object()) {
      vlog::error("UserPrefs: preferences section general_prefs is not an object");
      return false;
    }
    for (auto sec = it->begin(); sec != it->end(); ++sec) {
      if (!sec->is_object()) {
        vlog::error("UserPrefs: preference section {} is not an object", sec.key());
        complete = false;
        continue;
      }
      // exchange throws on an unknown section, so the section is made first.
      init_pref_section(sec.key());
      for (auto opt = sec->begin(); opt != sec->end(); ++opt) {
        auto text = document_text(opt.value());
        if (!text) {
          vlog::error("UserPrefs: preference {}:{} holds no text", sec.key(), opt.key());
          complete = false;
          continue;
        }
        auto before = config_.exchange(sec.key(), opt.key(), *text);
        // Only real differences are collected, and an option equal to its present value is not
        // announced. The caller dispatches the list once the lock is released.
        if (before != *text) changes.push_back(PrefChange{sec.key(), opt.key(), *text});
      }
    }
  }
  return complete;
}

// The caller holds data_mutex_, so that all parts of the document belong to the same moment.
Json UserPrefs::_to_dict() const {
  Json doc = Json::object();
  Json alerts = Json::object();
  for (const auto& [channel, collection] : alerts_) alerts[channel] = collection->to_dict();
  doc[kAlerts] = std::move(alerts);
  for (const char* name : kPlainSections) {
    auto it = dict_sections_.find(name);
    doc[name] = section_to_json(it == dict_sections_.end() ? nullptr : it->second);
  }
  Json general = Json::object();
  for (const auto& section : config_.sections()) {
    Json options = Json::object();
    // General options are written as JSON strings whatever they were in the file: a true that was
    // read becomes "True" and is saved as that string. document_text accepts either form on the
    // next load.
    for (const auto& [option, text] : config_.items(section)) options[option] = text;
    general[section] = std::move(options);
  }
  doc[kGeneralPrefs] = std::move(general);
  return doc;
}

std::string UserPrefs::to_json() const { return json::to_file(export_prefs()); }

Json UserPrefs::export_prefs() const {
  std::lock_guard lock(data_mutex_);
  return _to_dict();
}

void UserPrefs::import_prefs(const Json* document) {
  std::vector<PrefChange> changes;
  {
    std::lock_guard lock(data_mutex_);
    _load_dict(document, changes);
  }
  // Handlers run without the lock. The save comes last, so changes made by them or by
  // validate_prefs are in its snapshot.
  dispatch_changes(changes);
  validate_prefs();
  save();
}

// ---- loading ----

void UserPrefs::load() {
  // Assigning to a running std::thread would end the program, so a second call does nothing.
  if (load_started_) return;
  load_started_ = true;
  vlog::info("UserPrefs: Data Dir is: {}", data_dir_);
  // Done before the thread exists, so the values from the file come later and win.
  set_config_defaults();
  load_thread_ = std::thread([this] { load_worker(); });
}

// A FIFO, a device or a huge file in its place would hold the load (and every save behind it) for ever.
std::string UserPrefs::read_prefs_file() const { return json::read_small_file(prefs_file_); }

// The preferences hold camera addresses, which may carry the camera's login: owner only.
void UserPrefs::write_prefs_file(const std::string& text) const {
  json::write_file_atomic(prefs_file_, text, json::FileAccess::OwnerOnly);
}

void UserPrefs::load_worker() {
  std::vector<PrefChange> changes;
  {
    // The order is file_mutex_ first, then data_mutex_ further down; code that needs both must
    // keep to it or risk a deadlock.
    std::lock_guard file_lock(file_mutex_);
    std::error_code ec;
    const bool exists = fs::exists(prefs_file_, ec);
    // The two flags decide how the file is kept. A file that is no JSON object is renamed away;
    // one that was parsed but only partly applied is copied, and the original stays in place.
    bool parsed = false;
    bool complete = false;
    // A failed lookup is not taken for a first start: with ec set the read is tried anyway and its
    // error gets logged.
    if (!exists && !ec) {
      // A first start has no file yet: the defaults are all there is, and nothing went wrong.
      vlog::debug("UserPrefs: no preferences file yet at {}; using defaults", prefs_file_.string());
    } else {
      try {
        std::string text = read_prefs_file();
        Json doc = json::parse_lenient(text);
        if (!doc.is_object()) throw std::runtime_error("the preferences file holds no JSON object");
        parsed = true;
        std::lock_guard lock(data_mutex_);
        complete = _load_dict(&doc, changes);
      } catch (const std::exception& e) {
        vlog::error("Error loading preferences, using defaults. {}", e.what());
      }
    }
    // Whatever could not be applied stays on disk beside the file the next save writes.
    if (exists && !complete) keep_file_aside(!parsed);
  }
  bool pending = false;
  {
    std::lock_guard lock(data_mutex_);
    // Both flags change under the lock that save uses to test them. A save therefore either sees
    // loaded_ or leaves its request where the next line finds it, and none is lost.
    loaded_ = true;
    pending = std::exchange(save_pending_, false);
  }
  loaded_cv_.notify_all();
  if (pending) save();

  // The posted call may run after the object is gone; a weak pointer lets it do nothing then,
  // without keeping the object alive.
  std::weak_ptr<UserPrefs> weak = weak_from_this();
  post_to_gui([weak, changes = std::move(changes)] {
    if (auto self = weak.lock()) self->finish_first_load(changes);
  });
}

void UserPrefs::finish_first_load(const std::vector<PrefChange>& changes) {
  dispatch_changes(changes);
  // A failing validation is logged, so the first load is marked as finished in any case.
  try {
    validate_prefs();
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "UserPrefs: validating preferences failed: ");
  }
  first_load_finished_ = true;
}

void UserPrefs::keep_file_aside(bool move) {
  std::error_code ec;
  std::string original;
  try {
    original = json::read_small_file(prefs_file_);
  } catch (const std::exception&) {
    move = true;  // unreadable, or no small file: only a rename can keep it
  }
  for (int n = 0; n < 1000; ++n) {
    fs::path target = prefs_file_;
    target += n == 0 ? ".bad" : ".bad." + std::to_string(n);
    if (fs::exists(target, ec)) {
      try {
        // The same broken file met at each start is kept once and does not fill the folder with
        // copies. A kept file that cannot be read counts as different.
        if (!original.empty() && json::read_small_file(target) == original) return;  // kept already
      } catch (const std::exception&) {
      }
      continue;
    }
    if (move) {
      fs::rename(prefs_file_, target, ec);
    } else {
      fs::copy_file(prefs_file_, target, ec);
    }
    if (ec) {
      vlog::error("UserPrefs: could not keep the unreadable preferences file as {}: {}", target.string(),
                  system_error_text(ec));
    } else {
      vlog::error("UserPrefs: kept the unreadable preferences file as {}", target.string());
    }
    return;
  }
}

bool UserPrefs::wait_until_loaded(double timeout_seconds) const {
  std::unique_lock lock(data_mutex_);
  // True means the file has been dealt with, even if the defaults had to stand in for it. The
  // announcements posted to the GUI thread may still be to come.
  return loaded_cv_.wait_for(lock, to_duration(timeout_seconds), [this] { return loaded_; });
}

// ---- saving ----

void UserPrefs::save() {
  unsigned long long generation = 0;
  Json document;
  {
    std::lock_guard lock(data_mutex_);
    if (!loaded_) {
      // Written once the file has been applied, so the user's values are in it.
      save_pending_ = true;
      return;
    }
    // Number and document are taken under one lock, so a higher number always means a later state.
    generation = ++snapshot_generation_;
    document = _to_dict();
  }
  {
    std::lock_guard lock(saver_mutex_);
    // Only one snapshot waits at a time: if 5 and 6 arrive while 4 is being written, 6 replaces 5
    // and 5 never reaches the disk.
    if (!saver_stopped_) {
      // Two savers may get here in either order: the newer snapshot wins.
      if (!pending_ || pending_->generation < generation) pending_ = Snapshot{generation, std::move(document)};
      if (!saver_thread_.joinable()) saver_thread_ = std::thread([this] { saver_loop(); });
      saver_cv_.notify_all();
      return;
    }
  }
  // After shutdown no thread is left to do the work, so the caller writes the file itself.
  write_snapshot(generation, document);
}

void UserPrefs::saver_loop() {
  std::unique_lock lock(saver_mutex_);
  for (;;) {
    saver_cv_.wait(lock, [this] { return pending_.has_value() || saver_stopped_; });
    // Asked before the stop flag can end the loop, so a snapshot still waiting at shutdown is
    // written first.
    if (!pending_) return;  // stopped with nothing left to write
    Snapshot snapshot = std::move(*pending_);
    pending_.reset();
    // Set before the lock is released; otherwise wait_for_saves could find nothing pending and
    // return while the file is still being written.
    saving_ = true;
    // The disk may be slow, and callers of save need this lock to leave their snapshot.
    lock.unlock();
    write_snapshot(snapshot.generation, snapshot.document);
    lock.lock();
    saving_ = false;
    saver_cv_.notify_all();
  }
}

void UserPrefs::write_snapshot(unsigned long long generation, const Json& document) {
  // Told once the lock is let go: a handler may save again.
  std::optional<std::optional<std::string>> tell;
  {
    std::lock_guard file_lock(file_mutex_);
    if (generation <= written_generation_) return;  // a newer state is on disk already
    vlog::info("UserPrefs: Saving preferences");
    try {
      write_prefs_file(json::to_file(document));
      // Moves on only after a successful write, so a failed snapshot does not count as being on
      // disk.
      written_generation_ = generation;
      if (std::exchange(save_failing_, false)) {
        vlog::info("UserPrefs: preferences saved again");
        // The outer value says that there is news; the empty inner one means saving works again,
        // while a text there gives the reason for a failure.
        tell.emplace(std::nullopt);
      }
    } catch (const std::exception& e) {
      // Every change saves: a folder this user may only read would fill the log with one line per change.
      if (!std::exchange(save_failing_, true)) {
        vlog::error("UserPrefs: Failed to save preferences: {}; later failures are not logged until a save succeeds",
                    e.what());
        tell.emplace(save_failure_reason(e.what()));
      } else {
        vlog::debug("UserPrefs: Failed to save preferences: {}", e.what());
      }
    }
  }
  if (tell) save_failure_.notify(*tell);
}

// Swaps the error for advice only when the folder proves closed to writing. With a full disk the
// access test succeeds, and with a missing folder errno is ENOENT, so in these cases the original
// error is passed on.
std::string UserPrefs::save_failure_reason(const std::string& error) const {
  const fs::path folder = prefs_file_.parent_path();
  // As this thread may write (effective ids and privileges), as the write that failed did.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return "this user may only read " + folder.string() + "; make it writable for this user";
  }
  return error;
}

void UserPrefs::wait_for_saves() {
  std::unique_lock lock(saver_mutex_);
  // A write that failed counts as finished too, so returning does not prove that the file is up to
  // date.
  saver_cv_.wait(lock, [this] { return !pending_ && !saving_; });
}

void UserPrefs::shutdown() {
  // The load thread goes first, because its last steps may call save and so start the saver
  // thread.
  if (load_thread_.joinable()) load_thread_.join();
  std::thread saver;
  {
    std::lock_guard lock(saver_mutex_);
    saver_stopped_ = true;
    // Moved out under the lock, so a second call finds nothing to join. The join itself happens
    // without the lock, which saver_loop needs in order to finish.
    saver = std::move(saver_thread_);
  }
  saver_cv_.notify_all();
  if (saver.joinable()) saver.join();  // it writes what is pending first
}

}  // namespace velquist
