#pragma once
// Guards a walk through a list that a service pages with "next page" addresses taken from its own replies
// (the track and preset catalogues): a next page is read only at the first page's scheme, host and port,
// never twice, and no more pages are read than the first page's total needs at the first page's size,
// plus a margin, nor beyond a fixed ceiling of pages and bytes that no reply can raise. A reply can then
// neither send the reader elsewhere nor keep it reading (and gathering) for ever; what was read is kept.
#include "util/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace velquist {

// The most a walk reads, whatever the replies announce. A real catalogue is a few thousand tracks (about
// 10 KB of text each, some 50 KB in memory) or presets, read in pages of 100: a few dozen pages of about
// a megabyte, and tens of megabytes of text, which parsed take a few times that in memory.
struct PageCeiling {
  long long pages = 1000;
  // Of the items as they are held in memory (held_bytes), not as text: small members take up to 25 times
  // their text once parsed, so a ceiling on text would let 256 MiB of it hold gigabytes. A walk ends
  // once it is reached, so it holds at most this and one page more.
  std::size_t bytes = std::size_t{256} << 20;
  // Of one page's reply (at most 100 items): a page parses to at most some 25 times this, whatever its
  // items' shape, so the page that crosses the ceiling adds a few hundred megabytes at worst.
  std::int64_t page_body = std::int64_t{8} << 20;
};

class PageWalk {
 public:
  // Pages allowed beyond what the total needs (a list that grows while it is read).
  static constexpr long long MARGIN = 10;
  using Ceiling = PageCeiling;

  explicit PageWalk(std::string first_url, Ceiling ceiling = {});

  // After each page: the list's total as that page gives it, and the page's items (a JSON array), which
  // the caller keeps (held_bytes each). The first page's values set the bound.
  void page_read(std::optional<long long> total, const Json& items);

  // The bytes an item kept in a vector of items holds in memory: its slot (twice, for the room a growing
  // vector keeps spare) and every block of the heap its value owns, as the allocator hands them out
  // (16-byte granules, a word of bookkeeping each). Counts iteratively, however deep the value.
  static std::size_t held_bytes(const Json& item);

  // Why `next` must not be read, or no value when it may (it then counts as seen).
  std::optional<std::string> refuse(const std::string& next);

  long long pages() const { return pages_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::string first_url_;
  Ceiling ceiling_;
  std::set<std::string> seen_;
  long long pages_ = 0;
  std::size_t bytes_ = 0;
  std::optional<long long> limit_;
};

}  // namespace velquist
