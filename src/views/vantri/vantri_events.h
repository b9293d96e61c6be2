#pragma once
// Cloud events for a session upload: the paged list of events (the user's own, where an event can be
// created, or everybody's), the form of a new event, and the screen of one event with its competitors
// (event devices), where the user joins one of their registered devices and picks the upload target.
// The logic lives here; EventListView.qml, EventEditorContent.qml, EventScreen.qml and their rows draw
// it. Everything runs on the GUI thread; answers of requests made for an earlier login, address or
// reload are dropped.
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_account.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/types/vantri_response.h"
#include "widgets/tracks/tracks_browser.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class TrackManager;
class TrackMap;
namespace vantri {
class VantriAPI;
}

// The login the event views work with: the facade (which carries the token) and its account.
struct VantriConnection {
  std::shared_ptr<vantri::VantriAPI> vantri;
  vantri::VantriAccount account;
};

using EventToaster = std::function<void(const QString& text, double seconds)>;
// The application's toast (the duration is the toast's own).
EventToaster app_event_toaster();

// The track of the catalogue whose id is the venue id (a number or text), if any.
std::optional<TrackMap> venue_track(const TrackManager* tracks, const Json& venue_id);
QVariantMap track_variant(const std::optional<TrackMap>& track);

// The competitor number: ASCII letters and digits only, possibly empty.
bool competitor_number_valid(const QString& text);

// The form behind "Create Event": title, private flag, start and end as date and time texts, the venue.
class EventEditorContent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the event list")
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY changed)
  Q_PROPERTY(bool is_private READ is_private WRITE set_private NOTIFY changed)
  Q_PROPERTY(QString start_date READ start_date WRITE set_start_date NOTIFY changed)
  Q_PROPERTY(QString start_time READ start_time WRITE set_start_time NOTIFY changed)
  Q_PROPERTY(QString end_date READ end_date WRITE set_end_date NOTIFY changed)
  Q_PROPERTY(QString end_time READ end_time WRITE set_end_time NOTIFY changed)
  Q_PROPERTY(QString venue_id READ venue_id NOTIFY changed)
  Q_PROPERTY(QVariantMap track READ track NOTIFY changed)
  Q_PROPERTY(QString venue_name READ venue_name NOTIFY changed)
  // The single-selection track browser of the dialog "Select Track".
  Q_PROPERTY(velquist::TracksBrowser* track_selector READ track_selector CONSTANT)

 public:
  explicit EventEditorContent(QObject* parent = nullptr);

  void set_track_manager(TrackManager* tracks);
  TrackManager* track_manager() const { return tracks_; }
  // The defaults: empty title, public, no venue; start now and today, end now and tomorrow (now: the
  // wall-clock time they start from; none: the device's local time).
  void reset(const std::optional<QDateTime>& now = std::nullopt);

  QString title() const { return title_; }
  void set_title(const QString& t);
  bool is_private() const { return private_; }
  void set_private(bool p);
  QString start_date() const { return start_date_; }
  void set_start_date(const QString& t);
  QString start_time() const { return start_time_; }
  void set_start_time(const QString& t);
  QString end_date() const { return end_date_; }
  void set_end_date(const QString& t);
  QString end_time() const { return end_time_; }
  void set_end_time(const QString& t);
  QString venue_id() const { return venue_id_ ? QString::fromStdString(*venue_id_) : QString(); }
  const std::optional<std::string>& venue() const { return venue_id_; }
  QVariantMap track() const { return track_; }
  QString venue_name() const { return venue_name_; }

  // The form's start and end as wire texts; none when a field does not read.
  std::optional<std::string> start_datetime() const;
  std::optional<std::string> end_datetime() const;

  // The track selection's SAVE: the first chosen id, or none (the venue is removed).
  Q_INVOKABLE void select_venue(const QStringList& chosen_ids);
  Q_INVOKABLE void remove_venue();
  // The ids to mark in the track selection before it opens.
  Q_INVOKABLE QStringList selected_track_ids() const;
  TracksBrowser* track_selector() { return &track_selector_; }
  // Before "Select Track" opens: the catalogue and the form's track marked (or nothing).
  Q_INVOKABLE void prepare_track_selection();
  // SAVE of "Select Track".
  Q_INVOKABLE void save_track_selection();

  // Pickers: the day, month and year (or hour and minute) a field's text reads as ({} when it does not
  // read), and the text of a chosen date or time.
  Q_INVOKABLE QVariantMap date_parts(const QString& text) const;
  Q_INVOKABLE QString date_text(int year, int month, int day) const;
  Q_INVOKABLE QVariantMap time_parts(const QString& text) const;
  Q_INVOKABLE QString time_text(int hour, int minute) const;

 signals:
  void changed();

 private:
  void update_track();

  TrackManager* tracks_ = nullptr;
  QString title_, start_date_, start_time_, end_date_, end_time_;
  bool private_ = false;
  std::optional<std::string> venue_id_;
  QVariantMap track_;
  QString venue_name_;
  TracksBrowser track_selector_;
};

// False, after the toast "The end time must be greater than the start time", when the end is not later
// than the start (or either does not read); true otherwise.
bool validate_date_time(const std::optional<std::string>& start, const std::optional<std::string>& end,
                        const EventToaster& toast);

class EventListView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the events browser")
  Q_PROPERTY(bool is_user_events READ is_user_events CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY state_changed)
  Q_PROPERTY(bool no_events READ no_events NOTIFY state_changed)
  Q_PROPERTY(bool create_button_shown READ create_button_shown NOTIFY state_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)
  Q_PROPERTY(QString suggested_event_name READ suggested_event_name WRITE set_suggested_event_name NOTIFY
                 suggested_event_name_changed)
  Q_PROPERTY(velquist::EventEditorContent* editor READ editor CONSTANT)

 public:
  static constexpr long long PAGE_SIZE = 50;
  static constexpr int SCROLL_LOAD_NEXT_THRESHOLD = 5;
  static constexpr double SCROLL_SETTLE_DELAY = 0.1;
  static constexpr double EDITOR_RESET_DELAY = 0.5;

  EventListView(bool is_user_events, EventToaster toast = {}, FrameClock* clock = nullptr, QObject* parent = nullptr);
  ~EventListView() override;

  bool is_user_events() const { return user_events_; }
  bool loading() const { return loading_; }
  bool no_events() const { return no_events_; }
  bool create_button_shown() const { return create_button_; }
  QVariantList rows() const { return rows_; }
  const std::vector<vantri::VantriEvent>& events() const { return events_; }
  const std::optional<std::string>& next_page_uri() const { return next_uri_; }
  QString suggested_event_name() const { return suggested_name_; }
  void set_suggested_event_name(const QString& name);
  EventEditorContent* editor() { return &editor_; }

  // The login (none while logged out: the list empties and shows nothing); a different login reloads.
  void set_connection(std::optional<VantriConnection> connection);
  const std::optional<VantriConnection>& connection() const { return connection_; }
  void set_track_manager(TrackManager* tracks);
  // The events collection to list; a change reloads.
  void set_events_uri(const std::string& uri);
  const std::string& events_uri() const { return events_uri_; }
  void set_title_filter(std::optional<std::string> filter) { title_filter_ = std::move(filter); }

  Q_INVOKABLE void reload();
  // Enter in the search field: the text (even empty) becomes the title filter, then a reload.
  Q_INVOKABLE void search(const QString& text);
  // A movement of the list (not at its very top): the row at the bottom edge of the visible area. The
  // check runs once the scrolling has settled.
  Q_INVOKABLE void on_scroll(int bottom_row);
  // The check itself: the next page when fewer than SCROLL_LOAD_NEXT_THRESHOLD rows follow bottom_row.
  void check_load_more(int bottom_row);
  // A touched row.
  Q_INVOKABLE void select(int row);
  // "Create Event": the form starts from its defaults with the suggested name.
  Q_INVOKABLE void open_editor();
  // CANCEL of the editor: the form is reset a moment later.
  Q_INVOKABLE void cancel_editor();
  // SAVE of the editor; false when the dates are refused (the dialog stays open).
  Q_INVOKABLE bool save_editor();

 signals:
  void on_event_selected(const QString& event_uri, bool show_create_device_dialog);
  void on_loaded();
  // A page arrived: the view keeps the place where it begins in view.
  void page_appended(int rows_before, int rows_after);
  void editor_open_requested();
  void editor_close_requested();
  void state_changed();
  void rows_changed();
  void suggested_event_name_changed();

 private:
  FrameClock& clock() const { return clock_ ? *clock_ : frame_clock(); }
  void load(const std::optional<std::string>& endpoint);
  void on_page(int generation, const vantri::VantriPagedResponse& page);
  void on_failure(int generation, const std::string& type, const vantri::VantriResult& results);
  void drop_requests();

  bool user_events_;
  EventToaster toast_;
  FrameClock* clock_;
  std::optional<VantriConnection> connection_;
  TrackManager* tracks_ = nullptr;
  std::string events_uri_;
  std::optional<std::string> title_filter_;
  QString suggested_name_;
  bool loading_ = false;
  bool no_events_ = false;
  bool create_button_ = false;
  QVariantList rows_;
  std::vector<vantri::VantriEvent> events_;
  std::optional<std::string> next_uri_;
  int bottom_row_ = 0;
  ClockEventPtr scroll_check_;
  ClockEventPtr editor_reset_;
  int generation_ = 0;
  vantri::RequestHandle request_;
  vantri::RequestHandle create_request_;
  EventEditorContent editor_;
  Lifeline life_;
};

// The competitors of one event, all pages, the user's own devices marked for upload.
class EventdeviceListView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the event screen")
  Q_PROPERTY(bool loading READ loading NOTIFY state_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)

 public:
  explicit EventdeviceListView(QObject* parent = nullptr);
  ~EventdeviceListView() override;

  bool loading() const { return loading_; }
  QVariantList rows() const { return rows_; }
  const std::vector<vantri::VantriEventDevice>& eventdevices() const { return eventdevices_; }

  void set_connection(std::optional<VantriConnection> connection);
  void set_event(std::optional<vantri::VantriEvent> event);
  // Busy with no rows (the screen is loading an event).
  void clear_busy();
  Q_INVOKABLE void reload();
  // The user's registered devices, all pages; then the competitors.
  const std::vector<vantri::VantriDevice>& user_devices() const { return user_devices_; }

 signals:
  // The user's devices arrived (all pages), or could not be read (ok false).
  void user_devices_loaded(bool ok);
  void state_changed();
  void rows_changed();

 private:
  void load_user_devices(int generation, const std::optional<std::string>& endpoint);
  void load_eventdevices(int generation, const std::optional<std::string>& endpoint);
  void set_loading(bool on);

  std::optional<VantriConnection> connection_;
  std::optional<vantri::VantriEvent> event_;
  bool loading_ = false;
  QVariantList rows_;
  std::vector<vantri::VantriEventDevice> eventdevices_;
  std::vector<vantri::VantriDevice> user_devices_;
  std::vector<std::string> user_device_ids_;
  int generation_ = 0;
  vantri::RequestHandle request_;
  Lifeline life_;
};

class EventScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the events browser")
  Q_PROPERTY(bool loading READ loading NOTIFY state_changed)
  Q_PROPERTY(QString event_uri READ event_uri NOTIFY state_changed)
  Q_PROPERTY(QString event_name READ event_name NOTIFY state_changed)
  Q_PROPERTY(QString event_date READ event_date NOTIFY state_changed)
  Q_PROPERTY(QString venue_name READ venue_name NOTIFY state_changed)
  Q_PROPERTY(QString event_image_url READ event_image_url NOTIFY state_changed)
  Q_PROPERTY(QVariantMap track READ track NOTIFY state_changed)
  Q_PROPERTY(QStringList user_device_names READ user_device_names NOTIFY user_devices_changed)
  Q_PROPERTY(velquist::EventdeviceListView* competitors READ competitors CONSTANT)

 public:
  static constexpr double JOIN_ERROR_TOAST_SECONDS = 5.0;

  explicit EventScreen(EventToaster toast = {}, QObject* parent = nullptr);
  ~EventScreen() override;

  bool loading() const { return loading_; }
  QString event_uri() const { return QString::fromStdString(event_uri_); }
  QString event_name() const { return event_name_; }
  QString event_date() const { return event_date_; }
  QString venue_name() const { return venue_name_; }
  QString event_image_url() const { return image_url_; }
  QVariantMap track() const { return track_; }
  const std::optional<vantri::VantriEvent>& event() const { return event_; }
  QStringList user_device_names() const;
  const std::vector<vantri::VantriDevice>& user_devices() const { return user_devices_; }
  EventdeviceListView* competitors() { return &competitors_; }
  bool auto_show_create_device_dialog() const { return auto_show_; }
  void set_auto_show_create_device_dialog(bool on) { auto_show_ = on; }

  // The login (none while logged out: the screen empties); a different login loads the event again.
  void set_connection(std::optional<VantriConnection> connection);
  void set_track_manager(TrackManager* tracks) { tracks_ = tracks; }
  // A chosen event: loads it unless it is the one shown (an event that failed to load is loaded again).
  void set_event_uri(const std::string& uri);

  // The dialog holding the screen opened: the join dialog follows at once for a new event.
  Q_INVOKABLE void on_parent_dialog_open();
  // "Join event".
  Q_INVOKABLE void manage_eventdevice() { emit join_dialog_requested(); }
  // SAVE of the join dialog: the index of the chosen registered device (-1: none), the custom name and
  // the competitor number. False when refused locally (the dialog stays open).
  Q_INVOKABLE bool save_join(int device_index, const QString& custom_name, const QString& comp_number);
  // A touched competitor row: the prompt for the user's own devices, nothing for others.
  Q_INVOKABLE void select_competitor(int row);
  // The upload prompt for a device.
  void upload_to_eventdevice(const Json& device_id, const QString& device_name);
  // UPLOAD of the prompt.
  Q_INVOKABLE void confirm_upload();

 signals:
  void on_eventdevice_selected(const QVariant& event_id, const QVariant& device_id);
  void join_dialog_requested();
  void join_dialog_close_requested();
  // The confirmation "Upload race data to this device?" with its markup text.
  void upload_prompt_requested(const QString& text);
  void state_changed();
  void user_devices_changed();

 private:
  void set_loading(bool on);
  void load_event();
  void apply_event(const vantri::VantriEvent& event);
  void load_owner(const std::string& user_uri);

  EventToaster toast_;
  std::optional<VantriConnection> connection_;
  TrackManager* tracks_ = nullptr;
  std::string event_uri_;
  bool loading_ = false;
  bool failed_ = false;
  bool auto_show_ = false;
  std::optional<vantri::VantriEvent> event_;
  QString event_name_, event_date_, venue_name_, image_url_;
  QVariantMap track_;
  std::vector<vantri::VantriDevice> user_devices_;
  Json prompt_device_id_;
  int generation_ = 0;
  vantri::RequestHandle request_, owner_request_, join_request_;
  EventdeviceListView competitors_;
  Lifeline life_;
};

}  // namespace velquist
