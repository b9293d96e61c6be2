// The spin value field in a window: buttons at the bounds, steps, the precision and the number editor.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include "support/desktop_locale.h"
#include "support/ui/dialog_host.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "ui_input.h"

using velquist::test::QmlFixture;
namespace in = velquist::test;

namespace spin_value_field_render_test {

const char* kSpins = R"(
    Column {
        spacing: 8
        SpinValueField { objectName: "bounded"; min_value: 0; max_value: 6; value: 5 }
        SpinValueField { objectName: "half"; step_value: 0.5; value: 1 }
        SpinValueField { objectName: "zero"; min_value: 0; max_value: 0 }
        SpinValueField { objectName: "decimal"; input_filter: "float"; precision: 2; step_value: 0.25; value: 1.5 }
        SpinValueField { objectName: "long"; value: 12345678901234 }
        SpinValueField { objectName: "thousandths"; input_filter: "float"; precision: 3; value: 1 }
    }
)";

class SpinValueFieldRender : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = in::dialog_host({600, 400}, kSpins);
    ASSERT_TRUE(host_->root()) << host_->errors().toStdString();
  }
  QQuickItem* spin(const char* name) { return host_->find(name); }
  QQuickItem* part(const char* spin_name, const char* part) {
    return spin(spin_name)->findChild<QQuickItem*>(QString::fromLatin1(part));
  }
  void press(const char* spin_name, const char* button) { in::click(host_->view(), in::centre_of(part(spin_name, button))); }
  double value(const char* name) { return spin(name)->property("value").toDouble(); }
  QString label(const char* name) { return part(name, "value_label")->property("text").toString(); }
  std::unique_ptr<QmlFixture> host_;
};

TEST_F(SpinValueFieldRender, StepsStopAtTheBoundsAndButtonsFollow) {
  EXPECT_TRUE(part("bounded", "plus")->isEnabled());
  press("bounded", "plus");
  EXPECT_EQ(value("bounded"), 6);
  EXPECT_FALSE(part("bounded", "plus")->isEnabled());
  press("bounded", "plus");
  EXPECT_EQ(value("bounded"), 6) << "not 7";
  EXPECT_EQ(label("bounded"), "6");
  spin("bounded")->setProperty("value", 0);
  EXPECT_FALSE(part("bounded", "minus")->isEnabled());
  EXPECT_TRUE(part("bounded", "plus")->isEnabled());

  press("half", "plus");
  EXPECT_EQ(value("half"), 1) << "an int field truncates 1.5";

  EXPECT_TRUE(part("zero", "minus")->isEnabled());
  EXPECT_TRUE(part("zero", "plus")->isEnabled());
  press("zero", "plus");
  EXPECT_EQ(value("zero"), 0) << "bounds 0 and 0 keep the value inside them";

  EXPECT_EQ(spin("decimal")->property("value_format").toString(), "{:.2f}");
  EXPECT_EQ(label("decimal"), "1.50");
  press("decimal", "minus");
  EXPECT_DOUBLE_EQ(value("decimal"), 1.25);
  EXPECT_EQ(label("decimal"), "1.25");
  host_->grab("spin_value_fields");
}

TEST_F(SpinValueFieldRender, TapOnTheValueOpensTheNumberEditorAndOnlyOkTakesItsValue) {
  auto* field = spin("bounded");
  in::click(host_->view(), in::centre_of(part("bounded", "value_label")));
  auto* dialog = field->property("_editor").value<QObject*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(in::wait_opened(dialog));
  EXPECT_EQ(dialog->property("title").toString(), "Edit Value");
  auto* content = dialog->property("content").value<QObject*>();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->property("value").toDouble(), 5);
  EXPECT_EQ(content->property("max_value").toDouble(), 6);
  auto* text = dialog->findChild<QQuickItem*>("value_textinput");
  ASSERT_TRUE(text);
  text->setProperty("text", "3");
  host_->grab("spin_value_field_editor");
  in::click(host_->view(), in::centre_of(dialog->findChild<QQuickItem*>("dialogButton_CANCEL")));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_EQ(value("bounded"), 5) << "cancelled";

  in::click(host_->view(), in::centre_of(part("bounded", "value_label")));
  dialog = field->property("_editor").value<QObject*>();
  ASSERT_TRUE(dialog && in::wait_opened(dialog));
  dialog->findChild<QQuickItem*>("value_textinput")->setProperty("text", "3");
  in::click(host_->view(), in::centre_of(dialog->findChild<QQuickItem*>("dialogButton_OK")));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_EQ(value("bounded"), 3);
}

// The number editor reads what is typed as every number field does, here on an English desktop: "1.000,5"
// keyed is 1000.5, and "1.5" in a whole-number editor is refused, saying so, not 15. OK answers only with
// the number shown: it waits while the text is out of range, and while the field holds only the start of
// what was typed.
TEST_F(SpinValueFieldRender, TheNumberEditorTakesTheNumberTypedAndOkWaitsForOneInRange) {
  velquist::test::ScopedDesktop english("en_US");
  const auto open = [&](const char* name) -> QObject* {
    in::click(host_->view(), in::centre_of(part(name, "value_label")));
    QObject* dialog = spin(name)->property("_editor").value<QObject*>();
    return dialog && in::wait_opened(dialog) ? dialog : nullptr;
  };
  QObject* dialog = open("decimal");
  ASSERT_TRUE(dialog);
  auto* text = dialog->findChild<QQuickItem*>("value_textinput");
  ASSERT_TRUE(text && text->hasActiveFocus());
  in::type(host_->view(), "1.000,5");
  EXPECT_EQ(text->property("text").toString(), "1.000,5");
  in::click(host_->view(), in::centre_of(dialog->findChild<QQuickItem*>("dialogButton_OK")));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_DOUBLE_EQ(value("decimal"), 1000.5);

  // A third decimal in a two-decimal editor may still be a grouping on the way ("1.256,5"), so it is let in
  // while typing; left so, it is no number the editor takes, and OK waits rather than answering 1.26.
  dialog = open("decimal");
  ASSERT_TRUE(dialog);
  text = dialog->findChild<QQuickItem*>("value_textinput");
  ASSERT_TRUE(text && text->hasActiveFocus());
  in::type(host_->view(), "1.256");
  EXPECT_EQ(text->property("text").toString(), "1.256");
  auto* decimal_ok = dialog->findChild<QQuickItem*>("dialogButton_OK");
  EXPECT_FALSE(decimal_ok->isEnabled()) << "1.256 has three decimals";
  EXPECT_EQ(dialog->findChild<QQuickItem*>("msg")->property("text").toString(), "at most 2 decimals");
  in::key(host_->view(), Qt::Key_Backspace);
  EXPECT_EQ(text->property("text").toString(), "1.25");
  EXPECT_TRUE(decimal_ok->isEnabled());
  in::click(host_->view(), in::centre_of(decimal_ok));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_DOUBLE_EQ(value("decimal"), 1.25);

  dialog = open("bounded");
  ASSERT_TRUE(dialog);
  text = dialog->findChild<QQuickItem*>("value_textinput");
  in::type(host_->view(), "1.5");
  EXPECT_EQ(text->property("text").toString(), "1") << "the mark and the digits after it refused";
  QQuickItem* refusal = in::find_shown(host_->view()->contentItem(), "field_refusal_text");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->property("text").toString(), "whole numbers only");
  // "1" is not what was typed: OK waits, saying why beside it, and Enter answers nothing either.
  auto* ok = dialog->findChild<QQuickItem*>("dialogButton_OK");
  EXPECT_FALSE(ok->isEnabled());
  QQuickItem* held = in::find_shown(host_->view()->contentItem(), "held_note");
  EXPECT_EQ(held ? held->property("text").toString() : QString(), "\"1.5\" typed: whole numbers only");
  in::key(host_->view(), Qt::Key_Return);
  EXPECT_TRUE(dialog->property("opened").toBool()) << "Enter on OK waiting answers nothing";
  EXPECT_EQ(value("bounded"), 5);
  in::type(host_->view(), "\b");
  QMetaObject::invokeMethod(text, "selectAll");
  in::type(host_->view(), "9");
  EXPECT_FALSE(ok->isEnabled()) << "9 lies outside 0 to 6";
  in::click(host_->view(), in::centre_of(ok));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "a press on OK waiting answers nothing";
  QMetaObject::invokeMethod(text, "selectAll");
  in::type(host_->view(), "4");
  EXPECT_TRUE(ok->isEnabled());
  in::click(host_->view(), in::centre_of(ok));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_EQ(value("bounded"), 4);
}

// The number editor never cuts a number: the value it opens with is shown whole, and what would take its
// field past 12 characters is refused whole, saying so, pasted or typed. OK answers with the number shown.
TEST_F(SpinValueFieldRender, TheNumberEditorRefusesWhatIsTooLongAndCutsNothing) {
  in::click(host_->view(), in::centre_of(part("long", "value_label")));
  QObject* dialog = spin("long")->property("_editor").value<QObject*>();
  ASSERT_TRUE(dialog && in::wait_opened(dialog));
  auto* text = dialog->findChild<QQuickItem*>("value_textinput");
  ASSERT_TRUE(text && text->hasActiveFocus());
  EXPECT_EQ(text->property("text").toString(), "12345678901234") << "the value opened with, whole";
  const auto refusal_shown = [&]() -> QString {
    QQuickItem* shown = in::find_shown(host_->view()->contentItem(), "field_refusal_text");
    return shown ? shown->property("text").toString() : QString();
  };
  const struct {
    QString pasted;  // over the whole text; empty: "3" typed at its end
    QString left;
    QString refusal;
  } cases[] = {
      {"1234567890123", "12345678901234", "at most 12 characters"},
      // The blanks that group its digits are no characters of it; the field shows them until it is left.
      {"123 456 789 012", "123 456 789 012", ""},
      {"", "123 456 789 012", "at most 12 characters"},
      {"98765", "98765", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString());
    if (c.pasted.isEmpty()) {
      text->setProperty("cursorPosition", text->property("text").toString().size());
      in::type(host_->view(), "3");
    } else {
      QMetaObject::invokeMethod(text, "selectAll");
      QGuiApplication::clipboard()->setText(c.pasted);
      in::key(host_->view(), Qt::Key_V, "\x16", Qt::ControlModifier);
    }
    EXPECT_EQ(text->property("text").toString(), c.left);
    EXPECT_EQ(refusal_shown(), c.refusal);
  }
  in::click(host_->view(), in::centre_of(dialog->findChild<QQuickItem*>("dialogButton_OK")));
  ASSERT_TRUE(in::wait_closed(dialog));
  EXPECT_EQ(value("long"), 98765);
}

// The editor opens with a number the desktop reads back. Where it writes a thousand "1.000", 1 with three
// decimals is "1,000"; where it names no mark, either mark before three digits would be unclear, so a fourth
// decimal is shown ("1.0000"), which a three-decimal editor takes. OK takes it as 1, not as a thousand nor
// waiting on an unclear mark or on decimals the user never typed.
TEST_F(SpinValueFieldRender, TheNumberEditorOpensWithANumberTheDesktopReadsBack) {
  struct Case {
    const char* desktop;
    const char* shown;
    const char* typed;
  };
  for (const Case& c : {Case{"de_DE", "1,000", "2,125"}, Case{"C", "1.0000", "2.1250"}}) {
    SCOPED_TRACE(c.desktop);
    velquist::test::ScopedDesktop desktop(c.desktop);
    spin("thousandths")->setProperty("value", 1);
    in::click(host_->view(), in::centre_of(part("thousandths", "value_label")));
    QObject* dialog = spin("thousandths")->property("_editor").value<QObject*>();
    ASSERT_TRUE(dialog && in::wait_opened(dialog));
    auto* text = dialog->findChild<QQuickItem*>("value_textinput");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString().toStdString(), c.shown);
    auto* ok = dialog->findChild<QQuickItem*>("dialogButton_OK");
    EXPECT_TRUE(ok->isEnabled());
    in::type(host_->view(), c.typed);
    in::click(host_->view(), in::centre_of(ok));
    ASSERT_TRUE(in::wait_closed(dialog));
    EXPECT_DOUBLE_EQ(value("thousandths"), 2.125);
  }
}

}  // namespace spin_value_field_render_test
