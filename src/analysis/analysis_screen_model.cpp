#include "analysis/analysis_screen_model.h"

#include "channel/lap_time_axis.h"
#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "util/log.h"
#include "util/uuid.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace velquist {

namespace {

// The member of an object, or null.
const Json& member(const Json& object, const char* key) {
  static const Json null_json;
  if (!object.is_object()) return null_json;
  const auto it = object.find(key);
  return it == object.end() ? null_json : *it;
}

Json read_defaults(const std::string& base_dir) {
  const std::filesystem::path path = std::filesystem::path(base_dir) / AnalysisScreenModel::DEFAULTS_FILE;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Json defaults = Json::parse(in);
  if (!defaults.is_object()) throw std::runtime_error(path.string() + " holds no object of pages");
  return defaults;
}

}  // namespace

std::string AnalysisScreenModel::new_page_key() { return "analysis_" + time_uuid(); }

AnalysisScreenModel::AnalysisScreenModel(CachingAnalysisDatastore* datastore, SystemSettings* settings, Host host)
    : datastore_(datastore), settings_(settings), host_(std::move(host)) {
  session_list_.toast = [this](const std::string& text) { host_.toast(text); };
  lap_listener_ = session_list_.on_lap_selection.add(
      lifeline_.guard([this](const SourceRef& lap, bool selected) { on_lap_selection(lap, selected); }));
}

AnalysisScreenModel::~AnalysisScreenModel() { lifeline_.cut(); }

// ---- start-up ----

void AnalysisScreenModel::on_first_layout() {
  if (layout_started_) return;
  layout_started_ = true;
  poll_store();
}

void AnalysisScreenModel::poll_store() {
  if (!datastore_ || !datastore_->is_open()) {
    if (datastore_ && datastore_->open_failed()) {
      // A store that failed to open will not open by waiting: one error, no endless "Please Wait".
      if (!store_error_shown_) {
        store_error_shown_ = true;
        const std::string error = store_failed_toast(datastore_->open_error());
        if (!host_.store_failure_told()) host_.notice(STORE_NOTICE, error);
        session_list_.show_status(error);
      }
      return;
    }
    const std::string status = datastore_ ? datastore_->current_status_message() : std::string();
    // Each newer word of the store's progress replaces the one before, shown or waiting.
    host_.notice(STORE_NOTICE, "Please Wait: " + status);
    // The laps panel offers no session of a store not open yet (an upgrade may take a while): it says
    // what the store is doing.
    session_list_.show_status(status.empty() ? WAITING_FOR_STORE : status);
    frame_clock().schedule_once(lifeline_.guard([this](double) { poll_store(); }), STORE_POLL_INTERVAL);
    return;
  }
  session_list_.show_status("");
  host_.withdraw_notice(STORE_NOTICE);
  frame_clock().schedule_once(lifeline_.guard([this](double) {
                                session_list_.datastore = datastore_;
                                session_list_.settings = settings_;
                                session_list_.init_view();
                                frame_clock().schedule_once(
                                    lifeline_.guard([this](double) { host_.show_help("analysis_welcome"); }), HELP_DELAY);
                              }),
                              START_DELAY);
}

void AnalysisScreenModel::on_enter() { restore_pages(); }

std::vector<std::pair<std::string, Json>> AnalysisScreenModel::page_entries(bool store_defaults) {
  auto& prefs = settings_->userPrefs();
  DictSectionPtr section = prefs.get_pref_section(PREFS_SECTION);
  std::vector<std::pair<std::string, Json>> entries;
  // On first use the pages come in the defaults file's order; the store keeps its keys sorted, so that
  // order is taken from the file (later starts read the saved file, whose keys are sorted anyway).
  std::vector<std::string> first_use_order;
  if (section->empty()) {
    if (!store_defaults) {
      const Json defaults = read_defaults(settings_->base_dir());
      for (const auto& [key, config] : defaults.items()) entries.emplace_back(key, config);
      return entries;
    }
    vlog::info("AnalysisView: Loading view defaults");
    try {
      const Json defaults = read_defaults(settings_->base_dir());
      for (const auto& [key, config] : defaults.items()) {
        prefs.set_pref_dict(PREFS_SECTION, key, config);
        first_use_order.push_back(key);
      }
    } catch (const std::exception& e) {
      // The blank page stands in; the next start tries the file again.
      vlog::error("AnalysisView: the default pages could not be read: {}", e.what());
    }
    section = prefs.get_pref_section(PREFS_SECTION);
  }
  for (const auto& key : first_use_order) {
    if (auto it = section->find(key); it != section->end()) entries.emplace_back(key, it->second ? *it->second : Json());
  }
  for (const auto& [key, value] : *section) {
    if (std::find(first_use_order.begin(), first_use_order.end(), key) == first_use_order.end())
      entries.emplace_back(key, value ? *value : Json());
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> AnalysisScreenModel::build_pages(
    const std::vector<std::pair<std::string, Json>>& entries, bool placed) {
  std::vector<std::pair<std::string, std::string>> unknown;
  for (const auto& [key, config] : entries) {
    const Json& type = member(config, "dash_type");
    const Json& name = member(config, "dash_name");
    AnalysisPageSpec spec;
    spec.dash_type = type.is_string() ? type.get<std::string>() : "";
    spec.page_key = key;
    spec.dash_name = name.is_string() ? name.get<std::string>() : "";
    if (!build_page(spec, placed)) unknown.emplace_back(key, spec.dash_type);
  }
  return unknown;
}

void AnalysisScreenModel::prepare_pages() {
  if (initialized_ || prepared_entries_ || !settings_) return;
  std::vector<std::pair<std::string, Json>> entries;
  try {
    entries = page_entries(false);
  } catch (const std::exception&) {
    // The first entry reads the file again and says what is wrong.
    return;
  }
  // Kept out of the carousel, and so out of the window, until the first entry.
  prepared_unknown_ = build_pages(entries, false);
  // The first page built is the first entry of a known type.
  for (const auto& entry : entries) {
    if (pages_.empty()) break;
    const auto is_entry = [&entry](const auto& u) { return u.first == entry.first; };
    if (std::find_if(prepared_unknown_.begin(), prepared_unknown_.end(), is_entry) != prepared_unknown_.end()) continue;
    first_page_entry_ = entry.second;
    break;
  }
  prepared_entries_ = std::move(entries);
}

void AnalysisScreenModel::prepare_first_page() {
  std::optional<Json> entry = std::exchange(first_page_entry_, std::nullopt);
  // Nothing once the first entry has restored the pages (it builds what it shows).
  if (!entry || initialized_ || !prepared_entries_ || pages_.empty()) return;
  pages_.front()->build_ahead(*entry);
}

void AnalysisScreenModel::drop_prepared_pages() {
  pages_.clear();
  current_ = nullptr;
}

void AnalysisScreenModel::restore_pages() {
  vlog::info("AnalysisView: Initialization");
  if (initialized_ || !settings_) return;
  const auto entries = page_entries(true);
  std::vector<std::pair<std::string, std::string>> unknown;
  if (prepared_entries_ && *prepared_entries_ == entries) {
    unknown = std::move(prepared_unknown_);
    for (const auto& page : pages_) host_.add_to_carousel(*page);
  } else {
    // The section changed since the pages were built ahead (or none were).
    drop_prepared_pages();
    unknown = build_pages(entries, true);
  }
  prepared_entries_.reset();
  prepared_unknown_.clear();
  first_page_entry_.reset();
  for (const auto& [key, type] : unknown) {
    vlog::warning("AnalysisView: could not restore unknown dashboard type {}", type);
    settings_->userPrefs().remove_pref(PREFS_SECTION, key);
  }
  if (pages_.empty()) {
    vlog::info("AnalysisView: no screens defined, adding default screen");
    add_blank_page();
  }
  initialized_ = true;
  on_current_page_changed(pages_.front().get());
}

AnalysisScreenPage* AnalysisScreenModel::build_page(const AnalysisPageSpec& spec, bool placed) {
  std::unique_ptr<AnalysisScreenPage> page = host_.create_page ? host_.create_page(spec) : nullptr;
  if (!page) return nullptr;
  AnalysisScreenPage* raw = page.get();
  pages_.push_back(std::move(page));
  if (placed) host_.add_to_carousel(*raw);
  return raw;
}

AnalysisScreenPage* AnalysisScreenModel::add_blank_page() {
  AnalysisPageSpec spec{BLANK_PAGE_TYPE, new_page_key(), BLANK_PAGE_NAME, std::nullopt, std::nullopt};
  AnalysisScreenPage* page = build_page(spec);
  if (!page) return nullptr;
  page->set_locked(false);
  for (const auto& lap : session_list_.get_selected_laps()) page->add_lap(lap);
  show_page(page, "next");
  page->schedule_save_config();
  return page;
}

AnalysisScreenPage* AnalysisScreenModel::add_page_from_preset(const Json& config) {
  const Json& type = member(config, "dash_type");
  const Json& name = member(config, "dash_name");
  const Json& ratio = member(config, "dash_aspect_ratio");
  AnalysisPageSpec spec;
  spec.dash_type = type.is_string() ? type.get<std::string>() : "";
  spec.page_key = new_page_key();
  spec.dash_name = name.is_string() ? name.get<std::string>() : "";
  if (ratio.is_string()) spec.dash_aspect_ratio = ratio.get<std::string>();
  spec.preset_config = config;
  AnalysisScreenPage* page = build_page(spec);
  if (!page) {
    vlog::warning("AnalysisView: could not restore unknown dashboard type {}", spec.dash_type);
    return nullptr;
  }
  for (const auto& lap : session_list_.get_selected_laps()) page->add_lap(lap);
  show_page(page, "next");
  page->schedule_save_config();
  return page;
}

void AnalysisScreenModel::remove_page(AnalysisScreenPage* page) {
  const std::size_t index = index_of(page);
  if (index == pages_.size()) return;
  if (current_ == page) {
    page->on_exit();
    current_ = nullptr;
  }
  // The key is the page's; the host removes its entry from the section.
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!current_ && !pages_.empty()) on_current_page_changed(pages_[std::min(index, pages_.size() - 1)].get());
}

// ---- current page ----

std::size_t AnalysisScreenModel::index_of(const AnalysisScreenPage* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].get() == page) return i;
  }
  return pages_.size();
}

void AnalysisScreenModel::show_page(AnalysisScreenPage* page, const std::string& direction) {
  host_.load_slide(*page, direction);
  on_current_page_changed(page);
}

void AnalysisScreenModel::on_current_page_changed(AnalysisScreenPage* page) {
  if (!initialized_ || !page || page == current_ || index_of(page) == pages_.size()) return;
  const std::string name = page->dash_name();
  if (!name.empty()) host_.toast(name);
  if (current_) current_->on_exit();
  current_ = page;
  page->on_enter();
  for (const auto& [lap, index] : last_indexes_) page->update_index_mark(lap, index);
  if (last_cursor_time_) page->update_cursor_time(*last_cursor_time_);
  host_.show_locked(page->locked());
}

void AnalysisScreenModel::previous_page() {
  if (!current_ || pages_.size() < 2) return;
  const std::size_t i = index_of(current_);
  show_page(pages_[i == 0 ? pages_.size() - 1 : i - 1].get(), "prev");
}

void AnalysisScreenModel::next_page() {
  if (!current_ || pages_.size() < 2) return;
  const std::size_t i = index_of(current_);
  show_page(pages_[(i + 1) % pages_.size()].get(), "next");
}

void AnalysisScreenModel::toggle_lock() {
  if (!current_) return;
  current_->set_locked(!current_->locked());
  host_.show_locked(current_->locked());
}

void AnalysisScreenModel::session_updated(std::optional<std::int64_t> session_id) {
  if (session_id) {
    if (datastore_) datastore_->session_data_changed(*session_id);
    std::vector<SourceRef> laps;
    for (const auto& lap : session_list_.get_selected_laps()) {
      if (lap.session_id() == session_id) laps.push_back(lap);
    }
    for (auto& page : pages_) {
      for (const auto& lap : laps) {
        page->remove_lap(lap);
        page->add_lap(lap);
      }
    }
  }
  for (auto& page : pages_) page->session_updated();
  // The laps are the same laps: the cursor stays at its moment.
  host_.playback_pause();
  host_.playback_announce_again();
}

// ---- sessions added to the analysis ----

void AnalysisScreenModel::add_session(const Session& session) {
  session_list_.append_session(session);
  suggest_lap(session);
}

void AnalysisScreenModel::suggest_lap(const Session& session) {
  if (session_list_.selected_count() != 0 || !datastore_) return;
  const std::int64_t id = session.session_id;
  datastore_->get_fastest_lap(id, lifeline_.guard([this, id](std::optional<long long> fastest) {
    // The user may have chosen a lap while the store was read.
    if (session_list_.selected_count() != 0) return;
    if (fastest) {
      vlog::info("AnalysisView: Convenience selected a suggested session {} / lap {}", id, *fastest);
    } else {
      vlog::info("AnalysisView: No best lap could be determined; selecting first lap by default for session {}", id);
    }
    session_list_.select_lap(id, fastest.value_or(1), true);
  }));
}

// ---- laps and playback ----

void AnalysisScreenModel::on_lap_selection(const SourceRef& lap, bool selected) {
  if (selected) {
    // The gauges' colour key of a lap is its text form; a lap keeps the colour it first got.
    lap_colors_.get_color(lap.to_string());
    for (auto& page : pages_) page->add_lap(lap);
    if (!datastore_) return;
    datastore_->get_channel_data(lap, {"ElapsedTime"}, lifeline_.guard([this, lap](const ChannelResults& results) {
      // A deselection may have come first: only a lap still selected is kept.
      const auto selected_now = session_list_.get_selected_laps();
      if (std::find(selected_now.begin(), selected_now.end(), lap) == selected_now.end()) return;
      std::vector<double> times;
      const auto* series = results.find("ElapsedTime");
      // One time per sample on the charts' time base (the lap's own time, ascending); a lap without any
      // value gives an empty list.
      if (series && *series && (*series)->values) times = lap_time_axis(*(*series)->values).times;
      laps_elapsed_times_[lap.to_string()] = std::move(times);
      host_.playback_laps(laps_elapsed_times_);
    }), {});
  } else {
    for (auto& page : pages_) page->remove_lap(lap);
    last_indexes_.erase(std::remove_if(last_indexes_.begin(), last_indexes_.end(),
                                       [&](const auto& e) { return e.first == lap; }),
                        last_indexes_.end());
    if (laps_elapsed_times_.erase(lap.to_string()) != 0) host_.playback_laps(laps_elapsed_times_);
  }
}

void AnalysisScreenModel::on_current_laps_indexes(
    const std::vector<std::pair<SourceRef, std::optional<long long>>>& indexes) {
  for (const auto& entry : indexes) {
    // Named, not a structured binding: the lambda below captures it, which clang refuses for a binding.
    const SourceRef& lap = entry.first;
    const std::optional<long long>& index = entry.second;
    auto known = std::find_if(last_indexes_.begin(), last_indexes_.end(), [&](const auto& e) { return e.first == lap; });
    if (known == last_indexes_.end()) {
      last_indexes_.emplace_back(lap, index);
    } else {
      known->second = index;
    }
    for (auto& page : pages_) {
      if (page->is_visible()) page->update_index_mark(lap, index);
    }
  }
}

void AnalysisScreenModel::on_cursor_time(double time) {
  last_cursor_time_ = time;
  for (auto& page : pages_) {
    if (page->is_visible()) page->update_cursor_time(time);
  }
}

void AnalysisScreenModel::on_playback_state(const std::string& state) {
  for (auto& page : pages_) {
    if (page->is_visible()) page->update_gauge_state(state);
  }
}

void AnalysisScreenModel::on_page_playback_state(const std::string& state) {
  if (state == "pause") {
    host_.playback_pause();
  } else if (state == "reset") {
    host_.playback_pause();
    host_.playback_reset();
  }
}

}  // namespace velquist
