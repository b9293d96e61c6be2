/*
 * Pins down how a SourceRef compares, hashes and prints, and how it travels on a ChannelData. The
 * two halves of a reference are ordered and typed, so swapping them or giving the session as text
 * makes a different one. The second test goes on to the null result for data without a source, map
 * keys and a marker's optional data index.
 */
#include "channel/source_ref.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace velquist {
namespace source_ref_test {

TEST(SourceRef, EqualityHashAndTextForm) {
  const SourceRef a(1, 5);
  EXPECT_EQ(a, SourceRef(1, 5));
  EXPECT_NE(a, SourceRef(5, 1));
  EXPECT_NE(SourceRef(1, 5), SourceRef(1, "5")) << "a session id is not its text";
  std::unordered_set<SourceRef> set{a};
  EXPECT_TRUE(set.count(SourceRef(1, 5)));
  EXPECT_FALSE(set.count(SourceRef(5, 1)));

  struct Case {
    SourceRef ref;
    const char* text;
    bool live;
  };
  const Case cases[] = {
      {SourceRef::live(), "0_live", true},
      {SourceRef(2, 7), "2_7", false},
      {SourceRef(3, 12), "3_12", false},
      {SourceRef(-1, 0), "-1_0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ref.to_string(), c.text);
    EXPECT_EQ(c.ref.is_live(), c.live) << c.text;
  }
  EXPECT_EQ(SourceRef(2, 7).session_id(), 7);
  EXPECT_EQ(SourceRef(2, 5000000000LL).to_string(), "2_5000000000") << "session ids beyond 32 bits";
  // "live" stands where a stored session has its number, so the live reference yields no session
  // id.
  EXPECT_FALSE(SourceRef::live().session_id());
}

TEST(SourceRef, IsTheSourceAChannelDataCarries) {
  ChannelData data;
  EXPECT_EQ(source_ref_of(data), nullptr);
  data.source = std::make_shared<SourceRef>(4, 9);
  ASSERT_NE(source_ref_of(data), nullptr);
  EXPECT_EQ(*source_ref_of(data), SourceRef(4, 9));
  EXPECT_NE(data.to_string().find("(4_9)"), std::string::npos) << data.to_string();

  // Per-lap maps keyed by reference, as pages and gauges keep them.
  std::unordered_map<SourceRef, int> laps;
  laps[SourceRef(1, 5)] = 1;
  // A separately built but equal key must land on the same entry: the value becomes 2 and the size
  // stays 1. That needs hash and equality to agree.
  laps[SourceRef(1, 5)] = 2;
  EXPECT_EQ(laps.size(), 1u);

  MarkerEvent e(std::nullopt, SourceRef(1, 5));
  EXPECT_FALSE(e.data_index.has_value());
  e.data_index = 42;
  EXPECT_EQ(e.data_index, 42);
}

}  // namespace source_ref_test
}  // namespace velquist
