#pragma once
// The sessions chosen for analysis and their laps, as the laps fly-in of the analysis screen lists them:
// one item per chosen session with a check row per lap; checking a lap selects it for every analysis page,
// four at most. The chosen sessions and the selected laps survive a restart in the preference
// analysis_preferences/selected_sessions_laps, written 1 s after the last change as
//   {"sessions": {"12": {"selected_laps": [1, 3]}, "14": {"selected_laps": []}}}
// Lists come from the store's lap table; the model never changes the store. GUI thread only; every
// restore step and every save runs from the frame clock. The QML list draws this model.
#include "channel/source_ref.h"
#include "datastore/datastore.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/listeners.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class CachingAnalysisDatastore;
class SystemSettings;

struct SessionLapRow {
  SourceRef ref;
  std::optional<double> lap_time;  // minutes
  bool active = false;             // checked
  // The recording began after the lap's line: its time covers more than its samples.
  bool partial = false;
  // "<lap> :: <lap time>", with " (partial)" after the time of a partial lap.
  std::string label() const;
};

// One listed session: the session's record and its lap rows.
struct SessionListItem {
  int id = 0;  // unique for the life of the model
  Session session;
  std::vector<SessionLapRow> rows;  // empty: the item shows "No Laps"
  bool collapsed = true;
  // A SourceRef(lap, session id) per row.
  std::vector<SourceRef> get_all_laps() const;
  std::size_t item_count() const { return rows.size(); }
};

class SessionListModel {
 public:
  static constexpr std::size_t MAX_SELECTED_LAPS = 4;
  static constexpr double SAVE_DELAY = 1.0;
  static constexpr double RESTORE_STEP = 0.1;
  static inline const std::string PREFS_SECTION = "analysis_preferences";
  static inline const std::string PREFS_OPTION = "selected_sessions_laps";
  static inline const std::string MAX_LAPS_TOAST = "Max laps selected";
  static inline const std::string EMPTY_MESSAGE = "Press (+) to\nadd a session";

  SessionListModel() = default;
  ~SessionListModel();
  SessionListModel(const SessionListModel&) = delete;
  SessionListModel& operator=(const SessionListModel&) = delete;

  // Set by the screen before init_view.
  CachingAnalysisDatastore* datastore = nullptr;
  SystemSettings* settings = nullptr;
  // Shows a short message (the screen's toast).
  std::function<void(const std::string&)> toast = [](const std::string&) {};

  ListenerList<const SourceRef&, bool> on_lap_selection{"SessionListModel"};
  ListenerList<const std::vector<Session>&> on_sessions_loaded{"SessionListModel"};
  ListenerList<const Session&> on_edit_session{"SessionListModel"};
  // The items, rows or message changed: the view redraws.
  ListenerList<> on_changed{"SessionListModel"};

  // Restores the list from the preference; throws std::runtime_error without datastore or settings.
  void init_view();
  // Lists the session at the end (again when it is listed already); returns the new item.
  SessionListItem& append_session(const Session& session);
  // Selects a lap by program; nothing when no row shows it.
  void select_lap(std::int64_t session_id, long long lap, bool selected);
  // A user's check or uncheck of a row.
  void set_row_checked(int item_id, std::size_t row, bool checked);
  // The remove button of an item.
  void remove_item(int item_id);
  // The edit button: raises on_edit_session with the session read again from the store.
  void edit_item(int item_id);
  // Expands (collapsing the others) or collapses an item.
  void set_collapsed(int item_id, bool collapsed);

  void update_session(const Session& session);
  // Whether the session was listed; it no longer is.
  bool session_deleted(const Session& session);
  // Lists the session afresh (its laps, none selected) when it is listed.
  void reload_session(const Session& session);

  std::vector<SourceRef> get_selected_laps() const;
  std::size_t selected_count() const { return selected_.size(); }
  std::size_t session_count() const { return sessions_.size(); }
  const std::vector<Session>& sessions() const { return sessions_; }
  const std::vector<SessionListItem>& items() const { return items_; }
  const SessionListItem* item(int item_id) const;
  // EMPTY_MESSAGE while no session is listed, empty while one is; before init_view, what show_status said.
  const std::string& message() const { return message_; }
  // Before init_view, while the store opens: what the list says instead of offering to add a session.
  void show_status(const std::string& text);
  // Title bars of every item plus the rows of the expanded one (at least one) and one more row.
  double accordion_height(double title_height, double row_height) const;
  bool restoring() const { return restoring_; }

  // The preference's text for the current list.
  std::string selection_text() const;

 private:
  struct Selected {
    SourceRef ref;
  };
  SessionLapRow* find_row(const SourceRef& ref, int* item_id = nullptr);
  void set_active(SessionListItem& item, std::size_t row, bool active);
  void on_row_selected(const SourceRef& ref, int item_id, std::size_t row, bool checked);
  void deselect(const std::vector<SourceRef>& refs);
  void remove_item_at(std::size_t index);
  void schedule_save();
  void save();
  void update_message();
  void changed() { on_changed.notify(); }

  std::vector<Session> sessions_;
  std::vector<SessionListItem> items_;
  std::vector<Selected> selected_;  // in selection order
  std::string message_;
  bool started_ = false;  // init_view was called
  int next_item_id_ = 1;
  bool restoring_ = false;
  ClockEventPtr save_event_;
  std::vector<ClockEventPtr> restore_events_;
  Lifeline lifeline_;
};

}  // namespace velquist
