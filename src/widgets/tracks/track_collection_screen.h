#pragma once
// The editor of the logger's track database: every entry of the database, one row each with a trash
// button, and "Add Race Tracks", a track browser over the catalogue. It edits the track database section
// of the shared configuration in place and marks it stale, so that the next write sends it to the logger.
// TrackCollectionList.qml draws it. GUI thread only.
//
// An entry the catalogue knows shows as its track; one it lacks (a track made on another machine, or one
// this catalogue has not yet fetched) shows by its id, so every track a write counts against the logger's
// room can be seen and removed here. Rows carry their entry's position in the database's list.
#include "config/track_config.h"
#include "widgets/tracks/tracks_browser.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquist {

class TrackManager;

class TrackCollectionScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackCollectionModel)
  QML_UNCREATABLE("made by its host")
  // One map per row: "row" (what the track row draws, neither selectable nor interactive), "index" (the
  // entry's position in the database) and "track_id".
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY rowsChanged)
  Q_PROPERTY(bool add_enabled READ add_enabled NOTIFY add_enabledChanged)
  // The "Add Race Tracks" dialog's browser while the dialog is open, else null.
  Q_PROPERTY(velquist::TracksBrowser* add_browser READ add_browser NOTIFY add_dialogChanged)
  // Thin scroll bars on phones and tablets.
  Q_PROPERTY(bool mobile READ mobile CONSTANT)

 public:
  static inline const QString NO_TRACKS = QStringLiteral("No tracks selected");
  static inline const QString NO_TRACKS_HINT = QStringLiteral("Press '+' to select your favorite tracks");
  static inline const QString ADD_TITLE = QStringLiteral("Add Race Tracks");
  static inline const QString UNKNOWN_TRACK = QStringLiteral("(Unknown Track)");
  static inline const QString CANNOT_ADD = QStringLiteral("Cannot Add Tracks");
  static inline const QString CANNOT_ADD_TEXT = QStringLiteral(
      "One or more tracks could not be added due to missing start/finish points.\n\n"
      "Please check for track map updates and try again.");

  explicit TrackCollectionScreen(QObject* parent = nullptr);
  ~TrackCollectionScreen() override;

  TrackManager* track_manager() const { return manager_; }
  // Rebuilds the list.
  void set_track_manager(TrackManager* manager);
  // The track database of a newly loaded configuration (null: none); rebuilds the list.
  void on_config_updated(TracksDb* db);
  TracksDb* track_db() const { return db_; }
  // Rebuilds the list when both a catalogue and a database are present (and enables the add button).
  void init_tracks_list();
  void disableView(bool disabled);

  QVariantList rows() const;
  int row_count() const { return static_cast<int>(rows_.size()); }
  // The catalogue track a row shows (none for an entry the catalogue lacks), the name it shows, and its
  // entry's index in the database.
  const std::optional<TrackMap>& row_track(int row) const { return rows_.at(static_cast<std::size_t>(row)).track; }
  const QString& row_name(int row) const { return rows_.at(static_cast<std::size_t>(row)).name; }
  int row_index(int row) const { return rows_.at(static_cast<std::size_t>(row)).index; }
  // The name of an entry the catalogue lacks: "(Unknown Track)" and the entry's id when it has one.
  static QString unknown_track_name(const std::optional<long long>& track_id);
  // Empty while rows are shown; else the two lines of the empty notice.
  QString notice() const { return notice_; }
  bool add_enabled() const { return add_enabled_; }
  static bool mobile();
  // The catalogue track ids added through the dialog since the editor was made.
  const std::set<std::string>& added_ids() const { return added_ids_; }

  // The add button: opens the dialog (single selection, no current location, the catalogue).
  Q_INVOKABLE void open_add_dialog();
  TracksBrowser* add_browser() const { return browser_.get(); }
  bool add_dialog_open() const { return browser_ != nullptr; }
  // "ADD TRACK": adds the chosen catalogue tracks not added here before.
  Q_INVOKABLE void add_selected();
  // "CANCEL", or the dialog dismissed.
  Q_INVOKABLE void close_add_dialog();
  // A row's trash button, with the row's database index.
  Q_INVOKABLE void remove_track(int index);

 signals:
  // The user changed the database (it is already marked stale).
  void on_modified();
  // Some tracks were refused: a message dialog with this title and text.
  void on_refused(const QString& title, const QString& text);
  void rowsChanged();
  void add_enabledChanged();
  void add_dialogChanged();

 private:
  struct Row {
    std::optional<TrackMap> track;
    QString name;
    int index;
  };
  void set_add_enabled(bool on);
  void modified();

  TrackManager* manager_ = nullptr;
  TracksDb* db_ = nullptr;
  std::vector<Row> rows_;
  QString notice_;
  bool add_enabled_ = true;
  std::set<std::string> added_ids_;
  std::unique_ptr<TracksBrowser> browser_;
};

}  // namespace velquist
