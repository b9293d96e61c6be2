// The built-in file browser over a temporary folder tree: listing, navigation, selection, SELECT and SAVE,
// the shortcut tree and the drive list.
#include "widgets/file/builtin_file_browser.h"
#include "widgets/file/drives.h"
#include "widgets/file/file_browser_model.h"
#include "widgets/file/link_tree.h"

#include "support/ui/render.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Upper limit handed to both wait_until calls of the dialog test, one for the dialog opening and
// one for its deletion.
constexpr auto kUiWait = 10s;

// The parent folders are made first because QFile::open creates no directories. WriteOnly
// truncates, so an existing file at that path is replaced. The ASSERT leaves only this helper on
// failure; the calling test goes on.
void touch_file(const QString& path, const QByteArray& data = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Keeps row order and the "../" entry, so a comparison with this list checks sorting as well as
// content.
QStringList names(const FolderListModel& m) {
  QStringList out;
  for (const auto& e : m.entries()) out << e.name;
  return out;
}

// Gives -1 for a name that is not listed, such as one hidden or filtered out. Rows shift with
// every change of folder, filter or expansion, so the tests look a row up again just before using
// it.
int row_of(const FolderListModel& m, const QString& name) {
  for (int i = 0; i < m.entries().size(); ++i) {
    if (m.entries()[i].name == name) return i;
  }
  return -1;
}

// A session folder: two logs, a config, a hidden file and two sub-folders.
class FileBrowserTree : public ::testing::Test {
 protected:
  // The base path is cleaned so that expected paths built by plain concatenation compare equal to
  // the ones the model reports.
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    base = QDir::cleanPath(tmp.path());
    // 2048 bytes is 2 x 1024, which the listing test expects to read as "2.0 KB".
    touch_file(base + "/sessions/b_race.log", QByteArray(2048, 'x'));
    touch_file(base + "/sessions/a_practice.log");
    touch_file(base + "/sessions/car.lgx");
    touch_file(base + "/sessions/.hidden.log");
    // The capital Z matters: a plain character-code sort would put Zeta before alpha, while the
    // listing is expected to ignore case.
    QDir().mkpath(base + "/sessions/Zeta");
    QDir().mkpath(base + "/sessions/alpha");
  }
  // GoogleTest builds a new fixture for each test, so every test gets its own tree, and
  // QTemporaryDir removes it on destruction.
  QTemporaryDir tmp;
  QString base;
};

TEST_F(FileBrowserTree, ListsParentThenFoldersThenFilesWithFiltersAndHiddenFiles) {
  // The second argument supplies the drives. An empty list keeps the drives of the machine running
  // the test out of the model.
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_path(base + "/sessions/");
  EXPECT_EQ(m.path(), base + "/sessions");
  EXPECT_EQ(names(*m.entries()), (QStringList{"../", "alpha", "Zeta", "a_practice.log", "b_race.log", "car.lgx"}));
  // Settings add up from here on. The name filter drops car.lgx but leaves folders alone until
  // set_filter_dirs is turned on.
  m.set_filters({"*.log"});
  EXPECT_EQ(names(*m.entries()), (QStringList{"../", "alpha", "Zeta", "a_practice.log", "b_race.log"}));
  EXPECT_EQ(m.hint_text(), "Filename: *.log");
  // Now folder names must match too, so alpha and Zeta go. The parent entry is exempt, otherwise
  // there would be no row leading up.
  m.set_filter_dirs(true);
  EXPECT_EQ(names(*m.entries()), (QStringList{"../", "a_practice.log", "b_race.log"}));
  // .hidden.log appears because it also matches *.log; showing hidden files does not bypass the
  // filter.
  m.set_show_hidden(true);
  EXPECT_EQ(names(*m.entries()), (QStringList{"../", ".hidden.log", "a_practice.log", "b_race.log"}));
  const auto& race = m.entries()->entries()[row_of(*m.entries(), "b_race.log")];
  EXPECT_EQ(FolderListModel::size_text(race), "2.0 KB");
}

TEST_F(FileBrowserTree, SelectingAFileAndPressingSelectChoosesIt) {
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_filters({"*.log", "*.LOG"});
  m.set_path(base + "/sessions");
  m.activate(row_of(*m.entries(), "b_race.log"));
  EXPECT_EQ(m.selection(), QStringList{base + "/sessions/b_race.log"});
  EXPECT_EQ(m.filename(), base + "/sessions/b_race.log");  // the field shows the selection
  EXPECT_EQ(m.chosen_paths(), QStringList{base + "/sessions/b_race.log"});
  EXPECT_TRUE(m.entries()->data(m.entries()->index(row_of(*m.entries(), "b_race.log")), FolderListModel::SelectedRole).toBool());

  // The submit gesture raises on_submit with the selection; a folder opens instead.
  QStringList submitted;
  QObject::connect(&m, &FileBrowserModel::on_submit, [&](const QStringList& s) { submitted = s; });
  // b_race.log is still selected at this point, yet only the submitted row comes back: without
  // multiselect the new file replaces the old selection.
  m.submit(row_of(*m.entries(), "a_practice.log"));
  EXPECT_EQ(submitted, QStringList{base + "/sessions/a_practice.log"});
  m.activate(row_of(*m.entries(), "alpha"));
  EXPECT_EQ(m.path(), base + "/sessions/alpha");
  // Row 0 is "../" in any folder that offers a way up, so no lookup by name is needed.
  m.activate(0);  // the parent entry
  EXPECT_EQ(m.path(), base + "/sessions");
}

TEST_F(FileBrowserTree, SavingJoinsTheFolderAndTheTypedNameAndNeedsAName) {
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_path(base + "/sessions");
  // The selection holds a bare name here, not a full path. chosen_paths joins it to the current
  // folder when asked, which is why the same name yields a different path after moving to Zeta.
  m.set_selection({"export.lgx"});  // the suggested name
  EXPECT_EQ(m.filename(), "export.lgx");
  EXPECT_EQ(m.chosen_paths(), QStringList{base + "/sessions/export.lgx"});
  // The suggestion follows the user into another folder.
  m.activate(row_of(*m.entries(), "Zeta"));
  EXPECT_EQ(m.chosen_paths(), QStringList{base + "/sessions/Zeta/export.lgx"});
  // A typed name, then Enter: the selection becomes that name alone.
  m.set_filename("track day.lgx");
  m.submit_filename();
  EXPECT_EQ(m.selection(), QStringList{"track day.lgx"});
  EXPECT_EQ(m.chosen_paths(), QStringList{base + "/sessions/Zeta/track day.lgx"});
  EXPECT_FALSE(QFile::exists(base + "/sessions/Zeta/track day.lgx"));  // choosing writes nothing
  // No name: SAVE does nothing.
  m.set_filename("");
  EXPECT_TRUE(m.chosen_paths().isEmpty());
  // Text ending in a slash names a folder and no file, so it counts as having no name.
  m.set_filename("sub/");
  EXPECT_TRUE(m.chosen_paths().isEmpty());
}

TEST_F(FileBrowserTree, MultiselectShowsAShortListAndSelectReturnsEverySelectedFile) {
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_multiselect(true);
  m.set_path(base + "/sessions");
  const QString a = base + "/sessions/a_practice.log", b = base + "/sessions/b_race.log", c = base + "/sessions/car.lgx";
  m.activate(row_of(*m.entries(), "a_practice.log"));
  m.activate(row_of(*m.entries(), "b_race.log"));
  // Two paths are written out in full. From the third on, as the next check shows, only the first
  // and last remain, with "_..._" between them.
  EXPECT_EQ(m.filename(), a + ", " + b);
  m.activate(row_of(*m.entries(), "car.lgx"));
  EXPECT_EQ(m.filename(), a + ", _..._, " + c);
  EXPECT_EQ(m.chosen_paths(), (QStringList{a, b, c}));
  m.activate(row_of(*m.entries(), "b_race.log"));  // toggles off
  EXPECT_EQ(m.selection(), (QStringList{a, c}));
  // A name typed over the summary is taken as typed.
  m.set_filename("new.log");
  // Two files are still selected, but the edited field wins over them and gives a single path in
  // the current folder.
  EXPECT_EQ(m.chosen_paths(), QStringList{base + "/sessions/new.log"});
  EXPECT_EQ(FileBrowserModel::shortened_selection({}), "");
  EXPECT_EQ(FileBrowserModel::shortened_selection({"x"}), "x");
}

TEST_F(FileBrowserTree, ListViewOpensFoldersInPlaceButNotFilesOrTheParentEntry) {
  // Created before the model lists anything, so that opening alpha has exactly one child to show.
  touch_file(base + "/sessions/alpha/inner.log");
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_path(base + "/sessions");
  // The list view has its own model, separate from entries(). Rows opened in place exist only
  // there, so a row number from one model must not be used with the other.
  auto* list = m.list_entries();
  const int before = list->rowCount();
  m.toggle_expand(0);                                  // the parent entry
  m.toggle_expand(row_of(*list, "car.lgx"));           // a file
  EXPECT_EQ(list->rowCount(), before);
  const int alpha = row_of(*list, "alpha");
  m.toggle_expand(alpha);
  // An ASSERT, since the lines below index alpha + 1 and would read the wrong row if nothing had
  // opened.
  ASSERT_EQ(list->rowCount(), before + 1);
  EXPECT_EQ(list->entries()[alpha + 1].name, "inner.log");
  EXPECT_EQ(list->entries()[alpha + 1].depth, 1);
  EXPECT_EQ(m.entries()->rowCount(), before);  // the icon view is unchanged
  // The row belongs to the list model, hence activate_in_list. The selected path includes alpha
  // although the current folder stays at sessions.
  m.activate_in_list(alpha + 1);
  EXPECT_EQ(m.selection(), QStringList{base + "/sessions/alpha/inner.log"});
  EXPECT_TRUE(list->data(list->index(alpha + 1), FolderListModel::SelectedRole).toBool());
  m.toggle_expand(alpha);
  EXPECT_EQ(list->rowCount(), before);
  EXPECT_EQ(m.path(), base + "/sessions");
}

TEST_F(FileBrowserTree, RootIsSlashAndRootpathLimitsNavigation) {
  FileBrowserModel m(base + "/", [] { return QList<Drive>{}; });
  m.set_path("//");
  EXPECT_EQ(m.path(), "/");
  // The root may list no entries at all, so emptiness is tested before front() is called.
  EXPECT_TRUE(m.entries()->entries().isEmpty() || !m.entries()->entries().front().is_parent);
  m.go_up();
  EXPECT_EQ(m.path(), "/");
  m.set_selection({"notes.txt"});
  EXPECT_EQ(m.chosen_paths(), QStringList{"/notes.txt"});  // never "//notes.txt"
  m.set_path(base + "/sessions/alpha");
  while (m.path() != "/") m.go_up();
  EXPECT_EQ(m.path(), "/");

  // From here the root path is the ceiling. The first go_up leads from alpha to sessions and the
  // second stays there.
  m.set_rootpath(base + "/sessions");
  m.set_path(base + "/sessions/alpha");
  m.go_up();
  m.go_up();
  EXPECT_EQ(m.path(), base + "/sessions");
  EXPECT_FALSE(m.entries()->entries().front().is_parent);  // no way up at the root path
  // base lies above the root path, so the request ends at the root path itself.
  m.set_path(base);
  EXPECT_EQ(m.path(), base + "/sessions");
  // A folder that vanished opens its nearest existing parent.
  m.set_path(base + "/sessions/alpha/gone/deeper");
  EXPECT_EQ(m.path(), base + "/sessions/alpha");
}

TEST_F(FileBrowserTree, ShortcutTreeFavoritesLibrariesAndOpeningSubfolders) {
  const QString home = base + "/home/";
  for (const char* d : {"Desktop", "Downloads", "Music", "Documents"}) QDir().mkpath(home + d);
  QDir().mkpath(home + "Documents/Velquist");
  LinkTreeModel tree(home, [] { return QList<Drive>{}; }, false, false);
  EXPECT_EQ(LinkTreeModel::child_names(&tree.root()), (QStringList{"Favorites", "Libraries", "Computer"}));
  EXPECT_EQ(LinkTreeModel::child_names(tree.favorites_node()), (QStringList{"Desktop", "Downloads"}));
  EXPECT_EQ(LinkTreeModel::child_names(tree.root().children[1].get()), (QStringList{"Documents", "Music"}));
  // Added favorites come after the built-in ones, and the one whose folder does not exist is left
  // out.
  tree.set_favorites({{base + "/sessions", "Sessions"}, {base + "/missing", "Missing"}});
  EXPECT_EQ(LinkTreeModel::child_names(tree.favorites_node()), (QStringList{"Desktop", "Downloads", "Sessions"}));

  FileBrowserModel m(home, [] { return QList<Drive>{}; });
  m.set_favorites({QVariantMap{{"path", base + "/sessions"}, {"name", "Sessions"}}});
  auto* t = m.link_tree();
  // Searches the visible rows only, so -1 also means that the node's parent is closed.
  auto row_named = [&](const QString& name) {
    for (int i = 0; i < t->rowCount(); ++i) {
      if (t->data(t->index(i), LinkTreeModel::NameRole).toString() == name) return i;
    }
    return -1;
  };
  t->toggle(row_named("Sessions"));
  ASSERT_GE(row_named("alpha"), 0);
  EXPECT_EQ(t->data(t->index(row_named("alpha")), LinkTreeModel::PathRole).toString(), base + "/sessions/alpha");
  // Counted from the root: Favorites is 1, Sessions 2, alpha 3.
  EXPECT_EQ(t->data(t->index(row_named("alpha")), LinkTreeModel::DepthRole).toInt(), 3);
  t->toggle(row_named("Sessions"));  // closes
  EXPECT_EQ(row_named("alpha"), -1);
  // Made after Sessions was first opened. Reopening shows the children read the first time, so the
  // new folder stays absent.
  QDir().mkpath(base + "/sessions/later");
  t->toggle(row_named("Sessions"));  // children are listed once
  EXPECT_EQ(row_named("later"), -1);
  // The tree belongs to the browser model, so touching a folder row also moves the browser there.
  t->touch(row_named("alpha"));
  EXPECT_EQ(m.path(), base + "/sessions/alpha");
  t->touch(row_named("Favorites"));  // a group changes nothing
  EXPECT_EQ(m.path(), base + "/sessions/alpha");
}

TEST_F(FileBrowserTree, ComputerNodeFollowsTheDrivesAndKeepsOpenedOnes) {
  QList<Drive> drives{{"/", "/"}, {base + "/sessions", "usb"}, {base + "/home", "card"}};
  QDir().mkpath(base + "/home");
  // The supplier captures the list by reference, so assigning to drives later changes what the
  // tree gets at its next reload.
  LinkTreeModel tree(base + "/home/", [&] { return drives; }, false, false);
  const auto* computer = tree.computer_node();
  ASSERT_TRUE(computer);
  EXPECT_EQ(LinkTreeModel::child_names(computer), (QStringList{"/", "usb", "card"}));
  EXPECT_EQ(computer->children[0]->path, "/");  // never "//"
  EXPECT_EQ(computer->children[1]->path, base + "/sessions/");
  auto row_named = [&](const QString& name) {
    for (int i = 0; i < tree.rowCount(); ++i) {
      if (tree.data(tree.index(i), LinkTreeModel::NameRole).toString() == name) return i;
    }
    return -1;
  };
  tree.toggle(row_named("usb"));
  // A sorted copy, because the order of sub-folders is not under test here. QStringList::sort is
  // case-sensitive by default, which puts Zeta first.
  QStringList opened = LinkTreeModel::child_names(computer->children[1].get());
  opened.sort();
  EXPECT_EQ(opened, (QStringList{"Zeta", "alpha"}));
  EXPECT_EQ(computer->children[1]->children.size(), 2u);
  // The card is unplugged and a stick plugged in; touching Computer reloads.
  drives = {{"/", "/"}, {base + "/sessions", "usb"}, {base + "/sessions/alpha", "stick"}};
  tree.touch(row_named("Computer"));
  // The computer pointer taken before the reload is used again, so a reload has to refill that
  // node rather than replace it.
  EXPECT_EQ(LinkTreeModel::child_names(computer), (QStringList{"/", "usb", "stick"}));
  EXPECT_EQ(computer->children[1]->children.size(), 2u);  // usb kept its opened sub-folders
}

TEST(Drives, LinuxListsRootHomeAndMountFolders) {
  QTemporaryDir fs_root;
  const QString root = QDir::cleanPath(fs_root.path()) + "/";
  QDir().mkpath(root + "media/usb");
  QDir().mkpath(root + "media/card");
  // The temporary folder plays the part of the file system root. The home path is passed in as it
  // is and never created by the test.
  const QList<Drive> drives = unix_drives(root, "/home/driver");
  ASSERT_EQ(drives.size(), 4);
  EXPECT_EQ(drives[0], (Drive{root, "/"}));
  EXPECT_EQ(drives[1], (Drive{"/home/driver", "~/"}));
  // card comes before usb although it was created second, so mount folders are sorted by name.
  EXPECT_EQ(drives[2], (Drive{root + "media/card", "card"}));
  EXPECT_EQ(drives[3], (Drive{root + "media/usb", "usb"}));
  QDir().mkpath(root + "mnt/data");
  EXPECT_EQ(unix_drives(root, "/home/driver")[2], (Drive{root + "mnt/data", "data"}));  // mnt before media
  // The shortcut of a drive is its path with one trailing separator.
  EXPECT_EQ(with_trailing_separator("/"), "/");
  EXPECT_EQ(with_trailing_separator(root + "media/usb"), root + "media/usb/");
  EXPECT_EQ(join_path("/", "usr"), "/usr");
  // A typed absolute path wins over the folder it would be joined to.
  EXPECT_EQ(join_path("/data", "/abs/x.log"), "/abs/x.log");
}

class FakeVolumes : public WindowsVolumes {
 public:
  // Bit n stands for the letter n places after A, so bits 2, 3 and 25 give three drives.
  std::uint32_t logical_drive_mask() override { return (1u << 2) | (1u << 3) | (1u << 25); }  // C, D, Z
  // The label is looked up by root with a trailing backslash, "C:\", while the resulting Drive
  // holds plain "C:".
  QString volume_label(const QString& root) override { return root == "C:\\" ? "System" : ""; }
};

TEST(Drives, WindowsNamesByVolumeLabel) {
  FakeVolumes volumes;
  const QList<Drive> drives = windows_drives(volumes);
  ASSERT_EQ(drives.size(), 3);
  EXPECT_EQ(drives[0], (Drive{"C:", "System"}));
  EXPECT_EQ(drive_shortcut_name(drives[0], true), "System (C:)");
  // D has no label, so only the letter in parentheses remains, with no leading space.
  EXPECT_EQ(drive_shortcut_name(drives[1], true), "(D:)");
  EXPECT_EQ(drives[2].path, "Z:");
  EXPECT_EQ(drive_shortcut_name({"/media/usb", "usb"}, false), "usb");
}

QString browser_qml(int width_dp) {
  return QString(R"(
import QtQuick
import Velquist
Rectangle {
    color: "#303030"
    FileBrowser { objectName: "fb"; width: Metrics.dp(%1); height: 420 }
}
)").arg(width_dp);
}

TEST_F(FileBrowserTree, TreeSitsLeftOfTheFolderWhenWideAndAboveItWhenNarrow) {
  // The two widths lie on either side of the point where the layout switches.
  for (int width : {600, 400}) {
    SCOPED_TRACE(width);
    test::QmlFixture f(browser_qml(width), QSize(width, 420));
    ASSERT_TRUE(f.root()) << f.errors().toStdString();
    auto* tree = f.find("link_tree");
    auto* folder = f.find("folder_part");
    ASSERT_TRUE(tree && folder);
    f.grab();
    // Both corners are mapped to the root item, since positions relative to different parents
    // could not be compared.
    const QPointF t = tree->mapToItem(f.root(), QPointF(0, 0));
    const QPointF p = folder->mapToItem(f.root(), QPointF(0, 0));
    if (width == 600) {
      EXPECT_GT(p.x(), t.x() + tree->width() - 1);
      // 600 x 0.26 is 156, so widths from 144 to 168 pass.
      EXPECT_NEAR(tree->width(), 600 * 0.26, 12);
    } else {
      EXPECT_GT(p.y(), t.y() + tree->height() - 1);
      EXPECT_NEAR(p.x(), t.x(), 1);
    }
  }
}

TEST_F(FileBrowserTree, DialogSavesIntoTheChosenFolderAndIgnoresAnEmptyName) {
  test::QmlFixture f(R"(
import QtQuick
Rectangle { color: "#202020" }
)", QSize(900, 640));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QmlFileBrowserOpener opener(f.view()->engine(), f.root());
  QStringList answer;
  int answers = 0;
  opener.open_builtin_file_browser("Save configuration", base + "/sessions", "export.lgx", {"*.lgx"},
                                   [&](const QStringList& paths, bool confirm) {
                                     answer = paths;
                                     ++answers;
                                     EXPECT_FALSE(confirm);
                                   },
                                   FileChooserMode::Save);
  QObject* dialog = opener.last_dialog();
  ASSERT_TRUE(dialog);
  auto* model = dialog->property("browser").value<FileBrowserModel*>();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->path(), base + "/sessions");
  EXPECT_EQ(model->filename(), "export.lgx");
  EXPECT_EQ(names(*model->entries()), (QStringList{"../", "alpha", "Zeta", "car.lgx"}));
  test::wait_until([&] { return dialog->property("opened").toBool(); }, kUiWait, "dialog opened");
  f.grab("file_browser_dialog_save");
  // The list view, with a folder opened in place.
  if (auto* tabs = dialog->findChild<QObject*>("tabbed_browser")) tabs->setProperty("currentIndex", 1);
  model->toggle_expand(row_of(*model->list_entries(), "alpha"));
  // Written before Zeta is opened, so that its expansion has a row to show in the picture.
  touch_file(base + "/sessions/Zeta/lap1.lgx");
  model->toggle_expand(row_of(*model->list_entries(), "Zeta"));
  f.grab("file_browser_dialog_list");

  model->set_filename("");
  // Called by name through the meta-object. On the same thread it runs at once, so the counter can
  // be checked on the next line.
  QMetaObject::invokeMethod(dialog, "confirm");
  EXPECT_EQ(answers, 0);
  EXPECT_TRUE(dialog->property("visible").toBool());  // stays open

  model->set_filename("track.lgx");
  QMetaObject::invokeMethod(dialog, "confirm");
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, QStringList{base + "/sessions/track.lgx"});
  // The dialog goes away some time after the answer has arrived, so the test waits for the
  // opener's pointer to become null.
  test::wait_until([&] { return opener.last_dialog() == nullptr; }, kUiWait, "dialog closed and deleted");
}

}  // namespace
