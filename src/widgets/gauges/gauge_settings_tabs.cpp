/*
 * Mirrors gauge settings between an INI-style parser object, a settings panel and the JSON
 * configuration being edited. When a configuration is assigned, a tab seeds its defaults, overlays
 * the stored options, runs its own on_configured step and only then adds or refreshes the panel.
 * Later panel changes go through store(), which rewrites the tab's entry and then lets the tab
 * derive further entries, such as the channel list. Pictures travel as Base64 PNG text: the bitmap
 * tab encodes them into an option and the preview item decodes such text for drawing. The text
 * values tab has no panel and edits a JSON list of rules in place, beside a list of used keys that
 * must keep the same order.
 */
#include "widgets/gauges/gauge_settings_tabs.h"

#include "settings/system_settings.h"
#include "uix/toast.h"
#include "util/field_filters.h"
#include "util/file_chooser.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/resources.h"
#include "widgets/gauges/thermal_image_gauge.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>

namespace velquist {

namespace {

const QString kGaugeSettingsQml = QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/");

// Gives strings without JSON quotes and null as empty text; other kinds are serialized. A number
// stored in place of a text can so still be loaded as an option or shown as a rule's key.
std::string settings_text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return json::to_wire(v);
}

// A picture may not need more memory than this to decode (a 1 MB file can declare any dimensions).
constexpr qint64 kGaugeImageDecodeBytes = 64LL * 1024 * 1024;

QString too_large_message() { return QStringLiteral("Image size is too large, maximum should be 1MB"); }

}  // namespace

// ---- SettingsPanelTab ----

SettingsPanelTab::SettingsPanelTab(std::string key, std::string section, QString panel_title, std::string panel_file,
                                   OptionDefaults defaults, QQuickItem* parent)
    : BaseGaugeCustomizationView(parent),
      key_(std::move(key)),
      section_(std::move(section)),
      panel_title_(std::move(panel_title)),
      panel_file_(std::move(panel_file)),
      defaults_(std::move(defaults)),
      panel_(new SettingsPanelModel(this)) {
  // The parser holds the defaults from construction on, so config() has values to read before any
  // configuration is assigned.
  config_.adddefaultsection(section_);
  for (const auto& [option, value] : defaults_) config_.setdefault(section_, option, value);
  // A single changed option rewrites the tab's whole entry, so the derived entries are worked out
  // again as well.
  connect(panel_, &SettingsPanelModel::on_config_change, this, [this] { store(); });
}

std::filesystem::path SettingsPanelTab::panel_path() const {
  const std::string base = settings() ? settings()->base_dir() : resource_base();
  return std::filesystem::path(base) / panel_file_;
}

// Builds the entry from scratch out of the parser, so an option that is gone from config_ also
// vanishes from the configuration. Keys beside key_ in the sub-map are left alone. Without a
// configuration it does nothing.
void SettingsPanelTab::store() {
  if (gauge_config().null()) return;
  Json& sub = gauge_config().get();
  // Anything but an object is replaced here, which on_stored() relies on when it writes its
  // "channel" entry beside key_.
  if (!sub.is_object()) sub = Json::object();
  Json stored = Json::object();
  for (const auto& section : config_.sections()) {
    Json options = Json::object();
    for (const auto& [option, value] : config_.items(section)) options[option] = value;
    stored[section] = std::move(options);
  }
  sub[key_] = std::move(stored);
  // Runs last, so the derived entries are computed from the same options that were just stored.
  on_stored();
}

// Handles three stored states: no entry writes the current options at once, an object is overlaid
// on them section by section, and any other kind is ignored. With a null configuration it stops
// before on_configured() and the panel.
void SettingsPanelTab::on_gauge_config() {
  config_.adddefaultsection(section_);
  for (const auto& [option, value] : defaults_) config_.setdefault(section_, option, value);
  if (gauge_config().null()) return;
  const Json& sub = gauge_config().get();
  const Json& stored = json::get_or_null(sub, key_);
  if (stored.is_null()) {
    // store() replaces the entry that stored was looked up from, so stored must not be read after
    // this call.
    store();
  } else if (stored.is_object()) {
    for (auto s = stored.begin(); s != stored.end(); ++s) {
      // A section that is no object is skipped alone; the remaining sections still load.
      if (!s.value().is_object()) continue;
      config_.adddefaultsection(s.key());
      for (auto o = s.value().begin(); o != s.value().end(); ++o) config_.set(s.key(), o.key(), settings_text_of(o.value()));
    }
  }
  // Comes before the panel is added or refreshed, so that options filled in by the tab, such as
  // the bitmap tab's blank picture, are already in config_ by then.
  on_configured();
  // The panel is added once per tab. A later assignment changes config_ in place, and a refresh is
  // enough to show it.
  if (panel_added_) {
    panel_->refresh();
    return;
  }
  panel_added_ = true;
  // The kinds are registered before the items that may name them are read and added.
  register_item_kinds();
  Json items = Json::array();
  // An unreadable definition is logged and leaves a panel without items; the stored options are
  // untouched. As panel_added_ is already set, later assignments don't read the file again.
  try {
    items = SettingsPanelModel::read_items(panel_path());
  } catch (const std::exception& e) {
    vlog::error("{}: cannot read the settings panel: {}", metaObject()->className(), e.what());
  }
  // The panel receives the address of config_, so the parser must remain this same member object
  // for as long as the panel uses it.
  panel_->add_panel(panel_title_, &config_, items);
}

// ---- OverviewCustomizationView ----

const OptionDefaults& OverviewCustomizationView::defaults() {
  // Built on the first call and shared afterwards. The values are text even where they stand for
  // numbers, flags or JSON, because the parser's options are text.
  static const OptionDefaults d = [] {
    OptionDefaults out{{"tire_temp_channel_prefix", "TireTmp"},
                       {"brake_temp_channel_prefix", "BrakeTmp"},
                       {"tire_pressure_channel_prefix", "TPress"}};
    // The three loops give each corner a zone count and two flags, for example tire_zones_lf =
    // "4", brake_temp_lf_en = "0" and tire_press_lf_en = "1".
    for (const char* c : {"lf", "rf", "lr", "rr"}) out.emplace_back(std::string("tire_zones_") + c, "4");
    for (const char* c : {"lf", "rf", "lr", "rr"}) out.emplace_back(std::string("brake_temp_") + c + "_en", "0");
    for (const char* c : {"lf", "rf", "lr", "rr"}) out.emplace_back(std::string("tire_press_") + c + "_en", "1");
    struct Sensor {
      const char* name;
      const char* enabled;
      const char* channel;
      const char* thresholds;
    };
    // Where alert lies below warn, as with 10 and 5 for oil_press, the row sets inverted to true;
    // the rows with alert above warn set it to false. Keep the three values consistent when
    // changing one.
    const Sensor sensors[] = {
        {"engine_temp", "1", "EngineTemp", R"({"warn": 210, "alert": 230, "inverted": false})"},
        {"coolant_press", "0", "CoolantPres", R"({"warn": 10, "alert": 5, "inverted": true})"},
        {"oil_temp", "1", "OilTemp", R"({"warn": 230, "alert": 250, "inverted": false})"},
        {"oil_press", "1", "OilPress", R"({"warn": 10, "alert": 5, "inverted": true})"},
        {"trans_temp", "0", "TransTemp", R"({"warn": 220, "alert": 250, "inverted": false})"},
        {"diff_temp", "0", "DiffTemp", R"({"warn": 220, "alert": 250, "inverted": false})"},
        {"fuel_level", "1", "FuelLevel", R"({"warn": 30, "alert": 10, "inverted": true})"},
        {"heart_rate", "0", "HeartRate", R"({"warn": 100, "alert": 120, "inverted": false})"},
    };
    // Each row expands to three options, so oil_temp yields oil_temp_en, oil_temp_channel and
    // oil_temp_thresholds. The names must match those that overview_channel_list() puts together.
    for (const auto& s : sensors) {
      out.emplace_back(std::string(s.name) + "_en", s.enabled);
      out.emplace_back(std::string(s.name) + "_channel", s.channel);
      out.emplace_back(std::string(s.name) + "_thresholds", s.thresholds);
    }
    return out;
  }();
  return d;
}

OverviewCustomizationView::OverviewCustomizationView(QQuickItem* parent)
    : SettingsPanelTab("overview", SECTION, QStringLiteral("Overview Settings"),
                       "tavrin/uix/gauge/overview/overview_settings.json", defaults(), parent) {}

void OverviewCustomizationView::register_item_kinds() {
  SettingsPanelModel::register_item_kind("warn_alert_editor", kGaugeSettingsQml + "SettingOverviewThreshold.qml");
  SettingsPanelModel::register_item_kind("spin_editor", kGaugeSettingsQml + "SpinValueSetting.qml");
}

// Recomputes the list after every store, so switching a sensor on or renaming a prefix takes
// effect in "channel" at once. store() has made the sub-map an object before this runs.
void OverviewCustomizationView::on_stored() {
  Json list = Json::array();
  for (const auto& name : overview_channel_list(config())) list.push_back(name);
  gauge_config().get()["channel"] = std::move(list);
}

// Collects sensors, then tyre pressures, brake temperatures and tyre zones. The defaults give 24
// names: EngineTemp, OilTemp, OilPress and FuelLevel, four pressures from TPressLF to TPressRR, no
// brakes, and 16 zones from TireTmpLF1 to TireTmpRR4. A channel chosen for two enabled sensors
// appears twice.
std::vector<std::string> overview_channel_list(const EnhancedConfigParser& config) {
  const std::string s = OverviewCustomizationView::SECTION;
  // A missing section or option reads as empty text, which below counts as switched off or as no
  // zones.
  auto opt = [&](const std::string& option) {
    try {
      return config.get_optional(s, option).value_or(std::string());
    } catch (const NoSectionError&) {
      return std::string();
    }
  };
  std::vector<std::string> out;
  // This order decides the order of the result and differs from the defaults table, where
  // diff_temp stands before fuel_level.
  for (const char* sensor :
       {"engine_temp", "coolant_press", "oil_temp", "oil_press", "trans_temp", "fuel_level", "heart_rate", "diff_temp"}) {
    if (opt(std::string(sensor) + "_en") == "1") out.push_back(opt(std::string(sensor) + "_channel"));
  }
  const std::pair<const char*, const char*> corners[] = {{"lf", "LF"}, {"rf", "RF"}, {"lr", "LR"}, {"rr", "RR"}};
  for (const auto& [lower, upper] : corners) {
    if (opt(std::string("tire_press_") + lower + "_en") == "1") out.push_back(opt("tire_pressure_channel_prefix") + upper);
  }
  for (const auto& [lower, upper] : corners) {
    if (opt(std::string("brake_temp_") + lower + "_en") == "1") out.push_back(opt("brake_temp_channel_prefix") + upper);
  }
  for (const auto& [lower, upper] : corners) {
    // "None" (or anything that is no count) means the tyre has no zones.
    const long long zones = EnhancedConfigParser::parse_int(opt(std::string("tire_zones_") + lower)).value_or(0);
    // Zone names count from 1. The cap bounds the list for a huge stored number: "1000" adds 64
    // names, while zero or a negative count adds none.
    for (long long z = 1; z <= std::min(zones, 64LL); ++z) {
      out.push_back(opt("tire_temp_channel_prefix") + upper + std::to_string(z));
    }
  }
  return out;
}

// ---- VideoCustomizationView ----

VideoCustomizationView::VideoCustomizationView(QQuickItem* parent)
    : SettingsPanelTab("video", SECTION, QStringLiteral("Camera video settings"),
                       "tavrin/uix/gauge/video/video_settings.json",
                       OptionDefaults{{"current camera", "Camera 1"}, {"zoom_to_fill", "0"}}, parent) {}

// ---- ThermalImageCustomizationView ----

namespace {

// channel_overrides is itself a JSON object kept as option text, here with a range of 0 to 255.
OptionDefaults thermal_defaults() {
  return {{"thermalimage_prefix", "Therm"},
          {"rows", "1"},
          {"cols", "1"},
          {"pixels_per_channel", "1"},
          {"channel_overrides", R"({"min_value": 0, "max_value": 255})"},
          {"thermal_scale_enabled", "1"}};
}

}  // namespace

ThermalImageCustomizationView::ThermalImageCustomizationView(QQuickItem* parent)
    : SettingsPanelTab("thermalimage", SECTION, QStringLiteral("Thermal Image Settings"),
                       "tavrin/uix/gauge/thermalimage/thermalimage_settings.json", thermal_defaults(), parent) {
  // The editor wires the events after construction: ask for the channels on the next frame.
  frame_clock().next_frame(lifeline_.guard([this](double) {
    // The answer arrives through a callback, so available_channels_ stays empty until then. Both
    // callbacks capture this and may run later, which is why each is wrapped by lifeline_.
    on_request_available_channels(lifeline_.guard([this](const ChannelMetaList& c) { available_channels_ = c; }));
  }));
}

void ThermalImageCustomizationView::register_item_kinds() {
  SettingsPanelModel::register_item_kind("spin_editor", kGaugeSettingsQml + "SpinValueSetting.qml");
  SettingsPanelModel::register_item_kind("channel_override_editor", kGaugeSettingsQml + "ChannelOverrideSetting.qml");
}

// Names the channels by prefix and a number from 1: with the prefix "Therm" and a count of 16 the
// list runs from Therm1 to Therm16.
void ThermalImageCustomizationView::on_stored() {
  // "None", a missing option and text that is no whole number count as 1. Zero and negative
  // numbers are passed on as they are.
  auto count_of = [&](const char* key) -> long long {
    const std::string t = config().get_optional(SECTION, key).value_or("");
    if (t == "None") return 1;
    return EnhancedConfigParser::parse_int(t).value_or(1);
  };
  const std::string prefix = config().get_optional(SECTION, "thermalimage_prefix").value_or("");
  // The cap keeps large typed counts from filling the configuration with names; a count below 1
  // leaves an empty list.
  const long long n = std::min<long long>(thermal::channel_count(count_of("rows"), count_of("cols"),
                                                                 count_of("pixels_per_channel")), 100000);
  Json list = Json::array();
  for (long long i = 1; i <= n; ++i) list.push_back(prefix + std::to_string(i));
  gauge_config().get()["channel"] = std::move(list);
}

// ---- pictures ----

std::string encode_gauge_image(const QImage& image) {
  if (image.width() < 1 || image.height() < 1) return {};
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  // The test includes the limits themselves. As at least one side has reached its limit here,
  // fitting into the box never enlarges: 4000 x 3000 becomes 960 x 720, and 1280 x 100 keeps its
  // size.
  if (rgba.width() >= kGaugeImageMaxWidth || rgba.height() >= kGaugeImageMaxHeight) {
    rgba = rgba.scaled(QSize(kGaugeImageMaxWidth, kGaugeImageMaxHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // A conversion or scaling that failed gives a null image, whose sides are 0, and ends as empty
  // text.
  if (rgba.width() < 1 || rgba.height() < 1) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!rgba.save(&buffer, "PNG")) return {};
  return png.toBase64().toStdString();
}

// The checks run from cheap to costly: name, file size, declared dimensions, then decoding. A
// refusal sets error and leaves encoded empty.
GaugeImageImport import_gauge_image(const QString& path) {
  GaugeImageImport out;
  // Without a dot, lastIndexOf gives -1 and the whole path would count as the extension, so a file
  // named just "png" would pass; the contains('.') test below rules that out.
  const QString extension = path.mid(path.lastIndexOf('.') + 1).toLower();
  if (!path.contains('.') || (extension != "png" && extension != "jpg" && extension != "jpeg")) {
    out.error = QStringLiteral("Please select a png/jpg/jpeg file");
    return out;
  }
  const QFileInfo info(path);
  // A file of exactly the limit is accepted. A file that doesn't exist has size 0, passes here and
  // is refused when reading fails.
  if (info.size() > kGaugeImageMaxBytes) {
    out.error = too_large_message();
    return out;
  }
  QImageReader reader(path);
  // size() asks for the dimensions without decoding the pixels and is invalid when they can't be
  // told, in which case read() decides. At 4 bytes a pixel, 4096 x 4096 is exactly the 64 MB
  // allowed and 4097 x 4096 is refused. The product is taken in 64 bits, as 30000 x 30000 x 4
  // would overflow an int.
  const QSize declared = reader.size();
  // The declared size decides before any pixel memory is taken: this is the decoder's allocation limit.
  if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > kGaugeImageDecodeBytes) {
    vlog::warning("BitmapCustomizationView: {} declares {}x{} pixels", path.toStdString(), declared.width(),
                  declared.height());
    out.error = too_large_message();
    return out;
  }
  const QImage image = reader.read();
  // Content that can't be decoded gets the same message as a wrong extension, for example a text
  // file renamed to .png; the log holds the actual reason.
  if (image.isNull()) {
    vlog::warning("BitmapCustomizationView: cannot read {}: {}", path.toStdString(), reader.errorString().toStdString());
    out.error = QStringLiteral("Please select a png/jpg/jpeg file");
    return out;
  }
  out.encoded = encode_gauge_image(image);
  return out;
}

// ---- BitmapCustomizationView ----

BitmapCustomizationView::BitmapCustomizationView(QQuickItem* parent)
    : SettingsPanelTab("bitmap", SECTION, QString(), "tavrin/uix/gauge/bitmap/bitmap_settings.json",
                       OptionDefaults{{"keep_aspect_ratio", "1"}, {"encoded_gauge_image", ""}, {"encoded_preview_image", ""}},
                       parent) {}

// The cast is there because config() is a non-const accessor; the option is only read.
QString BitmapCustomizationView::encoded_image() const {
  return QString::fromStdString(
      const_cast<BitmapCustomizationView*>(this)->config().get_optional(SECTION, "encoded_gauge_image").value_or(""));
}

// The parser is set first because store() copies from it, and the signal comes last because its
// listeners read encoded_image() again.
void BitmapCustomizationView::set_encoded(const std::string& encoded) {
  config().set(SECTION, "encoded_gauge_image", encoded);
  store();
  emit encoded_imageChanged();
}

// Puts the blank picture into a configuration that has none, so a new bitmap gauge gets one
// stored. If the blank file can't be read, the option stays empty and the next assignment tries
// again. With a picture present only the signal is needed, as config_ was just reloaded.
void BitmapCustomizationView::on_configured() {
  if (config().get(SECTION, "encoded_gauge_image").empty()) {
    const std::string base = settings() ? settings()->base_dir() : resource_base();
    const QString blank = QString::fromStdString((std::filesystem::path(base) / BLANK_IMAGE).string());
    QImageReader reader(blank);
    const QImage image = reader.read();
    if (image.isNull()) vlog::error("BitmapCustomizationView: cannot read the blank image {}", blank.toStdString());
    set_encoded(encode_gauge_image(image));
  } else {
    emit encoded_imageChanged();
  }
}

// Starts in the folder of the last successful import, or in the user's pictures folder when none
// is remembered.
void BitmapCustomizationView::select_image() {
  QString start;
  if (settings()) start = QString::fromStdString(settings()->userPrefs().get_pref("preferences", "import_image_dir", ""));
  if (start.isEmpty()) start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  open_file_browser(QStringLiteral("Select Image"), false, start,
                    FileFilters{FileFilter::make_group(QStringLiteral("image"), {"*.png", "*.jpg", "*.jpeg"})},
                    lifeline_.guard([this](const QStringList& paths, bool) {
                      // An empty list changes nothing; of several paths only the first is taken.
                      if (!paths.isEmpty()) import_file(paths.front());
                    }));
}

void BitmapCustomizationView::import_file(const QString& path) {
  if (path.isEmpty()) return;
  // A refusal returns before anything is changed, so the previous picture, file name and
  // remembered folder remain.
  const GaugeImageImport result = import_gauge_image(path);
  if (!result.error.isEmpty()) {
    toast(result.error);
    return;
  }
  const QFileInfo info(path);
  file_name_ = info.fileName();
  emit file_nameChanged();
  set_encoded(result.encoded);
  if (settings()) settings()->userPrefs().set_pref("preferences", "import_image_dir", info.absolutePath().toStdString());
}

// ---- GaugeImagePreview ----

GaugeImagePreview::GaugeImagePreview(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // fitted() depends on the item's size, so a resize must repaint even though the picture is the
  // same.
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GaugeImagePreview::set_encoded(const QString& e) {
  if (e == encoded_) return;
  encoded_ = e;
  // The old picture is dropped first, so text that can't be decoded shows nothing instead of the
  // previous picture.
  image_ = QImage();
  if (!e.isEmpty()) {
    QByteArray png = QByteArray::fromBase64(e.toLatin1());
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    const QSize declared = reader.size();
    // Stricter than the import: text whose dimensions can't be told is not decoded either.
    if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 <= kGaugeImageDecodeBytes) {
      image_ = reader.read();
    }
  }
  emit encodedChanged();
  update();
}

QImage GaugeImagePreview::fitted() const {
  if (image_.isNull() || width() < 1 || height() < 1) return {};
  QSize target = image_.size().scaled(QSize(int(width()), int(height())), Qt::KeepAspectRatio);
  // Only shrinks. A 200 x 200 picture in a 400 x 300 item has a target of 300 x 300 and is
  // returned unscaled, while 1280 x 720 in 640 x 640 becomes 640 x 360.
  if (target.width() >= image_.width()) return image_;
  return image_.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void GaugeImagePreview::paint(QPainter* painter) {
  const QImage img = fitted();
  if (img.isNull()) return;
  // Centres the picture: 200 x 200 in a 400 x 300 item starts at (100, 50).
  const QPointF origin((width() - img.width()) / 2.0, (height() - img.height()) / 2.0);
  painter->drawImage(origin, img);
}

// ---- DigitalGaugeTextValues ----

DigitalGaugeTextValues::DigitalGaugeTextValues(QQuickItem* parent) : BaseGaugeCustomizationView(parent) {}

// Creates the list when it is missing or no array, so it is for the editing calls; rows() reads
// without creating. Callers check gauge_config().null() first, and the reference points into the
// configuration.
Json& DigitalGaugeTextValues::rules() {
  Json& sub = gauge_config().get();
  if (!sub.is_object()) sub = Json::object();
  Json& list = sub["comparison_rules"];
  if (!list.is_array()) list = Json::array();
  return list;
}

// Rebuilds used_keys_ in row order. Entry i must belong to rule i, as remove_rule() and edit_key()
// address both lists with one row number.
void DigitalGaugeTextValues::on_gauge_config() {
  used_keys_.clear();
  // Read only: the list is written when a rule is added.
  for (const auto& row : rows()) used_keys_ << row.toMap()["key"].toString();
  emit rowsChanged();
}

QVariantList DigitalGaugeTextValues::rows() const {
  QVariantList out;
  if (gauge_config().null() || !gauge_config().exists()) return out;
  const Json& list = json::get_or_null(gauge_config().get(), "comparison_rules");
  if (!list.is_array()) return out;
  // A rule without a key or value still gives a row with empty text, which keeps row numbers equal
  // to list positions.
  for (const auto& rule : list) {
    out << QVariantMap{{"key", QString::fromStdString(settings_text_of(json::get_or_null(rule, "key")))},
                       {"value", QString::fromStdString(settings_text_of(json::get_or_null(rule, "value")))}};
  }
  return out;
}

namespace {
// A rule's value as its field reads it, written with the point ("12,5" typed on a decimal-comma desktop is
// the value 12.5); other text as it is.
QString digital_rule_key(const QString& typed) {
  const fields::NumberReading r = fields::read_number(typed, true);
  return r.value ? r.text : typed;
}
}  // namespace

bool DigitalGaugeTextValues::add_rule(const QString& typed_key, const QString& text) {
  // The key is normalized before the duplicate test, so two spellings of one number that
  // read_number writes alike are found to be the same.
  const QString key = digital_rule_key(typed_key);
  if (key.isEmpty() || text.isEmpty() || gauge_config().null()) return false;
  if (used_keys_.contains(key)) {
    toast(QString::fromLatin1(DUPLICATE_MESSAGE));
    return false;
  }
  rules().push_back(Json{{"comparator", "="}, {"key", key.toStdString()}, {"value", text.toStdString()}});
  used_keys_ << key;
  emit rowsChanged();
  return true;
}

void DigitalGaugeTextValues::remove_rule(int row) {
  if (gauge_config().null()) return;
  Json& list = rules();
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  // Both lists lose the same position, which keeps them aligned. The rows behind it move up by
  // one, so the views are told.
  list.erase(list.begin() + row);
  used_keys_.removeAt(row);
  emit rowsChanged();
}

bool DigitalGaugeTextValues::edit_key(int row, const QString& typed_key) {
  const QString key = digital_rule_key(typed_key);
  if (key.isEmpty() || gauge_config().null()) return false;
  Json& list = rules();
  if (row < 0 || row >= static_cast<int>(list.size()) || row >= used_keys_.size()) return false;
  // Tested before the duplicate check, where the row's own unchanged key would be found and
  // refused with a toast.
  if (used_keys_[row] == key) return false;
  if (used_keys_.contains(key)) {
    toast(QString::fromLatin1(DUPLICATE_MESSAGE));
    emit rowsChanged();  // the row shows its key again
    return false;
  }
  // The row shows the typed text already; announcing the rows would rebuild it under the typing user.
  list[row]["key"] = key.toStdString();
  used_keys_[row] = key;
  return true;
}

// Like edit_key(), a successful edit sends no rowsChanged, so the row being typed in is not
// rebuilt.
bool DigitalGaugeTextValues::edit_text(int row, const QString& text) {
  if (text.isEmpty() || gauge_config().null()) return false;
  Json& list = rules();
  if (row < 0 || row >= static_cast<int>(list.size())) return false;
  list[row]["value"] = text.toStdString();
  return true;
}

}  // namespace velquist
