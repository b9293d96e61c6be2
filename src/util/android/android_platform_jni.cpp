// The Android services through JNI. Compiled only for Android.
#include <QtGlobal>

#ifdef Q_OS_ANDROID

#include "util/android_platform.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJniEnvironment>
#include <QJniObject>
#include <QVariant>
#include <QtCore/private/qandroidextras_p.h>
#include <QtCore/qcoreapplication_platform.h>

#include <memory>
#include <stdexcept>

namespace velquist {

namespace {

// android.view.View and android.view.WindowManager.LayoutParams constants.
constexpr jint SYSTEM_UI_FLAG_VISIBLE = 0x0;
constexpr jint SYSTEM_UI_FLAG_HIDE_NAVIGATION = 0x2;
constexpr jint SYSTEM_UI_FLAG_FULLSCREEN = 0x4;
constexpr jint SYSTEM_UI_FLAG_LAYOUT_STABLE = 0x100;
constexpr jint SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION = 0x200;
constexpr jint SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN = 0x400;
constexpr jint SYSTEM_UI_FLAG_IMMERSIVE_STICKY = 0x1000;
// This flag and the next are opposites: set_full_screen adds one and clears the other on each
// change.
constexpr jint FLAG_FULLSCREEN = 0x400;
constexpr jint FLAG_FORCE_NOT_FULLSCREEN = 0x800;
// android.content.pm.ActivityInfo screen orientations.
constexpr jint SCREEN_ORIENTATION_LANDSCAPE = 0;
constexpr jint SCREEN_ORIENTATION_PORTRAIT = 1;
constexpr jint SCREEN_ORIENTATION_SENSOR_LANDSCAPE = 6;
constexpr jint SCREEN_ORIENTATION_SENSOR_PORTRAIT = 7;
constexpr jint SCREEN_ORIENTATION_REVERSE_LANDSCAPE = 8;
constexpr jint SCREEN_ORIENTATION_REVERSE_PORTRAIT = 9;
constexpr jint SCREEN_ORIENTATION_FULL_SENSOR = 10;
constexpr jint PERMISSION_GRANTED = 0;

// Maps the application's orientations to the platform's numbers, which follow a different order:
// ReverseLandscape is the second enumerator but becomes 8. A value outside the enumerators falls
// through to the full sensor.
jint activity_orientation(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::Landscape: return SCREEN_ORIENTATION_LANDSCAPE;
    case ScreenOrientation::ReverseLandscape: return SCREEN_ORIENTATION_REVERSE_LANDSCAPE;
    case ScreenOrientation::Portrait: return SCREEN_ORIENTATION_PORTRAIT;
    case ScreenOrientation::ReversePortrait: return SCREEN_ORIENTATION_REVERSE_PORTRAIT;
    case ScreenOrientation::SensorLandscape: return SCREEN_ORIENTATION_SENSOR_LANDSCAPE;
    case ScreenOrientation::SensorPortrait: return SCREEN_ORIENTATION_SENSOR_PORTRAIT;
    case ScreenOrientation::FullSensor: return SCREEN_ORIENTATION_FULL_SENSOR;
  }
  return SCREEN_ORIENTATION_FULL_SENSOR;
}

// In an application with a window this is the activity, which the window and orientation calls
// below rely on.
QJniObject context() { return QJniObject(QNativeInterface::QAndroidApplication::context()); }

// Java may return null instead of a folder, for instance when external storage is not mounted; the
// result is then an empty string.
QString absolute_path(const QJniObject& file) {
  if (!file.isValid()) return {};
  return file.callObjectMethod("getAbsolutePath", "()Ljava/lang/String;").toString();
}

// Turns a pending Java exception into a C++ one so that callers see the failure.
void check_java(const char* what) {
  // Looks at the calling thread's Java environment, so it belongs directly after the call it
  // checks, on the same thread. The text passed in starts the message, as in "unpacking the
  // archive failed".
  QJniEnvironment env;
  if (env.checkAndClearExceptions()) throw std::runtime_error(std::string(what) + " failed");
}

// Java classes and methods are looked up at run time by name and signature string. Renaming one or
// changing its parameters on the Java side still compiles here, so both sides must change
// together.
class JniAndroidPlatform : public AndroidPlatform {
 public:
  QString shared_documents_dir() override {
    // The folder's name is read from the platform's own field and then passed to the lookup that
    // returns the folder.
    QJniObject dir_name = QJniObject::getStaticObjectField("android/os/Environment", "DIRECTORY_DOCUMENTS",
                                                           "Ljava/lang/String;");
    QJniObject dir = QJniObject::callStaticObjectMethod(
        "android/os/Environment", "getExternalStoragePublicDirectory", "(Ljava/lang/String;)Ljava/io/File;",
        dir_name.object<jstring>());
    return absolute_path(dir);
  }

  QString application_title() override {
    QJniObject ctx = context();
    QJniObject pm = ctx.callObjectMethod("getPackageManager", "()Landroid/content/pm/PackageManager;");
    QJniObject info = ctx.callObjectMethod("getApplicationInfo", "()Landroid/content/pm/ApplicationInfo;");
    // The label may be a string resource, so the package manager is needed to resolve it. The
    // result is a CharSequence, which need not be a String, hence the toString call on the Java
    // side.
    QJniObject label = info.callObjectMethod("loadLabel",
                                             "(Landroid/content/pm/PackageManager;)Ljava/lang/CharSequence;",
                                             pm.object());
    return label.callObjectMethod("toString", "()Ljava/lang/String;").toString();
  }

  QString cache_dir() override { return absolute_path(context().callObjectMethod("getCacheDir", "()Ljava/io/File;")); }

  QString external_files_dir() override {
    // The null argument names no subfolder, so the root of the application's external files folder
    // is returned.
    return absolute_path(
        context().callObjectMethod("getExternalFilesDir", "(Ljava/lang/String;)Ljava/io/File;", nullptr));
  }

  void copy_to_shared_documents(const QString& file_path, const QString& relative_path) override {
    // The application's support class wraps the platform's shared-storage service.
    QJniObject::callStaticMethod<void>("com/tavrin/SharedStorage", "copyToSharedDocuments",
                                       "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;)V",
                                       context().object(), QJniObject::fromString(file_path).object<jstring>(),
                                       QJniObject::fromString(relative_path).object<jstring>());
    check_java("copying to shared Documents");
  }

  void extract_zip(const QString& zipfile_path, const QString& destination_dir) override {
    // extractFile is an instance method, so an extractor is built for each archive.
    QJniObject extractor("com/tavrin/ZipExtractor");
    extractor.callMethod<void>("extractFile", "(Ljava/lang/String;Ljava/lang/String;)V",
                               QJniObject::fromString(zipfile_path).object<jstring>(),
                               QJniObject::fromString(destination_dir).object<jstring>());
    check_java("unpacking the archive");
  }

  void set_full_screen(bool enable) override {
    // The views may be touched only on the Android main thread. The returned future is dropped, so
    // the caller may continue before the change is made, and a failure is logged instead of
    // thrown.
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread([enable]() -> QVariant {
      QJniObject activity = context();
      QJniObject window = activity.callObjectMethod("getWindow", "()Landroid/view/Window;");
      QJniObject decor = window.callObjectMethod("getDecorView", "()Landroid/view/View;");
      if (enable) {
        // The combined value is 0x1706: the bars are hidden, swiping shows them only briefly, and
        // the layout flags keep the content laid out as if they were absent, so it does not jump
        // when they appear.
        decor.callMethod<void>("setSystemUiVisibility", "(I)V",
                               SYSTEM_UI_FLAG_FULLSCREEN | SYSTEM_UI_FLAG_HIDE_NAVIGATION |
                                   SYSTEM_UI_FLAG_IMMERSIVE_STICKY | SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN |
                                   SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION | SYSTEM_UI_FLAG_LAYOUT_STABLE);
        window.callMethod<void>("addFlags", "(I)V", FLAG_FULLSCREEN);
        window.callMethod<void>("clearFlags", "(I)V", FLAG_FORCE_NOT_FULLSCREEN);
      } else {
        // The visible flag is 0 and adds no bit, so 0x100 is passed; the hiding flags go because
        // the call replaces the whole set.
        decor.callMethod<void>("setSystemUiVisibility", "(I)V",
                               SYSTEM_UI_FLAG_LAYOUT_STABLE | SYSTEM_UI_FLAG_VISIBLE);
        window.callMethod<void>("addFlags", "(I)V", FLAG_FORCE_NOT_FULLSCREEN);
        window.callMethod<void>("clearFlags", "(I)V", FLAG_FULLSCREEN);
      }
      // An exception must not stay pending when the closure returns to the Android main thread.
      QJniEnvironment env;
      if (env.checkAndClearExceptions()) vlog::error("Fullscreen: could not change the system UI");
      return {};
    });
  }

  void set_screen_orientation(ScreenOrientation orientation) override {
    // Converted before posting, so the closure carries a plain number.
    const jint value = activity_orientation(orientation);
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread([value]() -> QVariant {
      context().callMethod<void>("setRequestedOrientation", "(I)V", value);
      QJniEnvironment env;
      if (env.checkAndClearExceptions()) vlog::error("VelquistApp: could not set the display orientation");
      return {};
    });
  }

  int api_level() override { return QNativeInterface::QAndroidApplication::sdkVersion(); }

  bool check_permission(const QString& permission) override {
    const jint result = context().callMethod<jint>("checkSelfPermission", "(Ljava/lang/String;)I",
                                                   QJniObject::fromString(permission).object<jstring>());
    // After an exception the returned number means nothing, so this test comes before the
    // comparison; a failed query counts as not granted.
    QJniEnvironment env;
    if (env.checkAndClearExceptions()) return false;
    return result == PERMISSION_GRANTED;
  }

  void request_permissions(const QStringList& permissions,
                           std::function<void(QStringList, std::vector<bool>)> answer) override {
    // One request at a time, in order; the platform shows its own dialog for each.
    struct Pending {
      // The number of grants is also the index of the next permission to ask, so the two lists
      // stay aligned. With three permissions and two answers, at(2) is asked next; the third
      // answer makes the sizes equal and ends the chain.
      QStringList asked;
      std::vector<bool> grants;
      std::function<void(QStringList, std::vector<bool>)> answer;
    };
    auto pending = std::make_shared<Pending>(Pending{permissions, {}, std::move(answer)});
    // The step is held by shared pointer because it must outlive this method: each watcher's
    // handler calls it again when the user has answered.
    auto next = std::make_shared<std::function<void()>>();
    *next = [pending, next] {
      // An empty list gets here on the first call, so answer then runs before request_permissions
      // returns.
      if (pending->grants.size() == std::size_t(pending->asked.size())) {
        if (pending->answer) pending->answer(pending->asked, pending->grants);
        *next = nullptr;  // breaks the cycle
        // The assignment above destroys this closure and its captures, so nothing captured may be
        // used after it.
        return;
      }
      // A QObject must live in the same thread as its parent, so this method has to be called on
      // the application object's thread, which then also receives the answers.
      auto* watcher = new QFutureWatcher<QtAndroidPrivate::PermissionResult>(QCoreApplication::instance());
      QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, pending, next] {
        // Any result other than Authorized is recorded as refused, and the chain goes on to the
        // next permission.
        pending->grants.push_back(watcher->result() == QtAndroidPrivate::Authorized);
        // Deletion is deferred because the watcher is still emitting its signal, and the handler's
        // captures are needed for the call below.
        watcher->deleteLater();
        (*next)();
      });
      // Set after the connection, so a request that finishes at once is still noticed.
      watcher->setFuture(QtAndroidPrivate::requestPermission(pending->asked.at(int(pending->grants.size()))));
    };
    (*next)();
  }
};

}  // namespace

// Built at the first call and kept for the rest of the process; callers must not delete it.
AndroidPlatform* jni_android_platform() {
  static JniAndroidPlatform instance;
  return &instance;
}

}  // namespace velquist

#endif  // Q_OS_ANDROID
