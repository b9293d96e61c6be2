#pragma once
// The preview image of a saved preset: a picture of the editor taken from its window, or an image file
// the user chose, uploaded as a JPEG PREVIEW_IMAGE_WIDTH pixels wide (Lanczos-scaled, quality
// PREVIEW_IMAGE_QUALITY) in Base64 under the name "preset_<type>_<user id>_<seconds since 1970>.jpg".
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <utility>

class QQuickItem;

namespace velquist {

inline constexpr int PREVIEW_IMAGE_WIDTH = 1000;
inline constexpr int PREVIEW_IMAGE_QUALITY = 85;

// The item as its window last rendered it (a null image when it is not in a rendered window).
QImage grab_item_image(QQuickItem* item);
// An image file as RGBA; none when it cannot be read.
std::optional<QImage> load_preview_image(const QString& path);
// The image without transparency, scaled to PREVIEW_IMAGE_WIDTH wide and int(h * 1000 / w) high with
// Lanczos filtering; null for an empty image.
QImage scale_preview_image(const QImage& image);
// The upload-sized JPEG bytes.
QByteArray preview_jpeg(const QImage& image);
// Name and Base64 data of the upload; none without an image.
std::optional<std::pair<std::string, std::string>> create_preview_file(const QImage& image,
                                                                       const std::string& mapping_type,
                                                                       const std::string& user_id);

}  // namespace velquist
