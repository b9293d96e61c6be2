#pragma once
// The analysis screen ("analysis"): a carousel of gauge pages restored from the "analysis" preference
// section, the gear and lock button, the arrows, the lap playback bar and the laps fly-in with the
// session list. Its logic is AnalysisScreenModel's; this item builds the pages in its engine, adapts them
// to the model and draws (AnalysisView.qml). The application calls setup() once after building it; the
// screen enters when it becomes visible and leaves when hidden. GUI thread only.
#include "analysis/analysis_screen_model.h"
#include "uix/window_pointer.h"
#include "util/colorsequence.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/data_playback_control.h"
#include "views/sessions/session_list_view.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace velquist {

class AnalysisDatastore;
class BaseConfigurableAnalysisPage;
class CachingAnalysisDatastore;
class SystemSettings;
class TrackManager;

class AnalysisView : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalysisViewBase)
  // Set by the look.
  Q_PROPERTY(velquist::AnalysisCarousel* carousel MEMBER carousel_ NOTIFY partsChanged)
  Q_PROPERTY(velquist::DataPlaybackControl* playback MEMBER playback_ NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* flyin MEMBER flyin_ NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* lock_combo MEMBER lock_combo_ NOTIFY partsChanged)
  Q_PROPERTY(velquist::SessionListView* session_list READ session_list NOTIFY setupChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)

 public:
  static inline const std::string NAME = "analysis";

  explicit AnalysisView(QQuickItem* parent = nullptr);
  ~AnalysisView() override;

  // Hands in the application's services; the screen starts at its first layout.
  void setup(CachingAnalysisDatastore* datastore, SystemSettings* settings, TrackManager* track_manager,
             std::function<void()> stop_recording);

  AnalysisScreenModel* model() const { return model_.get(); }
  SessionListView* session_list() const { return session_list_view_; }
  DataPlaybackControl* playback() const { return playback_; }
  AnalysisCarousel* carousel() const { return carousel_; }
  const AnalysisPageCollection& pages() const { return collection_; }
  // The carousel's current page.
  BaseConfigurableAnalysisPage* current_screen() const;
  bool locked() const { return locked_; }

  Q_INVOKABLE void previous_page();
  Q_INVOKABLE void next_page();
  Q_INVOKABLE void toggle_lock();
  // Screen hooks; visibility changes call them too.
  Q_INVOKABLE void on_pre_enter();
  Q_INVOKABLE void on_enter();
  Q_INVOKABLE void on_leave();
  // The track catalogue changed: pages stay on it.
  void on_tracks_updated(TrackManager* track_manager);

 signals:
  void partsChanged();
  void setupChanged();
  void lockedChanged();
  void toast(const QString& text);
  // The look shows the bubble pointing at the screen.
  void show_help(const QString& key);
  // The gear (customisation menu) and the (+) button (session manager): answered by their dialogs.
  void open_preferences();
  void open_session_manager();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  class PageAdapter;
  std::unique_ptr<AnalysisScreenPage> create_page(const AnalysisPageSpec& spec);
  void on_pointer(QPointF scene_pos);
  void set_locked_badge(bool locked);

  QPointer<AnalysisCarousel> carousel_;
  QPointer<DataPlaybackControl> playback_;
  QPointer<QQuickItem> flyin_;
  QPointer<QQuickItem> lock_combo_;
  CachingAnalysisDatastore* datastore_ = nullptr;
  SystemSettings* settings_ = nullptr;
  TrackManager* track_manager_ = nullptr;
  std::shared_ptr<ColorSequence> color_sequence_ = std::make_shared<ColorSequence>();
  std::unique_ptr<AnalysisDatastore> video_wrapper_;
  AnalysisPageCollection collection_;
  std::unique_ptr<AnalysisScreenModel> model_;
  SessionListView* session_list_view_ = nullptr;
  std::unique_ptr<WindowPointer::Subscription> pointer_;
  bool laid_out_ = false;
  bool entered_ = false;
  bool locked_ = false;
};

}  // namespace velquist
