/*
 * Gives the wizard's steps their behaviour, from the look each one sets in its constructor to the
 * select_next that ends it. A step takes what it needs from ctx() in hooks such as
 * on_setup_config, and set_next tells whether NEXT is enabled and whether it pulses. The steps
 * work on one shared SetupConfig and one shared LgxConfig, so the model chosen or detected early
 * decides the connection types and the preset family offered later. The preset, streaming key and
 * cellular steps mark what they change stale before they call write_lgx_config, and steps move on
 * through InfoView::select_next.
 */
#include "views/setup/setup_steps.h"

#include "config/config_sections.h"
#include "config/lgxconfig.h"
#include "presets/preset_manager.h"
#include "settings/user_prefs.h"
#include "util/log.h"
#include "widgets/presets/system_presets_view.h"
#include "widgets/tracks/track_collection_screen.h"

#include <QUrl>
#include <QVariantMap>

namespace velquist {

// ------------------------------------------------------------------------------------------ information

InfoStepView::InfoStepView(std::string key, std::string background, QString text, QObject* parent)
    : InfoView(std::move(key), parent) {
  set_look(background, text);
}

// ------------------------------------------------------------------------------------------ device

SelectDeviceView::SelectDeviceView(QObject* parent) : InfoView("device", parent) {
  set_look("resource/setup/background_device.jpg", QStringLiteral("Select your device"));
  // NEXT stays off until select_device has stored a model, because the connection and preset steps
  // work from it.
  set_next(false, false);
}

// The property is CONSTANT, so QML does not expect it to change: the context with its base_dir has
// to be assigned before the first read. The paths are turned into file URLs, the form a QML image
// source takes for a local file.
QVariantList SelectDeviceView::devices() const {
  QVariantList list;
  for (const auto& m : device_models()) {
    list.append(QVariantMap{
        {"key", m.key},
        {"name", m.name},
        {"image", QUrl::fromLocalFile(QString::fromStdString(ctx().base_dir + "/" + m.image)).toString()}});
  }
  return list;
}

// The choice goes into the shared step entry, where later steps find it through
// SetupConfig::device(). Choosing again overwrites it, and a logger that connects later can
// replace it in check_connection.
void SelectDeviceView::select_device(const QString& key) {
  set_next(true, true);
  if (SetupStep* step = get_setup_step("device")) step->device = key.toStdString();
}

// ------------------------------------------------------------------------------------------ connection

SelectConnectionView::SelectConnectionView(bool android, QObject* parent)
    : InfoView("connection", parent), android_(android) {
  set_look("resource/setup/background_connection.jpg", QStringLiteral("Setup your connection"));
  set_next(false, false);
}

// Built from model_ on each read, so the picture changes to the connected logger's once
// check_connection has updated model_ and state_changed is emitted.
QString SelectConnectionView::picture() const {
  return QUrl::fromLocalFile(QString::fromStdString(device_picture(ctx().base_dir, model_))).toString();
}

// Starts the chain of checks; check_connection then schedules its own successor, so this hook must
// not be used to ask for an extra check: that would run a second chain beside the first.
void SelectConnectionView::on_vq_api() {
  clock().schedule_once(life().guard([this](double) { check_connection(); }), CONNECTION_CHECK_INTERVAL);
}

// Needs the step file for the model and the link for the kind of transport. The list of types is
// settled here; a logger found later changes model_ and the picture but not types_.
void SelectConnectionView::on_setup_config() {
  if (!ctx().vq_api || !ctx().setup_config) return;
  model_ = ctx().setup_config->device();
  types_.clear();
  for (const auto& t : supported_connection_types(model_, ctx().vq_api->is_wireless_connection(), android_)) {
    types_.append(QString::fromStdString(t));
  }
  // Preselects the first type by the same path as a user's choice, so it is saved as well.
  // value(0) gives an empty string for an empty list instead of failing.
  on_connection_type(types_.value(0));
}

// The notes follow at once, the preference after CHANGE_CONNECTION_DELAY. The type is captured by
// value, so each pending save keeps its own: WiFi chosen at 0 s and BTLE at 1 s are saved at 2 s
// and 3 s, and BTLE is what remains.
void SelectConnectionView::on_connection_type(const QString& type) {
  type_ = type;
  refresh_notes();
  // Each choice saves itself; none is cancelled, so quick changes are saved in the order made.
  clock().schedule_once(life().guard([this, type](double) {
                          if (ctx().settings) ctx().settings->set_pref("preferences", "conn_type", type.toStdString());
                        }),
                        CHANGE_CONNECTION_DELAY);
}

void SelectConnectionView::check_connection() {
  // Returning before the schedule call at the end is what ends the chain of checks once on_leave
  // has cleared active_.
  if (!active_ || !ctx().vq_api) return;
  const auto version = ctx().vq_api->connected_version();
  // A logger whose firmware this program cannot drive is not a usable connection.
  const bool was_connected = connected_;
  // A connected logger that has no version to show yet counts as usable; only a version that is
  // present and incompatible is turned down.
  connected_ = ctx().vq_api->connected() && (!version || version->is_compatible_version());
  // Logged on a change only, since this runs twice a second.
  if (connected_ != was_connected) vlog::info("SetupView: connection step: {}", connected_ ? "Connected" : "Waiting");
  if (connected_) {
    set_next(true, true);
    // The logger's own name takes the place of the model picked in the device step, so the preset
    // step offers the family of the logger really connected. An empty name leaves the user's
    // choice.
    if (version && !version->name.empty() && ctx().setup_config) ctx().setup_config->set_device(version->name);
  } else {
    // A connection lost while the step is shown takes NEXT away again.
    set_next(false, false);
  }
  // Read after set_device and before refresh_notes, whose signal makes QML fetch the picture for
  // this model.
  if (ctx().setup_config) model_ = ctx().setup_config->device();
  refresh_notes();
  clock().schedule_once(life().guard([this](double) { check_connection(); }), CONNECTION_CHECK_INTERVAL);
}

// All six properties of the screen share state_changed, so one emit after the fields are set shows
// them in step with each other. The help on how to connect is only given while there is no
// connection.
void SelectConnectionView::refresh_notes() {
  if (connected_) {
    help_.clear();
    status_ = QStringLiteral("Connected");
  } else {
    help_ = QString::fromStdString(connection_help(type_.toStdString()));
    status_ = QStringLiteral("Waiting for connection");
  }
  emit state_changed();
}

// Clearing active_ lets the check already scheduled run once more, return early and schedule
// nothing.
void SelectConnectionView::on_leave() {
  InfoView::on_leave();
  active_ = false;
}

// ------------------------------------------------------------------------------------------ preset

namespace {

// Whether the preset's section of that document key goes to the logger: what a write sends it, but lap
// timing and tracks only to a logger with GPS, and the CAN bus and OBD-II only to one with a CAN bus.
bool logger_has_section(const Capabilities& c, const std::string& key) {
  // These two pairs are settled before logger_holds is asked, so its answer does not count for
  // them.
  if (key == "lapCfg" || key == "trackCfg") return c.has_gps();
  if (key == "canCfg" || key == "obd2Cfg") return c.channels.can > 0;
  return LgxConfig::logger_holds(c, key);
}

}  // namespace

// Flags are only raised here. A key the logger lacks is passed over, not cleared, so a flag set
// earlier on it remains.
void mark_logger_sections_stale(LgxConfig& config, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (logger_has_section(config.capabilities, key)) config.set_section_stale(key, true);
  }
}

// The result holds an object under ROOT_KEY even when the mapping is no object or has no such
// document, so apply_preset can use at() on it without a check. With "lapCfg" null, "trackCfg" {}
// and a "canCfg" that lists channels, only "canCfg" is left.
Json preset_settings(const Json& mapping) {
  Json sections = Json::object();
  if (mapping.is_object()) {
    if (const auto doc = mapping.find(LgxConfig::ROOT_KEY); doc != mapping.end() && doc->is_object()) {
      for (const auto& [key, value] : doc->items()) {
        if (value.is_null() || (value.is_object() && value.empty())) continue;
        // A section that lists nothing (no sensors, no channels, an empty script) is no setting: written, it
        // would empty the logger's list.
        const ConfigSection* section = config_section(key);
        // A key config_section does not know cannot be judged this way and is kept as it is.
        if (section && section_lists_nothing(*section, value)) continue;
        sections[key] = value;
      }
    }
  }
  Json out = Json::object();
  out[LgxConfig::ROOT_KEY] = std::move(sections);
  return out;
}

SelectPresetView::SelectPresetView(QObject* parent)
    : InfoView("preset", parent), presets_(std::make_unique<SystemPresetsView>()) {
  connect(presets_.get(), &SystemPresetsView::on_preset_selected, this,
          [this](qlonglong id) { on_preset_selected(id); });
  set_look("resource/setup/background_blank.png", QStringLiteral("Select an optional system preset"));
  set_next(false, false);
}

// Defined here because the header only declares SystemPresetsView: the unique_ptr needs the
// complete type to delete it, and presets_view() needs it to convert the pointer to QObject.
SelectPresetView::~SelectPresetView() = default;

QObject* SelectPresetView::presets_view() const { return presets_.get(); }

// A preset is optional, so NEXT is enabled at once but does not pulse. The family comes from the
// model: "VQ_SUMMIT" is listed as LGX_Summit, which gives LGX. With no presets for it the step
// moves on by itself through select_next, which still shows the LATER message first.
void SelectPresetView::on_setup_config() {
  const std::string family = model_family(ctx().setup_config ? ctx().setup_config->device() : std::string());
  set_next(true, false);
  presets_->set_clock(ctx().clock);
  presets_->set_preset_manager(ctx().preset_manager);
  presets_->set_mapping_type(family);
  if (!ctx().preset_manager || ctx().preset_manager->get_presets_by_type(family).empty()) {
    vlog::info("SetupView: no {} presets", family);
    select_next();
  }
}

// Walks section_keys() and not the document, which gives the result its order and leaves out keys
// that are no known section. Settings without the root object give an empty list.
std::vector<std::string> preset_logger_sections(const Capabilities& logger, const Json& settings) {
  std::vector<std::string> keys;
  const auto doc = settings.find(LgxConfig::ROOT_KEY);
  if (doc == settings.end() || !doc->is_object()) return keys;
  for (const std::string& key : LgxConfig::section_keys()) {
    if (doc->contains(key) && logger_has_section(logger, key)) keys.push_back(key);
  }
  return keys;
}

// No sections still leads to a question, not a refusal. In the other text both values go into one
// arg call, so a "%2" inside a preset's name is not taken for the placeholder of the contents.
QString SelectPresetView::apply_text(const std::string& preset_name, const std::vector<std::string>& sections) {
  const QString name = QString::fromStdString(preset_name);
  if (sections.empty()) {
    return QStringLiteral("The preset \"%1\" holds none of your device's settings: applied, it changes nothing. "
                          "Apply it?")
        .arg(name);
  }
  return QStringLiteral("Apply the preset \"%1\" to your device? Its settings of %2 replace the device's; the "
                        "others stay as they are.")
      .arg(name, QString::fromStdString(LgxConfig::contents_text(sections)));
}

// Every check comes before the question, so a preset that is turned down leaves the configuration
// and NEXT as they were.
void SelectPresetView::on_preset_selected(long long mapping_id) {
  if (!ctx().preset_manager || !ctx().vq_config || !ctx().ui) return;
  const auto preset = ctx().preset_manager->get_preset_by_id(mapping_id);
  if (!preset) {
    ctx().ui->ok_popup(OOPS_TITLE, QStringLiteral("The preset is no longer available"));
    return;
  }
  // Applied to the configuration of another logger, the preset would go to this one with that one's changes.
  if (const QString other = other_logger_text(); !other.isEmpty()) {
    vlog::warning("SetupView: preset {} not applied: {}", mapping_id, other.toStdString());
    ctx().ui->ok_popup(OOPS_TITLE, other);
    return;
  }
  // Nothing is written over the logger's configuration without the user's yes.
  const std::vector<std::string> sections =
      preset_logger_sections(ctx().vq_config->capabilities, preset_settings(preset->mapping));
  // The answer comes later, when the local preset is gone, so the callback holds its own copy.
  ctx().ui->confirm_popup(APPLY_TITLE, apply_text(preset->name, sections), APPLY_CANCEL,
                          life().guard([this, chosen = *preset](bool ok) {
                            if (ok) apply_preset(chosen);
                          }));
}

// NEXT is off from here until the settings are refused or the write has finished, so the user
// cannot leave the step in between.
void SelectPresetView::apply_preset(const Preset& preset) {
  if (!ctx().vq_config) return;
  set_next(false, false);
  // Only what the preset sets replaces the logger's sections, and only those are written.
  const Json settings = preset_settings(preset.mapping);
  // Taken from the filtered settings, so a section the preset carries empty is not marked for
  // writing either.
  std::vector<std::string> keys;
  for (const auto& [key, value] : settings.at(LgxConfig::ROOT_KEY).items()) {
    (void)value;
    keys.push_back(key);
  }
  try {
    ctx().vq_config->fromJson(settings);
  } catch (const std::exception& e) {
    // Back to the state before the choice: the user may pick another preset or go on. Returning
    // here also keeps the sections from being marked stale.
    set_next(true, false);
    vlog::error("SetupView: preset {} could not be applied: {}", preset.mapping_id, e.what());
    if (ctx().ui) ctx().ui->ok_popup(OOPS_TITLE, QString::fromStdString(e.what()));
    return;
  }
  mark_logger_sections_stale(*ctx().vq_config, keys);
  write_lgx_config(QStringLiteral("Applying preset %1 ... ").arg(QString::fromStdString(preset.name)), [this] {
    // Set only once the write is done; the user stays on the step, and select_next now moves on
    // without the LATER message.
    preset_applied_ = true;
    set_next(true, true);
  });
}

void SelectPresetView::select_next() {
  if (preset_applied_) {
    InfoView::select_next();
    return;
  }
  // The qualified call matters: a plain select_next() would come back to this override and show
  // the message again without end.
  info_popup(LATER, [this] { InfoView::select_next(); });
}

// ------------------------------------------------------------------------------------------ tracks

SelectTracksView::SelectTracksView(QObject* parent)
    : InfoView("tracks", parent), editor_(std::make_unique<TrackCollectionScreen>()) {
  set_look("resource/setup/background_blank.png", QStringLiteral("Select your favorite tracks"));
  set_next(false, false);
}

SelectTracksView::~SelectTracksView() = default;

QObject* SelectTracksView::track_editor() const { return editor_.get(); }

// The editor is given the address of the shared trackDb itself, so the configuration must live as
// long as the editor uses it. The signals are connected after the editor is filled, so nothing it
// emits while loading counts as a user's change.
void SelectTracksView::on_setup_config() {
  editor_->set_track_manager(ctx().track_manager);
  editor_->on_config_updated(ctx().vq_config ? &ctx().vq_config->trackDb : nullptr);
  editor_->disableView(false);
  connect(editor_.get(), &TrackCollectionScreen::on_modified, this, [this] {
    note_config_change();
    tracks_changed_ = true;
    // Keeps the enabled state it finds and only adds the pulse, so an edit cannot turn on a NEXT
    // that is off at that moment.
    set_next(next_enabled(), true);
  });
  connect(editor_.get(), &TrackCollectionScreen::on_refused, this, [this](const QString& title, const QString& text) {
    if (ctx().ui) ctx().ui->ok_popup(title, text);
  });
  set_next(true, false);
}

// Without a reported change nothing is written. With one, the step moves on only from the callback
// of the write.
void SelectTracksView::select_next() {
  if (tracks_changed_) {
    write_lgx_config(QStringLiteral("Updating Tracks ... "), [this] { InfoView::select_next(); });
  } else {
    info_popup(LATER, [this] { InfoView::select_next(); });
  }
}

// ------------------------------------------------------------------------------------------ streaming key

VantriSetupView::VantriSetupView(bool ios, QObject* parent) : InfoView("vantri", parent), ios_(ios) {
  set_look("resource/setup/background_vantri.jpg", {});
}

// The text waits for the context because it depends on the cloud address. The link's target is the
// word "vantri", which on_info_ref looks for, and the address is escaped because it stands inside
// HTML. A key is optional: NEXT is enabled without one but pulses only with one.
void VantriSetupView::on_setup_config() {
  const QString url = ctx().vantri_url;
  const QString intro = QStringLiteral(
      "Stream real-time telemetry for free to your pit crew, friends, race coaches, and fans around the world."
      "<br><br>");
  // Without a cloud address there is nowhere to sign up: said as the login dialog says it.
  const QString sign_up =
      url.isEmpty() ? QString::fromLatin1(NO_CLOUD_SIGN_UP).toHtmlEscaped() + QStringLiteral(".")
                    : QStringLiteral("Sign up at <a href=\"vantri\"><font color=\"#00BCD4\">%1</font></a> "
                                     "to get your streaming key:")
                          .arg(url.toHtmlEscaped());
  set_look("resource/setup/background_vantri.jpg", intro + sign_up);
  set_next(true, !device_id_.isEmpty());
}

void VantriSetupView::set_device_id(const QString& text) {
  // Stops a text field bound both ways from setting the same text round and round.
  if (text == device_id_) return;
  device_id_ = text;
  set_next(next_enabled(), !device_id_.isEmpty());
  emit device_id_changed();
}

void VantriSetupView::on_info_ref(const QString& ref) {
  if (ref != "vantri" || !ctx().ui) return;
  if (ctx().vantri_url.isEmpty()) {
    ctx().ui->toast(QString::fromLatin1(NO_CLOUD_SIGN_UP));
    return;
  }
  if (ios_) {
    ctx().ui->toast(QStringLiteral("Go to %1 to create an account and get a Streaming Key").arg(ctx().vantri_url));
  } else {
    ctx().ui->open_url(ctx().vantri_url);
  }
}

// NEXT goes off first, so a second press cannot start a second write. The cleaned key is put back
// into the field for the user to see: "AB-12 cd" becomes "AB12cd". Text with no usable character
// cleans to an empty key and takes the LATER path, like an empty field.
void VantriSetupView::select_next() {
  set_next(false, next_pulsing());
  const std::string key = clean_streaming_key(device_id_.toStdString());
  set_device_id(QString::fromStdString(key));
  if (key.empty() || !ctx().vq_config) {
    info_popup(LATER, [this] { InfoView::select_next(); });
    return;
  }
  ctx().vq_config->connectivityConfig.telemetryConfig.deviceId = key;
  ctx().vq_config->connectivityConfig.telemetryConfig.hold_secrets();
  // Has to be set before the write, which would otherwise have no mark that this section changed.
  ctx().vq_config->connectivityConfig.stale = true;
  note_config_change();
  write_lgx_config(QStringLiteral("Updating Streaming Key ... "), [this] { InfoView::select_next(); });
}

// ------------------------------------------------------------------------------------------ cellular

CellServiceView::CellServiceView(QObject* parent) : InfoView("cellservice", parent) {
  set_look("resource/setup/background_cellservice.jpg", QStringLiteral("Select your cellular service"));
  connect(&panel_, &CellSettingsView::on_modified, this, [this] { note_config_change(); });
}

void CellServiceView::on_base_dir() { panel_.base_dir = ctx().base_dir; }

void CellServiceView::on_vq_config() {
  // A panel that cannot be filled is logged and goes no further, so the wizard can still pass this
  // step.
  try {
    panel_.init_view(ctx().vq_config);
  } catch (const std::exception& e) {
    vlog::error("SetupView: {}", e.what());
  }
}

void CellServiceView::on_setup_config() { set_next(true, false); }

// The connectivity section is marked whether or not the panel reported a change, so NEXT here
// sends it each time.
void CellServiceView::select_next() {
  set_next(false, next_pulsing());
  if (ctx().vq_config) ctx().vq_config->connectivityConfig.stale = true;
  write_lgx_config(QStringLiteral("Updating Configuration ... "), [this] { InfoView::select_next(); });
}

}  // namespace velquist
