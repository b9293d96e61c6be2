// A walk through a paged list stops at its byte ceiling, and the bytes it counts are what the items it let
// through hold in memory: the ceiling bounds a catalogue's memory however its items are shaped.
#include "util/json.h"
#include "util/page_walk.h"

#include "support/heap_in_use.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquist;

namespace page_walk_test {

std::string repeated(const std::string& item, std::size_t count, const char* open, const char* close) {
  std::string text = open;
  for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
  return text + close;
}

TEST(PageWalk, ItsByteCeilingBoundsWhatTheItemsHoldInMemoryWhateverTheirShape) {
  if (!test::kHeapReadingExact) GTEST_SKIP() << "no exact reading of the heap under this sanitizer";
  std::vector<std::string> members;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = '0'; b <= '9'; ++b) members.push_back(std::string("\"") + a + b + "\":" + b);
  }
  std::vector<std::string> points(300, "[45.123456,-93.123456]");
  auto joined = [](const std::vector<std::string>& parts, const char* open, const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    return text + close;
  };
  struct Shape {
    const char* name;
    std::string item;
  };
  const std::vector<Shape> shapes = {
      {"objects of 260 small members", joined(members, "{", "}")},
      {"empty texts", R"("")"},
      {"empty arrays", "[]"},
      {"empty objects", "{}"},
      {"arrays of a thousand zeros", repeated("0", 1000, "[", "]")},
      {"venues of 300 points", R"({"id":"t1","name":"Speedring","track_map_array":)" + joined(points, "[", "]") + "}"},
      {"texts of 10 KB", "\"" + std::string(10 * 1024, 'x') + "\""},
  };
  constexpr std::size_t kCeiling = std::size_t{8} << 20;
  constexpr std::size_t kPageText = std::size_t{64} << 10;
  constexpr std::size_t kAllocatorCaches = std::size_t{64} << 10;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string page = repeated(shape.item, std::max<std::size_t>(1, kPageText / (shape.item.size() + 1)), "[", "]");
    PageWalk walk("http://127.0.0.1:1/list?start=0", {1000, kCeiling});
    std::vector<Json> held;
    std::size_t last_page = 0;
    const std::size_t before = test::heap_in_use();
    for (long long n = 1;; ++n) {
      Json items = json::parse_lenient(page);
      const std::size_t counted = walk.bytes();
      walk.page_read(1LL << 40, items);
      last_page = walk.bytes() - counted;
      for (auto& item : items) held.push_back(std::move(item));
      if (walk.refuse("http://127.0.0.1:1/list?start=" + std::to_string(n))) break;
    }
    const std::size_t measured = test::heap_in_use() - before;
    // Never less than what is held (but for the few freed blocks the allocator keeps in its caches); not
    // so much more that a real catalogue would be cut short.
    EXPECT_LE(measured, walk.bytes() + kAllocatorCaches) << walk.pages() << " pages";
    EXPECT_LE(walk.bytes(), 2 * measured);
    EXPECT_GE(walk.bytes(), kCeiling);
    EXPECT_LT(walk.bytes(), kCeiling + last_page) << "one page past the ceiling at most";
  }
}

}  // namespace page_walk_test
