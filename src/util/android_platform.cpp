/*
 * Chooses the platform services at each call: an installed override wins, then the JNI
 * implementation on Android, otherwise null. The override is not owned, so it must outlive its
 * use.
 */
#include "util/android_platform.h"

#include <atomic>

namespace velquist {

#ifdef Q_OS_ANDROID
AndroidPlatform* jni_android_platform();  // util/android/android_platform_jni.cpp
#endif

namespace {
std::atomic<AndroidPlatform*> g_override{nullptr};
}

AndroidPlatform* android_platform() {
  if (AndroidPlatform* p = g_override.load()) return p;
#ifdef Q_OS_ANDROID
  return jni_android_platform();
#else
  return nullptr;
#endif
}

void set_android_platform(AndroidPlatform* platform) { g_override.store(platform); }

}  // namespace velquist
