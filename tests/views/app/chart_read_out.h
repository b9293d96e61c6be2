#pragma once
// A line chart's read-out box as the window shows it, for the tests that drive the application's charts.
#include "support/ui/render.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QQuickItem>
#include <QString>

#include <utility>
#include <vector>

namespace velquist::test {

// The texts of the read-out rows, name and value of each, as the box shows them.
inline std::vector<std::pair<QString, QString>> read_out_rows(LineChartGauge* chart) {
  std::vector<std::pair<QString, QString>> rows;
  const auto names = shown_items(chart, "marker_row_name");
  const auto values = shown_items(chart, "marker_row_value");
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    rows.emplace_back(names[i]->property("text").toString().trimmed(), values[i]->property("text").toString().trimmed());
  }
  return rows;
}

}  // namespace velquist::test
