/*
 * Builds the flat row list behind a file browser. reload fills entries_ with an optional parent
 * row and the entries from list_folder; toggle_expand later splices a folder's children in
 * directly below it, or takes them out again. No tree is kept: nesting exists only as the depth of
 * consecutive rows, so a folder's contents have to stay right after it with a greater depth. data
 * answers the views from entries_ and looks up the selection by path.
 */
#include "widgets/file/folder_model.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace velquist {

// A pattern has to fit the whole name: "*.txt" takes "a.txt" but not "a.txt.bak". An empty pattern
// list matches nothing, so list_folder tests for that case before it calls this.
bool FolderListModel::matches(const QString& name, const QStringList& patterns) {
  for (const QString& p : patterns) {
    if (QRegularExpression::fromWildcard(p, Qt::CaseSensitive).match(name).hasMatch()) return true;
  }
  return false;
}

QString FolderListModel::size_text(const FolderEntry& entry) {
  if (entry.is_dir) return {};
  const double size = static_cast<double>(entry.size);
  if (size < 1024) return QString::number(entry.size) + " B";
  static const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = size / 1024;
  int u = 0;
  // Stops at TB, the last unit, however large the value: 1536 bytes give "1.5 KB", while 5 *
  // 1024^5 bytes give "5120.0 TB".
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  return QString::number(v, 'f', 1) + " " + units[u];
}

QList<FolderEntry> FolderListModel::list_folder(const QString& folder, const FolderOptions& options, int depth) {
  QDir::Filters flags = QDir::AllEntries | QDir::NoDotAndDotDot;
  if (options.show_hidden) flags |= QDir::Hidden | QDir::System;
  QList<FolderEntry> dirs, files;
  for (const QFileInfo& info : QDir(folder).entryInfoList(flags, QDir::Unsorted)) {
    const bool is_dir = info.isDir();
    // Folders pass the filters unless filter_dirs is set; otherwise a pattern such as "*.txt"
    // would leave no folder to walk into.
    if (!options.filters.isEmpty() && (!is_dir || options.filter_dirs) && !matches(info.fileName(), options.filters)) continue;
    FolderEntry e{info.fileName(), QDir::cleanPath(info.absoluteFilePath()), is_dir, false, !info.isReadable(),
                  is_dir ? 0 : info.size(), depth, false};
    (is_dir ? dirs : files).append(e);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Numeric mode compares runs of digits by value, so "lap2" comes before "lap10".
  collator.setNumericMode(true);
  auto by_name = [&](const FolderEntry& a, const FolderEntry& b) { return collator.compare(a.name, b.name) < 0; };
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  return dirs + files;
}

void FolderListModel::reload(const QString& folder, const FolderOptions& options, const QStringList& selection) {
  beginResetModel();
  entries_.clear();
  selection_ = selection;
  const QString clean = QDir::cleanPath(folder);
  // No parent row at the file system's root or at rootpath, which keeps the browser from climbing
  // above it. Both paths are cleaned first, so a trailing slash does not defeat the comparison.
  const bool at_root = QDir(clean).isRoot() || (!options.rootpath.isEmpty() && QDir::cleanPath(options.rootpath) == clean);
  if (!at_root) {
    FolderEntry parent;
    parent.name = QStringLiteral("../");
    parent.path = QDir::cleanPath(QFileInfo(clean).absolutePath());
    parent.is_dir = true;
    parent.is_parent = true;
    entries_.append(parent);
  }
  entries_ += list_folder(clean, options, 0);
  endResetModel();
}

void FolderListModel::toggle_expand(int row, const FolderOptions& options) {
  if (row < 0 || row >= entries_.size() || !is_expandable(entries_[row])) return;
  FolderEntry& e = entries_[row];
  if (e.expanded) {
    // The block to remove runs to the next row that is not deeper, so folders opened inside this
    // one go with it.
    int end = row + 1;
    while (end < entries_.size() && entries_[end].depth > e.depth) ++end;
    if (end > row + 1) {
      beginRemoveRows({}, row + 1, end - 1);
      entries_.remove(row + 1, end - row - 1);
      endRemoveRows();
    }
    e.expanded = false;
  } else {
    const QList<FolderEntry> children = list_folder(e.path, options, e.depth + 1);
    // Set before the insertions below: they may move the storage of entries_, after which e must
    // not be used.
    e.expanded = true;
    if (!children.isEmpty()) {
      // The last row is inclusive: three children below row 4 become rows 5 to 7.
      beginInsertRows({}, row + 1, row + static_cast<int>(children.size()));
      for (int i = 0; i < children.size(); ++i) entries_.insert(row + 1 + i, children[i]);
      endInsertRows();
    }
  }
  emit dataChanged(index(row), index(row), {ExpandedRole});
}

void FolderListModel::set_selection(const QStringList& selection) {
  if (selection == selection_) return;
  selection_ = selection;
  // With no entries there is no last row to name, hence the check.
  if (!entries_.isEmpty()) emit dataChanged(index(0), index(entries_.size() - 1), {SelectedRole});
}

int FolderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : entries_.size(); }

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const FolderEntry& e = entries_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return e.name;
    case PathRole: return e.path;
    case IsDirRole: return e.is_dir;
    case IsParentRole: return e.is_parent;
    case LockedRole: return e.locked;
    case SizeTextRole: return size_text(e);
    case SelectedRole: return !e.is_parent && selection_.contains(e.path);
    case ExpandableRole: return is_expandable(e);
    case DepthRole: return e.depth;
    case ExpandedRole: return e.expanded;
    default: return {};
  }
}

QHash<int, QByteArray> FolderListModel::roleNames() const {
  return {{NameRole, "name"},       {PathRole, "path"},         {IsDirRole, "isDir"},       {IsParentRole, "isParent"},
          {LockedRole, "locked"},   {SizeTextRole, "sizeText"}, {SelectedRole, "selected"}, {ExpandableRole, "expandable"},
          {DepthRole, "depth"},     {ExpandedRole, "expanded"}};
}

}  // namespace velquist
