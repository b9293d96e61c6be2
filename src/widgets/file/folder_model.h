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
  enum Roles { NameRole = Qt::UserRole + 1, PathRole, IsDirRole, IsParentRole, LockedRole, SizeTextRole, SelectedRole, ExpandableRole };

  using QAbstractListModel::QAbstractListModel;

  // Lists folder with the options; selection marks the selected entries.
  void reload(const QString& folder, const FolderOptions& options, const QStringList& selection);
  void set_selection(const QStringList& selection);

  const QList<FolderEntry>& entries() const { return entries_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The size text of an entry: empty for folders, "512 B", "1.5 KB", "3.2 MB", "1.0 GB".
  static QString size_text(const FolderEntry& entry);
  // fnmatch-style, case-sensitive as the file system is.
  static bool matches(const QString& name, const QStringList& patterns);

 private:
  QList<FolderEntry> entries_;
  QStringList selection_;
};

}  // namespace velquist
