#include "uix/text_insertion_filter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScopeGuard>

#include <algorithm>

#include "util/field_filters.h"
#include "util/time_field.h"

namespace velquist {

namespace {

// Text that a text field would insert for this key (the same test the toolkit's text input makes).
bool is_text_key(const QKeyEvent* e) {
  const QString t = e->text();
  if (t.isEmpty()) return false;
  const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  const QChar c = t.at(0);
  return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.category() == QChar::Other_Format;
}

// The number fields holding the start of what was typed, oldest first, and who watches them (GUI thread).
std::vector<QPointer<TextInsertionFilter>>& holding_filters() {
  static std::vector<QPointer<TextInsertionFilter>> filters;
  return filters;
}
std::vector<HeldRefusals*>& held_refusal_watches() {
  static std::vector<HeldRefusals*> watches;
  return watches;
}
void tell_held_refusal_watches() {
  // A watch's update may make or drop another; the list is taken first.
  const std::vector<HeldRefusals*> watches = held_refusal_watches();
  for (HeldRefusals* w : watches) w->recount();
}

quint64 edit_runs = 1;  // 0: no edit yet (TakenNumber)

// What a field holds back, said with its name when it has one.
QString named(const QString& name, const QString& what) { return name.isEmpty() ? what : name + QStringLiteral(": ") + what; }

}  // namespace

quint64 TextInsertionFilter::edit_run() { return edit_runs; }

TextInsertionFilter::TextInsertionFilter(QObject* parent) : QObject(parent) {
  // A field that reads numbers from now on, or by other limits, reads its text again.
  connect(this, &TextInsertionFilter::kindChanged, this, &TextInsertionFilter::update_unread);
  connect(this, &TextInsertionFilter::paramsChanged, this, &TextInsertionFilter::update_unread);
}

const std::vector<QPointer<TextInsertionFilter>>& TextInsertionFilter::holding() { return holding_filters(); }

TextInsertionFilter::~TextInsertionFilter() {
  if (held_.isEmpty()) return;
  auto& filters = holding_filters();
  std::erase_if(filters, [this](const QPointer<TextInsertionFilter>& f) { return f.isNull() || f == this; });
  tell_held_refusal_watches();
}

void TextInsertionFilter::set_held(const QString& held) {
  if (held == held_) return;
  const bool was = !held_.isEmpty();
  held_ = held;
  auto& filters = holding_filters();
  std::erase_if(filters, [this](const QPointer<TextInsertionFilter>& f) { return f.isNull() || f == this; });
  if (!held_.isEmpty()) filters.emplace_back(this);
  emit heldChanged();
  if (was || !held_.isEmpty()) tell_held_refusal_watches();
}

void TextInsertionFilter::hold_back(const QString& typed, const QString& why) {
  if (number_kind() == 0) return;
  held_keys_ = QStringLiteral("\"%1\" typed: %2").arg(typed, why);
  update_held();
}

void TextInsertionFilter::forget_held() {
  held_keys_.clear();
  update_held();
}

void TextInsertionFilter::update_held() {
  const QString name = param("field_name", QString()).toString();
  QString held;
  if (!held_keys_.isEmpty()) {
    held = named(name, held_keys_);
  } else if (!unread_.isEmpty()) {
    // Unnamed, the field is known by what it shows.
    const QString shown = text().trimmed();
    if (!name.isEmpty()) {
      held = named(name, unread_);
    } else if (shown.isEmpty()) {
      held = QStringLiteral("a number field left empty: ") + unread_;
    } else {
      held = QStringLiteral("\"%1\": %2").arg(shown, unread_);
    }
  }
  set_held(held);
}

void TextInsertionFilter::update_unread() {
  QString unread;
  const int kind = number_kind();
  if (target_ && kind != 0) {
    const QString now = text();
    bool no_number = false;
    if (kind == 1) {
      const fields::WholeReading whole =
          fields::read_whole(now, param("max_digits", max_digits_).toInt(), group_mark());
      if (whole.refusal != fields::Refusal::None) {
        unread = fields::refusal_text(whole);
      } else {
        no_number = !whole.value;
      }
    } else {
      const int max_decimals = param("max_decimals", max_decimals_).toInt();
      const fields::NumberReading r = fields::read_number(now, true, max_decimals, group_mark());
      if (r.refusal != fields::Refusal::None) {
        unread = fields::refusal_text(r, max_decimals);
      } else {
        no_number = !r.value;
      }
    }
    // A field the program left empty may have no number to show; one the user emptied had one.
    if (no_number && edited_ && !param("empty_is_value", false).toBool()) {
      unread = kind == 1 ? QStringLiteral("enter a whole number") : QStringLiteral("enter a number");
    }
  }
  if (unread != unread_) {
    unread_ = unread;
    emit unreadChanged();
  }
  update_held();
}

void TextInsertionFilter::set_left(bool left) {
  if (left == left_) return;
  left_ = left;
  if (!unread_.isEmpty()) emit unreadChanged();
}

void TextInsertionFilter::text_changed() {
  // The program's change, unless textEdited said this text was the user's (the field tells it first).
  edited_ = !edited_text_.isNull() && text() == edited_text_;
  held_keys_.clear();
  set_left(false);
  update_unread();
}

void TextInsertionFilter::name_changed() { update_held(); }

void TextInsertionFilter::text_edited() {
  edited_text_ = text();
  if (edited_) return;
  edited_ = true;
  update_unread();
}

void TextInsertionFilter::set_target(QQuickItem* t) {
  if (t == target_) return;
  if (target_) {
    target_->removeEventFilter(this);
    disconnect(target_, nullptr, this, nullptr);
  }
  target_ = t;
  held_keys_.clear();
  edited_ = false;
  edited_text_ = QString();
  set_left(false);
  if (target_) {
    target_->installEventFilter(this);
    if (target_->metaObject()->indexOfSignal("editingFinished()") >= 0) {
      connect(target_, SIGNAL(editingFinished()), this, SLOT(settle()));
    }
    // Whatever changes the text (an edit taken, a deletion, the program) ends what it held back.
    if (target_->metaObject()->indexOfSignal("textChanged()") >= 0) {
      connect(target_, SIGNAL(textChanged()), this, SLOT(text_changed()));
    }
    if (target_->metaObject()->indexOfSignal("textEdited()") >= 0) {
      connect(target_, SIGNAL(textEdited()), this, SLOT(text_edited()));
    }
    if (target_->metaObject()->indexOfSignal("field_nameChanged()") >= 0) {
      connect(target_, SIGNAL(field_nameChanged()), this, SLOT(name_changed()));
    }
  }
  update_unread();
  emit targetChanged();
}

QString TextInsertionFilter::text() const {
  return target_ ? target_->property("text").toString() : QString();
}
int TextInsertionFilter::cursor() const {
  return target_ ? target_->property("cursorPosition").toInt() : 0;
}

QVariant TextInsertionFilter::param(const char* name, const QVariant& fallback) const {
  // The field's own property of that name wins, so each field declares only what it uses.
  if (target_) {
    const QVariant v = target_->property(name);
    if (v.isValid()) return v;
  }
  return fallback;
}

QChar TextInsertionFilter::group_mark() const {
  return param("groups_thousands", groups_thousands_).toBool() ? fields::desktop_group_mark() : fields::NO_THOUSANDS;
}

int TextInsertionFilter::number_kind() const {
  switch (kind_) {
    case Integer:
      return 1;
    case Float:
      return 2;
    case Bounded:
      switch (fields::input_filter_from_name(param("input_filter", input_filter_).toString())) {
        case fields::InputFilter::Int:
          return 1;
        case fields::InputFilter::Float:
          return 2;
        case fields::InputFilter::None:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

int TextInsertionFilter::length_limit(const QString& text) const {
  // A field whose limit depends on what it holds ("11 characters once it holds a point") names it for the
  // text it would hold.
  if (target_ && target_->metaObject()->indexOfMethod("max_length_for(QVariant)") >= 0) {
    QVariant limit;
    QMetaObject::invokeMethod(target_, "max_length_for", Q_RETURN_ARG(QVariant, limit), Q_ARG(QVariant, text));
    return limit.toInt();
  }
  const int own = param("max_length", max_length_).toInt();
  if (own >= 0) return own;
  switch (kind_) {
    case Text:
      return param("max_len", max_len_).toInt();
    case Bounded:
      return param("max_text_length", max_text_length_).toInt();
    case Better:
    case Word:
      return param("max_chars", max_chars_).toInt();
    default:
      return -1;
  }
}

bool TextInsertionFilter::active() const {
  return target_ && (kind_ != None || length_limit(text()) >= 0);
}

fields::Insertion TextInsertionFilter::filtered(const QString& text, int column, const QString& insertion) const {
  using namespace fields;
  switch (kind_) {
    case Text:
      return {filter_text_value(insertion), Refusal::None};
    case Integer:
      return filter_whole(text, column, insertion, param("max_digits", max_digits_).toInt(), group_mark());
    case Float:
      return filter_number(text, column, insertion, true, param("max_decimals", max_decimals_).toInt(),
                           group_mark());
    case Bounded:
      return filter_bounded(text, column, input_filter_from_name(param("input_filter", input_filter_).toString()),
                            insertion);
    case Better:
      return filter_better_text(text, length_limit(text + insertion), param("regex", regex_).toString(), insertion);
    case Word:
      return {word_characters(insertion), Refusal::None};
    case None:
    case Time:
      break;
  }
  return {insertion, Refusal::None};
}

void TextInsertionFilter::set_refusal(const QString& why) {
  if (why == refusal_) return;
  refusal_ = why;
  emit refusalChanged();
}

void TextInsertionFilter::refuse(fields::Refusal why, int max_length) {
  tell(fields::refusal_text(why, param("max_decimals", max_decimals_).toInt(), max_length,
                            param("max_digits", max_digits_).toInt()));
}

void TextInsertionFilter::tell(const QString& why) {
  if (why.isEmpty()) return;
  set_refusal(why);
  emit refused(why);
}

void TextInsertionFilter::end_hold() {
  hold_.reset();
  set_refusal({});
}

void TextInsertionFilter::insert_text(const QString& s, bool typed) {
  if (!target_ || s.isEmpty()) return;
  if (kind_ == Time) {
    time_insert(s);
    return;
  }
  const int sel_start = target_->property("selectionStart").toInt();
  const int sel_end = target_->property("selectionEnd").toInt();
  const bool replacing = sel_end > sel_start;
  if (typed && hold_ && !replacing && hold_->text == text() && hold_->cursor == cursor()) {
    // Typed on after a refused key: the rest of what is being typed is no more that number than its start.
    hold_->typed.insert(hold_->cursor + (hold_->typed.size() - hold_->text.size()), s);
    refuse(hold_->why, hold_->max_length);
    hold_back(hold_->typed, refusal_);
    return;
  }
  hold_.reset();
  // The insertion is judged against the text without the selection it replaces; a refused one (a paste
  // that is no number) leaves the text and its selection as they were.
  QString rest = text();
  int at = cursor();
  if (replacing) {
    rest.remove(sel_start, sel_end - sel_start);
    at = sel_start;
  }
  fields::Insertion piece = filtered(rest, at, s);
  // One limit for every kind of field, judged on what the field would hold: past it, the insertion is
  // refused whole, never cut (a cut paste is another password, another number, unseen). A number's limit
  // counts its digits and marks, not the blanks that group them.
  const auto counted = [number = number_kind() != 0](const QString& t) {
    return number ? fields::without_groupings(t) : t;
  };
  const int max_length = length_limit(counted(rest.left(at) + piece.text + rest.mid(at)));
  if (piece.refusal == fields::Refusal::None && fields::past_length(counted(rest), counted(piece.text), max_length)) {
    piece.refusal = fields::Refusal::TooLong;
  }
  if (piece.refusal != fields::Refusal::None) {
    refuse(piece.refusal, max_length);
    if (typed) hold_ = Hold{text(), cursor(), piece.refusal, max_length, rest.left(at) + s + rest.mid(at)};
    // A key refused over a selection leaves the text as it was, as a refused paste does.
    if (typed && !replacing) hold_back(hold_->typed, refusal_);
    return;
  }
  set_refusal({});
  if (piece.text.isEmpty()) return;
  if (replacing) QMetaObject::invokeMethod(target_, "remove", Q_ARG(int, sel_start), Q_ARG(int, sel_end));
  QMetaObject::invokeMethod(target_, "insert", Q_ARG(int, at), Q_ARG(QString, piece.text));
}

void TextInsertionFilter::settle() {
  hold_.reset();
  const int kind = number_kind();
  if (!target_ || kind == 0) return;
  const QString now = text();
  // Left: a text that is not the field's number is said beside it from now on (standing), and stays said.
  const auto left = qScopeGuard([this] { set_left(true); });
  if (kind == 1) {
    const fields::WholeReading whole =
        fields::read_whole(now, param("max_digits", max_digits_).toInt(), group_mark());
    if (whole.refusal != fields::Refusal::None) {
      tell(fields::refusal_text(whole));
      return;
    }
    // As the program writes it: "2.000" where the desktop groups with "." is 2000, "1 000" is 1000.
    const bool grouped = std::any_of(now.begin(), now.end(), [](QChar c) {
      return !c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+');
    });
    if (whole.value && grouped) put_text(QString::number(*whole.value));
    return;
  }
  // Typing lets in more decimals than the field keeps while a mark may still make them a grouping
  // ("1.256" on the way to "1.256,5"), and a lone mark that may still become one ("1.000" on the way to
  // "1.000,5"); left so, they are refused, saying why.
  const int max_decimals = param("max_decimals", max_decimals_).toInt();
  const fields::NumberReading r = fields::read_number(now, true, max_decimals, group_mark());
  if (r.refusal != fields::Refusal::None) {
    tell(fields::refusal_text(r, max_decimals));
    return;
  }
  if (!r.value) return;
  // As the program writes it, in the form this desktop reads back ("1,125" where "1.125" is a thousand).
  const QString shown = fields::field_text(r.text, group_mark());
  if (shown != now) put_text(shown);
}

void TextInsertionFilter::put_text(const QString& text) {
  if (!target_ || text == this->text()) return;
  // Written through the property, as a binding of the owner's own text would: the binding stays (an
  // assignment in QML would drop it).
  target_->setProperty("text", text);
  if (target_->metaObject()->indexOfSignal("textEdited()") >= 0) QMetaObject::invokeMethod(target_, "textEdited");
}

void TextInsertionFilter::time_insert(const QString& s) {
  timefield::TimeFieldEdit edit;
  edit.text = text();
  edit.cursor = cursor();
  edit.selection_start = target_->property("selectionStart").toInt();
  edit.selection_end = target_->property("selectionEnd").toInt();
  if (!edit.type_text(s)) return;
  apply_time_edit(edit);
}

void TextInsertionFilter::apply_time_edit(const timefield::TimeFieldEdit& edit) {
  if (edit.text != text()) target_->setProperty("text", edit.text);
  // The editor may show the time afresh at once (75 typed minutes as 1:15 hours): the cursor keeps its
  // place counted from the end, where the minutes, seconds and milliseconds keep theirs.
  const QString shown = text();
  const int from_end = static_cast<int>(edit.text.size()) - edit.cursor;
  target_->setProperty("cursorPosition", shown == edit.text ? edit.cursor : std::max(0, static_cast<int>(shown.size()) - from_end));
}

bool TextInsertionFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      if (number_kind() != 0) ++edit_runs;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::FocusOut:
      if (active()) end_hold();
      break;
    case QEvent::KeyPress:
      if (active() && !target_->property("readOnly").toBool() && key_press(static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::InputMethod:
      if (active() && !target_->property("readOnly").toBool() && input_method(static_cast<QInputMethodEvent*>(event))) {
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool TextInsertionFilter::key_press(QKeyEvent* e) {
  if (kind_ == Time && time_key(e)) return true;
  if (e->matches(QKeySequence::Paste)) {
    insert_text(QGuiApplication::clipboard()->text());
    return true;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && target_->inherits("QQuickTextEdit")) {
    // A line break is a character of a text area's text like any other.
    insert_text(QStringLiteral("\n"), true);
    return true;
  }
  if (!is_text_key(e)) {
    // Any other key but a modifier on its own (a deletion, a move, Enter) ends a refusal's hold.
    switch (e->key()) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_Meta:
        break;
      default:
        end_hold();
    }
    return false;
  }
  insert_text(e->text(), true);
  return true;
}

bool TextInsertionFilter::time_key(QKeyEvent* e) {
  timefield::TimeFieldEdit edit;
  edit.text = text();
  edit.cursor = cursor();
  edit.selection_start = target_->property("selectionStart").toInt();
  edit.selection_end = target_->property("selectionEnd").toInt();
  bool handled = true;
  if (e->matches(QKeySequence::Cut)) {
    if (edit.has_selection()) {
      QGuiApplication::clipboard()->setText(
          edit.text.mid(edit.selection_start, edit.selection_end - edit.selection_start));
    }
    edit.remove_selection();
  } else if (e->key() == Qt::Key_Backspace) {
    edit.backspace();
  } else if (e->key() == Qt::Key_Delete) {
    edit.del();
  } else if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
    // The field keeps its format; there is nothing sensible to undo into.
  } else {
    handled = false;
  }
  if (!handled) return false;
  apply_time_edit(edit);
  return true;
}

bool TextInsertionFilter::input_method(QInputMethodEvent* e) {
  if (e->commitString().isEmpty() || e->replacementLength() != 0 || !e->preeditString().isEmpty()) {
    // Composition in progress: judged when it is committed. The time field takes no composition.
    return kind_ == Time && !e->preeditString().isEmpty();
  }
  insert_text(e->commitString(), true);
  return true;
}

HeldRefusals::HeldRefusals(QObject* parent) : QObject(parent) { held_refusal_watches().push_back(this); }

HeldRefusals::~HeldRefusals() { std::erase(held_refusal_watches(), this); }

void HeldRefusals::set_root(QQuickItem* root) {
  if (root == root_) return;
  disconnect(root_visible_);
  root_ = root;
  if (root_) root_visible_ = connect(root_, &QQuickItem::visibleChanged, this, &HeldRefusals::root_visibility);
  emit rootChanged();
  recount();
}

void HeldRefusals::root_visibility() {
  if (!root_ || root_->isVisible() || !forget_when_hidden_) return;
  // Taken first: forgetting changes the list.
  const std::vector<QPointer<TextInsertionFilter>> holding = TextInsertionFilter::holding();
  for (const QPointer<TextInsertionFilter>& f : holding) {
    QQuickItem* field = f ? f->target() : nullptr;
    if (field && (field == root_ || root_->isAncestorOf(field))) f->forget_held();
  }
}

void HeldRefusals::recount() {
  QString held;
  if (root_) {
    for (const QPointer<TextInsertionFilter>& f : TextInsertionFilter::holding()) {
      QQuickItem* field = f ? f->target() : nullptr;
      if (field && (field == root_ || root_->isAncestorOf(field)) && !f->held().isEmpty()) {
        held = f->held();
        break;
      }
    }
  }
  if (held == held_) return;
  held_ = held;
  emit heldChanged();
}

}  // namespace velquist
