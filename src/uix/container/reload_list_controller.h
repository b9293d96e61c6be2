#pragma once
// The QML side of the reloading lists (ReloadRecycleView.qml, DynamicReloadRecycleView.qml): the view
// reports its scrolling here and gets back the pull state, the reload and load-more events and the
// position that keeps its rows in place.
#include "reload_logic.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velquist {

class ReloadListController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double min_refresh_distance READ min_refresh_distance CONSTANT)
  Q_PROPERTY(double reload_trigger_progress READ reload_trigger_progress NOTIFY progress_changed)
  Q_PROPERTY(bool pending_reload_dispatch READ pending_reload_dispatch NOTIFY progress_changed)
  Q_PROPERTY(double hold_offset READ hold_offset NOTIFY progress_changed)
  Q_PROPERTY(double load_more_distance_threshold READ load_more_distance_threshold WRITE
                 set_load_more_distance_threshold NOTIFY load_more_changed)
  Q_PROPERTY(bool loading MEMBER loading_ NOTIFY load_more_changed)
  Q_PROPERTY(bool more_content_to_load MEMBER more_content_to_load_ NOTIFY load_more_changed)
  Q_PROPERTY(bool load_more_enabled MEMBER load_more_enabled_ NOTIFY load_more_changed)

 public:
  explicit ReloadListController(QObject* parent = nullptr);
  ~ReloadListController() override;

  double min_refresh_distance() const { return pull_.min_refresh_distance(); }
  double reload_trigger_progress() const { return pull_.progress(); }
  bool pending_reload_dispatch() const { return pull_.pending(); }
  // How far the content must be pulled back to appear held at the refresh distance.
  double hold_offset() const { return hold_offset_; }
  double load_more_distance_threshold() const { return threshold_; }
  void set_load_more_distance_threshold(double v);

  // Every change of the vertical offset: offset in pixels from the content's top (negative when pulled
  // down past it), the scroll range and whether a touch is held. Geometry feeds the load-more check.
  Q_INVOKABLE void scrolled(double offset, double range, bool touch_active, double content_height,
                            double view_height);
  // Touch-up: emits reload() when the pull was long enough.
  Q_INVOKABLE void touch_up();
  // A change of the content height; returns the new offset that keeps the rows in place, or undefined.
  Q_INVOKABLE QVariant content_height_changed(double content_height, double offset, double view_height);

 signals:
  void reload();
  // Time to ask for the next page (the view calls its load_more_callback).
  void load_more();
  void progress_changed();
  void load_more_changed();

 private:
  void call_load_more();
  void rebuild_load_more();
  PullToReload pull_;
  double threshold_;
  bool loading_ = false;
  bool more_content_to_load_ = false;
  bool load_more_enabled_ = false;
  double hold_offset_ = 0;
  LoadMore::State geometry_;
  std::unique_ptr<LoadMore> load_more_logic_;
};

}  // namespace velquist
