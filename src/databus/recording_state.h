#pragma once
// What the live-data side needs of the session recorder (SessionRecorder derives from it): whether a
// session is being recorded, and the on_recording event raised whenever that changes. On its own the
// class lets tests raise the event by hand.
#include "util/listeners.h"

#include <atomic>
#include <functional>

namespace velquist {

class RecordingStateSource {
 public:
  using RecordingListener = std::function<void(bool is_recording)>;

  RecordingStateSource() = default;
  virtual ~RecordingStateSource() = default;
  RecordingStateSource(const RecordingStateSource&) = delete;
  RecordingStateSource& operator=(const RecordingStateSource&) = delete;

  // Binds a listener to on_recording; it is called on the thread that raises the event.
  ListenerHandle bind_on_recording(RecordingListener listener) { return listeners_.add(std::move(listener)); }
  // Returns whether the handle was bound.
  bool unbind_on_recording(ListenerHandle handle) { return listeners_.remove(handle); }
  std::size_t recording_listener_count() const { return listeners_.size(); }

  bool is_recording() const { return recording_.load(); }

  // Raises on_recording: remembers the state, then calls every bound listener in binding order. A
  // failing listener is logged and the others still run.
  void on_recording(bool is_recording) {
    recording_ = is_recording;
    listeners_.notify(is_recording);
  }

 private:
  std::atomic<bool> recording_{false};
  ListenerList<bool> listeners_{"SessionRecorder: on_recording"};
};

}  // namespace velquist
