#pragma once
// Filters what is typed, pasted or committed by an input method into a text field, the way each kind of
// value field wants it (see util/field_filters.h); the Time kind makes the field an overwrite-mode
// "MM:SS.sss" editor whose separators stay in place. Attach it to the field: `TextInsertionFilter {
// target: field; kind: TextInsertionFilter.Integer }`. The limits come from the field's properties of the
// same names (max_len, max_text_length, input_filter, max_chars, regex, max_decimals, max_length) when it has
// them, else from the filter's own. Programmatic changes of the text pass unfiltered.
//
// A number field reads its whole text by one rule, typed or pasted alike. What it refuses it says
// (`refusal`, shown beside the field by FieldRefusal.qml): a pasted text that is no number leaves the field
// as it was; a refused key leaves it too, and so do the keys typed on after it at the same place, so "1,5"
// typed into a whole-number field is refused as the same text pasted is, never read as 15. Any other edit
// (a deletion, a click, another place, a paste) ends that, and so does leaving the field. The field then
// holds only the start of what was typed ("1"), and says so (`held`) until its text changes: a dialog's OK
// waits meanwhile (HeldRefusals), since "1" is not the number typed.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <limits>
#include <optional>
#include <vector>

#include "util/field_filters.h"

class QKeyEvent;
class QInputMethodEvent;

namespace velquist {

namespace timefield {
struct TimeFieldEdit;
}

class TextInsertionFilter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE set_target NOTIFY targetChanged)
  Q_PROPERTY(Kind kind MEMBER kind_ NOTIFY kindChanged)
  Q_PROPERTY(int max_len MEMBER max_len_ NOTIFY paramsChanged)
  Q_PROPERTY(int max_text_length MEMBER max_text_length_ NOTIFY paramsChanged)
  Q_PROPERTY(QString input_filter MEMBER input_filter_ NOTIFY paramsChanged)
  Q_PROPERTY(int max_chars MEMBER max_chars_ NOTIFY paramsChanged)
  Q_PROPERTY(QString regex MEMBER regex_ NOTIFY paramsChanged)
  // Decimals a decimal field takes; below 0 any.
  Q_PROPERTY(int max_decimals MEMBER max_decimals_ NOTIFY paramsChanged)
  // Significant digits a whole-number field takes (fields::read_whole): what holds its number holds no more.
  Q_PROPERTY(int max_digits MEMBER max_digits_ NOTIFY paramsChanged)
  // Characters the user may type or paste into the field; below 0 the kind's own limit (max_len of a text
  // field, max_text_length of a bounded one, max_chars of the Better and Word kinds), else none. What would
  // take the text past its limit is refused whole, saying so ("at most 24 characters"): never cut, which
  // would make another password or number of it unseen. Characters are counted as a user counts them
  // (fields::char_count). A field whose limit depends on its text gives `max_length_for(text)`. Text the
  // program sets is shown whole. With a limit, a field of kind None is filtered for its length alone.
  Q_PROPERTY(int max_length MEMBER max_length_ NOTIFY paramsChanged)
  // Why the field refused what was typed or pasted last ("whole numbers only"); empty once an edit is taken.
  Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
  // A number field holding only the start of what was typed, the keys from a refused one on refused ("1" of
  // "1,5"): what was typed and why it was refused ("\"1,5\" typed: whole numbers only"); empty once the
  // field's text changes. Leaving the field, a click or Enter leave it: the field still shows only "1".
  Q_PROPERTY(QString held READ held NOTIFY heldChanged)

 public:
  enum Kind { None, Text, Integer, Float, Bounded, Better, Time, Word };
  Q_ENUM(Kind)

  explicit TextInsertionFilter(QObject* parent = nullptr) : QObject(parent) {}
  ~TextInsertionFilter() override;
  QQuickItem* target() const { return target_; }
  void set_target(QQuickItem* t);

  QString refusal() const { return refusal_; }
  QString held() const { return held_; }
  // The number fields holding the start of what was typed now (held not empty), oldest first.
  static const std::vector<QPointer<TextInsertionFilter>>& holding();
  // What the field held back is past (the dialog it is in closed): held is empty again.
  void forget_held() { set_held({}); }

  // Inserts text at the cursor as if the user pasted it (typed: as if typed, key by key).
  Q_INVOKABLE void insert_text(const QString& s, bool typed = false);
  // What the filter lets through for an insertion at `column` of `text` (no selection), and why not.
  fields::Insertion filtered(const QString& text, int column, const QString& insertion) const;
  // Says why the field does not take what it holds (a settings row that keeps a text it cannot store), as a
  // refusal of the filter's own: under the field, until the next edit is taken.
  Q_INVOKABLE void tell(const QString& why);
  // The field writes its own text (a number written as the program writes it, or clamped into its bounds
  // once left): through the property, so a binding of the owner's to the text stays and a later change of
  // the owner's value is still shown, and then told as an edit (textEdited), so the owner takes what is shown.
  Q_INVOKABLE void put_text(const QString& text);

 public slots:
  // The user is done with a number field (Enter, Tab, leaving it; the field's editingFinished calls it): a
  // number is written as the program writes it ("1.000,5" becomes "1000.5"); a text that cannot be one says
  // why.
  void settle();

 private slots:
  void text_changed();

 signals:
  void targetChanged();
  void kindChanged();
  void paramsChanged();
  void refusalChanged();
  void heldChanged();
  // The field refused an insertion (again, for a key typed on after a refused one).
  void refused(const QString& why);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool key_press(QKeyEvent* e);
  // Whether the field reads numbers (Integer, Float, or Bounded with a number filter): 0 none, 1 whole, 2
  // decimal.
  int number_kind() const;
  void refuse(fields::Refusal why, int max_length = -1);
  // A typed key refused: the field holds the start of what is typed, `typed` with it.
  void hold_back(const QString& typed, const QString& why);
  void set_held(const QString& held);
  // The field's limit of characters for a text it would hold; below 0 none.
  int length_limit(const QString& text) const;
  // Whether the filter has anything to do: a kind, or a limit.
  bool active() const;
  void set_refusal(const QString& why);
  // Ends the refusal of keys typed on after a refused one, and what the field says of it: the user has
  // turned to something else.
  void end_hold();
  bool input_method(QInputMethodEvent* e);
  bool time_key(QKeyEvent* e);
  void time_insert(const QString& s);
  // Puts an edit of the time field into the field.
  void apply_time_edit(const timefield::TimeFieldEdit& edit);
  QVariant param(const char* name, const QVariant& fallback) const;
  QString text() const;
  int cursor() const;

  QPointer<QQuickItem> target_;
  Kind kind_ = None;
  int max_len_ = 100;
  int max_text_length_ = 3;
  QString input_filter_;
  int max_chars_ = 200000;
  QString regex_;
  int max_decimals_ = -1;
  int max_digits_ = std::numeric_limits<long long>::digits10;
  int max_length_ = -1;
  QString refusal_;
  QString held_;
  // After a refused key: the text and cursor it left; a key typed while both are still so is refused too.
  struct Hold {
    QString text;
    int cursor = 0;
    fields::Refusal why = fields::Refusal::None;
    int max_length = -1;
    // What was typed from the start: the text with the refused keys where they were typed.
    QString typed;
  };
  std::optional<Hold> hold_;
};

// What the number fields inside `root` hold back: the `held` of the first one (oldest) of them holding only
// the start of what was typed; empty while none does. A dialog's OK waits on it (AlertView.editor_popup), and
// says it beside itself. Once root is hidden (the dialog closed) its fields forget what they held, so a dialog
// kept to be opened again does not open waiting.
class HeldRefusals : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* root READ root WRITE set_root NOTIFY rootChanged)
  Q_PROPERTY(QString held READ held NOTIFY heldChanged)

 public:
  explicit HeldRefusals(QObject* parent = nullptr);
  ~HeldRefusals() override;
  QQuickItem* root() const { return root_; }
  void set_root(QQuickItem* root);
  QString held() const { return held_; }
  // Looks again at the fields holding back (one began or ended).
  void recount();

 signals:
  void rootChanged();
  void heldChanged();

 private:
  void root_visibility();
  QPointer<QQuickItem> root_;
  QMetaObject::Connection root_visible_;
  QString held_;
};

}  // namespace velquist
