/*
 * Shows the configuration's CAN section as one row per bus and writes the user's choices straight
 * into that section. on_config_updated rebuilds the rows from the capabilities and the section and
 * keeps a pointer to the section, so the LgxConfig must outlive the view's use of it. A row hands
 * its choice and bus index to the view, whose setters store it, mark the section stale and emit
 * on_modified. While loaded_ is false they write nothing to the section.
 */
#include "views/configuration/channels/can_config_view.h"

namespace velquist {

namespace {
// Must stay the number that UNLISTED_RATE_TEXT shows, because cover_buses stores it for a bus
// whose row displays that text.
constexpr int kUnlistedBaudRate = 500000;
}

// ------------------------------------------------------------------------------------------ one bus

std::vector<MappedSpinnerModel::Entry> CANBusRow::baud_rate_entries() {
  return {{QVariant(50000), "50K Baud"},   {QVariant(100000), "100K Baud"}, {QVariant(125000), "125K Baud"},
          {QVariant(250000), "250K Baud"}, {QVariant(500000), "500K Baud"}, {QVariant(1000000), "1M Baud"}};
}

CANBusRow::CANBusRow(CANConfigView* tab, int channel_id, int baud_rate, bool termination)
    : QObject(nullptr),
      tab_(tab),
      channel_id_(channel_id),
      baud_(new MappedSpinnerModel(this)),
      termination_(termination) {
  baud_->setValueMap(baud_rate_entries(), QString(UNLISTED_RATE_TEXT));
  baud_->setFromValue(baud_rate);
}

void CANBusRow::select_baud(const QString& label) {
  const QVariant v = baud_->getValueFromKey(label);
  if (!v.isValid()) return;
  baud_->set_text(label);
  tab_->set_baud(channel_id_, v.toInt());
}

void CANBusRow::set_termination(bool on) {
  if (on != termination_) {
    termination_ = on;
    emit termination_changed();
  }
  // Called even when the switch already stood at this value, so repeating a choice still marks the
  // section stale.
  tab_->set_termination(channel_id_, on);
}

// ------------------------------------------------------------------------------------------ the tab

CANConfigView::CANConfigView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent) {}

CANConfigView::~CANConfigView() = default;

QString CANConfigView::view_qml() const { return QStringLiteral("views/configuration/channels/CANConfigView.qml"); }

QVariantList CANConfigView::rows() const {
  QVariantList out;
  for (const auto& r : rows_) out << QVariant::fromValue(static_cast<QObject*>(r.get()));
  return out;
}

CANBusRow* CANConfigView::row(int bus) const {
  // The range is checked before the cast, since a negative bus would turn into a huge index.
  return bus >= 0 && bus < row_count() ? rows_[static_cast<std::size_t>(bus)].get() : nullptr;
}

void CANConfigView::on_config_updated(LgxConfig& config) {
  // Controls that react to filled by calling a setter change nothing in the section until the flag
  // is set again, so filling does not count as an edit.
  loaded_ = false;
  CanConfig& section = config.canConfig;
  enabled_ = section.enabled;
  has_termination_ = config.capabilities.has_can_term();
  bus_count_ = std::max(config.capabilities.channels.can, 0);
  // The drawn rows may still refer to the old ones until the view has taken the new list.
  for (auto& r : rows_) r.release()->deleteLater();
  rows_.clear();
  for (int bus = 0; bus < bus_count_; ++bus) {
    const auto b = static_cast<std::size_t>(bus);
    // A bus the section holds no rate for shows the unlisted text, like a rate not in the list.
    const int rate = b < section.baudRate.size() ? section.baudRate[b] : -1;
    // Only a stored 1 counts as on; a missing entry shows as off.
    const bool term = b < section.termination_enabled.size() && section.termination_enabled[b] == 1;
    rows_.push_back(std::make_unique<CANBusRow>(this, bus, rate, term));
  }
  can_cfg_ = &section;
  emit filled();
  loaded_ = true;
}

// Grows the lists and never cuts them, so that the setters can index any bus. With three buses, a
// baudRate of {250000} becomes {250000, 500000, 500000}.
void CANConfigView::cover_buses() {
  const auto n = static_cast<std::size_t>(bus_count_);
  if (can_cfg_->baudRate.size() < n) can_cfg_->baudRate.resize(n, kUnlistedBaudRate);
  if (can_cfg_->termination_enabled.size() < n) can_cfg_->termination_enabled.resize(n, 0);
}

void CANConfigView::modified() {
  can_cfg_->set_stale(true);
  emit on_modified();
}

void CANConfigView::set_enabled(bool on) {
  enabled_ = on;
  if (!loaded_ || !can_cfg_) return;
  can_cfg_->enabled = on;
  modified();
}

void CANConfigView::set_baud(int bus, int rate) {
  if (!loaded_ || !can_cfg_ || bus < 0 || bus >= bus_count_) return;
  cover_buses();
  can_cfg_->baudRate[static_cast<std::size_t>(bus)] = rate;
  modified();
}

void CANConfigView::set_termination(int bus, bool on) {
  if (!loaded_ || !can_cfg_ || bus < 0 || bus >= bus_count_) return;
  cover_buses();
  can_cfg_->termination_enabled[static_cast<std::size_t>(bus)] = on ? 1 : 0;
  modified();
}

}  // namespace velquist
