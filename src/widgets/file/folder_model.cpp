#include "widgets/file/folder_model.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace velquist {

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
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  return QString::number(v, 'f', 1) + " " + units[u];
}

void FolderListModel::reload(const QString& folder, const FolderOptions& options, const QStringList& selection) {
  beginResetModel();
  entries_.clear();
  selection_ = selection;
  const QString clean = QDir::cleanPath(folder);
  QDir dir(clean);
  const bool at_root = dir.isRoot() || (!options.rootpath.isEmpty() && QDir::cleanPath(options.rootpath) == clean);
  if (!at_root) {
    QFileInfo parent(clean);
    entries_.append({QStringLiteral("../"), QDir::cleanPath(parent.absolutePath()), true, true, false, 0});
  }
  QDir::Filters flags = QDir::AllEntries | QDir::NoDotAndDotDot;
  if (options.show_hidden) flags |= QDir::Hidden | QDir::System;
  QList<FolderEntry> dirs, files;
  for (const QFileInfo& info : dir.entryInfoList(flags, QDir::Unsorted)) {
    const bool is_dir = info.isDir();
    if (!options.filters.isEmpty() && (!is_dir || options.filter_dirs) && !matches(info.fileName(), options.filters)) continue;
    FolderEntry e{info.fileName(), QDir::cleanPath(info.absoluteFilePath()), is_dir, false, !info.isReadable(),
                  is_dir ? 0 : info.size()};
    (is_dir ? dirs : files).append(e);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  auto by_name = [&](const FolderEntry& a, const FolderEntry& b) { return collator.compare(a.name, b.name) < 0; };
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  entries_ += dirs;
  entries_ += files;
  endResetModel();
}

void FolderListModel::set_selection(const QStringList& selection) {
  if (selection == selection_) return;
  selection_ = selection;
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
    case ExpandableRole: return e.is_dir && !e.is_parent && !e.locked;
    default: return {};
  }
}

QHash<int, QByteArray> FolderListModel::roleNames() const {
  return {{NameRole, "name"},       {PathRole, "path"},         {IsDirRole, "isDir"},       {IsParentRole, "isParent"},
          {LockedRole, "locked"},   {SizeTextRole, "sizeText"}, {SelectedRole, "selected"}, {ExpandableRole, "expandable"}};
}

}  // namespace velquist
