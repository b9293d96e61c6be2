/*
 * Edits the OBD-II section of a logger configuration and reads the catalogue that ready-made PID
 * records come from. OBD2ChannelsView points to the section given by on_config_updated, and its
 * changes to that section end in modified(), which marks it stale and signals. Adding and editing
 * work on a draft: open_dialog puts an OBD2ChannelConfigView over it, whose tabs write into the
 * draft, and finish_dialog copies it into the list only when no field is refused. Preset imports
 * are parsed whole before they touch the list. Answers to popups may come late, so their callbacks
 * first check that what they were asked about is still there.
 */
#include "views/configuration/channels/obd2_channels_view.h"

#include "presets/preset_manager.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QPointer>

#include <fstream>
#include <stdexcept>

namespace velquist {

// ------------------------------------------------------------------------------------------ catalogue

OBD2Settings::OBD2Settings(const std::string& base_dir) {
  const std::string path = base_dir + "/" + FILE;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Json doc;
  try {
    doc = Json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot read " + path + ": " + e.what());
  }
  // Checked before the loop, so that valid JSON of another shape fails with the path in its
  // message; load_catalogue turns the exception into the text the tab shows.
  if (!doc.is_object() || !doc.contains("obd2Channels") || !doc["obd2Channels"].is_array()) {
    throw std::runtime_error(path + " holds no obd2Channels list");
  }
  for (const Json& entry : doc["obd2Channels"]) {
    PidConfig pid;
    pid.fromJson(entry);
    // A name met twice keeps its first place in names_ but takes the later record, so the picker's
    // list has no duplicates.
    if (!by_name_.count(pid.name)) names_.push_back(pid.name);
    by_name_[pid.name] = pid;
  }
}

// The pointer leads into by_name_ and is good only while this catalogue lives; an unknown name
// gives null.
const PidConfig* OBD2Settings::find(const std::string& name) const {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second;
}

PidRange pid_range(int mode) {
  switch (mode) {
    case 1:
    case 2:
    case 9:
      return {0, 0xFF};
    case 34:
      return {0, 0xFFFF};
    default:
      return {PIDConfigTab::PID_MIN, PIDConfigTab::PID_MAX};
  }
}

std::optional<long long> parse_pid(const QString& text, int mode) {
  const auto v = fields::whole_number<long long>(text);
  const PidRange range = pid_range(mode);
  // Both ends are allowed: under mode 1 "255" passes and "256" gives none, while under mode 34
  // "256" passes too.
  if (!v || *v < range.min || *v > range.max) return std::nullopt;
  return v;
}

void set_29_bit_mode(CANMapping& mapping, bool on) {
  mapping.can_id = on ? PidConfig::OBDII_MODE_29_BIT_CAN_ID_RESPONSE : PidConfig::OBDII_MODE_11_BIT_CAN_ID_RESPONSE;
}

bool is_29_bit_mode(const CANMapping& mapping) {
  // The response id is the only record of the choice. An id that is neither constant shows as
  // unticked, and ticking then unticking leaves the 11-bit id in its place.
  return mapping.can_id == PidConfig::OBDII_MODE_29_BIT_CAN_ID_RESPONSE;
}

QString obd2_mode_label(int mode) {
  switch (mode) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 34: case 35:
      // Two hex digits, so 34 gives "22h". toUpper raises the suffix as well, hence the replace
      // that lowers it again.
      return QString("%1h").arg(mode, 2, 16, QChar('0')).toUpper().replace("H", "h");
    default:
      return QStringLiteral("01h");
  }
}

// ------------------------------------------------------------------------------------------ mapping dialog

namespace {
const std::vector<std::pair<int, QString>>& supported_modes() {
  // obd2_mode_label must give these same labels for these modes: set_mode_label finds a mode by
  // the exact text.
  static const std::vector<std::pair<int, QString>> modes = {{1, "01h"}, {2, "02h"}, {3, "03h"},  {4, "04h"},
                                                             {5, "05h"}, {9, "09h"}, {34, "22h"}, {35, "23h"}};
  return modes;
}
}  // namespace

// Null detaches the tab: the PID text goes empty and the setters return without effect.
void PIDConfigTab::fill(PidConfig* record) {
  record_ = nullptr;
  pid_text_ = record ? QString::number(record->pid) : QString();
  // A PID read from the logger or a file is shown as it is; only what the user types or chooses is judged.
  pid_error_.clear();
  record_ = record;
  emit changed();
}

// Callers check record_ first. A refused text leaves record_->pid at the last number accepted, so
// the record alone does not show the refusal; pid_error_ does, and can_keep() rests on it.
void PIDConfigTab::take_pid_text() {
  if (const auto pid = parse_pid(pid_text_, record_->mode)) {
    record_->pid = *pid;
    pid_error_.clear();
    return;
  }
  const PidRange range = pid_range(record_->mode);
  // The mode as stored ("06h"), even where the spinner shows "01h" for a mode it does not offer.
  pid_error_ = QStringLiteral("Mode %1h takes a PID from %2 to %3")
                   .arg(QString::number(record_->mode, 16).rightJustified(2, QLatin1Char('0')).toUpper())
                   .arg(range.min)
                   .arg(range.max);
}

QString PIDConfigTab::mode_label() const { return record_ ? obd2_mode_label(record_->mode) : QString(DEFAULT_MODE); }

QStringList PIDConfigTab::mode_labels() const {
  QStringList out;
  for (const auto& m : supported_modes()) out << m.second;
  return out;
}

void PIDConfigTab::set_pid_text(const QString& text) {
  if (!record_) return;
  // The field keeps what was typed, as the CAN fields do: putting a number back while the user types made
  // the field impossible to clear, and the digits typed next joined the old ones.
  pid_text_ = text;
  take_pid_text();
  emit changed();
}

void PIDConfigTab::set_mode_label(const QString& label) {
  if (!record_) return;
  for (const auto& m : supported_modes()) {
    if (m.second == label) {
      // The mode is stored even when the PID shown does not fit it. With 300 in the field, going
      // from 22h to 01h sets mode 1, leaves the pid at 300 and fills pid_error_ until one of the
      // two is changed to fit.
      record_->mode = m.first;
      // The PID shown is judged against the mode chosen.
      take_pid_text();
      emit changed();
      return;
    }
  }
}

void PIDConfigTab::set_passive(bool on) {
  if (!record_) return;
  record_->passive = on;
  emit changed();
}

void PIDConfigTab::set_29_bit(bool on) {
  if (!record_) return;
  set_29_bit_mode(record_->mapping, on);
  emit changed();
}

// channel_filter_list() runs inside the initializer list and reads catalogue_, so catalogue_ has
// to stay declared ahead of channel_tab_ in the class.
OBD2ChannelConfigView::OBD2ChannelConfigView(const OBD2Settings* catalogue, const UnitsConversionFilters& units,
                                             bool is_new, ConfigViewUi* ui, RuntimeChannels* channels,
                                             QObject* parent)
    : QObject(parent),
      catalogue_(catalogue),
      is_new_(is_new),
      ui_(ui),
      pid_tab_(new PIDConfigTab(this)),
      channel_tab_(new CANChannelConfigView(channels, units, nullptr, channel_filter_list(), this)) {
  connect(channel_tab_->chan_id(), &ChannelNameSelectorModel::on_channel, this, [this] {
    if (record_) on_channel_selected(QString::fromStdString(record_->name));
  });
  // field_error() is worked out from both tabs on each call, so a change in either is passed on,
  // even if the resulting text is the same.
  connect(pid_tab_, &PIDConfigTab::changed, this, &OBD2ChannelConfigView::field_error_changed);
  connect(channel_tab_, &CANChannelConfigView::field_error_changed, this, &OBD2ChannelConfigView::field_error_changed);
}

QString OBD2ChannelConfigView::field_error() const {
  const QString pid = pid_tab_->pid_error();
  return pid.isEmpty() ? channel_tab_->field_error() : pid;
}

void OBD2ChannelConfigView::init_config(PidConfig* record, int max_sample_rate) {
  record_ = record;
  max_sample_rate_ = max_sample_rate;
  if (record) {
    // Copied before the tabs get the record, so that is_customized() judges the channel as it was
    // opened and not the edits made since.
    opened_ = *record;
    channel_tab_->init_config(*record, record->mapping, max_sample_rate);
  }
  pid_tab_->fill(record);
}

QStringList OBD2ChannelConfigView::channel_filter_list() const {
  QStringList out;
  if (catalogue_) {
    for (const auto& n : catalogue_->getChannelNames()) out << QString::fromStdString(n);
  }
  return out;
}

bool OBD2ChannelConfigView::is_customized() const {
  const PidConfig* entry = catalogue_ ? catalogue_->find(opened_.name) : nullptr;
  // A name the catalogue lacks counts as customized, so that an existing channel of the user's own
  // is not overwritten without a question.
  return !entry || !opened_.equals(entry);
}

void OBD2ChannelConfigView::on_channel_selected(const QString& name) {
  if (!record_ || !catalogue_) return;
  const PidConfig* found = catalogue_->find(name.toStdString());
  if (!found) return;
  // Copied because the answer may come after this method has returned, when a pointer into the
  // catalogue might no longer hold.
  const PidConfig entry = *found;
  // Nothing of the user's is at stake in a new channel or in one opened with plain catalogue
  // values; without a ui_ there is no way to ask.
  if (is_new_ || !is_customized() || !ui_) {
    apply(entry);
    return;
  }
  QPointer<OBD2ChannelConfigView> self(this);
  ui_->confirm_popup("Confirm",
                     "Apply pre-set values for " + name +
                         "?\n\nAny customizations made to this channel will be over-written.",
                     [self, entry](bool ok) {
                       // self is null when the editor was destroyed while the question stood open.
                       if (ok && self) self->apply(entry);
                     });
}

void OBD2ChannelConfigView::apply(const PidConfig& entry) {
  if (!record_) return;
  // A copy: the record never shares its mapping with the catalogue.
  record_->name = entry.name;
  record_->units = entry.units;
  record_->min = entry.min;
  record_->max = entry.max;
  record_->precision = entry.precision;
  record_->sampleRate = entry.sampleRate;
  record_->pid = entry.pid;
  record_->mode = entry.mode;
  record_->passive = entry.passive;
  record_->mapping = entry.mapping;
  if (ui_) ui_->help_popup("obdii_preset_help", "obd2_mapping", "left_mid", 1.0);
  // Both tabs are filled again only after the whole record is written. Filling also clears the
  // refusal of a PID typed earlier, which would otherwise keep OK waiting.
  pid_tab_->fill(record_);
  channel_tab_->init_config(*record_, record_->mapping, max_sample_rate_);
  emit tabs_invalidated();
}

// ------------------------------------------------------------------------------------------ the tab

OBD2ChannelsView::OBD2ChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      presets_(new PresetsButton("obd2", "OBDII", preset_manager(), this)),
      units_(base_dir()) {
  presets_->set_vantri(vantri());
  bind_presets_button(presets_, this,
                      {[this](long long id) { import_system_preset(id); },
                       [this](const Json& data) { import_preset_data(data); }, [this] { return preset_data(); },
                       [this] { emit on_login_request(); }});
  load_catalogue();
}

void OBD2ChannelsView::on_vantri_changed() { presets_->set_vantri(vantri()); }

QString OBD2ChannelsView::view_qml() const { return QStringLiteral("views/configuration/channels/OBD2ChannelsView.qml"); }

void OBD2ChannelsView::load_catalogue() {
  try {
    // The constructor throws when the file does not read. The tab then works on without a
    // catalogue: catalogue() gives null, the name picker gets an empty list and
    // on_channel_selected does nothing.
    catalogue_.emplace(base_dir());
    catalogue_error_.clear();
  } catch (const std::exception& e) {
    catalogue_.reset();
    catalogue_error_ = QStringLiteral("The OBDII channel catalogue could not be read: ") + e.what();
    vlog::error("OBD2ChannelsView: {}", catalogue_error_.toStdString());
  }
}

void OBD2ChannelsView::on_shown() {
  // Read again only while there is none. Editors hold a pointer into catalogue_, and replacing a
  // loaded one would leave them with a dangling pointer.
  if (catalogue_) return;
  load_catalogue();
  emit list_changed();
}

void OBD2ChannelsView::on_config_updated(LgxConfig& config) {
  max_sample_rate_ = config.capabilities.sample_rates.sensor;
  // Both pointers lead into the caller's object, which has to outlive their use here.
  config_ = &config;
  section_ = &config.obd2Config;
  emit list_changed();
}

QVariantList OBD2ChannelsView::rows() const {
  QVariantList out;
  if (!section_) return out;
  for (std::size_t i = 0; i < section_->pids.size(); ++i) {
    const PidConfig& p = section_->pids[i];
    QVariantMap row;
    row["name"] = QString::fromStdString(p.name);
    row["rate"] = QString::number(p.sampleRate) + "Hz";
    // i counts from 0, so with a limit of 20 the first row marked is index 20, the 21st channel.
    row["beyond_limit"] = static_cast<int>(i) >= OBD2_CONFIG_MAX_PIDS;
    out << row;
  }
  return out;
}

bool OBD2ChannelsView::add_enabled() const {
  // At exactly the limit adding is off while limit_warning() is still empty. The warning starts
  // one above, which an import can reach because apply_import does not check the size.
  return section_ && static_cast<int>(section_->pids.size()) < OBD2_CONFIG_MAX_PIDS;
}

QString OBD2ChannelsView::limit_warning() const {
  if (!section_ || static_cast<int>(section_->pids.size()) <= OBD2_CONFIG_MAX_PIDS) return {};
  return QString("The logger takes at most %1 OBDII channels; remove some before writing").arg(OBD2_CONFIG_MAX_PIDS);
}

// section_ is not checked here, so callers must have done it. The stale mark is set before the
// signals, so that their receivers find the section already marked.
void OBD2ChannelsView::modified() {
  section_->set_stale(true);
  emit list_changed();
  emit on_modified();
}

void OBD2ChannelsView::set_enabled(bool on) {
  // Setting the value already held must not mark the configuration as modified.
  if (!section_ || section_->enabled == on) return;
  section_->enabled = on;
  modified();
}

// Returns the index of the new channel: added to a list of three, it is 3. Without a section it is
// -1.
int OBD2ChannelsView::add_channel(const PidConfig& channel) {
  if (!section_) return -1;
  section_->pids.push_back(channel);
  modified();
  return static_cast<int>(section_->pids.size()) - 1;
}

void OBD2ChannelsView::replace_channel(int index, const PidConfig& channel) {
  if (!section_ || index < 0 || index >= static_cast<int>(section_->pids.size())) return;
  section_->pids[static_cast<std::size_t>(index)] = channel;
  modified();
}

void OBD2ChannelsView::delete_channel(int index) {
  // Without a ui() nobody can confirm, so nothing is deleted.
  if (!section_ || index < 0 || index >= static_cast<int>(section_->pids.size()) || !ui()) return;
  QPointer<OBD2ChannelsView> self(this);
  Obd2Config* section = section_;
  ui()->confirm_popup("Confirm", "Delete OBDII Channel?", [self, section, index](bool ok) {
    // Tested again when the answer comes: the view may be gone, another section shown or the list
    // shorter. The section comparison stands before section->pids is read, so a pointer to a
    // section no longer shown is not followed.
    if (!ok || !self || self->section_ != section || index >= static_cast<int>(section->pids.size())) return;
    section->pids.erase(section->pids.begin() + index);
    self->modified();
  });
}

QObject* OBD2ChannelsView::open_add_dialog() {
  if (!section_) return nullptr;
  auto draft = std::make_shared<PidConfig>();
  draft->sampleRate = DEFAULT_OBD2_SAMPLE_RATE;
  // A name of its own ("Unknown 2", ...): of two channels of one name, the program tells the later apart only
  // by a number it adds.
  if (config_) draft->name = config_->unused_channel_name(draft->name);
  return open_dialog(std::move(draft), -1);
}

QObject* OBD2ChannelsView::open_edit_dialog(int index) {
  if (!section_ || index < 0 || index >= static_cast<int>(section_->pids.size())) return nullptr;
  // The editor works on a copy, so cancelling leaves the list as it was.
  return open_dialog(std::make_shared<PidConfig>(section_->pids[static_cast<std::size_t>(index)]), index);
}

QObject* OBD2ChannelsView::open_dialog(std::shared_ptr<PidConfig> draft, int index) {
  // One editor at a time: opening another drops the earlier one with its edits. Its deletion is
  // deferred, and the connection made below for it keeps its draft alive until then.
  if (dialog_view_) dialog_view_->deleteLater();
  auto* view = new OBD2ChannelConfigView(catalogue(), units_, index < 0, ui(), channels(), this);
  view->init_config(draft.get(), max_sample_rate_);
  // The draft lives as long as the editor that points into it.
  connect(view, &QObject::destroyed, this, [draft] {});
  // Moved only after init_config and the connection have used the pointer. The connection's own
  // copy is what holds the draft once finish_dialog gives up draft_.
  draft_ = std::move(draft);
  draft_index_ = index;
  dialog_view_ = view;
  return view;
}

void OBD2ChannelsView::finish_dialog(bool ok) {
  if (!draft_) return;
  // Emptying draft_ makes a second call return at the top, so one dialog cannot add its channel
  // twice.
  const std::shared_ptr<PidConfig> draft = std::move(draft_);
  const auto* view = qobject_cast<OBD2ChannelConfigView*>(dialog_view_.data());
  // OK waits while the PID field holds none the mode takes, or a number field of the CAN tabs none; a draft
  // with a field shown refused is never kept.
  const bool keep = ok && (!view || view->can_keep());
  // view is not null here: with ok set, keep is false only when can_keep() of an existing view
  // said so.
  if (ok && !keep) vlog::warning("OBD2ChannelsView: the channel was not kept: {}", view->field_error().toStdString());
  if (dialog_view_) dialog_view_->deleteLater();
  if (!keep || !section_) return;
  if (draft_index_ < 0) {
    add_channel(*draft);
  } else {
    replace_channel(draft_index_, *draft);
  }
}

void OBD2ChannelsView::apply_import(std::vector<PidConfig> pids, bool overwrite) {
  if (!section_) return;
  if (overwrite) section_->pids.clear();
  for (auto& p : pids) section_->pids.push_back(std::move(p));
  modified();
}

void OBD2ChannelsView::import_preset_data(const Json& data) {
  if (!section_) return;
  std::vector<PidConfig> pids;
  try {
    // Data that is no object, or has no "pids", becomes a null Json, so the one array test below
    // refuses it as well.
    const Json& entries = data.is_object() && data.contains("pids") ? data["pids"] : Json();
    if (!entries.is_array()) throw std::invalid_argument("the preset holds no list of PIDs");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      PidConfig p;
      try {
        if (!entries[i].is_object()) throw std::invalid_argument("no object");
        p.fromJson(entries[i]);
      } catch (const std::exception& e) {
        // Counted from 1 for the reader: a failure at index 2 is reported as PID 3.
        throw std::invalid_argument("PID " + std::to_string(i + 1) + ": " + e.what());
      }
      pids.push_back(std::move(p));
    }
  } catch (const std::exception& e) {
    vlog::error("Failed to import OBDII preset: {}", e.what());
    if (ui()) ui()->ok_popup("Error", "There was an error loading the preset:\n\n" + QString::fromStdString(e.what()));
    // Passed on after the popup, so that the caller learns of the failure too. Entries read so far
    // sit in the local pids, and the section is unchanged.
    throw;
  }
  // An empty list leaves nothing to overwrite, and without a ui() no question can be put; in both
  // cases the PIDs are appended.
  if (section_->pids.empty() || !ui()) {
    apply_import(std::move(pids), false);
    return;
  }
  QPointer<OBD2ChannelsView> self(this);
  Obd2Config* section = section_;
  ui()->confirm_popup("Confirm", "Overwrite or append existing channels?", "APPEND", "OVERWRITE",
                      [self, section, pids = std::move(pids)](bool overwrite) mutable {
                        // Channels meant for one section must not land in another shown meanwhile.
                        // The move below empties the captured list, so the callback serves one
                        // answer only.
                        if (!self || self->section_ != section) return;
                        self->apply_import(std::move(pids), overwrite);
                      });
}

void OBD2ChannelsView::import_system_preset(long long id) {
  if (!preset_manager()) return;
  const auto preset = preset_manager()->get_preset_by_id(id);
  // An id without a preset imports nothing and says nothing; a preset that does not read throws
  // through here.
  if (preset) import_preset_data(preset->mapping);
}

Json OBD2ChannelsView::preset_data() const {
  if (!section_) return Json::object();
  const Json whole = section_->toJson();
  // The wrapping key is taken off because import_preset_data looks for "pids" at the top level.
  return whole.contains(Obd2Config::JSON_KEY) ? whole[Obd2Config::JSON_KEY] : whole;
}

}  // namespace velquist
