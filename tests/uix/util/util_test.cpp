/*
 * Checks the item tree searches, the chain of Escape handlers, the aspect ratio values and the
 * clipboard helper. The searches run over a small fixed Tree, whose shape makes depth-first and
 * breadth-first order give different answers, and over items created from QML. The Escape tests
 * send key events to a window and read call counters on the handlers; the order in which handlers
 * were bound decides who is asked first.
 */
#include "uix/util/aspect_ratio.h"
#include "uix/util/esc_key_handler.h"
#include "uix/util/widget_query.h"
#include "uix/util/window_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace velquist {
namespace {

// Q_OBJECT gives the class a meta-object with its own name, which the searches by class name need;
// without it the item would report itself as QQuickItem. It is also why the moc output is included
// at the end.
class PanelItem : public QQuickItem {
  Q_OBJECT
};
class ChannelPanelItem : public PanelItem {
  Q_OBJECT
};

// root(tag=r) -> [a -> [a1(tag=x)], b(tag=x, PanelItem) -> [b1(ChannelPanelItem)]]
struct Tree {
  std::unique_ptr<QQuickItem> root = std::make_unique<QQuickItem>();
  QQuickItem* a = new QQuickItem;
  QQuickItem* a1 = new QQuickItem;
  PanelItem* b = new PanelItem;
  ChannelPanelItem* b1 = new ChannelPanelItem;
  Tree() {
    root->setProperty("tag", "r");
    a->setParentItem(root.get());
    a1->setParentItem(a);
    a1->setProperty("tag", "x");
    b->setParentItem(root.get());
    b->setProperty("tag", "x");
    b1->setParentItem(b);
    // setParentItem sets only the visual parent, which does not own the item. The QObject parent
    // set here makes root delete all four when the Tree goes.
    for (QQuickItem* i : {a, a1, static_cast<QQuickItem*>(b), static_cast<QQuickItem*>(b1)}) i->setParent(root.get());
  }
};

TEST(WidgetFind, DepthFirstAndRootIncluded) {
  Tree t;
  EXPECT_EQ(widgetFind(t.root.get(), "tag", "r"), t.root.get());
  EXPECT_EQ(widgetFind(t.root.get(), "tag", "x"), t.a1) << "depth first: a's child before b";
  EXPECT_EQ(widgetFind(t.root.get(), "tag", "none"), nullptr);
  EXPECT_EQ(widgetFind(t.root.get(), "missing_attribute", "x"), nullptr);
  EXPECT_EQ(widgetFind(nullptr, "tag", "x"), nullptr);
}

TEST(WidgetFindClass, InstancesAndSubclassesInDepthFirstOrder) {
  Tree t;
  EXPECT_EQ(widgetFindClass<PanelItem>(t.root.get()), (QList<PanelItem*>{t.b, t.b1}));
  // The class name may carry its namespace or, as on the next line, leave it out. b1 counts here
  // too, since it derives from PanelItem.
  EXPECT_EQ(widgetFindClass(t.root.get(), "velquist::PanelItem"), (QList<QQuickItem*>{t.b, t.b1}));
  EXPECT_EQ(widgetFindClass(t.root.get(), "ChannelPanelItem"), (QList<QQuickItem*>{t.b1}));
  // All five items of the Tree, root included.
  EXPECT_EQ(widgetFindClass(t.root.get(), "QQuickItem").size(), 5);
  EXPECT_TRUE(widgetFindClass(t.root.get(), "QQuickRectangle").isEmpty());
  EXPECT_TRUE(widgetFindClass<ChannelPanelItem>(t.a).isEmpty());
}

TEST(WidgetQuery, BreadthFirstAnyCriterionAndExactClass) {
  Tree t;
  // Level by level the order is root, a, b, a1, b1, so b comes before a1; widgetFind goes down
  // through a first and meets a1.
  EXPECT_EQ(widget_query(t.root.get(), {{"tag", "x"}}).toList(), (QList<QQuickItem*>{t.b, t.a1}));
  // One matching criterion is enough: root matches by tag alone, b1 by class alone.
  EXPECT_EQ(widget_query(t.root.get(), {{"tag", "r"}, {kClassAttribute, "ChannelPanelItem"}}).toList(),
            (QList<QQuickItem*>{t.root.get(), t.b1}));
  // Exact class: a subclass does not count.
  EXPECT_EQ(widget_query(t.root.get(), {{kClassAttribute, "PanelItem"}}).toList(), (QList<QQuickItem*>{t.b}));
  EXPECT_TRUE(widget_query(t.root.get(), {}).toList().isEmpty());
  // The sequence can be read one item at a time.
  auto q = widget_query(t.root.get(), {{"tag", "x"}});
  auto it = q.begin();
  EXPECT_EQ(*it, t.b);
}

TEST(WidgetQuery, TypesDefinedInQmlAnswerToTheirOwnNames) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(import QtQuick
Item {
  component ChannelNameSpinner: Item { property string channel }
  Item { ChannelNameSpinner { objectName: "inner"; channel: "RPM" } }
  ChannelNameSpinner { objectName: "outer"; property int extra: 1 }
  Rectangle { objectName: "rect" }
})",
                    QUrl("qrc:/Cfg.qml"));
  std::unique_ptr<QObject> obj(component.create());
  ASSERT_TRUE(obj) << component.errorString().toStdString();
  auto* root = qobject_cast<QQuickItem*>(obj.get());
  // outer is a direct child of the root and inner sits one level deeper, so outer comes first
  // though it is declared later.
  auto found = widget_query(root, {{kClassAttribute, "ChannelNameSpinner"}}).toList();
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0]->objectName(), "outer");
  EXPECT_EQ(found[1]->objectName(), "inner");
  EXPECT_EQ(widgetFind(root, "channel", "RPM")->objectName(), "inner");
  // The root's type takes its name from the file name in the URL, Cfg.qml.
  EXPECT_EQ(widget_class_name(root->metaObject()), "Cfg");
  EXPECT_EQ(widgetFindClass(root, "QQuickRectangle").size(), 1);
}

// Counts its calls and gives a fixed answer: true ends the walk through the handlers, false lets
// the next older one be asked.
class Handler : public EscKeyHandlerBehavior {
 public:
  explicit Handler(bool consume) : consume_(consume) {}
  bool on_esc_pressed(QWindow*, int key, Qt::KeyboardModifiers) override {
    EXPECT_EQ(key, Qt::Key_Escape);
    ++calls;
    return consume_;
  }
  int calls = 0;

 private:
  bool consume_;
};

bool press(QWindow& window, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &event);
  return event.isAccepted();
}

TEST(EscKeyHandler, OnlyTheNewestConsumingHandlerReacts) {
  QQuickWindow window;
  Handler older(true), newer(true), passing(false);
  older.enable_esc_handler(&window);
  newer.enable_esc_handler(&window);
  newer.enable_esc_handler(&window);  // bound once
  press(window, Qt::Key_Escape);
  EXPECT_EQ(newer.calls, 1);
  EXPECT_EQ(older.calls, 0);

  // A newer handler that does not consume passes Escape on.
  passing.enable_esc_handler(&window);
  press(window, Qt::Key_Escape);
  EXPECT_EQ(passing.calls, 1);
  EXPECT_EQ(newer.calls, 2);
  EXPECT_EQ(older.calls, 0);

  // Other keys reach no handler; an unbound handler no longer reacts.
  press(window, Qt::Key_A);
  EXPECT_EQ(newer.calls, 2);
  newer.disable_esc_handler();
  EXPECT_FALSE(newer.esc_handler_bound());
  // passing is still bound and lets the key through; with newer unbound, older gets its first
  // call.
  press(window, Qt::Key_Escape);
  EXPECT_EQ(newer.calls, 2);
  EXPECT_EQ(older.calls, 1);
  EXPECT_EQ(older.handle_key(&window, Qt::Key_Return, Qt::NoModifier), false);
}

TEST(EscKeyHandler, AHandlerThatUnbindsWhileHandlingAndOneDestroyedWhileBoundAreSafe) {
  QQuickWindow window;
  Handler base(true);
  base.enable_esc_handler(&window);
  struct ClosingDialog : EscKeyHandlerBehavior {
    bool on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) override {
      // The handler leaves the window's chain while a key is being handed along it. Its true must
      // still end the walk, so base stays at 0 for this press.
      disable_esc_handler();
      return true;
    }
  } dialog;
  dialog.enable_esc_handler(&window);
  press(window, Qt::Key_Escape);
  EXPECT_FALSE(dialog.esc_handler_bound());
  EXPECT_EQ(base.calls, 0);
  {
    Handler temporary(true);
    temporary.enable_esc_handler(&window);
  }
  // Both later handlers are gone, one unbound by itself and one destroyed at the end of the block,
  // so the key reaches base.
  press(window, Qt::Key_Escape);
  EXPECT_EQ(base.calls, 1);
}

TEST(AspectRatio, MembersTextsAndNames) {
  std::vector<std::string> texts, names;
  for (const auto& m : AspectRatio::members()) {
    texts.push_back(m.string());
    names.push_back(m.display_name());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"unconstrained", "16:9", "4:3", "9:16", "3:4"}));
  EXPECT_EQ(names, (std::vector<std::string>{"unconstrained", "16:9 (horizontal)", "4:3 (horizontal)",
                                             "9:16 (vertical)", "3:4 (vertical)"}));
  EXPECT_EQ(AspectRatio(AspectRatio::PORTRAIT_3_4).tuple(), std::make_pair(3, 4));
  EXPECT_EQ(AspectRatio().tuple(), std::nullopt);
  EXPECT_EQ(AspectRatio::from_string("4:3"), AspectRatio::LANDSCAPE_4_3);
  for (const char* bad : {"21:9", ""}) {
    try {
      // A text that matches no member must throw, and the message quotes it; a normal return runs
      // on into ADD_FAILURE.
      AspectRatio::from_string(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("No AspectRatio matches the value: '") + bad + "'");
    }
  }
}

TEST(WindowUtil, ClipboardTakesTheText) {
  paste_clipboard("lap 3: 1:23.456");
  // Ends the test here if there is no clipboard, before the next line would dereference null.
  ASSERT_TRUE(QGuiApplication::clipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "lap 3: 1:23.456");
}

}  // namespace
}  // namespace velquist

#include "util_test.moc"
