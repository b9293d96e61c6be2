/*
 * Offers the known channel names and turns a picked name into edits of the channel configuration.
 * A choice travels through the spinner's text: select or set_channel_name sets it, its change
 * signal reaches on_text_changed, and that copies the metadata of the matching runtime channel
 * into the configuration and emits on_channel. This takes effect only once setValue has supplied a
 * channel and on_channels_updated the runtime channels.
 */
#include "widgets/channels/channel_name_selector_view.h"

namespace velquist {

void ChannelNameSpinner::set_channelType(int type) {
  if (type == channel_type_) return;
  channel_type_ = type;
  emit channelType_changed();
}

void ChannelNameSpinner::set_filterList(const QStringList& list) {
  if (list == filter_list_) return;
  filter_list_ = list;
  emit filterList_changed();
}

void ChannelNameSpinner::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit text_changed();
}

// The filter list is read here and not when it is set, so a new filter acts on the names of the
// next call.
void ChannelNameSpinner::on_channels_updated(const RuntimeChannels& runtime_channels) {
  QStringList names;
  for (const auto& name : *runtime_channels.channel_names()) {
    const QString n = QString::fromStdString(name);
    if (filter_list_.isEmpty() || filter_list_.contains(n)) names << n;
  }
  if (names == values_) return;
  values_ = names;
  emit values_changed();
}

ChannelNameSelectorModel::ChannelNameSelectorModel(QObject* parent)
    : QObject(parent), spinner_(new ChannelNameSpinner(this)) {
  connect(spinner_, &ChannelNameSpinner::text_changed, this, &ChannelNameSelectorModel::on_text_changed);
}

void ChannelNameSelectorModel::set_full_editor(bool full) {
  if (full == full_editor_) return;
  full_editor_ = full;
  emit full_editor_changed();
}

void ChannelNameSelectorModel::set_channel_type(int type) {
  if (type == channel_type_) return;
  channel_type_ = type;
  spinner_->set_channelType(type);
  emit channel_type_changed();
}

void ChannelNameSelectorModel::set_filter_list(const QStringList& list) {
  if (list == filter_list_) return;
  filter_list_ = list;
  spinner_->set_filterList(list);
  emit filter_list_changed();
}

void ChannelNameSelectorModel::on_channels_updated(RuntimeChannels* runtime_channels) {
  runtime_channels_ = runtime_channels;
  if (runtime_channels) spinner_->on_channels_updated(*runtime_channels);
}

void ChannelNameSelectorModel::setValue(BaseChannel* channel) {
  const bool changed = channel != channel_;
  channel_ = channel;
  if (changed) emit channel_changed();
  // Filling the selector must not rewrite the channel from the registry's metadata: only a name the
  // user picks (or a customised one) is taken.
  filling_ = true;
  spinner_->set_text(channel ? QString::fromStdString(channel->name) : QString());
  filling_ = false;
  // The first call counts even with a null channel; until then on_text_changed ignores every text.
  if (!initialized_) {
    initialized_ = true;
    emit initialized_changed();
  }
}

void ChannelNameSelectorModel::set_channel_name(const QString& name) { spinner_->set_text(name); }

void ChannelNameSelectorModel::select(const QString& name) { spinner_->set_text(name); }

void ChannelNameSelectorModel::customize_saved() {
  if (!channel_) return;
  // An unchanged name stops in set_text, so customised units and limits survive. A new name that
  // the runtime channels know goes through on_text_changed, which replaces them with that
  // channel's metadata and emits on_channel once before the emit below.
  spinner_->set_text(QString::fromStdString(channel_->name));
  emit on_channel();
}

void ChannelNameSelectorModel::on_text_changed() {
  if (!initialized_ || filling_ || !channel_ || !runtime_channels_) return;
  const auto meta = runtime_channels_->findChannelMeta(spinner_->text().toStdString(), std::nullopt);
  // A name without metadata leaves the configuration untouched, its name included.
  if (!meta) return;
  channel_->name = meta->name;
  channel_->units = meta->units;
  channel_->min = meta->min;
  channel_->max = meta->max;
  channel_->precision = meta->precision;
  emit on_channel();
}

}  // namespace velquist
