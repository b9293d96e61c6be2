#pragma once
// The bitmap gauge (type "Bitmap"): a picture the user imported (a warning lamp, a logo), tinted on the
// dashboard by the alert colour of its channel, so an alert rule turns it into an indicator light. The
// picture lives Base64-encoded in the gauge's configuration; it is redrawn at the gauge's size 0.5 s
// after the last resize (never during a touch, never twice for one size). GUI thread only.
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPointer>
#include <QQuickWindow>

namespace velquist {

class BitmapGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(BitmapGaugeBase)
  Q_PROPERTY(QString channel READ channel NOTIFY channelChanged)
  Q_PROPERTY(bool keep_ratio READ keep_ratio NOTIFY keep_ratioChanged)
  Q_PROPERTY(QColor active_color READ qml_active_color NOTIFY active_colorChanged)
  Q_PROPERTY(bool has_texture READ has_texture NOTIFY textureChanged)

 public:
  static constexpr double RESAMPLE_DELAY = 0.5;
  static constexpr Rgba WHITE{1, 1, 1, 1};
  static inline const QString SIZE_TOAST = QStringLiteral("Image size is too large, maximum should be 1MB");

  explicit BitmapGauge(QQuickItem* parent = nullptr);
  ~BitmapGauge() override;

  QString channel() const { return QString::fromStdString(channel_); }
  bool keep_ratio() const { return keep_ratio_; }
  const Rgba& default_color() const { return default_color_; }
  void set_default_color(const Rgba& c) { default_color_ = c; }
  const Rgba& active_color() const { return active_color_; }
  const std::optional<std::string>& encoded_image() const { return encoded_image_; }
  const QImage& texture() const { return texture_; }
  bool has_texture() const { return !texture_.isNull(); }
  // Where the picture is drawn in the gauge: fitted inside and centred, or the whole gauge.
  QRectF picture_rect() const;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

  // A size change: the pending resample is cancelled and, unless a touch is down, armed again.
  void request_resample();
  // Redraws the stored picture to fit the gauge's current size.
  void resample();
  // A touch on the gauge begins / ends (the look reports them without taking the touch).
  Q_INVOKABLE void touch_down();
  Q_INVOKABLE void touch_up();
  bool touch_active() const { return touch_active_; }

 signals:
  void channelChanged();
  void keep_ratioChanged();
  void active_colorChanged();
  void textureChanged();

 protected:
  void on_gauge_config() override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  QColor qml_active_color() const { return clamped_qcolor(active_color_); }
  // The stored picture decoded, or null (a picture beyond the size limit is announced).
  QImage decode_stored() const;
  void set_texture(QImage image);
  void set_active_color(const Rgba& c);

  std::string channel_;
  bool keep_ratio_ = true;
  Rgba default_color_ = WHITE;
  Rgba active_color_ = WHITE;
  std::optional<std::string> encoded_image_;
  QImage texture_;
  std::optional<QSize> last_size_;
  // The stored picture could not be used: not tried (nor announced) again until the next one.
  bool picture_refused_ = false;
  bool touch_active_ = false;
  std::shared_ptr<Trigger> resample_trigger_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection window_width_, window_height_;
  bool texture_dirty_ = true;
};

}  // namespace velquist
