#pragma once
// The program's own file chooser, without its drawing: the current folder and its entries, the selection,
// the file-name field, the shortcut tree, and what SELECT or SAVE chooses. FileBrowser.qml draws it.
#include "widgets/file/folder_model.h"
#include "widgets/file/link_tree.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class FileBrowserModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString filename READ filename WRITE set_filename NOTIFY filename_changed)
  Q_PROPERTY(QStringList selection READ selection WRITE set_selection NOTIFY selection_changed)
  Q_PROPERTY(QString path READ path WRITE set_path NOTIFY path_changed)
  Q_PROPERTY(QStringList filters READ filters WRITE set_filters NOTIFY filters_changed)
  Q_PROPERTY(bool filter_dirs READ filter_dirs WRITE set_filter_dirs NOTIFY options_changed)
  Q_PROPERTY(bool show_hidden READ show_hidden WRITE set_show_hidden NOTIFY options_changed)
  Q_PROPERTY(bool multiselect READ multiselect WRITE set_multiselect NOTIFY options_changed)
  Q_PROPERTY(bool dirselect READ dirselect WRITE set_dirselect NOTIFY options_changed)
  Q_PROPERTY(QString rootpath READ rootpath WRITE set_rootpath NOTIFY options_changed)
  Q_PROPERTY(QVariantList favorites READ favorites WRITE set_favorites NOTIFY favorites_changed)
  Q_PROPERTY(QString hint_text READ hint_text NOTIFY filters_changed)
  Q_PROPERTY(QAbstractItemModel* entries READ entries CONSTANT)
  Q_PROPERTY(QAbstractItemModel* list_entries READ list_entries CONSTANT)
  Q_PROPERTY(QAbstractItemModel* link_tree READ link_tree CONSTANT)

 public:
  explicit FileBrowserModel(QObject* parent = nullptr);
  // For tests: the shortcut tree's user folder and drives.
  FileBrowserModel(QString user_folder, LinkTreeModel::DrivesProvider drives, QObject* parent = nullptr);

  QString filename() const { return filename_; }
  // The field's text as the user types it.
  void set_filename(const QString& text);
  QStringList selection() const { return selection_; }
  // Also shows the selection in the file-name field.
  void set_selection(const QStringList& selection);
  QString path() const { return path_; }
  // Goes to the folder (cleaned; "/" stays "/"); a missing folder gives its nearest existing parent, and a
  // folder above rootpath gives rootpath.
  void set_path(const QString& path);
  QStringList filters() const { return options_.filters; }
  void set_filters(const QStringList& filters);
  bool filter_dirs() const { return options_.filter_dirs; }
  void set_filter_dirs(bool v);
  bool show_hidden() const { return options_.show_hidden; }
  void set_show_hidden(bool v);
  bool multiselect() const { return multiselect_; }
  void set_multiselect(bool v);
  bool dirselect() const { return dirselect_; }
  void set_dirselect(bool v);
  QString rootpath() const { return options_.rootpath; }
  void set_rootpath(const QString& v);
  QVariantList favorites() const { return favorites_; }
  // Items are {"path", "name"} maps or [path, name] lists.
  void set_favorites(const QVariantList& favorites);
  // "Filename: " and the filters joined by commas.
  QString hint_text() const;

  // The icon view's entries, and the list view's (where folders can also be opened in place).
  FolderListModel* entries() { return &entries_; }
  FolderListModel* list_entries() { return &list_entries_; }
  LinkTreeModel* link_tree() { return &tree_; }

  // A tap on an entry: the parent entry and folders open (folders are selected instead with dirselect);
  // files are selected (toggled with multiselect).
  Q_INVOKABLE void activate(int row);
  // The submit gesture (double tap, Enter): folders open; a file is selected and on_submit raised.
  Q_INVOKABLE void submit(int row);
  // The same gestures on a row of the list view.
  Q_INVOKABLE void activate_in_list(int row);
  Q_INVOKABLE void submit_in_list(int row);
  // Opens or closes a folder of the list view in place.
  Q_INVOKABLE void toggle_expand(int row);
  Q_INVOKABLE void go_up();
  // Enter in the file-name field: the selection becomes the typed name alone.
  Q_INVOKABLE void submit_filename();
  // What SELECT or SAVE chooses: with multiselect, the selected paths; otherwise the current folder joined
  // with the file name. Empty (nothing happens) when no file name is given.
  Q_INVOKABLE QStringList chosen_paths() const;
  // SELECT or SAVE: raises chosen with chosen_paths() and answers true, or answers false when there is
  // nothing to choose.
  Q_INVOKABLE bool choose();

  // The field text for a selection with multiselect: "a", "a, b", or "a, _..._, c" for three or more.
  static QString shortened_selection(const QStringList& selection);

 signals:
  void filename_changed();
  void selection_changed();
  void path_changed();
  void filters_changed();
  void options_changed();
  void favorites_changed();
  void on_submit(const QStringList& selection);
  void chosen(const QStringList& paths);

 private:
  void reload();
  void select(const QString& entry_path);
  void activate_entry(const FolderListModel& model, int row);
  void submit_entry(const FolderListModel& model, int row);
  QString field_text() const;
  QString clamp_to_root(const QString& path) const;

  QString filename_;
  QStringList selection_;
  QString path_ = QStringLiteral("/");
  FolderOptions options_;
  bool multiselect_ = false;
  bool dirselect_ = false;
  QVariantList favorites_;
  FolderListModel entries_;
  FolderListModel list_entries_;
  LinkTreeModel tree_;
};

}  // namespace velquist
