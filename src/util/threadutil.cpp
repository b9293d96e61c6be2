#include "util/threadutil.h"

#ifdef __ANDROID__
#include <QJniEnvironment>
#include <jni.h>
#endif

namespace velquist {

void safe_thread_exit() {
#ifdef __ANDROID__
  if (JavaVM* vm = QJniEnvironment::javaVM()) vm->DetachCurrentThread();
#endif
}

}  // namespace velquist
