/*
 * Edits the look of a styled gauge on a live preview and stores the result in the tab's
 * configuration. A tab view opens a dialog, builds or fetches the editor shared through the widget
 * cache, points the save callback at itself and loads its stored look. Changes made in the editor
 * go to the preview as small look maps, then notify_look() makes QML reread the look. On save the
 * view reads the whole map back from the preview and writes it, or erases the stored look when it
 * equals the legacy one. Presets enter through the same configuration key.
 */
#include "widgets/gauges/gauge_look_editor.h"

#include "presets/preset_manager.h"
#include "settings/system_settings.h"
#include "uix/texture/gauge_pictures.h"
#include "uix/toast.h"
#include "uix/widget_cache.h"
#include "util/file_chooser.h"
#include "util/fonts_manager.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"
#include "widgets/presets/presets_button.h"
#include "widgets/gauges/base_gauge.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace velquist {

namespace gauge_look_editor_cpp {

// Built on first use, so it does not depend on the start order of other statics. The setter and
// the getter below share this one instance.
GaugeLookServices& services() {
  static GaugeLookServices s;
  return s;
}

QVariant to_variant(const Json& v) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({v}).dump())).array().at(0).toVariant();
}

// The value travels inside a one-item array because a QJsonDocument can only hold an array or
// object at its root: 5 becomes "[5]" and item 0 is taken out again. Parsing is told not to throw;
// text that fails to parse gives a non-array and so null.
Json from_variant(const QVariant& v) {
  const QJsonValue value = QJsonValue::fromVariant(v);
  const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  Json parsed = Json::parse(text.toStdString(), nullptr, false);
  return parsed.is_array() && !parsed.empty() ? parsed[0] : Json();
}

// The folders of the two import kinds in the preferences.
std::string import_pref(const QString& kind) {
  // Any kind other than "font" falls into the image folder.
  return kind == QStringLiteral("font") ? "import_font_dir" : "import_image_dir";
}

}  // namespace gauge_look_editor_cpp

namespace glec = gauge_look_editor_cpp;

bool GaugeLookKind::is_encoded(const std::string& key) const {
  return std::find(encoded_keys.begin(), encoded_keys.end(), key) != encoded_keys.end();
}

void set_gauge_look_services(GaugeLookServices services) { glec::services() = std::move(services); }
const GaugeLookServices& gauge_look_services() { return glec::services(); }

std::string base64_text(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }
std::string from_base64_text(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// ---- BaseGaugeEditor ----

BaseGaugeEditor::BaseGaugeEditor(GaugeLookKind kind, QQuickItem* parent) : QQuickItem(parent), kind_(std::move(kind)) {}

// The confirm and file chooser callbacks capture this, and all of them are wrapped by the
// lifeline, so it is cut before any member is destroyed.
BaseGaugeEditor::~BaseGaugeEditor() { lifeline_.cut(); }

QQuickItem* BaseGaugeEditor::preview_item() const { return preview(); }

void BaseGaugeEditor::set_settings(SystemSettings* settings) {
  settings_ = settings;
  if (preview()) preview()->set_settings(settings);
}

void BaseGaugeEditor::notify_look() {
  // The cached map must go before the signal: bindings call qml_look() during the emit and would
  // otherwise get the old look.
  qml_look_.reset();
  const bool was = syncing_;
  syncing_ = true;
  emit lookChanged();
  // Put back rather than set to false, so a nested call made by a handler does not end the syncing
  // state of the outer one.
  syncing_ = was;
}

void BaseGaugeEditor::set_show_grid(bool show) {
  if (show == show_grid_) return;
  show_grid_ = show;
  emit show_gridChanged();
}

// Reads the preview through preview_look() and keeps only the kind's keys. Plain keys the preview
// lacks become null, while picture and font keys without a string become an empty string. Encoding
// example: a file with the bytes ABC is held by the preview as QUJD and leaves here as UVVKRA==.
Json BaseGaugeEditor::get_gauge_visual_settings() const {
  const Json look = preview_look();
  Json map = Json::object();
  for (const std::string& key : kind_.keys) {
    Json value = json::get_or_null(look, key);
    if (kind_.is_encoded(key)) {
      const std::string raw = value.is_string() ? value.get<std::string>() : std::string();
      value = raw.empty() ? std::string() : base64_text(raw);
    }
    map[key] = std::move(value);
  }
  // Through text and back: plain JSON values only, compared by value.
  return Json::parse(map.dump());
}

Json BaseGaugeEditor::preview_property(const std::string& key) const { return json::get_or_null(preview_look(), key); }

// Wraps the value in a one-key map, so single changes and whole looks take the same path through
// load_preview_look(). That method expects picture and font entries encoded twice, hence the extra
// Base64 step here; an empty or non-string value is passed as an empty string.
void BaseGaugeEditor::set_preview_property(const std::string& key, const Json& value) {
  Json map = Json::object();
  if (kind_.is_encoded(key)) {
    const std::string raw = value.is_string() ? value.get<std::string>() : std::string();
    map[key] = raw.empty() ? std::string() : base64_text(raw);
  } else {
    map[key] = value;
  }
  load_preview_look(map);
  notify_look();
}

void BaseGaugeEditor::set_look_value(const QString& key, const QVariant& value) {
  const std::string k = key.toStdString();
  Json v = glec::from_variant(value);
  const Json current = preview_property(k);
  // Ends the circle of a control writing a value, the look changing and the control being told to
  // write again. Both sides are in the form the preview holds, before the extra encoding.
  if (json::same_value(current, v)) return;
  set_preview_property(k, v);
}

void BaseGaugeEditor::set_look_item(const QString& key, int index, const QVariant& value, int sub) {
  const std::string k = key.toStdString();
  // A copy of the list is edited and then written back whole, since the preview takes properties
  // by key only. With [[1,2],[3,4]], index 1, sub 0 and value 9 the preview receives
  // [[1,2],[9,4]]. An index outside the list, or a sub outside the item, changes nothing.
  Json list = preview_property(k);
  if (!list.is_array() || index < 0 || std::size_t(index) >= list.size()) return;
  Json v = glec::from_variant(value);
  Json& item = list[std::size_t(index)];
  if (sub >= 0) {
    if (!item.is_array() || std::size_t(sub) >= item.size()) return;
    if (json::same_value(item[std::size_t(sub)], v)) return;
    item[std::size_t(sub)] = std::move(v);
  } else {
    if (json::same_value(item, v)) return;
    item = std::move(v);
  }
  set_preview_property(k, list);
}

QVariantMap BaseGaugeEditor::qml_look() const {
  // The cache holds until notify_look() drops it, so code that changes the preview's look has to
  // call notify_look() or QML keeps reading the old map.
  if (qml_look_) return *qml_look_;
  const Json look = preview_look();
  Json plain = Json::object();
  for (const std::string& key : kind_.keys) {
    if (!kind_.is_encoded(key)) plain[key] = json::get_or_null(look, key);
  }
  qml_look_ = QJsonDocument::fromJson(QByteArray::fromStdString(plain.dump())).object().toVariantMap();
  return *qml_look_;
}

void BaseGaugeEditor::restore_editor_settings(bool skip_confirmation, bool restore_gauge_preview) {
  if (skip_confirmation) {
    do_restore(restore_gauge_preview);
    return;
  }
  QQmlEngine* engine = qmlEngine(this);
  // Without an engine no dialog can ask, so the restore goes ahead as if confirmed.
  if (!engine) {
    do_restore(restore_gauge_preview);
    return;
  }
  Dialogs(*engine).confirm_popup(
      QStringLiteral("Confirm"), QStringLiteral("Restore visual settings to the old %1 style?").arg(kind_.friendly),
      lifeline_.guard([this, restore_gauge_preview](bool ok) {
        if (ok) do_restore(restore_gauge_preview);
      }));
}

// Resets the editor's own state first, then gives the kind its hook, then optionally loads the
// legacy look. The single notify_look() comes last so the controls read the finished state.
void BaseGaugeEditor::do_restore(bool restore_gauge_preview) {
  font_data = {};
  set_scale_x(1);
  set_scale_y(1);
  if (!file_paths_.isEmpty()) {
    // The targets stay in the map and only their paths are emptied, so QML still finds an entry
    // for each selector it has seen.
    for (auto it = file_paths_.begin(); it != file_paths_.end(); ++it) it.value() = QString();
    emit file_pathsChanged();
  }
  on_restore();
  if (restore_gauge_preview) set_preview_legacy_mode(true);
  notify_look();
}

void BaseGaugeEditor::do_save_callback(bool save) {
  // Runs for CANCEL as well as SAVE, and before the callback, which may read the map from the
  // preview.
  before_save_callback();
  if (popup_save_callback) {
    popup_save_callback(save);
  } else {
    vlog::warning("{}: no tab view takes the result", kind_.log_name.toStdString());
    emit close_requested();
  }
}

// Chooses between the stored look and the legacy look. An empty look is already handled by
// do_restore(true); a selected gauge of another kind or a look equal to the legacy one also ends
// in legacy mode; anything else leaves legacy mode and is loaded.
void BaseGaugeEditor::load_look(const Json& look, const BaseGauge* selected, const std::optional<ChannelMeta>& meta) {
  const bool empty = !look.is_object() || look.empty();
  // The editor is shared between tab views, so paths, scales and font data from the last use are
  // cleared before anything is loaded.
  do_restore(empty);
  if (selected && !is_own_kind(selected)) {
    // The type changed in this edit: the sub-map may hold another kind's look.
    set_preview_legacy_mode(true);
  } else if (!empty && !json::same_value(look, legacy_mode_visual_settings())) {
    set_preview_legacy_mode(false);
    load_preview_look(look);
    after_look_loaded();
  } else if (!empty) {
    // A stored look equal to the legacy look is the legacy look, whether or not a gauge is selected (the
    // preview may still show another gauge's edits).
    set_preview_legacy_mode(true);
  }
  // Applied after the look, so the channel's data lands on top of whatever the look has set.
  if (meta) apply_channel_meta(*meta);
  notify_look();
  emit test_rangeChanged();
  emit test_valueChanged();
}

// Unlike load_look() this does no restore: the scales, file paths and test values of the open
// editor stay. The legacy mode is left before the map is loaded, in the same order as there.
void BaseGaugeEditor::import_look(const Json& map) {
  set_preview_legacy_mode(false);
  load_preview_look(map);
  after_look_loaded();
  notify_look();
}

bool BaseGaugeEditor::check_import_type(const QString& path, const QStringList& types) const {
  const QString name = QFileInfo(path).fileName();
  // The last dot decides: "logo.v2.png" counts as "png", and a name without a dot is refused.
  const int dot = name.lastIndexOf('.');
  if (dot < 0) return false;
  return types.contains(name.mid(dot + 1));  // as written: "PNG" is not "png"
}

QString BaseGaugeEditor::_get_import_file_path(const QString& kind) const {
  QString dir;
  if (settings_) dir = QString::fromStdString(settings_->userPrefs().get_pref("preferences", glec::import_pref(kind), ""));
  // Reached without settings and also when no folder has been remembered yet; fonts start in the
  // pictures folder too.
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return dir;
}

void BaseGaugeEditor::_set_import_file_path(const QString& kind, const QString& path) {
  if (!settings_) return;
  // Only the folder is kept, without the file name, since the chooser takes a folder to start in.
  settings_->userPrefs().set_pref("preferences", glec::import_pref(kind), QFileInfo(path).absolutePath().toStdString());
}

void BaseGaugeEditor::_select_image(const QString& target) {
  open_file_browser(QStringLiteral("Import Image"), false, _get_import_file_path(QStringLiteral("image")),
                    FileFilters{FileFilter::make_group(QStringLiteral("image"), {"*.png", "*.jpg", "*.jpeg"})},
                    lifeline_.guard([this, target](const QStringList& paths, bool) {
                      if (!paths.isEmpty()) import_image_file(target, paths.front());
                    }));
}

void BaseGaugeEditor::_select_font() {
  open_file_browser(QStringLiteral("Import Font"), false, _get_import_file_path(FONT_TARGET),
                    FileFilters{FileFilter::pattern(QStringLiteral("*.ttf"))},
                    lifeline_.guard([this](const QStringList& paths, bool) {
                      if (!paths.isEmpty()) import_font_file(paths.front());
                    }));
}

void BaseGaugeEditor::import_image_file(const QString& target, const QString& path) {
  if (path.isEmpty() || !check_import_type(path, {"png", "jpg", "jpeg"})) return;
  const double mb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  // The limit itself is allowed: a file of exactly 2,097,152 bytes passes. A missing file has size
  // 0, passes as well and is reported by the encoding step below.
  if (mb > MAX_FILE_SIZE) {
    toast(QStringLiteral("Image size is too large, maximum should be %1MB").arg(MAX_FILE_SIZE));
    return;
  }
  // Encoded before the selector takes the path: an unreadable file leaves selector and preview as they were.
  const std::string encoded = _create_encoded_image(path);
  if (encoded.empty()) {
    vlog::warning("{}: cannot read the image {}", kind_.log_name.toStdString(), path.toStdString());
    toast(QStringLiteral("Error importing image file"));
    return;
  }
  _set_import_file_path(QStringLiteral("image"), path);
  // Written directly instead of through set_file_path(), which would read and encode the same file
  // a second time.
  file_paths_.insert(target, path);
  emit file_pathsChanged();
  set_preview_property(target.toStdString(), encoded);
}

void BaseGaugeEditor::import_font_file(const QString& path) {
  if (path.isEmpty() || !check_import_type(path, {"ttf"})) return;
  _set_import_file_path(FONT_TARGET, path);
  set_file_path(FONT_TARGET, path);
}

// Stores the path, then loads it according to the target: the font through _load_font_data(), a
// picture key through the encoder. A target that is neither is only stored.
void BaseGaugeEditor::set_file_path(const QString& target, const QString& path) {
  file_paths_.insert(target, path);
  emit file_pathsChanged();
  if (path.isEmpty()) return;  // cleared (restore): the preview keeps what it shows
  if (target == FONT_TARGET) {
    _load_font_data(path);
  } else if (kind_.is_encoded(target.toStdString())) {
    const std::string encoded = _create_encoded_image(path);
    if (!encoded.empty()) set_preview_property(target.toStdString(), encoded);
  }
}

void BaseGaugeEditor::set_texture(const QString& target, const QString& encoded_png) {
  // The imported path is emptied because the picture no longer comes from that file; the signal is
  // sent only when there was a path to clear.
  if (file_paths_.contains(target) && !file_path(target).isEmpty()) {
    file_paths_.insert(target, QString());
    emit file_pathsChanged();
  }
  set_preview_property(target.toStdString(), encoded_png.toStdString());
}

// Decodes the file, converts it to one pixel format, shrinks it if needed and writes it as PNG, so
// a JPEG also ends up as PNG. Each failure returns an empty string, which callers take as "leave
// the preview alone".
std::string BaseGaugeEditor::_create_encoded_image(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  PictureError error = PictureError::None;
  QImage image = decode_gauge_picture(file.readAll(), &error);
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_RGBA8888);
  // Pictures are only ever made smaller, with their proportions kept: 2000 x 1000 becomes 1000 x
  // 500, while 800 x 600 stays as it is.
  if (image.width() > THUMBNAIL_WIDTH || image.height() > THUMBNAIL_HEIGHT)
    image = image.scaled(thumbnail_size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return png.toBase64().toStdString();
}

void BaseGaugeEditor::_load_font_data(const QString& path) {
  // Kept for the way back: the new name is set before the file is read, so a failed read has to
  // undo it.
  const QString previous = preview_font_name();
  set_preview_font_name(path);
  try {
    // When this throws, the assignment does not happen and font_data still belongs to the previous
    // font, matching the name put back below.
    font_data = FontsManager::get_file_hash_and_encoded_font(path.toStdString());
  } catch (const std::exception& e) {
    set_preview_font_name(previous);
    file_paths_.insert(FONT_TARGET, QString());
    emit file_pathsChanged();
    toast(QStringLiteral("Error importing font file"));
    vlog::error("{}: error importing font: {}", kind_.log_name.toStdString(), e.what());
  }
  notify_look();
}

void BaseGaugeEditor::set_scale_x(double s) {
  if (s == scale_x_) return;
  scale_x_ = s;
  emit scaleChanged();
}

void BaseGaugeEditor::set_scale_y(double s) {
  if (s == scale_y_) return;
  scale_y_ = s;
  emit scaleChanged();
}

void BaseGaugeEditor::set_test_min(double v) {
  // With a maximum of 100 an entry of 250 becomes 100, so the range never turns around. std::clamp
  // needs its lower bound not above the upper one, so test_max() must be at least -TEST_BOUND.
  v = std::clamp(v, -TEST_BOUND, test_max());
  set_test_range(v, test_max());
  emit test_rangeChanged();
  notify_look();
}

void BaseGaugeEditor::set_test_max(double v) {
  // The mirror case: the maximum stops at the current minimum, and test_min() must not exceed
  // TEST_BOUND.
  v = std::clamp(v, test_min(), TEST_BOUND);
  set_test_range(test_min(), v);
  emit test_rangeChanged();
  notify_look();
}

void BaseGaugeEditor::set_test_value(double v) {
  test_value_ = v;
  apply_test_value(v);
  emit test_valueChanged();
}

// Rounds halves away from zero before formatting: 2.346 at precision 2 gives 235 / 100 and "2.35",
// and 2.5 at precision 0 gives "3".
QString BaseGaugeEditor::test_value_text() const {
  const int p = precision();
  const double scale = std::pow(10.0, p);
  return QString::number(std::round(test_value_ * scale) / scale, 'f', p);
}

int BaseGaugeEditor::precision() const { return preview() ? preview()->precision().value_or(0) : 0; }

void BaseGaugeEditor::_set_preview_precision(int precision) {
  if (!preview()) return;
  preview()->set_precision(precision);
  // The same value is pushed again so that the preview takes it under the new precision;
  // test_value_text() depends on the precision too, hence the signal after it.
  apply_test_value(test_value_);
  emit test_valueChanged();
  notify_look();
}

void BaseGaugeEditor::set_lap_count(int count) {
  if (count == last_lap_count_) return;
  last_lap_count_ = count;
  emit lap_countChanged();
}

// Crossed bounds collapse to the lower one: (5, 3) gives [5, 5].
QVariantList BaseGaugeEditor::bounded_range(double lo, double hi) { return {lo, std::max(lo, hi)}; }

// ---- GaugeLookEditorEntry ----

GaugeLookEditorEntry::GaugeLookEditorEntry(QObject* dialog, BaseGaugeEditor* editor) : dialog_(dialog), editor_(editor) {}

GaugeLookEditorEntry::~GaugeLookEditorEntry() {
  // The editor first: it sits in the dialog's content.
  delete editor_.data();
  // Both members are QPointers, so one whose object was already destroyed elsewhere is null and
  // its delete does nothing.
  delete dialog_.data();
}

// ---- GaugeLookCustomizationView ----

GaugeLookCustomizationView::GaugeLookCustomizationView(GaugeLookKind kind, QQuickItem* parent)
    : BaseGaugeCustomizationView(parent), kind_(std::move(kind)) {
  const GaugeLookServices& services = gauge_look_services();
  preset_manager_ = services.preset_manager;
  presets_button_ = new PresetsButton(kind_.mapping_type, kind_.friendly, preset_manager_, this);
  if (services.vantri) presets_button_->set_vantri(services.vantri());
  // Stays disabled until update_presets_source() sees a selected gauge.
  presets_button_->set_disable_save_preset(true);
  connect(presets_button_, &PresetsButton::on_import_system_preset, this,
          [this](PresetsButton*, qint64 id) { _import_system_preset(id); });
  connect(presets_button_, &PresetsButton::on_import_shared_preset, this,
          [this](PresetsButton*, const vantri::VantriPreset& preset) { _import_shared_preset(preset.preset_data); });
  connect(presets_button_, &PresetsButton::on_save_preset, this, [this](PresetsButton*) { _save_preset(); });
  connect(presets_button_, &PresetsButton::on_login_request, this, [](PresetsButton*) {
    // Looked up at the moment of the request, unlike the preset manager and the cloud client,
    // which are taken once at construction.
    if (gauge_look_services().login) gauge_look_services().login();
  });
  _set_editor_dialog_and_content_from_cache();
}

GaugeLookCustomizationView::~GaugeLookCustomizationView() {
  lifeline_.cut();
  // The shared editor must never call into a view that is gone.
  if (gauge_editor_ && gauge_editor_->popup_save_owner == this) {
    gauge_editor_->popup_save_callback = nullptr;
    gauge_editor_->popup_save_owner = nullptr;
  }
  // A dialog whose editor was never built is not in the cache: it goes with the view.
  auto* entry = qobject_cast<GaugeLookEditorEntry*>(WidgetCache::get(WidgetCache::POPUPS, kind_.cache_key));
  // A dialog held by the cache entry is shared with other views and stays alive.
  if (gauge_editor_dialog_ && (!entry || entry->dialog() != gauge_editor_dialog_)) delete gauge_editor_dialog_.data();
}

void GaugeLookCustomizationView::update_presets_source() {
  presets_button_->set_source_widget(selected_gauge());
  presets_button_->set_disable_save_preset(selected_gauge() == nullptr);
}

Json GaugeLookCustomizationView::visual_settings() const {
  if (!gauge_config().exists() || !gauge_config()->is_object()) return Json();
  return json::get_or_null(*gauge_config(), "visual_settings");
}

void GaugeLookCustomizationView::on_gauge_config() { update_presets_source(); }

void GaugeLookCustomizationView::on_selected_gauge() { update_presets_source(); }

void GaugeLookCustomizationView::on_settings() {
  // An editor built later gets the current settings when it is completed.
  if (gauge_editor_) gauge_editor_->set_settings(settings());
}

void GaugeLookCustomizationView::point_editor_here() {
  if (!gauge_editor_) return;
  gauge_editor_->popup_save_callback = lifeline_.guard([this](bool save) { _save_gauge_config(save); });
  gauge_editor_->popup_save_owner = this;
}

void GaugeLookCustomizationView::_set_editor_dialog_and_content_from_cache() {
  auto* entry = qobject_cast<GaugeLookEditorEntry*>(WidgetCache::get(WidgetCache::POPUPS, kind_.cache_key));
  // An entry counts only while both its dialog and its editor exist; otherwise this view keeps its
  // own pointers and the editor is built again.
  if (!entry || !entry->dialog() || !entry->editor()) return;
  gauge_editor_dialog_ = entry->dialog();
  gauge_editor_ = entry->editor();
  point_editor_here();
}

// Opens at once when an editor exists. Otherwise the dialog is created and shown first, and the
// editor follows after EDITOR_BUILD_DELAY, so the user sees the dialog before the slower build
// starts.
void GaugeLookCustomizationView::_open_gauge_editor() {
  // Another view of the same kind may have built the editor since this one was constructed.
  if (!gauge_editor_) _set_editor_dialog_and_content_from_cache();
  if (gauge_editor_dialog_ && gauge_editor_) {
    point_editor_here();
    QMetaObject::invokeMethod(gauge_editor_dialog_, "open");
    _load_gauge_editor_settings();
    return;
  }
  if (!gauge_editor_dialog_) _initialize_editor_dialog();
  if (!gauge_editor_dialog_) return;
  QMetaObject::invokeMethod(gauge_editor_dialog_, "open");
  // A second press during the delay shows the dialog again but must not schedule a second build.
  if (building_) return;
  building_ = true;
  frame_clock().schedule_once(lifeline_.guard([this](double) { _complete_editor_dialog_initialization(); }),
                              EDITOR_BUILD_DELAY);
}

void GaugeLookCustomizationView::_initialize_editor_dialog() {
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) {
    vlog::error("{}: no engine to build the editor dialog", kind_.log_name.toStdString());
    return;
  }
  QQmlComponent c(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeLookEditorDialog.qml")));
  QObject* dialog = c.createWithInitialProperties({{QStringLiteral("title"), kind_.title()}});
  if (!dialog) {
    vlog::error("{}: cannot build the editor dialog: {}", kind_.log_name.toStdString(), c.errorString().toStdString());
    return;
  }
  // Keeps the QML garbage collector from deleting an object that the C++ side holds and deletes
  // itself.
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
  gauge_editor_dialog_ = dialog;
}

void GaugeLookCustomizationView::_complete_editor_dialog_initialization() {
  // Cleared before anything can fail, so the next press of the button can try again.
  building_ = false;
  QQmlEngine* engine = qmlEngine(this);
  if (!engine || !gauge_editor_dialog_) return;
  QQmlComponent c(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/") + kind_.editor_qml));
  QObject* made = c.create();
  auto* editor = qobject_cast<BaseGaugeEditor*>(made);
  if (!editor) {
    vlog::error("{}: cannot build the editor: {}", kind_.log_name.toStdString(), c.errorString().toStdString());
    // Covers both failures: a null object, where delete does nothing, and an object of the wrong
    // type, which would otherwise leak.
    delete made;
    return;
  }
  QQmlEngine::setObjectOwnership(editor, QQmlEngine::CppOwnership);
  editor->set_settings(settings());
  QMetaObject::invokeMethod(gauge_editor_dialog_, "set_editor", Q_ARG(QVariant, QVariant::fromValue<QObject*>(editor)));
  // The entry goes into the cache first and is then read back, so a fresh editor and a cached one
  // get their pointers and save callback through the same code. Loading comes last because it
  // needs gauge_editor_.
  WidgetCache::append(WidgetCache::POPUPS, kind_.cache_key, new GaugeLookEditorEntry(gauge_editor_dialog_, editor));
  _set_editor_dialog_and_content_from_cache();
  _load_gauge_editor_settings();
}

void GaugeLookCustomizationView::_load_gauge_editor_settings() {
  if (!gauge_editor_) return;
  const std::optional<ChannelMeta> meta = get_channel_meta_fn() ? get_channel_meta_fn()() : std::nullopt;
  Json look = visual_settings();
  // A missing look becomes an empty object, which load_look() answers with the legacy look.
  if (!look.is_object()) look = Json::object();
  gauge_editor_->load_look(look, selected_gauge(), meta);
}

// On save the preview's map goes into the tab's configuration, which is made an object first if it
// is not one. The dialog is dismissed in every case, so a cancel only closes it.
void GaugeLookCustomizationView::_save_gauge_config(bool save) {
  if (save && gauge_editor_ && gauge_config().exists()) {
    const Json map = gauge_editor_->get_gauge_visual_settings();
    Json& tab = *gauge_config();
    if (!tab.is_object()) tab = Json::object();
    // A look equal to the legacy one is not stored: its key is erased, since a configuration
    // without it means the legacy look.
    if (!json::same_value(map, gauge_editor_->legacy_mode_visual_settings())) {
      gauge_editor_->set_preview_legacy_mode(false);
      tab["visual_settings"] = map;
      _update_selected_gauge(gauge_editor_->preview());
    } else {
      tab.erase("visual_settings");
    }
  }
  if (gauge_editor_dialog_) QMetaObject::invokeMethod(gauge_editor_dialog_, "dismiss");
}

void GaugeLookCustomizationView::_update_selected_gauge(BaseGauge* preview) {
  set_selected_gauge(preview);
  // From here on _save_preset() reads the look from the editor's preview instead of the stored
  // configuration.
  selected_gauge_is_gauge_preview_ = true;
}

void GaugeLookCustomizationView::_import_preset(const Json& preset_data) {
  // Checked before the configuration is touched, so a bad preset leaves the stored look as it was.
  // Callers have to catch this; both import methods do and log it.
  if (!preset_data.is_object()) throw std::runtime_error("the preset holds no look");
  if (!gauge_config().exists()) return;
  Json& tab = *gauge_config();
  if (!tab.is_object()) tab = Json::object();
  tab["visual_settings"] = preset_data;
  // Without an editor the stored map is enough: it is loaded when the editor is next opened.
  if (gauge_editor_) gauge_editor_->import_look(preset_data);
}

void GaugeLookCustomizationView::_import_system_preset(long long preset_id) {
  try {
    // A missing catalogue and an unknown id are raised as exceptions so that they end in the same
    // log line as a preset without a look.
    if (!preset_manager_) throw std::runtime_error("no preset catalogue");
    const auto preset = preset_manager_->get_preset_by_id(preset_id);
    if (!preset) throw std::runtime_error("no preset " + std::to_string(preset_id));
    _import_preset(preset->mapping);
  } catch (const std::exception& e) {
    vlog::warning("{}: preset not imported: {}", kind_.log_name.toStdString(), e.what());
  }
}

void GaugeLookCustomizationView::_import_shared_preset(const Json& preset_data) {
  try {
    _import_preset(preset_data);
  } catch (const std::exception& e) {
    vlog::warning("{}: preset not imported: {}", kind_.log_name.toStdString(), e.what());
  }
}

void GaugeLookCustomizationView::_save_preset() {
  Json map;
  if (selected_gauge_is_gauge_preview_ && gauge_editor_) map = gauge_editor_->get_gauge_visual_settings();
  else map = visual_settings();
  BaseGauge* selected = selected_gauge();
  // A selected gauge of a kind without a look (its type was changed in this edit) counts as legacy.
  const bool legacy = selected && kind_.is_own_kind && kind_.is_own_kind(selected) && kind_.legacy_mode &&
                      kind_.legacy_mode(selected);
  // Three cases have nothing to save: no stored look, an empty one, or a selected gauge of this
  // kind that shows its legacy look even though a map exists.
  if (!map.is_object() || map.empty() || legacy) {
    show_message(NO_LOOK_MESSAGE);
    return;
  }
  presets_button_->save_preset(map);
}

void GaugeLookCustomizationView::show_message(const QString& text) {
  QQmlEngine* engine = qmlEngine(this);
  // Without an engine no popup can be built, so the text is shown as a toast.
  if (!engine) {
    toast(text);
    return;
  }
  Dialogs(*engine).ok_popup(QString(), text);
}

}  // namespace velquist
