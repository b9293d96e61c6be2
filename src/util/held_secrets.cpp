#include "util/held_secrets.h"

#include "util/json.h"
#include "util/log_text.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace velquist::vlog {

struct HeldSecret::Entry {
  // One written form of a held value, with its table for a search in linear time (each byte of the text
  // is looked at a bounded number of times, whatever the value repeats).
  struct Form {
    std::string text;
    std::vector<std::size_t> border;  // border[i]: the longest proper border of text[0..i]

    explicit Form(std::string t) : text(std::move(t)), border(text.size(), 0) {
      for (std::size_t i = 1, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != text[k]) k = border[k - 1];
        if (text[i] == text[k]) ++k;
        border[i] = k;
      }
    }

    // Calls on_match(start) for every place the form occurs, overlapping ones included; stops when it
    // returns false.
    template <typename F>
    void each_match(std::string_view s, F&& on_match) const {
      const std::size_t m = text.size();
      for (std::size_t i = 0, k = 0; i < s.size(); ++i) {
        while (k > 0 && s[i] != text[k]) k = border[k - 1];
        if (s[i] == text[k]) ++k;
        if (k == m) {
          if (!on_match(i + 1 - m)) return;
          k = border[k - 1];
        }
      }
    }
  };

  std::string value;
  std::size_t holders = 0;
  std::vector<Form> forms;
};

namespace {

struct HeldRegistry {
  std::shared_mutex mutex;
  std::vector<std::unique_ptr<HeldSecret::Entry>> entries;  // one per distinct value
  std::atomic<bool> any{false};
};

// Never destroyed: holders in objects of static lifetime let go after every other static is gone.
HeldRegistry& held_registry() {
  static auto* registry = new HeldRegistry;
  return *registry;
}

// The value as it stands in a log line: as given, as JSON writes it (escaped, with non-ASCII as \u
// escapes or as it is) and with its control characters escaped as outside text shows them.
std::vector<HeldSecret::Entry::Form> held_forms(const std::string& value) {
  std::vector<std::string> texts{value};
  const auto unquoted = [](std::string s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : s; };
  texts.push_back(unquoted(json::to_wire(Json(value))));
  texts.push_back(unquoted(Json(value).dump(-1, ' ', false, Json::error_handler_t::replace)));
  texts.push_back(escape_controls(value));
  std::vector<HeldSecret::Entry::Form> forms;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (std::find(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(i), texts[i]) ==
        texts.begin() + static_cast<std::ptrdiff_t>(i)) {
      forms.emplace_back(texts[i]);
    }
  }
  return forms;
}

HeldSecret::Entry* held_acquire(std::string_view value) {
  auto& r = held_registry();
  std::unique_lock lock(r.mutex);
  for (auto& e : r.entries) {
    if (e->value == value) {
      ++e->holders;
      return e.get();
    }
  }
  auto entry = std::make_unique<HeldSecret::Entry>();
  entry->value = std::string(value);
  entry->holders = 1;
  entry->forms = held_forms(entry->value);
  r.entries.push_back(std::move(entry));
  r.any.store(true, std::memory_order_release);
  return r.entries.back().get();
}

void held_share(HeldSecret::Entry* entry) {
  if (!entry) return;
  std::unique_lock lock(held_registry().mutex);
  ++entry->holders;
}

void held_let_go(HeldSecret::Entry* entry) {
  if (!entry) return;
  auto& r = held_registry();
  std::unique_lock lock(r.mutex);
  if (--entry->holders > 0) return;
  std::erase_if(r.entries, [entry](const auto& e) { return e.get() == entry; });
  r.any.store(!r.entries.empty(), std::memory_order_release);
}

}  // namespace

HeldSecret::HeldSecret(const HeldSecret& other) : entry_(other.entry_) { held_share(entry_); }

HeldSecret& HeldSecret::operator=(const HeldSecret& other) {
  if (entry_ == other.entry_) return *this;
  held_share(other.entry_);
  held_let_go(entry_);
  entry_ = other.entry_;
  return *this;
}

HeldSecret& HeldSecret::operator=(HeldSecret&& other) noexcept {
  if (this == &other) return *this;
  held_let_go(entry_);
  entry_ = other.entry_;
  other.entry_ = nullptr;
  return *this;
}

void HeldSecret::hold(std::string_view value) {
  if (entry_ && entry_->value == value) return;
  Entry* next = value.size() >= MIN_HELD_SECRET ? held_acquire(value) : nullptr;
  held_let_go(entry_);
  entry_ = next;
}

void HeldSecret::release() {
  held_let_go(entry_);
  entry_ = nullptr;
}

bool secrets_held() { return held_registry().any.load(std::memory_order_acquire); }

bool mask_held_secrets(std::string_view text, std::string& out) {
  if (!secrets_held()) return false;
  auto& r = held_registry();
  std::shared_lock lock(r.mutex);
  bool occurs = false;
  for (const auto& e : r.entries) {
    for (const auto& f : e->forms) {
      f.each_match(text, [&](std::size_t) {
        occurs = true;
        return false;
      });
      if (occurs) break;
    }
    if (occurs) break;
  }
  if (!occurs) return false;
  // Where each held value stands; values that overlap or touch become one mask.
  std::vector<bool> masked(text.size(), false);
  for (const auto& e : r.entries) {
    for (const auto& f : e->forms) {
      // Matches come in order, so each byte is marked once for each form however they overlap.
      std::size_t marked_to = 0;
      f.each_match(text, [&](std::size_t at) {
        const std::size_t end = at + f.text.size();
        for (std::size_t i = std::max(at, marked_to); i < end; ++i) masked[i] = true;
        marked_to = end;
        return true;
      });
    }
  }
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!masked[i]) {
      out += text[i++];
      continue;
    }
    out += HELD_SECRET_MASK;
    while (i < text.size() && masked[i]) ++i;
  }
  return true;
}

std::string without_held_secrets(std::string_view text) {
  std::string out;
  if (!mask_held_secrets(text, out)) return std::string(text);
  return out;
}

}  // namespace velquist::vlog
