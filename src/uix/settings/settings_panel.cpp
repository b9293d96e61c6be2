/*
 * Builds the rows of a settings panel from JSON items and moves option texts between those rows
 * and the configuration object. add_panel checks each item, looks up its component in the table of
 * kinds and ends with refresh, which fills the cached texts. An edit runs the other way: set_value
 * gets the text from text_for, puts it into the configuration, then updates the cache and sends
 * the signals. The cache and the rows share their indexes. Kinds are looked up while the panel is
 * built, so registering one later does not bring back items already left out.
 */
#include "uix/settings/settings_panel.h"

#include "util/field_filters.h"
#include "util/json.h"
#include "util/log.h"

#include <QHash>

#include <cmath>
#include <stdexcept>

namespace velquist {

namespace {

const QString kBase = QStringLiteral("qrc:/qt/qml/Velquist/src/uix/settings/");

QHash<QString, QString>& kinds() {
  static QHash<QString, QString> k{
      {"title", kBase + "SettingsPanelTitleItem.qml"},     {"bool", kBase + "SettingsPanelBoolItem.qml"},
      {"options", kBase + "SettingsPanelOptionsItem.qml"}, {"string", kBase + "SettingsPanelStringItem.qml"},
      {"numeric", kBase + "SettingsPanelNumericItem.qml"}, {"path", kBase + "SettingsPanelPathItem.qml"},
  };
  return k;
}

QVariant to_variant(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_boolean()) return v.get<bool>();
  // Tested before is_number, which also holds for integers and would turn them into doubles.
  if (v.is_number_integer()) return QVariant::fromValue(v.get<long long>());
  if (v.is_number()) return v.get<double>();
  if (v.is_array()) {
    QVariantList out;
    for (const auto& e : v) out << to_variant(e);
    return out;
  }
  if (v.is_object()) {
    QVariantMap out;
    for (auto it = v.begin(); it != v.end(); ++it) out.insert(QString::fromStdString(it.key()), to_variant(it.value()));
    return out;
  }
  return {};
}

// Non-string entries become their JSON text, so [0, 1] gives "0" and "1"; nulls are dropped, which
// can make the result shorter than the list. Anything but an array gives an empty list.
QStringList texts(const Json& list) {
  QStringList out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (e.is_string()) {
      out << QString::fromStdString(e.get<std::string>());
    } else if (!e.is_null()) {
      out << QString::fromStdString(e.dump());
    }
  }
  return out;
}

}  // namespace

void SettingsPanelModel::register_item_kind(const QString& kind, const QString& component_url) {
  kinds().insert(kind, component_url);
}

QString SettingsPanelModel::item_component(const QString& kind) { return kinds().value(kind); }

Json SettingsPanelModel::read_items(const std::filesystem::path& file) {
  // Read outside the try block, so a failure to read keeps its own message and is not reported as
  // invalid JSON.
  const std::string text = json::read_file(file);
  Json items;
  try {
    items = json::parse_lenient(text);
  } catch (const std::exception&) {
    throw std::runtime_error(file.string() + " is not valid JSON");
  }
  if (!items.is_array()) throw std::runtime_error(file.string() + " holds no list of settings items");
  return items;
}

SettingsPanelModel::SettingsPanelModel(QObject* parent) : QObject(parent) {}

void SettingsPanelModel::add_panel(const QString& title, EnhancedConfigParser* config, const Json& items) {
  title_ = title;
  config_ = config;
  rows_.clear();
  if (items.is_array()) {
    for (const Json& item : items) {
      if (!item.is_object()) {
        vlog::error("SettingsPanel: an item of panel {} is no object", title.toStdString());
        continue;
      }
      const QString kind = QString::fromStdString(item.value("type", std::string()));
      const QString component = item_component(kind);
      if (component.isEmpty()) {
        vlog::error("SettingsPanel: unknown item kind '{}' in panel {}", kind.toStdString(), title.toStdString());
        continue;
      }
      QVariantMap row;
      row["kind"] = kind;
      row["component"] = component;
      row["title"] = QString::fromStdString(item.value("title", std::string()));
      row["desc"] = QString::fromStdString(item.value("desc", std::string()));
      row["section"] = QString::fromStdString(item.value("section", std::string()));
      row["key"] = QString::fromStdString(item.value("key", std::string()));
      row["options"] = texts(item.value("options", Json::array()));
      QStringList values = texts(item.value("values", Json::array()));
      // text_for takes index 0 as off and index 1 as on, so a switch needs exactly two texts; any
      // other count is replaced by "0" and "1".
      if (kind == "bool" && values.size() != 2) values = QStringList{"0", "1"};
      row["values"] = values;
      row["item"] = to_variant(item);
      if (kind != "title" && (row["section"].toString().isEmpty() || row["key"].toString().isEmpty())) {
        vlog::error("SettingsPanel: item '{}' names no section and key", row["title"].toString().toStdString());
        continue;
      }
      rows_ << row;
    }
  }
  emit items_changed();
  refresh();
}

QString SettingsPanelModel::value(int row) const { return values_.value(row); }

void SettingsPanelModel::refresh() {
  QStringList values;
  for (const auto& r : rows_) {
    const QVariantMap row = r.toMap();
    QString text;
    if (row["kind"] != "title" && config_) {
      try {
        text = QString::fromStdString(
            config_->get_optional(row["section"].toString().toStdString(), row["key"].toString().toStdString())
                .value_or(std::string()));
      } catch (const std::exception& e) {
        vlog::error("SettingsPanel: {}", e.what());
      }
    }
    // Every row adds a text, even a title or one whose read failed, because values_ is looked up
    // by row index.
    values << text;
  }
  if (values == values_) return;
  values_ = values;
  emit values_changed();
}

QString SettingsPanelModel::text_for(const QVariantMap& row, const QVariant& value) const {
  // With values "no" and "yes", true gives "yes". A value that is not a bool, such as a text, is
  // passed on as its string at the end.
  if (row["kind"] == "bool" && value.typeId() == QMetaType::Bool) {
    const QStringList values = row["values"].toStringList();
    return value.toBool() ? values.value(1) : values.value(0);
  }
  if (row["kind"] == "numeric") {
    // A text is read as the row's field reads it: "1.000,5" typed on a decimal-comma desktop is 1000.5.
    const bool is_text = value.typeId() == QMetaType::QString;
    bool is_number = false;
    const double given = is_text ? 0.0 : value.toDouble(&is_number);
    const std::optional<double> read =
        is_text ? fields::parse_decimal(value.toString()) : (is_number ? std::optional<double>(given) : std::nullopt);
    // The empty result is how set_value learns that the input is no finite number.
    if (!read || !std::isfinite(*read)) return {};
    const double number = *read;
    // Whole only when a long long holds it: converting a larger number would be undefined.
    const std::optional<long long> whole = json::as_whole_number(number);
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is stored as 0.3, not
    // 0.30000000000000004.
    return whole ? QString::number(*whole) : QString::number(number, 'g', 15);
  }
  return value.toString();
}

bool SettingsPanelModel::set_value(int row_index, const QVariant& value) {
  if (row_index < 0 || row_index >= rows_.size() || !config_) return false;
  const QVariantMap row = rows_[row_index].toMap();
  if (row["kind"] == "title") return false;
  const QString text = text_for(row, value);
  // Only numeric rows refuse an empty text; for the other kinds it is a value like any other and
  // is stored.
  if (row["kind"] == "numeric" && text.isEmpty()) {
    vlog::warning("SettingsPanel: '{}' is no number", value.toString().toStdString());
    return false;
  }
  const std::string section = row["section"].toString().toStdString();
  const std::string key = row["key"].toString().toStdString();
  std::optional<std::string> before;
  try {
    before = config_->exchange(section, key, text.toStdString());
  } catch (const std::exception& e) {
    vlog::error("SettingsPanel: cannot store {}:{}: {}", section, key, e.what());
    return false;
  }
  // The cache is updated before on_config_change goes out, so a handler that calls value() already
  // gets the new text.
  if (values_.value(row_index) != text) {
    values_[row_index] = text;
    emit values_changed();
  }
  // Compares with what the configuration held, not with the cache, which may be out of date. An
  // option that was not stored before differs even from "", so storing an empty text there is
  // announced although the cached text stays the same.
  if (before != std::optional<std::string>(text.toStdString())) {
    emit on_config_change(row["section"].toString(), row["key"].toString(), text);
  }
  return true;
}

}  // namespace velquist
