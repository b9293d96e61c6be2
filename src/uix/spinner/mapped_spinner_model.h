#pragma once
// The choices of a mapped spinner: display texts for values (sample rates, channel modes, units), in
// the values' order, with the value of the text shown.
#include <QFont>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velquist {

class MappedSpinnerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList values READ values NOTIFY map_changed)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
  Q_PROPERTY(QString defaultValue READ default_value NOTIFY map_changed)
  Q_PROPERTY(double minimum_width READ minimum_width NOTIFY map_changed)
  Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY font_changed)
  // Setting it loads the map alone (no default, natural order): a JS object or [[value, text], ...].
  Q_PROPERTY(QVariant value_map READ value_map WRITE set_value_map NOTIFY map_changed)

 public:
  static constexpr double DEFAULT_WIDTH_DP = 120;
  static constexpr double TEXT_MARGIN_DP = 20;

  using Entry = std::pair<QVariant, QString>;
  using SortKey = std::function<QVariant(const QVariant&)>;

  explicit MappedSpinnerModel(QObject* parent = nullptr);

  // Loads the map; the choices follow the values' natural order (numbers by value, then texts), or
  // sort_key's order of each value.
  void setValueMap(const std::vector<Entry>& valueMap, std::optional<QString> defaultValue = std::nullopt,
                   SortKey sort_key = {});
  // QML: map is a JS object (text keys) or a list of [value, text] pairs; sort_key an optional function.
  Q_INVOKABLE void setValueMap(const QVariant& map, const QVariant& defaultValue = QVariant(),
                               const QJSValue& sort_key = QJSValue());
  Q_INVOKABLE void setFromValue(const QVariant& value);
  Q_INVOKABLE QVariant getValueFromKey(const QString& text) const;
  Q_INVOKABLE QVariant getSelectedValue() const;

  QStringList values() const { return values_; }
  QString text() const { return text_; }
  void set_text(const QString& text);
  QString default_value() const { return default_; }
  double minimum_width() const { return minimum_width_; }
  QFont font() const { return font_; }
  void set_font(const QFont& f);
  QVariant value_map() const { return value_map_; }
  void set_value_map(const QVariant& map);
  const std::vector<Entry>& valueMappings() const { return entries_; }

 signals:
  // A change of the shown text, with its value (invalid for a text outside the map).
  void value(const QVariant& value);
  void text_changed();
  void map_changed();
  void font_changed();

 private:
  void update_width();
  std::vector<Entry> entries_;                 // value -> text, in choice order
  std::vector<std::pair<QString, QVariant>> keyMappings_;  // text -> value
  QStringList values_;
  QString default_;
  QString text_;
  QString longest_;
  double minimum_width_;
  QFont font_;
  QVariant value_map_;
};

// Natural order of values: numbers by value before texts, texts by code point.
bool natural_less(const QVariant& a, const QVariant& b);

}  // namespace velquist
