#pragma once
// The video gauge (type "Video"): on the analysis screen, each selected lap's session video cut to the
// lap and kept in step with the playback bar (paused: every data index seeks to its frame; playing: the
// videos run by themselves from the lap's start and hold at its end); on the dashboard, the live camera.
// Up to four laps in a 2 x 2 grid, each with a strip in its lap colour. GUI thread only; each video
// decodes on its own thread inside the video widget.
#include "uix/video/custom_video.h"
#include "util/json.h"
#include "widgets/gauges/base_gauge.h"
#include "widgets/gauges/video_lap_window.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// The video widget of one element: reports each shown frame to the element.
class VideoGaugeVideo : public CustomVideo {
  Q_OBJECT
  QML_ELEMENT

 public:
  using CustomVideo::CustomVideo;
  std::function<void()> on_video_frame = [] {};

 protected:
  void _on_video_frame() override {
    CustomVideo::_on_video_frame();
    on_video_frame();
  }
};

// One video of the gauge: a lap's footage (or the live camera).
class VideoGaugeElement : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VideoGaugeElementBase)
  Q_PROPERTY(velquist::VideoGaugeVideo* video READ video WRITE set_video NOTIFY videoChanged)
  Q_PROPERTY(QColor lap_color READ qml_lap_color NOTIFY lap_colorChanged)
  Q_PROPERTY(bool video_available READ video_available NOTIFY availabilityChanged)
  Q_PROPERTY(bool initialization_completed READ initialization_completed NOTIFY availabilityChanged)

 public:
  // (url, time offset in minutes) of a camera (0 or 1) for the element's lap at a width.
  struct Link {
    std::string url;
    double time_offset = 0;
  };
  using Lookup = std::function<Link(const std::optional<SourceRef>& lap, int camera, int width)>;
  static constexpr double CREEP_STEP = 0.0005;

  explicit VideoGaugeElement(QQuickItem* parent = nullptr);
  ~VideoGaugeElement() override;

  VideoGaugeVideo* video() const { return video_; }
  void set_video(VideoGaugeVideo* video);

  // Set once after creation, before refresh_source().
  std::optional<SourceRef> source_ref;
  bool livestream_mode = false;
  Lookup lookup;
  // The gauge's mute state when the element starts sounding.
  std::function<bool()> muted = [] { return true; };
  // The host's playback callback (asks the bar to rewind).
  std::function<void(const std::string&)> playback_cb = [](const std::string&) {};

  void set_lap_color(const Rgba& c);
  const Rgba& lap_color() const { return lap_color_; }
  // Reads "Settings"/"video"/"video_prefs": the fit and the camera.
  void set_gauge_config(const Json& config);
  const std::string& current_camera() const { return current_camera_; }
  void set_session_time_start(double minutes);
  void set_max_elapsed_time(double minutes);
  const VideoLapWindow& window() const { return window_; }
  bool video_available() const { return video_available_; }
  bool initialization_completed() const { return initialized_; }
  const std::string& video_url() const { return video_url_; }

  // The camera's (url, offset) again; a new url reloads, a new offset re-seeks to the lap's start.
  void refresh_source();
  // The footage at lap position p seconds; pauses when there is none.
  void check_video_availability(double lap_seconds);
  // The video is loaded and shows footage of the lap at its position.
  bool footage_at_current_position() const;
  // Takes the gauge's state when there is footage, else pauses.
  void set_state(const std::string& state);
  void seek_to(double fraction);
  void set_volume(double v);
  void unload();

 signals:
  void videoChanged();
  void lap_colorChanged();
  void availabilityChanged();

 private:
  QColor qml_lap_color() const;
  void on_loaded();
  void on_frame();
  void request_seek();
  void set_initialized(bool on);
  void update_min_seek();
  int camera_id() const { return current_camera_ == "Camera 2" ? 1 : 0; }

  QPointer<VideoGaugeVideo> video_;
  VideoLapWindow window_;
  Rgba lap_color_{1, 1, 1, 1};
  std::string current_camera_ = "Camera 1";
  std::string video_url_;
  std::optional<double> last_offset_;
  double seek_target_ = 0;
  double last_min_seek_ = 0;
  bool initialized_ = false;
  bool video_available_ = false;
  ClockEventPtr seek_event_;
};

class VideoGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(VideoGaugeBase)
  Q_PROPERTY(QString playback_state READ qml_state WRITE set_qml_state NOTIFY playback_stateChanged)
  Q_PROPERTY(bool mute READ mute WRITE set_mute NOTIFY muteChanged)
  Q_PROPERTY(QQuickItem* grid READ grid WRITE set_grid NOTIFY gridChanged)
  Q_PROPERTY(int element_count READ element_count NOTIFY elementsChanged)

 public:
  static inline const std::string LIVE_KEY = "live";

  explicit VideoGauge(QQuickItem* parent = nullptr);
  ~VideoGauge() override;

  const std::string& state() const { return state_; }
  void set_state(const std::string& state);
  bool mute() const { return mute_; }
  void set_mute(bool mute);
  QQuickItem* grid() const { return grid_; }
  void set_grid(QQuickItem* grid);
  int element_count() const { return static_cast<int>(elements_.size()); }
  // The element of a lap (or LIVE_KEY).
  VideoGaugeElement* element(const std::string& key) const;
  const std::vector<SourceRef>& selected_laps() const { return selected_laps_; }
  // Tests and the host may stand in for the platform check.
  static inline bool force_mobile = false;

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void update_data_index(const SourceRef& source_ref, long long index) override;
  void refresh_view() override;
  QList<QQuickItem*> create_option_buttons() override;
  void destroy_gauge() override;
  // Also asks the host at once to rewind the playback.
  void set_update_playback_state_cb(std::function<void(const std::string&)> cb) override;

 signals:
  void playback_stateChanged();
  void muteChanged();
  void gridChanged();
  void elementsChanged();

 protected:
  void on_gauge_config() override;

 private:
  QString qml_state() const { return QString::fromStdString(state_); }
  void set_qml_state(const QString& s) { set_state(s.toStdString()); }
  bool mobile() const;
  void on_lap_change(const SourceRef& lap, bool added);
  void on_livestream_mode();
  void update_strips();
  VideoGaugeElement* create_element_for(std::optional<SourceRef> lap);
  VideoGaugeElement::Link lookup(const std::optional<SourceRef>& lap, int camera, int width);
  void playback(const std::string& state);

  std::map<std::string, std::vector<double>> elapsed_time_datas_;
  std::map<std::string, std::vector<double>> session_time_datas_;
  std::map<std::string, VideoGaugeElement*> elements_;
  std::map<std::string, long long> last_index_;
  std::vector<SourceRef> selected_laps_;
  std::string state_ = "pause";
  bool mute_ = false;
  std::optional<Rgba> remembered_color_;
  QPointer<QQuickItem> grid_;
  QPointer<QQuickItem> mute_button_;
};

}  // namespace velquist
