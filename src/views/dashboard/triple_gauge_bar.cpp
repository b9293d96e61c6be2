/*
 * Builds a row of gauge cells from a JSON description and writes it back in the same form.
 * init_view takes the stored preference, or the defaults file when that is empty, and
 * restore_gauge_widgets makes one cell for each entry. layout_cells shares the width equally among
 * them, after the restore and on every change of geometry. The order of cells_ is both the order
 * on screen and the order in the stored list.
 */
#include "views/dashboard/triple_gauge_bar.h"

#include "settings/system_settings.h"
#include "theme/metrics.h"
#include "util/log.h"

#include <filesystem>
#include <fstream>

namespace velquist {

TripleGaugeBar::TripleGaugeBar(QQuickItem* parent) : BaseConfigurableAnalysisPage(parent), gauges_(new QQuickItem(this)) {
  fits_parent_ = false;
  prefs_section = PREFS_SECTION;
  page_key = PAGE_KEY;
  gauges_->setObjectName(QStringLiteral("gauges"));
}

// Returns an object whatever happens: a missing file, a parse error or another JSON type is logged
// and gives an empty one, so init_view needs no check.
Json TripleGaugeBar::read_defaults() const {
  const std::string base = settings ? settings->base_dir() : std::string(".");
  const std::filesystem::path path =
      defaults_path.empty() ? std::filesystem::path(base) / DEFAULTS_FILE : std::filesystem::path(defaults_path);
  std::ifstream in(path);
  if (!in) {
    vlog::error("TripleGaugeBar: cannot read the default gauge bar {}; the bar stays empty", path.string());
    return Json::object();
  }
  try {
    Json value = Json::parse(in);
    if (value.is_object()) return value;
    vlog::error("TripleGaugeBar: the default gauge bar {} is not an object; the bar stays empty", path.string());
  } catch (const std::exception& e) {
    vlog::error("TripleGaugeBar: cannot read the default gauge bar {}: {}; the bar stays empty", path.string(), e.what());
  }
  return Json::object();
}

void TripleGaugeBar::init_view() {
  is_loading = true;
  Json stored = Json::object();
  if (settings) stored = *settings->userPrefs().get_pref_dict(prefs_section, GAUGES_KEY);
  if (!stored.is_object() || stored.empty()) stored = read_defaults();
  restore_gauge_widgets(stored);
  is_loading = false;
}

// Adds to cells_ without clearing it, so it expects a bar that has no cells yet.
void TripleGaugeBar::restore_gauge_widgets(const Json& gauge_configs) {
  const Json& list = json::get_or_null(gauge_configs, "gauges");
  if (!list.is_array()) return;
  for (const Json& entry : list) {
    AnalysisWidget* cell = create_static_analysis_widget();
    cell->setParentItem(gauges_);
    cells_.push_back(cell);
    const Json& config = json::get_or_null(entry, "config");
    // An entry without a usable config still gets a cell, which keeps the later gauges in their
    // places.
    cell->update_gauge(JsonNode(config.is_object() ? config : Json::object()));
  }
  layout_cells();
}

Json TripleGaugeBar::get_page_config() {
  Json gauges = Json::array();
  for (auto* c : cells_) {
    // A cell with no gauge is written as an empty config for the same reason.
    gauges.push_back({{"config", c->gauge_config() ? *c->gauge_config() : Json::object()}});
  }
  return {{"gauges", gauges}};
}

void TripleGaugeBar::save_config() {
  if (!settings) return;
  settings->userPrefs().set_pref_dict(prefs_section, GAUGES_KEY, get_page_config());
}

void TripleGaugeBar::set_locked(bool locked) {
  BaseConfigurableAnalysisPage::set_locked(locked);
  for (auto* c : cells_) c->set_locked(locked);
}

void TripleGaugeBar::geometryChange(const QRectF& now, const QRectF& before) {
  BaseConfigurableAnalysisPage::geometryChange(now, before);
  layout_cells();
}

void TripleGaugeBar::layout_cells() {
  const double pad = dp(PADDING_DP), gap = dp(SPACING_DP);
  gauges_->setPosition({0, 0});
  gauges_->setSize(size());
  if (cells_.empty()) return;
  const double n = static_cast<double>(cells_.size());
  // With a scale of 1, a width of 1220 and three cells, each is (1220 - 10 - 10) / 3 = 400 wide,
  // at x = 5, 410 and 815. A bar too small for its padding gets cells of size 0, not negative
  // ones.
  const double w = std::max(0.0, (width() - 2 * pad - gap * (n - 1)) / n);
  const double h = std::max(0.0, height() - 2 * pad);
  double x = pad;
  for (auto* c : cells_) {
    c->setPosition({x, pad});
    c->setSize({w, h});
    x += w + gap;
  }
}

}  // namespace velquist
