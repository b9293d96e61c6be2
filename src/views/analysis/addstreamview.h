#pragma once
// Exporting a stored session: the chooser "Choose a location to export" (upload to a cloud event, or
// save as a log file on this device), the event browser that picks the upload target, and the upload
// progress dialog. ExportSessionChooser.qml draws the chooser and holds the browser, event and progress
// dialogs; this is their logic. GUI thread, except the upload's progress callback (any thread).
//
// Use (the session manager): build one ExportSessionManager with export_chooser_context(app) (or a
// context of your own), and before each opening call set_session(session, store), then
// set_export_local_cb (start the local export, e.g. export_session of exportsessionview.h) and
// set_export_manager_dialog_dismiss_cb (close the chooser dialog). Show ExportSessionChooser { manager: m }
// as the chooser dialog's content.
#include "datastore/datastore.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "views/analysis/exportsessionview.h"
#include "views/vantri/vantri_events.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

inline constexpr const char* VQ_LOG_FILE_EXTENSION = ".log";

// What the chooser needs of the application.
struct ExportChooserContext {
  // The current login, none while nobody is logged in.
  std::function<std::optional<VantriConnection>()> login;
  TrackManager* track_manager = nullptr;
  // The application's on_login_request.
  std::function<void()> login_request;
  EventToaster toast;
  // The public events collection; empty: "/api/v1/events" under the cloud base address.
  std::string public_events_uri;
  // The preferences of the local export (its folder); may be null.
  SystemSettings* settings = nullptr;
};

// The upload progress dialog's state (the dialog's title and buttons, its IconWithLabel's icon, colours and
// text). apply() enters the state of one progress report.
class UploadProgress : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the export chooser")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QStringList buttons READ buttons NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(QColor icon_color READ icon_color NOTIFY changed)
  Q_PROPERTY(QString icon_label READ icon_label NOTIFY changed)
  // Set directly by percentages; empty while the text is made of the icon and the label.
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(int font_size READ font_size NOTIFY changed)

 public:
  static inline const QColor WHITE{255, 255, 255};
  static inline const QColor SUCCESS_COLOR = QColor::fromRgbF(0, 0.78f, 0.32f, 1);
  static inline const QColor FAILURE_COLOR = QColor::fromRgbF(0.86f, 0.17f, 0, 1);

  using QObject::QObject;

  QString title() const { return title_; }
  QStringList buttons() const { return buttons_; }
  QString icon() const { return icon_; }
  QColor icon_color() const { return icon_color_; }
  QString icon_label() const { return icon_label_; }
  QString text() const { return text_; }
  // 16 while an icon is set, else 25 (dp).
  int font_size() const { return icon_.isEmpty() ? 25 : 16; }

  void apply(const QString& status, std::optional<int> pct);

 signals:
  void changed();
  // The dialog's buttons were cleared and the new ones set.
  void buttons_reset();

 private:
  void set_icon(const QString& icon, const QColor& color);
  void set_label(const QString& label);
  void set_buttons(QStringList buttons);

  QString title_;
  QStringList buttons_;
  QString icon_;
  QColor icon_color_ = WHITE;
  QString icon_label_;
  QString text_;
};

// The event browser: "My Events" (with "Create Event") and "Other Events", then the screen of the chosen
// event. Its result is on_eventdevice_selected.
class VantriEventsBrowser : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the export chooser")
  Q_PROPERTY(QString session_name READ session_name NOTIFY session_name_changed)
  Q_PROPERTY(velquist::EventListView* my_events READ my_events CONSTANT)
  Q_PROPERTY(velquist::EventListView* other_events READ other_events CONSTANT)
  Q_PROPERTY(velquist::EventScreen* event_screen READ event_screen CONSTANT)

 public:
  VantriEventsBrowser(EventToaster toast = {}, FrameClock* clock = nullptr, QObject* parent = nullptr);

  QString session_name() const { return session_name_; }
  void set_session_name(const QString& name);
  EventListView* my_events() { return &mine_; }
  EventListView* other_events() { return &others_; }
  EventScreen* event_screen() { return &screen_; }

  // The track catalogue, the logged-in account's events address and the login (none: logged out, every
  // view empties).
  void update_user_data(TrackManager* tracks, std::optional<VantriConnection> connection,
                        const std::string& public_events_uri);

 signals:
  void on_eventdevice_selected(const QVariant& event_id, const QVariant& device_id);
  // The event dialog "Create or select a device to upload to".
  void event_dialog_open_requested();
  void event_dialog_close_requested();
  void session_name_changed();

 private:
  void on_event_selected(const QString& event_uri, bool show_create_device_dialog);

  QString session_name_;
  EventListView mine_;
  EventListView others_;
  EventScreen screen_;
};

class ExportSessionManager : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the session manager")
  Q_PROPERTY(velquist::VantriEventsBrowser* browser READ browser CONSTANT)
  Q_PROPERTY(velquist::UploadProgress* progress READ progress CONSTANT)
  Q_PROPERTY(velquist::LocalSessionExport* local_export READ local_export CONSTANT)

 public:
  ExportSessionManager(ExportChooserContext context, FrameClock* clock = nullptr, QObject* parent = nullptr);
  ~ExportSessionManager() override;

  void set_session(const Session& session, DataStore* datastore);
  const std::optional<Session>& session() const { return session_; }
  void set_export_local_cb(std::function<void()> cb) { export_local_cb_ = std::move(cb); }
  void set_export_manager_dialog_dismiss_cb(std::function<void()> cb) { dismiss_cb_ = std::move(cb); }

  VantriEventsBrowser* browser() { return &browser_; }
  UploadProgress* progress() { return &progress_; }
  LocalSessionExport* local_export() { return &local_export_; }

  // "Upload to Vantri": the login request while logged out, else the event browser.
  Q_INVOKABLE void upload();
  // "Save to this device": export_local_cb, or without one the local export of the session.
  Q_INVOKABLE void save_local();
  // CANCEL of the progress dialog.
  Q_INVOKABLE void cancel_upload();
  // The application's login changed: the browser's views drop the old one.
  void login_changed();

  // Step 2: an event device was chosen; the upload starts.
  void start_upload(const QVariant& event_id, const QVariant& device_id);
  // The upload's progress callback (any thread); true stops the export.
  bool on_progress(std::optional<int> pct, const std::string& status, const std::string& message);

 signals:
  void browser_open_requested();
  void browser_close_requested();
  void progress_open_requested();

 private:
  ExportChooserContext context_;
  std::optional<Session> session_;
  DataStore* datastore_ = nullptr;
  std::function<void()> export_local_cb_;
  std::function<void()> dismiss_cb_;
  VantriEventsBrowser browser_;
  UploadProgress progress_;
  LocalSessionExport local_export_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  Lifeline life_;
};

}  // namespace velquist
