#pragma once
// Keystroke filter of the text input dialog: with the type "alphanumeric" every inserted piece of text
// keeps only letters and digits (of any script), underscores, points and minus signs; any other type
// takes the text as typed. Text that was already in the field is left as it is.
#include <QString>
#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace velquist {

bool is_alphanumeric_name_char(QChar c);

// The text `next` with the piece that differs from `prev` (an insertion or replacement) filtered;
// `cursor` is moved back by the characters dropped.
QString filter_inserted_piece(const QString& prev, const QString& next, int& cursor);

class TextInputFilter : public QValidator {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString filter_type READ filter_type WRITE set_filter_type NOTIFY filter_type_changed)

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  QString filter_type() const { return filter_type_; }
  void set_filter_type(const QString& t);
  // The text the field holds now, so that only later insertions are filtered.
  Q_INVOKABLE void set_current_text(const QString& text) { last_ = text; }

 signals:
  void filter_type_changed();

 private:
  QString filter_type_;
  mutable QString last_;
};

}  // namespace velquist
