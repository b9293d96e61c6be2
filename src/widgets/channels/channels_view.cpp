/*
 * Edits a channel configuration in place and keeps copies of its fields for display. set_channel
 * schedules fill for the next frame; after that the setters of units, precision and limits correct
 * the value, write it to the channel and signal when the copy changes, and a new precision or
 * limit also leads to a new step. The channel is held as a raw pointer, so it must stay alive
 * until set_channel replaces it. The name-only model writes just the name and needs no fill.
 */
#include "widgets/channels/channels_view.h"

#include "channel/channel_meta.h"
#include "widgets/channels/channel_name_selector_view.h"

#include <QPointer>

namespace velquist {

// For 0 to 8000 the hundredth is 80, which becomes 10; for 0 to 150 it is 1.5 and stays so. For 0
// to 50 it is 0.5, kept when decimals are shown but raised to 1 at precision 0.
double channel_editor_step(double min, double max, int precision) {
  double step = (max - min) / 100.0;
  if (step >= 1000) {
    step = 1000;
  } else if (step >= 100) {
    step = 100;
  } else if (step >= 10) {
    step = 10;
  }
  if (step == 0 || (step < 1 && precision == 0)) step = 1;
  return step;
}

ChannelEditorModel::ChannelEditorModel(QObject* parent) : QObject(parent) {}

ChannelEditorModel::~ChannelEditorModel() {
  if (fill_event_) fill_event_->cancel();
  if (step_event_) step_event_->cancel();
}

void ChannelEditorModel::set_channel(BaseChannel* channel) {
  channel_ = channel;
  if (fill_event_) fill_event_->cancel();
  if (!channel) return;
  QPointer<ChannelEditorModel> self(this);
  fill_event_ = frame_clock().next_frame([self](double) {
    if (self) self->fill();
  });
}

void ChannelEditorModel::attach(ChannelNameSelectorModel* selector) {
  set_channel(selector ? selector->channel() : nullptr);
}

QString ChannelEditorModel::name() const { return channel_ ? QString::fromStdString(channel_->name) : QString(); }

QString ChannelEditorModel::filter_name(const QString& text) {
  return QString::fromStdString(ChannelMeta::filter_name(text.toStdString()));
}

void ChannelEditorModel::fill() {
  if (!channel_) return;
  units_ = QString::fromStdString(channel_->units);
  precision_ = channel_->precision;
  min_value_ = json::as_double(channel_->min).value_or(0);
  max_value_ = json::as_double(channel_->max).value_or(0);
  // The copies above are all set before the first signal, so a handler that reads several of them
  // sees the values of one channel.
  emit filled();
  emit units_changed();
  emit precision_changed();
  emit min_value_changed();
  emit max_value_changed();
  update_step();
}

void ChannelEditorModel::set_name(const QString& text) {
  if (!channel_) return;
  channel_->name = text.trimmed().toStdString();
}

QString ChannelEditorModel::set_units(const QString& text) {
  const QString stripped = text.trimmed();
  if (channel_) channel_->units = stripped.toStdString();
  if (stripped != units_) {
    units_ = stripped;
    emit units_changed();
  }
  return stripped;
}

void ChannelEditorModel::set_precision(int precision) {
  if (precision < 0) precision = 0;
  if (precision > MAX_PRECISION) precision = MAX_PRECISION;
  if (precision != precision_) {
    precision_ = precision;
    emit precision_changed();
  }
  if (channel_) channel_->precision = precision;
  update_step();
}

double ChannelEditorModel::set_min(double value) {
  if (!channel_) return value;
  // A maximum that yields no number falls back to the value itself, so nothing is clamped. With a
  // maximum of 100, an entered 120 is stored and returned as 100.
  const double max = json::as_double(channel_->max).value_or(value);
  if (value > max) value = max;
  channel_->min = value;
  if (value != min_value_) {
    min_value_ = value;
    emit min_value_changed();
  }
  update_step();
  return value;
}

double ChannelEditorModel::set_max(double value) {
  if (!channel_) return value;
  const double min = json::as_double(channel_->min).value_or(value);
  if (value < min) value = min;
  channel_->max = value;
  if (value != max_value_) {
    max_value_ = value;
    emit max_value_changed();
  }
  // Each edit restarts the delay, so a quick run of edits recomputes the step once, after the last
  // of them.
  if (step_event_) step_event_->cancel();
  QPointer<ChannelEditorModel> self(this);
  step_event_ = frame_clock().schedule_once(
      [self](double) {
        if (self) self->update_step();
      },
      MAX_STEP_DELAY);
  return value;
}

void ChannelEditorModel::update_step() {
  if (!channel_) return;
  const double step = channel_editor_step(json::as_double(channel_->min).value_or(0),
                                          json::as_double(channel_->max).value_or(0), precision_);
  if (step == step_value_) return;
  step_value_ = step;
  emit step_value_changed();
}

void ChannelNameEditorModel::set_channel(BaseChannel* channel) {
  channel_ = channel;
  // Signals even for the same pointer, since the name behind it may have changed.
  emit channel_changed();
}

void ChannelNameEditorModel::attach(ChannelNameSelectorModel* selector) {
  set_channel(selector ? selector->channel() : nullptr);
}

QString ChannelNameEditorModel::name() const {
  return channel_ ? QString::fromStdString(channel_->name) : QString();
}

void ChannelNameEditorModel::set_name(const QString& text) {
  if (channel_) channel_->name = text.toStdString();
}

}  // namespace velquist
