/*
 * Shows and edits the GPS and lap timing sections of the logger configuration. Each
 * on_config_updated fills the controls and keeps pointers into the configuration, so later edits
 * go straight into its sections, which must stay alive as long as they are held. Recording is held
 * back during the filling, by a null gpsConfig in one view and by view_loaded_ in the other. A
 * recorded edit marks its section stale and emits on_modified. The views meet in the
 * configuration: a new GPS rate is passed on to running lap timing, and the race timing switch
 * takes over the GPS rate.
 */
#include "views/configuration/lgx/gps_channels_view.h"

#include "views/configuration/lgx/config_view_ui.h"

namespace velquist {

MetricImperialSpeedMappedSpinner::MetricImperialSpeedMappedSpinner(QObject* parent) : MappedSpinnerModel(parent) {
  // The first part of each pair is the value that ends up in the configuration, the second is the
  // text the user reads; changing a first part changes what is stored.
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant("kph"), "Metric (kph)"}, {QVariant("mph"), "Imperial (mph)"}}, QString("Metric (kph)"));
}

MetricImperialAltitudeMappedSpinner::MetricImperialAltitudeMappedSpinner(QObject* parent)
    : MappedSpinnerModel(parent) {
  // Imperial comes first in this list, yet the last argument still names the metric entry.
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant("ft"), "Imperial (ft)"}, {QVariant("m"), "Metric (m)"}}, QString("Metric (m)"));
}

MetricImperialMappedSpinner::MetricImperialMappedSpinner(QObject* parent) : MappedSpinnerModel(parent) {
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant("km"), "Metric (km)"}, {QVariant("mi"), "Imperial (mi)"}}, QString("Metric (km)"));
}

// ------------------------------------------------------------------------------------------ GPSChannelsView

GPSChannelsView::GPSChannelsView(ConfigViewUi* ui, QObject* parent)
    : BaseConfigView({}, parent),
      ui_(ui),
      sr_(new SampleRateSelectorModel(this)),
      speed_units_(new MetricImperialSpeedMappedSpinner(this)),
      altitude_units_(new MetricImperialAltitudeMappedSpinner(this)) {
  connect(sr_, &SampleRateSelectorModel::on_sample_rate, this, &GPSChannelsView::on_sample_rate);
  connect(speed_units_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!gpsConfig || !v.isValid()) return;
    gpsConfig->speed_units = v.toString().toStdString();
    modified();
  });
  connect(altitude_units_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!gpsConfig || !v.isValid()) return;
    gpsConfig->altitude_units = v.toString().toStdString();
    modified();
  });
}

QStringList GPSChannelsView::channel_labels() const {
  // The order must match the channel numbers used in enable_of and the enables in
  // on_config_updated, since the position is all that ties a label to its channel.
  return {"Position", "Speed", "Altitude", "Satellites", "GPS Fix Quality", "Dilution of Precision (DOP)"};
}

QVariantList GPSChannelsView::channel_enabled() const {
  QVariantList out;
  for (bool on : shown_) out << on;
  return out;
}

// The result points into the held section, so the caller writes the setting directly. It is null
// without a section or for an unknown channel number.
int* GPSChannelsView::enable_of(int channel) const {
  if (!gpsConfig) return nullptr;
  switch (channel) {
    case Position: return &gpsConfig->positionEnabled;
    case Speed: return &gpsConfig->speedEnabled;
    case Altitude: return &gpsConfig->altitudeEnabled;
    case Satellites: return &gpsConfig->satellitesEnabled;
    case Quality: return &gpsConfig->qualityEnabled;
    case DOP: return &gpsConfig->DOPEnabled;
    default: return nullptr;
  }
}

void GPSChannelsView::on_config_updated(LgxConfig& config) {
  // Without a held section the controls' change events record nothing while they are filled.
  gpsConfig = nullptr;
  GpsConfig& gps = config.gpsConfig;
  sr_->setValue(gps.sampleRate, config.capabilities.sample_rates.gps);
  const int enables[ChannelCount] = {gps.positionEnabled, gps.speedEnabled, gps.altitudeEnabled,
                                     gps.satellitesEnabled, gps.qualityEnabled, gps.DOPEnabled};
  // The section holds ints, and anything but 0 counts as on.
  for (int i = 0; i < ChannelCount; ++i) shown_[i] = enables[i] != 0;
  emit channels_changed();
  speed_units_->setFromValue(QString::fromStdString(gps.speed_units));
  altitude_units_->setFromValue(QString::fromStdString(gps.altitude_units));
  gpsConfig = &gps;
  lap_config = &config.lapConfig;
  update_warnings();
}

void GPSChannelsView::set_channel(int channel, bool enabled) {
  if (channel < 0 || channel >= ChannelCount || shown_[channel] == enabled) return;
  shown_[channel] = enabled;
  emit channels_changed();
  // The shown state has changed by now even without a held section; only the recording needs one.
  int* enable = enable_of(channel);
  if (!enable) return;
  *enable = enabled ? 1 : 0;
  modified();
  // Of the channels, only these two are looked at by update_warnings().
  if (channel == Position || channel == Speed) update_warnings();
}

void GPSChannelsView::on_sample_rate(int rate) {
  if (!gpsConfig) return;
  gpsConfig->sampleRate = rate;
  modified();
  // Lap timing follows the GPS rate only while it runs; a rate of 0 switches it off for good.
  if (lap_config && lap_config->primary_stats_enabled()) lap_config->set_primary_stats(rate);
  update_warnings();
}

void GPSChannelsView::modified() {
  // gpsConfig must be held here; the callers test it first.
  gpsConfig->set_stale(true);
  emit on_modified();
}

void GPSChannelsView::update_warnings() {
  if (!gpsConfig) return;
  QStringList messages;
  if (gpsConfig->sampleRate >= SAMPLE_RATE_WARNING_THRESHOLD) messages << HIGH_RATE_WARNING;
  if (!gpsConfig->positionEnabled || !gpsConfig->speedEnabled || gpsConfig->sampleRate == 0) {
    messages << LAP_TIMING_WARNING;
  }
  QString text;
  for (const QString& m : messages) text += m + "\n";
  // Each message adds 20 to the height: with speed off and the rate at the threshold both warnings
  // show, giving 40, and with no warning it is 0.
  const double height = 20.0 * messages.size();
  if (text != warning_text_ || height != warning_height_) {
    warning_text_ = text;
    warning_height_ = height;
    emit warning_changed();
  }
  // The help is requested on every run that finds a warning, even when the text has not changed.
  if (!messages.isEmpty() && ui_) ui_->help_popup("gps_warning", TARGET, QStringLiteral("top_mid"), GPS_WARNING_DELAY);
}

// ------------------------------------------------------------------------------------------ LapStatsView

LapStatsView::LapStatsView(QObject* parent)
    : BaseConfigView({}, parent), distance_units_(new MetricImperialMappedSpinner(this)) {
  connect(distance_units_, &MappedSpinnerModel::value, this, &LapStatsView::on_distance_units);
}

void LapStatsView::on_config_updated(LgxConfig& config) {
  // While this is false the setters and on_distance_units record nothing, so filling the controls
  // is not taken for an edit.
  view_loaded_ = false;
  LapConfig& lap = config.lapConfig;
  // The section is shown as read: lap channels at rates of their own (the logger's counts at 1 Hz, its
  // times at 10) are what the logger runs, and showing the tab is no edit. The switch brings them to the
  // GPS rate when the user sets it, as a new GPS rate does.
  race_timing_ = lap.primary_stats_enabled();
  predictive_timing_ = lap.predTime.sampleRate > 0;
  emit switches_changed();
  distance_units_->setFromValue(QString::fromStdString(lap.distance.units));
  lap_config = &lap;
  gps_config = &config.gpsConfig;
  view_loaded_ = true;
}

void LapStatsView::set_race_timing(bool on) {
  if (on == race_timing_) return;
  race_timing_ = on;
  emit switches_changed();
  if (!view_loaded_ || !lap_config || !gps_config) return;
  // With the GPS at 10, switching on passes 10 for the lap channels and switching off passes 0.
  // The rate is read at this moment, so it is the one currently set in the GPS section.
  lap_config->set_primary_stats(on ? gps_config->sampleRate : 0);
  lap_config->set_stale(true);
  emit on_modified();
  // Predictive timing does not stay on without race timing. If it was on, its own setter records
  // the change and emits on_modified again.
  if (!on) set_predictive_timing(false);
}

void LapStatsView::set_predictive_timing(bool on) {
  if (on == predictive_timing_) return;
  predictive_timing_ = on;
  emit switches_changed();
  if (!view_loaded_ || !lap_config) return;
  // Brings race timing on first if it was off. The two setters cannot call each other without end:
  // this one calls over only when switching on, the other only when switching off.
  if (on) set_race_timing(true);
  lap_config->predTime.sampleRate = on ? LapConfig::DEFAULT_PREDICTED_TIME_SAMPLE_RATE : 0;
  lap_config->set_stale(true);
  emit on_modified();
}

void LapStatsView::on_distance_units(const QVariant& value) {
  // An invalid value carries no unit, so the stored one is kept.
  if (!view_loaded_ || !lap_config || !value.isValid()) return;
  lap_config->distance.units = value.toString().toStdString();
  lap_config->set_stale(true);
  emit on_modified();
}

}  // namespace velquist
