/*
 * Keeps one series of values per channel and grows them in step, so that an index means the same
 * row in every series that holds values. entries_ holds the series in order and index_ maps a
 * channel to its position there, so the two must change together. append_lapdata leaves the work
 * to append_row and turns its exceptions into an empty result. update_meta changes the set of
 * channels but keeps the series objects of those that stay, so holders of their pointers go on
 * seeing new values.
 */
#include "dashboard/lap_data.h"

#include "sentry/sentry_handler.h"
#include "util/log.h"

#include <algorithm>
#include <exception>

namespace velquist {

LapData::LapData(const ChannelMetaMap& channel_metas, const SourceRef& source_ref, std::string name)
    : name_(std::move(name)), source_ref_(std::make_shared<const SourceRef>(source_ref)) {
  for (const auto& [channel, meta] : channel_metas) {
    index_.emplace(channel, entries_.size());
    entries_.push_back({channel, make_series(channel, meta)});
  }
}

std::shared_ptr<ChannelData> LapData::make_series(const std::string& channel, const ChannelMeta& meta) const {
  auto data = std::make_shared<ChannelData>();
  data->values = ChannelValues{};
  data->channel = channel;
  data->source = source_ref_;
  data->name = name_;
  apply_meta(*data, meta);
  return data;
}

void LapData::apply_meta(ChannelData& data, const ChannelMeta& meta) {
  data.units = meta.units;
  data.min = meta.min_value();
  data.max = meta.max_value();
  data.precision = meta.precision;
}

void LapData::update_meta(const ChannelMetaMap& channel_metas, const SourceRef& source_ref) {
  if (*source_ref_ != source_ref) source_ref_ = std::make_shared<const SourceRef>(source_ref);
  for (const auto& [channel, meta] : channel_metas) {
    auto it = index_.find(channel);
    if (it != index_.end()) {
      apply_meta(*entries_[it->second].data, meta);
    } else {
      index_.emplace(channel, entries_.size());
      entries_.push_back({channel, make_series(channel, meta)});
    }
  }
  const auto listed = [&](const Entry& e) { return channel_metas.contains(e.channel); };
  if (std::all_of(entries_.begin(), entries_.end(), listed)) return;
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (auto& e : entries_) {
    if (listed(e)) kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
  // Dropping an entry shifts those after it: with A, B, C and B gone, C moves from position 2 to
  // 1, so the old positions cannot be kept.
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].channel, i);
}

std::shared_ptr<ChannelData> LapData::find(const std::string& channel) const {
  auto it = index_.find(channel);
  return it == index_.end() ? nullptr : entries_[it->second].data;
}

std::size_t LapData::length() const {
  std::size_t n = 0;
  for (const auto& e : entries_) n = std::max(n, e.data->values->size());
  return n;
}

void LapData::append_row(const ChannelValueMap& values, std::size_t& length) {
  // Measured before the pushes below, which would already count the new row.
  const std::size_t before = this->length();
  touched_.assign(entries_.size(), 0);
  bool any = false;
  for (const auto& [channel, value] : values) {
    auto it = index_.find(channel);
    if (it == index_.end()) continue;
    ChannelValues& q = *entries_[it->second].data->values;
    if (q.size() >= MAX_LENGTH) q.pop_front();
    q.push_back(value);
    touched_[it->second] = 1;
    any = true;
  }
  // Leaves length at the caller's 0, which becomes the result (0, 500).
  if (!any) return;
  // 12 rows become 13, while 500 stay 500 because each full series drops its oldest value.
  length = std::min(before + 1, MAX_LENGTH);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ChannelValues& q = *entries_[i].data->values;
    // A channel that never had a value has nothing to repeat and stays empty.
    if (q.empty()) continue;
    // Also the fill value: a channel given its first value as the others reach 13 rows holds 1,
    // and the loop at the end adds 12 copies.
    const std::optional<double> last = q.back();
    if (!touched_[i]) {
      // A channel the sample lacks keeps step with the others: its last value again, and at the
      // limit its oldest value goes as theirs did.
      q.push_back(last);
      if (q.size() > MAX_LENGTH) q.pop_front();
    }
    while (q.size() < length) q.push_back(last);
  }
}

std::optional<std::pair<std::size_t, std::size_t>> LapData::append_lapdata(const ChannelValueMap& values) {
  std::size_t length = 0;
  try {
    append_row(values, length);
  } catch (const std::exception& e) {
    const std::string text = std::string("LapData: Unable to append lap data: ") + e.what();
    vlog::critical("{}", text);
    sentry_handle(text);
    return std::nullopt;
  }
  return std::pair{length, MAX_LENGTH - length};
}

}  // namespace velquist
