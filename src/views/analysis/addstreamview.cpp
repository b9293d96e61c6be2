/*
 * Drives the export of a stored session, either to a device of a Vantri event or to a local log
 * file. upload() checks the login and fills the browser; the device chosen there comes back by
 * signal to start_upload(), which hands the session to the uploader. Its progress reports may
 * arrive on another thread, so they are posted to the GUI thread, where UploadProgress turns each
 * status into what the dialog shows. The shared flag cancel_ links cancel_upload() with the
 * callback of the running export. set_session() has to come before an export, since without a
 * session none starts.
 */
#include "views/analysis/addstreamview.h"

#include "util/log.h"
#include "vantri/vantri_uploader.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

namespace velquist {

namespace addstreamview {
// Keeps "no percentage" apart from 0, because apply() treats the two differently. A value that is
// not a number becomes 0.
std::optional<int> percent_of(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toInt();
}

// Text that reads as a whole number is sent as a number: "42" becomes 42, while "a1b" stays a
// string.
Json id_json(const QVariant& v) {
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (ok) return static_cast<long long>(n);
  return v.toString().toStdString();
}
}  // namespace addstreamview

// ---------------------------------------------------------------------------------------- UploadProgress

void UploadProgress::set_icon(const QString& icon, const QColor& color) {
  icon_ = icon;
  icon_color_ = color;
  text_.clear();  // the text is made of icon and label again
}

void UploadProgress::set_label(const QString& label) {
  icon_label_ = label;
  text_.clear();
}

void UploadProgress::set_buttons(QStringList buttons) {
  buttons_ = std::move(buttons);
  // Emitted in the middle of apply(), so a listener sees the new title and buttons but still the
  // old icon and label. Those are announced by changed() at the end.
  emit buttons_reset();
}

// A report without a percentage enters a phase and sets up the dialog; during "export" and
// "upload" one with a percentage only moves the number on. The other statuses, apart from
// "cancel", ignore it.
void UploadProgress::apply(const QString& status, std::optional<int> pct) {
  const QString dots = QStringLiteral("dots-horizontal");
  // Dereferences pct, so it may only be called where a percentage is present.
  const auto percent = [&] { return QString::number(*pct) + QLatin1Char('%'); };
  if (status == QLatin1String("export")) {
    if (!pct) {
      title_ = QStringLiteral("Preparing the file for upload...");
      set_buttons({QStringLiteral("CANCEL")});
      set_icon(dots, WHITE);
      set_label({});
    } else {
      // Removing the icon also raises font_size() to 25 for the bare number. It has to come before
      // text_ is set, since set_icon clears the text.
      set_icon({}, icon_color_);
      text_ = percent();
    }
  } else if (status == QLatin1String("upload")) {
    if (!pct) {
      title_ = QStringLiteral("Uploading to Vantri...");
      text_ = QStringLiteral("0%");
    } else {
      text_ = percent();
    }
  } else if (status == QLatin1String("register")) {
    title_ = QStringLiteral("Finishing...");
    set_buttons({});
    set_icon(dots, WHITE);
  } else if (status == QLatin1String("success")) {
    title_.clear();
    set_buttons({QStringLiteral("CLOSE")});
    set_icon(QStringLiteral("cloud-check-outline"), SUCCESS_COLOR);
    set_label(QStringLiteral("Vantri upload complete!"));
  } else if (status == QLatin1String("failure")) {
    title_.clear();
    set_buttons({QStringLiteral("CLOSE")});
    set_icon(QStringLiteral("cloud-off-outline"), FAILURE_COLOR);
    set_label(QStringLiteral("Failed to upload to Vantri"));
  } else if (status == QLatin1String("cancel")) {
    // Here the percentage only tells two states apart: without one the cancellation was requested,
    // with one it is complete. Its value is not shown.
    if (!pct) {
      title_ = QStringLiteral("Canceling file upload...");
      set_buttons({});
      set_icon(dots, WHITE);
      set_label({});
    } else {
      title_.clear();
      set_buttons({QStringLiteral("CLOSE")});
      set_icon(QStringLiteral("cancel"), FAILURE_COLOR);
      set_label(QStringLiteral("Upload to Vantri canceled!"));
    }
  } else {
    // An unknown status leaves the dialog as it is, without a changed() signal.
    return;
  }
  emit changed();
}

// ----------------------------------------------------------------------------------- VantriEventsBrowser

VantriEventsBrowser::VantriEventsBrowser(EventToaster toast, FrameClock* clock, QObject* parent)
    : QObject(parent), mine_(true, toast, clock, this), others_(false, toast, clock, this), screen_(toast, this) {
  connect(&mine_, &EventListView::on_event_selected, this, &VantriEventsBrowser::on_event_selected);
  connect(&others_, &EventListView::on_event_selected, this, &VantriEventsBrowser::on_event_selected);
  connect(&screen_, &EventScreen::on_eventdevice_selected, this, [this](const QVariant& event_id, const QVariant& device_id) {
    // The event dialog is closed before the choice is passed on, because start_upload() runs from
    // the second signal and opens the progress dialog.
    emit event_dialog_close_requested();
    emit on_eventdevice_selected(event_id, device_id);
  });
}

void VantriEventsBrowser::set_session_name(const QString& name) {
  if (session_name_ == name) return;
  session_name_ = name;
  // Only the user's own list gets the suggestion, as new events are created there.
  mine_.set_suggested_event_name(name);
  emit session_name_changed();
}

void VantriEventsBrowser::update_user_data(TrackManager* tracks, std::optional<VantriConnection> connection,
                                           const std::string& public_events_uri) {
  // Read before connection is moved into screen_ below; the two lists receive copies for the same
  // reason. While logged out the address is empty.
  const std::string own_uri = connection ? connection->account.events_uri : std::string();
  for (EventListView* list : {&mine_, &others_}) {
    list->set_track_manager(tracks);
    list->set_connection(connection);
  }
  mine_.set_events_uri(own_uri);
  others_.set_events_uri(public_events_uri);
  screen_.set_track_manager(tracks);
  screen_.set_connection(std::move(connection));
}

void VantriEventsBrowser::on_event_selected(const QString& event_uri, bool show_create_device_dialog) {
  // Set before the address, so that the choice is already in place when the screen turns to the
  // new event.
  screen_.set_auto_show_create_device_dialog(show_create_device_dialog);
  screen_.set_event_uri(event_uri.toStdString());
  emit event_dialog_open_requested();
}

// ---------------------------------------------------------------------------------- ExportSessionManager

ExportSessionManager::ExportSessionManager(ExportChooserContext context, FrameClock* clock, QObject* parent)
    : QObject(parent), context_(std::move(context)), browser_(context_.toast, clock, this), progress_(this), local_export_(this) {
  // start_upload() and on_progress() call the toaster without testing it, so a missing one is
  // replaced here.
  if (!context_.toast) context_.toast = app_event_toaster();
  connect(&browser_, &VantriEventsBrowser::on_eventdevice_selected, this, &ExportSessionManager::start_upload);
}

// Runs before any member is destroyed. The callback guarded by life_ in start_upload() holds a
// plain this and uses context_ and progress_, so it must not run once they are gone.
ExportSessionManager::~ExportSessionManager() { life_.cut(); }

void ExportSessionManager::set_session(const Session& session, DataStore* datastore) {
  // The session is copied, but of the datastore only the pointer is kept, so it must outlive the
  // exports that use it.
  session_ = session;
  datastore_ = datastore;
}

void ExportSessionManager::upload() {
  // A context without a login function counts as logged out.
  auto connection = context_.login ? context_.login() : std::nullopt;
  if (!connection) {
    if (context_.login_request) context_.login_request();
    return;
  }
  browser_.set_session_name(session_ ? QString::fromStdString(session_->name) : QString());
  std::string public_uri = context_.public_events_uri;
  if (public_uri.empty()) public_uri = vantri::vantri_base_url() + "/api/v1/events";
  browser_.update_user_data(context_.track_manager, std::move(connection), public_uri);
  emit browser_open_requested();
}

void ExportSessionManager::save_local() {
  // A callback set by the owner takes over entirely, including closing the chooser: dismiss_cb_ is
  // not called for it. With neither callback nor session nothing happens.
  if (export_local_cb_) {
    export_local_cb_();
  } else if (session_) {
    if (dismiss_cb_) dismiss_cb_();
    local_export_.start(*session_, datastore_, context_.settings);
  }
}

void ExportSessionManager::login_changed() {
  // Views already shown follow the new login (or empty while logged out); hidden ones catch up when the
  // browser opens next.
  auto connection = context_.login ? context_.login() : std::nullopt;
  std::string public_uri = context_.public_events_uri;
  // Unlike in upload(), the login may be missing here. The default address is then left out, so
  // the public list gets an empty one unless the context names its own.
  if (public_uri.empty() && connection) public_uri = vantri::vantri_base_url() + "/api/v1/events";
  browser_.update_user_data(context_.track_manager, std::move(connection), public_uri);
}

void ExportSessionManager::start_upload(const QVariant& event_id, const QVariant& device_id) {
  if (dismiss_cb_) dismiss_cb_();
  emit browser_close_requested();
  // Puts the dialog into its first state before it opens, so the result of an earlier upload is
  // not shown.
  progress_.apply(QStringLiteral("export"), std::nullopt);
  emit progress_open_requested();
  auto connection = context_.login ? context_.login() : std::nullopt;
  if (!connection || !session_ || !datastore_) {
    on_progress(std::nullopt, "failure", connection ? "No session to upload" : "Not logged in");
    return;
  }
  // Clears an earlier cancellation, which would otherwise stop this export at its first report.
  // The callback gets its own share of the flag, so it can read it even after this manager is
  // gone.
  cancel_->store(false);
  auto cancel = cancel_;
  auto self = life_.guard([this](std::optional<int> pct, const QString& status, const QString& message) {
    if (status == QLatin1String("failure") && !message.isEmpty()) context_.toast(message, 0);
    progress_.apply(status, pct);
  });
  vantri::UploadProgressCallback cb = [cancel, self](std::optional<int> pct, const std::string& status,
                                                     const std::string& message) -> bool {
    if (status == "export" && cancel->load()) return true;
    // A percentage of -1 only asks whether to go on and shows nothing. The cancel test stands
    // before it so that these calls can stop the export too.
    if (status == "export" && pct && *pct == -1) return false;
    // The strings are converted and captured by value, because the references end with this call
    // while the posted work runs later.
    post_to_gui([self, pct, s = QString::fromStdString(status), m = QString::fromStdString(message)] { self(pct, s, m); });
    return false;
  };
  vantri::VantriUploader::upload_logfile(connection->vantri, addstreamview::id_json(event_id),
                                         addstreamview::id_json(device_id), *session_, *datastore_, std::move(cb));
}

// Follows the same rules as the callback in start_upload(), but applies the report at once on the
// calling thread. start_upload() uses it for failures found before the upload begins.
bool ExportSessionManager::on_progress(std::optional<int> pct, const std::string& status, const std::string& message) {
  if (status == "export" && cancel_->load()) return true;
  if (status == "export" && pct && *pct == -1) return false;
  if (status == "failure" && !message.empty()) context_.toast(QString::fromStdString(message), 0);
  progress_.apply(QString::fromStdString(status), pct);
  return false;
}

void ExportSessionManager::cancel_upload() {
  // Shows the waiting state without buttons. The CLOSE button returns only with a later report,
  // such as "cancel" with a percentage.
  progress_.apply(QStringLiteral("cancel"), std::nullopt);
  // The flag is looked at only during "export" reports; the call below asks the uploader itself to
  // cancel.
  cancel_->store(true);
  vantri::VantriUploader::cancel_vantri_upload();
}

}  // namespace velquist
