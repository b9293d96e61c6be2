#pragma once
// The computer's drives for the file browser's "Computer" shortcuts, per platform.
#include <QList>
#include <QString>

#include <cstdint>

namespace velquist {

struct Drive {
  QString path;
  QString name;
  bool operator==(const Drive&) const = default;
};

// The drives of the platform this runs on.
QList<Drive> get_drives();

// Linux: ("/", "/"), (home, "~/"), then one per immediate subfolder of <root>mnt and <root>media, in that
// order, named by the subfolder. fs_root is "/" except in tests.
QList<Drive> unix_drives(const QString& fs_root, const QString& home);

// macOS: (home, "~/"), then one per mounted volume under volumes_dir.
QList<Drive> mac_drives(const QString& home, const QString& volumes_dir);

// What Windows tells about its drives.
class WindowsVolumes {
 public:
  virtual ~WindowsVolumes() = default;
  virtual std::uint32_t logical_drive_mask() = 0;  // bit 0 for A:
  virtual QString volume_label(const QString& drive_root) = 0;  // empty when none
};
// Windows: for each letter A to Z whose bit is set, ("X:", its volume label).
QList<Drive> windows_drives(WindowsVolumes& volumes);

// The shortcut's text: on Windows "Label (C:)" or "(C:)" without a label; elsewhere the drive's name.
QString drive_shortcut_name(const Drive& drive, bool windows);

// Joins a folder and a name without doubling separators: "/" and "usr" give "/usr". A name that is itself
// absolute is the result. An empty name gives the folder with a trailing separator.
QString join_path(const QString& folder, const QString& name);
// The folder with exactly one trailing separator ("/" stays "/").
QString with_trailing_separator(const QString& folder);

}  // namespace velquist
