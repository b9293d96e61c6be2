/*
 * Holds the logic behind the event screens: the editor's fields, the paged event list, the
 * competitors of an event, and the event screen that joins a device and asks for uploads. Replies
 * arrive through callbacks wrapped by life_.guard, and those that load data carry the generation
 * they were started with. Starting a new load raises generation_, so a late reply no longer
 * matches and is dropped. On the event screen the order is fixed: the event loads first, then its
 * owner and the user's devices, and the competitors come after the last device page.
 */
#include "views/vantri/vantri_events.h"

#include "racecalc/track/track_map.h"
#include "tracks/track_manager.h"
#include "uix/markup.h"
#include "uix/toast.h"
#include "util/log.h"
#include "vantri_api/vantri_api.h"
#include "widgets/presets/cloud_presets.h"
#include "views/vantri/event_times.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace velquist {

namespace et = event_times;

namespace vantri_events {

QString qs(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }

// A failed request in the log: its type and a short form of the results (never the request's data,
// which holds the headers).
void log_failure(const char* what, const std::string& type, const vantri::VantriResult& results) {
  vlog::error("VantriEvents: {} failed: {} {}", what, type, vantri::describe(results));
}

// Turns a text id into a number only when the whole text was read. "42" becomes 42, while "42a"
// stops after two of three characters and stays a string. Text that is no number or does not fit a
// long long throws inside and is returned unchanged, as is an id that is not a string.
Json whole_number_id(const Json& id) {
  if (id.is_string()) {
    try {
      std::size_t used = 0;
      long long n = std::stoll(id.get<std::string>(), &used);
      if (used == id.get<std::string>().size()) return n;
    } catch (const std::exception&) {
    }
  }
  return id;
}

// Sets an editor field; true when its text changed.
bool replace_text(QString& field, const QString& text) {
  if (field == text) return false;
  field = text;
  return true;
}
}  // namespace vantri_events

EventToaster app_event_toaster() {
  // The duration is ignored here; only a toaster passed in by the caller gets to use it.
  return [](const QString& text, double) { Toast::instance()->show(text); };
}

// No value for a missing manager, a null id or an id without text, so callers can show an event
// whose venue is absent or unknown.
std::optional<TrackMap> venue_track(const TrackManager* tracks, const Json& venue_id) {
  if (!tracks || venue_id.is_null()) return std::nullopt;
  const std::string id = json_id_text(venue_id);
  if (id.empty()) return std::nullopt;
  return tracks->get_track_by_id(id);
}

QVariantMap track_variant(const std::optional<TrackMap>& track) {
  if (!track) return {};
  // Goes through JSON text, since to_dict gives the program's own Json type and QML needs a
  // QVariantMap.
  return QJsonDocument::fromJson(QByteArray::fromStdString(track->to_dict().dump())).toVariant().toMap();
}

bool competitor_number_valid(const QString& text) {
  // The star lets an empty number pass, so the field is optional. "12A" passes, "12 A" does not.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]*$"));
  return re.match(text).hasMatch();
}

bool validate_date_time(const std::optional<std::string>& start, const std::optional<std::string>& end,
                        const EventToaster& toast) {
  auto s = start ? et::parse_wire(*start) : std::nullopt;
  auto e = end ? et::parse_wire(*end) : std::nullopt;
  // Strictly earlier, so equal times are refused. A time that is missing or does not parse fails
  // with the same message. Callers may dereference both arguments after true.
  if (s && e && *s < *e) return true;
  if (toast) toast(QStringLiteral("The end time must be greater than the start time"), 0);
  return false;
}

// ------------------------------------------------------------------------------------ EventEditorContent

EventEditorContent::EventEditorContent(QObject* parent) : QObject(parent) {
  track_selector_.set_multi_select(false);
  reset();
}

// Loads the selector from the editor before it is shown; save_track_selection takes the choice
// back. Leaving out the second call discards the choice, as the selector works on its own copy of
// the ids.
void EventEditorContent::prepare_track_selection() {
  track_selector_.set_track_manager(tracks_);
  track_selector_.set_selected_tracks_ids(venue_id_ ? std::vector<std::string>{*venue_id_} : std::vector<std::string>{});
}

void EventEditorContent::save_track_selection() {
  QStringList ids;
  for (const auto& id : track_selector_.selected_tracks_ids()) ids << QString::fromStdString(id);
  select_venue(ids);
}

void EventEditorContent::set_track_manager(TrackManager* tracks) {
  tracks_ = tracks;
  // A venue may have been chosen before the manager was there. Its id is kept meanwhile, and its
  // name and map are filled in now.
  update_track();
  emit changed();
}

void EventEditorContent::reset(const std::optional<QDateTime>& now) {
  const QDateTime t = now ? *now : QDateTime::currentDateTime();
  title_.clear();
  private_ = false;
  venue_id_.reset();
  track_.clear();
  venue_name_.clear();
  // Same time, one day apart, so an untouched form passes validate_date_time. At 15:45 on 05/31/25
  // the end becomes 06/01/25, 03:45 PM.
  start_time_ = end_time_ = et::time_text(t.time());
  start_date_ = et::date_text(t.date());
  end_date_ = et::date_text(t.date().addDays(1));
  emit changed();
}

void EventEditorContent::set_title(const QString& t) {
  if (vantri_events::replace_text(title_, t)) emit changed();
}

void EventEditorContent::set_start_date(const QString& t) {
  if (vantri_events::replace_text(start_date_, t)) emit changed();
}

void EventEditorContent::set_start_time(const QString& t) {
  if (vantri_events::replace_text(start_time_, t)) emit changed();
}

void EventEditorContent::set_end_date(const QString& t) {
  if (vantri_events::replace_text(end_date_, t)) emit changed();
}

void EventEditorContent::set_end_time(const QString& t) {
  if (vantri_events::replace_text(end_time_, t)) emit changed();
}

void EventEditorContent::set_private(bool p) {
  if (private_ == p) return;
  private_ = p;
  emit changed();
}

std::optional<std::string> EventEditorContent::start_datetime() const { return et::form_to_wire(start_date_, start_time_); }
std::optional<std::string> EventEditorContent::end_datetime() const { return et::form_to_wire(end_date_, end_time_); }

// Derives the map and the name from venue_id_ and tracks_. An unknown track empties both but
// leaves the id, so the venue is still sent on saving. It does not emit; the callers do that once
// their own change is complete.
void EventEditorContent::update_track() {
  std::optional<TrackMap> track;
  if (venue_id_ && tracks_) track = tracks_->get_track_by_id(*venue_id_);
  track_ = track_variant(track);
  venue_name_ = track ? QString::fromStdString(track->name).trimmed() : QString();
}

void EventEditorContent::select_venue(const QStringList& chosen_ids) {
  if (chosen_ids.isEmpty()) {
    remove_venue();
    return;
  }
  // Only the first id counts, in line with the selector's single selection.
  venue_id_ = chosen_ids.first().toStdString();
  update_track();
  emit changed();
}

void EventEditorContent::remove_venue() {
  venue_id_.reset();
  track_.clear();
  venue_name_.clear();
  emit changed();
}

QStringList EventEditorContent::selected_track_ids() const {
  return venue_id_ ? QStringList{QString::fromStdString(*venue_id_)} : QStringList{};
}

// An empty map tells the picker that the text is not a valid date, so it has no parts to start
// from.
QVariantMap EventEditorContent::date_parts(const QString& text) const {
  auto d = et::parse_date_text(text);
  if (!d) return {};
  return {{"day", d->day()}, {"month", d->month()}, {"year", d->year()}};
}

QString EventEditorContent::date_text(int year, int month, int day) const {
  QDate d(year, month, day);
  return d.isValid() ? et::date_text(d) : QString();
}

QVariantMap EventEditorContent::time_parts(const QString& text) const {
  auto t = et::parse_time_text(text);
  if (!t) return {};
  return {{"hour", t->hour()}, {"minute", t->minute()}};
}

QString EventEditorContent::time_text(int hour, int minute) const {
  QTime t(hour, minute);
  return t.isValid() ? et::time_text(t) : QString();
}

// ----------------------------------------------------------------------------------------- EventListView

EventListView::EventListView(bool is_user_events, EventToaster toast, FrameClock* clock, QObject* parent)
    : QObject(parent), user_events_(is_user_events), toast_(toast ? std::move(toast) : app_event_toaster()),
      clock_(clock) {}

EventListView::~EventListView() {
  // Cut before the aborts and cancels, so that no guarded callback runs into an object that is
  // being destroyed.
  life_.cut();
  drop_requests();
  if (scroll_check_) scroll_check_->cancel();
  if (editor_reset_) editor_reset_->cancel();
}

void EventListView::drop_requests() {
  // An abort alone is not relied on: a reply already on its way carries the old number and fails
  // the check in on_page or on_failure.
  ++generation_;
  if (request_) request_->abort();
  request_.reset();
}

void EventListView::set_suggested_event_name(const QString& name) {
  if (suggested_name_ == name) return;
  suggested_name_ = name;
  emit suggested_event_name_changed();
}

void EventListView::set_connection(std::optional<VantriConnection> connection) {
  const auto* before = connection_ ? connection_->vantri.get() : nullptr;
  const auto* after = connection ? connection->vantri.get() : nullptr;
  // Compares the API object by address, and whether there is a connection at all. Setting the same
  // one again keeps the loaded rows instead of starting over.
  if (before == after && connection_.has_value() == connection.has_value()) return;
  connection_ = std::move(connection);
  if (create_request_) create_request_->abort();
  create_request_.reset();
  reload();
}

void EventListView::set_track_manager(TrackManager* tracks) {
  if (tracks_ == tracks) return;
  tracks_ = tracks;
  editor_.set_track_manager(tracks);
  reload();
}

void EventListView::set_events_uri(const std::string& uri) {
  if (events_uri_ == uri) return;
  events_uri_ = uri;
  reload();
}

// Starts again from the first page. rows_ and events_ are emptied together because select uses a
// row number as an index into events_. next_uri_ goes too, or a scroll could append a page of the
// former list.
void EventListView::reload() {
  drop_requests();
  rows_.clear();
  events_.clear();
  next_uri_.reset();
  loading_ = false;
  no_events_ = false;
  emit rows_changed();
  emit state_changed();
  load(std::nullopt);
}

void EventListView::search(const QString& text) {
  title_filter_ = text.toStdString();
  reload();
}

void EventListView::load(const std::optional<std::string>& endpoint) {
  // The connection, the address and the track manager can arrive in any order. Each setter
  // reloads, so the last one to come starts the first request.
  if (!connection_ || events_uri_.empty() || !tracks_) return;
  loading_ = true;
  emit state_changed();
  // Both callbacks keep this number. If a request runs as 5 and the list is reloaded,
  // drop_requests makes it 6 and the new load 7, so a page for 5 is dropped.
  const int generation = ++generation_;
  vantri::ListQuery query;
  query.endpoint = endpoint ? *endpoint : events_uri_;
  query.per_page = PAGE_SIZE;
  auto on_page = life_.guard([this, generation](const vantri::VantriPagedResponse& page) { this->on_page(generation, page); });
  auto on_fail = life_.guard([this, generation](const std::string& type, const vantri::VantriResult& results,
                                                const vantri::RequestContext&) { on_failure(generation, type, results); });
  try {
    connection_->vantri->events.list(query, title_filter_, on_page, vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: events list: {}", e.what());
    loading_ = false;
    emit state_changed();
    // on_loaded is raised on an exception as well as after a page or a failure, so whoever waits
    // for the end of loading is not left waiting.
    emit on_loaded();
  }
}

void EventListView::on_page(int generation, const vantri::VantriPagedResponse& page) {
  using namespace vantri_events;
  if (generation != generation_) return;
  loading_ = false;
  const int before = rows_.size();
  std::vector<vantri::VantriEvent> events;
  try {
    events = page.items<vantri::VantriEvent>();
  } catch (const std::exception& e) {
    // A page that does not convert adds no rows, but the steps below still run, so loading ends
    // and a next address is still taken over.
    vlog::error("VantriEvents: events page of another kind: {}", e.what());
  }
  for (const auto& event : events) {
    const auto track = venue_track(tracks_, event.venue_id);
    QVariantMap row;
    row["title"] = qs(event.title);
    row["avatar_url"] = qs(event.user_avatar_url);
    row["start_time"] = et::event_date_text(event.start_time);
    row["private"] = event.is_private.value_or(false);
    row["venue_name"] = track ? QString::fromStdString(track->name).trimmed() : QString();
    row["track"] = track_variant(track);
    row["event_uri"] = QString::fromStdString(event.uri);
    row["user_uri"] = qs(event.user_uri);
    row["is_user_events"] = user_events_;
    rows_.push_back(row);
    events_.push_back(event);
  }
  // An empty address means the same as none: this was the last page. check_load_more depends on it
  // to stop.
  next_uri_ = page.next_uri && !page.next_uri->empty() ? page.next_uri : std::nullopt;
  // Empty is only reported once no page is left; a page without rows that names a next one does
  // not count.
  if (!next_uri_ && rows_.isEmpty()) no_events_ = true;
  if (user_events_) create_button_ = true;
  emit rows_changed();
  emit state_changed();
  emit on_loaded();
  // Gives the row count before and after, so the view can tell where the new rows begin. With 20
  // rows shown and 20 more arriving it sends 20 and 40.
  if (!rows_.isEmpty()) emit page_appended(before, rows_.size());
}

void EventListView::on_failure(int generation, const std::string& type, const vantri::VantriResult& results) {
  using namespace vantri_events;
  if (generation != generation_) return;
  log_failure("events list", type, results);
  loading_ = false;
  emit state_changed();
  emit on_loaded();
}

// Each scroll replaces the pending check, so only the position at which the list came to rest is
// looked at, SCROLL_SETTLE_DELAY later.
void EventListView::on_scroll(int bottom_row) {
  bottom_row_ = bottom_row;
  if (scroll_check_) scroll_check_->cancel();
  scroll_check_ = clock().schedule_once(life_.guard([this](double) { check_load_more(bottom_row_); }), SCROLL_SETTLE_DELAY);
}

void EventListView::check_load_more(int bottom_row) {
  // Rows still below the visible ones: with 20 rows and row 16 at the bottom, 3 follow. The
  // loading_ test below keeps the same page from being requested twice.
  const int following = static_cast<int>(rows_.size()) - 1 - bottom_row;
  if (following < SCROLL_LOAD_NEXT_THRESHOLD && next_uri_ && !loading_) load(next_uri_);
}

void EventListView::select(int row) {
  if (row < 0 || row >= static_cast<int>(events_.size())) return;
  emit on_event_selected(QString::fromStdString(events_[static_cast<std::size_t>(row)].uri), false);
}

void EventListView::open_editor() {
  // A reset left over from cancel_editor would otherwise empty the form just after it was opened
  // again.
  if (editor_reset_) editor_reset_->cancel();
  editor_.reset();
  editor_.set_title(suggested_name_);
  emit editor_open_requested();
}

void EventListView::cancel_editor() {
  emit editor_close_requested();
  if (editor_reset_) editor_reset_->cancel();
  // Deferred, so the fields keep their contents while the editor closes.
  editor_reset_ = clock().schedule_once(life_.guard([this](double) { editor_.reset(); }), EDITOR_RESET_DELAY);
}

// False keeps the form as it is: the times are wrong, or there is no connection. True only says
// that creation was attempted. Success comes later through on_created, which closes the editor; a
// failure shows a toast and leaves the editor open.
bool EventListView::save_editor() {
  using namespace vantri_events;
  const auto start = editor_.start_datetime(), end = editor_.end_datetime();
  if (!validate_date_time(start, end, toast_)) return false;
  if (!connection_) return false;
  std::optional<vantri::IdArg> venue;
  if (editor_.venue()) venue = Json(*editor_.venue());
  const int generation = generation_;
  auto on_created = life_.guard([this, generation](const vantri::VantriRedirect& redirect) {
    create_request_.reset();
    emit editor_close_requested();
    // The list is reloaded before the selection is announced. The true flag marks an event that
    // was just created, where select sends false.
    reload();
    (void)generation;
    emit on_event_selected(QString::fromStdString(redirect.location), true);
  });
  auto on_fail = life_.guard([this](const std::string& type, const vantri::VantriResult& results,
                                    const vantri::RequestContext&) {
    create_request_.reset();
    log_failure("event creation", type, results);
    toast_(QStringLiteral("Error creating Event - ") + QString::fromStdString(vantri::VantriAPI::extract_api_error(results)),
           0);
  });
  try {
    connection_->vantri->events.create(editor_.title().toStdString(), *start, *end, venue, editor_.is_private(),
                                       on_created, vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: event creation: {}", e.what());
    toast_(QStringLiteral("Error creating Event - ") + QString::fromUtf8(e.what()), 0);
  }
  return true;
}

// ----------------------------------------------------------------------------------- EventdeviceListView

EventdeviceListView::EventdeviceListView(QObject* parent) : QObject(parent) {}

EventdeviceListView::~EventdeviceListView() {
  life_.cut();
  if (request_) request_->abort();
}

void EventdeviceListView::set_loading(bool on) {
  if (loading_ == on) return;
  loading_ = on;
  emit state_changed();
}

// The list needs both a connection and an event. Each setter reloads, and reload stays idle until
// the two are there.
void EventdeviceListView::set_connection(std::optional<VantriConnection> connection) {
  connection_ = std::move(connection);
  reload();
}

void EventdeviceListView::set_event(std::optional<vantri::VantriEvent> event) {
  event_ = std::move(event);
  reload();
}

// Empties the list and shows it as loading without sending anything. EventScreen uses it while the
// event itself is on its way; the set_event that follows ends the busy state or starts the real
// load.
void EventdeviceListView::clear_busy() {
  ++generation_;
  if (request_) request_->abort();
  rows_.clear();
  eventdevices_.clear();
  emit rows_changed();
  set_loading(true);
}

void EventdeviceListView::reload() {
  const int generation = ++generation_;
  if (request_) request_->abort();
  rows_.clear();
  eventdevices_.clear();
  user_devices_.clear();
  user_device_ids_.clear();
  emit rows_changed();
  if (!connection_ || !event_) {
    set_loading(false);
    return;
  }
  set_loading(true);
  load_user_devices(generation, std::nullopt);
}

// Fetches the user's devices page by page, then starts the competitor list. The order matters:
// load_eventdevices marks the user's own entries by looking into user_device_ids_, which must be
// complete by then.
void EventdeviceListView::load_user_devices(int generation, const std::optional<std::string>& endpoint) {
  using namespace vantri_events;
  vantri::ListQuery query;
  query.endpoint = endpoint ? *endpoint : connection_->account.devices_uri;
  if (query.endpoint->empty()) query.endpoint.reset();
  auto on_page = life_.guard([this, generation](const vantri::VantriPagedResponse& page) {
    if (generation != generation_) return;
    try {
      for (const auto& d : page.items<vantri::VantriDevice>()) {
        user_devices_.push_back(d);
        // Kept in the same text form that load_eventdevices uses for its comparison.
        user_device_ids_.push_back(json_id_text(d.device_id));
      }
    } catch (const std::exception& e) {
      vlog::error("VantriEvents: devices page of another kind: {}", e.what());
    }
    // Every page: the user's entries further down the competitor list are marked too.
    if (page.next_uri && !page.next_uri->empty()) {
      // The next page runs under the same generation, so one reload stops the whole chain.
      load_user_devices(generation, page.next_uri);
      return;
    }
    emit user_devices_loaded(true);
    load_eventdevices(generation, std::nullopt);
  });
  auto on_fail = life_.guard([this, generation](const std::string& type, const vantri::VantriResult& results,
                                                const vantri::RequestContext&) {
    if (generation != generation_) return;
    log_failure("user devices", type, results);
    // Devices from earlier pages are thrown away, so the listener does not get a partial list. The
    // competitors are not loaded in this case.
    user_devices_.clear();
    user_device_ids_.clear();
    set_loading(false);
    emit user_devices_loaded(false);
  });
  try {
    request_ = vantri::make_devices_get(connection_->vantri->token(), query, on_page, vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: user devices: {}", e.what());
    set_loading(false);
    emit user_devices_loaded(false);
  }
}

void EventdeviceListView::load_eventdevices(int generation, const std::optional<std::string>& endpoint) {
  using namespace vantri_events;
  if (!connection_ || !event_) return;
  vantri::ListQuery query;
  std::optional<vantri::IdArg> event_id;
  // A next page's address comes first, then the event's own devices address. Only when both are
  // missing is the event id passed instead.
  if (endpoint) {
    query.endpoint = endpoint;
  } else if (event_->devices_uri && !event_->devices_uri->empty()) {
    query.endpoint = event_->devices_uri;
  } else {
    event_id = event_->event_id;
  }
  auto on_page = life_.guard([this, generation](const vantri::VantriPagedResponse& page) {
    if (generation != generation_) return;
    try {
      for (const auto& ed : page.items<vantri::VantriEventDevice>()) {
        const std::string id = json_id_text(ed.device_id);
        // An entry without an id is not taken for the user's, even if one of the user's devices
        // has no id either.
        const bool mine = !id.empty() && std::find(user_device_ids_.begin(), user_device_ids_.end(), id) != user_device_ids_.end();
        QVariantMap row;
        row["name"] = qs(ed.name);
        row["user_avatar_url"] = qs(ed.avatar_url);
        row["is_user_device"] = mine;
        rows_.push_back(row);
        eventdevices_.push_back(ed);
      }
    } catch (const std::exception& e) {
      vlog::error("VantriEvents: event devices page of another kind: {}", e.what());
    }
    emit rows_changed();
    set_loading(false);
    // Further pages follow without any scrolling. The first rows are already shown and the busy
    // state is over.
    if (page.next_uri && !page.next_uri->empty()) load_eventdevices(generation, page.next_uri);
  });
  auto on_fail = life_.guard([this, generation](const std::string& type, const vantri::VantriResult& results,
                                                const vantri::RequestContext&) {
    if (generation != generation_) return;
    log_failure("event devices", type, results);
    set_loading(false);
  });
  try {
    request_ = vantri::make_eventdevices_get(connection_->vantri->token(), query, event_id, on_page,
                                             vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: event devices: {}", e.what());
    set_loading(false);
  }
}

// ------------------------------------------------------------------------------------------- EventScreen

EventScreen::EventScreen(EventToaster toast, QObject* parent)
    : QObject(parent), toast_(toast ? std::move(toast) : app_event_toaster()) {
  connect(&competitors_, &EventdeviceListView::user_devices_loaded, this, [this](bool ok) {
    // On failure the copy becomes empty, so save_join then refuses every index.
    user_devices_ = ok ? competitors_.user_devices() : std::vector<vantri::VantriDevice>{};
    emit user_devices_changed();
    if (!ok) toast_(QStringLiteral("There was an error loading your devices"), 0);
  });
}

EventScreen::~EventScreen() {
  life_.cut();
  for (auto* r : {&request_, &owner_request_, &join_request_})
    if (*r) (*r)->abort();
}

QStringList EventScreen::user_device_names() const {
  using namespace vantri_events;
  QStringList names;
  for (const auto& d : user_devices_) names << qs(d.name);
  return names;
}

// Turning it on also wipes the previous event's texts and competitors, so they are not seen under
// the new one. Turning it off only signals, and the reply handlers set loading_ directly to emit
// once their fields are filled.
void EventScreen::set_loading(bool on) {
  loading_ = on;
  if (on) {
    event_name_.clear();
    event_date_.clear();
    venue_name_.clear();
    track_.clear();
    competitors_.clear_busy();
  }
  emit state_changed();
}

void EventScreen::set_connection(std::optional<VantriConnection> connection) {
  const auto* before = connection_ ? connection_->vantri.get() : nullptr;
  const auto* after = connection ? connection->vantri.get() : nullptr;
  if (before == after) return;
  connection_ = std::move(connection);
  // Raised before the aborts, so replies that belong to the former connection are ignored.
  // event_uri_ stays, and load_event below fetches the same event again for the new connection.
  ++generation_;
  for (auto* r : {&request_, &owner_request_, &join_request_})
    if (*r) (*r)->abort();
  event_.reset();
  image_url_.clear();
  user_devices_.clear();
  emit user_devices_changed();
  competitors_.set_connection(connection_);
  competitors_.set_event(std::nullopt);
  if (!connection_) {
    // Logged out: nothing of the previous user stays on the screen.
    set_loading(false);
    event_name_.clear();
    event_date_.clear();
    venue_name_.clear();
    track_.clear();
    emit state_changed();
    return;
  }
  load_event();
}

void EventScreen::set_event_uri(const std::string& uri) {
  // The same address is skipped while its event is shown or loading. After a failure it passes,
  // which makes choosing the event again a retry.
  if (uri == event_uri_ && !failed_ && (event_ || loading_)) return;
  event_uri_ = uri;
  load_event();
}

void EventScreen::load_event() {
  using namespace vantri_events;
  if (!connection_ || event_uri_.empty()) return;
  const int generation = ++generation_;
  if (request_) request_->abort();
  failed_ = false;
  event_.reset();
  set_loading(true);
  auto on_event = life_.guard([this, generation](const vantri::VantriEvent& event) {
    if (generation != generation_) return;
    request_.reset();
    loading_ = false;
    apply_event(event);
  });
  auto on_fail = life_.guard([this, generation](const std::string& type, const vantri::VantriResult& results,
                                                const vantri::RequestContext&) {
    if (generation != generation_) return;
    request_.reset();
    log_failure("event", type, results);
    // Not left spinning: the error shows, and choosing the event again tries again.
    failed_ = true;
    loading_ = false;
    competitors_.set_event(std::nullopt);
    emit state_changed();
    toast_(QStringLiteral("Error loading Event - ") + QString::fromStdString(vantri::VantriAPI::extract_api_error(results)), 0);
  });
  try {
    request_ = vantri::make_event_get(connection_->vantri->token(), event_uri_, {}, on_event,
                                      vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: event: {}", e.what());
    failed_ = true;
    loading_ = false;
    emit state_changed();
  }
}

void EventScreen::apply_event(const vantri::VantriEvent& event) {
  using namespace vantri_events;
  event_ = event;
  event_name_ = qs(event.title);
  const auto track = venue_track(tracks_, event.venue_id);
  track_ = track_variant(track);
  venue_name_ = track ? QString::fromStdString(track->name).trimmed() : QString();
  event_date_ = et::event_date_text(event.start_time);
  emit state_changed();
  // The owner's picture is an extra with a request of its own; a failure there is only logged and
  // leaves the event on the screen.
  if (event.user_uri) load_owner(*event.user_uri);
  competitors_.set_event(event);
}

void EventScreen::load_owner(const std::string& user_uri) {
  using namespace vantri_events;
  // Cleared at once, so the former owner's picture does not stand beside the new event.
  image_url_.clear();
  emit state_changed();
  if (owner_request_) owner_request_->abort();
  // Read without raising it: the owner belongs to the current event load, and a new load makes
  // this number stale.
  const int generation = generation_;
  auto on_user = life_.guard([this, generation](const vantri::VantriUser& user) {
    if (generation != generation_) return;
    image_url_ = QString::fromStdString(user.profile_image_url);
    emit state_changed();
  });
  auto on_fail = life_.guard([](const std::string& type, const vantri::VantriResult& results, const vantri::RequestContext&) {
    log_failure("event owner", type, results);
  });
  try {
    owner_request_ = vantri::make_user_get(connection_->vantri->token(), user_uri, false, std::nullopt, on_user,
                                           vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: event owner: {}", e.what());
  }
}

void EventScreen::on_parent_dialog_open() {
  if (auto_show_) emit join_dialog_requested();
}

// Checks the device and the competitor number before anything is sent, each with its own toast.
// True only says that the join was attempted; the outcome arrives in the callbacks. device_index
// follows the order of user_device_names.
bool EventScreen::save_join(int device_index, const QString& custom_name, const QString& comp_number) {
  using namespace vantri_events;
  if (device_index < 0 || device_index >= static_cast<int>(user_devices_.size())) {
    toast_(QStringLiteral("You need to choose a device"), 0);
    return false;
  }
  if (!competitor_number_valid(comp_number)) {
    toast_(QStringLiteral("Only alphanumerics without spaces are accepted for the competitor number"), 0);
    return false;
  }
  if (!connection_ || !event_) return false;
  // A copy, because user_devices_ may be replaced before the reply arrives.
  const vantri::VantriDevice device = user_devices_[static_cast<std::size_t>(device_index)];
  const QString name = custom_name.isEmpty() ? qs(device.name) : custom_name;
  const int generation = generation_;
  auto on_created = life_.guard([this, generation, device, name](const vantri::VantriRedirect&) {
    // The user has moved on to another event or connection, so neither the reload nor the upload
    // question applies any more.
    if (generation != generation_) return;
    join_request_.reset();
    competitors_.reload();
    emit join_dialog_close_requested();
    upload_to_eventdevice(device.device_id, name);
  });
  auto on_fail = life_.guard([this](const std::string& type, const vantri::VantriResult& results, const vantri::RequestContext&) {
    join_request_.reset();
    log_failure("joining the event", type, results);
    toast_(QStringLiteral("Error: ") + QString::fromStdString(vantri::VantriAPI::extract_api_error(results)),
           JOIN_ERROR_TOAST_SECONDS);
  });
  try {
    join_request_ = vantri::make_eventdevice_create(connection_->vantri->token(), event_->event_id,
                                                    whole_number_id(device.device_id), name.toStdString(),
                                                    comp_number.toStdString(), on_created,
                                                    vantri::RequestCallbacks{on_fail, {}, {}});
  } catch (const std::exception& e) {
    vlog::error("VantriEvents: joining the event: {}", e.what());
    toast_(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), JOIN_ERROR_TOAST_SECONDS);
  }
  return true;
}

void EventScreen::select_competitor(int row) {
  using namespace vantri_events;
  const auto& rows = competitors_.rows();
  const auto& eds = competitors_.eventdevices();
  // Checked against both lists, as the flag is read from one and the device from the other. A
  // competitor that is not the user's own is ignored.
  if (row < 0 || row >= rows.size() || row >= static_cast<int>(eds.size())) return;
  if (!rows[row].toMap().value("is_user_device").toBool()) return;
  const auto& ed = eds[static_cast<std::size_t>(row)];
  upload_to_eventdevice(ed.device_id, qs(ed.name));
}

// First half of a two-step exchange: it remembers the device and asks, and confirm_upload reads
// the device back. Both names are escaped so that brackets in them show as text and are not read
// as markup.
void EventScreen::upload_to_eventdevice(const Json& device_id, const QString& device_name) {
  prompt_device_id_ = device_id;
  const QString text = QStringLiteral("[b]Event:[/b]\n") + escape_markup(event_name_) + QStringLiteral("\n\n[b]Device:[/b]\n") +
                       escape_markup(device_name);
  emit upload_prompt_requested(text);
}

void EventScreen::confirm_upload() {
  // Nothing is sent without an event or before a prompt has set the device id.
  if (!event_ || prompt_device_id_.is_null()) return;
  // Integer ids stay numbers and others travel as text, so 42 arrives as a number and "a42" as a
  // string.
  const auto to_variant = [](const Json& j) -> QVariant {
    if (j.is_number_integer()) return QVariant::fromValue<qlonglong>(j.get<long long>());
    return QString::fromStdString(json_id_text(j));
  };
  emit on_eventdevice_selected(to_variant(event_->event_id), to_variant(prompt_device_id_));
}

}  // namespace velquist
