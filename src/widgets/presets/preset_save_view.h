#pragma once
// Saving an editor's data as a cloud preset: "Create New" makes a new preset, "Replace Existing" (the
// user's own presets of the type) writes over a chosen one. The preview starts as a picture of the
// source item taken when the view is built and is replaced by each image the user chooses. Success and
// failure both end in a toast and on_dismiss (the owner closes its dialog). PresetSaveView.qml draws it.
// GUI thread only.
#include "util/gui_thread.h"
#include "util/json.h"
#include "vantri_api/types/vantri_records.h"
#include "widgets/presets/cloud_presets.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace velquist {

class PresetSaveView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the presets button and the screens")
  Q_PROPERTY(QString mapping_type READ mapping_type CONSTANT)
  Q_PROPERTY(bool logged_in READ logged_in NOTIFY vantri_changed)
  Q_PROPERTY(QObject* replace_view READ replace_view CONSTANT)
  Q_PROPERTY(bool has_preview READ has_preview NOTIFY preview_changed)

 public:
  static constexpr const char* PRESET_IMAGE_EXTRACT_FILENAME = "preset_image.jpg";

  PresetSaveView(std::shared_ptr<vantri::VantriAPI> vantri, const QString& mapping_type, Json preset_data,
                 QQuickItem* source_widget, Toaster toast = {}, FrameClock* clock = nullptr, QObject* parent = nullptr);
  ~PresetSaveView() override;

  QString mapping_type() const { return mapping_type_; }
  bool logged_in() const { return vantri_ != nullptr; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);
  SharedPresetsView* replace_view() const { return replace_; }
  const QImage& preview_image() const { return preview_image_; }
  bool has_preview() const { return !preview_image_.isNull(); }
  void set_preview_image(QImage image);
  const Json& preset_data() const { return preset_data_; }

  // The form's starting values: {name, notes, private} of row `row` of the replace list, or empty for NEW.
  Q_INVOKABLE QVariantMap form_values(int row) const;
  // The preview as an image URL for the form ("data:" PNG); empty without one.
  Q_INVOKABLE QString preview_data_url() const;
  // An image chosen in the form: it replaces the preview; false (a toast) when it cannot be read.
  Q_INVOKABLE bool update_preview_image(const QString& path);
  // "SAVE": row -1 creates a new preset, else replaces that row's preset. False (a toast) for an
  // empty name: the form stays open.
  Q_INVOKABLE bool save(int row, const QString& name, const QString& notes, bool is_private);
  // The name and Base64 data of the upload (none without a preview).
  std::optional<std::pair<std::string, std::string>> create_preview_file() const;
  // Shortcuts: the data as indented JSON on the clipboard; the upload-sized preview in the home folder.
  Q_INVOKABLE void copy_json();
  Q_INVOKABLE void save_preview_to_home();
  Q_INVOKABLE void request_login() { emit on_login_request(); }

 signals:
  void on_dismiss();
  void on_login_request();
  void form_closed();
  void vantri_changed();
  void preview_changed();

 private:
  std::shared_ptr<vantri::VantriAPI> vantri_;
  QString mapping_type_;
  Json preset_data_;
  QImage preview_image_;
  Toaster toast_;
  SharedPresetsView* replace_;
  Lifeline life_;
};

}  // namespace velquist
