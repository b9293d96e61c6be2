#pragma once
// The alert rule editor of one channel: its rule list, one rule (range, delays, actions) and one action,
// on three sliding screens (AlertRulesView.qml over AlertRulesViewModel), and the list of every channel
// that has rules (AlertRulesList.qml over AlertRulesListModel, the "Alerts" tab of the dashboard
// preferences). The models hold all logic and run without a display; the QML only draws them and asks
// the confirmations. Everything here runs on the GUI thread.
//
// The editor changes the collection it is given in place; storing is the caller's business. Callers
// hand it a copy (AlertRuleCollection::copy) and store that copy as a whole with set_alertrules on SAVE,
// so the alert thread never evaluates a collection while it is being edited and CANCEL changes nothing.
#include "alerts/alert_rule.h"
#include "channel/channel_meta.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class VelquistUserPrefs;
class ClockEvent;

namespace alert_editor {
// Plain number: a whole number without ".0", else the shortest text that reads back the same.
QString plain_number(const Json& value);
// The number with `precision` decimals; empty for null.
QString fixed_number(const Json& value, int precision);
// "{low} - {high}" for a "-" rule, "{low} -> {high}" for the others; each threshold with `precision`
// decimals, a null one as empty text.
QString range_text(const AlertRule& rule, int precision);
// "Delete Group {low} {symbol} {high}?" with the thresholds as plain numbers (null: empty); the symbol
// is "-" when both are present and non-zero, else "->".
QString delete_rule_question(const AlertRule& rule);
// The low threshold of a new rule: the channel minimum, raised to every rule's high threshold (a
// missing or zero one counting as 0).
double next_low_threshold(const AlertRuleCollection& collection, double channel_min);
// (max - min) / 100, or 1 when that is 0.
double threshold_step(double min_value, double max_value);
// The preview picture of an action kind, as a file URL under the resource folder.
QString preview_image_url(const BaseAlertAction& action);
}  // namespace alert_editor

// Hands out small ids for the objects a screen shows, so the QML can name a rule or an action without
// holding it; an id whose object is gone resolves to nothing.
template <class T>
class ObjectIds {
 public:
  int id_of(const std::shared_ptr<T>& object) {
    for (auto& [id, weak] : ids_) {
      if (weak.lock() == object) return id;
    }
    ids_[++last_] = object;
    return last_;
  }
  std::shared_ptr<T> find(int id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second.lock();
  }
  void prune() {
    for (auto it = ids_.begin(); it != ids_.end();) it = it->second.expired() ? ids_.erase(it) : std::next(it);
  }

 private:
  std::map<int, std::weak_ptr<T>> ids_;
  int last_ = 0;
};

// The rule list screen ("rule_list").
class AlertRuleListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by AlertRulesViewModel")
  // One map per rule in collection order: id, range_text, enabled, is_first, is_last, and the preview:
  // preview ("one", "multiple", "none"), preview_title, preview_color ([r, g, b, a]).
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)
  Q_PROPERTY(bool show_add READ show_add NOTIFY rows_changed)
  Q_PROPERTY(QString add_caption READ add_caption NOTIFY rows_changed)

 public:
  static constexpr int MAX_RULES = 10;
  explicit AlertRuleListModel(QObject* parent = nullptr) : QObject(parent) {}

  void set_collection(std::shared_ptr<AlertRuleCollection> collection);
  std::shared_ptr<AlertRuleCollection> collection() const { return collection_; }
  void set_precision(int precision);
  void set_min_value(double min_value);
  // Rebuilds the rows; shows nothing new until the collection, the precision and the minimum are set.
  Q_INVOKABLE void refresh();

  QVariantList rows() const { return rows_; }
  bool show_add() const { return show_add_; }
  QString add_caption() const { return add_caption_; }
  std::shared_ptr<AlertRule> rule(int id) const { return ids_.find(id); }

  Q_INVOKABLE void select(int id);
  Q_INVOKABLE void move_up(int id);
  Q_INVOKABLE void move_down(int id);
  Q_INVOKABLE void set_enabled(int id, bool enabled);
  Q_INVOKABLE QString delete_question(int id) const;
  // Removes the rule (after the confirmation); one no longer in the collection is logged and only
  // refreshes the list.
  Q_INVOKABLE void delete_rule(int id);
  // Appends a new enabled ">=" rule from the next low threshold, selects it and reports the update.
  Q_INVOKABLE void add_rule();

 signals:
  void rows_changed();
  void on_select(int id);
  void on_rule_updated();

 private:
  int index_of(int id) const;
  void swap(int index, int other);

  std::shared_ptr<AlertRuleCollection> collection_;
  std::optional<int> precision_;
  std::optional<double> min_value_;
  ObjectIds<AlertRule> ids_;
  QVariantList rows_;
  bool show_add_ = false;
  QString add_caption_;
};

// The rule screen ("group_list"): range, delays and the rule's actions.
class AlertActionListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by AlertRulesViewModel")
  // What the fields show; fields_changed asks the QML to put them into its fields.
  Q_PROPERTY(double low_value READ low_value NOTIFY fields_changed)
  Q_PROPERTY(double high_value READ high_value NOTIFY fields_changed)
  Q_PROPERTY(int activate_sec READ activate_sec NOTIFY fields_changed)
  Q_PROPERTY(int deactivate_sec READ deactivate_sec NOTIFY fields_changed)
  // "-", "<=" or ">=", and its index among the choices "to", "up to", "and up".
  Q_PROPERTY(QString range_type READ range_type NOTIFY fields_changed)
  Q_PROPERTY(int range_index READ range_index NOTIFY fields_changed)
  Q_PROPERTY(bool low_shown READ low_shown NOTIFY fields_changed)
  Q_PROPERTY(bool high_shown READ high_shown NOTIFY fields_changed)
  // Field bounds (a channel bound of 0 is no bound) and step.
  Q_PROPERTY(double field_min READ field_min NOTIFY limits_changed)
  Q_PROPERTY(double field_max READ field_max NOTIFY limits_changed)
  Q_PROPERTY(double step READ step NOTIFY limits_changed)
  Q_PROPERTY(int precision READ precision NOTIFY limits_changed)
  // One map per action: id, title, color ([r, g, b, a]).
  Q_PROPERTY(QVariantList actions READ actions NOTIFY actions_changed)
  Q_PROPERTY(bool show_add READ show_add NOTIFY actions_changed)
  Q_PROPERTY(QString add_caption READ add_caption NOTIFY actions_changed)
  // The actions the "Select Action" dialog offers: one map per prototype: title, preview (file URL).
  Q_PROPERTY(QVariantList offered READ offered NOTIFY offered_changed)
  Q_PROPERTY(QStringList range_choices READ range_choices CONSTANT)

 public:
  static constexpr int MAX_ALERTACTIONS = 10;
  explicit AlertActionListModel(QObject* parent = nullptr) : QObject(parent) {}

  void set_rule(std::shared_ptr<AlertRule> rule);
  std::shared_ptr<AlertRule> rule() const { return rule_; }
  void set_limits(double min_value, double max_value, int precision);
  // Rebuilds the action rows and fills the fields from the rule; the rule is not changed.
  Q_INVOKABLE void refresh();

  double low_value() const { return low_value_; }
  double high_value() const { return high_value_; }
  int activate_sec() const { return activate_sec_; }
  int deactivate_sec() const { return deactivate_sec_; }
  QString range_type() const { return range_type_; }
  int range_index() const;
  bool low_shown() const;
  bool high_shown() const;
  double field_min() const;
  double field_max() const;
  double step() const { return alert_editor::threshold_step(min_value_, max_value_); }
  int precision() const { return precision_; }
  QVariantList actions() const { return actions_; }
  bool show_add() const;
  QString add_caption() const;
  QVariantList offered() const { return offered_rows_; }
  QStringList range_choices() const { return {"to", "up to", "and up"}; }
  std::shared_ptr<BaseAlertAction> action(int id) const { return ids_.find(id); }

  // Edits from the fields; a value the field already shows is no edit.
  Q_INVOKABLE void set_low(double value);
  Q_INVOKABLE void set_high(double value);
  Q_INVOKABLE void set_activate(int seconds);
  Q_INVOKABLE void set_deactivate(int seconds);
  Q_INVOKABLE void choose_range_type(int index);

  // Prepares the "Select Action" dialog: false (and the toast "No more actions available") when the
  // rule already holds every kind.
  Q_INVOKABLE bool begin_add_action();
  // SAVE of the dialog with the chosen offer (-1: nothing chosen, nothing added): appends it, refreshes,
  // opens its editor.
  Q_INVOKABLE void add_offered(int index);
  Q_INVOKABLE void edit_action(int id);
  Q_INVOKABLE QString delete_action_question(int id) const;
  Q_INVOKABLE void delete_action(int id);
  Q_INVOKABLE void close() { emit on_close(); }

 signals:
  void fields_changed();
  void limits_changed();
  void actions_changed();
  void offered_changed();
  void on_close();
  void on_edit_action(int id);
  void on_rule_updated();

 private:
  void write_threshold(Json& threshold, double value);
  void announce();

  std::shared_ptr<AlertRule> rule_;
  double min_value_ = 0;
  double max_value_ = 0;
  int precision_ = 0;
  double low_value_ = 0;
  double high_value_ = 0;
  int activate_sec_ = 0;
  int deactivate_sec_ = 0;
  QString range_type_ = ">=";
  ObjectIds<BaseAlertAction> ids_;
  QVariantList actions_;
  std::vector<std::shared_ptr<BaseAlertAction>> offered_;
  QVariantList offered_rows_;
};

// The action screen ("action_editor"): the editor of the action's kind.
class AlertActionEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by AlertRulesViewModel")
  // "color" or "popup" (the editor the QML places), empty without an action.
  Q_PROPERTY(QString kind READ kind NOTIFY action_changed)
  Q_PROPERTY(QVariantList color READ color NOTIFY action_changed)
  Q_PROPERTY(QString message READ message NOTIFY action_changed)
  // Index among "None", "Octagon", "Triangle"; -1 while a popup's shape is null (shown as "None").
  Q_PROPERTY(int shape_index READ shape_index NOTIFY action_changed)
  Q_PROPERTY(QStringList shape_choices READ shape_choices CONSTANT)
  Q_PROPERTY(int max_message_chars READ max_message_chars CONSTANT)

 public:
  static constexpr int MAX_MESSAGE_CHARS = 16;
  explicit AlertActionEditorModel(QObject* parent = nullptr) : QObject(parent) {}

  // Places the editor for the action; reported as an update of the rule.
  void set_action(std::shared_ptr<BaseAlertAction> action);
  std::shared_ptr<BaseAlertAction> action() const { return action_; }

  QString kind() const;
  QVariantList color() const;
  QString message() const;
  int shape_index() const;
  QStringList shape_choices() const { return {"None", "Octagon", "Triangle"}; }
  int max_message_chars() const { return MAX_MESSAGE_CHARS; }

  // The colour picker's OK: the action takes a copy of the colour.
  Q_INVOKABLE void set_color(const QVariantList& rgba);
  // The typed text cut to 16 characters and trimmed; the action's message becomes it and the field
  // shows what this answers.
  Q_INVOKABLE QString set_message(const QString& text);
  Q_INVOKABLE void set_shape(int index);
  Q_INVOKABLE void close() { emit on_close(); }

 signals:
  void action_changed();
  void on_close();
  // Every change of the action, and the placing of an editor.
  void on_rule_updated();

 private:
  std::shared_ptr<BaseAlertAction> action_;
};

// AlertRulesView's logic: the three screens, navigation, the title, the channel's range and precision.
class AlertRulesViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY title_changed)
  Q_PROPERTY(QString channel READ channel WRITE set_channel NOTIFY channel_changed)
  Q_PROPERTY(double min_value READ min_value WRITE set_min_value NOTIFY limits_changed)
  Q_PROPERTY(double max_value READ max_value WRITE set_max_value NOTIFY limits_changed)
  Q_PROPERTY(int precision READ precision WRITE set_precision NOTIFY limits_changed)
  // "rule_list", "group_list" or "action_editor"; going deeper slides left, going back right.
  Q_PROPERTY(QString current READ current NOTIFY current_changed)
  Q_PROPERTY(bool going_back READ going_back NOTIFY current_changed)
  Q_PROPERTY(velquist::AlertRuleListModel* rule_list READ rule_list CONSTANT)
  Q_PROPERTY(velquist::AlertActionListModel* rule_screen READ rule_screen CONSTANT)
  Q_PROPERTY(velquist::AlertActionEditorModel* action_screen READ action_screen CONSTANT)

 public:
  explicit AlertRulesViewModel(QObject* parent = nullptr);

  // Hands the collection to the rule list; the editor changes it in place.
  void set_alertrule_collection(std::shared_ptr<AlertRuleCollection> collection);
  std::shared_ptr<AlertRuleCollection> alertrule_collection() const { return collection_; }
  void set_channel(const QString& channel);
  void set_min_value(double value);
  void set_max_value(double value);
  void set_precision(int precision);
  // The channel-override editor changed its range or precision: rule thresholds use the overridden one.
  Q_INVOKABLE void override_values_updated(double min_value, double max_value, int precision);
  // Back to the rule list titled "Alerts" (the Customize Channel dialog's reset after each use).
  Q_INVOKABLE void reset();

  QString title() const { return title_; }
  QString channel() const { return channel_; }
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }
  int precision() const { return precision_; }
  QString current() const { return current_; }
  bool going_back() const { return going_back_; }
  AlertRuleListModel* rule_list() const { return rule_list_; }
  AlertActionListModel* rule_screen() const { return rule_screen_; }
  AlertActionEditorModel* action_screen() const { return action_screen_; }
  std::shared_ptr<AlertRule> current_alertrule() const { return current_rule_; }
  std::shared_ptr<BaseAlertAction> current_action() const { return current_action_; }

 signals:
  void title_changed();
  void channel_changed();
  void limits_changed();
  void current_changed();
  // Any screen changed the collection.
  void rule_updated();

 private:
  void show(const QString& screen, bool back);
  void update_title();
  void set_title(const QString& title);
  void refresh_both();

  AlertRuleListModel* rule_list_;
  AlertActionListModel* rule_screen_;
  AlertActionEditorModel* action_screen_;
  std::shared_ptr<AlertRuleCollection> collection_;
  std::shared_ptr<AlertRule> current_rule_;
  std::shared_ptr<BaseAlertAction> current_action_;
  QString title_ = "Alerts";
  QString channel_;
  double min_value_ = 0;
  double max_value_ = 0;
  int precision_ = 0;
  QString current_ = "rule_list";
  bool going_back_ = false;
};

// The dashboard preferences' "Alerts" tab: every channel with rules, and the editing of one channel's
// rules on a copy stored on OK.
class AlertRulesListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the dashboard preferences")
  // One map per channel with rules: name, info ("2 alert rules").
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)
  Q_PROPERTY(QString info_msg READ info_msg NOTIFY rows_changed)
  // Every channel name of channel_metas, sorted: the "Select Channel" drop-down.
  Q_PROPERTY(QStringList channel_names READ channel_names NOTIFY channel_metas_changed)
  // The editor of the open "{name} Alert Rules" dialog, or null.
  Q_PROPERTY(velquist::AlertRulesViewModel* editor READ editor NOTIFY editor_changed)

 public:
  static constexpr double REBUILD_DELAY = 0.5;  // s after the preferences are set
  static constexpr const char* kEmptyText = "Press (+) to create your first alert rule";

  explicit AlertRulesListModel(QObject* parent = nullptr) : QObject(parent) {}
  ~AlertRulesListModel() override;

  void set_prefs(std::shared_ptr<VelquistUserPrefs> prefs);
  void set_channel_metas(ChannelMetaMap metas);
  // Rebuilds the rows from the stored channels.
  Q_INVOKABLE void rebuild();

  QVariantList rows() const { return rows_; }
  QString info_msg() const { return info_msg_; }
  QStringList channel_names() const;
  AlertRulesViewModel* editor() const { return editor_; }

  // Opens the channel's rules for editing on a copy of what is stored (an empty collection when none):
  // the new editor, also the `editor` property. The dialog title is edit_title(channel).
  Q_INVOKABLE velquist::AlertRulesViewModel* edit(const QString& channel);
  Q_INVOKABLE static QString edit_title(const QString& channel) { return channel + " Alert Rules"; }
  // OK: stores the copy as the channel's rules and rebuilds; CANCEL drops every change.
  Q_INVOKABLE void save_edit();
  Q_INVOKABLE void cancel_edit();
  Q_INVOKABLE static QString delete_question(const QString& channel) {
    return "Delete Alert Rules for " + channel + "?";
  }
  Q_INVOKABLE void delete_channel(const QString& channel);

 signals:
  void rows_changed();
  void channel_metas_changed();
  void editor_changed();

 private:
  void drop_editor();

  std::shared_ptr<VelquistUserPrefs> prefs_;
  ChannelMetaMap metas_;
  std::shared_ptr<ClockEvent> rebuild_event_;
  QVariantList rows_;
  QString info_msg_;
  QPointer<AlertRulesViewModel> editor_;
};

}  // namespace velquist
