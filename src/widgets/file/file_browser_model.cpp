/*
 * Keeps the state behind the file browser: the current folder, its two listings, the selection and
 * the text of the file-name field. Gestures on a row either change the folder through set_path()
 * or change the selection through set_selection(), which also rewrites the field. Setters that
 * affect the listing reload both entry models before they signal the change. The field can also be
 * typed in freely, so chosen_paths() decides at the end whether the selection or the typed text
 * counts.
 */
#include "widgets/file/file_browser_model.h"

#include <QDir>
#include <QFileInfo>

namespace velquist {

FileBrowserModel::FileBrowserModel(QObject* parent)
    : FileBrowserModel(LinkTreeModel::default_user_folder(), get_drives, parent) {}

FileBrowserModel::FileBrowserModel(QString user_folder, LinkTreeModel::DrivesProvider drives, QObject* parent)
    : QObject(parent), tree_(std::move(user_folder), std::move(drives)) {
  connect(&tree_, &LinkTreeModel::shortcut_touched, this, &FileBrowserModel::set_path);
  // The path starts as "/" and set_path() ignores an unchanged folder, so the first listing has to
  // be loaded here.
  reload();
}

QString FileBrowserModel::shortened_selection(const QStringList& selection) {
  switch (selection.size()) {
    case 0: return {};
    case 1: return selection[0];
    case 2: return selection[0] + ", " + selection[1];
    default: return selection.front() + ", _..._, " + selection.back();
  }
}

QString FileBrowserModel::field_text() const {
  if (selection_.isEmpty()) return {};
  return multiselect_ ? shortened_selection(selection_) : selection_.front();
}

QString FileBrowserModel::hint_text() const { return "Filename: " + options_.filters.join(','); }

void FileBrowserModel::set_filename(const QString& text) {
  if (text == filename_) return;
  filename_ = text;
  emit filename_changed();
}

void FileBrowserModel::set_selection(const QStringList& selection) {
  if (selection != selection_) {
    selection_ = selection;
    entries_.set_selection(selection_);
    list_entries_.set_selection(selection_);
    emit selection_changed();
  }
  // Done even when the selection is unchanged: if a.txt is selected and the user has typed
  // something else, selecting a.txt again puts its name back in the field.
  set_filename(field_text());
}

QString FileBrowserModel::clamp_to_root(const QString& path) const {
  if (options_.rootpath.isEmpty()) return path;
  const QString root = QDir::cleanPath(options_.rootpath);
  // The separator is part of the comparison, so a root of /home/a accepts /home/a/docs but not
  // /home/ab. Whatever lies outside gives the root itself.
  if (path == root || path.startsWith(with_trailing_separator(root))) return path;
  return root;
}

void FileBrowserModel::set_path(const QString& path) {
  QString target = QDir::cleanPath(QDir(path.isEmpty() ? QStringLiteral("/") : path).absolutePath());
  // A folder that is gone (an old preference, an unplugged drive) opens its nearest existing parent.
  while (!QFileInfo(target).isDir()) {
    // If only /a exists, /a/b/c goes to /a/b and then to /a. The top folder is its own parent,
    // which ends the loop even when it cannot be read as a folder.
    const QString up = QFileInfo(target).absolutePath();
    if (up == target) break;
    target = up;
  }
  target = clamp_to_root(target);
  if (target == path_) return;
  path_ = target;
  reload();
  emit path_changed();
}

void FileBrowserModel::set_filters(const QStringList& filters) {
  if (filters == options_.filters) return;
  options_.filters = filters;
  reload();
  emit filters_changed();
}

void FileBrowserModel::set_filter_dirs(bool v) {
  if (v == options_.filter_dirs) return;
  options_.filter_dirs = v;
  reload();
  emit options_changed();
}

void FileBrowserModel::set_show_hidden(bool v) {
  if (v == options_.show_hidden) return;
  options_.show_hidden = v;
  reload();
  emit options_changed();
}

void FileBrowserModel::set_multiselect(bool v) {
  if (v == multiselect_) return;
  multiselect_ = v;
  emit options_changed();
  // The same selection reads differently in each mode: a and b show as "a, b" with multiselect and
  // as "a" without.
  set_filename(field_text());
}

void FileBrowserModel::set_dirselect(bool v) {
  if (v == dirselect_) return;
  dirselect_ = v;
  emit options_changed();
}

void FileBrowserModel::set_rootpath(const QString& v) {
  if (v == options_.rootpath) return;
  options_.rootpath = v;
  emit options_changed();
  // The new root is already stored, since clamp_to_root() reads it. A folder outside it moves to
  // the root, and set_path() reloads on the way. Otherwise set_path() would return early, so the
  // reload is done directly.
  const QString clamped = clamp_to_root(path_);
  if (clamped != path_) {
    set_path(clamped);
  } else {
    reload();
  }
}

void FileBrowserModel::set_favorites(const QVariantList& favorites) {
  favorites_ = favorites;
  QList<Drive> list;
  for (const QVariant& item : favorites) {
    if (item.canConvert<QVariantMap>() && item.typeId() == QMetaType::QVariantMap) {
      const QVariantMap m = item.toMap();
      list.append({m.value("path").toString(), m.value("name").toString()});
    } else {
      const QVariantList pair = item.toList();
      // A list with fewer than two items is left out of the tree, though the favorites property
      // still returns it as given.
      if (pair.size() >= 2) list.append({pair[0].toString(), pair[1].toString()});
    }
  }
  tree_.set_favorites(list);
  emit favorites_changed();
}

void FileBrowserModel::reload() {
  // Both views get the same folder, options and selection, so they must be reloaded together.
  entries_.reload(path_, options_, selection_);
  list_entries_.reload(path_, options_, selection_);
}

void FileBrowserModel::select(const QString& entry_path) {
  QStringList next = selection_;
  if (multiselect_) {
    if (next.contains(entry_path)) {
      next.removeAll(entry_path);
    } else {
      next.append(entry_path);
    }
  } else {
    next = {entry_path};
  }
  set_selection(next);
}

void FileBrowserModel::activate(int row) { activate_entry(entries_, row); }
void FileBrowserModel::activate_in_list(int row) { activate_entry(list_entries_, row); }
void FileBrowserModel::submit(int row) { submit_entry(entries_, row); }
void FileBrowserModel::submit_in_list(int row) { submit_entry(list_entries_, row); }
void FileBrowserModel::toggle_expand(int row) { list_entries_.toggle_expand(row, options_); }

void FileBrowserModel::activate_entry(const FolderListModel& model, int row) {
  const auto& list = model.entries();
  if (row < 0 || row >= list.size()) return;
  // A copy, because opening a folder reloads the model whose list this entry comes from.
  const FolderEntry e = list[row];
  // The parent entry is tested first, so it goes up even when dirselect makes other folders
  // selectable. A locked folder is not opened.
  if (e.is_parent) {
    go_up();
  } else if (e.is_dir && !dirselect_) {
    if (!e.locked) set_path(e.path);
  } else {
    select(e.path);
  }
}

void FileBrowserModel::submit_entry(const FolderListModel& model, int row) {
  const auto& list = model.entries();
  if (row < 0 || row >= list.size()) return;
  const FolderEntry e = list[row];
  if (e.is_dir) {
    if (!e.locked) set_path(e.path);
    return;
  }
  // With multiselect, select() toggles, so calling it for a file that is already selected would
  // remove the file just before it is submitted.
  if (!selection_.contains(e.path)) select(e.path);
  emit on_submit(selection_);
}

void FileBrowserModel::go_up() {
  const QString root = options_.rootpath.isEmpty() ? QString() : QDir::cleanPath(options_.rootpath);
  // Stops at the top of the file system and at rootpath, which is cleaned first so that it
  // compares equal to the cleaned current path.
  if (QDir(path_).isRoot() || path_ == root) return;
  set_path(QFileInfo(path_).absolutePath());
}

void FileBrowserModel::submit_filename() { set_selection(filename_.isEmpty() ? QStringList{} : QStringList{filename_}); }

QStringList FileBrowserModel::chosen_paths() const {
  // With several files allowed the field only shows a summary of the selection, so the selection itself
  // is the answer (unless the user has typed a name of their own since).
  if (multiselect_ && !selection_.isEmpty() && filename_ == field_text()) {
    QStringList out;
    for (const QString& s : selection_) out << QDir::cleanPath(join_path(path_, s));
    return out;
  }
  if (filename_.isEmpty()) return {};
  const QString joined = join_path(path_, filename_);
  // Text such as "docs/" names a folder rather than a file, so nothing is chosen. The test comes
  // before cleanPath(), which would strip the separator.
  if (joined.endsWith('/') || joined.endsWith(QDir::separator())) return {};
  return {QDir::cleanPath(joined)};
}

}  // namespace velquist

namespace velquist {

bool FileBrowserModel::choose() {
  // The paths are worked out once, so what is tested for emptiness is exactly what is sent out.
  const QStringList paths = chosen_paths();
  if (paths.isEmpty()) return false;
  emit chosen(paths);
  return true;
}

}  // namespace velquist
