/*
 * Turns a track catalogue into list rows for a view and keeps the user's selection and the state
 * of a catalogue update. Data flows one way: rebuild() works out the region entries and picks one,
 * refresh() gathers that region's ids and narrows them by search text and exclusions, and fill()
 * makes the rows. Selection is held as ids apart from the rows, so it outlives a refill and is
 * stamped onto the rows again by mark_rows(). An update reports back through callbacks posted to
 * the GUI thread, and its end runs through refresh() as well.
 */
#include "widgets/tracks/tracks_browser.h"

#include "tracks/track_manager.h"
#include "util/log.h"
#include "util/resources.h"

#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace velquist {

const QString TracksBrowser::NO_ADDRESS_TEXT =
    QString::fromLatin1(TrackManager::NO_ADDRESS_TEXT) + QStringLiteral(": the track list cannot be updated");

// No track gives three empty texts, while a track without a country code still gets the blank
// flag. A length of 0 counts as unknown and stays empty. The 'g' format with 15 digits drops
// trailing zeros, so 2.50 reads "2.5 mi."; code "US" gives resource/flags/us.png.
TrackRowText TrackRowText::of(const std::optional<TrackMap>& track) {
  TrackRowText text;
  if (!track) return text;
  text.name = QString::fromStdString(track->name);
  if (!track->configuration.empty()) text.name += QStringLiteral(" (%1)").arg(QString::fromStdString(track->configuration));
  if (track->length != 0) text.length = QStringLiteral("%1 mi.").arg(QString::number(track->length, 'g', 15));
  const std::string code = track->country_code.value_or("");
  text.flag = code.empty() ? QStringLiteral("resource/flags/blank.png")
                           : QStringLiteral("resource/flags/%1.png").arg(QString::fromStdString(code).toLower());
  return text;
}

// The flag is given twice: as the relative resource name and as a file URL under the resource
// base. The track itself goes through its JSON text to become plain variant data.
QVariantMap track_row_map(const TrackMap& track, int index) {
  const auto text = TrackRowText::of(track);
  const auto flag_path = std::filesystem::path(resource_base()) / text.flag.toStdString();
  return {{"track_id", QString::fromStdString(track.track_id.value_or(""))},
          {"uri", QString::fromStdString(track.URI.value_or(""))},
          {"name", text.name},
          {"length", text.length},
          {"flag", text.flag},
          {"flag_source", QUrl::fromLocalFile(QString::fromStdString(flag_path.string()))},
          {"track", QJsonDocument::fromJson(QByteArray::fromStdString(track.to_dict().dump())).toVariant()},
          {"selected", false},
          {"selectable", true},
          {"index", index}};
}

// Carries the same keys as track_row_map(), so a delegate can read either kind of row; keep the
// two in step.
QVariantMap named_track_row_map(const QString& name, int index) {
  return {{"track_id", QString()},  {"uri", QString()},  {"name", name},
          {"length", QString()},    {"flag", QString()}, {"flag_source", QUrl()},
          {"track", QVariantMap()}, {"selected", false}, {"selectable", true},
          {"index", index}};
}

TracksBrowser::TracksBrowser(QObject* parent) : QObject(parent) {}

// The update callbacks capture this and may still be waiting in the GUI queue, so the lifeline
// guarding them is cut before the members go.
TracksBrowser::~TracksBrowser() { lifeline_.cut(); }

void TracksBrowser::set_multi_select(bool on) {
  if (multi_select_ == on) return;
  multi_select_ = on;
  emit multi_selectChanged();
}

void TracksBrowser::set_track_manager(TrackManager* manager) {
  manager_ = manager;
  if (manager_) rebuild();
}

// There is no check for an equal value: each call signals and rebuilds, which also moves the
// region back to the first entry.
void TracksBrowser::set_current_location(const std::optional<GeoPoint>& point) {
  location_ = point;
  emit current_locationChanged();
  if (manager_) rebuild();
}

// Without a manager the ids are only stored; the rebuild in set_track_manager() marks them later.
void TracksBrowser::set_selected_tracks_ids(const std::vector<std::string>& ids) {
  selected_ = ids;
  emit selected_tracks_idsChanged();
  if (manager_) rebuild();
}

QVariant TracksBrowser::current_location_variant() const {
  if (!location_) return QVariant();
  return QVariantList{location_->latitude, location_->longitude};
}

void TracksBrowser::set_current_location_variant(const QVariant& v) {
  const QVariantList list = v.toList();
  // Anything that doesn't convert to a list of at least two values clears the location; elements
  // past the second are ignored.
  if (list.size() < 2) {
    set_current_location(std::nullopt);
  } else {
    set_current_location(GeoPoint(list[0].toDouble(), list[1].toDouble()));
  }
}

QStringList TracksBrowser::selected_ids_list() const {
  QStringList out;
  for (const auto& id : selected_) out << QString::fromStdString(id);
  return out;
}

void TracksBrowser::set_selected_ids_list(const QStringList& ids) {
  std::vector<std::string> v;
  for (const auto& id : ids) v.push_back(id.toStdString());
  set_selected_tracks_ids(v);
}

void TracksBrowser::set_region(const QString& text) {
  if (region_ == text) return;
  region_ = text;
  emit regionChanged();
  refresh();
}

// Only stores the text; the rows are filtered by it at the next refresh().
void TracksBrowser::set_search_text(const QString& text) {
  if (search_text_ == text) return;
  search_text_ = text;
  emit search_textChanged();
}

void TracksBrowser::set_controls_enabled(bool on) {
  if (controls_enabled_ == on) return;
  controls_enabled_ = on;
  emit controls_enabledChanged();
}

void TracksBrowser::set_notice(const QString& text) {
  if (notice_ == text) return;
  notice_ = text;
  emit noticeChanged();
}

void TracksBrowser::set_updating(bool on) {
  if (updating_ == on) return;
  updating_ = on;
  emit updatingChanged();
}

void TracksBrowser::rebuild() {
  if (!manager_) return;
  QStringList entries;
  if (location_ && !manager_->find_nearby_tracks(*location_).empty()) entries << NEARBY;
  for (const auto& r : manager_->regions()) {
    // A region whose every track is excluded has nothing to offer.
    if (!excluded_.empty()) {
      const auto ids = manager_->filter_tracks_by_region(r.name);
      // all_of is true for an empty range, so once anything is excluded, a region without tracks
      // is dropped too.
      if (std::all_of(ids.begin(), ids.end(), [this](const std::string& id) { return excluded_.count(id) > 0; })) continue;
    }
    entries << QString::fromStdString(r.name);
  }
  regions_ = entries;
  emit regionsChanged();
  // The region is set directly because set_region() would refresh by itself, and would do nothing
  // for an unchanged region. The refresh() below therefore runs exactly once in either case.
  if (!entries.isEmpty() && region_ != entries.front()) {
    region_ = entries.front();
    emit regionChanged();
  }
  refresh();
}

void TracksBrowser::refresh() {
  if (!manager_) return;
  std::vector<std::string> ids;
  // NEARBY is an entry made by rebuild(), not a region of the manager, so its ids come from the
  // location instead.
  if (region_ == NEARBY) {
    if (location_) {
      for (const auto& t : manager_->find_nearby_tracks(*location_)) ids.push_back(t.track_id.value_or(""));
    }
  } else if (!region_.isEmpty()) {
    ids = manager_->filter_tracks_by_region(region_.toStdString());
  }
  if (!search_text_.isEmpty()) ids = manager_->filter_tracks_by_name(search_text_.toStdString(), ids);
  std::erase_if(ids, [this](const std::string& id) { return excluded_.count(id) > 0; });
  fill(ids);
}

// Also ends the updating state, which is how a successful update finishes. rows_, listed_ and
// listed_uris_ are parallel: one index must mean the same track in all three, so they are cleared
// and extended together.
void TracksBrowser::fill(const std::vector<std::string>& ids) {
  set_controls_enabled(false);
  set_updating(false);
  rows_.clear();
  listed_.clear();
  listed_uris_.clear();
  if (ids.empty()) {
    set_notice(NO_TRACKS);
    emit rowsChanged();
    set_controls_enabled(true);
    return;
  }
  set_notice(QString());
  for (const auto& id : ids) {
    const auto track = manager_->get_track_by_id(id);
    // Ids the manager can't resolve are skipped. Since the row index is taken from listed_.size(),
    // it stays gapless: for A, B, C with B unknown, A gets 0 and C gets 1.
    if (!track) continue;
    const QString uri = QString::fromStdString(track->URI.value_or(""));
    QVariantMap row = track_row_map(*track, static_cast<int>(listed_.size()));
    // The row carries the id used for the lookup, so it agrees with listed_, against which the
    // selection is matched.
    row["track_id"] = QString::fromStdString(id);
    rows_.append(row);
    listed_.push_back(id);
    listed_uris_.push_back(uri);
  }
  // Emits rowsChanged for the new rows, so no separate signal is needed here.
  mark_rows();
  set_controls_enabled(true);
}

bool TracksBrowser::is_selected(const std::string& id) const {
  return std::find(selected_.begin(), selected_.end(), id) != selected_.end();
}

void TracksBrowser::mark_rows() {
  for (int i = 0; i < rows_.size(); ++i) {
    // toMap() returns a copy, so the changed row has to be written back.
    QVariantMap row = rows_[i].toMap();
    row["selected"] = is_selected(listed_[static_cast<std::size_t>(i)]);
    rows_[i] = row;
  }
  emit rowsChanged();
}

void TracksBrowser::report_selection() {
  emit selected_tracks_idsChanged();
  emit on_selected_tracks_updated(selected_ids_list());
}

// With multi-select a press toggles the id; otherwise it replaces the whole selection, so pressing
// the selected row again keeps it selected. An index outside the listed rows is ignored.
void TracksBrowser::press_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= listed_.size()) return;
  const std::string& id = listed_[static_cast<std::size_t>(index)];
  if (multi_select_) {
    const auto it = std::find(selected_.begin(), selected_.end(), id);
    if (it != selected_.end()) {
      selected_.erase(it);
    } else {
      selected_.push_back(id);
    }
  } else {
    selected_ = {id};
  }
  mark_rows();
  emit on_track_selected(listed_uris_[static_cast<std::size_t>(index)]);
  report_selection();
}

// Replaces the selection without a rebuild, so the region and rows stay put. Tracks not listed at
// present are still selected, but on_track_selected goes out only for listed ones, in row order.
void TracksBrowser::update_selected_tracks(const std::vector<TrackMap>& tracks) {
  std::vector<std::string> ids;
  for (const auto& t : tracks) ids.push_back(t.track_id.value_or(""));
  selected_ = ids;
  mark_rows();
  if (!ids.empty()) {
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      if (is_selected(listed_[i])) emit on_track_selected(listed_uris_[i]);
    }
  }
  report_selection();
}

void TracksBrowser::on_update_check() {
  // One update at a time. The checks that follow also return before the controls are disabled, so
  // a refused update leaves them as they were.
  if (!manager_ || updating_) return;
  if (!manager_->has_cloud_address()) {
    vlog::warning("TracksBrowser: not updating: no cloud address is set");
    emit update_failed(ERROR_TITLE, NO_ADDRESS_TEXT);
    return;
  }
  if (!manager_->read_only_reason().empty()) {
    // Nothing fetched could be kept: the user learns why rather than being sent to the network.
    vlog::warning("TracksBrowser: not updating: the tracks cannot be saved");
    emit update_failed(ERROR_TITLE, QString::fromStdString(TrackManager::not_saved_toast(manager_->read_only_reason())));
    return;
  }
  set_controls_enabled(false);
  update_message_.clear();
  update_percent_ = 0;
  emit update_progressChanged();
  set_updating(true);
  auto progress = lifeline_.guard([this](std::optional<int> count, std::optional<int> total, std::optional<std::string> message) {
    // Both numbers must be present and nonzero, which also keeps the division below from a zero
    // total. 30 of 120 gives 25 percent; a report with only a message leaves the percentage alone.
    const bool has_fraction = count.value_or(0) != 0 && total.value_or(0) != 0;
    if (has_fraction) update_percent_ = 100.0 * *count / *total;
    if (message) update_message_ = QString::fromStdString(*message);
    if (has_fraction || message) emit update_progressChanged();
  });
  auto success = lifeline_.guard([this] {
    update_message_ = PROCESSING;
    emit update_progressChanged();
    // Through fill(), this lists the updated catalogue, clears the updating state and enables the
    // controls again.
    refresh();
  });
  auto fail = lifeline_.guard([this](const std::string& error) {
    set_updating(false);
    refresh();
    // The detail goes to the log only; the user sees a fixed text.
    vlog::error("TracksBrowser: Error updating: {}", vlog::outside_text(error));
    emit update_failed(ERROR_TITLE, ERROR_TEXT);
  });
  // The catalogue reports on its worker: every report is handed to the GUI thread, bound to its values.
  manager_->refresh(
      [progress](std::optional<int> c, std::optional<int> t, std::optional<std::string> m) {
        // The values are captured by copy because the posted call runs after this callback has
        // returned.
        post_to_gui([progress, c, t, m] { progress(c, t, m); });
      },
      [success] { post_to_gui(success); },
      [fail](const std::string& e) { post_to_gui([fail, e] { fail(e); }); });
}

}  // namespace velquist
