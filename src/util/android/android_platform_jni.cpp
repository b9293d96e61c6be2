// The Android services through JNI. Compiled only for Android.
#include <QtGlobal>

#ifdef Q_OS_ANDROID

#include "util/android_platform.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>
#include <QVariant>
#include <QtCore/qcoreapplication_platform.h>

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
constexpr jint FLAG_FULLSCREEN = 0x400;
constexpr jint FLAG_FORCE_NOT_FULLSCREEN = 0x800;

QJniObject context() { return QJniObject(QNativeInterface::QAndroidApplication::context()); }

QString absolute_path(const QJniObject& file) {
  if (!file.isValid()) return {};
  return file.callObjectMethod("getAbsolutePath", "()Ljava/lang/String;").toString();
}

// Turns a pending Java exception into a C++ one so that callers see the failure.
void check_java(const char* what) {
  QJniEnvironment env;
  if (env.checkAndClearExceptions()) throw std::runtime_error(std::string(what) + " failed");
}

class JniAndroidPlatform : public AndroidPlatform {
 public:
  QString shared_documents_dir() override {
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
    QJniObject label = info.callObjectMethod("loadLabel",
                                             "(Landroid/content/pm/PackageManager;)Ljava/lang/CharSequence;",
                                             pm.object());
    return label.callObjectMethod("toString", "()Ljava/lang/String;").toString();
  }

  QString cache_dir() override { return absolute_path(context().callObjectMethod("getCacheDir", "()Ljava/io/File;")); }

  QString external_files_dir() override {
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
    QJniObject extractor("com/tavrin/ZipExtractor");
    extractor.callMethod<void>("extractFile", "(Ljava/lang/String;Ljava/lang/String;)V",
                               QJniObject::fromString(zipfile_path).object<jstring>(),
                               QJniObject::fromString(destination_dir).object<jstring>());
    check_java("unpacking the archive");
  }

  void set_full_screen(bool enable) override {
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread([enable]() -> QVariant {
      QJniObject activity = context();
      QJniObject window = activity.callObjectMethod("getWindow", "()Landroid/view/Window;");
      QJniObject decor = window.callObjectMethod("getDecorView", "()Landroid/view/View;");
      if (enable) {
        decor.callMethod<void>("setSystemUiVisibility", "(I)V",
                               SYSTEM_UI_FLAG_FULLSCREEN | SYSTEM_UI_FLAG_HIDE_NAVIGATION |
                                   SYSTEM_UI_FLAG_IMMERSIVE_STICKY | SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN |
                                   SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION | SYSTEM_UI_FLAG_LAYOUT_STABLE);
        window.callMethod<void>("addFlags", "(I)V", FLAG_FULLSCREEN);
        window.callMethod<void>("clearFlags", "(I)V", FLAG_FORCE_NOT_FULLSCREEN);
      } else {
        decor.callMethod<void>("setSystemUiVisibility", "(I)V",
                               SYSTEM_UI_FLAG_LAYOUT_STABLE | SYSTEM_UI_FLAG_VISIBLE);
        window.callMethod<void>("addFlags", "(I)V", FLAG_FORCE_NOT_FULLSCREEN);
        window.callMethod<void>("clearFlags", "(I)V", FLAG_FULLSCREEN);
      }
      QJniEnvironment env;
      if (env.checkAndClearExceptions()) vlog::error("Fullscreen: could not change the system UI");
      return {};
    });
  }
};

}  // namespace

AndroidPlatform* jni_android_platform() {
  static JniAndroidPlatform instance;
  return &instance;
}

}  // namespace velquist

#endif  // Q_OS_ANDROID
