/*
 * Turns an item on screen or an image file into the named JPEG that is uploaded with a preset.
 * grab_item_image() and load_preview_image() supply the picture; create_preview_file() sends it
 * through preview_jpeg(), which scales it first. Failure travels as a null image, empty bytes or
 * no value, and each step checks for it before going on.
 */
#include "widgets/presets/preset_preview.h"

#include "util/log.h"
#include "video/ffmpeg_util.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace velquist {

QImage grab_item_image(QQuickItem* item) {
  if (!item || !item->window() || item->width() <= 0 || item->height() <= 0) return {};
  const QImage frame = item->window()->grabWindow();
  if (frame.isNull()) return {};
  // The frame is in device pixels, the item in logical ones. A window 800 wide grabbed as 1600
  // pixels gives ratio 2, so an item at x 100 and 300 wide is cut from pixel 200, 600 wide.
  const qreal ratio = frame.width() / std::max<qreal>(1, item->window()->width());
  const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QRect pixels(std::lround(scene.x() * ratio), std::lround(scene.y() * ratio), std::lround(scene.width() * ratio),
                     std::lround(scene.height() * ratio));
  // Clips an item that reaches partly outside the window, since copy() would fill the area beyond
  // the frame with blank pixels.
  return frame.copy(pixels.intersected(frame.rect()));
}

std::optional<QImage> load_preview_image(const QString& path) {
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) {
    vlog::error("Preview image {} not read: {}", path.toStdString(), reader.errorString().toStdString());
    return std::nullopt;
  }
  return image.convertToFormat(QImage::Format_RGBA8888);
}

QImage scale_preview_image(const QImage& image) {
  if (image.isNull() || image.width() <= 0) return {};
  // RGB, the transparency dropped (not blended).
  const QImage rgb = image.convertToFormat(QImage::Format_RGBX8888).convertToFormat(QImage::Format_RGB888);
  const int width = PREVIEW_IMAGE_WIDTH;
  // Integer division drops the fraction: 1600x900 gives 900 * 1000 / 1600 = 562. The product is
  // taken in long long so that it cannot overflow, and a very flat image such as 3000x2 gets
  // height 1 instead of 0. Narrower images are enlarged.
  const int height = std::max(1, static_cast<int>(static_cast<long long>(rgb.height()) * PREVIEW_IMAGE_WIDTH / rgb.width()));
  vlog::info("PresetSaveView: Original widget size: {}, {}, {}", rgb.width(), rgb.height(),
             static_cast<double>(rgb.width()) / rgb.height());
  video::SwsPtr sws(sws_getContext(rgb.width(), rgb.height(), AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
                                    SWS_LANCZOS, nullptr, nullptr, nullptr));
  if (!sws) return {};
  QImage out(width, height, QImage::Format_RGB888);
  const uint8_t* src[4] = {rgb.constBits(), nullptr, nullptr, nullptr};
  // QImage pads each row to a multiple of 4 bytes, so the stride must come from bytesPerLine():
  // 333 RGB pixels take 999 bytes but occupy 1000.
  const int src_stride[4] = {static_cast<int>(rgb.bytesPerLine()), 0, 0, 0};
  uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  sws_scale(sws.get(), src, src_stride, 0, rgb.height(), dst, dst_stride);
  return out;
}

QByteArray preview_jpeg(const QImage& image) {
  const QImage scaled = scale_preview_image(image);
  if (scaled.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!scaled.save(&buffer, "JPEG", PREVIEW_IMAGE_QUALITY)) return {};
  return bytes;
}

std::optional<std::pair<std::string, std::string>> create_preview_file(const QImage& image,
                                                                       const std::string& mapping_type,
                                                                       const std::string& user_id) {
  if (image.isNull()) return std::nullopt;
  const QByteArray jpeg = preview_jpeg(image);
  if (jpeg.isEmpty()) return std::nullopt;
  // Milliseconds become seconds, written in fixed notation with six decimals: 1500 ms reads
  // "1.500000".
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  const std::string name =
      "preset_" + mapping_type + "_" + user_id + "_" + QString::number(now, 'f', 6).toStdString() + ".jpg";
  return std::make_pair(name, jpeg.toBase64().toStdString());
}

}  // namespace velquist
