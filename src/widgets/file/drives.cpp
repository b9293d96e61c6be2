/*
 * Builds the list of drives for the current platform and holds the path-joining helpers the file
 * browser uses. The platform is picked at compile time in get_drives(), while the list builders
 * take their folders or volume source as arguments and so run on any system.
 */
#include "widgets/file/drives.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace velquist {

namespace {

// Adds the immediate subfolders in name order and does not go deeper. A missing folder adds
// nothing.
void append_subfolders(QList<Drive>& out, const QString& mount_dir) {
  QDir dir(mount_dir);
  if (!dir.exists()) return;
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    out.append({join_path(mount_dir, name), name});
  }
}

#ifdef Q_OS_WIN
class SystemVolumes : public WindowsVolumes {
 public:
  std::uint32_t logical_drive_mask() override { return static_cast<std::uint32_t>(GetLogicalDrives()); }
  QString volume_label(const QString& drive_root) override {
    wchar_t label[64] = {};
    const std::wstring root = drive_root.toStdWString();
    // The call fails for a drive without a readable volume, such as an empty card reader, and the
    // label is then empty.
    if (!GetVolumeInformationW(root.c_str(), label, 64, nullptr, nullptr, nullptr, nullptr, 0)) return {};
    return QString::fromWCharArray(label);
  }
};
#endif

}  // namespace

QString with_trailing_separator(const QString& folder) {
  if (folder.endsWith('/') || folder.endsWith(QDir::separator())) return folder;
  return folder + '/';
}

QString join_path(const QString& folder, const QString& name) {
  // An absolute name wins over the folder, so joining "/home" and "/tmp/x" gives "/tmp/x".
  if (!name.isEmpty() && QDir::isAbsolutePath(name)) return name;
  if (folder.isEmpty()) return name;
  return with_trailing_separator(folder) + name;
}

QList<Drive> unix_drives(const QString& fs_root, const QString& home) {
  QList<Drive> out{{fs_root, "/"}, {home, "~/"}};
  append_subfolders(out, join_path(fs_root, "mnt"));
  append_subfolders(out, join_path(fs_root, "media"));
  return out;
}

QList<Drive> mac_drives(const QString& home, const QString& volumes_dir) {
  QList<Drive> out{{home, "~/"}};
  append_subfolders(out, volumes_dir);
  return out;
}

QList<Drive> windows_drives(WindowsVolumes& volumes) {
  QList<Drive> out;
  const std::uint32_t mask = volumes.logical_drive_mask();
  for (int i = 0; i < 26; ++i) {
    // A mask of 12 has bits 2 and 3 set and gives C: and D:. The label is asked for with the root
    // "C:\", but the stored path is "C:".
    if (!(mask & (1u << i))) continue;
    const QString drive = QString(QChar('A' + i)) + ':';
    out.append({drive, volumes.volume_label(drive + '\\')});
  }
  return out;
}

QString drive_shortcut_name(const Drive& drive, bool windows) {
  if (!windows) return drive.name;
  if (drive.name.isEmpty()) return "(" + drive.path + ")";
  return drive.name + " (" + drive.path + ")";
}

QList<Drive> get_drives() {
#if defined(Q_OS_WIN)
  SystemVolumes volumes;
  return windows_drives(volumes);
#elif defined(Q_OS_MACOS) || defined(Q_OS_IOS)
  return mac_drives(QDir::homePath(), "/Volumes");
#elif defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
  return unix_drives("/", QDir::homePath());
#else
  return {};
#endif
}

}  // namespace velquist
