// What dialogs, menus and bubbles belong to: a popup closes when the item it belongs to (its caller, its
// widget, the item it is declared on, or the screen shown when it opened on the window) is hidden, and the
// newest popup takes Escape first whatever holds the focus.
#include "uix/util/popup_scope.h"
#include "uix/dialog/alert_view.h"
#include "uix/util/esc_key_handler.h"

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace popup_scope_test {

// Two screens side by side; a button on the first opens a menu; the first declares a dialog of its own.
const char* kScreens = R"(
    Item {
        objectName: "screen_a"; width: 400; height: 600
        Button { objectName: "caller"; text: "menu"; onClicked: menu.open() }
        FixedMDDropdownMenu {
            id: menu; objectName: "menu"; caller: parent
            items: [{ viewclass: "OneLineListItem", text: "One" }]
        }
        ResponsiveDialog { objectName: "own_dialog"; title: "Own"; size: [200, 100]; size_hint: null }
        ComboBox { objectName: "screen_choice"; y: 100; model: ["USB", "WiFi"] }
        ResponsiveDialog {
            objectName: "choice_dialog"; title: "Choice"; size: [300, 200]; size_hint: null
            content: ComboBox { objectName: "dialog_choice"; model: ["USB", "WiFi"] }
        }
    }
    Item { objectName: "screen_b"; x: 400; width: 400; height: 600 }
)";

class PopupScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = dialog_host({800, 600}, kScreens);
    window = host->view();
    screen_a = host->find("screen_a");
    screen_b = host->find("screen_b");
    ASSERT_TRUE(screen_a && screen_b) << host->errors().toStdString();
    // As in the program: the dialog functions place their dialogs on the window itself.
    AlertView::of(*window->engine())->set_host(window->contentItem());
  }
  void TearDown() override {
    host.reset();
  }
  std::vector<QString> names() const {
    std::vector<QString> out;
    for (QObject* p : PopupScope::shown_popups(window)) out.push_back(PopupScope::name_of(p));
    return out;
  }

  test::ScopedFrameClock clock;
  std::unique_ptr<QmlFixture> host;
  QQuickView* window = nullptr;
  QQuickItem* screen_a = nullptr;
  QQuickItem* screen_b = nullptr;
};

TEST_F(PopupScopeTest, APopupGoesWithWhatItBelongsTo) {
  // A dialog on the window belongs to the screen shown when it opened.
  PopupScope::set_current_screen(window, screen_a);
  Dialogs dialogs(*window->engine());
  QPointer<QObject> on_window = dialogs.ok_popup("On the window", "msg");
  ASSERT_TRUE(wait_opened(on_window));
  QObject* own = host->root()->findChild<QObject*>("own_dialog");
  ASSERT_TRUE(own);
  QMetaObject::invokeMethod(own, "open");
  ASSERT_TRUE(wait_opened(own));
  QObject* menu = host->root()->findChild<QObject*>("menu");
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(wait_opened(menu));
  EXPECT_EQ(names(), (std::vector<QString>{"On the window", "Own", "menu"}));

  // Another screen going changes nothing; the screen they belong to going takes them all.
  screen_b->setVisible(false);
  EXPECT_EQ(names().size(), 3u);
  PopupScope::set_current_screen(window, screen_b);
  screen_b->setVisible(true);
  screen_a->setVisible(false);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(wait_closed(own));
  EXPECT_TRUE(wait_closed(menu));
  EXPECT_TRUE(wait_until([&] { return !on_window; }, 10s, "the dialog on the window released"));
}

TEST_F(PopupScopeTest, TheNewestTakesEscapeWhateverHoldsTheFocus) {
  PopupScope::set_current_screen(window, screen_a);
  Dialogs dialogs(*window->engine());
  QObject* older = dialogs.ok_popup("Older", "msg");
  ASSERT_TRUE(wait_opened(older));
  QObject* menu = host->root()->findChild<QObject*>("menu");
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(wait_opened(menu));
  // The focus goes back into the older dialog; Escape still reaches the menu first.
  auto* older_content = older->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(older_content);
  older_content->forceActiveFocus();
  key_press(window, Qt::Key_Escape);
  EXPECT_TRUE(wait_closed(menu));
  EXPECT_TRUE(older->property("opened").toBool());
  key_press(window, Qt::Key_Escape);
  EXPECT_TRUE(wait_closed(older));
}

// A drop-down's open list answers Escape before everything opened before it, though the drop-down keeps
// the focus: Escape closes the list and goes no further, neither to the dialog the drop-down is in nor to
// the window's oldest handler (the application's, which shows the home screen).
TEST_F(PopupScopeTest, EscapeClosesADropDownsOpenListAndGoesNoFurther) {
  PopupScope::set_current_screen(window, screen_a);
  struct Home : EscKeyHandlerBehavior {
    int calls = 0;
    bool on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) override {
      ++calls;
      return true;
    }
  } home;
  home.enable_esc_handler(window);
  const auto open_list = [&](const char* name) -> QObject* {
    auto* choice = host->root()->findChild<QQuickItem*>(name);
    if (!choice) return nullptr;
    click_item(choice);
    QObject* list = choice->property("popup").value<QObject*>();
    return wait_opened(list) && choice->hasActiveFocus() ? list : nullptr;
  };

  QObject* on_screen = open_list("screen_choice");
  ASSERT_TRUE(on_screen) << "the list open, the drop-down holding the focus";
  key_press(window, Qt::Key_Escape);
  EXPECT_TRUE(wait_closed(on_screen));
  EXPECT_EQ(home.calls, 0);

  QObject* dialog = host->root()->findChild<QObject*>("choice_dialog");
  QMetaObject::invokeMethod(dialog, "open");
  ASSERT_TRUE(wait_opened(dialog));
  QObject* in_dialog = open_list("dialog_choice");
  ASSERT_TRUE(in_dialog);
  key_press(window, Qt::Key_Escape);
  EXPECT_TRUE(wait_closed(in_dialog));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "the dialog stays";
  key_press(window, Qt::Key_Escape);
  EXPECT_TRUE(wait_closed(dialog));
  EXPECT_EQ(home.calls, 0);
  key_press(window, Qt::Key_Escape);
  EXPECT_EQ(home.calls, 1) << "nothing open: the oldest handler";
}

}  // namespace popup_scope_test
