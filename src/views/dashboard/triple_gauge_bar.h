#pragma once
// The strip of fixed gauges under the dashboard pages: a page of static cells side by side, stored apart
// from the pages in section "dashboard_bar", key "gauge_bar" ("gauges" there holds {"gauges": [...]}). A
// missing or empty value brings the defaults file; a missing or unreadable defaults file an empty bar
// and a log line. The host sizes and places it. GUI thread only.
#include "views/analysis/analysis_page.h"

#include <QtQml/qqmlregistration.h>

namespace velquist {

class TripleGaugeBar : public BaseConfigurableAnalysisPage {
  Q_OBJECT
  QML_NAMED_ELEMENT(TripleGaugeBarBase)

 public:
  static constexpr const char* PREFS_SECTION = "dashboard_bar";
  static constexpr const char* PAGE_KEY = "gauge_bar";
  static constexpr const char* GAUGES_KEY = "gauges";
  static constexpr const char* DEFAULTS_FILE = "resource/defaults/default_dashboard_gauge_bar.json";
  static constexpr double SPACING_DP = 5;
  static constexpr double PADDING_DP = 5;

  explicit TripleGaugeBar(QQuickItem* parent = nullptr);

  // The defaults file; empty: DEFAULTS_FILE under the settings' base folder.
  std::string defaults_path;

  void init_view() override;
  void restore_gauge_widgets(const Json& gauge_configs);
  Json get_page_config() override;
  void save_config() override;
  void set_locked(bool locked) override;
  // The bar's cells, left to right.
  const std::vector<AnalysisWidget*>& bar_cells() const { return cells_; }

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  Json read_defaults() const;
  void layout_cells();

  QQuickItem* gauges_;
  std::vector<AnalysisWidget*> cells_;
};

}  // namespace velquist
