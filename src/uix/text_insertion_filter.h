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
// holds only the start of what was typed ("1"), and says so (`held`) until its text changes.
//
// A number field whose text is not its number (`unread`: "1.000" where the desktop groups thousands with
// ".", "1,00.5", or a number the user emptied) says why beside itself once left (`standing`), for as long
// as its text stays so, and is held too. Whatever the field's number feeds waits while it is held, naming
// the field (`field_name`): a dialog's OK (HeldRefusals), the configuration screen's Write and Save. The
// owner keeps the number it last took meanwhile, never one the text read on the way ("1.00" of "1.000"):
// an owner that stores every change of the text keeps the number it held when the edit began
// (`edit_run`), as the field took the keyboard.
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
  // Whether the field's number may be a thousand or more, written as the desktop writes one ("1.000" under
  // German); false for a number that never is (a latitude): a lone "." or "," is then its decimal mark on
  // every desktop (fields::NO_THOUSANDS).
  Q_PROPERTY(bool groups_thousands MEMBER groups_thousands_ NOTIFY paramsChanged)
  // Characters the user may type or paste into the field; below 0 the kind's own limit (max_len of a text
  // field, max_text_length of a bounded one, max_chars of the Better and Word kinds), else none. What would
  // take the text past its limit is refused whole, saying so ("at most 24 characters"): never cut, which
  // would make another password or number of it unseen. Characters are counted as a user counts them
  // (fields::char_count). A field whose limit depends on its text gives `max_length_for(text)`. Text the
  // program sets is shown whole. With a limit, a field of kind None is filtered for its length alone.
  Q_PROPERTY(int max_length MEMBER max_length_ NOTIFY paramsChanged)
  // Why the field refused what was typed or pasted last ("whole numbers only"); empty once an edit is taken.
  Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
  // Why a number field's text is not its number: it can be none as it stands ("unclear: write 1000 or 1,0",
  // "whole numbers only"), or the user left none in it ("enter a number"; unless the field's own
  // `empty_is_value` is true, where empty text stands for a number of its own); empty while the text reads.
  Q_PROPERTY(QString unread READ unread NOTIFY unreadChanged)
  // `unread` once the user left the field (or pressed Enter) with that text, until the text changes: what
  // the field says beside itself meanwhile.
  Q_PROPERTY(QString standing READ standing NOTIFY unreadChanged)
  // What a number field holds back from what depends on its number, naming it by the field's own
  // `field_name` when it has one: the start of what was typed, the keys from a refused one on refused ("1" of
  // "1,5": "Precision: \"1,5\" typed: whole numbers only"), until the field's text changes; else why its
  // text is not its number ("Start threshold: unclear: write 1000 or 1,0"); empty when neither.
  Q_PROPERTY(QString held READ held NOTIFY heldChanged)

 public:
  enum Kind { None, Text, Integer, Float, Bounded, Better, Time, Word };
  Q_ENUM(Kind)

  explicit TextInsertionFilter(QObject* parent = nullptr);
  ~TextInsertionFilter() override;
  QQuickItem* target() const { return target_; }
  void set_target(QQuickItem* t);

  QString refusal() const { return refusal_; }
  QString unread() const { return unread_; }
  QString standing() const { return left_ ? unread_ : QString(); }
  QString held() const { return held_; }
  // Counts the edits of number fields: a new one each time such a field takes the keyboard. An owner that
  // stores every change of a field's text keeps, while the text is not a number, the number it held at
  // the first change of the edit under way.
  static quint64 edit_run();
  // The number fields holding the start of what was typed now (held not empty), oldest first.
  static const std::vector<QPointer<TextInsertionFilter>>& holding();
  // The keys the field held back are past (the dialog it is in closed); a text that is not its number is
  // still held.
  void forget_held();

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
  void text_edited();
  void name_changed();

 signals:
  void targetChanged();
  void kindChanged();
  void paramsChanged();
  void refusalChanged();
  void unreadChanged();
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
  // The group mark the field reads its number with (fields::read_number).
  QChar group_mark() const;
  void refuse(fields::Refusal why, int max_length = -1);
  // A typed key refused: the field holds the start of what is typed, `typed` with it.
  void hold_back(const QString& typed, const QString& why);
  void set_held(const QString& held);
  // Reads the text again: unread, and what is held.
  void update_unread();
  void update_held();
  void set_left(bool left);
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
  bool groups_thousands_ = true;
  int max_length_ = -1;
  QString refusal_;
  QString unread_;
  // The text was left (settled) since it last changed.
  bool left_ = false;
  // The text is the user's: the last change of it was an edit (typed, pasted, cut), not the program's.
  bool edited_ = false;
  QString edited_text_;  // the text the user's last edit left
  // The keys held back ("\"1,5\" typed: whole numbers only").
  QString held_keys_;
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

// The number an owner that stores every change of a number field's text keeps while that text is not a
// number ("1.000" where the desktop groups with ".", or emptied): the one it held when the edit under way
// began (the field took the keyboard), never what the text read on the way ("1.00" of "1.000"). The owner
// calls begin_change with the number it holds at each change of the text, before storing anything, and
// stored() when it stored a number the text read; a text that reads none puts back taken() only when the
// edit stored something (put_back()): one that stored nothing changes nothing.
template <typename T>
class TakenNumber {
 public:
  // The program showed this number in the field.
  void fill(const T& shown) {
    taken_ = shown;
    run_ = TextInsertionFilter::edit_run();
    stored_ = false;
  }
  void begin_change(const T& held) {
    const quint64 run = TextInsertionFilter::edit_run();
    if (run == run_) return;
    run_ = run;
    taken_ = held;
    stored_ = false;
  }
  void stored() { stored_ = true; }
  bool put_back() const { return stored_; }
  const T& taken() const { return taken_; }

 private:
  T taken_{};
  quint64 run_ = 0;
  bool stored_ = false;
};

// What the number fields inside `root` hold back: the `held` of the first one (oldest) of them holding back
// keys or a text that is not its number; empty while none does. A dialog's OK waits on it
// (AlertView.editor_popup), and says it beside itself; so do the configuration screen's Write and Save, one
// watch for each of its tabs. With forget_when_hidden (dialogs), once root is hidden (the dialog closed) its
// fields forget the keys they held back, so a dialog kept to be opened again does not open waiting on them;
// a tab hidden keeps what its fields hold.
class HeldRefusals : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* root READ root WRITE set_root NOTIFY rootChanged)
  Q_PROPERTY(bool forget_when_hidden MEMBER forget_when_hidden_ NOTIFY rootChanged)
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
  bool forget_when_hidden_ = true;
  QString held_;
};

}  // namespace velquist
