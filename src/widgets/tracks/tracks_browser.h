#pragma once
// The reusable list for choosing tracks from the catalogue: a region chooser (with "Nearby" first when
// the catalogue has tracks near the current location), a name search applied on Enter, the search button
// or a chooser change, one row per listed track, single or multiple selection, and "Update", which
// brings the catalogue up to date from the cloud service.
//
// Rows are chosen by their track id, never by the id at the end of their address: a track built here has
// no address, and would otherwise always select the empty id. Presses still report the address.
// GUI thread only; the update's progress and completion are posted to it.
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/gui_thread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquist {

class TrackManager;

// The texts of one track row: "name (configuration)", "2.5 mi." and the flag picture's path under the
// resource folder. No track: all empty.
struct TrackRowText {
  QString name;
  QString length;
  QString flag;
  static TrackRowText of(const std::optional<TrackMap>& track);
};

// What a track row (SelectableTrackViewItem.qml) draws of a track: track_id, uri, name, length, flag,
// flag_source, track (the venue's JSON form), selected (false), selectable (true) and index.
QVariantMap track_row_map(const TrackMap& track, int index);
// The same for a row of no catalogue track: only its name, no map, flag or length.
QVariantMap named_track_row_map(const QString& name, int index);

class TracksBrowser : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TracksBrowserModel)
  Q_PROPERTY(bool multi_select READ multi_select WRITE set_multi_select NOTIFY multi_selectChanged)
  // [latitude, longitude], or undefined for none.
  Q_PROPERTY(QVariant current_location READ current_location_variant WRITE set_current_location_variant NOTIFY current_locationChanged)
  Q_PROPERTY(QStringList selected_tracks_ids READ selected_ids_list WRITE set_selected_ids_list NOTIFY selected_tracks_idsChanged)
  Q_PROPERTY(QStringList regions READ regions NOTIFY regionsChanged)
  Q_PROPERTY(QString region READ region WRITE set_region NOTIFY regionChanged)
  Q_PROPERTY(QString search_text READ search_text WRITE set_search_text NOTIFY search_textChanged)
  // One map per row: track_id, uri, name, length, flag (path), flag_source (URL), track (venue JSON),
  // selected, selectable, index.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(bool controls_enabled READ controls_enabled NOTIFY controls_enabledChanged)
  Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)
  Q_PROPERTY(QString update_message READ update_message NOTIFY update_progressChanged)
  Q_PROPERTY(double update_percent READ update_percent NOTIFY update_progressChanged)

 public:
  static inline const QString NEARBY = QStringLiteral("Nearby");
  static inline const QString NO_TRACKS = QStringLiteral("No tracks found - try checking for updates");
  static inline const QString UPDATE_TITLE = QStringLiteral("Checking for updates");
  static inline const QString PROCESSING = QStringLiteral("Processing...");
  static inline const QString ERROR_TITLE = QStringLiteral("Error Updating");
  static inline const QString ERROR_TEXT = QStringLiteral(
      "There was an error updating the track list.\n\nPlease check your network connection and try again");
  // "Update" with no cloud service address set: nothing is asked.
  static const QString NO_ADDRESS_TEXT;

  explicit TracksBrowser(QObject* parent = nullptr);
  ~TracksBrowser() override;

  bool multi_select() const { return multi_select_; }
  void set_multi_select(bool on);
  TrackManager* track_manager() const { return manager_; }
  void set_track_manager(TrackManager* manager);
  const std::optional<GeoPoint>& current_location() const { return location_; }
  void set_current_location(const std::optional<GeoPoint>& point);
  const std::vector<std::string>& selected_tracks_ids() const { return selected_; }
  void set_selected_tracks_ids(const std::vector<std::string>& ids);
  // Track ids never listed (what a collection holds already), nor regions that hold nothing else;
  // applies from the next rebuild.
  void set_excluded_ids(std::set<std::string> ids) { excluded_ = std::move(ids); }

  QStringList regions() const { return regions_; }
  QString region() const { return region_; }
  // A change of the chooser's text refreshes the list.
  void set_region(const QString& text);
  QString search_text() const { return search_text_; }
  // Typing alone lists nothing new: refresh() (Enter, the search button) applies it.
  void set_search_text(const QString& text);
  QVariantList rows() const { return rows_; }
  // The track ids of the listed rows, in order.
  std::vector<std::string> listed_ids() const { return listed_; }
  QString notice() const { return notice_; }
  bool controls_enabled() const { return controls_enabled_; }
  bool updating() const { return updating_; }
  QString update_message() const { return update_message_; }
  double update_percent() const { return update_percent_; }

  // The region chooser, then the list.
  void rebuild();
  Q_INVOKABLE void refresh();
  // A press on the row at this index (a selectable, interactive row).
  Q_INVOKABLE void press_row(int index);
  // Empty: nothing chosen. Otherwise the listed rows of these tracks are chosen, each reported as if
  // pressed, and the selection becomes exactly these tracks.
  void update_selected_tracks(const std::vector<TrackMap>& tracks);
  // "Update": refreshes the catalogue from the cloud service on its worker. With no cloud service address
  // set, only update_failed(ERROR_TITLE, NO_ADDRESS_TEXT); with a catalogue that cannot be saved, only
  // update_failed(ERROR_TITLE, its not_saved_toast).
  Q_INVOKABLE void on_update_check();
  // The search field gained or lost the focus.
  Q_INVOKABLE void searching() { emit on_searching(); }

 signals:
  void on_track_selected(const QString& uri);
  void on_selected_tracks_updated(const QStringList& ids);
  void on_searching();
  // The update failed: the view shows ERROR_TITLE / ERROR_TEXT.
  void update_failed(const QString& title, const QString& text);
  void multi_selectChanged();
  void current_locationChanged();
  void selected_tracks_idsChanged();
  void regionsChanged();
  void regionChanged();
  void search_textChanged();
  void rowsChanged();
  void noticeChanged();
  void controls_enabledChanged();
  void updatingChanged();
  void update_progressChanged();

 private:
  QVariant current_location_variant() const;
  void set_current_location_variant(const QVariant& v);
  QStringList selected_ids_list() const;
  void set_selected_ids_list(const QStringList& ids);
  void set_controls_enabled(bool on);
  void set_notice(const QString& text);
  void set_updating(bool on);
  void fill(const std::vector<std::string>& ids);
  void mark_rows();
  void report_selection();
  bool is_selected(const std::string& id) const;

  bool multi_select_ = false;
  TrackManager* manager_ = nullptr;
  std::optional<GeoPoint> location_;
  std::vector<std::string> selected_;
  std::set<std::string> excluded_;
  QStringList regions_;
  QString region_;
  QString search_text_;
  QVariantList rows_;
  std::vector<std::string> listed_;
  std::vector<QString> listed_uris_;
  QString notice_;
  bool controls_enabled_ = false;  // until the first list is filled
  bool updating_ = false;
  QString update_message_;
  double update_percent_ = 0;
  bool rebuilding_ = false;
  Lifeline lifeline_;
};

}  // namespace velquist
