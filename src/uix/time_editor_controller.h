#pragma once
// The value of record of the time offset editor: decimal_time in minutes, its text formated_time
// ("MM:SS.sss"), and the reading back of what the user typed, with the error state of the field.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velquist {

class TimeEditorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double decimal_time READ decimal_time WRITE set_decimal_time NOTIFY decimal_timeChanged)
  Q_PROPERTY(QString formated_time READ formated_time NOTIFY formated_timeChanged)
  Q_PROPERTY(bool error READ error NOTIFY errorChanged)
  Q_PROPERTY(QString helper_text READ helper_text NOTIFY helper_textChanged)
  Q_PROPERTY(QString error_text READ error_text CONSTANT)

 public:
  static inline const QString HELPER_TEXT = QStringLiteral("Video time offset in MM:SS.sss");
  static inline const QString ERROR_TEXT = QStringLiteral("Enter a time in the format MM:SS.sss");

  explicit TimeEditorController(QObject* parent = nullptr);
  double decimal_time() const { return decimal_time_; }
  void set_decimal_time(double minutes);
  QString formated_time() const { return formated_time_; }
  bool error() const { return error_; }
  QString helper_text() const { return helper_text_; }
  QString error_text() const { return ERROR_TEXT; }

  // The field's text changed; it is read when it differs from formated_time.
  Q_INVOKABLE void field_text_changed(const QString& text);
  // The minus (-1) and plus (+1) buttons: one second less or more.
  Q_INVOKABLE void step(int direction);

 signals:
  void decimal_timeChanged();
  void formated_timeChanged();
  void errorChanged();
  void helper_textChanged();

 private:
  void set_formated_time(const QString& t);
  void set_error(bool e);

  double decimal_time_ = 0;
  QString formated_time_;
  bool error_ = false;
  QString helper_text_ = HELPER_TEXT;
};

}  // namespace velquist
