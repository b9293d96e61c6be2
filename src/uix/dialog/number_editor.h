#pragma once
// Logic of the number editor dialog: the judging of the typed value against the bounds. Its field filters
// what is typed and pasted as every number field does (TextInsertionFilter).
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velquist {

// Bounds written for the range message: "+∞", "-∞", whole numbers without decimals, else shortest form.
QString format_bound(double value);

struct NumberJudgement {
  bool valid = true;
  double value = 0;  // the value to keep when valid
  QString message;   // the label text: the message, or the range message when invalid
};

// Empty text, and text that is no number yet (a lone "-"), counts as 0. Text that can be no number (the
// beginning of a grouped one, "1,000,0") is invalid and says why: OK would otherwise answer with some other
// number than the one shown. Bounds both 0 mean no bounds; a missing bound is open.
NumberJudgement judge_number_text(const QString& text, const QString& msg, std::optional<double> min_value,
                                  std::optional<double> max_value, bool int_filter, int precision);

// The content model of the number editor (NumberEditorPopup.qml binds to it).
class NumberEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString msg READ msg WRITE set_msg NOTIFY changed)
  Q_PROPERTY(QString input_filter READ input_filter WRITE set_input_filter NOTIFY changed)
  Q_PROPERTY(double value READ value WRITE set_value NOTIFY value_changed)
  Q_PROPERTY(QVariant min_value READ min_value WRITE set_min_value NOTIFY changed)
  Q_PROPERTY(QVariant max_value READ max_value WRITE set_max_value NOTIFY changed)
  Q_PROPERTY(int precision READ precision WRITE set_precision NOTIFY changed)
  Q_PROPERTY(bool valid READ valid NOTIFY judged)
  Q_PROPERTY(QString message READ message NOTIFY judged)

 public:
  using QObject::QObject;
  QString msg() const { return msg_; }
  void set_msg(const QString& m);
  QString input_filter() const { return input_filter_; }
  void set_input_filter(const QString& f);
  double value() const { return value_; }
  void set_value(double v);
  QVariant min_value() const { return min_; }
  void set_min_value(const QVariant& v);
  QVariant max_value() const { return max_; }
  void set_max_value(const QVariant& v);
  int precision() const { return precision_; }
  void set_precision(int p);
  bool valid() const { return valid_; }
  QString message() const { return message_.isNull() ? msg_ : message_; }

  // The field's text as first shown: the value with `precision` decimals (none for "int").
  Q_INVOKABLE QString value_text() const;
  // Judges a text change of the field and keeps the value when valid.
  Q_INVOKABLE void update_from_text(const QString& text);

 signals:
  void changed();
  void value_changed();
  void judged();

 private:
  QString msg_;
  QString input_filter_ = QStringLiteral("int");
  double value_ = 0;
  QVariant min_;
  QVariant max_;
  int precision_ = 0;
  bool valid_ = true;
  QString message_;
};

}  // namespace velquist
