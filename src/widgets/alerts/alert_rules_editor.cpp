/*
 * Builds the texts, rows and field values the alert rule screens show, and writes user edits
 * straight into the shared rule and action objects. AlertRulesViewModel wires the three screen
 * models together: ids sent by on_select and on_edit_action are resolved to objects and handed to
 * the next screen, and on_close leads back. Each on_rule_updated ends in refresh_both, which reads
 * the rows and fields again from the rules, so an edit must reach the rule before it is announced.
 * AlertRulesListModel sits above this, opening an editor on a copied collection and storing that
 * copy on save.
 */
#include "widgets/alerts/alert_rules_editor.h"

#include "settings/velquist_user_prefs.h"
#include "uix/color/color_tools.h"
#include "uix/toast.h"
#include "util/field_filters.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/viewutils.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquist {

namespace alert_editor {

// A value that as_double cannot read gives a null QString, which arg() inserts as empty text in
// the questions and titles.
QString plain_number(const Json& value) {
  auto v = json::as_double(value);
  return v ? autoformat_number(*v) : QString();
}

// A negative precision counts as 0 decimals. With precision 1, 120 becomes "120.0".
QString fixed_number(const Json& value, int precision) {
  auto v = json::as_double(value);
  return v ? QString::number(*v, 'f', std::max(0, precision)) : QString();
}

// Both spaces around the symbol stay when a threshold is null: low 120, high null and precision 1
// give "120.0 -> " with a trailing space.
QString range_text(const AlertRule& rule, int precision) {
  const QString symbol = rule.range_type == AlertRule::RANGE_BETWEEN ? "-" : "->";
  return fixed_number(rule.low_threshold, precision) + " " + symbol + " " + fixed_number(rule.high_threshold, precision);
}

QString delete_rule_question(const AlertRule& rule) {
  const auto low = rule.low();
  const auto high = rule.high();
  // The symbol follows the threshold values, not range_type. A rule from 0 to 50 is therefore
  // asked about with "->", because its low threshold is 0.
  const bool both = low && high && *low != 0 && *high != 0;
  return QString("Delete Group %1 %2 %3?")
      .arg(plain_number(rule.low_threshold), both ? "-" : "->", plain_number(rule.high_threshold));
}

// With a minimum of 0 and rules ending at 100 and 250, the new rule starts at 250. An open-ended
// rule counts as 0, so it can raise a negative minimum to 0 but never lowers the result.
double next_low_threshold(const AlertRuleCollection& collection, double channel_min) {
  double low = channel_min;
  for (const auto& rule : collection.alert_rules) low = std::max(low, rule->high().value_or(0.0));
  return low;
}

double threshold_step(double min_value, double max_value) {
  // A range of 0 to 250 gives a step of 2.5. Equal bounds, as with the 0 and 0 an editor starts
  // with, would give a step that moves nothing, hence the fallback to 1.
  const double step = (max_value - min_value) / 100.0;
  return step == 0 ? 1.0 : step;
}

QString preview_image_url(const BaseAlertAction& action) {
  // Every kind other than the popup gets the colour picture.
  const char* file = action.name() == PopupAlertAction::kName ? PopupAlertAction::PREVIEW_IMAGE
                                                              : ColorAlertAction::PREVIEW_IMAGE;
  return QUrl::fromLocalFile(QString::fromStdString(resource_path(std::string("images/alerts/") + file).string()))
      .toString();
}

}  // namespace alert_editor

namespace {

QVariantList color_of(const BaseAlertAction& action) {
  // An action that is not a ColorAlertAction has no colour of its own to show, so its row gets the
  // default one.
  if (auto* color = dynamic_cast<const ColorAlertAction*>(&action)) return ColorTools::to_list(color->color_rgba);
  return ColorTools::to_list(ColorAlertAction::DEFAULT_COLOR);
}

// A double as the JSON number the rule stores: whole values as integers, so a stored 120 stays 120.
Json number_json(double value) {
  // 9.0e15 lies just under 2^53, the limit up to which a double holds every whole number exactly,
  // so the cast neither rounds nor overflows. NaN and infinity fail the test and take the double
  // path, as does 120.5.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    return Json(static_cast<long long>(value));
  }
  return Json(value);
}

}  // namespace

// ---------------------------------------------------------------- rule list

void AlertRuleListModel::set_collection(std::shared_ptr<AlertRuleCollection> collection) {
  // The pointer is shared, not copied, so every later edit lands in the caller's collection.
  collection_ = std::move(collection);
  refresh();
}

void AlertRuleListModel::set_precision(int precision) {
  precision_ = precision;
  refresh();
}

void AlertRuleListModel::set_min_value(double min_value) {
  min_value_ = min_value;
  refresh();
}

void AlertRuleListModel::refresh() {
  // The optionals tell "not set yet" from a real 0, which is a valid precision and minimum. An
  // early return leaves the previous rows in place and emits nothing.
  if (!collection_ || !precision_ || !min_value_) return;
  // Only ids of destroyed rules go. A rule that still lives keeps its number across rebuilds, so
  // an id the QML took from earlier rows stays usable.
  ids_.prune();
  QVariantList rows;
  const auto& rules = collection_->alert_rules;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& rule = rules[i];
    QVariantMap row;
    row["id"] = ids_.id_of(rule);
    row["range_text"] = alert_editor::range_text(*rule, *precision_);
    row["enabled"] = rule->enabled;
    row["is_first"] = i == 0;
    row["is_last"] = i + 1 == rules.size();
    if (rule->alert_actions.size() == 1) {
      row["preview"] = "one";
      row["preview_title"] = QString::fromStdString(rule->alert_actions.front()->title());
      row["preview_color"] = color_of(*rule->alert_actions.front());
    } else {
      row["preview"] = rule->alert_actions.empty() ? "none" : "multiple";
      row["preview_title"] = rule->alert_actions.empty() ? "No actions" : "Multiple actions";
      row["preview_color"] = QVariantList{};
    }
    rows.push_back(row);
  }
  // The rows, show_add_ and add_caption_ share one notify signal, so all three must be set before
  // it is emitted.
  rows_ = rows;
  show_add_ = rules.size() < MAX_RULES;
  add_caption_ = rules.empty() ? "Add new Rule" : "";
  emit rows_changed();
}

// Compares pointers, not contents, so two rules with equal thresholds stay distinct. A rule that
// something else still holds but that has left the collection gives -1.
int AlertRuleListModel::index_of(int id) const {
  auto rule = ids_.find(id);
  if (!rule || !collection_) return -1;
  const auto& rules = collection_->alert_rules;
  auto it = std::find(rules.begin(), rules.end(), rule);
  return it == rules.end() ? -1 : static_cast<int>(it - rules.begin());
}

// Only other is checked against the size, since index comes from index_of and is either -1 or a
// valid row. Moving the first rule up passes other = -1 and moving the last one down passes the
// size, and both end here unchanged.
void AlertRuleListModel::swap(int index, int other) {
  auto& rules = collection_->alert_rules;
  if (index < 0 || other < 0 || other >= static_cast<int>(rules.size())) return;
  std::swap(rules[index], rules[other]);
  refresh();
}

void AlertRuleListModel::select(int id) {
  if (index_of(id) >= 0) emit on_select(id);
}

void AlertRuleListModel::move_up(int id) {
  const int index = index_of(id);
  swap(index, index - 1);
}

void AlertRuleListModel::move_down(int id) {
  const int index = index_of(id);
  // For an unknown id index + 1 would be 0, a real row, so -1 is passed instead.
  swap(index, index < 0 ? -1 : index + 1);
}

void AlertRuleListModel::set_enabled(int id, bool enabled) {
  if (auto rule = ids_.find(id)) {
    // An unchanged value stops before refresh, so the rows are not rebuilt for nothing.
    if (rule->enabled == enabled) return;
    rule->enabled = enabled;
    refresh();
  }
}

QString AlertRuleListModel::delete_question(int id) const {
  auto rule = ids_.find(id);
  return rule ? alert_editor::delete_rule_question(*rule) : QString();
}

void AlertRuleListModel::delete_rule(int id) {
  const int index = index_of(id);
  if (index < 0) {
    vlog::error("AlertRuleList: the rule to delete is no longer in the collection");
  } else {
    collection_->alert_rules.erase(collection_->alert_rules.begin() + index);
  }
  // Runs in both cases: after a failed lookup it brings the rows back in line with the collection.
  refresh();
}

void AlertRuleListModel::add_rule() {
  if (!collection_ || collection_->alert_rules.size() >= MAX_RULES) return;
  // If the highest threshold so far is 250, the new rule reads ">= 250". A minimum not yet set
  // counts as 0.
  const double low = alert_editor::next_low_threshold(*collection_, min_value_.value_or(0.0));
  // The null high threshold marks the upper side as open.
  auto rule = std::make_shared<AlertRule>(true, AlertRule::RANGE_GREATHER_THAN_EQUAL, number_json(low), Json(nullptr));
  collection_->append(rule);
  refresh();
  // id_of gives the rule an id even when refresh returned early. Selecting comes before the update
  // report, so the rule screen already holds the new rule when refresh_both reads it again.
  emit on_select(ids_.id_of(rule));
  emit on_rule_updated();
}

// ---------------------------------------------------------------- rule screen

void AlertActionListModel::set_rule(std::shared_ptr<AlertRule> rule) {
  rule_ = std::move(rule);
  refresh();
}

void AlertActionListModel::set_limits(double min_value, double max_value, int precision) {
  // The view passes all three limits whenever one of them is set, so an unchanged set is dropped
  // here. The low and high fields are not refilled by new limits; that waits for the next refresh.
  if (min_value_ == min_value && max_value_ == max_value && precision_ == precision) return;
  min_value_ = min_value;
  max_value_ = max_value;
  precision_ = precision;
  emit limits_changed();
}

// Without a rule the action rows are emptied, but the fields keep their last values.
void AlertActionListModel::refresh() {
  ids_.prune();
  QVariantList rows;
  if (rule_) {
    for (const auto& action : rule_->alert_actions) {
      QVariantMap row;
      row["id"] = ids_.id_of(action);
      row["title"] = QString::fromStdString(action->title());
      row["color"] = color_of(*action);
      rows.push_back(row);
    }
    // A null threshold shows the channel bound instead. For ">= 120" on a channel from 0 to 250
    // the high value becomes 250, and choose_range_type(0) would then write it, giving 120 to 250.
    low_value_ = rule_->low().value_or(min_value_);
    high_value_ = rule_->high().value_or(max_value_);
    // Null delays show as 0, and fractions are cut off, so 2.9 shows as 2.
    activate_sec_ = static_cast<int>(json::as_double(rule_->activate_sec).value_or(0));
    deactivate_sec_ = static_cast<int>(json::as_double(rule_->deactivate_sec).value_or(0));
    range_type_ = QString::fromStdString(rule_->range_type);
  }
  actions_ = rows;
  emit actions_changed();
  emit fields_changed();
}

// The numbers must match the order of range_choices and of kTypes in choose_range_type. Any other
// range text gives -1, meaning no choice.
int AlertActionListModel::range_index() const {
  if (range_type_ == AlertRule::RANGE_BETWEEN) return 0;
  if (range_type_ == AlertRule::RANGE_LESS_THAN_EQUAL) return 1;
  if (range_type_ == AlertRule::RANGE_GREATHER_THAN_EQUAL) return 2;
  return -1;
}

// Besides showing the field, this decides whether set_low and choose_range_type write the low
// threshold; high_shown does the same for the high one.
bool AlertActionListModel::low_shown() const {
  return range_type_ == AlertRule::RANGE_BETWEEN || range_type_ == AlertRule::RANGE_GREATHER_THAN_EQUAL;
}

bool AlertActionListModel::high_shown() const {
  return range_type_ == AlertRule::RANGE_BETWEEN || range_type_ == AlertRule::RANGE_LESS_THAN_EQUAL;
}

double AlertActionListModel::field_min() const {
  return min_value_ == 0 ? -std::numeric_limits<double>::infinity() : min_value_;
}

double AlertActionListModel::field_max() const {
  return max_value_ == 0 ? std::numeric_limits<double>::infinity() : max_value_;
}

bool AlertActionListModel::show_add() const {
  return !rule_ || rule_->alert_actions.size() < MAX_ALERTACTIONS;
}

QString AlertActionListModel::add_caption() const {
  return !rule_ || rule_->alert_actions.empty() ? "Add new Action" : "";
}

void AlertActionListModel::write_threshold(Json& threshold, double value) { threshold = number_json(value); }

// Within the view on_rule_updated runs refresh at once, which overwrites the fields from the rule.
// Anything kept only in a field and not yet written to the rule is lost at that point.
void AlertActionListModel::announce() {
  emit fields_changed();
  emit on_rule_updated();
}

void AlertActionListModel::set_low(double value) {
  // Also stops the echo when a field reports back the value that fields_changed has just put into
  // it.
  if (!rule_ || value == low_value_) return;
  low_value_ = value;
  if (low_shown()) write_threshold(rule_->low_threshold, value);
  // Raising the low threshold past the high one pushes the high one along: 100 to 120 with a new
  // low of 130 becomes 130 to 130.
  if (range_type_ == AlertRule::RANGE_BETWEEN && low_value_ >= high_value_) {
    high_value_ = low_value_;
    write_threshold(rule_->high_threshold, high_value_);
  }
  announce();
}

// Here the low threshold holds firm: in a rule from 100 to 200, a high of 80 ends as 100. Together
// with set_low this keeps low <= high after each threshold edit of a "-" rule.
void AlertActionListModel::set_high(double value) {
  if (!rule_ || value == high_value_) return;
  high_value_ = value;
  if (high_shown()) write_threshold(rule_->high_threshold, value);
  if (range_type_ == AlertRule::RANGE_BETWEEN && low_value_ >= high_value_) {
    // A high threshold lowered below the low one is taken back.
    high_value_ = low_value_;
    write_threshold(rule_->high_threshold, high_value_);
  }
  announce();
}

void AlertActionListModel::set_activate(int seconds) {
  if (!rule_ || seconds == activate_sec_) return;
  activate_sec_ = seconds;
  rule_->activate_sec = seconds;
  announce();
}

void AlertActionListModel::set_deactivate(int seconds) {
  if (!rule_ || seconds == deactivate_sec_) return;
  deactivate_sec_ = seconds;
  rule_->deactivate_sec = seconds;
  announce();
}

// The hidden side becomes null and its field falls back to the channel bound in the refresh that
// follows. With a minimum of 0, switching 120 to 200 to "up to" and back to "to" therefore gives 0
// to 200.
void AlertActionListModel::choose_range_type(int index) {
  static const char* kTypes[] = {AlertRule::RANGE_BETWEEN, AlertRule::RANGE_LESS_THAN_EQUAL,
                                 AlertRule::RANGE_GREATHER_THAN_EQUAL};
  if (!rule_ || index < 0 || index > 2) return;
  range_type_ = kTypes[index];
  rule_->range_type = kTypes[index];
  if (low_shown()) {
    write_threshold(rule_->low_threshold, low_value_);
  } else {
    rule_->low_threshold = nullptr;
  }
  if (high_shown()) {
    write_threshold(rule_->high_threshold, high_value_);
  } else {
    rule_->high_threshold = nullptr;
  }
  announce();
}

bool AlertActionListModel::begin_add_action() {
  // Offers left from a dialog closed without a choice are dropped first. offered_ and
  // offered_rows_ are filled in the same order, because the row index comes back to add_offered.
  offered_.clear();
  offered_rows_.clear();
  if (rule_) offered_ = get_alertaction_default_collection(rule_->alert_actions);
  for (const auto& action : offered_) {
    QVariantMap row;
    row["title"] = QString::fromStdString(action->title());
    row["preview"] = alert_editor::preview_image_url(*action);
    offered_rows_.push_back(row);
  }
  emit offered_changed();
  if (offered_.empty()) {
    Toast::instance()->show("No more actions available");
    return false;
  }
  return true;
}

void AlertActionListModel::add_offered(int index) {
  if (!rule_ || index < 0 || index >= static_cast<int>(offered_.size())) return;
  // This copy of the pointer keeps the action alive while offered_ is cleared. The offered object
  // itself goes into the rule, so clearing the offers also ensures that a repeated call cannot
  // insert it twice.
  auto action = offered_[index];
  offered_.clear();
  offered_rows_.clear();
  emit offered_changed();
  rule_->alert_actions.push_back(action);
  refresh();
  // No on_rule_updated is emitted here, because opening the editor calls set_action, which reports
  // the update.
  emit on_edit_action(ids_.id_of(action));
}

void AlertActionListModel::edit_action(int id) {
  if (ids_.find(id)) emit on_edit_action(id);
}

QString AlertActionListModel::delete_action_question(int id) const {
  auto action = ids_.find(id);
  return action ? "Delete Action " + QString::fromStdString(action->title()) + "?" : QString();
}

void AlertActionListModel::delete_action(int id) {
  auto action = ids_.find(id);
  if (!rule_ || !action) return;
  auto& actions = rule_->alert_actions;
  auto it = std::find(actions.begin(), actions.end(), action);
  // The action can outlive its place in the rule while another owner holds it, so a valid id does
  // not prove membership.
  if (it == actions.end()) {
    vlog::error("AlertActionList: the action to delete is no longer in the rule");
    refresh();
    return;
  }
  actions.erase(it);
  refresh();
  emit on_rule_updated();
}

// ---------------------------------------------------------------- action screen

void AlertActionEditorModel::set_action(std::shared_ptr<BaseAlertAction> action) {
  action_ = std::move(action);
  emit action_changed();
  // Clearing the editor with null, as reset does, changes no rule and so reports no update.
  if (action_) emit on_rule_updated();
}

QString AlertActionEditorModel::kind() const {
  if (!action_) return "";
  return action_->name() == PopupAlertAction::kName ? "popup" : "color";
}

QVariantList AlertActionEditorModel::color() const { return action_ ? color_of(*action_) : QVariantList{}; }

QString AlertActionEditorModel::message() const {
  // dynamic_cast on a null pointer yields null, so one test covers both a missing action and one
  // of another kind.
  auto* popup = dynamic_cast<PopupAlertAction*>(action_.get());
  return popup ? QString::fromStdString(popup->message) : QString();
}

int AlertActionEditorModel::shape_index() const {
  auto* popup = dynamic_cast<PopupAlertAction*>(action_.get());
  if (!popup || !popup->shape) return -1;
  if (*popup->shape == "octagon") return 1;
  if (*popup->shape == "triangle") return 2;
  // "none" and any unknown shape text both land on the first choice; only a null shape gives -1.
  return 0;
}

void AlertActionEditorModel::set_color(const QVariantList& rgba) {
  auto* color = dynamic_cast<ColorAlertAction*>(action_.get());
  // A list that does not have exactly four components is ignored as a whole, so the stored colour
  // is never half replaced.
  if (!color || rgba.size() != 4) return;
  Rgba chosen{};
  for (int i = 0; i < 4; ++i) chosen[i] = rgba[i].toDouble();
  color->color_rgba = chosen;
  emit action_changed();
  emit on_rule_updated();
}

QString AlertActionEditorModel::set_message(const QString& text) {
  // Cutting comes before trimming, so leading spaces use up the limit: three spaces and 15 letters
  // leave 13 letters.
  const QString kept = fields::first_chars(text, MAX_MESSAGE_CHARS).trimmed();
  auto* popup = dynamic_cast<PopupAlertAction*>(action_.get());
  if (!popup) return kept;
  if (QString::fromStdString(popup->message) != kept) {
    popup->message = kept.toStdString();
    emit action_changed();
    emit on_rule_updated();
  }
  return kept;
}

void AlertActionEditorModel::set_shape(int index) {
  // Same order as shape_choices and as the indexes shape_index returns.
  static const char* kShapes[] = {"none", "octagon", "triangle"};
  auto* popup = dynamic_cast<PopupAlertAction*>(action_.get());
  if (!popup || index < 0 || index > 2) return;
  // A null shape differs from "none", so picking "None" on a popup without a shape does store
  // "none" and reports an update.
  if (popup->shape == std::optional<std::string>(kShapes[index])) return;
  popup->shape = kShapes[index];
  emit action_changed();
  emit on_rule_updated();
}

// ---------------------------------------------------------------- the view

AlertRulesViewModel::AlertRulesViewModel(QObject* parent)
    : QObject(parent),
      rule_list_(new AlertRuleListModel(this)),
      rule_screen_(new AlertActionListModel(this)),
      action_screen_(new AlertActionEditorModel(this)) {
  // Passing on the initial zeros fills both optionals, so from here on the rule list waits only
  // for its collection.
  rule_list_->set_precision(precision_);
  rule_list_->set_min_value(min_value_);

  connect(rule_list_, &AlertRuleListModel::on_select, this, [this](int id) {
    auto rule = rule_list_->rule(id);
    if (!rule) return;
    // The screen is filled before it slides in. current_rule_ shares ownership, so the title can
    // still read the rule if it leaves the collection.
    rule_screen_->set_rule(rule);
    show("group_list", false);
    current_rule_ = rule;
    update_title();
  });
  connect(rule_screen_, &AlertActionListModel::on_close, this, [this] {
    show("rule_list", true);
    current_rule_.reset();
    set_title("Alerts");
    rule_list_->refresh();
  });
  connect(rule_screen_, &AlertActionListModel::on_edit_action, this, [this](int id) {
    auto action = rule_screen_->action(id);
    if (!action) return;
    // set_action emits on_rule_updated, so refresh_both and rule_updated run while the rule screen
    // is still the current one.
    action_screen_->set_action(action);
    show("action_editor", false);
    current_action_ = action;
    update_title();
  });
  connect(action_screen_, &AlertActionEditorModel::on_close, this, [this] {
    show("group_list", true);
    // Must precede update_title, which adds the action part for as long as current_action_ is set.
    current_action_.reset();
    update_title();
    rule_screen_->refresh();
  });
  // The refresh methods must not emit on_rule_updated themselves, or these connections would
  // recurse without end.
  connect(rule_list_, &AlertRuleListModel::on_rule_updated, this, &AlertRulesViewModel::refresh_both);
  connect(rule_screen_, &AlertActionListModel::on_rule_updated, this, &AlertRulesViewModel::refresh_both);
  connect(action_screen_, &AlertActionEditorModel::on_rule_updated, this, &AlertRulesViewModel::refresh_both);
}

void AlertRulesViewModel::refresh_both() {
  rule_list_->refresh();
  // The rule screen's rows follow; its fields keep what the user is editing.
  rule_screen_->refresh();
  emit rule_updated();
}

void AlertRulesViewModel::set_alertrule_collection(std::shared_ptr<AlertRuleCollection> collection) {
  collection_ = std::move(collection);
  // View and list share one collection, so alertrule_collection() returns it with every edit
  // already in it.
  rule_list_->set_collection(collection_);
}

void AlertRulesViewModel::set_channel(const QString& channel) {
  if (channel_ == channel) return;
  channel_ = channel;
  emit channel_changed();
}

void AlertRulesViewModel::set_min_value(double value) {
  min_value_ = value;
  // The list needs the minimum for the low threshold of new rules; it has no use for the maximum.
  rule_list_->set_min_value(value);
  rule_screen_->set_limits(min_value_, max_value_, precision_);
  emit limits_changed();
}

void AlertRulesViewModel::set_max_value(double value) {
  max_value_ = value;
  rule_screen_->set_limits(min_value_, max_value_, precision_);
  emit limits_changed();
}

void AlertRulesViewModel::set_precision(int precision) {
  precision_ = precision;
  rule_list_->set_precision(precision);
  rule_screen_->set_limits(min_value_, max_value_, precision_);
  emit limits_changed();
}

// Each setter emits limits_changed, so listeners hear three signals, and the first two may show a
// mix of old and new limits.
void AlertRulesViewModel::override_values_updated(double min_value, double max_value, int precision) {
  set_max_value(max_value);
  set_min_value(min_value);
  set_precision(precision);
}

// The collection, the channel and the limits stay, and so do the edits already made; only the
// navigation goes back to its start.
void AlertRulesViewModel::reset() {
  current_action_.reset();
  current_rule_.reset();
  action_screen_->set_action(nullptr);
  show("rule_list", true);
  set_title("Alerts");
  rule_list_->refresh();
}

void AlertRulesViewModel::show(const QString& screen, bool back) {
  // Screen and direction share one signal and are both set before it, so a slide never starts with
  // the direction of the previous one.
  if (current_ == screen && going_back_ == back) return;
  current_ = screen;
  going_back_ = back;
  emit current_changed();
}

void AlertRulesViewModel::set_title(const QString& title) {
  if (title_ == title) return;
  title_ = title;
  emit title_changed();
}

void AlertRulesViewModel::update_title() {
  QString rule_part;
  if (current_rule_) {
    rule_part = QString(": %1 - %2")
                    .arg(alert_editor::plain_number(current_rule_->low_threshold),
                         alert_editor::plain_number(current_rule_->high_threshold));
  }
  const QString action_part = current_action_ ? ": " + QString::fromStdString(current_action_->title()) : QString();
  // arg() with three texts replaces all places in one pass, so a "%2" inside a channel name is not
  // filled in by mistake. Channel "RPM" with a rule from 120 to 200 gives "Customize RPM : 120 -
  // 200 ", where the last space belongs to the absent action.
  set_title(QString("Customize %1 %2 %3").arg(channel_, rule_part, action_part));
}

// ---------------------------------------------------------------- channel list

AlertRulesListModel::~AlertRulesListModel() {
  if (rebuild_event_) rebuild_event_->cancel();
}

void AlertRulesListModel::set_prefs(std::shared_ptr<VelquistUserPrefs> prefs) {
  prefs_ = std::move(prefs);
  // Only the latest call may lead to a rebuild, so a pending one is cancelled before the next is
  // scheduled.
  if (rebuild_event_) rebuild_event_->cancel();
  // The callback runs later from the frame clock; the QPointer turns null if the model is
  // destroyed first.
  QPointer<AlertRulesListModel> self(this);
  rebuild_event_ = frame_clock().schedule_once(
      [self](double) {
        if (self) self->rebuild();
      },
      REBUILD_DELAY);
}

void AlertRulesListModel::set_channel_metas(ChannelMetaMap metas) {
  metas_ = std::move(metas);
  emit channel_metas_changed();
}

QStringList AlertRulesListModel::channel_names() const {
  QStringList names;
  for (const auto& key : metas_.keys()) names.push_back(QString::fromStdString(key));
  names.sort();
  return names;
}

void AlertRulesListModel::rebuild() {
  QVariantList rows;
  // Without preferences the rows become empty and the hint text appears, the same as with no
  // stored rules.
  if (prefs_) {
    for (const auto& channel : prefs_->get_all_alertrules_channels()) {
      const auto count = prefs_->get_alertrules(channel)->alert_rules.size();
      QVariantMap row;
      row["name"] = QString::fromStdString(channel);
      row["info"] = QString("%1 alert rule%2").arg(count).arg(count == 1 ? "" : "s");
      rows.push_back(row);
    }
  }
  rows_ = rows;
  info_msg_ = rows.isEmpty() ? kEmptyText : "";
  emit rows_changed();
}

AlertRulesViewModel* AlertRulesListModel::edit(const QString& channel) {
  if (!prefs_) return nullptr;
  // At most one editor is open; its unsaved changes are dropped before the next one is made.
  drop_editor();
  const std::string name = channel.toStdString();
  auto* editor = new AlertRulesViewModel(this);
  editor->set_alertrule_collection(prefs_->get_alertrules(name)->copy());
  editor->set_channel(channel);
  // A channel without metadata keeps 0 for both bounds and the precision, which leaves the fields
  // unbounded with a step of 1.
  if (const ChannelMeta* meta = metas_.find(name)) {
    editor->set_min_value(meta->min_value());
    editor->set_max_value(meta->max_value());
    editor->set_precision(meta->precision);
  }
  editor_ = editor;
  emit editor_changed();
  return editor;
}

void AlertRulesListModel::save_edit() {
  if (!editor_ || !prefs_) return;
  // The channel name and the collection are read from the editor, so storing has to come before
  // drop_editor.
  prefs_->set_alertrules(editor_->channel().toStdString(), editor_->alertrule_collection());
  drop_editor();
  rebuild();
}

void AlertRulesListModel::cancel_edit() { drop_editor(); }

void AlertRulesListModel::drop_editor() {
  if (!editor_) return;
  // Deletion waits for the event loop, so a call or signal of the editor still in progress can
  // finish. editor_ is cleared before the signal, so the QML reads null from the property.
  editor_->deleteLater();
  editor_ = nullptr;
  emit editor_changed();
}

void AlertRulesListModel::delete_channel(const QString& channel) {
  if (!prefs_) return;
  prefs_->delete_alertrules(channel.toStdString());
  rebuild();
}

}  // namespace velquist
