/*
 * Edits the track part of a logger configuration. TrackConfigView picks one of four screens from
 * the auto-detect switch and the logger's track storage, makes each on first use and hands it
 * pointers into the loaded configuration. The single, custom and manual screens write through
 * those pointers, set the stale flag and emit on_modified, which sub_screen_modified() passes on
 * after rebuilding the manual rows. Status messages keep one GPS sample in shared_, which the
 * target rows and the point editor read. The configuration must therefore outlive its use here,
 * and shared_ must outlive the screens.
 */
#include "views/configuration/lgx/track_config_view.h"

#include "config/lgxconfig.h"
#include "status/status_pump.h"
#include "tracks/track_manager.h"
#include "uix/toast.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "util/whole_number.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace velquist {

namespace {

// A QObject the QML of a dialog may still hold in the event that closes it: it goes once control is back.
template <typename T>
void release_later(std::unique_ptr<T>& object) {
  // release() empties the pointer at once, so whoever asks from now on gets null, while the object
  // itself lives until the event loop deletes it.
  if (object) object.release()->deleteLater();
}

}  // namespace

// Without a precision, to_chars writes the shortest digits that read back as the same double, here
// without an exponent: 45.5 gives "45.5" and 1e-5 gives "0.00001". A number too long for the
// buffer falls back to Qt's six decimals.
QString coordinate_text(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return QString::number(value, 'f');
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

std::optional<double> read_coordinate(const QString& text, double limit) {
  // Read as every number field's text is ("45,5" typed on a decimal-comma desktop is 45.5), but never as a
  // thousand: none is a latitude or longitude, so "48.137" is 48.137 on every desktop.
  const auto value = fields::read_number(text, true, -1, fields::NO_THOUSANDS).value;
  // A position beyond the poles or the date line is no target the logger could ever reach.
  if (!value || std::abs(*value) > limit) return std::nullopt;
  return value;
}

// ------------------------------------------------------------------------------------------ point editor

GeoPointEditor::GeoPointEditor(GeoPoint& point, const TrackTabShared& shared, QObject* parent)
    : QObject(parent),
      point_(point),
      shared_(shared),
      latitude_(coordinate_text(point.latitude)),
      longitude_(coordinate_text(point.longitude)),
      gps_color_(shared.gps_color()) {
  refresh_ = frame_clock().schedule_interval([this](double) { refresh_color(); },
                                             TrackTabShared::GPS_STATUS_POLL_INTERVAL);
}

GeoPointEditor::~GeoPointEditor() {
  // The clock's callback captures this, so it must not fire after the editor is gone.
  if (refresh_) refresh_->cancel();
}

void GeoPointEditor::refresh_color() {
  const QColor c = shared_.gps_color();
  // Signals only a real change, as this runs at each poll.
  if (c == gps_color_) return;
  gps_color_ = c;
  emit gps_colorChanged();
}

void GeoPointEditor::set_latitude_text(const QString& text) {
  if (text == latitude_) return;
  latitude_ = text;
  emit fieldsChanged();
}

void GeoPointEditor::set_longitude_text(const QString& text) {
  if (text == longitude_) return;
  longitude_ = text;
  emit fieldsChanged();
}

void GeoPointEditor::paste() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  paste_text(clipboard ? clipboard->text() : QString());
}

void GeoPointEditor::paste_text(const QString& text) {
  // Exactly one comma is accepted, as the separator. "48.1,11.5" gives two parts, while
  // "48,1,11,5" gives four and is refused, so decimal commas cannot be used in a pasted pair.
  const QStringList parts = text.split(',');
  const auto lat = parts.size() == 2 ? read_coordinate(parts[0], 90) : std::nullopt;
  const auto lon = parts.size() == 2 ? read_coordinate(parts[1], 180) : std::nullopt;
  // Both halves are read before either field changes, so a bad longitude cannot leave a new
  // latitude beside the old longitude.
  if (!lat || !lon) {
    // Told by its length: a clipboard may hold anything, a password among it.
    vlog::error("GeoPointEditor: error handling paste: not a latitude, longitude pair: a text of {} characters",
                fields::char_count(text));
    shared_.toast(PASTE_FORMAT);
    return;
  }
  latitude_ = coordinate_text(*lat);
  longitude_ = coordinate_text(*lon);
  emit fieldsChanged();
}

// Fills the two text fields only; the point follows in close(). SectorPointView::use_gps_target()
// writes the point directly.
void GeoPointEditor::gps_target() {
  const GpsSample& s = shared_.gps_sample;
  if (s.gps_qual < GpsConfig::GPS_QUALITY_2D) {
    shared_.toast(SectorPointView::NO_GPS_FIX);
    return;
  }
  // Written as a negated "in range" so that NaN is refused too: each comparison with NaN is false,
  // and a plain "> 90" test would let it through.
  if (!(std::abs(s.latitude) <= 90 && std::abs(s.longitude) <= 180)) {
    shared_.toast(SectorPointView::GPS_ERROR);
    return;
  }
  latitude_ = coordinate_text(s.latitude);
  longitude_ = coordinate_text(s.longitude);
  emit fieldsChanged();
}

// Writes both coordinates or neither. If either text cannot be read, the user is told and the
// point keeps its old value, but the editor closes all the same.
void GeoPointEditor::close() {
  // The object lives on for a while after on_close, because its owner deletes it later; the colour
  // poll ends here already.
  if (refresh_) refresh_->cancel();
  const auto lat = read_coordinate(latitude_, 90);
  const auto lon = read_coordinate(longitude_, 180);
  if (lat && lon) {
    point_.latitude = *lat;
    point_.longitude = *lon;
    // Sent before on_close, while the row still owns this editor.
    emit on_point_edited();
  } else {
    vlog::error("GeoPointEditor: error closing: not a latitude and longitude: texts of {} and {} characters",
                fields::char_count(latitude_), fields::char_count(longitude_));
    shared_.toast(CLOSE_FORMAT);
  }
  emit on_close();
}

// ------------------------------------------------------------------------------------------ target row

SectorPointView::SectorPointView(GeoPoint& point, const TrackTabShared& shared, QString title, QObject* parent)
    : QObject(parent), point_(point), shared_(shared), title_(std::move(title)), gps_color_(shared.gps_color()) {
  refresh_ = frame_clock().schedule_interval(
      [this](double) {
        const QColor c = shared_.gps_color();
        if (c == gps_color_) return;
        gps_color_ = c;
        emit gps_colorChanged();
      },
      TrackTabShared::GPS_STATUS_POLL_INTERVAL);
}

SectorPointView::~SectorPointView() {
  if (refresh_) refresh_->cancel();
}

void SectorPointView::set_title(const QString& title, bool enabled) {
  // The title and the enabled state share one signal, so a change in either has to pass this test.
  if (title == title_ && enabled == enabled_) return;
  title_ = title;
  enabled_ = enabled;
  emit titleChanged();
}

void SectorPointView::use_gps_target() {
  const GpsSample& s = shared_.gps_sample;
  if (s.gps_qual < GpsConfig::GPS_QUALITY_2D) {
    shared_.toast(NO_GPS_FIX);
    return;
  }
  if (!(std::abs(s.latitude) <= 90 && std::abs(s.longitude) <= 180)) {
    shared_.toast(GPS_ERROR);
    return;
  }
  point_.latitude = s.latitude;
  point_.longitude = s.longitude;
  emit pointChanged();
  // Inside the tab this signal runs through row_changed() and sub_screen_modified() into
  // ManualTrackConfigScreen::on_config_updated(), which replaces this very row. It is valid for
  // the toast below only because release_later() defers the deletion.
  emit on_config_changed();
  shared_.toast(TARGET_UPDATED);
}

void SectorPointView::open_editor() {
  // No parent is passed: editor_ is the only owner, and assigning a new editor destroys one still
  // held.
  editor_ = std::make_unique<GeoPointEditor>(point_, shared_);
  connect(editor_.get(), &GeoPointEditor::on_close, this, &SectorPointView::close_editor);
  connect(editor_.get(), &GeoPointEditor::on_point_edited, this, [this] {
    emit pointChanged();
    emit on_config_changed();
  });
  emit editorChanged();
}

void SectorPointView::close_editor() {
  if (!editor_) return;
  // Reached from the editor's own on_close signal, so deleting it directly would destroy the
  // sender in the middle of close().
  release_later(editor_);
  emit editorChanged();
}

// ------------------------------------------------------------------------------------------ database screen

AutomaticTrackConfigScreen::AutomaticTrackConfigScreen(TrackManager* track_manager, QObject* parent)
    : QObject(parent), collection_(new TrackCollectionScreen(this)) {
  collection_->set_track_manager(track_manager);
  connect(collection_, &TrackCollectionScreen::on_modified, this, &AutomaticTrackConfigScreen::on_modified);
}

void AutomaticTrackConfigScreen::on_config_updated(TracksDb* db) {
  collection_->on_config_updated(db);
  collection_->disableView(false);
}

// ------------------------------------------------------------------------------------------ configured track

ConfiguredTrackScreen::ConfiguredTrackScreen(TrackManager* track_manager, QString empty_message, QObject* parent)
    : QObject(parent), track_manager_(track_manager), empty_message_(std::move(empty_message)) {}

void ConfiguredTrackScreen::set_track_manager(TrackManager* track_manager) {
  track_manager_ = track_manager;
  // The shown track was looked up in the previous manager, so it has to be looked up again.
  refresh();
}

void ConfiguredTrackScreen::on_config_updated(TrackConfig* track_config) {
  track_config_ = track_config;
  refresh();
}

void ConfiguredTrackScreen::refresh() {
  // Cleared first, so that a missing manager, configuration or track id shows no track and not the
  // previous one. The signal goes out in each case.
  track_.reset();
  if (track_manager_ && track_config_ && track_config_->track.trackId) {
    track_ = track_manager_->find_track_by_short_id(*track_config_->track.trackId);
  }
  emit trackChanged();
}

QVariantMap ConfiguredTrackScreen::track_row() const {
  if (!track_) return {};
  QVariantMap row = track_row_map(*track_, 0);
  // Set after track_row_map() so that it overrides whatever the shared row builder put there: this
  // row only displays.
  row["selectable"] = false;
  return row;
}

// ------------------------------------------------------------------------------------------ single track

SingleAutoConfigScreen::SingleAutoConfigScreen(TrackManager* track_manager, const TrackTabShared& shared,
                                               QObject* parent)
    : ConfiguredTrackScreen(track_manager, WAITING, parent), shared_(shared) {}

SingleAutoConfigScreen::~SingleAutoConfigScreen() = default;

void SingleAutoConfigScreen::open_select_dialog() {
  // A new browser for each opening, so no selection is carried over from the last one.
  browser_ = std::make_unique<TracksBrowser>();
  browser_->set_multi_select(false);
  // Nearby tracks first when the logger knows where it is.
  if (shared_.gps_sample.is_locked()) browser_->set_current_location(shared_.gps_sample.geopoint());
  browser_->set_track_manager(track_manager_);
  emit select_dialogChanged();
}

void SingleAutoConfigScreen::close_select_dialog() {
  if (!browser_) return;
  release_later(browser_);
  emit select_dialogChanged();
}

// An empty selection leaves the dialog open for another try. Each other outcome closes it: a track
// set, one refused, one not found, or no configuration to write to.
void SingleAutoConfigScreen::save_selection() {
  if (!browser_) return;
  // A reference into the browser, so close_select_dialog() has to come after its last use.
  const auto& selected = browser_->selected_tracks_ids();
  if (selected.empty()) {
    shared_.toast(PLEASE_SELECT);
    return;
  }
  if (track_config_) {
    const auto chosen = track_manager_ ? track_manager_->get_track_by_id(selected.front()) : std::nullopt;
    if (chosen && !GeoPoint::is_valid(chosen->start_finish_point)) {
      // The logger could never time a lap on it.
      vlog::warning("SingleAutoConfigScreen: {} has no start/finish point; not set", vlog::escape_controls(chosen->name));
      emit on_refused(TrackCollectionScreen::CANNOT_ADD, TrackCollectionScreen::CANNOT_ADD_TEXT);
    } else if (chosen) {
      vlog::info("SingleAutoConfigScreen: setting track: {}", vlog::escape_controls(chosen->name));
      // Replaces the whole Track, sectors included. Manual rows that refer to the old points are
      // rebuilt when on_modified reaches sub_screen_modified().
      track_config_->track = Track::fromTrackMap(*chosen);
      track_config_->stale = true;
      refresh();
      emit on_modified();
    } else {
      shared_.toast(SELECT_ERROR);
    }
  }
  close_select_dialog();
}

// ------------------------------------------------------------------------------------------ custom track

CustomTrackConfigScreen::CustomTrackConfigScreen(TrackManager* track_manager, DataBus* databus, LgxApi* vq_api,
                                                 TrackBuilderView::ProviderFactory provider_factory, QObject* parent)
    : ConfiguredTrackScreen(track_manager, EMPTY, parent),
      databus_(databus),
      vq_api_(vq_api),
      provider_factory_(std::move(provider_factory)) {}

CustomTrackConfigScreen::~CustomTrackConfigScreen() {
  if (builder_) {
    builder_->cleanup();
    delete builder_;
  }
}

void CustomTrackConfigScreen::open_builder() {
  // Only one wizard exists at a time; an earlier one is stopped before the new one is made.
  close_builder();
  builder_ = new TrackBuilderView(vq_api_, databus_, track_manager_, std::nullopt, false, provider_factory_);
  // Set before start(), so that the wizard has somewhere to report from its first step on.
  builder_->on_track_complete = [this](const std::optional<TrackMap>& track) { on_track_complete(track); };
  emit builderChanged();
  // The wizard is in its dialog now: it chooses its first screen.
  builder_->start();
}

void CustomTrackConfigScreen::close_builder() {
  if (!builder_) return;
  // The wizard stops its GPS source now; it goes once control is back (it may be reporting its end).
  builder_->cleanup();
  builder_->deleteLater();
  // With the pointer cleared, a second close_builder() returns at once and the destructor does not
  // delete the wizard again.
  builder_ = nullptr;
  emit builderChanged();
}

void CustomTrackConfigScreen::on_track_complete(const std::optional<TrackMap>& result) {
  const std::optional<TrackMap> track = result;  // the wizard's own track goes with it
  close_builder();
  // The wizard can end without a track; then its dialog closes and the configuration stays as it
  // was.
  if (!track) return;
  if (track_manager_) {
    try {
      track_manager_->add_track(*track);
    } catch (const std::exception& e) {
      // The track goes into the configuration all the same; the user learns it is not kept, and why.
      vlog::error("CustomTrackConfigScreen: could not save the track: {}", vlog::outside_text(e.what()));
      toast(QString::fromStdString(TrackManager::save_failed_toast(e.what())));
    }
  }
  if (!track_config_) return;
  track_config_->track.import_trackmap(*track);
  track_config_->stale = true;
  refresh();
  emit on_modified();
}

// ------------------------------------------------------------------------------------------ manual targets

ManualTrackConfigScreen::ManualTrackConfigScreen(const TrackTabShared& shared, QObject* parent)
    : QObject(parent), shared_(shared) {
  // Bound to placeholder points until a configuration arrives. The start and finish rows thus
  // exist from the beginning, which retitle() relies on when it dereferences them unchecked.
  start_row_ = make_row(unset_start_);
  finish_row_ = make_row(unset_finish_);
  retitle();
}

ManualTrackConfigScreen::~ManualTrackConfigScreen() {
  // A pending turn of the switch holds this and would otherwise run on a destroyed screen.
  if (switch_event_) switch_event_->cancel();
}

// A row keeps a reference to its point, not a copy, so it must be replaced whenever the point may
// have moved or gone.
std::unique_ptr<SectorPointView> ManualTrackConfigScreen::make_row(GeoPoint& point) {
  auto row = std::make_unique<SectorPointView>(point, shared_);
  connect(row.get(), &SectorPointView::on_config_changed, this, &ManualTrackConfigScreen::row_changed);
  return row;
}

void ManualTrackConfigScreen::on_config_updated(TrackConfig* track_config) {
  // A turn of the switch still pending belongs to the configuration shown before.
  if (switch_event_) switch_event_->cancel();
  switch_event_.reset();
  track_config_ = track_config;
  if (!track_config_) return;
  Track& track = track_config_->track;
  const bool stage = track.trackType == TRACK_TYPE_STAGE;
  // Sets the member directly and not through set_separate(), which would schedule a write and mark
  // a freshly loaded configuration as edited.
  if (separate_ != stage) {
    separate_ = stage;
    emit separateChanged();
  }
  // The rows of the previous load may still be drawn this frame.
  release_later(start_row_);
  release_later(finish_row_);
  for (auto& r : sector_rows_) release_later(r);
  sector_rows_.clear();
  start_row_ = make_row(track.startLine);
  finish_row_ = make_row(track.finishLine);
  for (std::size_t i = 0; i < track.sectors.size(); ++i) {
    // Each row edits its sector in place. Titles count from one, so index 0 reads "Sector 1".
    sector_rows_.push_back(make_row(track.sectors[i]));
    sector_rows_.back()->set_title(QStringLiteral("Sector %1").arg(i + 1));
  }
  // Titles follow a load at once; the delay applies only when the user turns the switch.
  titles_separate_ = separate_;
  retitle();
  emit rowsChanged();
}

QVariantList ManualTrackConfigScreen::sector_rows() const {
  QVariantList out;
  for (const auto& r : sector_rows_) out << QVariant::fromValue(r.get());
  return out;
}

// The switch moves at once, but titles and track type wait for SWITCH_DELAY. Each turn cancels the
// pending one, so several quick turns end in a single write with the last value.
void ManualTrackConfigScreen::set_separate(bool on) {
  if (on == separate_) return;
  separate_ = on;
  emit separateChanged();
  if (switch_event_) switch_event_->cancel();
  switch_event_ = frame_clock().schedule_once([this](double) { apply_separate(); }, SWITCH_DELAY);
}

void ManualTrackConfigScreen::apply_separate() {
  // The event has fired, so its handle is dropped before on_modified leads back into
  // on_config_updated(), which cancels any handle it still finds.
  switch_event_.reset();
  titles_separate_ = separate_;
  retitle();
  if (!track_config_) return;
  track_config_->track.trackType = separate_ ? TRACK_TYPE_STAGE : TRACK_TYPE_CIRCUIT;
  track_config_->stale = true;
  emit on_modified();
}

void ManualTrackConfigScreen::retitle() {
  // A stage has two separate lines. For a circuit the first row stands for both and the finish row
  // is disabled, while the stored finish point is left alone.
  if (titles_separate_) {
    start_row_->set_title(QStringLiteral("Start Line"), true);
    finish_row_->set_title(QStringLiteral("Finish Line"), true);
  } else {
    start_row_->set_title(QStringLiteral("Start / Finish"), true);
    finish_row_->set_title(QStringLiteral("- - -"), false);
  }
}

void ManualTrackConfigScreen::row_changed() {
  // Without a configuration the rows edit only the placeholder points, which is no change to
  // report.
  if (!track_config_) return;
  track_config_->stale = true;
  emit on_modified();
}

// ------------------------------------------------------------------------------------------ the tab

TrackConfigView::TrackConfigView(ConfigViewKeywords keywords, StatusPump* status_pump, DataBus* databus,
                                 TrackManager* track_manager, TrackBuilderView::ProviderFactory provider_factory,
                                 QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      status_pump_(status_pump),
      databus_(databus),
      track_manager_(track_manager),
      provider_factory_(std::move(provider_factory)) {
  // The screens reach the user through this function. The text is logged even when there is no UI
  // to show it.
  shared_.toast = [this](const QString& text) {
    if (ConfigViewUi* u = ui()) u->toast(text);
    vlog::info("TrackConfigView: {}", text.toStdString());
  };
  if (status_pump_) {
    status_listener_ = status_pump_->add_listener(lifeline_.guard([this](const Json& m) { on_status(m); }));
    listening_ = true;
  }
}

TrackConfigView::~TrackConfigView() {
  // The listener is cut off before it is removed, because remove_listener() may throw. The
  // exception is caught here since one leaving a destructor would end the program.
  lifeline_.cut();
  if (listening_) {
    try {
      status_pump_->remove_listener(status_listener_);
    } catch (const std::exception& e) {
      vlog::warning("TrackConfigView: {}", e.what());
    }
  }
}

void TrackConfigView::on_status(const Json& message) {
  // Messages without a GPS entry are normal and pass silently; only an entry that is present but
  // unreadable is logged.
  if (!message.is_object()) return;
  const auto status = message.find("status");
  if (status == message.end() || !status->is_object()) return;
  const auto gps = status->find("GPS");
  if (gps == status->end()) return;
  try {
    // Read whole before anything changes: a broken entry leaves the last fix as it was.
    const std::optional<int> quality = json::as_whole_toward_zero<int>(gps->at("qual"));
    // Thrown to share the catch below with a missing key or a wrong type, which at() and get()
    // report by exception.
    if (!quality) throw std::invalid_argument("GPS quality out of range: " + gps->at("qual").dump());
    const int qual = *quality;
    const double lat = gps->at("lat").get<double>();
    const double lon = gps->at("lon").get<double>();
    // The range of the coordinates is not tested here; gps_target() and use_gps_target() do that
    // before a sample becomes a target.
    shared_.gps_sample.gps_qual = qual;
    shared_.gps_sample.latitude = lat;
    shared_.gps_sample.longitude = lon;
  } catch (const std::exception& e) {
    vlog::error("TrackConfigView: Error Updating status: {}", e.what());
  }
}

void TrackConfigView::on_config_updated(LgxConfig& config) {
  track_config_ = &config.trackConfig;
  track_db_ = &config.trackDb;
  // Has to be known before select_screen() below, which chooses between the automatic and the
  // single screen by it.
  stores_tracks_ = config.capabilities.storage.tracks > 0;
  // The switch shows the loaded value: no edit.
  const bool on = config.trackConfig.autoDetect != 0;
  if (on != auto_detect_) {
    auto_detect_ = on;
    emit auto_detectChanged();
  }
  // Only screens already made are updated here. The others receive the current pointers when they
  // are first made.
  if (automatic_) automatic_->on_config_updated(track_db_);
  if (single_) single_->on_config_updated(track_config_);
  if (custom_) custom_->on_config_updated(track_config_);
  if (manual_) manual_->on_config_updated(track_config_);
  select_screen();
}

void TrackConfigView::on_tracks_updated(TrackManager* track_manager) {
  track_manager_ = track_manager;
  if (automatic_) automatic_->set_track_manager(track_manager);
  if (single_) single_->set_track_manager(track_manager);
  if (custom_) custom_->set_track_manager(track_manager);
}

void TrackConfigView::set_auto_detect(bool on) {
  if (on != auto_detect_) {
    auto_detect_ = on;
    emit auto_detectChanged();
  }
  if (track_config_) {
    // Done even if the switch already showed this value. A load treats any number but 0 as on, so
    // a stored 2 shows as on and becomes 1 here.
    track_config_->autoDetect = on ? 1 : 0;
    track_config_->stale = true;
    emit on_modified();
  }
  select_screen();
}

// Null until the first show(). The screens stay owned by this view.
QObject* TrackConfigView::screen() const {
  if (current_ == AUTOMATIC) return automatic_.get();
  if (current_ == SINGLE) return single_.get();
  if (current_ == CUSTOM) return custom_.get();
  if (current_ == MANUAL) return manual_.get();
  return nullptr;
}

// With auto-detect on there is one valid screen: automatic if the logger's track storage is above
// 0, single if it is 0. With it off, custom and manual are both valid, so the one in use is kept
// and custom is the default. A reload that leaves the screen valid thus does not switch it.
void TrackConfigView::select_screen() {
  if (auto_detect_) {
    const QString valid = stores_tracks_ ? AUTOMATIC : SINGLE;
    if (current_ != valid) show(valid);
  } else {
    custom();
    manual();
    if (current_ != CUSTOM && current_ != MANUAL) show(CUSTOM);
  }
}

void TrackConfigView::show(const QString& name) {
  if (name == AUTOMATIC) automatic();
  // sub_screen_modified() updates only the manual screen, so the single and custom screens look
  // their track up again when shown; another screen may have changed it.
  if (name == SINGLE) single().refresh();
  if (name == CUSTOM) custom().refresh();
  if (name == MANUAL) manual();
  // Set after the screen has been made, so that a reader of screen() woken by the signal finds it.
  current_ = name;
  emit screenChanged();
}

// The manual rows refer to points inside the track, and another screen may just have replaced that
// track and its sectors. They are rebuilt before the change is announced. An edit in the manual
// screen itself comes through here too.
void TrackConfigView::sub_screen_modified() {
  if (manual_) manual_->on_config_updated(track_config_);
  emit on_modified();
}

AutomaticTrackConfigScreen& TrackConfigView::automatic() {
  if (!automatic_) {
    automatic_ = std::make_unique<AutomaticTrackConfigScreen>(track_manager_);
    connect(automatic_.get(), &AutomaticTrackConfigScreen::on_modified, this, &TrackConfigView::sub_screen_modified);
    connect(automatic_->collection(), &TrackCollectionScreen::on_refused, this,
            [this](const QString& title, const QString& text) {
              if (ConfigViewUi* u = ui()) u->ok_popup(title, text);
            });
    // A screen made after the load has missed on_config_updated(), so it is given the current
    // pointer now; the other three makers do the same.
    automatic_->on_config_updated(track_db_);
  }
  return *automatic_;
}

SingleAutoConfigScreen& TrackConfigView::single() {
  if (!single_) {
    single_ = std::make_unique<SingleAutoConfigScreen>(track_manager_, shared_);
    connect(single_.get(), &SingleAutoConfigScreen::on_modified, this, &TrackConfigView::sub_screen_modified);
    connect(single_.get(), &SingleAutoConfigScreen::on_refused, this, [this](const QString& title, const QString& text) {
      if (ConfigViewUi* u = ui()) u->ok_popup(title, text);
    });
    single_->on_config_updated(track_config_);
  }
  return *single_;
}

CustomTrackConfigScreen& TrackConfigView::custom() {
  if (!custom_) {
    custom_ = std::make_unique<CustomTrackConfigScreen>(track_manager_, databus_, vq_api(), provider_factory_);
    connect(custom_.get(), &CustomTrackConfigScreen::on_modified, this, &TrackConfigView::sub_screen_modified);
    // The custom and manual screens lead to each other by these signals, and select_screen()
    // respects the choice as long as auto-detect stays off.
    connect(custom_.get(), &CustomTrackConfigScreen::on_advanced_editor, this, [this] { show(MANUAL); });
    custom_->on_config_updated(track_config_);
  }
  return *custom_;
}

ManualTrackConfigScreen& TrackConfigView::manual() {
  if (!manual_) {
    // Takes no track manager, unlike the other three: it edits points only and looks no track up.
    manual_ = std::make_unique<ManualTrackConfigScreen>(shared_);
    connect(manual_.get(), &ManualTrackConfigScreen::on_modified, this, &TrackConfigView::sub_screen_modified);
    connect(manual_.get(), &ManualTrackConfigScreen::on_custom_editor, this, [this] { show(CUSTOM); });
    manual_->on_config_updated(track_config_);
  }
  return *manual_;
}

}  // namespace velquist
