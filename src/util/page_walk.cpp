#include "util/page_walk.h"

#include "util/url_origin.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <streambuf>
#include <utility>

namespace velquist {

namespace {

// Counts what is written to it and keeps nothing: the size of a value's JSON text without building it.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
};

std::size_t json_text_size(const Json& value) {
  CountingBuffer counter;
  std::ostream out(&counter);
  out << value;
  return counter.count;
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
  bytes_ = saturating_add(bytes_, json_text_size(items));
  if (limit_) return;
  const long long all = std::max(0LL, total.value_or(0));
  const long long per_page = static_cast<long long>(std::min<std::size_t>(items.size(), std::numeric_limits<long long>::max()));
  const long long needed = per_page > 0 ? all / per_page + (all % per_page != 0 ? 1 : 0) : 1;
  limit_ = saturating_add(needed, MARGIN);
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
  return std::nullopt;
}

}  // namespace velquist
