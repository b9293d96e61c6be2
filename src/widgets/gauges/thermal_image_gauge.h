#pragma once
// The thermal image gauge: a small heat image per lap whose 8-bit pixels travel packed into ordinary
// numeric channels (prefix1, prefix2, ...; each value carries up to eight pixels, one per byte, the
// lowest byte first). Moving the data index shows that sample's picture. Frames are computed when first
// shown and kept in a bounded cache (a long stint would otherwise hold tens of MB per view). Its editor
// tab ("Settings", ThermalImageCustomizationView in gauge_settings_tabs.h) writes the options and the
// channel list. GUI thread only.
#include "util/gui_thread.h"
#include "widgets/gauges/base_gauge.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStringList>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace velquist {

namespace thermal {

inline constexpr int kMaxPixelsPerChannel = 8;
// Pixels per channel within 1..8.
int clamp_pixels_per_channel(long long p);
// The channels an image of rows x cols pixels at p per channel is said to need: rows x cols, plus 1 when
// that is no multiple of p, divided by p (the last pixel may then fall beyond them). 0 for an empty image.
long long channel_count(long long rows, long long cols, long long pixels_per_channel);
// Byte `byte` (0 the lowest) of the integer part of value; 0 for a value that is not finite.
std::uint8_t pixel_of(double value, int byte);
// "Missing channels:\r\n<first>" and "\r\n...and N more" after it; empty for none.
QString missing_message(const QStringList& missing);

// Pixel values to RGB bytes (HeatColorGradient over min..max; fraction 0 when max is not above min).
struct Scale {
  double min = 0;
  double max = 255;
  void colour(std::uint8_t pixel, std::uint8_t* rgb) const;
};

// One lap's channels as the packing reads them: channel number (from 1) -> values.
using ChannelsByNumber = std::vector<std::shared_ptr<ChannelData>>;  // index 0 = channel 1; null = missing
// The RGB bytes of the frame at index, pixel 0 first, row by row.
std::vector<std::uint8_t> make_frame(const ChannelsByNumber& channels, int rows, int cols, int pixels_per_channel,
                                     const Scale& scale, std::size_t index);

}  // namespace thermal

// One lap's image.
class ThermalImageView : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(ThermalImageViewBase)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(QString missing_message READ missing_message NOTIFY missingChanged)
  Q_PROPERTY(QStringList missing_channels READ missing_channels NOTIFY missingChanged)

 public:
  // Frames kept at most (about 3 MB for a 32 x 24 image).
  static constexpr std::size_t FRAME_CACHE_LIMIT = 1024;

  explicit ThermalImageView(QQuickItem* parent = nullptr);

  struct Params {
    int rows = 0;
    int cols = 0;
    int pixels_per_channel = 1;
    std::string prefix;
    thermal::Scale scale;
  };
  // Sets the lap's channels and parameters and makes the view anew (black image, empty cache).
  void setup(std::map<std::string, std::shared_ptr<ChannelData>> channel_datas, const Params& params,
             const SourceRef* lap);

  QString title() const { return title_; }
  QStringList missing_channels() const { return missing_; }
  QString missing_message() const { return thermal::missing_message(missing_); }
  // Shows the frame of the index (nothing while channels are missing or for an index without data).
  void show_index(long long index);
  // The newest sample changed: its frame is made again.
  void update_newest();
  // The image as drawn: cols x rows, row 0 of the packing at the bottom.
  const QImage& image() const { return image_; }
  std::size_t cached_frames() const { return cache_.size(); }
  std::size_t length() const;

  void paint(QPainter* painter) override;

 signals:
  void titleChanged();
  void missingChanged();

 private:
  const std::vector<std::uint8_t>& frame(std::size_t index, bool fresh);
  void draw(const std::vector<std::uint8_t>& rgb);

  std::map<std::string, std::shared_ptr<ChannelData>> channel_datas_;
  thermal::ChannelsByNumber by_number_;
  Params params_;
  QString title_;
  QStringList missing_;
  QImage image_;
  // Frame by data index, with the order of last use for eviction.
  std::list<std::size_t> lru_;
  std::unordered_map<std::size_t, std::pair<std::vector<std::uint8_t>, std::list<std::size_t>::iterator>> cache_;
};

class ThermalImageGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(ThermalImageGaugeBase)
  Q_PROPERTY(int rows READ rows NOTIFY optionsChanged)
  Q_PROPERTY(int cols READ cols NOTIFY optionsChanged)
  Q_PROPERTY(int pixels_per_channel READ pixels_per_channel NOTIFY optionsChanged)
  Q_PROPERTY(double min_value READ min_value NOTIFY optionsChanged)
  Q_PROPERTY(double max_value READ max_value NOTIFY optionsChanged)
  Q_PROPERTY(bool show_thermal_scale READ show_thermal_scale NOTIFY optionsChanged)
  Q_PROPERTY(QString channel_prefix READ channel_prefix NOTIFY optionsChanged)
  Q_PROPERTY(QQuickItem* image_area READ image_area WRITE set_image_area NOTIFY image_areaChanged)

 public:
  explicit ThermalImageGauge(QQuickItem* parent = nullptr);
  ~ThermalImageGauge() override;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int pixels_per_channel() const { return pixels_per_channel_; }
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }
  bool show_thermal_scale() const { return show_thermal_scale_; }
  QString channel_prefix() const { return QString::fromStdString(prefix_); }
  QQuickItem* image_area() const { return image_area_; }
  void set_image_area(QQuickItem* area);

  // Reads the options now (otherwise on the next frame after the configuration is set).
  void read_options();
  const std::vector<ThermalImageView*>& views() const { return views_; }
  ThermalImageView* view_of(const SourceRef& lap) const;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void clear_data(const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;

 signals:
  void optionsChanged();
  void image_areaChanged();

 protected:
  void on_gauge_config() override;

 private:
  void clear_views();

  int rows_ = 0;
  int cols_ = 0;
  int pixels_per_channel_ = 1;
  double min_value_ = 0;
  double max_value_ = 255;
  bool show_thermal_scale_ = false;
  std::string prefix_;
  QPointer<QQuickItem> image_area_;
  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> channel_datas_;
  std::vector<ThermalImageView*> views_;
  std::vector<std::pair<SourceRef, ThermalImageView*>> view_by_lap_;
  Lifeline lifeline_;
};

}  // namespace velquist
