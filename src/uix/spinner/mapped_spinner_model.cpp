/*
 * Turns value and text pairs into the sorted choices of a spinner and tracks the text shown. Loads
 * from QML are first converted to plain pairs, then take the same path as loads from C++. The
 * shown text is the only record of the selection: a value is turned into its text on the way in,
 * and looked up again from that text on the way out.
 */
#include "mapped_spinner_model.h"

#include "theme/metrics.h"

#include <QFontMetricsF>
#include <QJSValue>

#include <algorithm>

namespace velquist {

namespace {
bool is_number(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // A bool counts as a number, so true sorts and matches as 1.
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool natural_less(const QVariant& a, const QVariant& b) {
  const bool na = is_number(a), nb = is_number(b);
  if (na && nb) return a.toDouble() < b.toDouble();
  // With just one number of the two, the number goes first: 10 comes before "2".
  if (na != nb) return na;
  return a.toString() < b.toString();
}

MappedSpinnerModel::MappedSpinnerModel(QObject* parent) : QObject(parent), minimum_width_(dp(DEFAULT_WIDTH_DP)) {}

void MappedSpinnerModel::setValueMap(const std::vector<Entry>& valueMap, std::optional<QString> defaultValue,
                                     SortKey sort_key) {
  std::vector<Entry> entries = valueMap;
  // Stable, so entries whose keys compare equal stay in the order given.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return sort_key ? natural_less(sort_key(a.first), sort_key(b.first)) : natural_less(a.first, b.first);
  });
  QStringList texts;
  std::vector<std::pair<QString, QVariant>> keys;
  QString longest;
  for (const auto& [v, t] : entries) {
    texts << t;
    auto it = std::find_if(keys.begin(), keys.end(), [&t = t](auto& k) { return k.first == t; });
    if (it == keys.end()) {
      keys.emplace_back(t, v);
    } else {
      // A text given twice is listed twice but keeps one value, the later in sorted order: 1 and 2
      // both shown as "A" read back as 2.
      it->second = v;
    }
    if (t.size() > longest.size()) longest = t;
  }
  entries_ = std::move(entries);
  keyMappings_ = std::move(keys);
  values_ = texts;
  longest_ = longest;
  default_ = defaultValue ? *defaultValue : (values_.isEmpty() ? QString() : values_.first());
  update_width();
  emit map_changed();
  // Comes after the new mappings are stored, because the value signal looks the text up in them.
  set_text(default_);
}

void MappedSpinnerModel::setValueMap(const QVariant& map_in, const QVariant& defaultValue, const QJSValue& sort_key) {
  const QVariant map = map_in.typeId() == qMetaTypeId<QJSValue>() ? map_in.value<QJSValue>().toVariant() : map_in;
  std::vector<Entry> entries;
  if (map.typeId() == QMetaType::QVariantList) {
    for (const auto& pair : map.toList()) {
      const auto p = pair.toList();
      if (p.size() >= 2) entries.emplace_back(p[0], p[1].toString());
    }
  } else {
    // Keys of an object arrive as text, so without a sort_key "10" comes before "9".
    const auto m = map.toMap();
    for (auto it = m.begin(); it != m.end(); ++it) entries.emplace_back(QVariant(it.key()), it.value().toString());
  }
  SortKey key;
  if (sort_key.isCallable()) {
    // Numbers go to the function as numbers.
    key = [sort_key](const QVariant& v) {
      QJSValue fn = sort_key;
      QJSValue arg = is_number(v) ? QJSValue(v.toDouble()) : QJSValue(v.toString());
      return fn.call({arg}).toVariant();
    };
  }
  std::optional<QString> def;
  if (defaultValue.isValid() && !defaultValue.isNull()) def = defaultValue.toString();
  setValueMap(entries, def, key);
}

void MappedSpinnerModel::set_value_map(const QVariant& map) {
  // Stored before the load, whose map_changed also announces this property.
  value_map_ = map;
  setValueMap(map);
}

void MappedSpinnerModel::setFromValue(const QVariant& value) {
  for (const auto& [v, t] : entries_) {
    if (v == value || (is_number(v) && is_number(value) && v.toDouble() == value.toDouble())) {
      set_text(t);
      return;
    }
  }
  set_text(default_);
}

QVariant MappedSpinnerModel::getValueFromKey(const QString& text) const {
  for (const auto& [t, v] : keyMappings_) {
    if (t == text) return v;
  }
  return {};
}

QVariant MappedSpinnerModel::getSelectedValue() const { return getValueFromKey(text_); }

void MappedSpinnerModel::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit text_changed();
  emit value(getValueFromKey(text_));
}

void MappedSpinnerModel::set_font(const QFont& f) {
  if (f == font_) return;
  font_ = f;
  update_width();
  emit font_changed();
  // The minimum width has no signal of its own and is announced by map_changed.
  emit map_changed();
}

void MappedSpinnerModel::update_width() {
  const double text_width = QFontMetricsF(font_).horizontalAdvance(longest_);
  // At one pixel per dp, a text 90 wide gives 110 and is raised to 120; one 130 wide gives 150.
  minimum_width_ = std::max(text_width + dp(TEXT_MARGIN_DP), dp(DEFAULT_WIDTH_DP));
}

}  // namespace velquist
