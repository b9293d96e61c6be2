#pragma once
// The entries of the file browser's current folder, as both of its views show them: the parent entry
// first, then folders, then files, each in name order; filters and hidden files applied.
#include <QAbstractListModel>
#include <QStringList>

namespace velquist {

struct FolderEntry {
  QString name;       // "../" for the parent entry
  QString path;       // absolute, cleaned
  bool is_dir = false;
  bool is_parent = false;
  bool locked = false;  // not readable
  qint64 size = 0;
  int depth = 0;          // list view: folders opened in place show their entries one level deeper
  bool expanded = false;
};

struct FolderOptions {
  QStringList filters;
  bool filter_dirs = false;
  bool show_hidden = false;
  QString rootpath;  // empty: no limit
};

class FolderListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles {
    NameRole = Qt::UserRole + 1,
    PathRole,
    IsDirRole,
    IsParentRole,
    LockedRole,
    SizeTextRole,
    SelectedRole,
    ExpandableRole,
    DepthRole,
    ExpandedRole
  };

  using QAbstractListModel::QAbstractListModel;

  // Lists folder with the options; selection marks the selected entries.
  void reload(const QString& folder, const FolderOptions& options, const QStringList& selection);
  void set_selection(const QStringList& selection);
  // List view: shows a folder's entries in place below it, or hides them again. Files, the parent entry
  // and locked folders cannot be expanded.
  void toggle_expand(int row, const FolderOptions& options);
  static bool is_expandable(const FolderEntry& entry) { return entry.is_dir && !entry.is_parent && !entry.locked; }

  const QList<FolderEntry>& entries() const { return entries_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The size text of an entry: empty for folders, "512 B", "1.5 KB", "3.2 MB", "1.0 GB".
  static QString size_text(const FolderEntry& entry);
  // fnmatch-style, case-sensitive as the file system is.
  static bool matches(const QString& name, const QStringList& patterns);

 private:
  // The folder's entries (parent entry excluded), folders first, in name order.
  static QList<FolderEntry> list_folder(const QString& folder, const FolderOptions& options, int depth);

  QList<FolderEntry> entries_;
  QStringList selection_;
};

}  // namespace velquist
