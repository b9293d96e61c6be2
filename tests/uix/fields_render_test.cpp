// Value and time fields in a real window: keys, paste, focus and validation, and a screenshot.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <cmath>

#include "support/desktop_locale.h"
#include "support/ui/render.h"
#include "ui_input.h"

using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace {

class FieldsRender : public ::testing::Test {
 protected:
  void load(const char* qml, QSize size = {400, 300}) {
    f_ = std::make_unique<QmlFixture>(qml, size);
    ASSERT_TRUE(f_->root()) << f_->errors().toStdString();
    f_->view()->requestActivate();
    QCoreApplication::processEvents();
  }
  QQuickItem* item(const char* name) {
    auto* i = f_->find(name);
    EXPECT_TRUE(i) << name;
    return i;
  }
  // Focus on a field with the cursor at `column`.
  QQuickItem* focus(const char* name, int column = -1) {
    auto* field = item(name);
    field->forceActiveFocus();
    if (column >= 0) field->setProperty("cursorPosition", column);
    return field;
  }
  QString text(const char* name) { return item(name)->property("text").toString(); }
  void set_text(const char* name, const QString& t) { item(name)->setProperty("text", t); }
  int counter(const char* name) { return f_->root()->property(name).toInt(); }
  QQuickWindow* w() { return f_->view(); }
  std::unique_ptr<QmlFixture> f_;
};

const char* kFields = R"(
import QtQuick
import Velquist
Column {
    spacing: 4
    width: 400
    property int validations: 0
    property int adjusted: 0
    ValueField { objectName: "first"; width: 300; text: "first"; onText_validate: parent.validations++ }
    ValueField { objectName: "second"; width: 300; text: "second" }
    TextValueField { objectName: "text"; width: 300 }
    IntegerValueField { objectName: "int"; width: 300; min_value: -50; max_value: 100 }
    FloatValueField { objectName: "float"; width: 300; min_value: 0; max_value: 1 }
    FloatValueField { objectName: "unbounded"; width: 300 }
    property string owned: ""
    FloatValueField { objectName: "owned"; width: 300; text: parent.owned }
    BoundedNumericTextField {
        objectName: "bounded"; width: 300; min_value: 1; max_value: 100; input_filter: "int"
        onIncorrect_value_adjusted: parent.adjusted++
    }
    BetterTextInput { objectName: "better"; width: 300; max_chars: 14 }
}
)";

}  // namespace

TEST_F(FieldsRender, TabMovesToNextAndValidatesTheFieldLeft) {
  load(kFields);
  auto* first = item("first");
  auto* second = item("second");
  QMetaObject::invokeMethod(first, "set_next", Q_ARG(QVariant, QVariant::fromValue<QObject*>(second)));
  focus("first");
  ASSERT_TRUE(first->hasActiveFocus());
  in::key(w(), Qt::Key_Tab, "\t");
  EXPECT_TRUE(second->hasActiveFocus());
  EXPECT_EQ(text("first"), "first") << "no Tab in the text";
  // Once for Tab, once for losing focus.
  EXPECT_EQ(counter("validations"), 2);

  // Without next, Tab moves on to the field after it in the form, and is never written either.
  ASSERT_TRUE(first->setProperty("next", QVariant::fromValue<QQuickItem*>(nullptr)));
  focus("first");
  const int before = counter("validations");
  in::key(w(), Qt::Key_Tab, "\t");
  EXPECT_TRUE(second->hasActiveFocus()) << "Tab moves on without next";
  EXPECT_EQ(text("first"), "first");
  EXPECT_EQ(counter("validations"), before + 2);
  in::key(w(), Qt::Key_Tab, "\t");
  EXPECT_TRUE(item("text")->hasActiveFocus());
  EXPECT_EQ(text("second"), "second");
}

TEST_F(FieldsRender, BoundedFieldTakesTheMinimumWhenEmptyAndClampsWithOneEvent) {
  load(kFields);
  focus("bounded");
  set_text("bounded", "");
  focus("first");
  EXPECT_EQ(text("bounded"), "1");
  EXPECT_EQ(counter("adjusted"), 0);

  focus("bounded");
  set_text("bounded", "");
  in::type(w(), "5000");
  EXPECT_EQ(text("bounded"), "500") << "at most three characters";
  in::key(w(), Qt::Key_Tab, "\t");  // validates here and again on leaving
  focus("first");
  EXPECT_EQ(text("bounded"), "100");
  EXPECT_EQ(counter("adjusted"), 1);
  EXPECT_DOUBLE_EQ(item("bounded")->property("value").toDouble(), 100);
}

TEST_F(FieldsRender, TypingAndPastingThroughTheFilters) {
  load(kFields);
  // Integer: a minus only at column 0.
  set_text("int", "12");
  focus("int", 2);
  in::type(w(), "-");
  EXPECT_EQ(text("int"), "12");
  focus("int", 0);
  in::type(w(), "-");
  EXPECT_EQ(text("int"), "-12");
  focus("int", 3);
  in::type(w(), "99");
  EXPECT_EQ(text("int"), "-1299");
  focus("first");
  EXPECT_EQ(text("int"), "-50") << "clamped on leaving";

  // Float: one point.
  set_text("float", "1.5");
  focus("float", 3);
  in::type(w(), ".");
  EXPECT_EQ(text("float"), "1.5");
  set_text("float", "");
  focus("float", 0);
  QGuiApplication::clipboard()->setText("3.1.4");
  in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(text("float"), "") << "no number: nothing pasted";
  QGuiApplication::clipboard()->setText("3,14");
  in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(text("float"), "3,14");
  focus("first");
  EXPECT_EQ(text("float"), "1") << "a decimal is clamped too";

  // Text field: a paste that would take it past max_len is refused whole, one that fills it is taken.
  set_text("text", QString(99, 'a'));
  focus("text", 99);
  QGuiApplication::clipboard()->setText("0123456789");
  in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(text("text"), QString(99, 'a'));
  QGuiApplication::clipboard()->setText("0");
  in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(text("text").size(), 100);

  // Better text input: an insertion past max_chars is dropped whole.
  set_text("better", "0123456789");
  focus("better", 10);
  QGuiApplication::clipboard()->setText("abcde");
  in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(text("better"), "0123456789");

  // A typed character replaces the selection before it is judged.
  set_text("int", "12");
  focus("int");
  QMetaObject::invokeMethod(item("int"), "selectAll");
  in::type(w(), "7");
  EXPECT_EQ(text("int"), "7");
}

// One rule for a number typed key by key and the same text pasted, on a German desktop: a whole-number field
// says "whole numbers only" for "1,5" typed or pasted, and takes neither 15 nor the digits after the mark,
// while "1.000" is the thousand the desktop writes; a decimal field reads "1.000,5" as 1000.5 either way.
// What is refused is said under the field.
TEST_F(FieldsRender, ATypedNumberIsWhatTheSameTextPastedIs) {
  velquist::test::ScopedDesktop german("de_DE");
  load(kFields);
  struct Case {
    const char* field;
    QString text;
    QString taken;    // the field's text once left, when the number is taken
    QString refusal;  // what the field says, when it is refused
    QString typed_left = {};  // what the keys before the refused one left
  };
  const Case cases[] = {
      {"int", "1,5", {}, "whole numbers only", "1"},
      {"int", "1.000", "100", {}},  // 1000, clamped to the field's maximum once left
      {"int", "1e3", {}, "numbers only", "1"},
      {"int", "12-3", {}, "a minus only in front", "12"},
      {"int", "-12", "-12", {}},
      {"int", "1 000", "100", {}},  // clamped to the field's maximum once left
      {"float", "1.000,5", "1", {}},  // 1000.5, clamped to the field's maximum of 1 once left
      {"unbounded", "1.000,5", "1000.5", {}},
      {"unbounded", "1,000.5", "1000.5", {}},
      {"unbounded", "1,000,000", "1000000", {}},
      {"unbounded", "160,5", "160.5", {}},
      {"unbounded", "-0,5", "-0.5", {}},
      {"unbounded", "3.1.4", {}, "one decimal mark only", "3.1"},
      {"unbounded", "1e3", {}, "numbers only", "1"},
  };
  const auto refusal_shown = [&]() -> QString {
    QQuickItem* text = velquist::test::find_shown(w()->contentItem(), "field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  const auto leave = [&](const char* field) {
    focus("first");
    return text(field);
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.field) + " " + c.text.toStdString();
    // Key by key.
    set_text(c.field, "");
    focus(c.field, 0);
    in::type(w(), c.text);
    const QString typed = text(c.field);
    const QString typed_refusal = refusal_shown();
    const QString typed_taken = leave(c.field);
    // Pasted.
    set_text(c.field, "");
    focus(c.field, 0);
    QGuiApplication::clipboard()->setText(c.text);
    in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
    const QString pasted = text(c.field);
    const QString pasted_refusal = refusal_shown();
    const QString pasted_taken = leave(c.field);
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(typed, pasted) << what;
      EXPECT_EQ(typed_refusal, "") << what;
      EXPECT_EQ(pasted_refusal, "") << what;
      EXPECT_EQ(typed_taken, c.taken) << what << ", typed";
      EXPECT_EQ(pasted_taken, c.taken) << what << ", pasted";
    } else {
      EXPECT_EQ(typed, c.typed_left) << what << ": the keys after the refused one are refused too";
      EXPECT_EQ(pasted, "") << what;
      EXPECT_EQ(typed_refusal, c.refusal) << what;
      EXPECT_EQ(pasted_refusal, c.refusal) << what;
    }
  }
  // Written with the point once left, the field still follows its owner's text.
  f_->root()->setProperty("owned", "2");
  focus("owned", 1);
  in::type(w(), ",5");
  EXPECT_EQ(leave("owned"), "2.5");
  f_->root()->setProperty("owned", "7");
  EXPECT_EQ(text("owned"), "7") << "the binding to the owner's text stays";

  // A deletion ends the refusal: the keys typed then are taken.
  set_text("int", "");
  focus("int", 0);
  in::type(w(), "1,");
  f_->grab("field_refusal");
  in::key(w(), Qt::Key_Backspace);
  in::type(w(), "5");
  EXPECT_EQ(text("int"), "5");
  EXPECT_EQ(refusal_shown(), "") << "gone with the edit taken";
}

// A refusal said again after the last one went is drawn again, time after time: the window draws a frame
// between each showing, each going and the next showing. On a German desktop, where "," writes decimals.
TEST_F(FieldsRender, ARefusalSaidAgainAfterTheLastWentIsDrawn) {
  velquist::test::ScopedDesktop german("de_DE");
  load(kFields);
  const auto refusal_shown = [&]() -> QString {
    QQuickItem* text = velquist::test::find_shown(w()->contentItem(), "field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  set_text("int", "1");
  focus("int", 1);
  for (int i = 0; i < 20; ++i) {
    in::type(w(), ",");
    EXPECT_EQ(refusal_shown(), "whole numbers only") << i;
    f_->grab();
    in::key(w(), Qt::Key_Backspace);  // an edit taken: the refusal goes
    EXPECT_EQ(refusal_shown(), "") << i;
    f_->grab();
    in::type(w(), "1");
  }
}

// A field that writes a number back once left (clamped into its bounds) tells its owner, and keeps showing
// the owner's value: a later change of it is shown, not the text the field wrote.
TEST_F(FieldsRender, ALeftFieldKeepsFollowingItsOwner) {
  load(R"(
import QtQuick
import Velquist
Column {
    width: 400
    property string numeric_owner: "5"
    property string bounded_owner: "5"
    ValueField { objectName: "first"; width: 300 }
    IntegerValueField {
        objectName: "numeric"; width: 300; min_value: 0; max_value: 100
        text: parent.numeric_owner
        onTextEdited: parent.numeric_owner = text
    }
    BoundedNumericTextField {
        objectName: "bounded"; width: 300; min_value: 0; max_value: 100; input_filter: "int"
        text: parent.bounded_owner
        onTextEdited: parent.bounded_owner = text
    }
}
)");
  const struct {
    const char* field;
    const char* owner;
  } cases[] = {{"numeric", "numeric_owner"}, {"bounded", "bounded_owner"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    focus(c.field);
    QMetaObject::invokeMethod(item(c.field), "selectAll");
    in::type(w(), "500");
    focus("first");
    EXPECT_EQ(text(c.field), "100") << "clamped once left";
    EXPECT_EQ(f_->root()->property(c.owner).toString(), "100") << "the owner is told the number shown";
    f_->root()->setProperty(c.owner, "7");
    EXPECT_EQ(text(c.field), "7") << "the owner's later value is shown";
  }
}

// A bounded field left with a text that cannot be a number keeps it and says why; its value stays the last
// good one. Left empty (or with a lone sign) it takes its minimum; a number is taken, clamped into the bounds.
TEST_F(FieldsRender, ABoundedFieldLeftWithNoNumberKeepsTheTextAndSaysWhy) {
  load(R"(
import QtQuick
import Velquist
Column {
    width: 400
    ValueField { objectName: "first"; width: 300 }
    BoundedNumericTextField {
        objectName: "bounded"; width: 300; min_value: 1; max_value: 100000; input_filter: "float"
        max_text_length: 10
    }
    SliderInputControl {
        objectName: "slider"; width: 380; filter: "float"; min_value: 0; max_value: 100000
        max_text_length: 10; value: 42
    }
}
)");
  struct Case {
    QString typed;
    int backspace_at;  // then a Backspace with the cursor there; -1: none
    QString left;      // the text once left
    QString refusal;   // what the field says then
    double value;      // its value then
  };
  const Case cases[] = {
      {"1,000.5", 3, "1,00.5", "one decimal mark only", 42},  // a deletion leaves no number
      {"1.000.", -1, "1.000.", "one decimal mark only", 42},
      {"", -1, "1.0", "", 1},
      {"-", -1, "1.0", "", 1},
      {"250", -1, "250.0", "", 250},
      {"1.000,5", -1, "1000.5", "", 1000.5},
      {"500000", -1, "100000.0", "", 100000},
  };
  const auto refusal_shown = [&]() -> QString {
    QQuickItem* text = velquist::test::find_shown(w()->contentItem(), "field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  QQuickItem* bounded = item("bounded");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    bounded->setProperty("value", 42);
    set_text("bounded", "");
    focus("bounded", 0);
    in::type(w(), c.typed);
    if (c.backspace_at >= 0) {
      bounded->setProperty("cursorPosition", c.backspace_at);
      in::key(w(), Qt::Key_Backspace);
    }
    focus("first");
    EXPECT_EQ(text("bounded"), c.left);
    EXPECT_EQ(refusal_shown(), c.refusal);
    EXPECT_EQ(bounded->property("unreadable").toBool(), !c.refusal.isEmpty()) << "drawn as refused";
    EXPECT_DOUBLE_EQ(bounded->property("value").toDouble(), c.value);
    if (&c == &cases[0]) f_->grab("bounded_field_no_number");
  }

  // The slider's field too: the text stays, and so does the control's value.
  QQuickItem* field = item("slider")->findChild<QQuickItem*>("field");
  ASSERT_TRUE(field);
  field->forceActiveFocus();
  QMetaObject::invokeMethod(field, "selectAll");
  in::type(w(), "1.000.");
  focus("first");
  EXPECT_EQ(field->property("text").toString(), "1.000.");
  EXPECT_EQ(refusal_shown(), "one decimal mark only");
  EXPECT_DOUBLE_EQ(item("slider")->property("value").toDouble(), 42);
}

// Every text field with a limit holds it one way: what would take it past its limit, pasted or typed, is
// refused whole and said under the field, never cut (a cut password, key or number is another one,
// unseen); what fills it is taken. Characters are counted as a user counts them: a letter of two UTF-16
// units is one. The fields as the forms have them: the TPMS tag, the cloud login, the session editor's and
// the import's name and notes, the dashboard page's name, the track builder's names, the digital gauge's
// rule value and text, the channel editor's name and units, the Bluetooth name, the streaming key, the
// popup alert's message, the searches, and the gauge editors' number fields.
TEST_F(FieldsRender, APasteOrKeyPastAFieldsLimitIsRefusedWholeAndSaid) {
  load(R"(
import QtQuick
import QtQuick.Controls
import Velquist
Item {
    width: 900
    height: 1400
    Flow {
        width: parent.width
        spacing: 30
        ValueField { objectName: "first"; width: 200 }
        ValueField { objectName: "tpms_tag"; width: 200; max_length: 10 }
        LoginScreen { objectName: "login"; width: 600; height: 200 }
        TextField { id: session_name; objectName: "session_name"; width: 200; FieldLimit { field: session_name; max_length: 100 } }
        TextArea { id: notes; objectName: "notes"; width: 400; height: 80; FieldLimit { field: notes; max_length: 1024 } }
        DashboardPageSettings { width: 400; height: 150 }
        TextField { id: track_name; objectName: "track_name"; width: 200; FieldLimit { field: track_name; max_length: 60 } }
        TextField {
            id: rule_value; objectName: "rule_value"; width: 200
            TextInsertionFilter { id: rule_filter; target: rule_value; kind: TextInsertionFilter.Float; max_length: 10 }
            FieldRefusal { field: rule_value; filter: rule_filter }
        }
        TextField { id: rule_text; objectName: "rule_text"; width: 200; FieldLimit { field: rule_text; max_length: 30 } }
        ChannelNameField { objectName: "channel_name"; width: 200 }
        TextValueField { objectName: "units"; width: 200; max_len: 7 }
        ValueField {
            objectName: "bt_name"; width: 200; filter_kind: TextInsertionFilter.Better
            property int max_chars: 14
            property string regex: "[^A-Za-z0-9_]"
        }
        ValueField {
            objectName: "streaming_key"; width: 200; filter_kind: TextInsertionFilter.Word
            readonly property int max_chars: 34
        }
        TextField { id: message; objectName: "alert_message"; width: 200; FieldLimit { field: message; max_length: 16 } }
        TextField { id: search; objectName: "search"; width: 200; FieldLimit { field: search; max_length: 50 } }
        BoundedNumericTextField { objectName: "angle"; width: 200; min_value: -360; max_value: 360; input_filter: "int"; max_text_length: 4 }
        BoundedNumericTextField {
            objectName: "test_min"; width: 200; min_value: -10000; max_value: 10000; input_filter: "float"
            function max_length_for(t) { return /[.,]/.test(t) ? 11 : 5 }
        }
    }
}
)",
       {900, 1400});
  const QString astral = QString::fromUtf8("\xF0\x9D\x90\x80");  // one letter of two UTF-16 units
  struct Case {
    const char* field;
    int limit;
    QChar fill;          // what the texts are made of
    bool astral = true;  // a letter of two units is taken as one character
  };
  const Case cases[] = {
      {"tpms_tag", 10, 'a'},       {"username", 100, 'a'},     {"password", 100, 'a'},
      {"session_name", 100, 'a'},  {"notes", 1024, 'a'},       {"dashboard_name_field", 25, 'a'},
      {"track_name", 60, 'a'},     {"rule_value", 10, '1', false}, {"rule_text", 30, 'a'},
      {"channel_name", 11, 'a'},   {"units", 7, 'a'},          {"bt_name", 14, 'a', false},
      {"streaming_key", 34, 'a'},  {"alert_message", 16, 'a'}, {"search", 50, 'a'},
      {"angle", 4, '1', false},    {"test_min", 5, '1', false},
  };
  const auto paste = [&](const QString& t) {
    QGuiApplication::clipboard()->setText(t);
    in::key(w(), Qt::Key_V, "\x16", Qt::ControlModifier);
  };
  // The newest refusal shown, and whether it lies beside the field it speaks of: under or over it, or on its
  // row (where the next field lies under it).
  const auto refusal_under = [&](QQuickItem* field) -> QString {
    const auto shown = velquist::test::shown_items(w()->contentItem(), "field_refusal_text");
    if (shown.empty()) return {};
    const QRectF bubble = velquist::test::scene_rect(shown.back());
    const QRectF at = velquist::test::scene_rect(field);
    const bool over_under = (bubble.top() >= at.bottom() - 1 || bubble.bottom() <= at.top() + 1) &&
                            bubble.right() >= at.left() && bubble.left() <= at.right();
    const bool on_row = (bubble.left() >= at.right() - 1 || bubble.right() <= at.left() + 1) &&
                        bubble.bottom() >= at.top() && bubble.top() <= at.bottom();
    if (!over_under && !on_row) return "elsewhere";
    return shown.back()->property("text").toString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* field = item(c.field);
    ASSERT_TRUE(field);
    const QString start(2, c.fill);
    const QString why = QStringLiteral("at most %1 characters").arg(c.limit);
    field->setProperty("text", start);
    field->forceActiveFocus();
    field->setProperty("cursorPosition", 2);

    // One character too many: nothing of it goes in, and the field says why under itself.
    paste(QString(c.limit - 1, c.fill));
    EXPECT_EQ(field->property("text").toString(), start) << "refused whole, never cut";
    EXPECT_EQ(refusal_under(field), why);
    if (&c == &cases[2]) f_->grab("field_limit_refused");

    // What fills it is taken, a letter of two units counted as one.
    const QString fills = c.astral ? QString(c.limit - 3, c.fill) + astral : QString(c.limit - 2, c.fill);
    paste(fills);
    EXPECT_EQ(field->property("text").toString(), start + fills);
    EXPECT_EQ(field->property("text").toString().toUcs4().size(), c.limit) << "characters, not UTF-16 units";

    // A key typed at the limit is refused and said too.
    in::type(w(), QString(c.fill));
    EXPECT_EQ(field->property("text").toString(), start + fills);
    EXPECT_EQ(refusal_under(field), why);
    focus("first");
  }

  // A text area's line break is a character like any other.
  QQuickItem* notes = item("notes");
  notes->forceActiveFocus();
  notes->setProperty("cursorPosition", 0);
  in::key(w(), Qt::Key_Return, "\r");
  EXPECT_EQ(notes->property("text").toString().toUcs4().size(), 1024) << "the break refused";
  EXPECT_EQ(refusal_under(notes), "at most 1024 characters");
  notes->setProperty("text", "a");
  notes->setProperty("cursorPosition", 1);
  in::key(w(), Qt::Key_Return, "\r");
  EXPECT_EQ(notes->property("text").toString(), "a\n");

  // The gauge editors' test range holds 11 characters once its text holds a point: judged on the text
  // the paste would make.
  QQuickItem* test_min = item("test_min");
  test_min->setProperty("text", "");
  test_min->forceActiveFocus();
  paste("-1234.5678");
  EXPECT_EQ(test_min->property("text").toString(), "-1234.5678");
}

TEST_F(FieldsRender, TimeEditorKeysAndValue) {
  load(R"(
import QtQuick
import Velquist
Column {
    width: 400
    TimeEditor { objectName: "editor"; width: 300 }
}
)");
  auto* editor = item("editor");
  auto* field = editor->findChild<QQuickItem*>("time_field");
  ASSERT_TRUE(field);
  auto decimal = [&] { return editor->property("decimal_time").toDouble(); };
  auto field_text = [&] { return field->property("text").toString(); };
  EXPECT_EQ(field_text(), "00:00.000");

  field->forceActiveFocus();
  field->setProperty("cursorPosition", 3);
  in::type(w(), "7");
  EXPECT_EQ(field_text(), "00:00.000") << "tens of seconds take 0 to 5";
  in::type(w(), "5");
  EXPECT_EQ(field_text(), "00:50.000");
  EXPECT_DOUBLE_EQ(decimal(), 50.0 / 60);

  editor->setProperty("decimal_time", 0.0);
  field->setProperty("cursorPosition", 0);
  in::type(w(), "-");
  EXPECT_EQ(field_text(), "-00:00.000");
  EXPECT_DOUBLE_EQ(decimal(), 0);
  field->setProperty("cursorPosition", 0);
  in::type(w(), "-");
  EXPECT_EQ(field_text(), "-00:00.000");

  editor->setProperty("decimal_time", 1.5 + 0.25 / 60);
  EXPECT_EQ(field_text(), "01:30.250");
  field->setProperty("cursorPosition", 4);
  in::key(w(), Qt::Key_Backspace);
  EXPECT_EQ(field_text(), "01:00.250") << "the digit becomes 0";
  EXPECT_EQ(field->property("cursorPosition").toInt(), 2) << "and the cursor hops over the colon";
  EXPECT_DOUBLE_EQ(decimal(), 1 + 0.25 / 60);
  in::key(w(), Qt::Key_Backspace);
  EXPECT_EQ(field_text(), "00:00.250") << "the cursor now stands after the minutes";
  field->setProperty("cursorPosition", 3);
  in::key(w(), Qt::Key_Backspace);
  EXPECT_EQ(field_text(), "00:00.250") << "nothing right after a colon";
  field->setProperty("cursorPosition", 7);
  in::key(w(), Qt::Key_Delete);
  EXPECT_EQ(field_text(), "00:00.200");
  QMetaObject::invokeMethod(field, "selectAll");
  in::key(w(), Qt::Key_Delete);
  EXPECT_EQ(field_text(), "00:00.000");
  EXPECT_DOUBLE_EQ(decimal(), 0);

  // The plus and minus buttons step by a second.
  auto* plus = editor->findChild<QQuickItem*>("plus");
  ASSERT_TRUE(plus);
  in::click(w(), in::centre_of(plus));
  EXPECT_EQ(field_text(), "00:01.000");
  f_->grab("time_editor");

  // Text in the wrong form shows the error and leaves the value.
  field->setProperty("text", "1:2");
  EXPECT_TRUE(field->property("error").toBool());
  EXPECT_EQ(field->property("message").toString(), "Enter a time in the format MM:SS.sss");
  EXPECT_DOUBLE_EQ(decimal(), 0.016667);
  field->setProperty("text", "1:2.3");
  EXPECT_EQ(field_text(), "01:02.003");
  EXPECT_FALSE(field->property("error").toBool());
}

TEST_F(FieldsRender, FieldsScreenshot) {
  load(R"(
import QtQuick
import Velquist
Column {
    x: 10; y: 10
    spacing: 8
    width: 380
    ValueField { width: 360; placeholderText: "Value field" }
    TextValueField { width: 360; text: "Text value field" }
    IntegerValueField { width: 360; text: "-42" }
    FloatValueField { width: 360; text: "3.14" }
    BoundedNumericTextField { width: 360; text: "100"; max_value: 100 }
    BetterTextInput { width: 360; text: "Better text input" }
    FormatedTimeTextField { width: 360; text: "01:30.250" }
    Item { width: 1; height: 16 }
    TimeEditor { width: 360; decimal_time: -0.0175 }
}
)",
       {400, 520});
  f_->grab("fields");
}
