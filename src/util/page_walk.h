#pragma once
// Guards a walk through a list that a service pages with "next page" addresses taken from its own replies
// (the track and preset catalogues): a next page is read only at the first page's scheme, host and port,
// never twice, and no more pages are read than the first page's total needs at the first page's size,
// plus a margin. A reply can then neither send the reader elsewhere nor keep it reading for ever.
#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace velquist {

class PageWalk {
 public:
  // Pages allowed beyond what the total needs (a list that grows while it is read).
  static constexpr long long MARGIN = 10;

  explicit PageWalk(std::string first_url);

  // After each page: the list's total as that page gives it, and how many items it held. The first
  // page's values set the bound.
  void page_read(std::optional<long long> total, std::size_t items);

  // Why `next` must not be read, or no value when it may (it then counts as seen).
  std::optional<std::string> refuse(const std::string& next);

 private:
  std::string first_url_;
  std::set<std::string> seen_;
  long long pages_ = 0;
  std::optional<long long> limit_;
};

}  // namespace velquist
