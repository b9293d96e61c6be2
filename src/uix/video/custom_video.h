#pragma once
// The video widget: plays video files at their own frame times and live cameras (/dev/video*, MJPEG
// capture without input buffering, always the newest frame). It can show exactly one further frame and
// pause (stepping video in lock-step with data), signals each shown frame through a thread-safe flag, and,
// 0.75 s after the widget or the window changed size, scales decoding to the widget's size and re-opens a
// camera at the nearest standard resolution.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "util/frame_clock.h"
#include "util/sync.h"
#include "video/audio_track.h"
#include "video/media_source.h"
#include "video/video_player.h"

namespace velquist {

class CustomVideo;

// The standard camera resolutions, smallest first.
inline constexpr std::array<QSize, 6> CAMERA_RESOLUTIONS = {QSize(320, 180),  QSize(640, 360),  QSize(848, 480),
                                                            QSize(960, 540),  QSize(1280, 720), QSize(1920, 1080)};

// The FFmpeg-backed provider behind one load of one source. Its "Next frame" thread takes frames from the
// player and hands the newest to the GUI thread, where on_load (a new frame size), on_frame and on_eos are
// emitted. A file's sound plays through an AudioTrack that follows the picture (make_audio_output: the
// device, or what a test installed); cameras have none.
class CustomVideoProvider : public QObject {
  Q_OBJECT

 public:
  static constexpr int FRAME_RATE = 30;

  struct Options {
    QString filename;
    bool is_livestream = false;
    QSize camera_resolution{1280, 720};
    double volume = 1.0;
  };

  explicit CustomVideoProvider(Options options, QObject* parent = nullptr);
  ~CustomVideoProvider() override;

  // Starts or resumes playback. first_frame_only: the first frame is shown, then the provider pauses.
  void play(bool first_frame_only = false);
  void pause();
  void stop();
  // Shows exactly one further frame, then pauses.
  void play_one_frame();
  // Seeks to a fraction of the duration.
  void seek(double fraction, bool precise);
  void set_volume(double volume);
  // Scales decoded frames to a size (one side -1 keeps the aspect ratio).
  void set_output_size(int width, int height);

  double duration() const;
  double position() const;
  // "stopped", "playing" or "paused".
  QString state() const;
  video::VideoPlayer* ffplayer_ref() const { return player_.get(); }
  bool running() const { return running_.load(); }
  // The frame on screen now and the output format of the frames.
  std::shared_ptr<const video::VideoFrame> frame() const { return frame_; }
  video::PixelFormat output_format() const { return out_fmt_.load(); }
  const Options& options() const { return options_; }
  QSize camera_resolution() const { return options_.camera_resolution; }

  QPointer<CustomVideo> player_parent;

 signals:
  void on_load();
  void on_frame();
  void on_eos();

 private:
  enum class State { stopped, playing, paused };
  void start_player(bool first_frame_only);
  void thread_main();
  bool wait_for_stream();
  void camera_loop();
  void file_loop();
  void wait_wake(double seconds);
  void hand_over(std::shared_ptr<const video::VideoFrame> frame);
  void redraw();

  Options options_;
  std::unique_ptr<video::VideoPlayer> player_;
  // Follows player_'s clock: made after it, stopped before it.
  std::unique_ptr<video::AudioTrack> sound_;
  std::atomic<bool> running_{false};
  std::atomic<video::PixelFormat> out_fmt_{video::PixelFormat::rgba};
  mutable std::mutex mutex_;
  State state_ = State::stopped;
  bool step_on_start_ = false;
  std::shared_ptr<const video::VideoFrame> pending_;
  std::shared_ptr<const video::VideoFrame> frame_;
  QSize frame_size_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  ThreadEvent wake_;
  std::shared_ptr<Trigger> redraw_trigger_;
  std::shared_ptr<Trigger> eos_trigger_;
};

class CustomVideo : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString source READ source WRITE set_source NOTIFY sourceChanged)
  // "play", "pause" or "stop".
  Q_PROPERTY(QString state READ state WRITE set_state NOTIFY stateChanged)
  Q_PROPERTY(double volume READ volume WRITE set_volume NOTIFY volumeChanged)
  Q_PROPERTY(QVariantMap options READ options WRITE set_options NOTIFY optionsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(double position READ position NOTIFY positionChanged)
  Q_PROPERTY(bool eos READ eos NOTIFY eosChanged)
  // "contain" (default), "fill", "cover" or "scale-down".
  Q_PROPERTY(QString fit_mode READ fit_mode WRITE set_fit_mode NOTIFY fit_modeChanged)
  Q_PROPERTY(double image_ratio READ image_ratio NOTIFY image_ratioChanged)
  Q_PROPERTY(bool is_livestream READ is_livestream NOTIFY sourceChanged)
  Q_PROPERTY(bool frame_rendered READ frame_rendered NOTIFY frame_renderedChanged)

 public:
  static constexpr double MIN_ALLOWED_DIMENSION = 100;
  static constexpr double USER_INTERACTION_DELAY = 0.75;

  explicit CustomVideo(QQuickItem* parent = nullptr);
  ~CustomVideo() override;

  QString source() const { return source_; }
  void set_source(const QString& s);
  QString state() const { return state_; }
  void set_state(const QString& s);
  double volume() const { return volume_; }
  void set_volume(double v);
  QVariantMap options() const { return options_; }
  void set_options(const QVariantMap& o);
  bool loaded() const { return loaded_; }
  double duration() const { return duration_; }
  double position() const { return position_; }
  bool eos() const { return eos_; }
  QString fit_mode() const { return fit_mode_; }
  void set_fit_mode(const QString& m);
  double image_ratio() const { return image_ratio_; }
  bool is_livestream() const { return video::is_capture_device(source_.toStdString()); }
  bool frame_rendered() const { return frame_rendered_.is_set(); }
  // Set after every shown frame; clear from load_next_frame until its frame is on screen. Safe from any
  // thread, so code elsewhere can wait for a stepped frame.
  ThreadEvent& frame_rendered_event() { return frame_rendered_; }

  video::VideoPlayer* ffplayer_ref() const { return provider_ ? provider_->ffplayer_ref() : nullptr; }
  CustomVideoProvider* provider() const { return provider_.get(); }
  // The camera resolution the last resize step chose (empty before).
  QSize current_camera_resolution() const { return camera_resolution_; }
  // The frame on screen.
  std::shared_ptr<const video::VideoFrame> frame() const { return frame_; }

  // Seeks to a fraction of the duration, precisely or to the nearest key frame.
  Q_INVOKABLE void seek(double fraction, bool precise = true);
  // Shows exactly one further frame, then pauses.
  Q_INVOKABLE void load_next_frame();
  // The resize step: fit the decoding (and a camera's capture) to the widget's size.
  Q_INVOKABLE virtual void update_media_player();
  Q_INVOKABLE void unload();

 signals:
  void sourceChanged();
  void stateChanged();
  void volumeChanged();
  void optionsChanged();
  void loadedChanged();
  void durationChanged();
  void positionChanged();
  void eosChanged();
  void fit_modeChanged();
  void image_ratioChanged();
  void frame_renderedChanged();

 protected:
  // Runs on the GUI thread for every frame shown.
  virtual void _on_video_frame();
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void touchEvent(QTouchEvent* e) override;

 private:
  void load();
  void on_load();
  void on_eos();
  void touch_down();
  void touch_up();
  void restart_resize_timer();
  void set_loaded(bool l);
  void set_eos(bool e);
  void set_duration(double d);
  void set_position(double p);
  QString resolve_source() const;

  QString source_;
  QString state_ = QStringLiteral("stop");
  double volume_ = 1.0;
  QVariantMap options_;
  bool loaded_ = false;
  double duration_ = -1;
  double position_ = -1;
  bool eos_ = false;
  QString fit_mode_ = QStringLiteral("contain");
  double image_ratio_ = 1.0;
  ThreadEvent frame_rendered_;
  QSize camera_resolution_;
  bool touch_active_ = false;
  bool one_frame_ = false;
  std::unique_ptr<CustomVideoProvider> provider_;
  std::shared_ptr<const video::VideoFrame> frame_;
  bool texture_dirty_ = false;
  enum class NodeKind { none, image, yuv };
  NodeKind node_kind_ = NodeKind::none;
  std::shared_ptr<Trigger> resize_trigger_;
  QMetaObject::Connection window_width_, window_height_;
};

}  // namespace velquist
