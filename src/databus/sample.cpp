/*
 * Decodes a logger's sample message into a tick, a list of values and, when sent, a new channel
 * list. fromJson reads the parts and processData matches the values to channels by the presence
 * bits at the end of the data array. The channel list is kept between messages, so a message with
 * data alone is decoded against the last list received. Errors are thrown as exceptions, and the
 * stored tick, values and channels then stay as they were.
 */
#include "databus/sample.h"

#include "util/whole_number.h"

#include <spdlog/fmt/fmt.h>

#include <cmath>
#include <utility>

namespace velquist {

namespace {

std::vector<std::shared_ptr<const ChannelMeta>> share(const ChannelMetaCollection& metas) {
  std::vector<std::shared_ptr<const ChannelMeta>> out;
  out.reserve(metas.size());
  // Each channel gets one shared record, so decoded values point to it instead of copying it and
  // stay valid after the list is replaced.
  for (const auto& m : metas.channel_metas) out.push_back(std::make_shared<const ChannelMeta>(m));
  return out;
}

// A presence word: a whole number from 0 to 2^32 - 1, sent as a JSON number (a real with no fraction
// is accepted too).
std::uint32_t presence_word(const Json& v, std::size_t index) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 0xFFFFFFFFll) {
    return static_cast<std::uint32_t>(v.get<long long>());
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined. 5.0 is accepted; 5.5, -1.0 and NaN are not.
    if (d >= 0 && d <= 4294967295.0 && std::trunc(d) == d) return static_cast<std::uint32_t>(d);
  }
  throw SampleMetaException(fmt::format("Invalid presence word at index {}: {}", index, v.dump()));
}

double sample_number(const Json& v, std::size_t index) {
  if (v.is_number()) return v.get<double>();
  throw SampleMetaException(fmt::format("Error processing field data: value at index {} is not a number: {}", index,
                                        v.dump()));
}

}  // namespace

Sample::Sample(long long tick, std::vector<SampleValue> samples, ChannelMetaCollection channelMetas)
    : tick_(tick), samples_(std::move(samples)) {
  set_metas(std::move(channelMetas));
  updated_meta_ = !metas_.empty();
}

void Sample::set_metas(ChannelMetaCollection metas) {
  // Built before the move below empties metas. Both lists must keep the same order and length,
  // since processData counts one and indexes the other.
  shared_metas_ = share(metas);
  metas_ = std::move(metas);
}

void Sample::fromJson(const Json& message) {
  // Cleared first, so a message that is ignored or fails reports nothing new.
  updated_meta_ = false;
  updated_data_ = false;
  if (!message.is_object() || message.empty()) return;
  auto s_it = message.find("s");
  if (s_it == message.end() || !s_it->is_object() || s_it->empty()) return;
  const Json& s = *s_it;

  // A missing or non-numeric tick counts as 0; a number that cannot be made whole is an error.
  long long tick = 0;
  if (auto t = s.find("t"); t != s.end() && t->is_number()) {
    const std::optional<long long> whole = json::as_whole_toward_zero(*t);
    if (!whole) throw SampleMetaException(fmt::format("Invalid sample tick: {}", t->dump()));
    tick = *whole;
  }

  // Decode into a copy of the state and commit only when everything fitted: a sample that fails
  // leaves the decoder (and with it the bus) untouched.
  ChannelMetaCollection new_metas;
  bool has_meta = false;
  if (auto m = s.find("meta"); m != s.end() && m->is_array() && !m->empty()) {
    // Read into a local list, so a bad channel list throws before the current one is touched.
    new_metas.fromJson(*m);
    has_meta = true;
  }

  if (has_meta) {
    ChannelMetaCollection old_metas = std::move(metas_);
    auto old_shared = std::move(shared_metas_);
    // The new list goes in before the data is decoded, because the data of this message is laid
    // out by it.
    set_metas(std::move(new_metas));
    try {
      if (auto d = s.find("d"); d != s.end() && d->is_array() && !d->empty()) {
        processData(*d);
        updated_data_ = true;
      }
    } catch (...) {
      // The data did not fit the new list, so the old list comes back together with its shared
      // records.
      metas_ = std::move(old_metas);
      shared_metas_ = std::move(old_shared);
      throw;
    }
  } else if (auto d = s.find("d"); d != s.end() && d->is_array() && !d->empty()) {
    processData(*d);
    updated_data_ = true;
  }
  tick_ = tick;
  updated_meta_ = has_meta;
}

void Sample::processData(const Json& data) {
  const std::size_t n = metas_.size();
  const std::size_t m = presence_word_count(n);
  const std::size_t length = data.is_array() ? data.size() : 0;
  // Only channels marked present send a value, so the length runs from the m words alone to all n
  // values plus the words.
  if (length < m || length > n + m) {
    throw SampleMetaException(fmt::format(
        "Unexpected data packet count {}; channel meta expects between {} and {} elements", length, m, n + m));
  }

  const std::size_t value_count = length - m;
  std::vector<std::uint32_t> words(m);
  // The words follow the values. With 3 channels, one word and data [7, 9, 5], value_count is 2
  // and the word is 5.
  for (std::size_t w = 0; w < m; ++w) words[w] = presence_word(data[value_count + w], value_count + w);

  std::vector<SampleValue> decoded;
  decoded.reserve(value_count);
  std::size_t value_index = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // Channel k has bit k % 32 of word k / 32, so channel 33 is bit 1 of word 1. The word 5 marks
    // channels 0 and 2: they take 7 and 9, and channel 1 is skipped.
    if (!(words[k / 32] & (std::uint32_t{1} << (k % 32)))) continue;
    if (value_index >= value_count) {
      throw SampleMetaException(fmt::format(
          "Error processing field data: index {} out of range; channel {} is marked present but only {} values were sent",
          value_index, k, value_count));
    }
    decoded.push_back(SampleValue{sample_number(data[value_index], value_index), shared_metas_[k]});
    ++value_index;
  }
  // Replaced only after every value was decoded, so an exception above leaves the previous values
  // in place.
  samples_ = std::move(decoded);
}

}  // namespace velquist
