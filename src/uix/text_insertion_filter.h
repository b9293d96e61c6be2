#pragma once
// Filters what is typed, pasted or committed by an input method into a text field, the way each kind of
// value field wants it (see util/field_filters.h); the Time kind makes the field an overwrite-mode
// "MM:SS.sss" editor whose separators stay in place. Attach it to the field: `TextInsertionFilter {
// target: field; kind: TextInsertionFilter.Integer }`. The limits come from the field's properties of the
// same names (max_len, max_text_length, input_filter, max_chars, regex) when it has them, else from the
// filter's own. Programmatic changes of the text pass unfiltered.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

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

 public:
  enum Kind { None, Text, Integer, Float, Bounded, Better, Time, Word };
  Q_ENUM(Kind)

  explicit TextInsertionFilter(QObject* parent = nullptr) : QObject(parent) {}
  QQuickItem* target() const { return target_; }
  void set_target(QQuickItem* t);

  // Inserts text at the cursor as if the user typed or pasted it.
  Q_INVOKABLE void insert_text(const QString& s);
  // What the filter lets through for an insertion at `column` of `text` (no selection).
  QString filtered(const QString& text, int column, const QString& insertion) const;

 signals:
  void targetChanged();
  void kindChanged();
  void paramsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool key_press(QKeyEvent* e);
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
};

}  // namespace velquist
