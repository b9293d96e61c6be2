/*
 * Shows a user-supplied picture, stored as base64 text in the gauge's configuration, and tints it
 * with the colour an alert gives its channel. Assigning the configuration decodes the picture and
 * shows it at full size at once; a delayed resample then replaces it with a copy no larger than
 * the item. Size changes, window resizes and the end of a touch go through the same re-armable
 * trigger. Texture and tint changes set texture_dirty_, and updatePaintNode uploads a new texture
 * only while that flag is set.
 */
#include "widgets/gauges/bitmap_gauge.h"

#include "alerts/dashboard_state.h"
#include "alerts/alert_action.h"
#include "uix/texture/gauge_pictures.h"
#include "uix/toast.h"
#include "util/log.h"

#include <QSGImageNode>

#include <cmath>

namespace velquist {

// Without ItemHasContents Qt Quick never calls updatePaintNode, and nothing would be drawn.
BitmapGauge::BitmapGauge(QQuickItem* parent) : BaseGauge(parent) { setFlag(ItemHasContents, true); }

BitmapGauge::~BitmapGauge() {
  if (resample_trigger_) resample_trigger_->cancel();
}

// Gives a null image when no picture is stored or the decoder refuses it, so callers only test
// isNull().
QImage BitmapGauge::decode_stored() const {
  if (!encoded_image_ || encoded_image_->empty()) return {};
  PictureError error = PictureError::None;
  QImage picture = decode_gauge_picture(QByteArray::fromBase64(QByteArray::fromStdString(*encoded_image_)), &error);
  if (error == PictureError::TooLarge) {
    vlog::warning("BitmapGauge: the stored picture declares more pixels than allowed; not shown");
    toast(SIZE_TOAST);
  } else if (error == PictureError::Unreadable) {
    vlog::warning("BitmapGauge: the stored picture cannot be read");
  }
  return picture;
}

void BitmapGauge::on_gauge_config() {
  if (!gauge_config().exists()) return;
  const Json& prefs =
      json::get_or_null(json::get_or_null(json::get_or_null(gauge_config().get(), "Settings"), "bitmap"), "bitmap_prefs");
  if (!prefs.is_object()) return;
  const Json& image = json::get_or_null(prefs, "encoded_gauge_image");
  encoded_image_ = image.is_string() ? std::optional<std::string>(image.get<std::string>()) : std::nullopt;
  // Forgets the size of the previous picture's copy, else resample would take the new picture as
  // already done at an unchanged size.
  last_size_.reset();
  QImage picture = decode_stored();
  // Also set when no picture is stored. It stops resample from decoding a refused picture again at
  // each resize, which would repeat the warning and the toast.
  picture_refused_ = picture.isNull();
  set_texture(std::move(picture));
  const Json& keep = json::get_or_null(prefs, "keep_aspect_ratio");
  bool ratio = keep_ratio_;
  try {
    // Text is read as a whole number: "0" gives false, "1" true. Text that is no number throws and
    // leaves the current setting, as a missing key does.
    if (keep.is_string()) ratio = std::stoi(keep.get<std::string>()) != 0;
    else if (keep.is_number()) ratio = keep.get<double>() != 0;
    else if (keep.is_boolean()) ratio = keep.get<bool>();
  } catch (const std::exception&) {
    vlog::warning("BitmapGauge: keep_aspect_ratio is no number: {}", keep.dump());
  }
  if (ratio != keep_ratio_) {
    keep_ratio_ = ratio;
    emit keep_ratioChanged();
    update();
  }
  request_resample();
}

void BitmapGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  (void)results;
  // Only the first channel counts, and only its name: it selects the alert colour, while the
  // samples are not used.
  if (channels.empty() || channels.front() == channel_) return;
  channel_ = channels.front();
  emit channelChanged();
}

void BitmapGauge::update_data_index(const SourceRef& source_ref, long long index) {
  (void)source_ref;
  (void)index;
  // Only the dashboard tints; analysis pages show the picture's own colours.
  const auto& state = dashboard_state();
  if (!state) return;
  const auto action = state->get_gauge_color(channel_);
  // Without an action for the channel the tint goes back to default_color_.
  set_active_color(action ? action->color_rgba : default_color_);
}

void BitmapGauge::set_active_color(const Rgba& c) {
  // Called on each move of the data index, so an unchanged colour must not cause another tint and
  // upload.
  if (c == active_color_) return;
  active_color_ = c;
  texture_dirty_ = true;
  update();
  emit active_colorChanged();
}

void BitmapGauge::set_texture(QImage image) {
  texture_ = std::move(image);
  texture_dirty_ = true;
  update();
  emit textureChanged();
}

QRectF BitmapGauge::picture_rect() const {
  if (texture_.isNull() || !keep_ratio_) return QRectF(0, 0, width(), height());
  // Fits the picture inside the item and centres it: 200x100 in a 300x300 item becomes 300x150,
  // placed 75 down.
  QSizeF s = QSizeF(texture_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
  return QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void BitmapGauge::request_resample() {
  if (resample_trigger_) resample_trigger_->cancel();
  // Nothing is armed during a touch; touch_up asks again, so a size changed meanwhile is still
  // handled.
  if (touch_active_) return;
  if (!resample_trigger_) {
    QPointer<BitmapGauge> self(this);
    resample_trigger_ = frame_clock().create_trigger(
        [self](double) {
          if (self) self->resample();
        },
        RESAMPLE_DELAY);
  }
  resample_trigger_->arm();
}

void BitmapGauge::resample() {
  if (!encoded_image_ || encoded_image_->empty() || picture_refused_) return;
  const QSize size(int(std::floor(width())), int(std::floor(height())));
  if (size.width() < 1 || size.height() < 1) {
    set_texture({});
    return;
  }
  if (last_size_ == size) return;
  last_size_ = size;
  // Starts from the stored picture, not from texture_, so a gauge enlarged after shrinking regains
  // its detail.
  QImage picture = decode_stored();
  if (picture.isNull()) {
    set_texture({});
    return;
  }
  // Only ever made smaller, keeping its proportions.
  if (picture.width() > size.width() || picture.height() > size.height())
    picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  set_texture(std::move(picture));
  vlog::info("BitmapGauge: preview recreated with size: [{}, {}]", size.width(), size.height());
}

void BitmapGauge::touch_down() {
  touch_active_ = true;
  if (resample_trigger_) resample_trigger_->cancel();
}

void BitmapGauge::touch_up() {
  if (!touch_active_) return;
  touch_active_ = false;
  request_resample();
}

void BitmapGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) {
    request_resample();
    update();
  }
}

void BitmapGauge::itemChange(ItemChange change, const ItemChangeData& value) {
  BaseGauge::itemChange(change, value);
  if (change != ItemSceneChange) return;
  // Drops the links to the former window first, so only the current window's resizes reach the
  // gauge.
  disconnect(window_width_);
  disconnect(window_height_);
  window_ = value.window;
  if (window_) {
    window_width_ = connect(window_, &QWindow::widthChanged, this, &BitmapGauge::request_resample);
    window_height_ = connect(window_, &QWindow::heightChanged, this, &BitmapGauge::request_resample);
  }
}

QSGNode* BitmapGauge::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (!win || texture_.isNull()) {
    delete old;
    // A node made later starts without a texture, so it must be filled even if the picture is the
    // same.
    texture_dirty_ = true;
    return nullptr;
  }
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = win->createImageNode();
    // The node deletes its texture when another replaces it or when it is itself deleted.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setMipmapFiltering(QSGTexture::Linear);
    texture_dirty_ = true;
  }
  if (texture_dirty_) {
    // A multiplicative tint: white leaves the picture as it is.
    const QImage tinted = active_color_ == WHITE ? texture_ : tint_picture(texture_, active_color_);
    node->setTexture(win->createTextureFromImage(tinted, QQuickWindow::TextureHasMipmaps));
    node->setSourceRect(QRectF(0, 0, tinted.width(), tinted.height()));
    texture_dirty_ = false;
  }
  // Set on every pass, outside the dirty check, because a resize or a ratio change moves the
  // picture without a new texture.
  node->setRect(picture_rect());
  return node;
}

}  // namespace velquist
