// The application's file chooser: the platform dialog through QtQuick.Dialogs behind the service, the
// QML FileChooser, and a FileSelector that asks it for a file.
#include "widgets/file/app_file_chooser.h"

#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace app_file_chooser_test {

// A dialog that answered is deleted later; deferred deletions run outside nested event processing only.
bool dialog_gone(AppFileChooser& chooser) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return chooser.native().last_dialog() == nullptr;
}

TEST(AppFileChooser, FiltersFromQmlAndForThePlatformDialog) {
  const FileFilters filters = FileChooser::filters_from_qml(
      QVariantList{"*.lgx", QVariantList{"Images", "*.png", "*.jpg"}, QStringList{"Logs", "*.log"}});
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_FALSE(filters[0].group);
  EXPECT_EQ(filters[0].patterns, QStringList{"*.lgx"});
  EXPECT_TRUE(filters[1].group);
  EXPECT_EQ(filters[1].description, "Images");
  EXPECT_EQ(filters[1].patterns, (QStringList{"*.png", "*.jpg"}));
  EXPECT_TRUE(filters[2].group);
  EXPECT_EQ(QmlNativeFileChooser::name_filters(filters),
            (QStringList{"*.lgx (*.lgx)", "Images (*.png *.jpg)", "Logs (*.log)"}));
}

TEST(AppFileChooser, AFileSelectorGetsItsFileThroughThePlatformDialogAndIsTheServiceMeanwhile) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString chosen = tmp.path() + "/track_map.png";
  {
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  test::QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#202020"
    Material.theme: Material.Dark
    FileSelector { objectName: "selector"; width: 400; text: "Import" }
}
)",
                     QSize(900, 640));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  {
    AppFileChooser chooser(*f.view()->engine(), f.view());
    EXPECT_EQ(file_chooser_service(), &chooser.service());
    auto* selector = f.find("selector");
    ASSERT_TRUE(selector);
    const QVariant filters = QVariantList{QVariantList{"Images", "*.png"}};
    QMetaObject::invokeMethod(selector, "choose_file", Q_ARG(QVariant, "Import an image"), Q_ARG(QVariant, filters),
                              Q_ARG(QVariant, tmp.path()));
    ASSERT_TRUE(test::wait_until([&] { return chooser.native().last_dialog() != nullptr; }, 5s, "platform dialog"));
    QObject* dialog = chooser.native().last_dialog();
    EXPECT_EQ(dialog->property("title").toString(), "Import an image");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"Images (*.png)"});
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(tmp.path()));
    // Qt's own dialog implementation stands in for the platform's here.
    QObject* impl = nullptr;
    for (QObject* o : f.view()->findChildren<QObject*>()) {
      if (o->inherits("QQuickFileDialogImpl")) impl = o;
    }
    ASSERT_TRUE(impl);
    // The user picks the file in the dialog's own view and confirms.
    ASSERT_TRUE(impl->setProperty("selectedFile", QUrl::fromLocalFile(chosen)));
    QMetaObject::invokeMethod(impl, "accept");
    ASSERT_TRUE(test::wait_until([&] { return selector->property("file_path").toString() == chosen; }, 5s,
                                 "file chosen"));
    EXPECT_TRUE(test::wait_until([&] { return dialog_gone(chooser); }, 5s, "dialog gone"));

    // Cancelling leaves the path.
    const QVariant none = QVariantList();
    QMetaObject::invokeMethod(selector, "choose_file", Q_ARG(QVariant, "Again"), Q_ARG(QVariant, none),
                              Q_ARG(QVariant, QString()));
    ASSERT_TRUE(test::wait_until([&] { return chooser.native().last_dialog() != nullptr; }, 5s, "second dialog"));
    QMetaObject::invokeMethod(chooser.native().last_dialog(), "reject");
    EXPECT_TRUE(test::wait_until([&] { return dialog_gone(chooser); }, 5s, "dialog gone"));
    EXPECT_EQ(selector->property("file_path").toString(), chosen);
  }
  EXPECT_EQ(file_chooser_service(), nullptr) << "gone with the application's chooser";
}

// Where the platform has no dialog, Qt's own one is shown. Saving, its accept button says "Save" and a
// name typed into its field is taken at once; it never asks before replacing a file, so its answer
// leaves that question to the caller.
TEST(AppFileChooser, ASaveDialogSaysSaveAndTakesATypedName) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  test::QmlFixture f(R"(
import QtQuick
import QtQuick.Controls.Material
Rectangle { color: "#202020"; Material.theme: Material.Dark }
)",
                     QSize(1024, 576));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  AppFileChooser chooser(*f.view()->engine(), f.view());
  QStringList paths;
  bool asked = true;
  bool answered = false;
  velquist::open_file_browser("Save configuration", false, tmp.path(), {FileFilter::pattern("*.lgx")},
                              [&](const QStringList& p, bool confirm) {
                                paths = p;
                                asked = confirm;
                                answered = true;
                              },
                              FileChooserMode::Save);
  ASSERT_TRUE(test::wait_until([&] { return chooser.native().last_dialog() != nullptr; }, 5s, "platform dialog"));
  // Qt's dialog is drawn in the window's overlay.
  QQuickItem* field = nullptr;
  QQuickItem* accept = nullptr;
  ASSERT_TRUE(test::wait_until(
      [&] {
        for (QQuickItem* item : f.view()->findChildren<QQuickItem*>()) {
          if (!item->isVisible()) continue;
          if (item->objectName() == "fileNameTextField") field = item;
          if (item->inherits("QQuickButton") && item->property("text").toString() == "Save") accept = item;
        }
        return field && accept;
      },
      5s, "the name field and the Save button"));
  EXPECT_FALSE(accept->isEnabled()) << "no name yet";
  field->forceActiveFocus();
  test::type_text(f.view(), "My Track Day");
  ASSERT_TRUE(test::wait_until([&] { return accept->isEnabled(); }, 5s, "Save enabled by the typed name"));
  test::click_item(accept);
  ASSERT_TRUE(test::wait_until([&] { return answered; }, 5s, "the answer"));
  EXPECT_EQ(paths, QStringList{tmp.path() + "/My Track Day"});
  EXPECT_FALSE(asked) << "Qt's own dialog never asked about replacing a file";
  EXPECT_TRUE(test::wait_until([&] { return dialog_gone(chooser); }, 5s, "dialog gone"));
}

}  // namespace app_file_chooser_test
