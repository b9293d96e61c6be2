/*
 * Holds the sessions picked for analysis and the laps checked in them, and keeps a copy of both in
 * the user preferences. init_view parses the stored text and replays it in timed clock steps
 * through append_session and select_lap. A user's check runs through set_row_checked, set_active
 * and on_row_selected, while deselections by program and removed items meet in deselect. sessions_
 * and items_ grow and shrink together; selected_ holds the chosen laps, which the rows show
 * through their active flags. Adding, removing, selecting and deselecting restart one delayed
 * save, which writes selection_text.
 */
#include "analysis/session_list_model.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "util/json.h"
#include "util/log.h"
#include "util/viewutils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {

namespace {

constexpr const char* kMissingParts = "SessionListView: init_view failed, missing settings or datastore object";

// A stored lap number as the whole number it keys (3.0 from a REAL column is lap 3).
std::optional<long long> lap_number(const Json& value) { return json::as_whole(value); }

// Accepts 1 to 18 decimal digits, so a sign, a blank or a point is refused. The largest
// std::int64_t has 19 digits, so stoll cannot overflow here: "12" gives 12, "-1" gives nothing.
std::optional<std::int64_t> session_key(const std::string& key) {
  if (key.empty() || key.size() > 18 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoll(key);
}

}  // namespace

std::string SessionLapRow::label() const {
  return std::to_string(ref.lap()) + " :: " + format_laptime(lap_time).toStdString() + (partial ? " (partial)" : "");
}

std::vector<SourceRef> SessionListItem::get_all_laps() const {
  std::vector<SourceRef> out;
  for (const auto& row : rows) out.push_back(row.ref);
  return out;
}

// The lifeline is cut first because the notifications queued for the next frame have no handle
// here that could cancel them. A pending save is written through settings, so that object must
// outlive the model.
SessionListModel::~SessionListModel() {
  lifeline_.cut();
  // A selection made just before the quit is kept: its save was put off and the frame clock has stopped.
  if (save_event_) {
    save_event_->cancel();
    save();
  }
  for (auto& e : restore_events_) e->cancel();
}

void SessionListModel::show_status(const std::string& text) {
  if (started_ || message_ == text) return;
  message_ = text;
  changed();
}

void SessionListModel::init_view() {
  if (!datastore || !settings) {
    vlog::error("{}", kMissingParts);
    throw std::runtime_error(kMissingParts);
  }
  // From here on show_status is ignored, and update_message replaces its text with EMPTY_MESSAGE
  // until the first session is restored.
  started_ = true;
  update_message();
  changed();
  // An unreadable selection is taken as empty; the next save replaces it.
  Json stored;
  const std::string text = settings->userPrefs().get_pref(PREFS_SECTION, PREFS_OPTION, "{\"sessions\":{}}");
  try {
    stored = json::parse_lenient(text);
    if (!stored.is_object() || !stored.contains("sessions") || !stored["sessions"].is_object()) {
      throw std::runtime_error("no \"sessions\" object");
    }
  } catch (const std::exception& e) {
    vlog::error("SessionListView: the stored selection is not readable, starting empty: {}", e.what());
    stored = Json{{"sessions", Json::object()}};
  }

  std::vector<Session> kept;
  std::vector<std::pair<std::int64_t, long long>> laps;
  for (const auto& [key, entry] : stored["sessions"].items()) {
    const auto id = session_key(key);
    if (!id) {
      vlog::warning("SessionListView: dropping a stored session that is no session id: {}", key);
      continue;
    }
    const auto session = datastore->get_session_by_id(*id);
    // A session the store no longer has is dropped, and the save scheduled below then removes it
    // from the preference too.
    if (!session) continue;
    kept.push_back(*session);
    // The session is already kept at this point: an entry without a readable lap list still lists
    // its session, with nothing selected.
    if (!entry.is_object() || !entry.contains("selected_laps") || !entry["selected_laps"].is_array()) continue;
    for (const auto& lap : entry["selected_laps"]) {
      const auto n = lap_number(lap);
      // The limit counts over all sessions together, so laps beyond the first four read are
      // dropped here and the restore raises no toast for them.
      if (n && laps.size() < MAX_SELECTED_LAPS) laps.emplace_back(*id, *n);
    }
  }

  // Needed when nothing is restored, since no append_session would then schedule the save that
  // replaces unreadable or outdated text. Otherwise the restore steps keep pushing it back, as
  // they come 0.1 s apart and the delay is 1 s.
  schedule_save();
  restoring_ = true;
  auto& clock = frame_clock();
  // Sessions come first, then laps, because select_lap does nothing until a row shows the lap.
  // With two sessions and one lap the steps run at 0.1, 0.2 and 0.3 s, and the closing step at 0.4
  // s.
  double at = RESTORE_STEP;
  for (const auto& session : kept) {
    restore_events_.push_back(
        clock.schedule_once(lifeline_.guard([this, session](double) { append_session(session); }), at));
    at += RESTORE_STEP;
  }
  for (const auto& [id, lap] : laps) {
    restore_events_.push_back(
        clock.schedule_once(lifeline_.guard([this, id = id, lap = lap](double) { select_lap(id, lap, true); }), at));
    at += RESTORE_STEP;
  }
  // The closing step runs for an empty selection as well, so on_sessions_loaded is raised after
  // every completed restore.
  restore_events_.push_back(clock.schedule_once(lifeline_.guard([this](double) {
                                                  restoring_ = false;
                                                  restore_events_.clear();
                                                  on_sessions_loaded.notify(sessions_);
                                                  update_message();
                                                  changed();
                                                }),
                                                at));
}

// A session without cached laps is still listed, with no rows. The returned reference points into
// items_ and is good only until the next item is added or removed.
SessionListItem& SessionListModel::append_session(const Session& session) {
  sessions_.push_back(session);
  SessionListItem item;
  item.id = next_item_id_++;
  item.session = session;
  std::optional<LapMap> laps;
  if (datastore) laps = datastore->get_cached_session_laps(session.session_id);
  if (laps) {
    for (const auto& [number, lap] : *laps) {
      SessionLapRow row{SourceRef(number, session.session_id), lap.lap_time, false, lap.partial};
      // A session may be listed a second time while its laps are selected; the new rows then come
      // up checked.
      row.active = std::any_of(selected_.begin(), selected_.end(), [&](const Selected& s) { return s.ref == row.ref; });
      item.rows.push_back(std::move(row));
    }
  }
  items_.push_back(std::move(item));
  schedule_save();
  update_message();
  changed();
  return items_.back();
}

// The pointer leads into the item's own rows, so it must not be kept across a change to items_ or
// to those rows.
SessionLapRow* SessionListModel::find_row(const SourceRef& ref, int* item_id) {
  // The row last created for the lap: the latest item that shows it.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    for (auto& row : it->rows) {
      if (row.ref == ref) {
        if (item_id) *item_id = it->id;
        return &row;
      }
    }
  }
  return nullptr;
}

// An item id or row index that no longer exists is ignored, so a late event from the view does no
// harm.
void SessionListModel::set_row_checked(int item_id, std::size_t row, bool checked) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const SessionListItem& i) { return i.id == item_id; });
  if (it == items_.end() || row >= it->rows.size()) return;
  set_active(*it, row, checked);
}

// An unchanged flag ends here without an event. The flag is set before on_row_selected runs,
// because a refused check is undone from inside that call and must find the row active.
void SessionListModel::set_active(SessionListItem& item, std::size_t row, bool active) {
  if (item.rows[row].active == active) return;
  item.rows[row].active = active;
  on_row_selected(item.rows[row].ref, item.id, row, active);
}

void SessionListModel::on_row_selected(const SourceRef& ref, int item_id, std::size_t row, bool checked) {
  auto is_selected = [&] {
    return std::any_of(selected_.begin(), selected_.end(), [&](const Selected& s) { return s.ref == ref; });
  };
  if (checked) {
    if (!is_selected() && selected_.size() >= MAX_SELECTED_LAPS) {
      // With four laps selected, checking a fifth shows the toast and unchecks the row. That
      // nested call erases nothing from selected_, and listeners get (ref, false) on the next
      // frame, never a true.
      toast(MAX_LAPS_TOAST);
      // Unchecking arrives as the deselection of a lap that was never selected.
      set_row_checked(item_id, row, false);
      changed();
      return;
    }
    if (!is_selected()) selected_.push_back({ref});
  } else {
    std::erase_if(selected_, [&](const Selected& s) { return s.ref == ref; });
  }
  // Listeners are called a frame later, outside the handling of the check; ref and checked are
  // captured by value for that reason.
  frame_clock().next_frame(lifeline_.guard([this, ref, checked](double) { on_lap_selection.notify(ref, checked); }));
  schedule_save();
  changed();
}

void SessionListModel::select_lap(std::int64_t session_id, long long lap, bool selected) {
  const SourceRef ref(lap, session_id);
  int item_id = 0;
  SessionLapRow* row = find_row(ref, &item_id);
  if (!row) return;
  if (!selected) {
    deselect({ref});
    return;
  }
  auto item = std::find_if(items_.begin(), items_.end(), [&](const SessionListItem& i) { return i.id == item_id; });
  // find_row returned the row and the id of the same item, so the pointer difference is the row's
  // index in it.
  const std::size_t index = static_cast<std::size_t>(row - item->rows.data());
  set_active(*item, index, true);
  // A refused check (four selected already) selects nothing.
  if (!item->rows[index].active) return;
  // Listeners hear of the selection at once. When set_active has just changed the row,
  // on_row_selected has also queued the same notice for the next frame, so they can receive it
  // twice.
  on_lap_selection.notify(ref, true);
  if (std::none_of(selected_.begin(), selected_.end(), [&](const Selected& s) { return s.ref == ref; })) {
    selected_.push_back({ref});
  }
  schedule_save();
  changed();
}

// Laps that are not selected are skipped without a notice. The rows are searched in all items,
// since a session listed twice shows the same lap twice.
void SessionListModel::deselect(const std::vector<SourceRef>& refs) {
  for (const auto& ref : refs) {
    if (std::none_of(selected_.begin(), selected_.end(), [&](const Selected& s) { return s.ref == ref; })) continue;
    // The rows are unchecked without their own event: this call reports the deselection.
    for (auto& item : items_) {
      for (auto& row : item.rows) {
        if (row.ref == ref) row.active = false;
      }
    }
    std::erase_if(selected_, [&](const Selected& s) { return s.ref == ref; });
    on_lap_selection.notify(ref, false);
  }
  schedule_save();
  changed();
}

void SessionListModel::remove_item(int item_id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const SessionListItem& i) { return i.id == item_id; });
  if (it != items_.end()) remove_item_at(static_cast<std::size_t>(it - items_.begin()));
}

void SessionListModel::remove_item_at(std::size_t index) {
  // A copy, because the erase below destroys the original while its laps and session id are still
  // needed.
  const SessionListItem item = items_[index];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  deselect(item.get_all_laps());
  const auto session = std::find_if(sessions_.begin(), sessions_.end(),
                                     [&](const Session& s) { return s.session_id == item.session.session_id; });
  // One entry goes per removed item, so a session listed twice stays in sessions_ once and both
  // lists keep the same length.
  if (session != sessions_.end()) sessions_.erase(session);
  update_message();
  schedule_save();
  changed();
}

void SessionListModel::edit_item(int item_id) {
  const SessionListItem* it = item(item_id);
  if (!it || !datastore) return;
  if (const auto fresh = datastore->get_session_by_id(it->session.session_id)) on_edit_session.notify(*fresh);
}

// Expanding item 2 collapses the rest; collapsing item 2 leaves the others as they are.
void SessionListModel::set_collapsed(int item_id, bool collapsed) {
  for (auto& i : items_) {
    if (i.id == item_id) {
      i.collapsed = collapsed;
    } else if (!collapsed) {
      i.collapsed = true;  // one item is expanded at a time
    }
  }
  changed();
}

// No save is scheduled, because the stored text holds session ids and lap numbers but no names.
void SessionListModel::update_session(const Session& session) {
  for (auto& i : items_) {
    if (i.session.session_id == session.session_id) i.session.name = session.name;
  }
  for (auto& s : sessions_) {
    if (s.session_id == session.session_id) s = session;
  }
  changed();
}

bool SessionListModel::session_deleted(const Session& session) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const SessionListItem& i) { return i.session.session_id == session.session_id; });
  if (it == items_.end()) return false;
  remove_item_at(static_cast<std::size_t>(it - items_.begin()));
  return true;
}

// The removal deselects the session's laps and tells the listeners. The session returns at the end
// of the list, collapsed and under a new item id, so ids held from before no longer find it.
void SessionListModel::reload_session(const Session& session) {
  if (session_deleted(session)) append_session(session);
}

std::vector<SourceRef> SessionListModel::get_selected_laps() const {
  std::vector<SourceRef> out;
  for (const auto& s : selected_) out.push_back(s.ref);
  return out;
}

const SessionListItem* SessionListModel::item(int item_id) const {
  for (const auto& i : items_) {
    if (i.id == item_id) return &i;
  }
  return nullptr;
}

// With three sessions, titles of 40, rows of 30 and five rows expanded this gives 3 * 40 + (5 + 1)
// * 30 = 300; with nothing expanded, 120 + 2 * 30 = 180.
double SessionListModel::accordion_height(double title_height, double row_height) const {
  std::size_t rows = 0;
  for (const auto& i : items_) {
    if (!i.collapsed) rows = i.rows.size();
  }
  return title_height * static_cast<double>(sessions_.size()) +
         static_cast<double>(std::max<std::size_t>(rows, 1) + 1) * row_height;
}

void SessionListModel::update_message() {
  message_ = sessions_.empty() ? EMPTY_MESSAGE : std::string();
}

// Each call restarts the delay: changes at 0, 0.4 and 0.9 s lead to one write at 1.9 s.
void SessionListModel::schedule_save() {
  if (save_event_) save_event_->cancel();
  save_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) {
    // Cleared first, because the destructor takes a set save_event_ to mean that a save is still
    // owed.
    save_event_.reset();
    save();
  }), SAVE_DELAY);
}

std::string SessionListModel::selection_text() const {
  // Compact but for one blank after each comma and colon; sessions in list order, laps as integers.
  std::string out = "{\"sessions\": {";
  std::vector<std::int64_t> written;
  bool first = true;
  for (const auto& s : sessions_) {
    // A session listed twice is written once, as its id is a key of the JSON object.
    if (std::find(written.begin(), written.end(), s.session_id) != written.end()) continue;
    written.push_back(s.session_id);
    out += first ? "" : ", ";
    first = false;
    out += "\"" + std::to_string(s.session_id) + "\": {\"selected_laps\": [";
    bool first_lap = true;
    // Laps keep the order of selection: lap 3 and then lap 1 of session 12 give "12":
    // {"selected_laps": [3, 1]}. A session without selected laps gets an empty list, which keeps
    // it listed after a restart.
    for (const auto& sel : selected_) {
      if (sel.ref.session_id() != s.session_id) continue;
      out += (first_lap ? "" : ", ") + std::to_string(sel.ref.lap());
      first_lap = false;
    }
    out += "]}";
  }
  return out + "}}";
}

void SessionListModel::save() {
  if (!settings) return;
  const std::string text = selection_text();
  settings->userPrefs().set_pref(PREFS_SECTION, PREFS_OPTION, text);
  settings->userPrefs().save();
  vlog::debug("SessionListView: saved selection: {}", text);
}

}  // namespace velquist
