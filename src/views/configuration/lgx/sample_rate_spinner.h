#pragma once
// The "Sample Rate" choice of the configuration editors: the fixed table of rates, limited to what the
// connected logger can sample, and the selector row that reports the chosen rate as a whole number.
// SampleRateSelectorView.qml draws the row. GUI thread only.
#include "uix/spinner/mapped_spinner_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace velquist {

class SampleRateSpinner : public MappedSpinnerModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  static constexpr const char* DISABLED_TEXT = "Disabled";

  // Rate in Hz and its text, ascending; 0 is "Disabled".
  static const std::vector<std::pair<int, QString>>& all_sample_rates();
  // The rates of the table that are at most max, ascending.
  static std::vector<std::pair<int, QString>> rates_up_to(int max);

  // Offers nothing until set_max_rate is called.
  explicit SampleRateSpinner(QObject* parent = nullptr);

  // Offers the rates up to max and shows "Disabled".
  Q_INVOKABLE void set_max_rate(int max);
};

// The selector row: the spinner and the rate it shows.
class SampleRateSelectorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquist::SampleRateSpinner* spinner READ spinner CONSTANT)

 public:
  explicit SampleRateSelectorModel(QObject* parent = nullptr);

  SampleRateSpinner* spinner() const { return spinner_; }

  // A non-zero max_rate first limits the choices; then the rate's text is shown ("Disabled" for a rate
  // not offered).
  Q_INVOKABLE void setValue(int rate, int max_rate = 0);
  Q_INVOKABLE void set_max_rate(int max);
  // What the user picked (the text of a choice).
  Q_INVOKABLE void select(const QString& text);
  // The rate shown now (0 for "Disabled" or a text without rate).
  int rate() const;

 signals:
  // Every change of the shown text, user's or not, with the rate it stands for.
  void on_sample_rate(int rate);

 private:
  SampleRateSpinner* spinner_;
};

}  // namespace velquist
