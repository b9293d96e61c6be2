#pragma once
// The editor tabs that configure a gauge beyond its channels: the settings-panel tabs of the overview,
// video, bitmap and thermal image gauges and the digital gauge's "Text Values" tab. Each writes only into
// its own sub-map of the configuration being edited.
//
// A settings-panel tab keeps an INI-style configuration object with one section and stores it whole, as
// {section: {option: text}}, under its key of the sub-map: at once when the sub-map has none (so a new
// gauge keeps the defaults), then after every change in its panel. GUI thread only.
#include "settings/enhanced_config_parser.h"
#include "uix/settings/settings_panel.h"
#include "util/gui_thread.h"
#include "widgets/gauges/gauge_editor_view.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

using OptionDefaults = std::vector<std::pair<std::string, std::string>>;

class SettingsPanelTab : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the settings-panel tabs")
  Q_PROPERTY(velquist::SettingsPanelModel* panel READ panel CONSTANT)

 public:
  SettingsPanelTab(std::string key, std::string section, QString panel_title, std::string panel_file,
                   OptionDefaults defaults, QQuickItem* parent);

  SettingsPanelModel* panel() const { return panel_; }
  EnhancedConfigParser& config() { return config_; }
  const std::string& key() const { return key_; }
  const std::string& section() const { return section_; }
  // The panel definition file under the resource base folder.
  std::filesystem::path panel_path() const;
  // Stores the whole configuration object under the tab's key (and whatever the tab derives from it).
  void store();

 protected:
  void on_gauge_config() override;
  // The item kinds the tab's panel needs beyond the built-in ones.
  virtual void register_item_kinds() {}
  // Run after every store: the tab's own derived entries.
  virtual void on_stored() {}
  // Run after the common steps of a configuration assignment.
  virtual void on_configured() {}

 private:
  std::string key_;
  std::string section_;
  QString panel_title_;
  std::string panel_file_;
  OptionDefaults defaults_;
  EnhancedConfigParser config_;
  SettingsPanelModel* panel_;
  bool panel_added_ = false;
};

// The "Settings" tab of the overview gauge; also stores the channel list the gauge needs as "channel".
class OverviewCustomizationView : public SettingsPanelTab {
  Q_OBJECT
  QML_NAMED_ELEMENT(OverviewCustomizationViewBase)

 public:
  static constexpr const char* SECTION = "overview_prefs";
  static const OptionDefaults& defaults();

  explicit OverviewCustomizationView(QQuickItem* parent = nullptr);

 protected:
  void register_item_kinds() override;
  void on_stored() override;
};

// The channels an overview configuration needs, in the order the gauge's host requests them.
std::vector<std::string> overview_channel_list(const EnhancedConfigParser& config);

class VideoCustomizationView : public SettingsPanelTab {
  Q_OBJECT
  QML_NAMED_ELEMENT(VideoCustomizationViewBase)

 public:
  static constexpr const char* SECTION = "video_prefs";
  explicit VideoCustomizationView(QQuickItem* parent = nullptr);
};

// The thermal image gauge's "Settings" tab; also stores the channel list as "channel".
class ThermalImageCustomizationView : public SettingsPanelTab {
  Q_OBJECT
  QML_NAMED_ELEMENT(ThermalImageCustomizationViewBase)

 public:
  static constexpr const char* SECTION = "thermalimage_prefs";
  explicit ThermalImageCustomizationView(QQuickItem* parent = nullptr);
  const ChannelMetaList& available_channels() const { return available_channels_; }

 protected:
  void register_item_kinds() override;
  void on_stored() override;

 private:
  ChannelMetaList available_channels_;
  Lifeline lifeline_;
};

// The outcome of reading a picture for a bitmap gauge.
struct GaugeImageImport {
  std::string encoded;  // Base64 PNG; empty when refused
  QString error;        // the toast of a refused file
};

// The largest picture file accepted, and the box a stored picture fits in.
inline constexpr qint64 kGaugeImageMaxBytes = 1024 * 1024;
inline constexpr int kGaugeImageMaxWidth = 1280;
inline constexpr int kGaugeImageMaxHeight = 720;

// Checks the file by extension and size, decodes it (refusing a file that declares dimensions too large to
// hold), fits it within 1280 x 720 and encodes it as Base64 PNG.
GaugeImageImport import_gauge_image(const QString& path);
// A decoded picture as the stored text: RGBA, shrunk to fit 1280 x 720 when it reaches either limit,
// Base64 of a PNG; empty for a picture without pixels.
std::string encode_gauge_image(const QImage& image);

class BitmapCustomizationView : public SettingsPanelTab {
  Q_OBJECT
  QML_NAMED_ELEMENT(BitmapCustomizationViewBase)
  Q_PROPERTY(QString file_name READ file_name NOTIFY file_nameChanged)
  Q_PROPERTY(QString encoded_image READ encoded_image NOTIFY encoded_imageChanged)

 public:
  static constexpr const char* SECTION = "bitmap_prefs";
  static constexpr const char* BLANK_IMAGE = "tavrin/resources/images/circle.png";
  explicit BitmapCustomizationView(QQuickItem* parent = nullptr);

  QString file_name() const { return file_name_; }
  QString encoded_image() const;

  // "Select": the file chooser, its answer handed to import_file.
  Q_INVOKABLE void select_image();
  // The chosen file: checked, encoded and stored, or refused with a toast; an empty path does nothing.
  void import_file(const QString& path);

 signals:
  void file_nameChanged();
  void encoded_imageChanged();

 protected:
  void on_configured() override;

 private:
  void set_encoded(const std::string& encoded);
  QString file_name_;
  Lifeline lifeline_;
};

// Shows a stored Base64 PNG fitted inside the item (nothing while the item is under a pixel).
class GaugeImagePreview : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString encoded READ encoded WRITE set_encoded NOTIFY encodedChanged)

 public:
  explicit GaugeImagePreview(QQuickItem* parent = nullptr);
  QString encoded() const { return encoded_; }
  void set_encoded(const QString& e);
  void paint(QPainter* painter) override;
  // The picture as drawn in the current size (null when there is nothing to draw).
  QImage fitted() const;

 signals:
  void encodedChanged();

 private:
  QString encoded_;
  QImage image_;
};

// The digital gauge's "Text Values" tab: rules showing a text instead of a value.
class DigitalGaugeTextValues : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(DigitalGaugeTextValuesBase)
  // One map per rule: key, value.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

 public:
  static constexpr const char* DUPLICATE_MESSAGE = "Value already associated with another text";
  explicit DigitalGaugeTextValues(QQuickItem* parent = nullptr);

  QVariantList rows() const;
  QStringList used_keys() const { return used_keys_; }

  // The bottom bar's add: both texts needed; a used value is refused with a toast. Returns whether added.
  Q_INVOKABLE bool add_rule(const QString& key, const QString& text);
  Q_INVOKABLE void remove_rule(int row);
  // Edits in a row; an emptied field changes nothing. Returns whether the rule changed.
  Q_INVOKABLE bool edit_key(int row, const QString& key);
  Q_INVOKABLE bool edit_text(int row, const QString& text);

 signals:
  void rowsChanged();

 protected:
  void on_gauge_config() override;

 private:
  Json& rules();
  QStringList used_keys_;
};

}  // namespace velquist
