/*
 * Builds the editors of the timer, GPIO and PWM channels and the three tabs that create them. A
 * pick goes from label to stored value through the spinner, then into the bound channel, and
 * channel_modified reports it; the fill_controls methods go the other way and leave the channel
 * untouched. Each editor casts the base channel to its own type without a check, so the section a
 * tab returns from get_specific_config must match the editor its create_channel_view makes.
 */
#include "views/configuration/channels/io_channels_view.h"

#include "util/field_filters.h"

namespace velquist {

// The spinner is a child of parent, which deletes it, so the editors keep plain pointers and must
// not delete them.
MappedSpinnerModel* make_option_spinner(QObject* parent, const std::vector<MappedSpinnerModel::Entry>& entries,
                                        const QString& default_label) {
  auto* spinner = new MappedSpinnerModel(parent);
  spinner->setValueMap(entries, default_label);
  return spinner;
}

namespace {
MappedSpinnerModel::Entry entry(int value, const char* label) { return {QVariant(value), QString(label)}; }
}  // namespace

// The numbers are what the channel stores, so the pairing must stay. A reworded "RPM" must also
// change in the PulseChannel constructor, which names it as the default label.
std::vector<MappedSpinnerModel::Entry> timer_mode_entries() {
  return {entry(0, "RPM"), entry(1, "Frequency"), entry(2, "Period (ms)"), entry(3, "Period (us)")};
}
std::vector<MappedSpinnerModel::Entry> timer_speed_entries() {
  return {entry(0, "Slow"), entry(1, "Medium"), entry(2, "Fast")};
}
std::vector<MappedSpinnerModel::Entry> pulse_per_rev_entries() {
  // One third is stored as 0.33333, the value the logger's own tools write.
  std::vector<MappedSpinnerModel::Entry> out{{QVariant(0.25), "1/4"}, {QVariant(0.33333), "1/3"},
                                             {QVariant(0.5), "1/2"}, {QVariant(1.5), "1 1/2"}};
  // Whole numbers are held as doubles like the fractions above, 104 choices in all; a stored 2.0
  // shows as "2".
  for (int i = 1; i <= 100; ++i) out.emplace_back(QVariant(static_cast<double>(i)), QString::number(i));
  return out;
}
std::vector<MappedSpinnerModel::Entry> gpio_mode_entries() { return {entry(0, "Input"), entry(1, "Output")}; }
std::vector<MappedSpinnerModel::Entry> pwm_output_mode_entries() { return {entry(0, "Analog"), entry(1, "Frequency")}; }
std::vector<MappedSpinnerModel::Entry> pwm_logging_mode_entries() {
  return {entry(0, "Period"), entry(1, "Duty Cycle"), entry(2, "Volts")};
}

namespace {
// The value of a label the user picked; nothing for a label the spinner does not list.
std::optional<QVariant> pick(MappedSpinnerModel* spinner, const QString& label) {
  // The spinner's text is set only once the label is known, so an unlisted label changes neither
  // the spinner nor, through the callers' early return, the channel.
  const QVariant v = spinner->getValueFromKey(label);
  if (!v.isValid()) return std::nullopt;
  spinner->set_text(label);
  return v;
}
}  // namespace

// ------------------------------------------------------------------------------------------ pulse inputs

PulseChannel::PulseChannel(QString id, RuntimeChannels* channels, QObject* parent)
    : BaseChannelView(std::move(id), channels, nullptr, parent),
      mode_(make_option_spinner(this, timer_mode_entries(), "RPM")),
      speed_(make_option_spinner(this, timer_speed_entries(), "Medium")),
      ppr_(make_option_spinner(this, pulse_per_rev_entries(), "1")) {}

QString PulseChannel::view_qml() const { return QStringLiteral("views/configuration/channels/PulseChannelView.qml"); }

void PulseChannel::fill_controls(BaseChannel& channel) {
  // Relies on this editor being made by PulseChannelsView, whose section is timerConfig.
  auto& t = static_cast<TimerChannel&>(channel);
  mode_->setFromValue(t.mode);
  speed_->setFromValue(t.speed);
  // pulsePerRev is a JSON value and may hold something other than a number. The empty QVariant
  // then matches no entry and the spinner shows its default "1", while the channel keeps what it
  // had.
  ppr_->setFromValue(t.pulsePerRev.is_number() ? QVariant(t.pulsePerRev.get<double>()) : QVariant());
}

void PulseChannel::select_mode(const QString& label) {
  const auto v = pick(mode_, label);
  // With no channel bound the spinner has already moved, but nothing is stored or reported.
  // Otherwise "Period (ms)" stores 2.
  if (!v || !timer()) return;
  timer()->mode = v->toInt();
  channel_modified();
}

void PulseChannel::select_speed(const QString& label) {
  const auto v = pick(speed_, label);
  if (!v || !timer()) return;
  timer()->speed = v->toInt();
  channel_modified();
}

void PulseChannel::select_ppr(const QString& label) {
  const auto v = pick(ppr_, label);
  if (!v || !timer()) return;
  // "1/3" stores 0.33333 and "1 1/2" stores 1.5. The value goes in as a double, so the next fill
  // finds a number and can show the same label.
  timer()->pulsePerRev = v->toDouble();
  channel_modified();
}

// ------------------------------------------------------------------------------------------ digital I/O

GPIOChannel::GPIOChannel(QString id, RuntimeChannels* channels, QObject* parent)
    : BaseChannelView(std::move(id), channels, nullptr, parent),
      mode_(make_option_spinner(this, gpio_mode_entries(), "Input")) {}

QString GPIOChannel::view_qml() const { return QStringLiteral("views/configuration/channels/GPIOChannelView.qml"); }

// A stored 1 shows "Output"; a mode other than 0 or 1 shows the default "Input" without being
// rewritten.
void GPIOChannel::fill_controls(BaseChannel& channel) { mode_->setFromValue(static_cast<GpioChannel&>(channel).mode); }

void GPIOChannel::select_mode(const QString& label) {
  const auto v = pick(mode_, label);
  if (!v || !channelConfig()) return;
  // The cast relies on GPIOChannelsView pairing this editor with gpioConfig.
  static_cast<GpioChannel*>(channelConfig())->mode = v->toInt();
  channel_modified();
}

// ------------------------------------------------------------------------------------------ outputs

AnalogPulseOutputChannel::AnalogPulseOutputChannel(QString id, RuntimeChannels* channels, QObject* parent)
    : BaseChannelView(std::move(id), channels, nullptr, parent),
      output_mode_(make_option_spinner(this, pwm_output_mode_entries(), "Frequency")),
      logging_mode_(make_option_spinner(this, pwm_logging_mode_entries(), "Duty Cycle")) {}

QString AnalogPulseOutputChannel::view_qml() const {
  return QStringLiteral("views/configuration/channels/AnalogPulseOutputChannelView.qml");
}

void AnalogPulseOutputChannel::fill_controls(BaseChannel& channel) {
  auto& p = static_cast<PwmChannel&>(channel);
  output_mode_->setFromValue(p.outputMode);
  logging_mode_->setFromValue(p.loggingMode);
  // The texts are set directly and not through their setters, which would write to the channel and
  // report a change that the user did not make. filled must come after both, as it is what makes
  // the two text properties refresh.
  duty_cycle_text_ = QString::number(p.startupDutyCycle);
  period_text_ = QString::number(p.startupPeriod);
  emit filled();
}

void AnalogPulseOutputChannel::select_output_mode(const QString& label) {
  const auto v = pick(output_mode_, label);
  if (!v || !pwm()) return;
  // "Analog" stores 0 and "Frequency" stores 1; the start-up duty cycle and period are left as
  // they are.
  pwm()->outputMode = v->toInt();
  channel_modified();
}

void AnalogPulseOutputChannel::select_logging_mode(const QString& label) {
  const auto v = pick(logging_mode_, label);
  if (!v || !pwm()) return;
  // This choice is stored apart from the output mode: "Volts" stores 2 here whichever output mode
  // is set.
  pwm()->loggingMode = v->toInt();
  channel_modified();
}

void AnalogPulseOutputChannel::set_duty_cycle_text(const QString& text) {
  // The text is kept as typed, so field and channel can differ: "abc" typed over 50 stays in the
  // field while startupDutyCycle remains 50. The next fill puts the stored number back.
  duty_cycle_text_ = text;
  const auto v = fields::whole_number<int>(text);
  if (!v || !pwm()) return;
  pwm()->startupDutyCycle = *v;
  channel_modified();
}

void AnalogPulseOutputChannel::set_period_text(const QString& text) {
  // Each whole number reached while typing is stored and reported at once: entering 120 digit by
  // digit stores 1, then 12, then 120.
  period_text_ = text;
  const auto v = fields::whole_number<int>(text);
  if (!v || !pwm()) return;
  pwm()->startupPeriod = *v;
  channel_modified();
}

// ------------------------------------------------------------------------------------------ the tabs

PulseChannelsView::PulseChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseMultiChannelConfigView(std::move(keywords), parent) {
  set_channel_title("Timer ");
  set_accordion_item_height(150);
}

std::unique_ptr<BaseChannelView> PulseChannelsView::create_channel_view(int index) {
  // The editor is made without a Qt parent, so the returned pointer is its one owner; a parent
  // would be a second one. Index 2 gives the id "timer2".
  return std::make_unique<PulseChannel>("timer" + QString::number(index), channels());
}

GPIOChannelsView::GPIOChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseMultiChannelConfigView(std::move(keywords), parent) {
  set_channel_title("Digital Input/Output ");
  set_accordion_item_height(150);
}

std::unique_ptr<BaseChannelView> GPIOChannelsView::create_channel_view(int index) {
  // As with the timers, ownership passes to the caller; the "gpio" prefix keeps these ids apart
  // from those of the other two tabs.
  return std::make_unique<GPIOChannel>("gpio" + QString::number(index), channels());
}

AnalogPulseOutputChannelsView::AnalogPulseOutputChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseMultiChannelConfigView(std::move(keywords), parent) {
  set_channel_title("Pulse / Analog Output ");
  set_accordion_item_height(200);
}

std::unique_ptr<BaseChannelView> AnalogPulseOutputChannelsView::create_channel_view(int index) {
  // The editor made here expects PwmChannel records, so it must change together with the pwmConfig
  // section this tab returns. Index 2 gives the id "pwm2".
  return std::make_unique<AnalogPulseOutputChannel>("pwm" + QString::number(index), channels());
}

}  // namespace velquist
