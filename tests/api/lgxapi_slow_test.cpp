// A silent logger with the real time-outs: four sends, eight pokes and the failure about 8 s after
// the first send.
#include "link_fixture.h"

using namespace velquist;
using namespace velquist::test;

namespace {

class RealTimingsSilentLink : public LinkFixture {
 protected:
  RealTimingsSilentLink()
      : LinkFixture(FakeLogger(), LgxApiTimings{}, SerialCommsTimings{}, SerialConnection::DEFAULT_READ_TIMEOUT,
                    /*real_time_replies=*/true) {}
};

}  // namespace

TEST_F(RealTimingsSilentLink, FailsAfterFourSendsAndEightPokesInAboutEightSeconds) {
  ASSERT_DOUBLE_EQ(api->msg_rx_timeout(), 1.0);
  ASSERT_EQ(api->level_2_retries(), 3);
  JobResult r;
  api->getVersion(r.on_win(), r.on_fail());
  ASSERT_TRUE(wait_lines(1, "first send"));
  auto first_send = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_job(r, "failed version job", 40s));
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_send).count();
  EXPECT_EQ(r.fail, "Timeout waiting for ver");
  EXPECT_GT(elapsed, 7.8);
  EXPECT_LT(elapsed, 30.0) << "a loaded machine stretches the time-outs, never shortens them";
  ASSERT_TRUE(wait_until([&] { return disconnects == 1; }, 10s, "disconnect listener"));
  std::string per_send = "{\"getVer\":null}\r  ";
  // Recovery then searches again and may already have asked the (still silent) logger once more. The last
  // poke is written just before the failure closes the port, so on a loaded machine the close may overtake
  // it: the logger is owed the four sends and at least the first poke of the last one.
  std::string four_sends_and_a_poke = per_send + per_send + per_send + per_send.substr(0, per_send.size() - 1);
  EXPECT_TRUE(wait_until([&] { return fake.logger().received_bytes().starts_with(four_sends_and_a_poke); }, 10s,
                         "four sends and their pokes at the logger"))
      << fake.logger().received_bytes();
  EXPECT_EQ(log.count("LGXAPI: POKE"), 8);
  EXPECT_EQ(log.count("LGXAPI: Read message timeout waiting for ver (no reply within 1 s)"), 8);
  EXPECT_EQ(log.starting_with("LGXAPI: Level 2 retry for").size(), 4u);
}
