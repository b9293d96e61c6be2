#pragma once
// The file browser's shortcut tree: "Locations" with the groups Favorites, Libraries and Computer (the last
// two not on mobile platforms). Shown as a flat list of the visible nodes with their depth.
#include "widgets/file/drives.h"

#include <QAbstractListModel>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace velquist {

class LinkTreeModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { NameRole = Qt::UserRole + 1, PathRole, DepthRole, IsOpenRole, IsGroupRole, CanOpenRole };
  using DrivesProvider = std::function<QList<Drive>()>;

  struct Node {
    QString name;
    QString path;  // empty for the group nodes
    bool group = false;
    bool open = false;
    bool loaded = false;  // subfolders listed
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
  };

  // user_folder: the home folder with a trailing separator; windows: name drives the Windows way.
  explicit LinkTreeModel(QString user_folder = default_user_folder(), DrivesProvider drives = get_drives,
                         bool mobile = is_mobile(), bool windows = is_windows(), QObject* parent = nullptr);

  // The favourites: Desktop and Downloads of the user folder when they exist, then each (path, name) whose
  // path is a folder.
  void set_favorites(const QList<Drive>& favorites);
  // Re-reads the drives: vanished ones are removed, new ones appended, unchanged ones keep their nodes.
  void reload_drives();

  // The tree's opening gesture: lists a shortcut's subfolders once, then shows or hides them.
  Q_INVOKABLE void toggle(int row);
  // A touch on a node: the Computer node reloads the drives; a shortcut reports its path.
  Q_INVOKABLE void touch(int row);

  const Node& root() const { return *root_; }
  const Node* favorites_node() const { return favorites_; }
  const Node* computer_node() const { return computer_; }
  // Names of a node's children, in order (for tests and the view).
  static QStringList child_names(const Node* node);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  static QString default_user_folder();
  static bool is_mobile();
  static bool is_windows();

 signals:
  void shortcut_touched(const QString& path);

 private:
  Node* add_child(Node* parent, const QString& name, const QString& path, bool group, bool open);
  void rebuild_rows();
  void collect(Node* node, int depth);

  QString user_folder_;
  DrivesProvider drives_;
  bool windows_;
  std::unique_ptr<Node> root_;
  Node* favorites_ = nullptr;
  Node* computer_ = nullptr;
  struct Row {
    Node* node;
    int depth;
  };
  std::vector<Row> rows_;
};

}  // namespace velquist
