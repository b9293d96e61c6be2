#pragma once
// The track map gauge's "Track" tab: a single-selection track browser whose "Nearby" list is about the
// map the gauge last showed; the chosen track's id is stored as the gauge's track_id. GUI thread only.
#include "widgets/gauges/gauge_editor_view.h"
#include "widgets/tracks/tracks_browser.h"

#include <QtQml/qqmlregistration.h>

namespace velquist {

class TrackCustomizationView : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackCustomizationViewBase)
  Q_PROPERTY(velquist::TracksBrowser* browser READ browser CONSTANT)

 public:
  explicit TrackCustomizationView(QQuickItem* parent = nullptr);
  TracksBrowser* browser() const { return browser_; }

 protected:
  void on_gauge_config() override;

 private:
  void on_selection(const QStringList& ids);
  TracksBrowser* browser_;
};

}  // namespace velquist
