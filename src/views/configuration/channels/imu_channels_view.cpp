/*
 * Shows the six IMU axes for editing and writes accepted edits straight into the loaded
 * configuration, marking the touched channels stale. on_config_updated stores the configuration,
 * and fill binds the rows to their channels by pointer, so those records must stay in place until
 * the next fill. The updating_ flags keep changes made during a fill from being written back as
 * user edits. Rate and smoothing apply to the whole section, and a successful calibration leads to
 * reading the section again and refilling.
 */
#include "views/configuration/channels/imu_channels_view.h"

#include "api/lgxapi.h"
#include "config/config_read.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "views/configuration/channels/io_channels_view.h"
#include "views/configuration/channels/smoothing.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <algorithm>

namespace velquist {

namespace {
bool is_accel_row(int index) {
  return std::find(IMU_ACCEL_CHANNEL_IDS.begin(), IMU_ACCEL_CHANNEL_IDS.end(), index) != IMU_ACCEL_CHANNEL_IDS.end();
}

std::vector<MappedSpinnerModel::Entry> axis_entries(bool accel) {
  std::vector<MappedSpinnerModel::Entry> out;
  // The stored value is the axis number itself: accelerometer rows offer 0 to 2 (X, Y, Z), gyro
  // rows 3 to 5 (Yaw, Pitch, Roll).
  for (int i = accel ? 0 : 3; i < (accel ? 3 : 6); ++i) out.emplace_back(QVariant(i), ImuChannelRow::axis_name(i));
  return out;
}

// An alpha that cannot be read as a number counts as 0.0, so one bad channel does not stop the tab
// from filling.
double alpha_of(const ImuChannel& c) {
  try {
    return cfgread::to_real(c.alpha);
  } catch (const std::exception&) {
    return 0.0;
  }
}
}  // namespace

// ------------------------------------------------------------------------------------------ one axis

QString ImuChannelRow::axis_name(int index) {
  static const char* names[] = {"X", "Y", "Z", "Yaw", "Pitch", "Roll"};
  return index >= 0 && index < 6 ? QString(names[index]) : QString();
}

ImuChannelRow::ImuChannelRow(QObject* parent)
    : QObject(parent),
      orientation_(make_option_spinner(this, {{QVariant(IMU_MODE_NORMAL), "Normal"}, {QVariant(IMU_MODE_INVERTED), "Inverted"}},
                                       QString())),
      mapping_(make_option_spinner(this, axis_entries(true), QString())) {}

void ImuChannelRow::fill(int index, ImuChannel& channel) {
  // Both guards are up while the controls change: with updating_ set and channel_ null, a setter
  // triggered by a spinner returns before it writes. The new record is bound once label, spinners
  // and text match it.
  updating_ = true;
  channel_ = nullptr;
  axis_label_ = axis_name(index);
  enabled_ = channel.mode != IMU_MODE_DISABLED;
  // The disabled mode is not among the spinner's two values, so a disabled axis shows the empty
  // default label.
  orientation_->setFromValue(channel.mode);
  // The constructor gave the row the accelerometer axes; a gyro row needs its own list before a
  // value such as 4 (Pitch) can be found.
  mapping_->setValueMap(axis_entries(is_accel_row(index)), QString());
  mapping_->setFromValue(channel.chan);
  zero_text_ = QString::number(channel.zeroValue);
  channel_ = &channel;
  updating_ = false;
  emit filled();
}

void ImuChannelRow::modified() {
  channel_->stale = true;
  emit on_modified();
}

void ImuChannelRow::set_enabled(bool on) {
  if (updating_ || !channel_) return;
  enabled_ = on;
  // Switching an axis on gives the normal orientation: one that was inverted before it was
  // switched off comes back as "Normal".
  channel_->mode = on ? IMU_MODE_NORMAL : IMU_MODE_DISABLED;
  orientation_->setFromValue(channel_->mode);
  // enabled uses filled as its notify signal, so the switch would not refresh without it.
  emit filled();
  modified();
}

void ImuChannelRow::select_orientation(const QString& label) {
  if (updating_ || !channel_) return;
  const QVariant v = orientation_->getValueFromKey(label);
  if (!v.isValid()) return;
  orientation_->set_text(label);
  channel_->mode = v.toInt();
  modified();
}

void ImuChannelRow::select_mapping(const QString& label) {
  if (updating_ || !channel_) return;
  const QVariant v = mapping_->getValueFromKey(label);
  if (!v.isValid()) return;
  mapping_->set_text(label);
  channel_->chan = v.toInt();
  modified();
}

void ImuChannelRow::set_zero_text(const QString& text) {
  // The typed text is kept even when it is no whole number; the channel then keeps its previous
  // zero level and is not marked stale.
  zero_text_ = text;
  if (updating_ || !channel_) return;
  const auto v = fields::whole_number<int>(text);
  if (!v) return;
  channel_->zeroValue = *v;
  modified();
}

// ------------------------------------------------------------------------------------------ the tab

ImuChannelsView::ImuChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent), sr_(new SampleRateSelectorModel(this)) {
  for (auto& r : rows_) {
    r = new ImuChannelRow(this);
    connect(r, &ImuChannelRow::on_modified, this, &BaseConfigView::on_modified);
  }
  connect(sr_, &SampleRateSelectorModel::on_sample_rate, this, &ImuChannelsView::on_sample_rate);
}

QString ImuChannelsView::view_qml() const { return QStringLiteral("views/configuration/channels/ImuChannelsView.qml"); }

QVariantList ImuChannelsView::rows() const {
  QVariantList out;
  for (auto* r : rows_) out << QVariant::fromValue(static_cast<QObject*>(r));
  return out;
}

QString ImuChannelsView::smoothing_label() const { return smoothing::label(smoothing_position_); }

void ImuChannelsView::on_config_updated(LgxConfig& config) {
  config_ = &config;
  fill(config.imuConfig, config.capabilities.sample_rates.sensor);
}

void ImuChannelsView::fill(ImuConfig& section, int max_rate) {
  updating_ = true;
  int rate = 0;
  double alpha = 0.0;
  for (int i = 0; i < IMU_CHANNEL_COUNT && i < static_cast<int>(section.channels.size()); ++i) {
    ImuChannel& c = section.channels[static_cast<std::size_t>(i)];
    rows_[static_cast<std::size_t>(i)]->fill(i, c);
    // One control stands for all channels, so it shows the highest rate: 0, 50 and 100 show 100,
    // or 50 when max_rate is 50. The channels keep their own rates until the user picks one.
    rate = std::max(rate, c.sampleRate);
    // The first channel sets the starting value; starting from 0.0 would hide a section whose
    // alphas are all negative.
    alpha = i == 0 ? alpha_of(c) : std::max(alpha, alpha_of(c));
  }
  sr_->setValue(std::min(rate, max_rate), max_rate);
  smoothing_position_ = smoothing::position_from_alpha(alpha);
  emit smoothing_changed();
  imu_cfg_ = &section;
  updating_ = false;
}

void ImuChannelsView::on_sample_rate(int rate) {
  if (updating_ || !imu_cfg_) return;
  // Disabled channels get the rate too, so the whole section stays at one rate.
  for (auto& c : imu_cfg_->channels) {
    c.sampleRate = rate;
    c.stale = true;
  }
  emit on_modified();
}

void ImuChannelsView::set_smoothing_position(int position) {
  position = std::clamp(position, smoothing::MIN_SMOOTHING_RANGE, smoothing::MAX_SMOOTHING_RANGE);
  // Position and label follow the user even with no configuration loaded; the channels are written
  // only when a section is bound and no fill is running.
  smoothing_position_ = position;
  emit smoothing_changed();
  if (updating_ || !imu_cfg_) return;
  const double alpha = smoothing::alpha_from_position(position);
  for (auto& c : imu_cfg_->channels) {
    c.alpha = alpha;
    c.stale = true;
  }
  emit on_modified();
}

void ImuChannelsView::calibrate() {
  // One stale row is enough to refuse, because the read-back after calibration parses over the
  // section in memory and would drop the unsaved edit. A rate or smoothing change marks every
  // channel and so blocks calibration as well.
  for (auto* r : rows_) {
    if (r->stale()) {
      if (ui()) ui()->ok_popup("Warning", STALE_WARNING);
      return;
    }
  }
  if (!vq_api()) return;
  // Answers may come after the tab is gone. The weak pointer expires together with alive_, so the
  // callbacks that use this test it first.
  std::weak_ptr<bool> alive = alive_;
  vq_api()->calibrate_imu(
      [this, alive](const Json&) {
        if (alive.expired()) return;
        if (ui()) ui()->ok_popup("Calibration", "Calibration Complete");
        // The read-back is requested from inside the success answer, so it runs after the
        // calibration and not beside it. If it fails, the completion popup has already been shown
        // and the error goes to the log.
        vq_api()->getImuCfg(
            std::nullopt,
            [this, alive](const Json& result) {
              if (!alive.expired()) on_imu_cfg(result);
            },
            [](const std::string& error) {
              vlog::error("ImuChannelsView: Failed to read imu cfg after calibration ({})", error);
            });
      },
      [this, alive](const std::string& error) {
        if (alive.expired()) return;
        if (ui()) ui()->ok_popup("Calibration", "Calibration Failed:\n\n" + QString::fromStdString(error));
      });
}

void ImuChannelsView::on_imu_cfg(const Json& result) {
  if (!config_) return;
  // Accepts the section either wrapped under its key or bare.
  const Json& section = result.is_object() && result.contains(ImuConfig::JSON_KEY) ? result[ImuConfig::JSON_KEY] : result;
  try {
    config_->imuConfig.fromJson(section);
  } catch (const std::exception& e) {
    vlog::error("ImuChannelsView: Failed to read imu cfg after calibration ({})", e.what());
    return;
  }
  // Parsing may have replaced the channel records, so the rows are bound afresh and the shared
  // rate and smoothing worked out again.
  fill(config_->imuConfig, config_->capabilities.sample_rates.sensor);
}

}  // namespace velquist
