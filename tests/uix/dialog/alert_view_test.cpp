// The dialog functions and the responsive dialog, rendered offscreen.
#include "uix/dialog/alert_view.h"
#include "uix/dialog/dialog_fit.h"
#include "uix/markup.h"

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace {

// Searches the whole object tree under root by objectName. The result is null when nothing by that
// name is a QQuickItem, so callers check it before use.
QQuickItem* child_item(QObject* root, const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }

// Reads the labels from the children of the row named buttons_container, in child order. An empty
// list means either no buttons or no such row, so a test expecting buttons must compare against
// the actual texts.
QStringList button_texts(QObject* dialog) {
  QStringList out;
  auto* row = child_item(dialog, "buttons_container");
  if (!row) return out;
  for (auto* c : row->childItems()) out << c->property("text").toString();
  return out;
}

// Buttons are found by an object name built from their label. When two buttons share a label this
// gives only one of them; the test with two OK buttons goes through the button's parent item to
// reach both.
QQuickItem* button(QObject* dialog, const QString& text) {
  return dialog->findChild<QQuickItem*>("dialogButton_" + text);
}

// Calls a method of the object as script would, with the object itself as "this". An error thrown
// by the method comes back as the returned value, which the caller checks with isError(), whereas
// QMetaObject::invokeMethod would not hand it over.
QJSValue call_js(QObject* obj, const char* method, const QJSValueList& args, QQmlEngine* engine) {
  QJSValue self = engine->newQObject(obj);
  return self.property(QString::fromLatin1(method)).callWithInstance(self, args);
}

class DialogTest : public ::testing::Test {
 protected:
  // A fixture member is built before the test body and destroyed after it, so the clock is in
  // place before any host or dialog exists and outlasts the body's locals. The inactivity tests
  // move it by hand with advance().
  test::ScopedFrameClock clock;
};

}  // namespace

// The last argument is a margin kept on each side, so the limit is the window less 20 in both
// directions. What one side loses the other gains, up to its own limit: 500 wide in a 480 window
// becomes 460, and the lost 40 makes the height 640, still under 780.
TEST(DialogFit, NarrowerGrowsTallerAndLowerGrowsWider) {
  struct Case {
    QSizeF requested, window, expected;
  } cases[] = {
      {{500, 600}, {480, 800}, {460, 640}},   // 40 narrower -> 40 taller
      {{400, 300}, {800, 250}, {470, 230}},   // 70 lower -> 70 wider
      {{400, 200}, {1280, 800}, {400, 200}},  // fits
      {{900, 900}, {300, 200}, {280, 180}},   // both capped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_dialog_size(c.requested, c.window, 10), c.expected) << c.requested.width() << "x" << c.requested.height();
  }
}

// Each channel is multiplied by 2.25 and capped at full. #15 is 21 and gives 47.25 of 255; #80 is
// 128 and would give 288, so it ends as white.
TEST(DialogFit, OutlineIsBackgroundBrightened) {
  EXPECT_EQ(dialog_outline_color(QColor("#151515")), QColor::fromRgbF(21 / 255.f * 2.25f, 21 / 255.f * 2.25f, 21 / 255.f * 2.25f));
  EXPECT_EQ(dialog_outline_color(QColor("#808080")), QColor("#ffffff"));
}

// The fixed-size dialogs fit a small and a large window; the text input dialog takes the whole window.
TEST_F(DialogTest, DialogFunctionsFitSmallAndLargeWindows) {
  // Each row holds a window and the size expected of each dialog in it. In the 360x180 window the
  // limit is 340x160, so the 400x200 message dialog is over in both directions and both sides are
  // capped.
  struct Case {
    QSize window;
    QSizeF ok, progress, number, text;
  } cases[] = {
      {{360, 180}, {340, 160}, {340, 160}, {320, 160}, {360, 180}},
      {{1280, 800}, {400, 200}, {350, 250}, {300, 200}, {1280, 800}},
  };
  for (const auto& c : cases) {
    auto host = dialog_host(c.window);
    Dialogs dialogs(*host->view()->engine());
    // A failed ASSERT inside a lambda leaves only the lambda, so one dialog that does not open is
    // reported and the checks of the others still run.
    auto check = [&](QObject* d, QSizeF expected, const char* what) {
      ASSERT_TRUE(d) << what;
      ASSERT_TRUE(wait_opened(d)) << what;
      EXPECT_EQ(QSizeF(d->property("width").toDouble(), d->property("height").toDouble()), expected)
          << what << " in " << c.window.width() << "x" << c.window.height();
      // centred in the window
      EXPECT_NEAR(d->property("x").toDouble(), (c.window.width() - expected.width()) / 2, 0.5) << what;
      // The dialog is closed before the next check opens its own, so the dialogs do not stack up
      // in the one window.
      QMetaObject::invokeMethod(d, "dismiss");
      wait_closed(d);
    };
    check(dialogs.ok_popup("Title", "Message"), c.ok, "ok");
    check(dialogs.progress_popup("Title", "Message"), c.progress, "progress");
    check(dialogs.number_editor_popup("Edit Value", "Value", 5, 0, 10, 0, "int", {}), c.number, "number");
    check(dialogs.text_input_popup("Name", "x", {}), c.text, "text");
  }
}

TEST_F(DialogTest, OpenDialogFollowsWindowResize) {
  auto host = dialog_host({1280, 800});
  Dialogs dialogs(*host->view()->engine());
  QObject* d = dialogs.ok_popup("Title", "Message");
  ASSERT_TRUE(wait_opened(d));
  EXPECT_EQ(d->property("width").toDouble(), 400);
  host->view()->resize(380, 800);
  // The refit follows the window's resize event, so the width is waited for instead of read at
  // once. A 380 window leaves 360, which is 40 less than the 400 asked for, and the height goes
  // from 200 to 240.
  wait_until([&] { return d->property("width").toDouble() == 360; }, 10s, "refit after resize");
  EXPECT_EQ(d->property("height").toDouble(), 240);  // 40 narrower -> 40 taller
}

TEST_F(DialogTest, ProgressAddsOneCloseButtonAtFirstHundred) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  int answered = 0;
  // QPointer turns null if the dialog is deleted after closing, where a plain pointer would
  // dangle.
  QPointer<QObject> d = dialogs.progress_popup("Exporting", "Exporting session", [&] { ++answered; });
  ASSERT_TRUE(wait_opened(d));
  EXPECT_TRUE(button_texts(d).isEmpty());
  Dialogs::update_progress(d, 50);
  EXPECT_TRUE(button_texts(d).isEmpty());
  // The first 100 adds the button. A value above the range and a second 100 must not add another,
  // which the single label below confirms.
  for (double v : {100.0, 120.0, 100.0}) Dialogs::update_progress(d, v);
  EXPECT_EQ(button_texts(d), QStringList{"CLOSE"});
  click_item(button(d, "CLOSE"));
  // Checked before waiting for the close: the answer is given during the click and does not depend
  // on the closing having finished.
  EXPECT_EQ(answered, 1);
  wait_closed(d);
}

TEST_F(DialogTest, ButtonAssignmentsAppendAndShareCallbacksByText) {
  auto host = dialog_host({800, 600}, R"(
    property var log: []
    ResponsiveDialog {
        id: dlg; objectName: "dlg"; parent: root
        title: "Buttons"; size: [400, 200]; size_hint: null
    }
    function assign() {
        dlg.buttons = {"CANCEL": function (b) { log.push("a:" + b.text) }, "OK": function () { log.push("b") }}
        dlg.buttons = {"CLOSE": function () { log.push("c") }, "OK": function () { log.push("b2") }}
    }
  )");
  QObject* dlg = host->root()->findChild<QObject*>("dlg");
  ASSERT_TRUE(dlg);
  QMetaObject::invokeMethod(host->root(), "assign");
  QMetaObject::invokeMethod(dlg, "open");
  ASSERT_TRUE(wait_opened(dlg));
  // The second assignment adds its two buttons after the first two and replaces none of them, so
  // OK appears twice.
  EXPECT_EQ(button_texts(dlg), (QStringList{"CANCEL", "OK", "CLOSE", "OK"}));
  // Reading the property back gives only the buttons of the latest assignment, although the row
  // shows four.
  auto latest = dlg->property("buttons").toList();
  ASSERT_EQ(latest.size(), 2);
  EXPECT_EQ(latest[0].value<QObject*>()->property("text").toString(), "CLOSE");

  // Both OK buttons call the callback recorded last; CANCEL gets its button.
  for (auto* b : button(dlg, "OK")->parentItem()->childItems()) click_item(b);
  // Clicked from first to last: CANCEL logs "a:CANCEL", the first OK logs "b2", CLOSE logs "c" and
  // the second OK logs "b2" again. The callback that logs "b" was replaced for both OK buttons by
  // the later assignment.
  auto log = host->root()->property("log").toStringList();
  EXPECT_EQ(log, (QStringList{"a:CANCEL", "b2", "c", "b2"}));

  auto* engine = host->view()->engine();
  // No button is labelled SAVE, so the call fails. The message lists each label once, in order of
  // first appearance, even though there are two OK buttons.
  QJSValue err = call_js(dlg, "set_button_callback", {"SAVE", QJSValue()}, engine);
  ASSERT_TRUE(err.isError());
  EXPECT_EQ(err.property("message").toString(),
            "No buttons match the specified text. Available buttons: ['CANCEL', 'OK', 'CLOSE']");
  // A callback given as no value does nothing when released.
  EXPECT_FALSE(call_js(dlg, "set_button_callback", {"CLOSE", QJSValue()}, engine).isError());
  click_item(button(dlg, "CLOSE"));
  // The log still has the four entries from before, so the earlier CLOSE callback was replaced and
  // did not run again.
  EXPECT_EQ(host->root()->property("log").toStringList().size(), 4);

  call_js(dlg, "clear_buttons", {}, engine);
  EXPECT_TRUE(button_texts(dlg).isEmpty());
  // Clearing forgets the labels along with the buttons, so OK, which was accepted before, is now
  // an unknown text.
  EXPECT_TRUE(call_js(dlg, "set_button_callback", {"OK", QJSValue()}, engine).isError());
}

TEST_F(DialogTest, EscapeClosesOnlyWhenAllowedAndIsAlwaysHandled) {
  // The root item counts each Escape that gets past the dialogs.
  auto host = dialog_host({800, 600}, R"(
    property int escapes_below: 0
    focus: true
    Keys.onEscapePressed: escapes_below++
  )");
  Dialogs dialogs(*host->view()->engine());
  // Without focus on the root the counter could stay at zero simply because no key would reach it,
  // and the last check would prove nothing.
  host->root()->forceActiveFocus();
  QObject* keep = dialogs.ok_popup("Keep", "Escape does not close me");
  ASSERT_TRUE(wait_opened(keep));
  keep->setProperty("dismiss_on_esc", false);
  key_press(host->view(), Qt::Key_Escape);
  EXPECT_TRUE(keep->property("opened").toBool());
  QObject* top = dialogs.ok_popup("Top", "Escape closes me");
  ASSERT_TRUE(wait_opened(top));
  key_press(host->view(), Qt::Key_Escape);  // the dialog opened last answers first
  wait_closed(top);
  EXPECT_TRUE(keep->property("opened").toBool());
  // Two Escapes were pressed, one refused and one that closed a dialog, and neither reached the
  // content below.
  EXPECT_EQ(host->root()->property("escapes_below").toInt(), 0);
}

// The limit is 5 s. The touch inside at 4 s moves the deadline to 9 s, and the one outside leaves
// it there. At 8.9 s the dialog is open and at 9.1 s it closes; without the restart it would have
// gone at 5 s.
TEST_F(DialogTest, InactivityTimerRestartsOnTouchInsideOnly) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  QPointer<QObject> d = dialogs.ok_popup("Idle", "Closes after 5 s without touches");
  d->setProperty("auto_dismiss_time", 5);
  ASSERT_TRUE(wait_opened(d));
  clock.advance(4);
  auto* body = child_item(d, "dialogBody");
  ASSERT_TRUE(body);
  QPointF inside = scene_center(body) + QPointF(0, -30);  // on the message, not a button
  mouse_click(host->view(), inside);
  // The 400x200 dialog is centred in 800x600 and covers x 200 to 600 and y 200 to 400, so this
  // point lies well outside it.
  mouse_click(host->view(), {5, 5});  // outside: does not postpone
  clock.advance(4.9);
  EXPECT_TRUE(d->property("opened").toBool());
  clock.advance(0.2);
  EXPECT_TRUE(wait_closed(d));
}

TEST_F(DialogTest, InactivityCallbackReplacesClosing) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  QObject* d = dialogs.ok_popup("Idle", "msg");
  int called = 0;
  auto* view = AlertView::of(*host->view()->engine());
  // The property takes a script function, so wrap() turns the C++ lambda into a value that can be
  // stored there.
  d->setProperty("auto_dismiss_callback", QVariant::fromValue(view->wrap([&](const QVariantList&) { ++called; })));
  d->setProperty("auto_dismiss_time", 30);
  ASSERT_TRUE(wait_opened(d));
  clock.advance(30.1);
  EXPECT_EQ(called, 1);
  // With a callback set, running out of time only calls it; closing is then left to the callback.
  EXPECT_TRUE(d->property("opened").toBool());
}

// The touch at 20 s would move the deadline to 50 s if touches counted as they do for a message.
// The dialog still closes just after 30 s, and its answer callback is not called, since nobody
// pressed a button.
TEST_F(DialogTest, EditorAutoDismissIgnoresTouchesAndGivesNoAnswer) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  int answers = 0;
  QPointer<QObject> d = dialogs.editor_popup("Race track setup", nullptr, [&](bool) { ++answers; },
                                             {{"auto_dismiss_time", 30}, {"hide_ok", true}, {"cancel_label", "CLOSE"}});
  ASSERT_TRUE(wait_opened(d));
  EXPECT_EQ(button_texts(d), QStringList{"CLOSE"});
  clock.advance(20);
  mouse_click(host->view(), scene_center(child_item(d, "dialogBody")));
  clock.advance(10.05);
  EXPECT_TRUE(wait_closed(d));
  EXPECT_EQ(answers, 0);
}

// Every button of a dialog function closes its dialog before it answers: no caller can leave one open.
TEST_F(DialogTest, ChoiceConfirmAndEditorCloseThenAnswer) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  QString choice;
  // Starts as true so that the check below also fails when the callback does not run at all.
  bool open_when_answered = true;
  QPointer<QObject> c = dialogs.choice_popup("Delete", "Delete this session?", {"CANCEL", "DELETE"},
                                             [&](const QString& v) {
                                               choice = v;
                                               // During the closing animation a dialog can still be
                                               // visible but no longer counts as opened, so both
                                               // are tested: the answer may come while it animates,
                                               // but not before closing has begun.
                                               open_when_answered = c && c->property("visible").toBool() &&
                                                                    c->property("opened").toBool();
                                             });
  ASSERT_TRUE(wait_opened(c));
  EXPECT_EQ(button_texts(c), (QStringList{"CANCEL", "DELETE"}));
  click_item(button(c, "DELETE"));
  EXPECT_EQ(choice, "DELETE");
  EXPECT_FALSE(open_when_answered) << "closing before the answer";
  EXPECT_TRUE(wait_closed(c));

  // A confirmation built closed (auto_show false) closes on each answer and may be opened again.
  std::vector<bool> answers;
  QObject* later = dialogs.confirm_popup("Confirm", "Apply?", [&](bool v) { answers.push_back(v); }, false, "NO", "YES");
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->property("visible").toBool());
  // The same dialog is opened twice, which works only if an answer closes it without deleting it.
  for (const char* text : {"YES", "NO"}) {
    QMetaObject::invokeMethod(later, "open");
    ASSERT_TRUE(wait_opened(later));
    EXPECT_EQ(button_texts(later), (QStringList{"NO", "YES"}));
    click_item(button(later, text));
    EXPECT_TRUE(wait_closed(later)) << text;
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));

  // The editor's content is still there to be read when it answers.
  QVariant read;
  // The lambda captures n by reference because n gets its value only when the popup function
  // returns, well before the click that runs the callback.
  QPointer<QObject> n = dialogs.number_editor_popup("Edit Value", "", 12, 0, 100, 0, "int", [&](bool ok) {
    if (ok && n) read = n->property("content").value<QObject*>()->property("value");
  });
  ASSERT_TRUE(wait_opened(n));
  click_item(button(n, "OK"));
  EXPECT_EQ(read.toDouble(), 12);
  EXPECT_TRUE(wait_closed(n));
}

// A content made for a dialog (no owner) goes with the dialog once it has closed, not before: nothing of
// it is left running after its window and engine are gone. An owned content stays with its owner.
TEST_F(DialogTest, AContentWithoutOwnerGoesWithItsDialogOnceClosed) {
  auto host = dialog_host({800, 600});
  auto* view = AlertView::of(*host->view()->engine());
  // Created without a parent, so the dialog has to take charge of deleting it; the second item
  // below has the root as parent and must survive.
  QPointer<QQuickItem> made = new QQuickItem;
  QPointer<QObject> d = view->dialog_popup("Made for it", made, QJSValue(), {});
  ASSERT_TRUE(wait_opened(d));
  QPointer<QQuickItem> owned = new QQuickItem(host->root());
  QPointer<QObject> e = view->dialog_popup("Shown again later", owned, QJSValue(), {});
  ASSERT_TRUE(wait_opened(e));
  QMetaObject::invokeMethod(d, "dismiss");
  QMetaObject::invokeMethod(e, "dismiss");
  EXPECT_TRUE(made) << "still shown while the dialog closes";
  ASSERT_TRUE(wait_until([&] { return !d && !e; }, std::chrono::seconds(10), "both dialogs released"));
  // Objects handed to deleteLater() go only when their deferred delete event is handled. Sending
  // those events here makes the check on the content independent of when the event loop would get
  // to them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(made);
  EXPECT_TRUE(owned);
}

// A dialog a caller built itself is deleted only after its closing animation.
TEST_F(DialogTest, ReleaseWhenClosedWaitsForTheClosing) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  QPointer<QObject> d = dialogs.confirm_popup("Confirm", "Apply?", {}, false);
  QMetaObject::invokeMethod(d, "open");
  ASSERT_TRUE(wait_opened(d));
  // The test does not call dismiss itself: this call has to start the closing as well as arrange
  // the deletion.
  release_when_closed(d);
  // Carries out any deletion already requested. A plain deleteLater() in place of the wait would
  // remove the dialog here and fail the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(d) << "not while it animates";
  EXPECT_TRUE(d->property("visible").toBool());
  ASSERT_TRUE(wait_until([&] { return !d; }, std::chrono::seconds(10), "the dialog released"));
  // A dialog that was not opened has no closing to wait for, so it is released as soon as the
  // pending deletions are carried out.
  QPointer<QObject> never_shown = dialogs.confirm_popup("Confirm", "Apply?", {}, false);
  release_when_closed(never_shown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(never_shown);
}

TEST_F(DialogTest, OkAndTextInputCloseThenAnswer) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  bool ok_called = false;
  QPointer<QObject> ok = dialogs.ok_popup("Done", "Saved", [&] { ok_called = true; });
  ASSERT_TRUE(wait_opened(ok));
  click_item(button(ok, "OK"));
  EXPECT_TRUE(ok_called);
  EXPECT_TRUE(wait_closed(ok));

  std::optional<std::pair<bool, QString>> answer;
  QPointer<QObject> t = dialogs.text_input_popup("Save as", "my run", [&](bool b, const QString& s) { answer = {b, s}; },
                                                 "alphanumeric");
  ASSERT_TRUE(wait_opened(t));
  auto* field = child_item(t, "textInputField");
  ASSERT_TRUE(field);
  field->forceActiveFocus();
  // Selects the initial "my run" so that the typed text replaces it instead of being added to it.
  QMetaObject::invokeMethod(field, "selectAll");
  type_text(host->view(), "Lap 1!_v2.0-x");
  // The filter drops the space and the exclamation mark as they are typed, and keeps letters,
  // digits, underscore, dot and hyphen.
  EXPECT_EQ(field->property("text").toString(), "Lap1_v2.0-x");
  click_item(button(t, "SAVE"));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->first);
  EXPECT_EQ(answer->second, "Lap1_v2.0-x");
}

TEST_F(DialogTest, NumberEditorJudgesTypedValue) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  QObject* d = dialogs.number_editor_popup("Edit Value", "Enter the value", 50, -INFINITY, 100, 0, "int", {});
  ASSERT_TRUE(wait_opened(d));
  auto* field = child_item(d, "value_textinput");
  auto* content = d->property("content").value<QObject*>();
  ASSERT_TRUE(field && content);
  EXPECT_EQ(field->property("text").toString(), "50");
  field->setProperty("text", "150");
  EXPECT_FALSE(content->property("valid").toBool());
  // 150 is above the maximum of 100, so it stays in the field as typed but is not taken over:
  // value keeps the last valid number, 50, until 7 is entered.
  EXPECT_EQ(content->property("value").toDouble(), 50);
  auto* msg = child_item(d, "msg");
  // A minimum of minus infinity means no lower limit, and the message shows it with the infinity
  // sign.
  EXPECT_TRUE(msg->property("text").toString().contains("<b>-∞</b>")) << msg->property("text").toString().toStdString();
  EXPECT_TRUE(msg->property("text").toString().contains("<b>100</b>"));
  EXPECT_EQ(field->property("color").value<QColor>(), QColor("#FF7F7F")) << "the error colour";
  field->setProperty("text", "7");
  EXPECT_TRUE(content->property("valid").toBool());
  EXPECT_EQ(content->property("value").toDouble(), 7);
  EXPECT_NE(field->property("color").value<QColor>(), QColor("#FF7F7F"));
}

// The dialogs of one field: the field has the keyboard as soon as the dialog has opened, its old text
// selected, so what is typed replaces it, and Enter answers as the accepting button does (OK, SAVE),
// closing the dialog. A message takes Enter as its OK, a question as its confirming button.
TEST_F(DialogTest, OneFieldEditorsTakeTypingAtOnceAndEnterAccepts) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  std::optional<QString> answer;
  // Declared outside the table because the answer callback reads the editor's content through it,
  // after the function that opened the dialog has returned.
  QPointer<QObject> number;
  struct Case {
    const char* dialog;
    const char* field;
    std::function<QPointer<QObject>()> open;
    const char* typed;
    const char* expected;
  } cases[] = {
      {"number editor", "value_textinput",
       [&] {
         return number = dialogs.number_editor_popup("Edit Value", "", 0, 0, 1000, 2, "float", [&](bool ok) {
                  if (ok && number) answer = number->property("content").value<QObject*>()->property("value").toString();
                });
       },
       "100", "100"},
      {"text input", "textInputField",
       [&] {
         return dialogs.text_input_popup("File name", "old name", [&](bool ok, const QString& text) {
           if (ok) answer = text;
         });
       },
       "run_7", "run_7"},
      {"message", nullptr, [&] { return dialogs.ok_popup("Saved", "The file was saved", [&] { answer = "ok"; }); }, "",
       "ok"},
      {"question", nullptr,
       [&] {
         return dialogs.confirm_popup("Delete", "Delete the lap?", [&](bool yes) { answer = yes ? "yes" : "no"; }, true,
                                      "CANCEL", "DELETE");
       },
       "", "yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    answer.reset();
    QPointer<QObject> d = c.open();
    ASSERT_TRUE(wait_opened(d));
    // The message and the question have no field, so they go straight to the Enter key.
    if (c.field) {
      auto* field = child_item(d, c.field);
      ASSERT_TRUE(field);
      EXPECT_TRUE(field->hasActiveFocus());
      type_text(host->view(), c.typed);
      // Equality shows that the old text was selected: otherwise "0" or "old name" would still be
      // part of the result.
      EXPECT_EQ(field->property("text").toString(), c.typed);
    }
    EXPECT_FALSE(answer) << "typing answers nothing";
    key_press(host->view(), Qt::Key_Return);
    EXPECT_EQ(answer, QString(c.expected));
    EXPECT_TRUE(wait_closed(d));
  }
}

// Outside text put into a message is shown as written and loads nothing.
TEST_F(DialogTest, EscapedOutsideTextStaysPlain) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  // Holds an image tag, a pair of markup tags and a lone ampersand. After escaping, only the [b]
  // pair written around the name turns into bold; the pair inside the name stays as literal text.
  const QString name = "<img src=\"http://127.0.0.1/x.png\">[b]log[/b]&";
  QObject* d = dialogs.ok_popup("Error", "Cannot open [b]" + escape_markup(name) + "[/b]");
  ASSERT_TRUE(wait_opened(d));
  auto* msg = child_item(d, "dialogMessage");
  const QString html = msg->property("text").toString();
  EXPECT_FALSE(html.contains("<img"));
  EXPECT_TRUE(html.startsWith("Cannot open <b>&lt;img"));
  EXPECT_TRUE(html.endsWith("[b]log[/b]&amp;</b>")) << html.toStdString();
}

// A message longer than the fixed dialog has room for makes the dialog taller, so it shows to its last line;
// one longer than even the window has room for stays within the dialog, whole, and scrolls; a short one is
// centred in the dialog's own size as ever.
TEST_F(DialogTest, ALongMessageShowsWholeAndScrollsOnlyPastTheWindow) {
  auto host = dialog_host({800, 600});
  Dialogs dialogs(*host->view()->engine());
  // Builds n + 3 lines before any wrapping: a heading, a blank line, n sections and a closing
  // line. With 12 sections the dialog grows and still fits the window, with 40 it has to scroll.
  const auto sections = [](int n) {
    QString text = "Could not write configuration:\n";
    for (int i = 0; i < n; ++i) text += "\nSection " + QString::number(i) + " holds more than this logger takes.";
    return text + "\nNothing was written.";
  };
  struct Case {
    QString message;
    bool grows, scrolls;
  };
  for (const Case& c : {Case{sections(12), true, false}, Case{sections(40), true, true}, Case{"Saved.", false, false}}) {
    SCOPED_TRACE(c.message.left(60).toStdString());
    QObject* d = dialogs.ok_popup("Error", c.message);
    ASSERT_TRUE(wait_opened(d));
    auto* label = child_item(d, "dialogMessage");
    ASSERT_TRUE(label);
    auto* area = label->parentItem()->parentItem();  // the label sits in the scrolling area's content
    ASSERT_TRUE(area && area->inherits("QQuickFlickable"));
    EXPECT_TRUE(area->clip());
    EXPECT_EQ(area->property("interactive").toBool(), c.scrolls);
    // The label keeps its full height even when the area around it is smaller, so a long text is
    // scrolled and not shortened.
    EXPECT_GE(label->height(), label->property("implicitHeight").toReal()) << "nothing cut off";
    // The area is mapped to scene coordinates so that it can be compared with the dialog's frame,
    // which is given in window coordinates.
    const QRectF shown = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    const QRectF frame(d->property("x").toDouble(), d->property("y").toDouble(), d->property("width").toDouble(),
                       d->property("height").toDouble());
    EXPECT_TRUE(frame.contains(shown)) << "within the dialog";
    EXPECT_TRUE(QRectF(0, 0, 800, 600).contains(frame)) << "within the window";
    // 200 is the message dialog's own height in a window with room to spare, so anything above it
    // means the dialog grew for its text.
    EXPECT_EQ(frame.height() > 200, c.grows) << frame.height();
    if (!c.scrolls) {
      // Every line shown: the text's lines lie inside what the scrolling area shows.
      const double lines = label->property("contentHeight").toReal();
      // Compares the laid out text, not the label, which may be taller than its lines. The half
      // pixel allows for rounding.
      EXPECT_LE(lines, area->height() + 0.5) << "the last line in view";
    }
    QMetaObject::invokeMethod(d, "dismiss");
    ASSERT_TRUE(wait_closed(d));
  }
}

