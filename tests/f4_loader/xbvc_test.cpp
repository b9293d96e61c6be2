// The bootloader protocol: integer codec, COBS framing, frames on the wire and the endpoint's threads.
#include "f4_loader/cobs.h"
#include "f4_loader/xbvc.h"

#include "support/fake_bootloader.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace std::chrono_literals;

namespace xbvc_test {

using namespace velquist;
using namespace velquist::xbvc;
using velquist::test::BootloaderAnswer;
using velquist::test::FakeBootloader;
using velquist::test::FakeBootloaderLink;
using velquist::test::wait_until;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (char c : s) {
    // The cast keeps a byte such as 0xAC at two digits: widened as a signed char it would be
    // negative and print as FFFFFFAC.
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(XbvcIntegers, EncodeAsTheWireGivesThem) {
  struct Case {
    IntType type;
    std::int64_t value;
    std::string wire;
  };
  // The 16- and 32-bit types go out seven bits at a time, lowest first, with 0x80 set while more
  // follow: 300 is 0x2C + 2 x 128, so AC 02. The 8-bit types are one raw byte, so 0xC8 stays C8
  // and does not become C8 01.
  const Case cases[] = {
      {IntType::u32, 0, "00"},
      {IntType::u32, 300, "AC 02"},
      {IntType::u32, 0x08004000, "80 80 81 40"},
      {IntType::u32, 0xFFFFFFFF, "FF FF FF FF 0F"},
      {IntType::s32, -5, "00"},  // negative values go out as 0
      {IntType::u16, 127, "7F"},
      {IntType::u16, 128, "80 01"},
      {IntType::u8, 0xC8, "C8"},
      {IntType::s8, -1, "FF"},
  };
  for (const auto& c : cases) {
    std::string out;
    encode_int(out, c.type, c.value);
    EXPECT_EQ(hex(out), c.wire) << c.value;
  }
}

// The joined seven-bit groups are reduced to the field's width and then read by its sign: FF FF 03
// joins to 0xFFFF, which is -1 as s16 and would be 65535 as u16.
TEST(XbvcIntegers, DecodeReducesToTheFieldWidth) {
  struct Case {
    IntType type;
    std::string wire;
    std::optional<std::int64_t> value;
    // Where pos must stand after the call. It also moves over a truncated value, so the last case
    // ends at 2 with no value.
    std::size_t used;
  };
  const Case cases[] = {
      {IntType::u32, bytes({0xAC, 0x02}), 300, 2},
      {IntType::u32, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 0xFFFFFFFF, 5},
      {IntType::s32, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), -1, 5},
      {IntType::u16, bytes({0xFF, 0xFF, 0x07}), 0xFFFF, 3},             // 0x1FFFFF modulo 2^16
      {IntType::s16, bytes({0xFF, 0xFF, 0x03}), -1, 3},
      {IntType::u32, bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), 0, 7},  // bits above 32 vanish
      {IntType::u8, bytes({0xFF}), 255, 1},
      {IntType::s8, bytes({0x80}), -128, 1},
      {IntType::u32, bytes({0x80, 0x80}), std::nullopt, 2},  // ends inside the value
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(decode_int(c.wire, pos, c.type), c.value) << hex(c.wire);
    EXPECT_EQ(pos, c.used) << hex(c.wire);
  }
}

// A code byte is one more than the number of non-zero bytes after it and also stands for the zero
// behind them: 11 00 starts as 02 11. Code 0xFF is the exception: 254 bytes with no zero implied.
// The 00 that ends a frame is not part of what encode() returns.
TEST(Cobs, EncodesAndDecodesThePublishedExamples) {
  struct Case {
    std::string raw;
    std::string stuffed;
  };
  // 254 bytes is the longest run one code can carry. A run of exactly that length still gets a
  // closing 01, and a zero after it adds one more 01, which keeps the two inputs apart.
  const std::string run254(254, '\x22');
  const Case cases[] = {
      {bytes({0x11, 0x00, 0x22, 0x42, 0x00, 0xFF}), bytes({0x02, 0x11, 0x03, 0x22, 0x42, 0x02, 0xFF})},
      {run254, "\xFF" + run254 + "\x01"},
      {run254 + std::string(1, '\0'), "\xFF" + run254 + "\x01\x01"},
      {"", bytes({0x01})},
      {std::string(1, '\0'), bytes({0x01, 0x01})},
      {bytes({0x06}), bytes({0x02, 0x06})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(cobs::encode(c.raw)), hex(c.stuffed));
    EXPECT_EQ(cobs::decode(c.stuffed), c.raw) << hex(c.stuffed);
  }
}

// 05 claims four bytes where one follows, and 03 claims two where one is left, so both give no
// value. A last code that ends exactly with the frame is allowed: 02 07 01 is 07, the zero implied
// by its block, and an empty last block.
TEST(Cobs, RefusesACodeThatReachesPastTheFrame) {
  EXPECT_EQ(cobs::decode(bytes({0x05, 0x07})), std::nullopt);
  EXPECT_EQ(cobs::decode(bytes({0x02, 0x07, 0x03, 0x01})), std::nullopt);
  EXPECT_EQ(cobs::decode(bytes({0x02, 0x07, 0x01})), bytes({0x07, 0x00}));
}

TEST(XbvcFrames, MatchTheWireTable) {
  Message flash_ok(flash_response);
  Message version(get_version_response);
  version.set("major", 1);
  version.set("minor", 2);
  version.set("bugfix", 3);
  EXPECT_EQ(hex(Message(ping_command).frame()), "02 06 00");
  EXPECT_EQ(hex(Message(get_version_command).frame()), "02 08 00");
  EXPECT_EQ(hex(Message(verify_command).frame()), "02 02 00");
  EXPECT_EQ(hex(Message(run_command).frame()), "02 04 00");
  EXPECT_EQ(hex(Message(ping_response).frame()), "02 07 00");
  EXPECT_EQ(hex(flash_ok.frame()), "02 01 01 00");
  EXPECT_EQ(hex(version.frame()), "05 09 01 02 03 00");

  // The offset, data_len and the first word take 4 + 1 + 5 non-zero bytes, hence the code 0B. All
  // 64 words are sent whatever data_len says, so the 63 unset ones add one 01 each: 1 + 1 + 10 +
  // 63 + 1 = 76 bytes.
  Message flash(flash_command);
  flash.set("offset", 0x08004000);
  flash.set("data_len", 1);
  flash.set("data", 0x12345678, 0);
  std::string expected = bytes({0x01, 0x0B, 0x80, 0x80, 0x81, 0x40, 0x01, 0xF8, 0xAC, 0xD1, 0x91, 0x01});
  expected.append(63, '\x01');
  expected.push_back('\0');
  EXPECT_EQ(flash.frame().size(), 76u);
  EXPECT_EQ(hex(flash.frame()), hex(expected));
}

TEST(XbvcFrames, ALongRunOfLargeWordsClosesOneFullBlock) {
  Message flash(flash_command);
  flash.set("offset", 0x08004000);
  flash.set("data_len", 64);
  // Values this close to 2^32 take five bytes with no zero among them, so no block ends early. k %
  // 8 makes neighbours differ, so words decoded into the wrong places would show.
  for (std::size_t k = 0; k < 64; ++k) flash.set("data", 0xFFFFFFF0 + static_cast<std::int64_t>(k % 8), k);
  const std::string f = flash.frame();
  // The id 0 closes an empty first block; then 4 + 1 + 64 x 5 = 325 non-zero bytes: one 0xFF block of
  // 254 and a last block of 71.
  EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x01);
  EXPECT_EQ(static_cast<unsigned char>(f[1]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(f[256]), 72);
  EXPECT_EQ(f.size(), 1 + 1 + 254 + 1 + 71 + 1u);
  auto back = Message::decode(*cobs::decode(std::string_view(f).substr(0, f.size() - 1)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->values("data"), flash.values("data"));
}

// from_bytes() gets the body alone, while decode() reads the id from the first byte. Both answer
// unusable bytes with an empty result, but an unknown id given to the constructor throws.
TEST(XbvcMessages, BuildFromBodiesAndRefuseShortOrUnknownOnes) {
  auto v = Message::from_bytes(get_version_response, bytes({0x01, 0x02, 0x03, 0x99}));  // trailing byte ignored
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get("bugfix"), 3);
  EXPECT_FALSE(Message::from_bytes(get_version_response, bytes({0x01, 0x02})));
  EXPECT_FALSE(Message::decode(bytes({0x0A})));  // no message 10
  EXPECT_FALSE(Message::decode(""));
  EXPECT_EQ(Message(flash_command).values("data"), std::vector<std::int64_t>(64, 0));
  EXPECT_THROW(Message(42), std::invalid_argument);
}

// ---------------------------------------------------------------- endpoint

class XbvcEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.start();
    link.register_handler([this](const Message& m) { note(static_cast<int>(m.msg_id())); }, ping_response);
    // The 100 added keeps the two handlers apart in one list: a flash reply shows as 101, a ping
    // reply as 7.
    link.register_handler([this](const Message& m) { note(100 + static_cast<int>(m.msg_id())); }, flash_response);
  }
  void note(int id) {
    std::lock_guard lock(mutex);
    seen_ids.push_back(id);
  }
  std::vector<int> seen() {
    std::lock_guard lock(mutex);
    return seen_ids;
  }
  // Must stay above link, which is built with it and, by member order, is destroyed before it.
  FakeBootloader bootloader;
  FakeBootloaderLink link{bootloader, 1000};
  std::mutex mutex;
  std::vector<int> seen_ids;  // ids the handlers saw, in order
};

TEST_F(XbvcEndpointTest, PairsACommandWithItsReply) {
  auto reply = link.send(Message(get_version_command), get_version_response);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get("major"), 1);
  EXPECT_EQ(reply->get("minor"), 2);
  EXPECT_EQ(link.send(Message(ping_command)), std::nullopt);  // nothing awaited
  EXPECT_TRUE(wait_until([&] { return bootloader.count(test::bootloader_wire::PING) == 1; }, 3s, "ping sent"));
}

TEST_F(XbvcEndpointTest, HighBytesArriveUnchanged) {
  bootloader.set_version(std::array<std::uint32_t, 3>{0xFFFFFFFF, 0x80, 0xC0});
  auto reply = link.send(Message(get_version_command), get_version_response);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get("major"), 0xFFFFFFFF);
  EXPECT_EQ(reply->get("minor"), 0x80);
  EXPECT_EQ(reply->get("bugfix"), 0xC0);
}

// The wait ends at 100 ms and the reply to ping 0 comes at 300 ms. Ping 1 gets no answer at all,
// so anything the second send() returned could only be ping 0's reply.
TEST_F(XbvcEndpointTest, ALateReplyNeverAnswersALaterCommand) {
  link.set_timeout_ms(100);
  bootloader.set_answer(test::bootloader_wire::PING, [](int nth) {
    BootloaderAnswer a;
    if (nth == 0) a.delay = 0.3;  // after the 100 ms wait
    if (nth == 1) a.send = false;
    return a;
  });
  EXPECT_EQ(link.send(Message(ping_command), ping_response), std::nullopt);
  // The late reply reaches the handlers, never a waiting sender.
  ASSERT_TRUE(wait_until([&] { return seen().size() == 1; }, 3s, "late ping reply published"));
  EXPECT_EQ(link.send(Message(ping_command), ping_response), std::nullopt);
}

TEST_F(XbvcEndpointTest, AfterAMissedReplyTheNextCommandWaitsForAQuietLink) {
  // The late reply comes while the next command would already be awaited: it is the only reply in
  // flight for a lost second command, and an answer to a third one that is really answered.
  const int wait_ms = static_cast<int>(200 * test::wait_scale());
  link.set_timeout_ms(wait_ms);
  // With a scale of 1 the wait ends at 200 ms and the reply comes at 300 ms. A next ping sent
  // straight at 200 ms would wait until 400 ms and take that reply for its own.
  const double late = 1.5 * wait_ms / 1000.0;
  std::mutex m;
  std::vector<int> sent_before;  // pings the bootloader had received when each ping reply arrived
  link.register_handler([&](const Message&) {
    std::lock_guard lock(m);
    sent_before.push_back(bootloader.count(test::bootloader_wire::PING));
  }, ping_response);
  bootloader.set_script(test::bootloader_wire::PING, {{0, BootloaderAnswer::late(late)}, {1, BootloaderAnswer::lost_command()},
                                                      {2, BootloaderAnswer::late(late)}});
  EXPECT_EQ(link.send(Message(ping_command), ping_response), std::nullopt);
  EXPECT_EQ(link.send(Message(ping_command), ping_response), std::nullopt) << "the late reply answered a lost command";
  EXPECT_EQ(link.send(Message(ping_command), ping_response), std::nullopt);
  EXPECT_TRUE(link.send(Message(ping_command), ping_response)) << "a quiet link pairs again";
  std::lock_guard lock(m);
  // The count includes the lost ping, so the reply to ping 2 arrives with 3 received. A 2 in first
  // place would mean that ping 1 went out before ping 0's reply was in.
  EXPECT_EQ(sent_before, (std::vector<int>{1, 3, 4})) << "each command went only after the late replies before it";
}

TEST_F(XbvcEndpointTest, AnotherReplyIsPublishedButDoesNotEndTheWait) {
  // While the ping is awaited, a flash reply comes first, then the ping's.
  bootloader.set_answer(test::bootloader_wire::PING, [this](int) {
    // Injected from inside the answer rule, so that the flash reply is in before the ping's own
    // reply, which is held back 50 ms.
    link.inject(Message(flash_response).frame());
    return BootloaderAnswer{true, 0, 0.05};
  });
  auto reply = link.send(Message(ping_command), ping_response);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->msg_id(), ping_response);
  EXPECT_EQ(seen(), (std::vector<int>{100 + flash_response, ping_response}));
}

TEST_F(XbvcEndpointTest, EmptyMalformedAndOverlongFramesAreDroppedAndReceptionGoesOn) {
  link.inject(std::string(2, '\0'));                       // empty frames
  link.inject(bytes({0x05, 0x07, 0x00}));                  // code past the end
  link.inject(bytes({0x02, 0x0C, 0x00}));                  // unknown id 12
  link.inject(bytes({0x02, 0x09, 0x00}));                  // version reply without its fields
  std::string overlong(1500, '\x07');                      // no frame end for 1500 bytes
  // The 00 at the end of this ping reply closes the overlong frame, so the frame after it is read
  // from its start.
  overlong += Message(ping_response).frame();             // swallowed: it belongs to the overlong frame
  link.inject(overlong);
  auto reply = link.send(Message(ping_command), ping_response);
  ASSERT_TRUE(reply);
  EXPECT_EQ(seen(), (std::vector<int>{ping_response}));  // only the real answer
}

TEST_F(XbvcEndpointTest, FlushIsFourZeroBytesWithoutFraming) {
  link.flush();
  // A 00 ends a frame, so the flush closes whatever the receiver had half read. Awaiting the reply
  // makes sure that both writes are done before written() is read.
  link.send(Message(ping_command), ping_response);
  EXPECT_EQ(hex(link.written()), "00 00 00 00 02 06 00");
}

TEST(XbvcEndpoint, StopWithoutStartReturnsAndStartTwiceIsOneStart) {
  FakeBootloader bootloader;
  FakeBootloaderLink link{bootloader, 100};
  link.stop();
  link.start();
  link.start();
  EXPECT_TRUE(link.send(Message(ping_command), ping_response));
  link.stop();
  link.stop();
}

TEST(XbvcEndpoint, HandlersRunInRegistrationOrder) {
  FakeBootloader bootloader;
  FakeBootloaderLink link{bootloader, 200};
  std::vector<int> order;
  link.register_handler([&](const Message&) { order.push_back(1); }, ping_response);
  link.register_handler([&](const Message&) { order.push_back(2); }, ping_response);
  link.start();
  // order is read right after send() with no lock or poll, so this needs both handlers to have run
  // before the waiting sender gets its reply.
  ASSERT_TRUE(link.send(Message(ping_command), ping_response));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace xbvc_test
