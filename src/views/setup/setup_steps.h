#pragma once
// The step screens of the setup wizard: the information steps, device, connection, preset, tracks,
// streaming key and cellular service. Each is an InfoView; QML draws it (`qml()`). GUI thread only.
#include "config/capabilities.h"
#include "presets/preset.h"
#include "util/json.h"
#include "views/configuration/lgx/cell_settings_view.h"
#include "views/setup/info_view.h"

#include <QStringList>
#include <QVariantList>

#include <memory>
#include <string>
#include <vector>

namespace velquist {

class SystemPresetsView;
class TrackCollectionScreen;

// The information steps: a picture and a paragraph, NEXT enabled and pulsing once entered.
class InfoStepView : public InfoView {
  Q_OBJECT
 public:
  InfoStepView(std::string key, std::string background, QString text, QObject* parent = nullptr);
  void on_enter() override { set_next(true, true); }
};

class SelectDeviceView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QVariantList devices READ devices CONSTANT)  // {key, name, image}
 public:
  explicit SelectDeviceView(QObject* parent = nullptr);
  QString qml() const override { return QStringLiteral("SelectDeviceView.qml"); }
  QVariantList devices() const;
  Q_INVOKABLE void select_device(const QString& key);
};

class SelectConnectionView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QStringList connection_types READ connection_types NOTIFY state_changed)
  Q_PROPERTY(QString connection_type READ connection_type NOTIFY state_changed)
  Q_PROPERTY(QString help_text READ help_text NOTIFY state_changed)
  Q_PROPERTY(QString status_note READ status_note NOTIFY state_changed)
  Q_PROPERTY(bool connected READ connected NOTIFY state_changed)
  Q_PROPERTY(QString picture READ picture NOTIFY state_changed)
 public:
  static constexpr double CONNECTION_CHECK_INTERVAL = 0.5;
  static constexpr double CHANGE_CONNECTION_DELAY = 2.0;

  explicit SelectConnectionView(bool android, QObject* parent = nullptr);
  QString qml() const override { return QStringLiteral("SelectConnectionView.qml"); }
  QStringList connection_types() const { return types_; }
  QString connection_type() const { return type_; }
  QString help_text() const { return help_; }
  QString status_note() const { return status_; }
  bool connected() const { return connected_; }
  QString picture() const;
  Q_INVOKABLE void on_connection_type(const QString& type);
  void on_leave() override;

 signals:
  void state_changed();

 protected:
  void on_vq_api() override;
  void on_setup_config() override;

 private:
  void check_connection();
  void refresh_notes();

  bool android_;
  bool active_ = true;
  QStringList types_;
  QString type_;
  QString help_;
  QString status_;
  bool connected_ = false;
  std::string model_;
};

class SelectPresetView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QObject* presets_view READ presets_view CONSTANT)
 public:
  static inline const QString LATER = QStringLiteral("You can configure presets later under Setup");
  static inline const QString APPLY_TITLE = QStringLiteral("Apply Preset");
  static inline const QString APPLY_CANCEL = QStringLiteral("CANCEL");
  explicit SelectPresetView(QObject* parent = nullptr);
  ~SelectPresetView() override;
  QString qml() const override { return QStringLiteral("SelectPresetView.qml"); }
  QObject* presets_view() const;
  void select_next() override;
  // Asks whether to apply the preset; only OK changes the configuration and writes it.
  void on_preset_selected(long long mapping_id);
  // The question: the preset's settings of those sections (document keys) replace the logger's, the others
  // stay.
  static QString apply_text(const std::string& preset_name, const std::vector<std::string>& sections);

 protected:
  void on_setup_config() override;

 private:
  void apply_preset(const Preset& preset);

  std::unique_ptr<SystemPresetsView> presets_;
  bool preset_applied_ = false;
};

class SelectTracksView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QObject* track_editor READ track_editor CONSTANT)
 public:
  static inline const QString LATER = QStringLiteral("You can customize tracks later under Setup");
  explicit SelectTracksView(QObject* parent = nullptr);
  ~SelectTracksView() override;
  QString qml() const override { return QStringLiteral("SelectTracksView.qml"); }
  QObject* track_editor() const;
  void select_next() override;

 protected:
  void on_setup_config() override;

 private:
  std::unique_ptr<TrackCollectionScreen> editor_;
  bool tracks_changed_ = false;
};

class VantriSetupView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QString device_id READ device_id WRITE set_device_id NOTIFY device_id_changed)
  // The most characters a key holds; the field takes no more.
  Q_PROPERTY(int key_max_chars READ key_max_chars CONSTANT)
 public:
  static inline const QString LATER = QStringLiteral("You can set your Streaming Key later under Setup");
  // Shown in place of the sign-up link when no cloud address is set (the login dialog's words).
  static constexpr const char* NO_CLOUD_SIGN_UP = "No cloud address is set: sign-up is not available";
  explicit VantriSetupView(bool ios, QObject* parent = nullptr);
  QString qml() const override { return QStringLiteral("VantriSetupView.qml"); }
  QString device_id() const { return device_id_; }
  void set_device_id(const QString& text);
  static int key_max_chars() { return int(STREAMING_KEY_MAX); }
  void select_next() override;
  void on_info_ref(const QString& ref) override;

 signals:
  void device_id_changed();

 protected:
  void on_setup_config() override;

 private:
  bool ios_;
  QString device_id_;
};

class CellServiceView : public InfoView {
  Q_OBJECT
  Q_PROPERTY(QObject* cell_settings READ cell_settings CONSTANT)
 public:
  explicit CellServiceView(QObject* parent = nullptr);
  QString qml() const override { return QStringLiteral("CellServiceView.qml"); }
  QObject* cell_settings() { return &panel_; }
  void select_next() override;

 protected:
  void on_base_dir() override;
  void on_vq_config() override;
  void on_setup_config() override;

 private:
  CellSettingsView panel_;
};

// Marks stale the sections of those document keys (every section by default) that the logger of the
// configuration has (by its capabilities), so a write does not send a section the logger lacks. The
// other sections' flags stay as they are.
void mark_logger_sections_stale(LgxConfig& config, const std::vector<std::string>& keys = LgxConfig::section_keys());

// What a preset's configuration document sets: {"lgxCfg": {...}} with each section it carries with
// content. A section that lists nothing sets nothing: an empty script, no tyre sensors, no CAN channels (the
// shipped presets carry such sections, which would otherwise empty the logger's).
Json preset_settings(const Json& mapping);
// The document keys of the sections those settings (preset_settings) replace on a logger of these
// capabilities, in the order a write sends them.
std::vector<std::string> preset_logger_sections(const Capabilities& logger, const Json& settings);

}  // namespace velquist
