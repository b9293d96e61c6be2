/*
 * Edits one CAN mapping record through four tab objects owned by the dialog view. init_config
 * stores pointers to the caller's record and mapping, show_tab fills a tab from them on its first
 * showing, and the tab's setters then write each accepted value straight into the record and emit
 * modified, which the dialog passes to channel_modified. Text that gives no number leaves the
 * record alone and sets a note, and field_error reports the first such note over the tabs. The
 * record and mapping must outlive their use here, and invalidate_tabs makes the tabs drop their
 * pointers.
 */
#include "views/configuration/channels/can_mapping_view.h"

#include "util/field_filters.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <iterator>
#include <optional>

namespace velquist {

namespace can_mapping_view {

// The places of the fields in their tabs, for their notes.
enum IdField { CAN_ID_FIELD, MASK_FIELD };
// The values index a tab's own note list, so they start at 0 again here; their order also decides
// which note error() returns first.
enum FormulaField { MULTIPLIER_FIELD, DIVIDER_FIELD, ADDER_FIELD };

// A whole-number field's text as every whole-number field reads it, held exactly; none for empty text, a
// lone "-", or a number of more digits than the record holds.
std::optional<long long> parse_whole(const QString& text) { return fields::whole_number<long long>(text); }

// What a whole-number field labelled `label` takes, said while its text gives none.
QString whole_number_note(const QString& label, const QString& text) {
  // Too many digits gets its own note because such text is a whole number, and the general note
  // would not tell the user what to change.
  if (fields::read_whole(text).refusal == fields::Refusal::TooManyDigits) {
    return label + QStringLiteral(" takes a whole number of at most 18 digits");
  }
  return label + QStringLiteral(" takes a whole number");
}

QString number_text(const Json& value) {
  // Integers are printed through long long so that no digit is lost; other numbers get at most 15
  // significant digits, which turns 0.1 + 0.2 into "0.3". A value that is no number gives empty
  // text.
  if (value.is_number_integer()) return QString::number(value.get<long long>());
  if (value.is_number()) return QString::number(value.get<double>(), 'g', 15);
  return {};
}

QStringList range_labels(int from, int to) {
  QStringList out;
  // Both ends are included: 1 to 4 gives four labels. A range with from above to gives an empty
  // list.
  for (int i = from; i <= to; ++i) out << QString::number(i);
  return out;
}

}  // namespace can_mapping_view


// ------------------------------------------------------------------------------------------ tab base

void CANMappingTab::fill(CANMapping* mapping, BaseChannel* channel) {
  mapping_ = mapping;
  // The channel is kept only together with a mapping, so a tab that is not loaded holds neither
  // pointer.
  channel_ = mapping ? channel : nullptr;
  // The record's own numbers are shown: every field holds one.
  clear_errors();
  // fill_controls sets the controls' texts only; nothing is written into the record.
  if (mapping_) fill_controls();
  emit changed();
}

void CANMappingTab::clear() {
  mapping_ = nullptr;
  channel_ = nullptr;
  clear_errors();
  emit changed();
}

QString CANMappingTab::error() const {
  // The lowest place wins: while both CAN ID and Mask lack a number, the CAN ID note is returned,
  // and the Mask note follows once the first is cleared.
  for (const QString& why : field_errors_) {
    if (!why.isEmpty()) return why;
  }
  return {};
}

void CANMappingTab::set_field_error(int field, const QString& why) {
  if (field < 0) return;
  // Places skipped by the growth hold empty strings, which count as no error: a first note for
  // place 2 makes a list of three.
  if (field_errors_.size() <= field) field_errors_.resize(field + 1);
  if (field_errors_[field] == why) return;
  // Listeners see only the first note, so the signal is sent only when that one changes. A new
  // Mask note behind a standing CAN ID note is stored silently.
  const QString before = error();
  field_errors_[field] = why;
  if (error() != before) emit error_changed();
}

void CANMappingTab::clear_errors() {
  // Read before the list is emptied, since afterwards there is no telling whether listeners had a
  // note to drop.
  const bool had = !error().isEmpty();
  field_errors_.clear();
  if (had) emit error_changed();
}

// ------------------------------------------------------------------------------------------ CAN ID Match

void CANIDMappingTab::fill_controls() {
  can_id_text_ = QString::number(mapping_->can_id);
  mask_text_ = QString::number(mapping_->can_mask);
}

QStringList CANIDMappingTab::sub_id_labels() const { return QStringList{"Disabled"} + can_mapping_view::range_labels(0, 99); }

QString CANIDMappingTab::sub_id_label() const {
  // An id outside 0 to 99 is shown as "Disabled" without changing the record.
  if (!mapping_ || mapping_->sub_id < 0 || mapping_->sub_id > 99) return QStringLiteral("Disabled");
  return QString::number(mapping_->sub_id);
}

QString CANIDMappingTab::bus_label() const {
  // Labels are one above the stored bus number, and any stored value other than 1 shows as "1".
  return mapping_ && mapping_->can_bus == 1 ? QStringLiteral("2") : QStringLiteral("1");
}

void CANIDMappingTab::set_can_id_text(const QString& text) {
  if (!mapping_) return;
  // The text is kept even when it gives no number, so the field goes on showing what was typed
  // while the record holds its last accepted value. No changed signal is sent for it.
  can_id_text_ = text;
  const auto v = can_mapping_view::parse_whole(text);
  set_field_error(can_mapping_view::CAN_ID_FIELD, v ? QString() : can_mapping_view::whole_number_note("CAN ID", text));
  if (v) {
    mapping_->can_id = *v;
    emit modified();
  }
}

void CANIDMappingTab::set_mask_text(const QString& text) {
  if (!mapping_) return;
  mask_text_ = text;
  const auto v = can_mapping_view::parse_whole(text);
  set_field_error(can_mapping_view::MASK_FIELD, v ? QString() : can_mapping_view::whole_number_note("Mask", text));
  if (v) {
    mapping_->can_mask = *v;
    emit modified();
  }
}

void CANIDMappingTab::set_sub_id_label(const QString& label) {
  if (!mapping_) return;
  if (label == "Disabled") {
    mapping_->sub_id = CANMapping::SUB_ID_DISABLED;
  } else if (const auto v = can_mapping_view::parse_whole(label); v && *v >= 0 && *v <= 99) {
    mapping_->sub_id = static_cast<int>(*v);
  } else {
    // An unknown label leaves the record as it was and sends no signal.
    return;
  }
  emit changed();
  emit modified();
}

void CANIDMappingTab::set_bus_label(const QString& label) {
  if (!mapping_) return;
  if (label != "1" && label != "2") return;
  mapping_->can_bus = label == "2" ? 1 : 0;
  emit changed();
  emit modified();
}

// ------------------------------------------------------------------------------------------ Raw Value Mapping

void CANValueMappingTab::set_choices(bool bit_mode) {
  // Both modes span the same 8 bytes of data and the same longest value: bit offsets 0 to 63 match
  // byte offsets 0 to 7, and 32 bits match 4 bytes.
  offset_labels_ = bit_mode ? can_mapping_view::range_labels(0, 63) : can_mapping_view::range_labels(0, 7);
  length_labels_ = bit_mode ? can_mapping_view::range_labels(1, 32) : can_mapping_view::range_labels(1, 4);
}

void CANValueMappingTab::fill_controls() {
  // The lists must match the record's mode before the lookups below. In byte mode a stored offset
  // of 12 is not among 0 to 7, so the spinner shows "0" while the record keeps 12.
  set_choices(mapping_->bit_mode);
  const QString offset = QString::number(mapping_->offset);
  const QString length = QString::number(mapping_->length);
  offset_label_ = offset_labels_.contains(offset) ? offset : QStringLiteral("0");
  length_label_ = length_labels_.contains(length) ? length : QStringLiteral("1");
}

QString CANValueMappingTab::type_label() const {
  const QStringList labels = type_labels();
  const int type = mapping_ ? mapping_->type : 0;
  // The stored type is an index into type_labels, so reordering those labels would change the
  // meaning of existing records. An index outside the list shows the first label.
  return type >= 0 && type < labels.size() ? labels[type] : labels[0];
}

QString CANValueMappingTab::endian_label() const {
  // A tab not yet filled shows the spinner's default.
  if (!mapping_) return QStringLiteral("Big");
  return mapping_->endian ? QStringLiteral("Big") : QStringLiteral("Little");
}

void CANValueMappingTab::set_offset_label(const QString& label) {
  // Only labels from the current list pass, so toInt below cannot fail and the value fits the
  // current mode.
  if (!mapping_ || !offset_labels_.contains(label)) return;
  offset_label_ = label;
  mapping_->offset = label.toInt();
  emit changed();
  emit modified();
}

void CANValueMappingTab::set_length_label(const QString& label) {
  if (!mapping_ || !length_labels_.contains(label)) return;
  length_label_ = label;
  mapping_->length = label.toInt();
  emit changed();
  emit modified();
}

void CANValueMappingTab::set_bit_mode(bool on) {
  if (!mapping_) return;
  mapping_->bit_mode = on;
  // Offsets and lengths count in the new unit from here on, so an old choice cannot carry over:
  // bit offset 40 has no entry in the byte list.
  set_choices(on);
  // The spinners fall back to their defaults, and so does the record.
  offset_label_ = QStringLiteral("0");
  length_label_ = QStringLiteral("1");
  mapping_->offset = 0;
  mapping_->length = 1;
  emit changed();
  emit modified();
}

void CANValueMappingTab::set_type_label(const QString& label) {
  if (!mapping_) return;
  const int index = static_cast<int>(type_labels().indexOf(label));
  if (index < 0) return;
  mapping_->type = index;
  emit changed();
  emit modified();
}

void CANValueMappingTab::set_endian_label(const QString& label) {
  if (!mapping_ || (label != "Little" && label != "Big")) return;
  // True stands for big-endian, as endian_label reads it back.
  mapping_->endian = label == "Big";
  emit changed();
  emit modified();
}

// ------------------------------------------------------------------------------------------ Formula

void CANFormulaMappingTab::fill_controls() {
  // Goes through number_text so that whole factors appear without a decimal part; a double of 1.0
  // becomes "1" there.
  multiplier_text_ = fields::field_text(can_mapping_view::number_text(mapping_->multiplier));
  divider_text_ = fields::field_text(can_mapping_view::number_text(mapping_->divider));
  adder_text_ = fields::field_text(can_mapping_view::number_text(mapping_->adder));
}

void CANFormulaMappingTab::set_multiplier_text(const QString& text) {
  if (!mapping_) return;
  multiplier_text_ = text;
  const auto v = fields::parse_decimal(text);
  set_field_error(can_mapping_view::MULTIPLIER_FIELD, v ? QString() : QStringLiteral("Multiplier takes a number"));
  if (v) {
    mapping_->multiplier = *v;
    emit modified();
  }
}

void CANFormulaMappingTab::set_divider_text(const QString& text) {
  if (!mapping_) return;
  divider_text_ = text;
  const auto v = fields::parse_decimal(text);
  // "0" parses as a number, so it raises no note even though the record does not take it as typed.
  set_field_error(can_mapping_view::DIVIDER_FIELD, v ? QString() : QStringLiteral("Divider takes a number"));
  if (v) {
    // A zero divider would make the logger divide by zero.
    mapping_->divider = *v == 0 ? 1.0 : *v;
    emit modified();
  }
}

void CANFormulaMappingTab::set_adder_text(const QString& text) {
  if (!mapping_) return;
  adder_text_ = text;
  const auto v = fields::parse_decimal(text);
  set_field_error(can_mapping_view::ADDER_FIELD, v ? QString() : QStringLiteral("Adder takes a number"));
  if (v) {
    mapping_->adder = *v;
    emit modified();
  }
}

// ------------------------------------------------------------------------------------------ Units Conversion

QStringList CANUnitsConversionMappingTab::filter_labels() const {
  QStringList out;
  if (!catalogue_) return out;
  // The labels come in the catalogue's iteration order, which set_filter_index relies on to turn a
  // position back into an id.
  for (const auto& [id, label] : catalogue_->labels) out << QString::fromStdString(label);
  return out;
}

QString CANUnitsConversionMappingTab::filter_label() const {
  if (!catalogue_) return {};
  const int id = mapping_ ? mapping_->conversion_filter_id : CANMapping::CONVERSION_FILTER_DISABLED;
  const auto it = catalogue_->labels.find(id);
  // An id without a label is only displayed this way; the record keeps it until the user chooses.
  if (it == catalogue_->labels.end()) return QString::fromStdString(catalogue_->default_key);
  return QString::fromStdString(it->second);
}

void CANUnitsConversionMappingTab::set_filter_index(int index) {
  if (!mapping_ || !catalogue_ || index < 0 || index >= static_cast<int>(catalogue_->labels.size())) return;
  auto it = catalogue_->labels.begin();
  // The index is a position in the list, not an id: with ids 0, 3 and 7, index 2 stores 7.
  std::advance(it, index);
  const int id = it->first;
  mapping_->conversion_filter_id = id;
  const auto filter = catalogue_->filters.find(id);
  // A filter that is missing or names no target units leaves the channel's present units in place.
  if (channel_ && filter != catalogue_->filters.end() && !filter->second.to.empty()) {
    channel_->units = filter->second.to;
  }
  emit changed();
  emit modified();
}

// ------------------------------------------------------------------------------------------ the dialog

CANChannelConfigView::CANChannelConfigView(RuntimeChannels* channels, const UnitsConversionFilters& units,
                                           ConfigViewUi* ui, QStringList channel_filter_list, QObject* parent)
    : BaseChannelView(QStringLiteral("can_mapping"), channels, nullptr, parent),
      filter_list_(std::move(channel_filter_list)),
      ui_(ui),
      id_tab_(new CANIDMappingTab(this)),
      value_tab_(new CANValueMappingTab(this)),
      formula_tab_(new CANFormulaMappingTab(this)),
      units_tab_(new CANUnitsConversionMappingTab(&units.catalogue(), this)) {
  // The units tab keeps a pointer to the catalogue inside units, so that object must outlive this
  // dialog.
  chan_id()->set_filter_list(filter_list_);
  if (ui_) {
    connect(chan_id(), &ChannelNameSelectorModel::on_channel, this,
            [this] { ui_->help_popup("can_mapping_help", "can_mapping", "left_mid", 1.0); });
  }
  // Starts at ID_MATCH because the Channel tab has no tab object: tab() returns null for it.
  for (int i = ID_MATCH; i <= UNITS; ++i) {
    connect(tab(i), &CANMappingTab::modified, this, [this] { channel_modified(); });
    connect(tab(i), &CANMappingTab::error_changed, this, &CANChannelConfigView::field_error_changed);
  }
}

QString CANChannelConfigView::field_error() const {
  for (int i = ID_MATCH; i <= UNITS; ++i) {
    // error() is not virtual, so through the base pointer it gives the field notes even for the
    // units tab. A catalogue load failure shown there therefore does not hold back OK.
    if (QString why = tab(i)->error(); !why.isEmpty()) return why;
  }
  return {};
}

CANMappingTab* CANChannelConfigView::tab(int index) const {
  switch (index) {
    case ID_MATCH:
      return id_tab_;
    case RAW_VALUE:
      return value_tab_;
    case FORMULA:
      return formula_tab_;
    case UNITS:
      return units_tab_;
    default:
      return nullptr;
  }
}

void CANChannelConfigView::init_config(BaseChannel& record, CANMapping& mapping, int max_sample_rate) {
  // Both pointers are set before the calls below, because invalidate_tabs reads record_ to show
  // the channel fields again.
  record_ = &record;
  mapping_ = &mapping;
  on_config_updated(record, max_sample_rate);
  invalidate_tabs();
}

void CANChannelConfigView::show_tab(int index) {
  if (index < CHANNEL || index > UNITS) return;
  CANMappingTab* t = tab(index);
  // Filled before current_tab_changed is sent, so listeners find the controls ready. A loaded tab
  // is not filled again, which keeps half-typed text and its note when the user switches tabs.
  if (t && !t->loaded() && mapping_) t->fill(mapping_, record_);
  if (index != current_tab_) {
    current_tab_ = index;
    emit current_tab_changed();
  }
}

void CANChannelConfigView::invalidate_tabs() {
  // Clearing also drops the tabs' notes, so text that held back OK no longer does; the record
  // still has its last accepted numbers.
  for (int i = ID_MATCH; i <= UNITS; ++i) tab(i)->clear();
  if (current_tab_ != CHANNEL) {
    current_tab_ = CHANNEL;
    emit current_tab_changed();
  }
  if (record_) on_config_updated(*record_, max_sample_rate());
}

}  // namespace velquist
