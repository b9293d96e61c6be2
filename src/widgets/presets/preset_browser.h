#pragma once
// The preset browser: the "System" tab (the local catalogue), "Yours" (the user's cloud presets) and
// "Shared" (everybody's shared presets) of one mapping type. Choosing a row opens the detail
// (PresetDetail) with IMPORT, which reports the preset to the owner; rate and report requests from the
// cloud tabs and the detail open the rating and report dialogs, and an accepted one reloads both cloud
// tabs. PresetBrowserView.qml draws it. GUI thread only.
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_records.h"
#include "widgets/presets/cloud_presets.h"
#include "widgets/presets/preset_ratings.h"
#include "widgets/presets/system_presets_view.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velquist {

class PresetManager;

// The content of a detail dialog: the preset's look, and for a cloud preset its owner, asked for once
// (RETRY asks again after a failure).
class PresetDetail : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preset browser")
  Q_PROPERTY(QVariantMap preset READ preset_row CONSTANT)
  Q_PROPERTY(QString username READ username NOTIFY owner_changed)
  Q_PROPERTY(QString user_avatar_url READ avatar_url NOTIFY owner_changed)
  Q_PROPERTY(bool failed READ failed NOTIFY owner_changed)

 public:
  // A cloud preset: the owner is asked for at once.
  PresetDetail(std::shared_ptr<vantri::VantriAPI> vantri, vantri::VantriPreset preset, QObject* parent = nullptr);
  // A catalogue preset.
  PresetDetail(long long mapping_id, QVariantMap row, QObject* parent = nullptr);
  ~PresetDetail() override;

  QVariantMap preset_row() const { return row_; }
  QString username() const { return username_; }
  QString avatar_url() const { return avatar_url_; }
  bool failed() const { return failed_; }
  bool online() const { return cloud_.has_value(); }
  const std::optional<vantri::VantriPreset>& cloud_preset() const { return cloud_; }
  long long mapping_id() const { return mapping_id_; }
  Q_INVOKABLE void load_owner();

 signals:
  void owner_changed();

 private:
  std::shared_ptr<vantri::VantriAPI> vantri_;
  std::optional<vantri::VantriPreset> cloud_;
  long long mapping_id_ = 0;
  QVariantMap row_;
  QString username_ = QStringLiteral("...");
  QString avatar_url_;
  bool failed_ = false;
  Lifeline life_;
};

class PresetBrowserView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the presets button and the screens")
  Q_PROPERTY(QString mapping_type READ mapping_type CONSTANT)
  Q_PROPERTY(QObject* system_view READ system_view CONSTANT)
  Q_PROPERTY(QObject* yours_view READ yours_view CONSTANT)
  Q_PROPERTY(QObject* shared_view READ shared_view CONSTANT)
  Q_PROPERTY(QObject* ratings READ ratings CONSTANT)

 public:
  PresetBrowserView(const QString& mapping_type, std::shared_ptr<vantri::VantriAPI> vantri,
                    PresetManager* preset_manager, FrameClock* clock = nullptr, Toaster toast = {},
                    QObject* parent = nullptr);

  QString mapping_type() const { return mapping_type_; }
  SystemPresetsView* system_view() const { return system_; }
  SharedPresetsView* yours_view() const { return yours_; }
  SharedPresetsView* shared_view() const { return shared_; }
  PresetRatings* ratings() const { return ratings_; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);

  // The detail of a row: a catalogue preset by id, or row `row` of a cloud tab.
  Q_INVOKABLE QObject* system_detail(qlonglong mapping_id);
  Q_INVOKABLE QObject* cloud_detail(QObject* list, int row);
  // "IMPORT" of a detail dialog (closed first).
  Q_INVOKABLE void import_preset(QObject* detail);
  // The report menu's "Report preset" and the rating dialog's answers.
  Q_INVOKABLE void rate(const QString& preset_id, double rating);
  Q_INVOKABLE void report(const QString& preset_id);
  Q_INVOKABLE void request_login() { emit on_login_request(); }
  // The highlight markup of a preset's data.
  static QString get_preset_highlight_text(const Json& data) { return velquist::get_preset_highlight_text(data); }

 signals:
  void on_system_preset_selected(qlonglong mapping_id);
  void on_shared_preset_selected(const velquist::vantri::VantriPreset& preset);
  void on_login_request();
  // For the view: open a detail dialog, the rating dialog, the report menu.
  void detail_requested(QObject* detail);
  void rate_requested(const QString& preset_id);
  void report_requested(QObject* button, const QString& preset_id, const QString& preset_name);

 private:
  void bind_cloud(SharedPresetsView* list);
  QString mapping_type_;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  PresetManager* preset_manager_;
  SystemPresetsView* system_;
  SharedPresetsView* yours_;
  SharedPresetsView* shared_;
  PresetRatings* ratings_;
};

}  // namespace velquist
