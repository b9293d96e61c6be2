/*
 * Carries a configuration down to the channel editors and a user's edit back up as a signal. A
 * multi-channel tab takes its section, matches accordion items to channels by position and refills
 * the editors already built; the others are built from the kept section when first expanded. An
 * edit changes the channel in place, marks it stale, retitles its item and leaves the tab as
 * on_config_modified. Tabs and editors keep plain pointers into the configuration, so it must
 * outlive their use of it or be replaced through on_config_updated.
 */
#include "views/configuration/base_config_view.h"

#include "util/log.h"

namespace velquist {

// ------------------------------------------------------------------------------------------ BaseConfigView

BaseConfigView::BaseConfigView(ConfigViewKeywords keywords, QObject* parent)
    : QObject(parent), keywords_(std::move(keywords)) {
  // Signal to signal: a subclass raises on_modified, and listeners outside need to know
  // on_config_modified alone.
  connect(this, &BaseConfigView::on_modified, this, &BaseConfigView::on_config_modified);
}

BaseConfigView::~BaseConfigView() = default;

void BaseConfigView::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  // The same facade again is no change, so neither the hook nor the signal runs. Otherwise the new
  // pointer is stored first, because both the hook and readers of logged_in look at keywords_.
  if (vantri == keywords_.vantri) return;
  keywords_.vantri = std::move(vantri);
  on_vantri_changed();
  emit vantri_changed();
}

// ------------------------------------------------------------------------------------------ BaseChannelView

BaseChannelView::BaseChannelView(QString id, RuntimeChannels* channels, PresetManager* preset_manager,
                                 QObject* parent)
    : QObject(parent),
      id_(std::move(id)),
      channels_(channels),
      preset_manager_(preset_manager),
      sr_(new SampleRateSelectorModel(this)),
      chan_id_(new ChannelNameSelectorModel(this)) {
  connect(sr_, &SampleRateSelectorModel::on_sample_rate, this, &BaseChannelView::on_sample_rate);
  connect(chan_id_, &ChannelNameSelectorModel::on_channel, this, &BaseChannelView::on_channel);
  // channelConfig_ is still null here, so a change signal raised by this first fill marks nothing
  // stale.
  chan_id_->on_channels_updated(channels);
}

void BaseChannelView::on_config_updated(BaseChannel& channel, int max_sample_rate) {
  channelConfig_ = nullptr;
  max_sample_rate_ = max_sample_rate;
  sr_->setValue(channel.sampleRate, max_sample_rate);
  chan_id_->setValue(&channel);
  fill_controls(channel);
  // Set last, which ends the silent fill. The editor does not own the channel.
  channelConfig_ = &channel;
}

QString BaseChannelView::view_qml() const { return QStringLiteral("views/configuration/BaseChannelEditorView.qml"); }

void BaseChannelView::on_sample_rate(int rate) {
  if (!channelConfig_) return;
  channelConfig_->sampleRate = rate;
  channel_modified();
}

// There is no value to store here, unlike in on_sample_rate: the name selector was handed the
// channel itself by setValue.
void BaseChannelView::on_channel() { channel_modified(); }

void BaseChannelView::channel_modified() {
  if (!channelConfig_) return;
  // Marked before the signal, so that a listener already finds the channel stale.
  channelConfig_->stale = true;
  emit on_modified();
}

// ------------------------------------------------------------------------------------------ accordion item

LazyloadAccordionItem::LazyloadAccordionItem(QString title, Builder lazy_builder, int channel_index,
                                             int max_sample_rate, QObject* parent)
    : QObject(parent),
      title_(std::move(title)),
      lazy_builder_(std::move(lazy_builder)),
      channel_index_(channel_index),
      max_sample_rate_(max_sample_rate) {}

void LazyloadAccordionItem::set_title(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit title_changed();
}

void LazyloadAccordionItem::set_collapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  // An editor is built at most once. A builder that returns null leaves loaded_ false, and the
  // next expansion tries again.
  if (!collapsed_ && !loaded_ && lazy_builder_) {
    editor_ = lazy_builder_(channel_index_, max_sample_rate_);
    loaded_ = editor_ != nullptr;
    if (loaded_) emit loaded_changed();
  }
  // Raised after the build, so whoever reacts to the expansion finds the editor in place.
  emit collapsed_changed();
}

// ------------------------------------------------------------------------------------------ multi-channel tab

BaseMultiChannelConfigView::BaseMultiChannelConfigView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent) {}

BaseMultiChannelConfigView::~BaseMultiChannelConfigView() = default;

QString BaseMultiChannelConfigView::createTitleForChannel(const BaseChannel* channel) {
  if (!channel) return UNKNOWN_CHANNEL_TITLE;
  const QString rate = channel->sampleRate == 0 ? QStringLiteral("Disabled")
                                                : QString::number(channel->sampleRate) + QStringLiteral("Hz");
  return QString::fromStdString(channel->name) + " (" + rate + ")";
}

QString BaseMultiChannelConfigView::view_qml() const {
  return QStringLiteral("views/configuration/MultiChannelConfigView.qml");
}

void BaseMultiChannelConfigView::set_accordion_item_height(double dp) {
  if (dp == accordion_item_height_) return;
  accordion_item_height_ = dp;
  emit accordion_height_changed();
}

double BaseMultiChannelConfigView::accordion_height() const {
  // Every item keeps its title bar, and room for one expanded body is added: 8 items with a body
  // of 100 dp give 44 * 8 + 100 = 452 dp.
  return COLLAPSED_ITEM_HEIGHT * static_cast<double>(items_.size()) + accordion_item_height_;
}

LazyloadAccordionItem* BaseMultiChannelConfigView::item(int index) const {
  return index >= 0 && index < channel_count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

// The list holds plain pointers to items that items_ still owns; they end when
// update_channel_editors replaces the items.
QVariantList BaseMultiChannelConfigView::items() const {
  QVariantList out;
  for (const auto& i : items_) out << QVariant::fromValue(static_cast<QObject*>(i.get()));
  return out;
}

void BaseMultiChannelConfigView::update_channel_editors(int count, int max_sample_rate) {
  // With an equal count the items keep their editors and expansion state, and max_sample_rate is
  // not applied here: on_config_updated sets it on each item afterwards.
  if (count == channel_count()) return;
  items_.clear();
  for (int i = 0; i < count; ++i) {
    // Capturing this is sound because the view owns the items that hold the builder. The call goes
    // through the virtual channel_builder when the item expands.
    auto builder = [this](int index, int max_rate) { return channel_builder(index, max_rate); };
    // Titles count from 1 and indexes from 0: the item with index 0 starts as "Channel 1".
    items_.push_back(std::make_unique<LazyloadAccordionItem>(channel_title_ + QString::number(i + 1), builder, i,
                                                             max_sample_rate));
  }
  emit items_changed();
  emit accordion_height_changed();
}

std::unique_ptr<BaseChannelView> BaseMultiChannelConfigView::create_channel_view(int index) {
  return std::make_unique<BaseChannelView>(channel_title_.trimmed() + QString::number(index), channels(),
                                           preset_manager());
}

std::unique_ptr<BaseChannelView> BaseMultiChannelConfigView::channel_builder(int index, int max_sample_rate) {
  auto editor = create_channel_view(index);
  if (!editor) return editor;
  editor->set_vantri(vantri());
  BaseChannelView* raw = editor.get();
  // The editor's signal arrives without saying which channel changed, so the lambda carries the
  // editor along for the retitling.
  connect(raw, &BaseChannelView::on_modified, this, [this, raw] { on_editor_modified(raw); });
  connect(raw, &BaseChannelView::on_login_request, this, &BaseConfigView::on_login_request);
  // Without a section the editor stays unfilled and edits nothing until on_config_updated reaches
  // it. The index is checked against the section's channels, whose number can differ from that of
  // the items.
  if (config_) {
    auto channels = config_->base_channels();
    if (index >= 0 && static_cast<std::size_t>(index) < channels.size()) {
      raw->on_config_updated(*channels[static_cast<std::size_t>(index)], max_sample_rate);
    }
  }
  return editor;
}

void BaseMultiChannelConfigView::on_config_updated(LgxConfig& config) {
  BaseConfig* section = get_specific_config(config);
  // A configuration without this section leaves the tab showing what it had.
  if (!section) return;
  const int max_rate = config.capabilities.sample_rates.sensor;
  auto channels = section->base_channels();
  // Must come before the loop, which pairs item i with channel i. A changed count drops the old
  // items together with their editors.
  update_channel_editors(static_cast<int>(channels.size()), max_rate);
  for (std::size_t i = 0; i < channels.size() && i < items_.size(); ++i) {
    LazyloadAccordionItem& it = *items_[i];
    // An editor built later offers the rates of the logger connected now.
    it.set_max_sample_rate(max_rate);
    // Items not expanded yet have no editor to fill; channel_builder fills theirs from config_.
    if (it.editor()) it.editor()->on_config_updated(*channels[i], max_rate);
    it.set_title(createTitleForChannel(channels[i]));
  }
  config_ = section;
}

void BaseMultiChannelConfigView::setAccordionItemTitle(const BaseChannel* channel) {
  if (!config_ || !channel) return;
  const auto channels = config_->base_channels();
  for (std::size_t i = 0; i < channels.size() && i < items_.size(); ++i) {
    // Found by address, not by name, since two channels may carry the same name and an edit may
    // just have changed it.
    if (channels[i] == channel) {
      items_[i]->set_title(createTitleForChannel(channel));
      return;
    }
  }
}

void BaseMultiChannelConfigView::on_editor_modified(BaseChannelView* editor) {
  // The editor raises on_modified only while it has a channel, and after the new rate is stored,
  // so the title shows the edited values.
  setAccordionItemTitle(editor->channelConfig());
  emit on_modified();
}

void BaseMultiChannelConfigView::on_vantri_changed() {
  // Editors built later get the facade in channel_builder.
  for (const auto& i : items_) {
    if (i->editor()) i->editor()->set_vantri(vantri());
  }
}

}  // namespace velquist
