#pragma once
// The content of the CAN and OBD-II mapping dialogs: edits one record carrying a CANMapping in place; the
// caller hands it a new record or a copy and keeps or drops it on OK or CANCEL. Five tabs: "Channel" (this
// object's name picker and rate, as a BaseChannelView), "CAN ID Match", "Raw Value Mapping", "Formula" and
// "Units Conversion" (one object each). A tab is filled from the record when first shown and writes into it
// only on a user's change after that, so tabs never opened leave their fields untouched.
// Drawn by CANMappingEditor.qml. GUI thread only.
#include "config/can_config.h"
#include "config/units_conversion.h"
#include "views/configuration/base_config_view.h"

#include <QStringList>

namespace velquist {

class ConfigViewUi;

// The part every mapping tab shares: the mapping it edits once filled, the loaded flag, and what its number
// fields need while one holds no number the record can take.
class CANMappingTab : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the mapping dialog")
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY error_changed)

 public:
  explicit CANMappingTab(QObject* parent = nullptr) : QObject(parent) {}
  bool loaded() const { return mapping_ != nullptr; }
  // Shows the mapping (of the channel) and edits it from now on.
  void fill(CANMapping* mapping, BaseChannel* channel);
  // Forgets the mapping: the tab is filled again when next shown.
  void clear();
  // What the first of its fields that holds no number takes ("CAN ID takes a whole number"); empty while
  // every field holds one. Such a field stores nothing: the record keeps the number it had, so OK must wait.
  QString error() const;

 signals:
  void changed();
  void error_changed();
  // A user's edit changed the record.
  void modified();

 protected:
  virtual void fill_controls() {}
  // Sets (empty: clears) the note of the field at that place in the tab.
  void set_field_error(int field, const QString& why);
  CANMapping* mapping_ = nullptr;
  BaseChannel* channel_ = nullptr;

 private:
  void clear_errors();
  QStringList field_errors_;  // by the fields' places in the tab
};

// "CAN ID Match": CAN id, mask, sub id (−1 "Disabled", 0 to 99) and bus (0 "1", 1 "2").
class CANIDMappingTab : public CANMappingTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the mapping dialog")
  Q_PROPERTY(QString can_id_text READ can_id_text NOTIFY changed)
  Q_PROPERTY(QString mask_text READ mask_text NOTIFY changed)
  Q_PROPERTY(QStringList sub_id_labels READ sub_id_labels CONSTANT)
  Q_PROPERTY(QString sub_id_label READ sub_id_label NOTIFY changed)
  Q_PROPERTY(QStringList bus_labels READ bus_labels CONSTANT)
  Q_PROPERTY(QString bus_label READ bus_label NOTIFY changed)

 public:
  using CANMappingTab::CANMappingTab;
  QString can_id_text() const { return can_id_text_; }
  QString mask_text() const { return mask_text_; }
  QStringList sub_id_labels() const;
  QString sub_id_label() const;
  QStringList bus_labels() const { return {"1", "2"}; }
  QString bus_label() const;
  // Every change of a field's text: a whole number is stored; any other text (empty, a lone "-") stores
  // nothing and says what the field takes (error).
  Q_INVOKABLE void set_can_id_text(const QString& text);
  Q_INVOKABLE void set_mask_text(const QString& text);
  Q_INVOKABLE void set_sub_id_label(const QString& label);
  Q_INVOKABLE void set_bus_label(const QString& label);

 protected:
  void fill_controls() override;

 private:
  QString can_id_text_;
  QString mask_text_;
};

// "Raw Value Mapping": offset and length (bytes or bits), bit mode, source type and byte order.
class CANValueMappingTab : public CANMappingTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the mapping dialog")
  Q_PROPERTY(QStringList offset_labels READ offset_labels NOTIFY changed)
  Q_PROPERTY(QStringList length_labels READ length_labels NOTIFY changed)
  Q_PROPERTY(QString offset_label READ offset_label NOTIFY changed)
  Q_PROPERTY(QString length_label READ length_label NOTIFY changed)
  Q_PROPERTY(bool bit_mode READ bit_mode NOTIFY changed)
  Q_PROPERTY(QStringList type_labels READ type_labels CONSTANT)
  Q_PROPERTY(QString type_label READ type_label NOTIFY changed)
  Q_PROPERTY(QStringList endian_labels READ endian_labels CONSTANT)
  Q_PROPERTY(QString endian_label READ endian_label NOTIFY changed)

 public:
  using CANMappingTab::CANMappingTab;
  QStringList offset_labels() const { return offset_labels_; }
  QStringList length_labels() const { return length_labels_; }
  // The spinners' texts: the record's value when it is among the choices, else the choices' default
  // ("0" and "1"); the record keeps its value until the user chooses.
  QString offset_label() const { return offset_label_; }
  QString length_label() const { return length_label_; }
  bool bit_mode() const { return mapping_ && mapping_->bit_mode; }
  QStringList type_labels() const { return {"Unsigned", "Signed", "Float", "Sign-Magnitude"}; }
  QString type_label() const;
  QStringList endian_labels() const { return {"Little", "Big"}; }
  QString endian_label() const;
  Q_INVOKABLE void set_offset_label(const QString& label);
  Q_INVOKABLE void set_length_label(const QString& label);
  // Stores the flag and replaces both choice lists; offset becomes 0 and length 1.
  Q_INVOKABLE void set_bit_mode(bool on);
  Q_INVOKABLE void set_type_label(const QString& label);
  Q_INVOKABLE void set_endian_label(const QString& label);

 protected:
  void fill_controls() override;

 private:
  void set_choices(bool bit_mode);
  QStringList offset_labels_;
  QStringList length_labels_;
  QString offset_label_;
  QString length_label_;
};

// "Formula": raw × multiplier ÷ divider + adder.
class CANFormulaMappingTab : public CANMappingTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the mapping dialog")
  Q_PROPERTY(QString multiplier_text READ multiplier_text NOTIFY changed)
  Q_PROPERTY(QString divider_text READ divider_text NOTIFY changed)
  Q_PROPERTY(QString adder_text READ adder_text NOTIFY changed)

 public:
  using CANMappingTab::CANMappingTab;
  QString multiplier_text() const { return multiplier_text_; }
  QString divider_text() const { return divider_text_; }
  QString adder_text() const { return adder_text_; }
  // Every change of a field's text: a number is stored; any other text (empty, a lone "-" or ".") stores
  // nothing and says what the field takes (error). A divider of 0 is stored as 1.0 while the field keeps
  // what was typed.
  Q_INVOKABLE void set_multiplier_text(const QString& text);
  Q_INVOKABLE void set_divider_text(const QString& text);
  Q_INVOKABLE void set_adder_text(const QString& text);

 protected:
  void fill_controls() override;

 private:
  QString multiplier_text_;
  QString divider_text_;
  QString adder_text_;
};

// "Units Conversion": the catalogue's labels by id; choosing one stores its id and, when the filter has
// target units, makes them the channel's units.
class CANUnitsConversionMappingTab : public CANMappingTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the mapping dialog")
  Q_PROPERTY(QStringList filter_labels READ filter_labels CONSTANT)
  Q_PROPERTY(QString filter_label READ filter_label NOTIFY changed)
  Q_PROPERTY(QString error READ error CONSTANT)

 public:
  CANUnitsConversionMappingTab(const UnitsConversionCatalogue* catalogue, QObject* parent = nullptr)
      : CANMappingTab(parent), catalogue_(catalogue) {}
  QStringList filter_labels() const;
  // The label of the record's filter id; for an id the catalogue lacks, the default key as text.
  QString filter_label() const;
  // The catalogue's load failure, shown in the tab (empty when it read whole).
  QString error() const { return catalogue_ ? QString::fromStdString(catalogue_->error) : QString(); }
  Q_INVOKABLE void set_filter_index(int index);

 private:
  const UnitsConversionCatalogue* catalogue_;
};

class CANChannelConfigView : public BaseChannelView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the CAN Mapping and OBDII tabs")
  Q_PROPERTY(QStringList channel_filter_list READ channel_filter_list CONSTANT)
  Q_PROPERTY(QStringList tab_titles READ tab_titles CONSTANT)
  Q_PROPERTY(int current_tab READ current_tab NOTIFY current_tab_changed)
  Q_PROPERTY(velquist::CANIDMappingTab* id_tab READ id_tab CONSTANT)
  Q_PROPERTY(velquist::CANValueMappingTab* value_tab READ value_tab CONSTANT)
  Q_PROPERTY(velquist::CANFormulaMappingTab* formula_tab READ formula_tab CONSTANT)
  Q_PROPERTY(velquist::CANUnitsConversionMappingTab* units_tab READ units_tab CONSTANT)
  // What the first field of the tabs (in their order) that holds no number takes; empty while every field
  // holds one. The dialog's OK waits, saying it beside itself, while it is not empty.
  Q_PROPERTY(QString field_error READ field_error NOTIFY field_error_changed)

 public:
  // Tab indexes of the standard tabs.
  enum Tab { CHANNEL = 0, ID_MATCH, RAW_VALUE, FORMULA, UNITS };

  // `ui` shows the "can_mapping_help" bubble when a channel name is picked; the OBD-II dialog passes
  // none and answers the pick itself.
  CANChannelConfigView(RuntimeChannels* channels, const UnitsConversionFilters& units, ConfigViewUi* ui = nullptr,
                       QStringList channel_filter_list = {}, QObject* parent = nullptr);
  QStringList channel_filter_list() const { return filter_list_; }
  QStringList tab_titles() const { return {"Channel", "CAN ID Match", "Raw Value Mapping", "Formula", "Units Conversion"}; }
  int current_tab() const { return current_tab_; }
  CANIDMappingTab* id_tab() const { return id_tab_; }
  CANValueMappingTab* value_tab() const { return value_tab_; }
  CANFormulaMappingTab* formula_tab() const { return formula_tab_; }
  CANUnitsConversionMappingTab* units_tab() const { return units_tab_; }
  QString field_error() const;
  // Whether OK may keep the record: every field shown holds a number the record took.
  bool can_keep() const { return field_error().isEmpty(); }

  // Edits the record (its channel fields and its mapping) in place and shows the first tab.
  void init_config(BaseChannel& record, CANMapping& mapping, int max_sample_rate);
  // Shows a standard tab, filling it from the record on its first showing.
  Q_INVOKABLE void show_tab(int index);
  // Empties every tab and shows the first again: each is filled from the record when next shown.
  Q_INVOKABLE void invalidate_tabs();

 signals:
  void current_tab_changed();
  void field_error_changed();

 private:
  CANMappingTab* tab(int index) const;

  QStringList filter_list_;
  ConfigViewUi* ui_;
  CANIDMappingTab* id_tab_;
  CANValueMappingTab* value_tab_;
  CANFormulaMappingTab* formula_tab_;
  CANUnitsConversionMappingTab* units_tab_;
  CANMapping* mapping_ = nullptr;
  BaseChannel* record_ = nullptr;
  int current_tab_ = CHANNEL;
};

}  // namespace velquist
