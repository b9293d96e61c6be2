#include "util/page_walk.h"

#include "util/url_origin.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

namespace {

// A heap block as the C library hands it out for a request of n bytes: a word of bookkeeping, 16-byte
// granules, 32 bytes at least.
std::size_t walk_heap_block(std::size_t n) { return n == 0 ? 0 : std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15}); }

// The heap blocks a text owns beyond its object: none while it fits the object itself.
std::size_t walk_text_block(const std::string& text) {
  return text.capacity() > 15 ? walk_heap_block(text.capacity() + 1) : 0;
}

template <typename T>
T saturating_add(T a, T b) {
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

}  // namespace

PageWalk::PageWalk(std::string first_url, Ceiling ceiling) : first_url_(std::move(first_url)), ceiling_(ceiling) {
  seen_.insert(first_url_);
}

void PageWalk::page_read(std::optional<long long> total, const Json& items) {
  pages_ = saturating_add(pages_, 1LL);
  for (const Json& item : items) bytes_ = saturating_add(bytes_, held_bytes(item));
  if (limit_) return;
  const long long all = std::max(0LL, total.value_or(0));
  const long long per_page = static_cast<long long>(std::min<std::size_t>(items.size(), std::numeric_limits<long long>::max()));
  const long long needed = per_page > 0 ? all / per_page + (all % per_page != 0 ? 1 : 0) : 1;
  limit_ = saturating_add(needed, MARGIN);
}

std::size_t PageWalk::held_bytes(const Json& item) {
  // What a value owns beyond its slot; arrays and objects wait on a stack for their members, so only
  // they are kept there, never the scalars and texts of a long list.
  std::vector<const Json*> pending;
  auto owned = [&pending](const Json& value) -> std::size_t {
    switch (value.type()) {
      case Json::value_t::object: {
        const auto& members = value.get_ref<const Json::object_t&>();
        pending.push_back(&value);
        return walk_heap_block(sizeof(Json::object_t)) +
               walk_heap_block(members.capacity() * sizeof(Json::object_t::value_type));
      }
      case Json::value_t::array:
        pending.push_back(&value);
        return walk_heap_block(sizeof(Json::array_t)) +
               walk_heap_block(value.get_ref<const Json::array_t&>().capacity() * sizeof(Json));
      case Json::value_t::string:
        return walk_heap_block(sizeof(Json::string_t)) + walk_text_block(value.get_ref<const Json::string_t&>());
      case Json::value_t::binary:
        return walk_heap_block(sizeof(Json::binary_t)) + walk_heap_block(value.get_binary().capacity());
      default:
        return 0;  // held in the slot itself
    }
  };
  std::size_t bytes = 2 * sizeof(Json) + owned(item);
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) bytes += walk_text_block(key) + owned(member);
    } else {
      for (const Json& element : value.get_ref<const Json::array_t&>()) bytes += owned(element);
    }
  }
  return bytes;
}

std::optional<std::string> PageWalk::refuse(const std::string& next) {
  if (!same_origin(next, first_url_)) return "it is outside the list's own address";
  if (seen_.count(next)) return "it was read before";
  if (limit_ && pages_ >= *limit_) {
    return "the list's total needs at most " + std::to_string(*limit_ - MARGIN) + " pages and " +
           std::to_string(pages_) + " were read";
  }
  if (pages_ >= ceiling_.pages) {
    return std::to_string(pages_) + " pages were read, the most a catalogue is read in";
  }
  if (bytes_ >= ceiling_.bytes) {
    return "the pages read hold " + std::to_string(bytes_) + " bytes, the most a catalogue is read in";
  }
  seen_.insert(next);
  // The addresses kept to refuse them again are held too: a node of the set and the text.
  bytes_ = saturating_add(bytes_, walk_heap_block(4 * sizeof(void*) + sizeof(std::string)) + walk_text_block(next));
  return std::nullopt;
}

}  // namespace velquist
