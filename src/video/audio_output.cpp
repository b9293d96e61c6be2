/*
 * Keeps one process-wide factory for audio outputs behind a mutex; the maker copies it and calls
 * the copy unlocked, so a factory may itself install another.
 */
#include "video/audio_output.h"

#include <mutex>

namespace velquist::video {

namespace {
std::mutex g_audio_factory_mutex;
AudioOutputFactory g_audio_factory;
}  // namespace

void set_audio_output_factory(AudioOutputFactory factory) {
  std::lock_guard lock(g_audio_factory_mutex);
  g_audio_factory = std::move(factory);
}

std::unique_ptr<AudioOutput> make_installed_audio_output() {
  AudioOutputFactory factory;
  {
    std::lock_guard lock(g_audio_factory_mutex);
    factory = g_audio_factory;
  }
  return factory ? factory() : nullptr;
}

}  // namespace velquist::video
