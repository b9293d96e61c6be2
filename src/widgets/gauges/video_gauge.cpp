/*
 * Turns lap results into one video element per lap and steers those elements from the data index,
 * the play state and the mute switch. The gauge keeps each lap's sorted time series and a map from
 * lap key to element, while each element owns a lap window that converts lap times into seek
 * fractions of its video. An element asks the gauge for its link through a callback, loads the
 * video, seeks to the lap's start and counts as initialized once a shown frame has reached it. The
 * time series must be stored before an element is created, and its callbacks set before
 * refresh_source() runs.
 */
#include "widgets/gauges/video_gauge.h"

#include "channel/analysis_data_source.h"
#include "theme/app_theme.h"
#include "util/colorsequence.h"
#include "util/json_node.h"
#include "util/log.h"
#include "util/utils.h"
#include "video/video_link_source.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>

namespace velquist {

// ---------------------------------------------------------------------------------------------------
// VideoGaugeElement

VideoGaugeElement::VideoGaugeElement(QQuickItem* parent) : QQuickItem(parent) {}

VideoGaugeElement::~VideoGaugeElement() {
  // The pending callback also checks a QPointer, but cancelling here stops it from being run at
  // all for a dead element.
  if (seek_event_) seek_event_->cancel();
}

QColor VideoGaugeElement::qml_lap_color() const { return AppTheme::to_qcolor(lap_color_); }

void VideoGaugeElement::set_video(VideoGaugeVideo* video) {
  if (video == video_) return;
  if (video_) {
    disconnect(video_, nullptr, this, nullptr);
    // The old video's callback captures this element, so it is replaced by an empty lambda. A null
    // std::function would throw when the next frame calls it.
    video_->on_video_frame = [] {};
  }
  video_ = video;
  if (video_) {
    // Silent from the start: on_frame() raises the volume only once the lap's start is reached, so
    // the seeking before it is not heard.
    video_->set_volume(0);
    connect(video_, &CustomVideo::loadedChanged, this, &VideoGaugeElement::on_loaded);
    video_->on_video_frame = [this] { on_frame(); };
  }
  emit videoChanged();
}

void VideoGaugeElement::set_lap_color(const Rgba& c) {
  if (c == lap_color_) return;
  lap_color_ = c;
  emit lap_colorChanged();
}

void VideoGaugeElement::set_gauge_config(const Json& config) {
  const Json& prefs = json::get_or_null(json::get_or_null(json::get_or_null(config, "Settings"), "video"), "video_prefs");
  if (!prefs.is_object()) return;
  const Json& zoom = json::get_or_null(prefs, "zoom_to_fill");
  // The preference may be stored as the string "1" or the number 1; both mean cover. Any other
  // value, or none, gives contain.
  const bool cover = (zoom.is_string() && zoom.get<std::string>() == "1") || (zoom.is_number() && zoom.get<double>() == 1);
  if (video_) video_->set_fit_mode(cover ? QStringLiteral("cover") : QStringLiteral("contain"));
  const Json& camera = json::get_or_null(prefs, "current camera");
  // Only a changed camera name looks up the link again, so applying the same configuration
  // repeatedly does not restart the video.
  if (camera.is_string() && camera.get<std::string>() != current_camera_) {
    current_camera_ = camera.get<std::string>();
    refresh_source();
  }
}

void VideoGaugeElement::set_session_time_start(double minutes) {
  window_.session_time_start = minutes;
  update_min_seek();
}

void VideoGaugeElement::set_max_elapsed_time(double minutes) { window_.max_elapsed_time = minutes; }

// Recomputes the start fraction from the window and asks for a seek only when it moved. Call it
// after a change to the session start, the offset or the duration, since each of them can shift
// the fraction.
void VideoGaugeElement::update_min_seek() {
  if (video_) window_.duration = std::max(0.0, video_->duration());
  const double min_seek = window_.min_seek();
  if (min_seek == last_min_seek_) return;
  last_min_seek_ = min_seek;
  seek_target_ = min_seek;
  request_seek();
}

void VideoGaugeElement::refresh_source() {
  if (!lookup) return;
  // The local variable hides the method of the same name within its own initializer, hence the
  // explicit this->.
  const int width = static_cast<int>(this->width());
  const Link link = lookup(livestream_mode ? std::nullopt : source_ref, camera_id(), width);
  if (livestream_mode) {
    video_url_ = link.url;
    if (video_) {
      video_->set_source(QString::fromStdString(link.url));
      video_->set_state(QStringLiteral("play"));
    }
    return;
  }
  // A different url drops the old footage first and clears the initialized flag, so the new video
  // has to reach the lap's start again before it sounds.
  if (link.url != video_url_) {
    set_initialized(false);
    if (video_) video_->unload();
  }
  video_url_ = link.url;
  if (video_) video_->set_source(QString::fromStdString(link.url));
  // The offset is empty until the first lookup, so that one always enters here, even with an
  // offset of 0. The window must get the offset before update_min_seek() reads it.
  if (!last_offset_ || *last_offset_ != link.time_offset) {
    set_initialized(false);
    last_offset_ = link.time_offset;
    window_.video_time_offset = link.time_offset;
    update_min_seek();
    // update_min_seek() stays quiet when the fraction is unchanged, so the seek is requested here
    // as well. If both ask, the second request is dropped while the first is pending.
    request_seek();
  }
}

void VideoGaugeElement::on_loaded() {
  set_initialized(false);
  if (video_) video_->set_volume(0);
  // The duration is known only now, so the start fraction computed before loading may be out of
  // date.
  update_min_seek();
  check_video_availability(0);
  if (!livestream_mode) {
    if (video_) video_->set_state(QStringLiteral("pause"));
    // An element already taken out of the grid has no parent item and must not rewind the bar for
    // the others.
    if (parentItem()) playback_cb("reset");
  }
}

// Puts off the seek to the next clock frame and keeps at most one pending. The target is read when
// the callback runs, so changes made in the meantime are covered by the same seek.
void VideoGaugeElement::request_seek() {
  if (seek_event_ && seek_event_->is_active()) return;
  QPointer<VideoGaugeElement> self(this);
  seek_event_ = frame_clock().next_frame([self](double) {
    if (!self || !self->video_ || !self->video_->loaded()) return;
    self->video_->seek(self->seek_target_, true);
    // A position within the margin of the video's end counts as arrived, without waiting for
    // on_frame() to confirm it.
    if (self->video_->position() >= self->video_->duration() - VideoLapWindow::END_MARGIN) self->set_initialized(true);
  });
}

void VideoGaugeElement::on_frame() {
  if (!video_ || !video_->loaded()) return;
  window_.duration = std::max(0.0, video_->duration());
  if (!initialized_ && parentItem()) {
    const double duration = video_->duration();
    // The position is divided by the duration to compare it with the start fraction: in a 600 s
    // video with a start of 0.25, the element is ready from 150 s on. The duration test comes
    // first to avoid dividing by zero.
    if (livestream_mode || (duration > 0 && video_->position() / duration >= window_.min_seek())) {
      set_initialized(true);
      video_->set_volume(muted() ? 0 : 1);
    } else {
      // An imprecise seek creeps forward until the decoder passes the lap's start.
      seek_target_ += CREEP_STEP;
      // Each shown frame that is still too early moves the target one step: 0.0005 of a 600 s
      // video is 0.3 s. The next frame then checks again.
      request_seek();
    }
    check_video_availability(0);
  }
  // Hold the lap's end.
  if (!livestream_mode && video_->position() / 60.0 / window_.length_minutes() >= window_.max_seek()) {
    video_->seek(window_.max_seek(), true);
  }
}

// Takes seconds from the lap's start. It pauses the video when footage is missing but does not
// resume it; update_data_index() does that when footage returns.
void VideoGaugeElement::check_video_availability(double lap_seconds) {
  const bool available = livestream_mode || window_.available_at(lap_seconds);
  if (!available && video_) video_->set_state(QStringLiteral("pause"));
  if (available != video_available_) {
    video_available_ = available;
    emit availabilityChanged();
  }
}

bool VideoGaugeElement::footage_at_current_position() const {
  return video_ && video_->loaded() && window_.footage_at(video_->position());
}

void VideoGaugeElement::set_state(const std::string& state) {
  if (!video_) return;
  video_->set_state(QString::fromStdString(footage_at_current_position() ? state : "pause"));
}

void VideoGaugeElement::seek_to(double fraction) {
  if (video_) video_->seek(fraction, true);
}

void VideoGaugeElement::set_volume(double v) {
  if (video_) video_->set_volume(v);
}

void VideoGaugeElement::unload() {
  if (seek_event_) seek_event_->cancel();
  if (video_) video_->unload();
}

void VideoGaugeElement::set_initialized(bool on) {
  if (on == initialized_) return;
  initialized_ = on;
  emit availabilityChanged();
}

// ---------------------------------------------------------------------------------------------------
// VideoGauge

VideoGauge::VideoGauge(QQuickItem* parent) : BaseGauge(parent) {
  connect(this, &BaseGauge::livestream_modeChanged, this, &VideoGauge::on_livestream_mode);
}

VideoGauge::~VideoGauge() = default;

bool VideoGauge::mobile() const { return force_mobile || is_mobile_platform(); }

void VideoGauge::set_grid(QQuickItem* grid) {
  if (grid == grid_) return;
  grid_ = grid;
  emit gridChanged();
}

VideoGaugeElement* VideoGauge::element(const std::string& key) const {
  auto it = elements_.find(key);
  return it == elements_.end() ? nullptr : it->second;
}

void VideoGauge::set_update_playback_state_cb(std::function<void(const std::string&)> cb) {
  // The base class must hold the callback before playback() looks it up, or the first reset would
  // go to the previous one.
  BaseGauge::set_update_playback_state_cb(std::move(cb));
  playback("reset");
}

void VideoGauge::playback(const std::string& state) {
  if (update_playback_state_cb()) update_playback_state_cb()(state);
}

VideoGaugeElement::Link VideoGauge::lookup(const std::optional<SourceRef>& lap, int camera, int width) {
  VideoGaugeElement::Link link;
  DatastoreWrapper* wrapper = datastore_wrapper();
  if (!wrapper) return link;
  try {
    // Without a lap, as for the live camera, no session id is passed. A missing or wrongly typed
    // answer field leaves the link's default: an empty url or an offset of 0.
    const Json answer = wrapper->get_video_data(lap ? lap->session_id() : std::nullopt, camera, width);
    const Json& url = json::get_or_null(answer, "url");
    const Json& offset = json::get_or_null(answer, "time offset");
    if (url.is_string()) link.url = url.get<std::string>();
    if (offset.is_number()) link.time_offset = offset.get<double>();
  } catch (const std::exception& e) {
    // An unreadable camera preference: no video, never a failure.
    vlog::warning("VideoGauge: no video link: {}", e.what());
  }
  return link;
}

VideoGaugeElement* VideoGauge::create_element_for(std::optional<SourceRef> lap) {
  auto* el = create_element<VideoGaugeElement>(grid_ ? grid_.data() : this, "VideoGaugeElement.qml");
  el->source_ref = std::move(lap);
  el->livestream_mode = !el->source_ref;
  el->lookup = [this](const std::optional<SourceRef>& l, int camera, int width) { return lookup(l, camera, width); };
  el->muted = [this] { return mute_; };
  el->playback_cb = [this](const std::string& s) { playback(s); };
  if (!el->video()) el->set_video(new VideoGaugeVideo(el));
  // The configuration comes last because it can call refresh_source(), which needs the lookup
  // callback, the lap and the video in place.
  if (gauge_config()) el->set_gauge_config(gauge_config().deep_copy());
  return el;
}

void VideoGauge::add_results(const std::vector<std::string>&, const ChannelResults& results) {
  std::optional<SourceRef> lap;
  for (const auto& [channel, data] : results) {
    if (!data || !data->values) continue;
    const SourceRef* ref = source_ref_of(*data);
    if (!ref) continue;
    lap = *ref;
    std::vector<double> values;
    for (const auto& v : *data->values) {
      if (v) values.push_back(*v);
    }
    // Sorted so that on_lap_change() can take the smallest session time from the front and the
    // largest elapsed time from the back.
    std::sort(values.begin(), values.end());
    if (channel == "ElapsedTime") elapsed_time_datas_[ref->to_string()] = std::move(values);
    if (channel == "SessionTime") session_time_datas_[ref->to_string()] = std::move(values);
  }
  // Runs after the loop so that both series of the lap are stored before its element reads them. A
  // lap already selected gets no second element.
  if (lap && std::find(selected_laps_.begin(), selected_laps_.end(), *lap) == selected_laps_.end()) {
    selected_laps_.push_back(*lap);
    on_lap_change(*lap, true);
  }
}

void VideoGauge::remove_channel(const std::string&, const SourceRef& source_ref) {
  auto it = std::find(selected_laps_.begin(), selected_laps_.end(), source_ref);
  const bool was_selected = it != selected_laps_.end();
  // Removing one channel drops the whole lap. Calls for its other channels then find it unselected
  // and do not tear the element down twice.
  if (was_selected) selected_laps_.erase(it);
  const std::string key = source_ref.to_string();
  elapsed_time_datas_.erase(key);
  session_time_datas_.erase(key);
  last_index_.erase(key);
  if (was_selected) on_lap_change(source_ref, false);
}

void VideoGauge::on_lap_change(const SourceRef& lap, bool added) {
  if (mobile() || livestream_mode()) return;
  const std::string key = lap.to_string();
  if (added) {
    const auto link = lookup(lap, 0, static_cast<int>(width()));
    // A lap without a link stays selected but gets no element, so the grid shows no empty cell for
    // it.
    if (link.url.empty() || elements_.count(key)) return;
    auto* el = create_element_for(lap);
    if (color_sequence()) el->set_lap_color(color_sequence()->get_color(key));
    elements_[key] = el;
    const auto& sessions = session_time_datas_[key];
    const auto& elapsed = elapsed_time_datas_[key];
    el->set_session_time_start(sessions.empty() ? 0 : sessions.front());
    el->set_max_elapsed_time(elapsed.empty() ? 0 : elapsed.back());
    el->refresh_source();
  } else {
    auto it = elements_.find(key);
    if (it == elements_.end()) return;
    VideoGaugeElement* el = it->second;
    elements_.erase(it);
    el->set_state("pause");
    el->unload();
    // Leaves the grid at once, while deleteLater() postpones the destruction until control returns
    // to the event loop.
    el->setParentItem(nullptr);
    el->deleteLater();
    playback("reset");
  }
  update_strips();
  emit elementsChanged();
}

void VideoGauge::on_livestream_mode() {
  if (!livestream_mode() || mobile() || !elements_.empty()) return;
  set_state("play");
  auto* el = create_element_for(std::nullopt);
  elements_[LIVE_KEY] = el;
  el->refresh_source();
  emit elementsChanged();
}

void VideoGauge::update_strips() {
  for (auto& [key, el] : elements_) {
    if (gauge_config()) el->set_gauge_config(gauge_config().deep_copy());
  }
  // A lone video needs no strip, so its colour is kept and its alpha set to 0. Example: red lap A
  // alone turns transparent and red is remembered; when lap B joins, A has alpha 0 and gets red
  // back. The alpha test keeps a repeated call from remembering the transparent colour.
  if (elements_.size() == 1) {
    VideoGaugeElement* el = elements_.begin()->second;
    if (el->lap_color()[3] > 0) remembered_color_ = el->lap_color();
    Rgba clear = el->lap_color();
    clear[3] = 0;
    el->set_lap_color(clear);
  } else if (remembered_color_) {
    for (auto& [key, el] : elements_) {
      if (el->lap_color()[3] == 0) el->set_lap_color(*remembered_color_);
    }
  }
}

void VideoGauge::on_gauge_config() {
  if (!gauge_config()) return;
  const Json config = gauge_config().deep_copy();
  for (auto& [key, el] : elements_) el->set_gauge_config(config);
}

void VideoGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (livestream_mode()) return;
  const std::string key = source_ref.to_string();
  VideoGaugeElement* el = element(key);
  if (!el) return;
  const auto& elapsed = elapsed_time_datas_[key];
  if (index < 0 || index >= static_cast<long long>(elapsed.size())) return;  // one past the end: nothing
  if (!el->video() || !el->video()->loaded()) return;
  auto last = last_index_.find(key);
  // The index is recorded only once the video is loaded, so one that arrives earlier is still
  // acted on when it is sent again.
  if (last != last_index_.end() && last->second == index) return;
  last_index_[key] = index;
  const VideoLapWindow& w = el->window();
  if (index == 0) {
    el->seek_to(w.min_seek());
    el->check_video_availability(0);
    el->set_state(state_);
    return;
  }
  const double e = elapsed[static_cast<std::size_t>(index)];
  // Elapsed times are in minutes and the check takes seconds: 1.5 becomes 90.
  el->check_video_availability(e * 60.0);
  if (!el->video_available()) {
    const bool near_end = el->video()->position() >= el->video()->duration() - VideoLapWindow::END_MARGIN;
    if (near_end || w.lap_outside_video()) return;
  }
  // Paused, each new index seeks to its own frame. Playing, the video runs by itself and is only
  // restarted if it had been paused and footage is available.
  if (state_ == "pause") {
    el->seek_to(w.seek_for_elapsed(e));
  } else if (el->video()->state() == QStringLiteral("pause") && state_ == "play" && el->video_available()) {
    el->video()->set_state(QStringLiteral("play"));
  }
}

void VideoGauge::refresh_view() {
  for (auto& [key, el] : elements_) el->refresh_source();
}

void VideoGauge::set_state(const std::string& state) {
  if (state == state_) return;
  state_ = state;
  // Each element decides for itself: one without footage at its position stays paused although the
  // gauge is playing.
  for (auto& [key, el] : elements_) el->set_state(state_);
  emit playback_stateChanged();
}

void VideoGauge::set_mute(bool mute) {
  if (mute == mute_) return;
  mute_ = mute;
  for (auto& [key, el] : elements_) el->set_volume(mute_ ? 0 : 1);
  emit muteChanged();
}

QList<QQuickItem*> VideoGauge::create_option_buttons() {
  QList<QQuickItem*> buttons;
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return buttons;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/VideoMuteButton.qml")));
  auto* item = qobject_cast<QQuickItem*>(component.create(qmlContext(this)));
  if (!item) {
    vlog::error("VideoGauge: cannot build the mute button: {}", component.errorString().toStdString());
    return buttons;
  }
  // The button is handed to the caller as a plain pointer; without this the QML engine's garbage
  // collector could delete it while in use.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setObjectName(QStringLiteral("video_mute"));
  item->setProperty("gauge", QVariant::fromValue(static_cast<QObject*>(this)));
  mute_button_ = item;
  buttons.push_back(item);
  return buttons;
}

void VideoGauge::destroy_gauge() {
  // Stops pending seeks and unloads the videos, but leaves the elements in the map.
  for (auto& [key, el] : elements_) el->unload();
}

}  // namespace velquist
