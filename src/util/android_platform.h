#pragma once
// Services only Android has: the shared Documents collection, the application's own folders, its support
// class for unpacking archives and the window's system UI. On Android the JNI implementation is installed
// by default; elsewhere there is none (android_platform() is null) unless a test installs a fake.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velquist {

// The display orientations the application may ask the platform for.
enum class ScreenOrientation {
  Landscape,
  ReverseLandscape,
  Portrait,
  ReversePortrait,
  SensorLandscape,  // follows the sensor, landscape only
  SensorPortrait,   // follows the sensor, portrait only
  FullSensor,       // follows the sensor, any orientation
};

// The platform's permission names the application asks for.
namespace android_permission {
inline constexpr const char* READ_EXTERNAL_STORAGE = "android.permission.READ_EXTERNAL_STORAGE";
inline constexpr const char* WRITE_EXTERNAL_STORAGE = "android.permission.WRITE_EXTERNAL_STORAGE";
inline constexpr const char* BLUETOOTH_CONNECT = "android.permission.BLUETOOTH_CONNECT";
inline constexpr const char* BLUETOOTH_SCAN = "android.permission.BLUETOOTH_SCAN";
}  // namespace android_permission

class AndroidPlatform {
 public:
  virtual ~AndroidPlatform() = default;
  // The device's shared Documents folder.
  virtual QString shared_documents_dir() = 0;
  // The application's title, as the shared-storage service names its folder.
  virtual QString application_title() = 0;
  virtual QString cache_dir() = 0;
  virtual QString external_files_dir() = 0;
  // Copies a file into the shared Documents collection at relative_path ("sessions/x.log"). Throws on failure.
  virtual void copy_to_shared_documents(const QString& file_path, const QString& relative_path) = 0;
  // Unpacks a zip archive with the application's support class. Throws on failure.
  virtual void extract_zip(const QString& zipfile_path, const QString& destination_dir) = 0;
  // Shows or hides the system bars, on the Android UI thread.
  virtual void set_full_screen(bool enable) = 0;
  // Asks the platform's screen-orientation service for this orientation.
  virtual void set_screen_orientation(ScreenOrientation orientation) = 0;
  // The platform's API level.
  virtual int api_level() = 0;
  // Whether the permission is granted now.
  virtual bool check_permission(const QString& permission) = 0;
  // Lets the platform ask the user; `answer` receives the permissions and whether each was granted, on
  // the GUI thread.
  virtual void request_permissions(const QStringList& permissions,
                                   std::function<void(QStringList, std::vector<bool>)> answer) = 0;
};

// The platform's services; null on every platform but Android.
AndroidPlatform* android_platform();
// Replaces them (tests install a fake; null restores the platform's own).
void set_android_platform(AndroidPlatform* platform);

}  // namespace velquist
