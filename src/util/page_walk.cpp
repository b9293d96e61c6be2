#include "util/page_walk.h"

#include "util/url_origin.h"

#include <algorithm>
#include <utility>

namespace velquist {

PageWalk::PageWalk(std::string first_url) : first_url_(std::move(first_url)) { seen_.insert(first_url_); }

void PageWalk::page_read(std::optional<long long> total, std::size_t items) {
  ++pages_;
  if (limit_) return;
  const long long all = std::max(0LL, total.value_or(0));
  const long long per_page = static_cast<long long>(items);
  const long long needed = per_page > 0 ? all / per_page + (all % per_page != 0 ? 1 : 0) : 1;
  limit_ = needed + MARGIN;
}

std::optional<std::string> PageWalk::refuse(const std::string& next) {
  if (!same_origin(next, first_url_)) return "it is outside the list's own address";
  if (seen_.count(next)) return "it was read before";
  if (limit_ && pages_ >= *limit_) {
    return "the list's total needs at most " + std::to_string(*limit_ - MARGIN) + " pages and " +
           std::to_string(pages_) + " were read";
  }
  seen_.insert(next);
  return std::nullopt;
}

}  // namespace velquist
