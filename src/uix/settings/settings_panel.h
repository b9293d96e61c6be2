#pragma once
// Settings panels built from JSON item lists over the preferences' INI-style configuration object
// (UserPrefs::config()). Each item names its kind, title, description, and the section and key it edits;
// "options" items list their choices and "bool" items their off and on texts. SettingsPanel.qml draws
// the rows: each kind has a QML component, and other parts register kinds of their own
// (register_item_kind) before they build a panel.
//
// A row's change is written into the configuration object at once and announced with
// on_config_change(section, key, value); saving the preferences is the owner's business. GUI thread only.
#include "settings/enhanced_config_parser.h"
#include "util/json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <vector>

namespace velquist {

class SettingsPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY items_changed)
  // One map per row: kind, title, desc, section, key, options, values (a switch's off and on texts),
  // component (the QML file drawing it) and item (the whole item as read, for custom kinds).
  Q_PROPERTY(QVariantList items READ items NOTIFY items_changed)
  // The stored text of each row's option ("" for titles and options not stored).
  Q_PROPERTY(QStringList row_values READ row_values NOTIFY values_changed)

 public:
  // The QML component (a URL) drawing items of a kind; registering a kind again replaces its component.
  // Built in: "title", "bool", "options", "string", "numeric", "path".
  static void register_item_kind(const QString& kind, const QString& component_url);
  // The kind's component, or "" for a kind nobody registered.
  static QString item_component(const QString& kind);

  // Reads a file holding a JSON list of items; throws std::runtime_error when it cannot.
  static Json read_items(const std::filesystem::path& file);

  explicit SettingsPanelModel(QObject* parent = nullptr);

  QString title() const { return title_; }
  QVariantList items() const { return rows_; }
  int row_count() const { return static_cast<int>(rows_.size()); }
  QStringList row_values() const { return values_; }

  // Shows one panel over the configuration object (not owned) with the items of the list. An item of
  // an unknown kind, or one that edits a value without naming its section and key, is logged and left
  // out.
  void add_panel(const QString& title, EnhancedConfigParser* config, const Json& items);
  // The stored text of a row's option ("" when it has none).
  Q_INVOKABLE QString value(int row) const;
  // Stores the row's new value (its text form: a truth value as the item's on/off text, a number in
  // decimal); a changed text is announced. Returns whether it was stored.
  Q_INVOKABLE bool set_value(int row, const QVariant& value);
  // Reads every row's value again (after the preferences changed behind the panel).
  Q_INVOKABLE void refresh();

 signals:
  void items_changed();
  void values_changed();
  void on_config_change(const QString& section, const QString& key, const QString& value);

 private:
  QString text_for(const QVariantMap& row, const QVariant& value) const;

  QString title_;
  EnhancedConfigParser* config_ = nullptr;
  QVariantList rows_;
  QStringList values_;
};

}  // namespace velquist
