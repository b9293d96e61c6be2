// The message dispatcher: delivery by the first key that has listeners, contained listener failures,
// registration by id, and a removal from another thread waiting for the dispatch under way.
#include "api/api_dispatcher.h"

#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using velquist::ApiDispatcher;
using velquist::Json;
using velquist::MessageSource;

namespace {

struct RecordingSource : MessageSource {
  bool send_api_msg(const Json&) override { return true; }
};

}  // namespace

TEST(ApiDispatcher, DeliversToTheFirstKeyThatHasListenersOnly) {
  struct Case {
    const char* message;
    std::vector<std::string> listening;  // names with a listener
    std::string expected;                // the name whose listener gets it, "" for none
  };
  const Case cases[] = {
      {R"({"a":1,"ver":{"major":2}})", {"ver"}, "ver"},
      {R"({"a":1,"ver":{"major":2}})", {"a", "ver"}, "a"},
      {R"({"ver":{},"a":1})", {"a", "ver"}, "ver"},
      {R"({"x":1,"y":2})", {"ver"}, ""},
      {R"({})", {"ver"}, ""},
      {R"([1,2])", {"ver"}, ""},
  };
  for (const auto& c : cases) {
    ApiDispatcher dispatcher;
    RecordingSource source;
    std::vector<std::string> got;
    for (const auto& name : c.listening) {
      dispatcher.add_listener(name, [&got, name, &source](const Json& msg, MessageSource* src) {
        EXPECT_EQ(src, &source);
        EXPECT_TRUE(msg.is_object());  // the whole message, not only the value
        got.push_back(name);
      });
    }
    dispatcher.dispatch_msg(Json::parse(c.message), &source);
    std::vector<std::string> expected;
    if (!c.expected.empty()) expected.push_back(c.expected);
    EXPECT_EQ(got, expected) << c.message;
  }
}

TEST(ApiDispatcher, FailingListenerIsLoggedAndDoesNotStopTheOthers) {
  velquist::test::LogCapture log(spdlog::level::err);
  ApiDispatcher dispatcher;
  int calls = 0;
  dispatcher.add_listener("status", [&](const Json&, MessageSource*) { ++calls; });
  dispatcher.add_listener("status", [](const Json&, MessageSource*) { throw std::runtime_error("view gone"); });
  dispatcher.add_listener("status", [&](const Json&, MessageSource*) { ++calls; });
  dispatcher.dispatch_msg(Json::parse(R"({"status":{"wifi":{"password":"x1"}}})"), nullptr);
  EXPECT_EQ(calls, 2);
  auto errors = log.texts(spdlog::level::err);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], R"(ApiDispatcher: Message Listener Exception for {"status":{"wifi":{"password":"****"}}})");
  EXPECT_EQ(errors[1], "ApiDispatcher: view gone");
}

TEST(ApiDispatcher, AnIdIsHeldOncePerNameAndRemovedByName) {
  ApiDispatcher dispatcher;
  int calls = 0;
  auto id = dispatcher.new_listener_id();
  auto count = [&](const Json&, MessageSource*) { ++calls; };
  dispatcher.add_listener("ver", id, count);
  dispatcher.add_listener("ver", id, count);
  dispatcher.add_listener("capabilities", id, count);
  EXPECT_EQ(dispatcher.listener_count("ver"), 1u);
  dispatcher.dispatch_msg(Json::parse(R"({"ver":{}})"), nullptr);
  EXPECT_EQ(calls, 1);

  dispatcher.remove_listener("ver", id);
  dispatcher.remove_listener("ver", id);       // not registered: ignored
  dispatcher.remove_listener("nothing", 999);  // unknown name: ignored
  dispatcher.dispatch_msg(Json::parse(R"({"ver":{}})"), nullptr);
  dispatcher.dispatch_msg(Json::parse(R"({"capabilities":{}})"), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(ApiDispatcher, ChangesDuringADispatchDoNotAffectIt) {
  ApiDispatcher dispatcher;
  std::vector<std::string> got;
  velquist::ListenerHandle second = 0;
  dispatcher.add_listener("s", [&](const Json&, MessageSource*) {
    got.push_back("first");
    dispatcher.remove_listener("s", second);  // no deadlock, and the copy still holds it
    dispatcher.add_listener("s", [&](const Json&, MessageSource*) { got.push_back("late"); });
  });
  second = dispatcher.add_listener("s", [&](const Json&, MessageSource*) { got.push_back("second"); });
  dispatcher.dispatch_msg(Json::parse(R"({"s":0})"), nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
}

// An owner removes its listener on one thread (the GUI) and then goes, while the link's receive thread
// may be calling it: the removal must return only once that call has ended.
TEST(ApiDispatcher, ARemovalFromAnotherThreadReturnsAfterTheDispatchUnderWay) {
  ApiDispatcher dispatcher;
  std::atomic<bool> entered{false}, release{false}, ended{false}, ended_when_removed{false};
  const velquist::ListenerHandle id = dispatcher.add_listener("s", [&](const Json&, MessageSource*) {
    entered = true;
    velquist::test::wait_until([&] { return release.load(); }, std::chrono::seconds(30), "the latch");
    ended = true;
  });
  std::thread receiver([&] { dispatcher.dispatch_msg(Json::parse(R"({"s":0})"), nullptr); });
  ASSERT_TRUE(velquist::test::wait_until([&] { return entered.load(); }, std::chrono::seconds(10), "the call"));
  std::thread owner([&] {
    dispatcher.remove_listener("s", id);
    ended_when_removed = ended.load();
  });
  // The removal has taken the listener out of the registry and now waits for the call.
  ASSERT_TRUE(velquist::test::wait_until([&] { return dispatcher.listener_count("s") == 0; },
                                         std::chrono::seconds(10), "the removal"));
  release = true;
  owner.join();
  receiver.join();
  EXPECT_TRUE(ended_when_removed);
}
