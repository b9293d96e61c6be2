#pragma once
// The look editors of the styled gauges (analog, digital, linear): what every kind shares.
//
// A kind's "Settings" tab (a GaugeLookCustomizationView) shows two buttons: one opens the kind's
// full-screen editor, the other is the PRESETS button. The look is one flat map, "visual_settings", in the
// tab's sub-map; without it the gauge draws its legacy look. The editor (a BaseGaugeEditor) edits a preview
// gauge; the map is read from the preview's state when the user saves. The editor and its dialog are built
// once per kind and kept in the widget cache, shared by every tab view of the kind; the save callback
// points at the tab view that opened the editor last and is cleared when that view goes.
//
// A kind supplies a GaugeLookKind (names, keys) and a BaseGaugeEditor subclass that knows its preview.
// GUI thread only.
#include "channel/channel_meta.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "widgets/gauges/gauge_editor_view.h"

#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

class BaseGauge;
class PresetManager;
class PresetsButton;
class SystemSettings;
namespace vantri {
class VantriAPI;
}

// What tells one kind of look editor from another.
struct GaugeLookKind {
  QString friendly;          // "Analog Gauge"; the button text and the dialog title are "<friendly> Editor"
  QString mapping_type;      // the presets' mapping type, "analog_gauge"
  std::string cache_key;     // the editor's widget-cache key, "analog_gauge_editor_popup"
  QString editor_qml;        // the editor's QML file in the gauges folder, "AnalogGaugeEditor.qml"
  QString log_name;          // "AnalogGaugeEditor"
  std::vector<std::string> keys;          // the look map's keys, in the order the editor writes them
  std::vector<std::string> encoded_keys;  // picture and font entries (Base64 of the Base64 of the file)
  // Whether a gauge is of this kind, and whether such a gauge shows its legacy look.
  std::function<bool(const BaseGauge*)> is_own_kind;
  std::function<bool(const BaseGauge*)> legacy_mode;

  QString title() const { return friendly + QStringLiteral(" Editor"); }
  bool is_encoded(const std::string& key) const;
};

// What the tab views need of the application: the preset catalogue, the cloud client and the login.
struct GaugeLookServices {
  PresetManager* preset_manager = nullptr;
  std::function<std::shared_ptr<vantri::VantriAPI>()> vantri;
  std::function<void()> login;
};
// Set by the application at start (and cleared when it goes); tab views take them at construction.
void set_gauge_look_services(GaugeLookServices services);
const GaugeLookServices& gauge_look_services();

// Base64 text of raw bytes, and back.
std::string base64_text(const std::string& bytes);
std::string from_base64_text(const std::string& text);

// The full-screen editor of one kind. The preview gauge is a child the subclass owns.
class BaseGaugeEditor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the look editors")
  Q_PROPERTY(QQuickItem* preview READ preview_item CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool show_grid READ show_grid WRITE set_show_grid NOTIFY show_gridChanged)
  // The preview's look without its picture and font entries (QML controls bind to it).
  Q_PROPERTY(QVariantMap look READ qml_look NOTIFY lookChanged)
  Q_PROPERTY(bool legacy_mode READ preview_legacy_mode NOTIFY lookChanged)
  // True while the controls catch up with a changed look: a control clamped to a range that changed
  // before its value writes nothing then.
  Q_PROPERTY(bool syncing READ syncing NOTIFY lookChanged)
  // The file selectors' paths by target (a picture key of the look, or "font").
  Q_PROPERTY(QVariantMap file_paths READ file_paths NOTIFY file_pathsChanged)
  // The test rows: the preview's size as a share of the preview area (x alone for a square preview).
  Q_PROPERTY(double scale_x READ scale_x WRITE set_scale_x NOTIFY scaleChanged)
  Q_PROPERTY(double scale_y READ scale_y WRITE set_scale_y NOTIFY scaleChanged)
  Q_PROPERTY(double test_min READ test_min WRITE set_test_min NOTIFY test_rangeChanged)
  Q_PROPERTY(double test_max READ test_max WRITE set_test_max NOTIFY test_rangeChanged)
  Q_PROPERTY(double test_value READ test_value WRITE set_test_value NOTIFY test_valueChanged)
  Q_PROPERTY(QString test_value_text READ test_value_text NOTIFY test_valueChanged)
  Q_PROPERTY(int precision READ precision WRITE _set_preview_precision NOTIFY test_valueChanged)
  Q_PROPERTY(int lap_count READ lap_count WRITE _simulate_active_laps NOTIFY lap_countChanged)

 public:
  static constexpr double MAX_FILE_SIZE = 2;  // MB of 1,048,576 bytes
  static constexpr int THUMBNAIL_WIDTH = 1000;
  static constexpr int THUMBNAIL_HEIGHT = 1000;
  static QSize thumbnail_size() { return {THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT}; }
  static constexpr int MAX_LAPS = 4;
  static constexpr double TEST_BOUND = 10000;  // the test range fields' outer bounds
  static inline const QString FONT_TARGET = QStringLiteral("font");

  BaseGaugeEditor(GaugeLookKind kind, QQuickItem* parent);
  ~BaseGaugeEditor() override;

  const GaugeLookKind& kind() const { return kind_; }
  QString title() const { return kind_.title(); }
  SystemSettings* settings() const { return settings_; }
  virtual void set_settings(SystemSettings* settings);
  bool show_grid() const { return show_grid_; }
  void set_show_grid(bool show);

  // Called when the dialog is left through SAVE (true) or CANCEL (false); set by the tab view.
  std::function<void(bool save)> popup_save_callback;
  // The tab view the callback belongs to (it clears the callback when it goes).
  const QObject* popup_save_owner = nullptr;
  // The imported font: [MD5 hex, Base64 of the bytes], both empty when none.
  std::pair<std::string, std::string> font_data;

  // ---- the preview (the kind's part) ----
  virtual BaseGauge* preview() const = 0;
  QQuickItem* preview_item() const;
  // The preview's look as its properties hold it: picture and font entries hold the Base64 of the file.
  virtual Json preview_look() const = 0;
  // Sets each key of a look map (picture and font entries encoded twice) on the preview.
  virtual void load_preview_look(const Json& map) = 0;
  virtual bool preview_legacy_mode() const = 0;
  // Setting true (even when already true) loads the legacy look.
  virtual void set_preview_legacy_mode(bool legacy) = 0;
  virtual Json legacy_mode_visual_settings() const = 0;
  // Whether a gauge is of this editor's kind.
  bool is_own_kind(const BaseGauge* gauge) const { return gauge && kind_.is_own_kind && kind_.is_own_kind(gauge); }
  // The channel's range (kinds that draw a scale), precision, name, unit and formatter.
  virtual void apply_channel_meta(const ChannelMeta& meta) = 0;

  // ---- the map ----
  // The preview's look as a map: the kind's keys in order, pictures and font encoded, plain JSON values.
  Json get_gauge_visual_settings() const;
  // One property of the preview (as the preview holds it); null for a key it lacks.
  Json preview_property(const std::string& key) const;
  // Sets one property; a picture or font value is the Base64 of the file (encoded once more here).
  void set_preview_property(const std::string& key, const Json& value);
  Q_INVOKABLE void set_look_value(const QString& key, const QVariant& value);
  // Replaces item `index` of a list property; `sub` >= 0 replaces item sub of that item instead.
  Q_INVOKABLE void set_look_item(const QString& key, int index, const QVariant& value, int sub = -1);
  QVariantMap qml_look() const;
  bool syncing() const { return syncing_; }

  // ---- the flows ----
  // Restore: asks first unless skip_confirmation; then resets the editor's own state and, when asked,
  // puts the preview back on its legacy look.
  Q_INVOKABLE void restore_editor_settings(bool skip_confirmation = false, bool restore_gauge_preview = false);
  // The dialog's buttons.
  Q_INVOKABLE void do_save_callback(bool save);
  // Loads the editor for a configuration: `look` is the stored map (empty or null when none),
  // `selected` the gauge being customised (none when one is being added).
  void load_look(const Json& look, const BaseGauge* selected, const std::optional<ChannelMeta>& meta);
  // A preset imported while the editor exists: the preview leaves the legacy look and shows the map.
  void import_look(const Json& map);

  // ---- pictures and fonts ----
  // Opens the file chooser for a picture target (a picture key of the look).
  Q_INVOKABLE void _select_image(const QString& target);
  Q_INVOKABLE void _select_font();
  // A chosen picture file: checked by type and size (toast when too large); an accepted one becomes the
  // target's path and the preview's picture. An empty path does nothing.
  void import_image_file(const QString& target, const QString& path);
  // A chosen font file: checked by type; an accepted one becomes the font path and is loaded.
  void import_font_file(const QString& path);
  // The picture shrunk to fit THUMBNAIL_SIZE, as Base64 of a PNG; empty when it cannot be read (the
  // decoder's allocation limit applies).
  static std::string _create_encoded_image(const QString& path);
  // Reads the font; on failure puts the previous font back, clears the font path and shows a toast.
  virtual void _load_font_data(const QString& path);
  // The folder the chooser starts in ("image" or "font"), and remembering the folder of a chosen file.
  QString _get_import_file_path(const QString& kind) const;
  void _set_import_file_path(const QString& kind, const QString& path);
  QVariantMap file_paths() const { return file_paths_; }
  QString file_path(const QString& target) const { return file_paths_.value(target).toString(); }
  // A selector's path; a non-empty one is loaded into the preview (pictures, the font).
  Q_INVOKABLE void set_file_path(const QString& target, const QString& path);
  // A built-in texture (Base64 PNG) as the target picture; clears the target's imported file.
  Q_INVOKABLE void set_texture(const QString& target, const QString& encoded_png);

  // ---- test rows ----
  double scale_x() const { return scale_x_; }
  double scale_y() const { return scale_y_; }
  void set_scale_x(double s);
  void set_scale_y(double s);
  virtual double test_min() const = 0;
  virtual double test_max() const = 0;
  virtual void set_test_range(double min, double max) = 0;
  void set_test_min(double v);
  void set_test_max(double v);
  double test_value() const { return test_value_; }
  void set_test_value(double v);
  virtual QString test_value_text() const;
  int precision() const;
  Q_INVOKABLE virtual void _set_preview_precision(int precision);
  int lap_count() const { return last_lap_count_; }
  Q_INVOKABLE virtual void _simulate_active_laps(int count) = 0;

  // A slider's range [lo, hi] with hi never below lo (formulas can cross with extreme looks).
  static QVariantList bounded_range(double lo, double hi);

 signals:
  void show_gridChanged();
  void lookChanged();
  void file_pathsChanged();
  void scaleChanged();
  void test_rangeChanged();
  void test_valueChanged();
  void lap_countChanged();
  // The dialog should close although no tab view takes the result.
  void close_requested();

 protected:
  // Kind hooks.
  virtual void on_restore() {}
  virtual void before_save_callback() {}
  virtual void after_look_loaded() {}
  // The test value reached the preview (kinds push it to their laps or elements).
  virtual void apply_test_value(double value) = 0;
  // The font the preview draws its markers with (kinds with a font import).
  virtual QString preview_font_name() const { return {}; }
  virtual void set_preview_font_name(const QString& name) { (void)name; }
  void notify_look();
  void set_lap_count(int count);

 private:
  void do_restore(bool restore_gauge_preview);
  bool check_import_type(const QString& path, const QStringList& types) const;

  GaugeLookKind kind_;
  SystemSettings* settings_ = nullptr;
  bool show_grid_ = true;
  bool syncing_ = false;
  mutable std::optional<QVariantMap> qml_look_;  // built once per change: every control reads it
  QVariantMap file_paths_;
  double scale_x_ = 1;
  double scale_y_ = 1;
  double test_value_ = 0;
  int last_lap_count_ = 0;
  Lifeline lifeline_;
};

// The editor cache entry: the dialog and the editor of one kind, kept until the process ends.
class GaugeLookEditorEntry : public QObject {
  Q_OBJECT
 public:
  GaugeLookEditorEntry(QObject* dialog, BaseGaugeEditor* editor);
  ~GaugeLookEditorEntry() override;
  QObject* dialog() const { return dialog_; }
  BaseGaugeEditor* editor() const { return editor_; }

 private:
  QPointer<QObject> dialog_;
  QPointer<BaseGaugeEditor> editor_;
};

// The "Settings" tab of a styled gauge.
class GaugeLookCustomizationView : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the look tab views")
  Q_PROPERTY(QString editor_button_text READ editor_button_text CONSTANT)
  Q_PROPERTY(velquist::PresetsButton* presets_button READ presets_button CONSTANT)

 public:
  static constexpr double EDITOR_BUILD_DELAY = 0.25;  // s from the dialog's "Loading..." to the editor
  static inline const QString NO_LOOK_MESSAGE =
      QStringLiteral("Please customize the gauge or import a preset before saving this gauge");

  GaugeLookCustomizationView(GaugeLookKind kind, QQuickItem* parent);
  ~GaugeLookCustomizationView() override;

  const GaugeLookKind& kind() const { return kind_; }
  QString editor_button_text() const { return kind_.title(); }
  QString mapping_type() const { return kind_.mapping_type; }
  PresetsButton* presets_button() const { return presets_button_; }
  PresetManager* preset_manager() const { return preset_manager_; }
  BaseGaugeEditor* gauge_editor() const { return gauge_editor_; }
  QObject* gauge_editor_dialog() const { return gauge_editor_dialog_; }
  bool selected_gauge_is_gauge_preview() const { return selected_gauge_is_gauge_preview_; }
  // The tab's stored look (null when there is none).
  Json visual_settings() const;

  Q_INVOKABLE void _open_gauge_editor();
  void _save_gauge_config(bool save);
  void _update_selected_gauge(BaseGauge* preview);
  void _load_gauge_editor_settings();
  void _import_preset(const Json& preset_data);
  void _import_system_preset(long long preset_id);
  void _import_shared_preset(const Json& preset_data);
  void _save_preset();

 protected:
  void on_gauge_config() override;
  void on_settings() override;
  void on_selected_gauge() override;

 private:
  void _set_editor_dialog_and_content_from_cache();
  void _initialize_editor_dialog();
  void _complete_editor_dialog_initialization();
  void point_editor_here();
  void update_presets_source();
  void show_message(const QString& text);

  GaugeLookKind kind_;
  PresetManager* preset_manager_ = nullptr;
  PresetsButton* presets_button_ = nullptr;
  QPointer<BaseGaugeEditor> gauge_editor_;
  QPointer<QObject> gauge_editor_dialog_;
  bool selected_gauge_is_gauge_preview_ = false;
  bool building_ = false;  // the editor is being built (its dialog shows "Loading...")
  Lifeline lifeline_;
};

}  // namespace velquist
