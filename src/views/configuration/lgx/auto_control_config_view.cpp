/*
 * Edits the automatic control rules of a logger configuration, for SD logging and for the camera,
 * as far as the logger's capabilities include them. on_config_updated collects the rules in
 * auto_configs_, makes or drops their panels and fills the fields. Each panel writes its own rule,
 * while the channel, comparison, threshold and time fields go through apply() into all the
 * collected rules. The same setters and signals serve both filling and editing, so each view has a
 * view_loaded flag that keeps filling from being written back as an edit.
 */
#include "views/configuration/lgx/auto_control_config_view.h"

#include "util/field_filters.h"

#include <algorithm>
#include <optional>
#include <type_traits>

namespace velquist {

// The values are the flags the rules store: start_greater_than and stop_greater_than are false for
// "Less Than" and true for "Greater Than".
LtGtSpinner::LtGtSpinner(QObject* parent) : MappedSpinnerModel(parent) {
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant(false), "Less Than"}, {QVariant(true), "Greater Than"}}, QString("Less Than"),
              [](const QVariant& v) { return QVariant(v.toBool() ? 1 : 0); });
}

CameraMakeModelSpinner::CameraMakeModelSpinner(QObject* parent) : MappedSpinnerModel(parent) {
  // These numbers are what make_model stores, so renumbering them would change what existing rules
  // mean.
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant(0), "GoPro Hero 2/3"}, {QVariant(1), "GoPro Hero 4/5"}}, QString("GoPro Hero 2/3"));
}

// ------------------------------------------------------------------------------------------ panels

void SDLoggingControlView::update_config(AutoControlConfig& rule) {
  // Cleared while filling, so that a receiver of enabled_changed that calls set_enabled back does
  // not mark the rule stale.
  view_loaded = false;
  config = &rule;
  if (rule.is_enabled() != enabled_) {
    enabled_ = rule.is_enabled();
    emit enabled_changed();
  }
  view_loaded = true;
}

void SDLoggingControlView::set_enabled(bool on) {
  if (on != enabled_) {
    enabled_ = on;
    emit enabled_changed();
  }
  // The switch shown follows in any case; the rule is written only once there is one and filling
  // is over.
  if (!view_loaded || !config) return;
  config->set_enabled(on);
  config->stale = true;
  emit on_modified();
}

CameraControlView::CameraControlView(QObject* parent)
    : SDLoggingControlView(parent), make_model_(new CameraMakeModelSpinner(this)) {
  connect(make_model_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!view_loaded || !camera_ || !v.isValid()) return;
    camera_->make_model = v.toInt();
    camera_->stale = true;
    emit on_modified();
  });
}

void CameraControlView::update_config(CameraControlConfig& rule) {
  view_loaded = false;
  camera_ = &rule;
  make_model_->setFromValue(rule.make_model);
  // Comes last because it sets view_loaded to true on its way out. Were the spinner set after it,
  // the stored model could be taken for a user's edit.
  SDLoggingControlView::update_config(rule);
}

// ------------------------------------------------------------------------------------------ the tab

AutoControlConfigView::AutoControlConfigView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      chan_id_(new ChannelNameSelectorModel(this)),
      start_gt_(new LtGtSpinner(this)),
      stop_gt_(new LtGtSpinner(this)) {
  chan_id_->set_full_editor(false);
  connect(chan_id_, &ChannelNameSelectorModel::on_channel, this, [this] {
    const BaseChannel* c = chan_id_->channel();
    if (!c) return;
    const std::string name = c->name;
    apply([&](AutoControlConfig& rule) { rule.channel = name; });
  });
  connect(start_gt_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!v.isValid()) return;
    apply([&](AutoControlConfig& rule) { rule.start_greater_than = v.toBool(); });
  });
  connect(stop_gt_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!v.isValid()) return;
    apply([&](AutoControlConfig& rule) { rule.stop_greater_than = v.toBool(); });
  });
}

void AutoControlConfigView::apply(const std::function<void(AutoControlConfig&)>& write) {
  // Filling shows the rule; only the user's edit writes, and it writes the field into every rule.
  if (!view_loaded) return;
  for (AutoControlConfig* rule : auto_configs_) {
    write(*rule);
    rule->stale = true;
  }
  emit on_modified();
}

bool AutoControlConfigView::set_field(QString& field, const QString& text) {
  // A field that sends back the text it was just given ends here; set_number relies on the false
  // to take no edit from it.
  if (text == field) return false;
  field = text;
  emit fields_changed();
  return true;
}

// T follows from the member pointer and picks the parser: whole numbers for int, read_number for
// other types. The shown rule's number has to reach begin_change before apply() overwrites it.
template <typename T>
void AutoControlConfigView::set_number(QString& field, T AutoControlConfig::*member, TakenNumber<T>& taken,
                                       const QString& text) {
  if (!set_field(field, text)) return;
  std::optional<T> read;
  if constexpr (std::is_same_v<T, int>) {
    read = fields::whole_number<int>(text);
  } else {
    read = fields::read_number(text, true).value;
  }
  if (!view_loaded) {
    // Filling: what the field shows is what the rules hold.
    if (read) taken.fill(*read);
    return;
  }
  // The number the field showed is the shown rule's: the camera's where there is one, the last.
  if (!auto_configs_.empty()) taken.begin_change(auto_configs_.back()->*member);
  if (read) {
    taken.stored();
    apply([&](AutoControlConfig& rule) { rule.*member = *read; });
    return;
  }
  // A text that is no number keeps what was taken before this edit, never what it read on the way; one
  // that read nothing yet ("-") changes nothing.
  if (!taken.put_back()) return;
  const T v = taken.taken();
  // All rules are compared, not just the one shown, since they may differ until the first edit.
  // When each already holds the number, nothing is marked stale.
  if (std::any_of(auto_configs_.begin(), auto_configs_.end(),
                  [&](const AutoControlConfig* rule) { return rule->*member != v; })) {
    apply([&](AutoControlConfig& rule) { rule.*member = v; });
  }
}

void AutoControlConfigView::set_start_threshold(const QString& text) {
  set_number(start_threshold_, &AutoControlConfig::start_threshold, taken_start_threshold_, text);
}

void AutoControlConfigView::set_stop_threshold(const QString& text) {
  set_number(stop_threshold_, &AutoControlConfig::stop_threshold, taken_stop_threshold_, text);
}

void AutoControlConfigView::set_start_time(const QString& text) {
  set_number(start_time_, &AutoControlConfig::start_time, taken_start_time_, text);
}

void AutoControlConfigView::set_stop_time(const QString& text) {
  set_number(stop_time_, &AutoControlConfig::stop_time, taken_stop_time_, text);
}

void AutoControlConfigView::on_config_updated(LgxConfig& config) {
  view_loaded = false;
  // Sets view_loaded again on every way out, including the early return for a logger without
  // either rule; left false, it would make apply() ignore all later edits.
  struct Loaded {
    bool& flag;
    ~Loaded() { flag = true; }
  } loaded{view_loaded};
  config_ = &config;
  chan_id_->on_channels_updated(channels());

  const Capabilities& caps = config.capabilities;
  // The pointers into the previous configuration go before new ones come in. The camera's rule is
  // added last because set_number takes back() for the rule shown.
  auto_configs_.clear();
  bool panels = false;
  if (caps.has_sd_logging()) {
    // A panel is kept across updates and just given the new rule; it is made or dropped only when
    // the capability comes or goes.
    if (!sd_view_) {
      sd_view_ = new SDLoggingControlView(this);
      connect(sd_view_, &BaseConfigView::on_modified, this, &BaseConfigView::on_modified);
      panels = true;
    }
    sd_view_->update_config(config.sd_logging_control_config);
    auto_configs_.push_back(&config.sd_logging_control_config);
  } else if (sd_view_) {
    sd_view_->deleteLater();
    sd_view_ = nullptr;
    panels = true;
  }
  if (caps.has_camera_control()) {
    if (!camera_view_) {
      camera_view_ = new CameraControlView(this);
      connect(camera_view_, &BaseConfigView::on_modified, this, &BaseConfigView::on_modified);
      panels = true;
    }
    camera_view_->update_config(config.camera_control_config);
    auto_configs_.push_back(&config.camera_control_config);
  } else if (camera_view_) {
    camera_view_->deleteLater();
    camera_view_ = nullptr;
    panels = true;
  }
  // Sent once, after both panel pointers are settled, so that no receiver sees one updated and the
  // other not yet.
  if (panels) emit panels_changed();

  const AutoControlConfig* shown = caps.has_camera_control() ? static_cast<AutoControlConfig*>(&config.camera_control_config)
                                   : caps.has_sd_logging()   ? &config.sd_logging_control_config
                                                             : nullptr;
  if (!shown) return;
  // The trigger lines show the shown rule; the other rule keeps what the logger holds until the user edits
  // a field of the trigger, which goes into both.
  const AutoControlConfig rule = *shown;
  // channel_ is a member, so the address handed to the picker stays valid after this method
  // returns.
  channel_.name = rule.channel;
  chan_id_->setValue(&channel_);
  start_gt_->setFromValue(rule.start_greater_than);
  stop_gt_->setFromValue(rule.stop_greater_than);
  // As a field shows a number: "15,125" where this desktop would read "15.125" as a thousand.
  set_start_threshold(fields::field_text(fields::number_text(rule.start_threshold)));
  // The same setter as for typing: with view_loaded false it only notes the number in
  // taken_start_time_ and leaves the rules alone.
  set_start_time(QString::number(rule.start_time));
  set_stop_threshold(fields::field_text(fields::number_text(rule.stop_threshold)));
  set_stop_time(QString::number(rule.stop_time));
}

}  // namespace velquist
