/*
 * Plays a video file or a camera stream as a Qt Quick item. CustomVideoProvider owns the player,
 * the sound and a frame thread, which pulls decoded frames and leaves the latest in pending_. A
 * trigger of the frame clock then runs redraw(), whose signals make CustomVideo store the picture,
 * update its properties and ask for a repaint, and updatePaintNode() turns the picture into a
 * scene graph node. The mutex guards what the controls and the frame thread share. A player is
 * opened paused and starts only once its stream is known; stop() joins the frame thread before it
 * destroys the player.
 */
#include "uix/video/custom_video.h"

#include <pthread.h>

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <algorithm>
#include <climits>
#include <cmath>

#include "theme/metrics.h"
#include "uix/video/qt_audio_output.h"
#include "uix/video/yuv_video_node.h"
#include "util/resources.h"
#include "util/log.h"

namespace velquist {

namespace {

// Waits that "no time limit" stands for: the loop checks for a quit request this often.
constexpr double kLongWait = 1.0;
constexpr double kPollInterval = 0.005;

// Takes a QSize as it is, or a list of two positive numbers, the form update_media_player()
// stores. A list such as [1280, 0] or one of three numbers gives the fallback.
QSize variant_size(const QVariant& v, QSize fallback) {
  if (!v.isValid()) return fallback;
  if (v.typeId() == QMetaType::QSize) return v.toSize();
  const QVariantList l = v.toList();
  if (l.size() == 2 && l[0].toInt() > 0 && l[1].toInt() > 0) return QSize(l[0].toInt(), l[1].toInt());
  return fallback;
}

}  // namespace

// ---- CustomVideoProvider ----

CustomVideoProvider::CustomVideoProvider(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  // The frame thread only arms these triggers; the signals are emitted from the clock's callbacks.
  redraw_trigger_ = frame_clock().create_trigger([this](double) { redraw(); }, 0);
  eos_trigger_ = frame_clock().create_trigger([this](double) { emit on_eos(); }, 0);
}

CustomVideoProvider::~CustomVideoProvider() {
  // The frame thread arms both triggers, so it must have ended before they are cancelled.
  stop();
  redraw_trigger_->cancel();
  eos_trigger_->cancel();
}

QString CustomVideoProvider::state() const {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::playing: return QStringLiteral("playing");
    case State::paused: return QStringLiteral("paused");
    default: return QStringLiteral("stopped");
  }
}

// With the frame thread running, this resumes a paused player; during set-up it only records the
// wish in state_ for thread_main() to act on. first_frame_only counts just when a new player is
// started.
void CustomVideoProvider::play(bool first_frame_only) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      if (state_ == State::paused) {
        player_->set_pause(false);
        state_ = State::playing;
        wake_.set();
      }
      return;
    }
    if (player_) {
      // Set-up is still under way; the frame thread starts playing when it is done.
      if (state_ == State::paused) {
        state_ = State::playing;
        step_on_start_ = false;
        wake_.set();
      }
      return;
    }
  }
  // Called without the lock, since start_player() takes the mutex itself and may join a thread
  // that needs it.
  start_player(first_frame_only);
}

void CustomVideoProvider::play_one_frame() {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      player_->step();
      state_ = State::playing;
      wake_.set();
      return;
    }
    if (player_) {
      state_ = State::playing;
      // Set-up is not done yet, so thread_main() makes the step once the stream is known.
      step_on_start_ = true;
      wake_.set();
      return;
    }
  }
  start_player(true);
}

void CustomVideoProvider::pause() {
  std::lock_guard lock(mutex_);
  if (state_ == State::stopped) return;
  // During set-up there is nothing to pause: the player was opened paused, and thread_main()
  // leaves it so when it finds state_ paused.
  if (running_) player_->set_pause(true);
  // After the picture: the sound stands at once and stays standing.
  if (sound_) sound_->pause();
  state_ = State::paused;
  wake_.set();
}

void CustomVideoProvider::stop() {
  quit_ = true;
  wake_.set();
  // The frame thread uses player_ without the lock, so it must be gone before the player is taken
  // away. quit_ is set before the wake-up, so the woken loop sees it.
  if (thread_.joinable()) thread_.join();
  std::unique_ptr<video::AudioTrack> sound;
  std::unique_ptr<video::VideoPlayer> player;
  {
    // Only the pointers are swapped under the lock; the destructors, which may take time, run
    // after it is released.
    std::lock_guard lock(mutex_);
    sound.swap(sound_);
    player.swap(player_);
    state_ = State::stopped;
    pending_.reset();
  }
  running_ = false;
  sound.reset();   // silent at once; it reads the player's clock, so it goes first
  player.reset();  // closes the player and joins its thread
}

void CustomVideoProvider::seek(double fraction, bool precise) {
  std::lock_guard lock(mutex_);
  if (!player_) return;
  const double duration = player_->metadata().duration;
  // The position is a share of the duration: 0.25 of a 40 second file is 10 seconds. Values
  // outside 0 to 1 go to the nearer end.
  const double seconds = std::clamp(fraction, 0.0, 1.0) * duration;
  player_->seek(seconds, precise);
  if (sound_) sound_->seek(seconds);
  // At the end or while paused the loop sleeps for up to kLongWait; this makes it ask the player
  // again at once.
  wake_.set();
}

void CustomVideoProvider::set_volume(double volume) {
  // Kept in the options as well, so that a player started later begins at this volume.
  options_.volume = std::clamp(volume, 0.0, 1.0);
  std::lock_guard lock(mutex_);
  if (sound_) sound_->set_volume(options_.volume);
}

void CustomVideoProvider::set_output_size(int width, int height) {
  std::lock_guard lock(mutex_);
  if (player_) player_->set_size(width, height);
}

double CustomVideoProvider::duration() const {
  std::lock_guard lock(mutex_);
  return player_ ? player_->metadata().duration : 0.0;
}

double CustomVideoProvider::position() const {
  std::lock_guard lock(mutex_);
  return player_ ? player_->pts() : 0.0;
}

void CustomVideoProvider::start_player(bool first_frame_only) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier one is
  // joined first.
  if (thread_.joinable()) thread_.join();
  video::PlayerOptions po;
  // Opened paused, so that no frame is played before thread_main() has settled the output format
  // and chosen between one step and normal playing.
  po.paused = true;
  po.out_fmt = video::PixelFormat::rgba;
  po.framedrop = true;
  const std::string filename = options_.filename.toStdString();
  if (options_.is_livestream) {
    const QSize res = options_.camera_resolution;
    // Frames are due at once, nothing is buffered, the decoder holds nothing back: always the newest frame.
    po.zero_pts = true;
    po.infinite_buffer = false;
    po.low_delay = true;
    po.input_options = {
        {"input_format", "mjpeg"},
        {"video_size", std::to_string(res.width()) + "x" + std::to_string(res.height())},
        {"flags", "low_delay"},
        {"fflags", "nobuffer+genpts+discardcorrupt"},
        {"avioflags", "direct"},
        {"flush_packets", "1"},
        {"framerate", std::to_string(FRAME_RATE)},
    };
    vlog::info("VIDEO: opening camera {} at {}x{}", vlog::outside_text(filename), res.width(), res.height());
  } else {
    po.input_options = {{"fflags", "genpts"}};
  }
  out_fmt_ = video::PixelFormat::rgba;
  quit_ = false;
  auto player = std::make_unique<video::VideoPlayer>(filename, std::move(po), [filename](const std::string& msg) {
    if (msg.rfind("error", 0) == 0) {
      vlog::warning("VIDEO: {}: {}", vlog::outside_text(filename), vlog::outside_text(msg));
    }
  });
  // A file's sound; a camera has none by design.
  std::unique_ptr<video::AudioTrack> sound;
  if (!options_.is_livestream) {
    // The sound reads the picture's clock through this plain pointer. Moving the unique_ptr into
    // player_ does not change the address, and stop() destroys the sound first, so the pointer
    // stays valid for as long as it is used.
    video::VideoPlayer* picture = player.get();
    sound = std::make_unique<video::AudioTrack>(filename, make_audio_output(), [picture] { return picture->clock(); },
                                                options_.volume);
  }
  {
    std::lock_guard lock(mutex_);
    player_ = std::move(player);
    sound_ = std::move(sound);
    state_ = State::playing;
    step_on_start_ = first_frame_only;
  }
  thread_ = std::thread([this] { thread_main(); });
}

void CustomVideoProvider::wait_wake(double seconds) { wake_.wait_and_clear(seconds); }

// Waits for the source's pixel format, then for its size, and gives false when stop() asks to quit
// meanwhile. The output format is chosen between the two waits, while the player is still paused.
bool CustomVideoProvider::wait_for_stream() {
  video::PlayerMetadata md;
  while (!quit_) {
    md = player_->metadata();
    if (!md.src_pix_fmt.empty()) break;
    wait_wake(kPollInterval);
  }
  if (quit_) return false;
  if (options_.is_livestream && md.src_pix_fmt == "yuv420p") {
    // The three planes go to the screen as they are; the conversion runs where the picture is drawn.
    out_fmt_ = video::PixelFormat::yuv420p;
    player_->set_output_format(video::PixelFormat::yuv420p);
  }
  while (!quit_) {
    md = player_->metadata();
    if (md.src_width > 0 && md.src_height > 0) break;
    wait_wake(kPollInterval);
  }
  return !quit_;
}

void CustomVideoProvider::thread_main() {
  pthread_setname_np(pthread_self(), "Next frame");
  if (!wait_for_stream()) return;
  {
    // running_ is set and state_ read under one lock. A play() or pause() therefore either comes
    // before and is found in state_, or comes after and acts on the player directly; none is lost
    // in between.
    std::lock_guard lock(mutex_);
    running_ = true;
    if (state_ == State::playing) {
      if (step_on_start_) {
        player_->step();
      } else {
        player_->set_pause(false);
      }
    }
    step_on_start_ = false;
  }
  if (options_.is_livestream) {
    camera_loop();
  } else {
    file_loop();
  }
}

void CustomVideoProvider::hand_over(std::shared_ptr<const video::VideoFrame> frame) {
  {
    std::lock_guard lock(mutex_);
    // A frame not yet drawn is replaced, so a slow receiver skips pictures instead of falling
    // behind.
    pending_ = std::move(frame);
  }
  redraw_trigger_->arm();
}

void CustomVideoProvider::camera_loop() {
  bool eos_reported = false;
  while (!quit_) {
    // Take every frame that is ready now and keep only the newest.
    std::shared_ptr<const video::VideoFrame> newest;
    video::FrameResult r;
    for (;;) {
      // With three frames ready, the first two are dropped, and the loop ends on the result that
      // says why there is no fourth.
      r = player_->get_frame();
      if (r.kind != video::FrameResult::Kind::frame) break;
      newest = std::move(r.frame);
    }
    if (quit_) break;
    // When frames came just before the end, they are handed over first; the end is reported on the
    // next round.
    if (r.kind == video::FrameResult::Kind::eof && !newest) {
      if (!eos_reported) {
        eos_reported = true;
        eos_trigger_->arm();
      }
      wait_wake(kLongWait);
      continue;
    }
    if (r.kind == video::FrameResult::Kind::paused && !newest) {
      eos_reported = false;
      wait_wake(kLongWait);
      continue;
    }
    eos_reported = false;
    if (newest) {
      hand_over(std::move(newest));
      if (r.kind == video::FrameResult::Kind::wait) wait_wake(r.wait);
    } else {
      // Without a positive wait the loop pauses for one frame's time, so that it does not spin.
      wait_wake(r.wait > 0 ? r.wait : 1.0 / FRAME_RATE);
    }
  }
}

void CustomVideoProvider::file_loop() {
  bool eos_reported = false;
  while (!quit_) {
    video::FrameResult r = player_->get_frame();
    switch (r.kind) {
      case video::FrameResult::Kind::frame:
        eos_reported = false;
        hand_over(std::move(r.frame));
        if (r.wait > 0) wait_wake(r.wait);
        break;
      case video::FrameResult::Kind::wait:
        eos_reported = false;
        wait_wake(r.wait > 0 ? r.wait : 1.0 / FRAME_RATE);
        break;
      case video::FrameResult::Kind::eof:
        // The end is reported once, although get_frame() may go on giving eof at each round.
        if (!eos_reported) {
          eos_reported = true;
          eos_trigger_->arm();
        }
        wait_wake(kLongWait);
        break;
      // eos_reported is left alone here: the end makes CustomVideo pause the provider, and going
      // through that pause must not report the same end again.
      case video::FrameResult::Kind::paused:
        wait_wake(kLongWait);
        break;
    }
  }
}

void CustomVideoProvider::redraw() {
  std::shared_ptr<const video::VideoFrame> f;
  {
    std::lock_guard lock(mutex_);
    f.swap(pending_);
  }
  if (!running_ || !f) return;
  const QSize size(f->width, f->height);
  // on_load goes out before on_frame, for the first frame and for each change of size, so a
  // receiver must expect it more than once.
  const bool new_size = size != frame_size_ || !frame_;
  frame_ = std::move(f);
  if (new_size) {
    frame_size_ = size;
    emit on_load();
  }
  emit on_frame();
}

// ---- CustomVideo ----

CustomVideo::CustomVideo(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptTouchEvents(true);
  resize_trigger_ = frame_clock().create_trigger(
      [this](double) {
        // touch_down() does not cancel a timer that is already armed, so the callback checks for a
        // touch itself. touch_up() arms the timer again.
        if (!touch_active_) update_media_player();
      },
      USER_INTERACTION_DELAY);
}

CustomVideo::~CustomVideo() {
  resize_trigger_->cancel();
  unload();
}

void CustomVideo::set_source(const QString& s) {
  if (s == source_) return;
  source_ = s;
  emit sourceChanged();
  load();
}

// Acts on "play", "pause" and "stop"; any other text is stored and signalled but does nothing to
// the provider. Code that must change the state without these effects writes state_ itself.
void CustomVideo::set_state(const QString& s) {
  if (s == state_) return;
  state_ = s;
  emit stateChanged();
  if (!provider_) return;
  if (s == QLatin1String("play")) {
    if (eos_) {
      // Playing again after the end starts from the beginning.
      provider_->seek(0.0, false);
      set_eos(false);
    }
    provider_->play();
  } else if (s == QLatin1String("pause")) {
    provider_->pause();
  } else if (s == QLatin1String("stop")) {
    provider_->stop();
  }
}

void CustomVideo::set_volume(double v) {
  v = std::clamp(v, 0.0, 1.0);
  if (v == volume_) return;
  volume_ = v;
  if (provider_) provider_->set_volume(v);
  emit volumeChanged();
}

void CustomVideo::set_options(const QVariantMap& o) {
  if (o == options_) return;
  options_ = o;
  emit optionsChanged();
}

void CustomVideo::set_fit_mode(const QString& m) {
  if (m == fit_mode_) return;
  fit_mode_ = m;
  emit fit_modeChanged();
  update();
}

void CustomVideo::set_loaded(bool l) {
  if (l == loaded_) return;
  loaded_ = l;
  emit loadedChanged();
}

void CustomVideo::set_eos(bool e) {
  if (e == eos_) return;
  eos_ = e;
  emit eosChanged();
}

void CustomVideo::set_duration(double d) {
  if (d == duration_) return;
  duration_ = d;
  emit durationChanged();
}

void CustomVideo::set_position(double p) {
  if (p == position_) return;
  position_ = p;
  emit positionChanged();
}

// An existing path wins over a resource of the same name. When neither exists, the source is
// returned as given.
QString CustomVideo::resolve_source() const {
  if (source_.contains(QLatin1String("://")) || is_livestream()) return source_;
  if (QFileInfo::exists(source_)) return source_;
  const QString in_resources = QString::fromStdString(resource_path(source_.toStdString()).string());
  return QFileInfo::exists(in_resources) ? in_resources : source_;
}

void CustomVideo::unload() {
  if (provider_) {
    // Disconnected first, so that no signal of the old provider arrives while it is being stopped.
    disconnect(provider_.get(), nullptr, this, nullptr);
    provider_->stop();
    provider_.reset();
  }
  set_loaded(false);
}

void CustomVideo::load() {
  unload();
  if (source_.isEmpty()) {
    // Only an empty source clears the picture. With a new source, the old picture stays until the
    // first new frame arrives.
    frame_.reset();
    texture_dirty_ = true;
    update();
    return;
  }
  CustomVideoProvider::Options o;
  o.filename = resolve_source();
  o.is_livestream = is_livestream();
  o.camera_resolution = variant_size(options_.value(QStringLiteral("camera_resolution")), QSize(1280, 720));
  o.volume = volume_;
  provider_ = std::make_unique<CustomVideoProvider>(o);
  provider_->player_parent = this;
  connect(provider_.get(), &CustomVideoProvider::on_load, this, &CustomVideo::on_load);
  connect(provider_.get(), &CustomVideoProvider::on_frame, this, &CustomVideo::_on_video_frame);
  connect(provider_.get(), &CustomVideoProvider::on_eos, this, &CustomVideo::on_eos);
  // Written directly because set_state() would call provider_->play() and start the file playing
  // on, not just its first frame.
  if (state_ != QLatin1String("play")) {
    state_ = QStringLiteral("play");
    emit stateChanged();
  }
  set_eos(false);
  // A file shows its first frame and waits; a camera plays on.
  provider_->play(!is_livestream());
  // Placeholders until the first frame brings the provider's own values in _on_video_frame().
  set_duration(1.0);
  set_position(0.0);
}

void CustomVideo::on_load() {
  if (!provider_) return;
  // The first on_load of a file ends the short "play" that load() began. Later ones come from a
  // changed frame size and must not pause a film that is playing, which is why loaded_ is checked.
  if (!is_livestream() && !loaded_) set_state(QStringLiteral("pause"));
  set_loaded(true);
}

void CustomVideo::on_eos() {
  // The last picture stays; seeking or playing again goes on from there.
  set_eos(true);
  // eos_ stays true through this pause, so the next "play" goes back to the beginning unless
  // seek() clears it first.
  if (state_ == QLatin1String("play")) {
    state_ = QStringLiteral("pause");
    emit stateChanged();
    if (provider_) provider_->pause();
  }
}

void CustomVideo::_on_video_frame() {
  if (!provider_) return;
  // For a single frame, load_next_frame() has already cleared the event; it is set again below
  // once the new picture is stored.
  if (!one_frame_) frame_rendered_.clear();
  set_duration(provider_->duration());
  set_position(provider_->position());
  frame_ = provider_->frame();
  if (frame_ && frame_->height > 0) {
    const double ratio = static_cast<double>(frame_->width) / frame_->height;
    if (ratio != image_ratio_) {
      image_ratio_ = ratio;
      emit image_ratioChanged();
    }
  }
  texture_dirty_ = true;
  update();
  if (one_frame_) {
    set_state(QStringLiteral("pause"));
    one_frame_ = false;
  }
  frame_rendered_.set();
  emit frame_renderedChanged();
}

void CustomVideo::load_next_frame() {
  one_frame_ = true;
  frame_rendered_.clear();
  emit frame_renderedChanged();
  // Written directly: set_state() would make the provider play on, and after the end it would also
  // go back to the beginning. _on_video_frame() returns the state to "pause" when the frame is
  // there.
  if (state_ != QLatin1String("play")) {
    state_ = QStringLiteral("play");
    emit stateChanged();
  }
  if (provider_) provider_->play_one_frame();
}

void CustomVideo::seek(double fraction, bool precise) {
  if (!provider_) return;
  // Cleared so that the next "play" goes on from the new position instead of starting over.
  set_eos(false);
  provider_->seek(fraction, precise);
}

// Fits the decoded size to the item by the side that limits the picture. An item of 800 x 300 has
// a ratio of 2.67; for a 16:9 picture (1.78) the height decides, so d is 300 where dp(1) is 1. A
// camera is reopened when another of its resolutions comes closer to d.
void CustomVideo::update_media_player() {
  if (height() <= 0) return;
  const bool by_height = width() / height() >= image_ratio_;
  const double dim = by_height ? height() : width();
  const int d = std::max(static_cast<int>(MIN_ALLOWED_DIMENSION), static_cast<int>(std::trunc(dim / dp(1))));
  if (!ffplayer_ref()) return;
  if (is_livestream()) {
    QSize best;
    int best_diff = INT_MAX;
    for (const QSize& r : CAMERA_RESOLUTIONS) {
      const int diff = std::abs((by_height ? r.height() : r.width()) - d);
      // With two equally close resolutions, the one listed first wins.
      if (diff < best_diff) best_diff = diff, best = r;
    }
    if (best != camera_resolution_) {
      camera_resolution_ = best;
      if (provider_) disconnect(provider_.get(), nullptr, this, nullptr);
      // load() reads the resolution from the options, so it must be stored there before the call.
      options_.insert(QStringLiteral("camera_resolution"), QVariantList{best.width(), best.height()});
      emit optionsChanged();
      load();
    }
  }
  if (ffplayer_ref()) provider_->set_output_size(by_height ? -1 : d, by_height ? d : -1);
}

void CustomVideo::touch_down() { touch_active_ = true; }

void CustomVideo::touch_up() {
  touch_active_ = false;
  restart_resize_timer();
}

void CustomVideo::restart_resize_timer() {
  // Each change starts the delay anew, so a window being dragged causes one update after it comes
  // to rest. During a touch nothing is armed.
  resize_trigger_->cancel();
  if (!touch_active_) resize_trigger_->arm();
}

void CustomVideo::mousePressEvent(QMouseEvent* e) {
  touch_down();
  // Qt sends the release only to an item that accepted the press; without it touch_active_ would
  // stay true.
  e->accept();
}

void CustomVideo::mouseReleaseEvent(QMouseEvent* e) {
  touch_up();
  e->accept();
}

void CustomVideo::touchEvent(QTouchEvent* e) {
  if (e->type() == QEvent::TouchBegin) touch_down();
  if (e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel) touch_up();
  e->accept();
}

void CustomVideo::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) {
    restart_resize_timer();
    update();
  }
}

void CustomVideo::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  // The item may move to another window, whose size then counts instead of the old one's.
  disconnect(window_width_);
  disconnect(window_height_);
  if (value.window) {
    window_width_ = connect(value.window, &QWindow::widthChanged, this, &CustomVideo::restart_resize_timer);
    window_height_ = connect(value.window, &QWindow::heightChanged, this, &CustomVideo::restart_resize_timer);
  }
}

// Qt calls this on the render thread while the GUI thread is blocked, so frame_ and the other
// members are read without a lock.
QSGNode* CustomVideo::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!frame_ || frame_->width <= 0 || frame_->height <= 0 || width() <= 0 || height() <= 0) {
    delete old;
    node_kind_ = NodeKind::none;
    return nullptr;
  }
  // yuv420p goes to the screen as three planes where a shader can convert them; the software renderer
  // gets the picture converted here.
  const bool gpu = window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
  const NodeKind kind = frame_->format == video::PixelFormat::yuv420p && gpu ? NodeKind::yuv : NodeKind::image;
  // node_kind_ tells the real type of the old node, which the casts below rely on; a node of the
  // other kind can't be reused.
  if (old && kind != node_kind_) {
    delete old;
    old = nullptr;
  }
  node_kind_ = kind;

  // Place the picture as fit_mode says.
  const double iw = frame_->width, ih = frame_->height, ratio = iw / ih;
  const double W = width(), H = height();
  QRectF target(0, 0, W, H);
  QRectF src(0, 0, iw, ih);
  // Crops the source and fills the item. A 160 x 80 picture in a 400 x 100 item keeps 160 * 100 /
  // 400 = 40 rows, starting at row 20.
  if (fit_mode_ == QLatin1String("cover")) {
    if (W / H > ratio) {
      const double sh = iw * H / W;
      src = QRectF(0, (ih - sh) / 2, iw, sh);
    } else {
      const double sw = ih * W / H;
      src = QRectF((iw - sw) / 2, 0, sw, ih);
    }
  } else if (fit_mode_ != QLatin1String("fill")) {
    // Any other mode shows the whole picture, centred. A 160 x 80 picture in a 400 x 100 item
    // becomes 200 x 100 at x = 100; "scale-down" keeps it at 160 x 80, at (120, 10).
    double w = W / H > ratio ? H * ratio : W;
    double h = W / H > ratio ? H : W / ratio;
    if (fit_mode_ == QLatin1String("scale-down") && w > iw) w = iw, h = ih;
    target = QRectF((W - w) / 2, (H - h) / 2, w, h);
  }

  if (kind == NodeKind::yuv) {
    auto* node = old ? static_cast<YuvVideoNode*>(old) : new YuvVideoNode;
    // A new node needs the frame even when it was already drawn by an earlier node.
    if (texture_dirty_ || !old) node->set_frame(window(), *frame_);
    texture_dirty_ = false;
    node->set_rects(target, src, QSizeF(iw, ih));
    return node;
  }
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    texture_dirty_ = true;
  }
  if (texture_dirty_) {
    std::shared_ptr<const video::VideoFrame> f = frame_;
    if (f->format == video::PixelFormat::yuv420p) {
      // A frame with a missing plane is not shown; the previous picture stays.
      const bool whole = !f->planes[0].empty() && !f->planes[1].empty() && !f->planes[2].empty();
      f = whole ? video::to_rgba(*f) : nullptr;
    }
    if (f) {
      // The QImage uses the frame's bytes without copying them. This extra shared_ptr keeps the
      // frame alive until the last copy of the image is gone, when the clean-up function deletes
      // it.
      auto* keep = new std::shared_ptr<const video::VideoFrame>(f);
      QImage img(const_cast<uchar*>(f->planes[0].data()), f->width, f->height, f->linesize[0], QImage::Format_RGBA8888,
                 [](void* p) { delete static_cast<std::shared_ptr<const video::VideoFrame>*>(p); }, keep);
      node->setTexture(window()->createTextureFromImage(img));
    }
    texture_dirty_ = false;
  }
  // A new node has no texture when its first frame could not be converted; it is dropped, and a
  // later frame makes another.
  if (!node->texture()) {
    delete node;
    node_kind_ = NodeKind::none;
    return nullptr;
  }
  node->setRect(target);
  node->setSourceRect(src);
  return node;
}

}  // namespace velquist
