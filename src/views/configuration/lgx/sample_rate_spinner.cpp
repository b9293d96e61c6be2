/*
 * Limits a fixed table of rates to a maximum, offers the result as spinner choices and turns the
 * shown text back into a number. The selector owns the spinner and re-emits its text changes as
 * rates.
 */
#include "views/configuration/lgx/sample_rate_spinner.h"

namespace velquist {

const std::vector<std::pair<int, QString>>& SampleRateSpinner::all_sample_rates() {
  static const std::vector<std::pair<int, QString>> rates{
      {0, DISABLED_TEXT}, {1, "1 Hz"},     {5, "5 Hz"},     {10, "10 Hz"},   {25, "25 Hz"},
      {50, "50 Hz"},      {100, "100 Hz"}, {200, "200 Hz"}, {500, "500 Hz"}, {1000, "1000 Hz"}};
  return rates;
}

std::vector<std::pair<int, QString>> SampleRateSpinner::rates_up_to(int max) {
  std::vector<std::pair<int, QString>> out;
  for (const auto& entry : all_sample_rates()) {
    // A max of 60 gives 0, 1, 5, 10, 25 and 50; the 0 entry stays for every max that is not
    // negative.
    if (entry.first <= max) out.push_back(entry);
  }
  return out;
}

SampleRateSpinner::SampleRateSpinner(QObject* parent) : MappedSpinnerModel(parent) {}

void SampleRateSpinner::set_max_rate(int max) {
  std::vector<Entry> entries;
  for (const auto& [rate, text] : rates_up_to(max)) entries.emplace_back(QVariant(rate), text);
  setValueMap(entries, QString(DISABLED_TEXT));
}

SampleRateSelectorModel::SampleRateSelectorModel(QObject* parent)
    : QObject(parent), spinner_(new SampleRateSpinner(this)) {
  connect(spinner_, &MappedSpinnerModel::text_changed, this, [this] { emit on_sample_rate(rate()); });
}

void SampleRateSelectorModel::setValue(int rate, int max_rate) {
  // The limit comes first because replacing the choices goes back to "Disabled", which would lose
  // a rate set before it.
  if (max_rate != 0) set_max_rate(max_rate);
  spinner_->setFromValue(QVariant(rate));
}

void SampleRateSelectorModel::set_max_rate(int max) { spinner_->set_max_rate(max); }

void SampleRateSelectorModel::select(const QString& text) { spinner_->set_text(text); }

int SampleRateSelectorModel::rate() const {
  const QVariant v = spinner_->getSelectedValue();
  return v.isValid() ? v.toInt() : 0;
}

}  // namespace velquist
