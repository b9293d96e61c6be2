#pragma once
// Guards a walk through a list that a service pages with "next page" addresses taken from its own replies
// (the track and preset catalogues): a next page is read only at the first page's scheme, host and port,
// never twice, and no more pages are read than the first page's total needs at the first page's size,
// plus a margin, nor beyond a fixed ceiling of pages and bytes that no reply can raise. A reply can then
// neither send the reader elsewhere nor keep it reading (and gathering) for ever; what was read is kept.
#include "util/json.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace velquist {

// The most a walk reads, whatever the replies announce. A real catalogue is a few thousand tracks (about
// 10 KB each) or presets, read in pages of 100: a few dozen pages and tens of megabytes, far below both.
struct PageCeiling {
  long long pages = 1000;
  std::size_t bytes = std::size_t{256} << 20;  // of the items as JSON text
};

class PageWalk {
 public:
  // Pages allowed beyond what the total needs (a list that grows while it is read).
  static constexpr long long MARGIN = 10;
  using Ceiling = PageCeiling;

  explicit PageWalk(std::string first_url, Ceiling ceiling = {});

  // After each page: the list's total as that page gives it, and the page's items (a JSON array). The
  // first page's values set the bound.
  void page_read(std::optional<long long> total, const Json& items);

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
