#pragma once
// One channel's series of values as data sources hand it to gauges, the dashboard and the analysis
// screen. The live lap's series grows at the back and is trimmed at the front while gauges keep
// reading the same object, so holders share it (std::shared_ptr<ChannelData>) rather than copy it.
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

// Where a series came from: a lap of a stored session or the live stream. The concrete kinds belong
// to the data sources; the series only needs to name it in log lines.
class ChannelDataSource {
 public:
  virtual ~ChannelDataSource() = default;
  virtual std::string to_string() const = 0;
};

// An entry is empty where the channel had no value at that index.
using ChannelValues = std::deque<std::optional<double>>;

struct ChannelData {
  std::optional<ChannelValues> values;  // no list until a source fills it
  std::optional<std::string> channel;
  std::string units;
  double min = 0;
  double max = 0;
  int precision = 0;
  std::shared_ptr<const ChannelDataSource> source;
  std::string name;  // display name of the source, e.g. the session name

  // The last / first entry (which may itself be empty); 0 when there is no list or it is empty.
  std::optional<double> get_last_value() const;
  std::optional<double> get_first_value() const;
  // True when the list is non-empty and its first entry holds a value.
  bool has_values() const;
  // The entry at index fraction x length, truncated toward zero; 0 when that index lies outside the list.
  std::optional<double> get_value_at_percent(double fraction) const;

  // "ChannelData (source): channel(units): min/max:min/max prec:precision"
  std::string to_string() const;
};

}  // namespace velquist
