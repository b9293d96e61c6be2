#pragma once
// The "Gauge Type" tab: one row per registered gauge type by display name, in text order, leaving out
// the class-wide hidden_gauges (the application hides "Video" on Android and iOS before any screen
// exists). Choosing a row writes "gauge" into the tab's sub-map, swaps the type's tabs in and moves on.
// GaugeSelectionView.qml draws it. GUI thread only.
#include "widgets/gauges/gauge_editor_view.h"

#include <QString>
#include <QVariantList>

#include <map>
#include <string>
#include <vector>

namespace velquist {

class GaugeSelectionView : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(GaugeSelectionViewBase)
  // [{index, name, selected}] in the order shown.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString current_gauge READ qml_current_gauge NOTIFY current_gaugeChanged)

 public:
  // Display names the picker does not offer.
  static inline std::vector<std::string> hidden_gauges{};

  explicit GaugeSelectionView(QQuickItem* parent = nullptr);

  // The type name under "gauge" in the tab's sub-map ("" when none).
  std::string current_gauge() const;
  // Writes "gauge" and hands the type's tabs to the editor.
  void set_current_gauge(const std::string& type);
  const std::map<std::string, std::string>& available_gauges() const { return available_gauges_; }
  void set_available_gauges(std::map<std::string, std::string> gauges);

  struct Row {
    int index;
    std::string name;  // display name
    bool selected;
  };
  const std::vector<Row>& row_list() const { return rows_; }
  QVariantList rows() const;
  // The remembered row of the current type, or -1.
  int selected_index() const { return selected_index_; }

  // A row's button was pressed.
  Q_INVOKABLE void gauge_selected(int index);

 signals:
  void rowsChanged();
  void current_gaugeChanged();

 protected:
  void on_gauge_config() override;

 private:
  QString qml_current_gauge() const { return QString::fromStdString(current_gauge()); }
  void fill();
  BuilderList builders_of(const std::string& type) const;

  std::map<std::string, std::string> available_gauges_;
  std::vector<Row> rows_;
  int selected_index_ = -1;
};

}  // namespace velquist
