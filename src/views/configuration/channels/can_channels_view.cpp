/*
 * Edits the CAN mappings inside the configuration last passed to on_config_updated; section_
 * points into it and the view owns no copy. The switch, the dialogs, presets and DBC files all end
 * in modified(), which marks the section stale and signals the change. The add and edit dialogs
 * work on a draft that finish_dialog writes back. A DBC import goes from import_dbc through
 * read_dbc, which parses on a worker thread, to on_dbc_read, offer_dbc_signals and finally
 * finish_dbc_import. Answers that come late are checked against the section or read number they
 * were asked for before they change the list.
 */
#include "views/configuration/channels/can_channels_view.h"

#include "config/config_read.h"
#include "config/dbc_file.h"
#include "presets/preset_manager.h"
#include "settings/system_settings.h"
#include "util/gui_thread.h"
#include "util/log.h"
#include "views/configuration/channels/can_mapping_view.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace velquist {

namespace {

QString number_text(const Json& v) { return QString::fromStdString(cfgread::number_text(v)); }


// A whole real keeps its point (1.0), as the logger's own tools show a formula.
QString formula_number(double v) {
  // Held as a JSON real, so number_text sees 40.0 and not the integer 40.
  Json j = v;
  return number_text(j);
}

}  // namespace

// The adder's sign becomes the operator and its size follows, so -40 reads " - 40.0" and not " +
// -40.0"; an adder of 0 reads " + 0.0". Multiplier and divider are printed from their stored JSON
// values.
QString can_formula_text(const CANMapping& m) {
  const double adder = cfgread::to_real_or_zero(m.adder);
  return QStringLiteral("\u00D7 ") + number_text(m.multiplier) + QStringLiteral(" \u00F7 ") + number_text(m.divider) +
         (adder < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + formula_number(std::fabs(adder));
}

// The mappings gather in a local list, so a throw hands the caller none of them. Positions in the
// messages count from 1: a bad second entry is "channel 2". An empty array is valid and gives an
// empty list.
std::vector<CANChannel> can_channels_from_entries(const Json& entries) {
  if (!entries.is_array()) throw std::invalid_argument("the preset holds no list of channels");
  std::vector<CANChannel> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_object()) throw std::invalid_argument("channel " + std::to_string(i + 1) + " is no object");
    CANChannel c;
    try {
      c.from_json_dict(entries[i]);
    } catch (const std::exception& e) {
      throw std::invalid_argument("channel " + std::to_string(i + 1) + ": " + e.what());
    }
    out.push_back(std::move(c));
  }
  return out;
}

CANChannelsView::CANChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      presets_(new PresetsButton("can", "CAN", preset_manager(), this)),
      units_(base_dir()) {
  // Passes on the value held at construction; later ones arrive through on_vantri_changed.
  presets_->set_vantri(vantri());
  bind_presets_button(presets_, this,
                      {[this](long long id) { import_system_preset(id); },
                       [this](const Json& data) { import_preset_data(data); }, [this] { return preset_data(); },
                       [this] { emit on_login_request(); }});}

// The lifeline is cut before the join, so that progress and results still queued for the GUI
// thread no longer reach this view. The join then waits for a running read to end.
CANChannelsView::~CANChannelsView() {
  lifeline_.cut();
  workers_.join_all();
}

void CANChannelsView::on_vantri_changed() { presets_->set_vantri(vantri()); }

QString CANChannelsView::view_qml() const { return QStringLiteral("views/configuration/channels/CANChannelsView.qml"); }

// Keeps pointers into config, which must therefore stay alive while this view shows it. The limits
// are set before list_changed because add_enabled is read again on that signal.
void CANChannelsView::on_config_updated(LgxConfig& config) {
  max_sample_rate_ = config.capabilities.sample_rates.sensor;
  slots_count_ = config.capabilities.channels.can_channel;
  config_ = &config;
  section_ = &config.can_channels;
  emit list_changed();
}

// Rows keep the order of the channels, so a row's position is the index that delete_channel and
// open_edit_dialog take. A field at offset 8 of length 16 reads "8(16)".
QVariantList CANChannelsView::rows() const {
  QVariantList out;
  if (!section_) return out;
  for (const CANChannel& c : section_->channels) {
    QVariantMap row;
    row["name"] = QString::fromStdString(c.name);
    row["rate"] = QString::number(c.sampleRate) + "Hz";
    row["can_id"] = QString::number(c.mapping.can_id);
    row["offset_len"] = QString::number(c.mapping.offset) + "(" + QString::number(c.mapping.length) + ")";
    row["formula"] = can_formula_text(c.mapping);
    out << row;
  }
  return out;
}

// An import can take the list past the limit, hence a comparison with < and not !=: with 10 slots,
// 9 mappings allow another, while 10 or 12 do not.
bool CANChannelsView::add_enabled() const {
  return section_ && static_cast<int>(section_->channels.size()) < slots_count_;
}

// Callers make sure that section_ is set. The stale mark comes before the signals, so whoever
// handles them already sees it.
void CANChannelsView::modified() {
  section_->set_stale(true);
  emit list_changed();
  emit on_modified();
}

void CANChannelsView::set_enabled(bool on) {
  // Setting the value it already has must not mark the section stale.
  if (!section_ || section_->enabled == on) return;
  section_->enabled = on;
  modified();
}

CANChannel CANChannelsView::new_channel() const {
  CANChannel c;
  c.sampleRate = DEFAULT_CAN_SAMPLE_RATE;
  // A name of its own ("Unknown 2", ...): of two channels of one name, the program tells the later apart only
  // by a number it adds.
  if (config_) c.name = config_->unused_channel_name(c.name);
  return c;
}

int CANChannelsView::add_can_channel(const CANChannel& channel) {
  if (!section_) return -1;
  section_->channels.push_back(channel);
  modified();
  return static_cast<int>(section_->channels.size()) - 1;
}

void CANChannelsView::replace_channel(int index, const CANChannel& channel) {
  if (!section_ || index < 0 || index >= static_cast<int>(section_->channels.size())) return;
  section_->channels[static_cast<std::size_t>(index)] = channel;
  modified();
}

void CANChannelsView::delete_channel(int index) {
  if (!section_ || index < 0 || index >= static_cast<int>(section_->channels.size()) || !ui()) return;
  // The answer comes later, when the view may be gone or show another section. The weak pointer
  // and the remembered section let the callback notice either and do nothing.
  QPointer<CANChannelsView> self(this);
  CANChannels* section = section_;
  ui()->confirm_popup("Confirm", "Delete CAN Channel?", [self, section, index](bool ok) {
    if (!ok || !self || self->section_ != section) return;
    // The list may have shrunk while the question was open, so the index is checked again. Nothing
    // is removed in that case, so only the list is refreshed and the section is not marked stale.
    if (index >= static_cast<int>(section->channels.size())) {
      if (self->ui()) {
        self->ui()->toast("There was an error deleting the CAN channel. Try reloading the config and try again");
      }
      emit self->list_changed();
      return;
    }
    section->channels.erase(section->channels.begin() + index);
    self->modified();
  });
}

QObject* CANChannelsView::open_add_dialog() {
  if (!section_) return nullptr;
  return open_dialog(std::make_shared<CANChannel>(new_channel()), -1);
}

QObject* CANChannelsView::open_edit_dialog(int index) {
  if (!section_ || index < 0 || index >= static_cast<int>(section_->channels.size())) return nullptr;
  return open_dialog(std::make_shared<CANChannel>(section_->channels[static_cast<std::size_t>(index)]), index);
}

// The editor works directly on the draft, not on the section's entry, so dropping the draft is all
// that cancelling takes. An editor still there from an earlier dialog is released first.
QObject* CANChannelsView::open_dialog(std::shared_ptr<CANChannel> draft, int index) {
  if (dialog_view_) dialog_view_->deleteLater();
  auto* view = new CANChannelConfigView(channels(), units_, ui(), {}, this);
  view->init_config(*draft, draft->mapping, max_sample_rate_);
  // The draft lives as long as the editor that points into it.
  connect(view, &QObject::destroyed, this, [draft] {});
  // Must follow the connect above: the lambda there copies the pointer, and this move empties it.
  draft_ = std::move(draft);
  draft_index_ = index;
  dialog_view_ = view;
  return view;
}

void CANChannelsView::finish_dialog(bool ok) {
  if (!draft_) return;
  // Moving the draft out leaves draft_ empty, so a second answer for the same dialog stops at the
  // check above.
  const std::shared_ptr<CANChannel> draft = std::move(draft_);
  // Null once the editor is gone; ok alone then decides.
  const auto* view = qobject_cast<CANChannelConfigView*>(dialog_view_.data());
  // OK waits while a field holds no number: the draft still has the number the user deleted.
  const bool keep = ok && (!view || view->can_keep());
  if (ok && !keep) vlog::warning("CANChannelsView: the mapping was not kept: {}", view->field_error().toStdString());
  if (dialog_view_) dialog_view_->deleteLater();
  if (!keep || !section_) return;
  // -1 stands for a new mapping. For an edit, replace_channel checks the index again, as the list
  // may have become shorter since the dialog opened.
  if (draft_index_ < 0) {
    add_can_channel(*draft);
  } else {
    replace_channel(draft_index_, *draft);
  }
}

// The slot limit is only announced here, not enforced: 8 mappings plus 5 appended on a logger with
// 10 slots leave 13 in the list and show the toast. Overwriting with an empty import clears the
// list.
void CANChannelsView::apply_import(std::vector<CANChannel> channels, bool overwrite) {
  if (!section_) return;
  if (overwrite) section_->channels.clear();
  for (auto& c : channels) section_->channels.push_back(std::move(c));
  modified();
  if (static_cast<int>(section_->channels.size()) > slots_count_ && ui()) {
    ui()->toast(QString("This logger maps at most %1 CAN channels; remove some before writing").arg(slots_count_));
  }
}

void CANChannelsView::import_preset_data(const Json& data) {
  if (!section_) return;
  // Every entry is read before anything changes: a preset that does not read leaves the list as it was.
  std::vector<CANChannel> channels;
  try {
    // Data without "chans" is turned into a null value, which the reader refuses as no list, so a
    // wrong shape and a bad entry share one error path.
    channels = can_channels_from_entries(data.is_object() && data.contains("chans") ? data["chans"] : Json());
  } catch (const std::exception& e) {
    vlog::error("Failed to import CAN preset: {}", e.what());
    if (ui()) ui()->ok_popup("Error", "There was an error loading the preset:\n\n" + QString::fromStdString(e.what()));
    // Passed on so that the caller also learns that nothing was imported.
    throw;
  }
  // With no mappings there is nothing to ask about, and with no UI nobody to ask; the import then
  // appends, which loses no mapping.
  if (section_->channels.empty() || !ui()) {
    apply_import(std::move(channels), false);
    return;
  }
  QPointer<CANChannelsView> self(this);
  CANChannels* section = section_;
  // The lambda is mutable because it moves the mappings out of its own capture, so it can serve
  // one answer only.
  ui()->confirm_popup("Confirm", "Overwrite or append existing channels?", "APPEND", "OVERWRITE",
                      [self, section, channels = std::move(channels)](bool overwrite) mutable {
                        if (!self || self->section_ != section) return;
                        self->apply_import(std::move(channels), overwrite);
                      });
}

void CANChannelsView::import_system_preset(long long id) {
  if (!preset_manager()) return;
  const auto preset = preset_manager()->get_preset_by_id(id);
  if (preset) import_preset_data(preset->mapping);
}

// Takes off the outer key when to_json_dict wraps the section in one, since import_preset_data
// looks for "chans" at the top level.
Json CANChannelsView::preset_data() const {
  if (!section_) return Json::object();
  const Json whole = section_->to_json_dict();
  return whole.contains(CANChannels::JSON_KEY) ? whole[CANChannels::JSON_KEY] : whole;
}

void CANChannelsView::import_dbc() {
  if (!ui() || !section_) return;
  QString dir;
  // The folder of the last DBC file picked, stored by on_dbc_selected; empty when there is none
  // yet.
  if (settings()) dir = QString::fromStdString(settings()->userPrefs().get_pref(DBC_DIR_SECTION, DBC_DIR_OPTION, ""));
  QPointer<CANChannelsView> self(this);
  ui()->open_file_browser("Import DBC", dir, {FileFilter::pattern("*.dbc")}, FileChooserMode::Open,
                          [self](const QStringList& paths, bool) {
                            if (self) self->on_dbc_selected(paths);
                          });
}

void CANChannelsView::on_dbc_selected(const QStringList& paths) {
  if (!ui()) return;
  if (paths.isEmpty() || paths.first().isEmpty()) {
    ui()->ok_popup("Error Importing", "No DBC file selected");
    return;
  }
  const QFileInfo file(paths.first());
  // Only the part after the last dot counts, in either case: "car.v2.DBC" passes.
  if (file.suffix().compare("dbc", Qt::CaseInsensitive) != 0) {
    ui()->toast("Please select a dbc file");
    return;
  }
  // Stored before the file is read, so the chooser opens in this folder next time even if the file
  // turns out not to parse.
  if (settings()) {
    settings()->userPrefs().set_pref(DBC_DIR_SECTION, DBC_DIR_OPTION, file.absolutePath().toStdString());
  }
  read_dbc(file.absoluteFilePath().toStdString());
}

void CANChannelsView::read_dbc(const std::string& path) {
  // A file of up to MAX_DBC_FILE_BYTES is read and parsed off the GUI thread; the window shows its progress.
  const int reading = ++dbc_reading_;
  dbc_progress_ = ui()->progress_popup("Import DBC", "Reading " + QFileInfo(QString::fromStdString(path)).fileName());
  auto progress = lifeline_.guard([this, reading](double percent) {
    if (reading == dbc_reading_ && dbc_progress_) dbc_progress_->set_progress(percent);
  });
  auto done = lifeline_.guard([this](int of, std::shared_ptr<const DbcDatabase> database, const std::string& error) {
    on_dbc_read(of, std::move(database), error);
  });
  // The worker holds copies and guarded callbacks, never this; whatever touches the view is posted
  // to the GUI thread.
  workers_.start([path, reading, progress, done] {
    // Starts at -1 so that 0 percent is also reported.
    int shown = -1;
    std::shared_ptr<const DbcDatabase> database;
    std::string error;
    try {
      database = std::make_shared<const DbcDatabase>(read_dbc_file(path, [&](double fraction) {
        const int percent = static_cast<int>(fraction * 100);
        // Posts only when the whole percentage changes: 0.374 and 0.379 both give 37, so the
        // second is skipped and the GUI queue is not flooded.
        if (percent == shown) return;
        shown = percent;
        post_to_gui([progress, percent] { progress(percent); });
      }));
    } catch (const std::exception& e) {
      error = e.what();
    }
    // After a failure the database is still null, which is how on_dbc_read recognises one.
    post_to_gui([done, reading, database, error] { done(reading, database, error); });
  });
}

void CANChannelsView::dbc_failed(const std::string& error) {
  vlog::error("Error importing DBC: {}", vlog::escape_controls(error));
  // A user's file that does not read is shown to the user, never reported as a crash.
  if (ui()) {
    ui()->ok_popup("Error Importing DBC", "Ensure you have selected a valid DBC file.\n\n" + QString::fromStdString(error));
  }
}

void CANChannelsView::on_dbc_read(int reading, std::shared_ptr<const DbcDatabase> database, const std::string& error) {
  // Comes before the progress dialog is closed, because that dialog belongs to the newest read:
  // when result 1 arrives while read 2 runs, it must stay open.
  if (reading != dbc_reading_) return;
  dbc_progress_.reset();
  if (!database) {
    dbc_failed(error);
    return;
  }
  // Checked before the question, so the user is not asked about a file with nothing to map.
  if (CANMappingConverter::importable(*database).empty()) {
    dbc_failed("Error importing DBC; no importable channels found");
    return;
  }
  if (!section_ || !ui()) return;
  if (section_->channels.empty()) {
    offer_dbc_signals(std::move(database), false);
    return;
  }
  // Asked first, so that the signals are chosen against the slots the answer leaves free.
  QPointer<CANChannelsView> self(this);
  CANChannels* section = section_;
  ui()->confirm_popup("Confirm", "Overwrite or append existing channels?", "APPEND", "OVERWRITE",
                      [self, section, database](bool overwrite) {
                        if (!self || self->section_ != section) return;
                        self->offer_dbc_signals(database, overwrite);
                      });
}

void CANChannelsView::offer_dbc_signals(std::shared_ptr<const DbcDatabase> database, bool overwrite) {
  // Callers have checked section_. With 10 slots and 7 mappings, appending leaves 3 to choose and
  // overwriting leaves all 10.
  const int kept = overwrite ? 0 : static_cast<int>(section_->channels.size());
  // The dialogs of earlier offers have long closed.
  for (QPointer<DbcSignalChooser>* earlier : {&dbc_chooser_, &dbc_answered_}) {
    if (*earlier) (*earlier)->deleteLater();
  }
  dbc_chooser_ = new DbcSignalChooser(std::move(database), slots_count_ - kept, this);
  dbc_overwrite_ = overwrite;
  // Remembered so that finish_dbc_import can refuse when another section is shown by then.
  dbc_section_ = section_;
  emit choose_dbc_signals(dbc_chooser_);
}

void CANChannelsView::finish_dbc_import(bool ok) {
  QPointer<DbcSignalChooser> chooser = dbc_chooser_;
  // Cleared before anything else, so a second answer to the same offer does nothing.
  dbc_chooser_ = nullptr;
  if (!chooser) return;
  // Kept until the next offer: the closing dialog's list still draws it.
  if (dbc_answered_) dbc_answered_->deleteLater();
  dbc_answered_ = chooser;
  if (!ok || !section_ || section_ != dbc_section_ || chooser->chosen_count() == 0) return;
  // The dialog's IMPORT waits until the choice fits; more are never mapped than the logger has slots for.
  if (chooser->over_slots()) {
    vlog::warning("CANChannelsView: {} DBC signals chosen for {} free CAN channel slots; none imported",
                  chooser->chosen_count(), chooser->free_slots());
    return;
  }
  // Names the converter must avoid. When overwriting, the present mappings go away and their names
  // are free again, so the list stays empty.
  std::vector<std::string> kept;
  if (!dbc_overwrite_) {
    for (const CANChannel& c : section_->channels) kept.push_back(c.name);
  }
  std::vector<CANChannel> channels;
  try {
    // The converter produces the same form as a preset, so the signals pass through the same
    // all-or-nothing reader. An error in either step leaves the present mappings untouched.
    const Json preset = CANMappingConverter::convert(chooser->database(), chooser->chosen(), kept);
    channels = can_channels_from_entries(preset["chans"]);
  } catch (const std::exception& e) {
    dbc_failed(e.what());
    return;
  }
  apply_import(std::move(channels), dbc_overwrite_);
  // Once its dialogs have closed, where nothing covers it, the tip about what the import made.
  if (ui()) ui()->help_popup("dbc_import", "import_dbc", "top_mid", 1.0);
}

}  // namespace velquist
