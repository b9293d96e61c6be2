/*
 * Holds the shortcut tree as owned Nodes and shows it to a list view as rows_, the flattened
 * visible part. Each structural change follows one pattern: begin the reset, alter the nodes, call
 * rebuild_rows, end the reset. rows_, favorites_ and computer_ are plain pointers into the tree
 * that root_ owns, so rows_ has to be rebuilt whenever nodes are removed. Opening a shortcut
 * through toggle reads its subfolders from disk on first use.
 */
#include "widgets/file/link_tree.h"

#include <QDir>
#include <QFileInfo>

namespace velquist {

QString LinkTreeModel::default_user_folder() {
  const QString home = QDir::homePath();
#ifdef Q_OS_WIN
  // A home folder without a Desktop is passed over on Windows in favour of its parent folder.
  if (!QFileInfo(QDir(home).filePath("Desktop")).isDir()) return with_trailing_separator(QFileInfo(home).absolutePath());
#endif
  return with_trailing_separator(home);
}

bool LinkTreeModel::is_mobile() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  return true;
#else
  return false;
#endif
}

bool LinkTreeModel::is_windows() {
#ifdef Q_OS_WIN
  return true;
#else
  return false;
#endif
}

LinkTreeModel::LinkTreeModel(QString user_folder, DrivesProvider drives, bool mobile, bool windows, QObject* parent)
    : QAbstractListModel(parent), user_folder_(std::move(user_folder)), drives_(std::move(drives)), windows_(windows) {
  root_ = std::make_unique<Node>();
  root_->name = "Locations";
  root_->group = true;
  root_->open = true;
  // The two group pointers last as long as the model, since nothing removes the groups. computer_
  // stays null on mobile, which reload_drives checks for.
  favorites_ = add_child(root_.get(), "Favorites", {}, true, true);
  if (!mobile) {
    Node* libraries = add_child(root_.get(), "Libraries", {}, true, true);
    for (const char* name : {"Documents", "Music", "Pictures", "Videos"}) {
      const QString path = join_path(user_folder_, name);
      if (QFileInfo(path).isDir()) add_child(libraries, name, path, false, false);
    }
    computer_ = add_child(root_.get(), "Computer", {}, true, true);
  }
  set_favorites({});
  if (computer_) reload_drives();
}

LinkTreeModel::Node* LinkTreeModel::add_child(Node* parent, const QString& name, const QString& path, bool group,
                                              bool open) {
  auto node = std::make_unique<Node>();
  node->name = name;
  node->path = path;
  node->group = group;
  node->open = open;
  node->parent = parent;
  // The parent owns the node. The raw pointer stays valid while more siblings are added, because
  // the vector moves only the unique_ptrs and not the nodes.
  Node* raw = node.get();
  parent->children.push_back(std::move(node));
  return raw;
}

void LinkTreeModel::set_favorites(const QList<Drive>& favorites) {
  beginResetModel();
  // Frees every favourite along with its subfolders, so their open state is lost, and rows_ points
  // at dead nodes until rebuild_rows runs.
  favorites_->children.clear();
  for (const char* name : {"Desktop", "Downloads"}) {
    const QString path = join_path(user_folder_, name);
    if (QFileInfo(path).isDir()) add_child(favorites_, name, path, false, false);
  }
  for (const Drive& f : favorites) {
    if (QFileInfo(f.path).isDir()) add_child(favorites_, f.name, f.path, false, false);
  }
  rebuild_rows();
  endResetModel();
}

void LinkTreeModel::reload_drives() {
  if (!computer_) return;
  QList<Drive> shortcuts;
  // A null provider counts as having no drives, which empties the group.
  for (const Drive& d : drives_ ? drives_() : QList<Drive>{}) {
    shortcuts.append({with_trailing_separator(d.path), drive_shortcut_name(d, windows_)});
  }
  // Name and path together identify a drive, so one that comes back under another name gets a new,
  // closed node.
  auto key = [](const QString& name, const QString& path) { return name + path; };
  QStringList wanted;
  for (const Drive& d : shortcuts) wanted << key(d.name, d.path);
  beginResetModel();
  auto& kids = computer_->children;
  QStringList present;
  // Drives still present keep their node, and with it their open state and listed subfolders. They
  // also keep their place; new drives go to the end whatever the provider's order.
  for (auto it = kids.begin(); it != kids.end();) {
    const QString k = key((*it)->name, (*it)->path);
    if (!wanted.contains(k)) {
      it = kids.erase(it);
    } else {
      present << k;
      ++it;
    }
  }
  for (const Drive& d : shortcuts) {
    if (!present.contains(key(d.name, d.path))) add_child(computer_, d.name, d.path, false, false);
  }
  rebuild_rows();
  endResetModel();
}

void LinkTreeModel::toggle(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Node* node = rows_[row].node;
  // The root never closes, so the groups always remain visible.
  if (node == root_.get()) return;
  beginResetModel();
  if (!node->group && !node->loaded && !node->path.isEmpty()) {
    // Set even if the folder turns out to be unreadable: it is not tried again, and CanOpenRole
    // turns false because it has no children.
    node->loaded = true;
    QDir dir(node->path);
    if (dir.isReadable()) {
      for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        add_child(node, name, join_path(node->path, name), false, false);
      }
    }
  }
  node->open = !node->open;
  rebuild_rows();
  endResetModel();
}

void LinkTreeModel::touch(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Node* node = rows_[row].node;
  if (node == computer_) {
    reload_drives();
    return;
  }
  if (!node->path.isEmpty()) emit shortcut_touched(node->path);
}

QStringList LinkTreeModel::child_names(const Node* node) {
  QStringList names;
  if (node) {
    for (const auto& c : node->children) names << c->name;
  }
  return names;
}

void LinkTreeModel::rebuild_rows() {
  rows_.clear();
  collect(root_.get(), 0);
}

// Depth-first, parent before children. A closed node still gets its own row, but nothing below it
// does; the nodes under it keep their open flags for the next opening.
void LinkTreeModel::collect(Node* node, int depth) {
  rows_.push_back({node, depth});
  if (!node->open) return;
  for (const auto& c : node->children) collect(c.get(), depth + 1);
}

int LinkTreeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LinkTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& r = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return r.node->name;
    case PathRole: return r.node->path;
    case DepthRole: return r.depth;
    case IsOpenRole: return r.node->open;
    case IsGroupRole: return r.node->group;
    // A folder not yet listed counts as openable, because only toggle finds out whether it has
    // subfolders.
    case CanOpenRole: return !r.node->group && !(r.node->loaded && r.node->children.empty());
    default: return {};
  }
}

QHash<int, QByteArray> LinkTreeModel::roleNames() const {
  return {{NameRole, "name"},     {PathRole, "path"},       {DepthRole, "depth"},
          {IsOpenRole, "isOpen"}, {IsGroupRole, "isGroup"}, {CanOpenRole, "canOpen"}};
}

}  // namespace velquist
