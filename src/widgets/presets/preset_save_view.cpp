/*
 * Holds the data and preview of a preset to be saved and sends them as a new preset or an update.
 * form_values() fills the form from a row of the replace list, and save() takes a row number back
 * to choose the request. Once the name is accepted, each outcome goes through one finish callback,
 * which shows a toast and then emits form_closed and on_dismiss.
 */
#include "widgets/presets/preset_save_view.h"

#include "util/log.h"
#include "vantri_api/vantri_api.h"
#include "widgets/presets/preset_preview.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

namespace velquist {

// Members are initialised in declaration order, so vantri_ copies the pointer before the
// initializer of replace_ moves it away.
PresetSaveView::PresetSaveView(std::shared_ptr<vantri::VantriAPI> vantri, const QString& mapping_type, Json preset_data,
                               QQuickItem* source_widget, Toaster toast, FrameClock* clock, QObject* parent)
    : QObject(parent),
      vantri_(vantri),
      mapping_type_(mapping_type),
      preset_data_(std::move(preset_data)),
      toast_(toast ? std::move(toast) : app_toaster()),
      replace_(new SharedPresetsView(false, mapping_type, std::move(vantri), clock, this)) {
  // The list is a child of this view, so the QML engine must not collect it.
  QQmlEngine::setObjectOwnership(replace_, QQmlEngine::CppOwnership);
  // The snapshot of the editor, taken once.
  if (source_widget) preview_image_ = grab_item_image(source_widget);
  connect(replace_, &CloudPresetsList::on_login_request, this, &PresetSaveView::on_login_request);
}

// Stops the guarded finish callback, which captures this, while the members still exist.
PresetSaveView::~PresetSaveView() { life_.cut(); }

void PresetSaveView::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  // Setting the same API again neither touches the replace list nor emits a signal.
  if (vantri == vantri_) return;
  vantri_ = vantri;
  replace_->set_vantri(std::move(vantri));
  emit vantri_changed();
}

void PresetSaveView::set_preview_image(QImage image) {
  preview_image_ = std::move(image);
  emit preview_changed();
}

// Row -1, or any row outside the list, gives the blank form. Fields the preset lacks become empty
// text or false.
QVariantMap PresetSaveView::form_values(int row) const {
  QVariantMap values{{"name", QString()}, {"notes", QString()}, {"private", false}};
  const auto& presets = replace_->presets();
  if (row >= 0 && row < static_cast<int>(presets.size())) {
    values["name"] = QString::fromStdString(presets[row].name.value_or(""));
    values["notes"] = QString::fromStdString(presets[row].notes.value_or(""));
    values["private"] = presets[row].is_private.value_or(false);
  }
  return values;
}

// Encoded in memory as PNG, which loses no detail and keeps transparency; the upload is a
// separate, scaled JPEG.
QString PresetSaveView::preview_data_url() const {
  if (preview_image_.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  preview_image_.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// When the file cannot be read, the earlier preview stays in place.
bool PresetSaveView::update_preview_image(const QString& path) {
  auto image = load_preview_image(path);
  if (!image) {
    toast_(QStringLiteral("Error loading preview image: please ensure the image file is valid"));
    return false;
  }
  set_preview_image(std::move(*image));
  return true;
}

std::optional<std::pair<std::string, std::string>> PresetSaveView::create_preview_file() const {
  const std::string user_id = vantri_ && vantri_->vantri_user() ? json_id_text(vantri_->vantri_user()->user_id) : "";
  return velquist::create_preview_file(preview_image_, mapping_type_.toStdString(), user_id);
}

bool PresetSaveView::save(int row, const QString& name, const QString& notes, bool is_private) {
  if (name.isEmpty()) {
    toast_(QStringLiteral("Name is required"));
    return false;
  }
  // Shared by the success callback, the failure callback and the early exits. It is guarded
  // because the answer may arrive after this view has been destroyed.
  auto finish = life_.guard([this](bool ok, const QString& failure) {
    if (ok) {
      toast_(QStringLiteral("Saved"));
    } else {
      const QString text = QStringLiteral("Error saving: ") + failure;
      vlog::error("{}", text.toStdString());
      toast_(text);
    }
    emit form_closed();
    emit on_dismiss();
  });
  // finish runs at once here, so both closing signals are emitted before save() returns. The
  // result true means that the form was accepted, not that the preset was stored.
  if (!vantri_) {
    finish(false, QStringLiteral("not logged in"));
    return true;
  }
  const auto preview = create_preview_file();
  // Indent -1 writes the JSON on one line. The replace handler substitutes invalid UTF-8 instead
  // of throwing, which matters because this call stands outside the try block.
  const std::string data = preset_data_.dump(-1, ' ', false, Json::error_handler_t::replace);
  vantri::RequestCallbacks callbacks;
  callbacks.failure_callback = [finish](const std::string&, const vantri::VantriResult& results,
                                        const vantri::RequestContext&) { finish(false, results_text(results)); };
  const auto& presets = replace_->presets();
  try {
    // With 3 presets in the list, rows 0 to 2 update and any other row, such as -1, creates.
    if (row >= 0 && row < static_cast<int>(presets.size())) {
      vantri::PresetUpdate update;
      update.name = name.toStdString();
      update.notes = notes.toStdString();
      update.preset_data = data;
      update.is_private = is_private;
      // Without a preview both image fields stay unset in the update.
      if (preview) {
        update.preview_image_name = preview->first;
        update.preview_image_data = preview->second;
      }
      vantri_->presets.update(presets[row].uri, update,
                              [finish](const vantri::VantriResult&, const std::string&) { finish(true, QString()); },
                              std::move(callbacks));
    } else {
      // Only a new preset is sent with the mapping type; an update addresses its preset by uri.
      vantri_->presets.create(name.toStdString(), notes.toStdString(), data, mapping_type_.toStdString(), is_private,
                              preview ? std::optional(preview->first) : std::nullopt,
                              preview ? std::optional(preview->second) : std::nullopt,
                              [finish](const vantri::VantriRedirect&) { finish(true, QString()); }, std::move(callbacks));
    }
  } catch (const std::exception& e) {
    // An exception from the request call ends like a failed answer: error toast, then the form
    // closes.
    finish(false, QString::fromUtf8(e.what()));
  }
  return true;
}

// Writes the same data as save(), but indented by 4 for reading, with invalid UTF-8 replaced in
// the same way.
void PresetSaveView::copy_json() {
  if (auto* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(preset_data_.dump(4, ' ', false, Json::error_handler_t::replace)));
  toast_(QStringLiteral("gauge json in clipboard"));
}

void PresetSaveView::save_preview_to_home() {
  if (preview_image_.isNull()) return;
  const QString path = QDir::home().filePath(QString::fromLatin1(PRESET_IMAGE_EXTRACT_FILENAME));
  QFile file(path);
  // Opening with WriteOnly empties an existing file, so each call replaces the previous picture
  // under the fixed name. A failure is only logged, without a toast.
  if (!file.open(QIODevice::WriteOnly) || file.write(preview_jpeg(preview_image_)) < 0) {
    vlog::error("Preview image not written to {}", path.toStdString());
    return;
  }
  toast_(QStringLiteral("preview image saved to ") + path);
}

}  // namespace velquist
