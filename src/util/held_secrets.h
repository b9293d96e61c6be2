#pragma once
// The secrets the program holds (the telemetry streaming key, the cloud token and application secret, the
// logger's Wi-Fi and cellular passwords), masked by their value in every text a log line shows wherever they
// stand: a peer may echo one back in a sentence, cut short or as a bare JSON string, where no member name
// tells that it is one. Whoever learns such a value holds it in a `HeldSecret` for as long as it keeps it;
// every `vlog` line masks each held value in the texts put into it, never in its own words (log.h), and
// `vlog::outside_text` and `shown_outside_text` in the whole text before they cut it.
#include <cstddef>
#include <string>
#include <string_view>

namespace velquist::vlog {

// Values shorter than this are not masked by value: a PIN of "12" or a password of "abc" would mask the
// same characters in ordinary text (numbers, words) of every line, and so would hide what the log tells.
// Such values are still masked after a credential's name (`outside_text`).
constexpr std::size_t MIN_HELD_SECRET = 4;

// The mask that stands for a held value in a log line.
inline constexpr std::string_view HELD_SECRET_MASK = "****";

// Holds one value as a secret while it lives (or until `release` or another `hold`). Two holders of the
// same value share it: it is masked until the last lets go. A copy holds the value again, so a record that
// holds its passwords may be copied and compared as before: a holder is no part of the record's value.
// Any thread.
class HeldSecret {
 public:
  HeldSecret() = default;
  explicit HeldSecret(std::string_view value) { hold(value); }
  HeldSecret(const HeldSecret& other);
  HeldSecret& operator=(const HeldSecret& other);
  HeldSecret(HeldSecret&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  HeldSecret& operator=(HeldSecret&& other) noexcept;
  ~HeldSecret() { release(); }

  // Holds this value in place of the one held before; an empty or short value holds nothing.
  void hold(std::string_view value);
  void release();
  bool holds() const { return entry_ != nullptr; }

  bool operator==(const HeldSecret&) const { return true; }

  struct Entry;

 private:
  Entry* entry_ = nullptr;
};

// Whether any value is held; the log's fast path, a single atomic read.
bool secrets_held();

// Writes into `out` the text with every held value masked (also as JSON writes it, and as `outside_text`
// escapes its control characters) and returns true; returns false and leaves `out` alone when no held
// value occurs in the text. Linear in the text's length for each held value; it allocates nothing when
// nothing is held or nothing occurs.
bool mask_held_secrets(std::string_view text, std::string& out);

// The text with every held value masked.
std::string without_held_secrets(std::string_view text);

}  // namespace velquist::vlog
