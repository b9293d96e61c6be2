// The cloud client against hostile or broken replies, over real HTTP on loopback: credentials go only to
// the service's own https address, replies are bounded in size and time, and requests carry exactly
// their named headers.
#include "presets/preset_manager.h"
#include "util/url_request.h"
#include "vantri_api/login.h"
#include "vantri_api/requests.h"
#include "vantri_api/vantri_api.h"

#include "support/fake_cloud_server.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace velquist;
using namespace velquist::vantri;
using velquist::test::FakeCloudServer;
using velquist::test::ScopedEnv;
using velquist::test::wait_until;

namespace cloud_guard_test {

// Above the 1 s deadline used below and far below the 3600 s inactivity limit, so a test relying
// on the latter passes only if something else ends the request.
constexpr auto kReplyWait = std::chrono::seconds(10);
constexpr const char* kToken = FakeCloudServer::DEFAULT_TOKEN;
// Contains the text that credentials_seen() and the log checks look for, so a password that
// escapes is noticed.
constexpr const char* kNewPassword = "hunter2-new";

// What a request came to. An empty which means no callback has run yet, and done() is what the
// tests poll.
struct Outcome {
  std::string which;  // "success", "failure", "error", "None"
  VantriResult results;
  bool done() const { return !which.empty(); }
  // Null when the results hold anything other than a TransportError.
  const TransportError* error() const { return std::get_if<TransportError>(&results); }
};

// Builds callbacks that store the reported type and results in out. They hold a reference, so out
// must outlive the request. A typed success goes through the separate callback each caller passes.
RequestCallbacks record(Outcome& out) {
  return RequestCallbacks{[&out](const std::string& type, const VantriResult& results, const RequestContext&) {
                            out.which = type;
                            out.results = results;
                          },
                          {},
                          {}};
}

// The requests a server saw that carried a credential: the token, the application secret or a password.
std::vector<std::string> credentials_seen(const FakeCloudServer& s) {
  std::vector<std::string> seen;
  for (const auto& r : s.requests()) {
    // A plain substring search is enough, because the login sends the application's id and secret
    // as readable text after "Basic".
    const std::string auth = r.header("Authorization");
    if (auth.find(kToken) != std::string::npos || auth.find("s3cret") != std::string::npos ||
        r.body.find("hunter2") != std::string::npos) {
      seen.push_back(r.method + " " + r.path);
    }
  }
  return seen;
}

class CloudGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_vantri_application("app-1", "s3cret", server.base_url());
    server.set_application("app-1", "s3cret");
    server.accept_token(kToken);
    // The second server accepts the token too, so a request that wrongly reached it would be
    // answered as valid instead of being turned away there.
    other.accept_token(kToken);
  }
  void TearDown() override {
    unregister_vantri_application();
    // The capture runs at trace level, so even the most detailed log lines are searched.
    EXPECT_FALSE(log.contains_text(kToken)) << "the access token reached the log";
    EXPECT_FALSE(log.contains_text("s3cret")) << "the application secret reached the log";
    EXPECT_FALSE(log.contains_text("hunter2")) << "a password reached the log";
  }

  velquist::test::LogCapture log{spdlog::level::trace};
  FakeCloudServer server;
  FakeCloudServer other;  // another origin: the same loopback host on another port
  VantriAPI api{VantriToken(kToken, "Bearer", 1)};
};

TEST_F(CloudGuardTest, CredentialsGoOnlyToTheServicesOwnHttpsAddress) {
  struct Case {
    const char* name;
    std::function<void(Outcome&, ScopedEnv&)> start;
    // True when the client itself must stop the request before it is sent.
    bool refused;
  };
  const std::string home = server.base_url();
  const std::string away = other.base_url();
  const Json event{{"id", 5}, {"URI", home + "/api/v1/events/5"}, {"title", "Round 5"}};
  // Both servers hold the same event, so a request that went to the wrong one would end in
  // "success" and fail the case.
  server.set_events({event});
  other.set_events({event});
  auto plain_http_service = [this](ScopedEnv& env) {
    // A service beyond this machine over plain http: the loopback proxy stands for the way out (set in
    // the environment, as every program reads it), so a request that is sent ends there and is seen.
    register_vantri_application("app-1", "s3cret", "http://cloud.example.test");
    env.set("http_proxy", "http://127.0.0.1:" + std::to_string(other.port()));
  };
  const std::vector<Case> cases = {
      {"the service's own address", [&](Outcome& o, ScopedEnv&) {
         // The control case: the same call with the service's own address must work, which shows
         // that the refusals below depend on the address.
         api.events.get(home + "/api/v1/events/5", ItemQuery{}, [&o](const VantriEvent&) { o.which = "success"; }, record(o));
       }, false},
      {"an event address on another host", [&](Outcome& o, ScopedEnv&) {
         api.events.get(away + "/api/v1/events/5", ItemQuery{}, [&o](const VantriEvent&) { o.which = "success"; }, record(o));
       }, true},
      {"a next page on another host", [&](Outcome& o, ScopedEnv&) {
         api.events.list(ListQuery{away + "/api/v1/events?start=0&per_page=2", true, std::nullopt, std::nullopt, std::nullopt},
                         std::nullopt, [&o](const VantriPagedResponse&) { o.which = "success"; }, record(o));
       }, true},
      {"the account's user on another host", [&](Outcome& o, ScopedEnv&) {
         Json account = server.default_account();
         // The account still comes from the service itself; only the user address inside it points
         // elsewhere. This covers an address taken from a reply, not from the caller.
         account["user_uri"] = away + "/api/v1/users/42";
         server.set_account(account);
         auto facade = std::make_shared<VantriAPI>(VantriToken(kToken, "Bearer", 1));
         facade->init_connection([&o](const VantriAccount&, const VantriUser&) { o.which = "success"; },
                                 [&o](const std::string& type, const VantriResult& results, const RequestContext&) {
                                   o.which = type;
                                   o.results = results;
                                 });
       }, true},
      {"a password change sent to another host", [&](Outcome& o, ScopedEnv&) {
         UserUpdate update;
         // The body carries a password as well as the token in the header, and credentials_seen()
         // looks for both.
         update.password = kNewPassword;
         update.current_password = FakeCloudServer::DEFAULT_PASSWORD;
         make_user_update(api.token(), away + "/api/v1/users/42", update,
                          [&o](const VantriResult&, const std::string&) { o.which = "success"; }, record(o));
       }, true},
      {"a plain-http service beyond this machine", [&](Outcome& o, ScopedEnv& env) {
         plain_http_service(env);
         api.account.get(false, std::nullopt, [&o](const VantriAccount&) { o.which = "success"; }, record(o));
       }, true},
      {"the password login to a plain-http service beyond this machine", [&](Outcome& o, ScopedEnv& env) {
         plain_http_service(env);
         make_login_post(FakeCloudServer::DEFAULT_EMAIL, kNewPassword, [&o](const VantriToken&) { o.which = "success"; },
                         [&o](const std::string& type, const VantriResult& results, const RequestContext&) {
                           o.which = type;
                           o.results = results;
                         });
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what earlier cases change: the plain-http cases register another service address, and
    // the user case alters the account.
    register_vantri_application("app-1", "s3cret", home);
    server.set_account(server.default_account());
    server.clear_requests();
    other.clear_requests();
    Outcome o;
    {
      // Lives through the wait, so the proxy setting still holds when the request would go out,
      // and ends before the next case starts.
      ScopedEnv env;
      c.start(o, env);
      ASSERT_TRUE(wait_until([&] { return o.done(); }, kReplyWait, std::string("outcome of ") + c.name));
    }
    // Checked for the permitted case too: a success at home must not send anything secret to the
    // other server.
    EXPECT_EQ(credentials_seen(other), std::vector<std::string>{}) << "credentials left the service";
    if (!c.refused) {
      EXPECT_EQ(o.which, "success");
      continue;
    }
    EXPECT_EQ(o.which, "error");
    // Stops here if the results are of another type, since the next lines read through the
    // pointer.
    ASSERT_NE(o.error(), nullptr);
    EXPECT_EQ(o.error()->kind, TransportError::Kind::Refused) << o.error()->message;
    EXPECT_TRUE(other.requests().empty()) << "a refused request is not sent at all";
  }
  // Six of the seven cases are refused, and each must leave at least one such line in the log.
  EXPECT_GE(log.count_containing("credentials go only to the cloud service's own https address"), 6u);
}

TEST_F(CloudGuardTest, RepliesAreBoundedInSizeAndTime) {
  struct Case {
    const char* name;
    FakeCloudServer::Reply reply;
    RequestOptions options;
    std::string failure_text;
  };
  using R = FakeCloudServer::Reply;
  R announced = R::json(200, Json{{"event", {{"id", 5}}}});
  // Far above the limit of 67108864 bytes, while the body actually sent is tiny. Only the
  // announced length can cause the refusal, before the bytes arrive.
  announced.declared_length = 300'000'000;  // the connection then stays open, as a slow sender's would
  R unannounced;
  // With no length announced, the client can only notice the excess by counting what it receives:
  // 2 MiB against the 1 MiB set in small.
  unannounced.until_close = true;
  unannounced.content_type = "application/octet-stream";
  unannounced.body.assign(2 * 1024 * 1024, 'x');
  R trickle = R::json(200, Json{{"event", {{"id", 5}, {"title", std::string(200, 't')}}}});
  // One byte every 50 ms: the 200 characters of the title alone take 10 s, yet no pause comes near
  // the inactivity limit.
  trickle.trickle = 1;
  trickle.trickle_interval = std::chrono::milliseconds(50);
  // Small values take many times their text once built: counted first, such a reply is never built.
  auto zeros = [](std::size_t n) {
    std::string body = "[0";
    body.reserve(2 * n + 1);
    for (std::size_t i = 1; i < n; ++i) body += ",0";
    return body + "]";
  };
  R many_values = R::json(200, Json::object());
  // About 2 MB of text, well within the byte limit, so the count of values is what refuses it.
  many_values.body = zeros(MAX_REPLY_VALUES);  // the array too: one value past the most
  RequestOptions small;
  small.max_body = 1024 * 1024;
  RequestOptions hurried;
  // Longer than the deadline on purpose: each trickled byte restarts the inactivity time, so only
  // the overall deadline of 1 s can end the request.
  hurried.inactivity_timeout = 5.0;
  hurried.deadline = 1.0;
  const std::vector<Case> cases = {
      {"a body announced above the limit", announced, {}, "larger than 67108864 bytes"},
      {"a body without a length that grows past the limit", unannounced, small, "larger than 1048576 bytes"},
      {"a reply that trickles one byte at a time", trickle, hurried, "no complete answer within 1 s"},
      {"a reply of more values than any reply holds", many_values, {}, "the reply holds more than 1000000 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script("GET", "/api/v1/events/5", c.reply);
    Outcome o;
    // make_request is called directly because it takes the options. Separate handlers keep a
    // refusal by the client ("error") apart from an answer the server meant as a failure.
    RequestHandlers handlers;
    handlers.on_success = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) {
      o.which = "success";
      o.results = r;
    };
    handlers.on_failure = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) { o.which = "failure"; o.results = r; };
    handlers.on_error = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) { o.which = "error"; o.results = r; };
    make_request(server.base_url() + "/api/v1/events/5", "GET", handlers, std::nullopt, get_json_header_token(api.token()),
                 Json::object(), std::nullopt, c.options);
    ASSERT_TRUE(wait_until([&] { return o.done(); }, kReplyWait, std::string("outcome of ") + c.name));
    ASSERT_EQ(o.which, "error") << describe(o.results);
    EXPECT_NE(o.error()->message.find(c.failure_text), std::string::npos) << o.error()->message;
  }

  // As many values as a reply may hold are read.
  many_values.body = zeros(MAX_REPLY_VALUES - 1);
  server.script("GET", "/api/v1/events/5", many_values);
  Outcome at_most;
  make_request_custom_success(
      server.base_url() + "/api/v1/events/5",
      [&](const RequestHandle&, const VantriResult& r, RequestContext&) {
        at_most.which = "success";
        at_most.results = r;
      },
      "GET", record(at_most));
  ASSERT_TRUE(wait_until([&] { return at_most.done(); }, kReplyWait, "the reply of the most values"));
  ASSERT_EQ(at_most.which, "success") << describe(at_most.results);
  // size() counts the elements without the array, hence one less than the bound.
  EXPECT_EQ(std::get<Json>(at_most.results).size(), MAX_REPLY_VALUES - 1);

  // The blocking reads of the catalogues have the same limit.
  server.script("GET", "/api/v1/mappings", announced);
  // This call reports failure by throwing, so reaching the line after it means the oversized page
  // was accepted.
  try {
    synchronous_url_request(server.base_url() + "/api/v1/mappings", {}, 10.0);
    ADD_FAILURE() << "an oversized catalogue page was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 67108864 bytes"), std::string::npos) << e.what();
  }
}

// A reply of too many values is refused at the piece that passes the bound, not once it is whole: here
// the rest never comes (the connection stays open, or closes before the announced length), so only a
// refusal on the way gives this outcome.
TEST_F(CloudGuardTest, AReplyOfTooManyValuesIsRefusedAsItArrives) {
  std::string zeros = "[0";
  // Runs up to and including the bound, giving 1000001 zeros, so the zeros alone exceed it. The
  // closing bracket is left out: the text is never complete JSON.
  for (std::size_t i = 1; i <= MAX_REPLY_VALUES; ++i) zeros += ",0";
  const std::size_t announced = 60u * 1024 * 1024;  // within the byte limit: the values' bound must act
  FakeCloudServer::Reply left_open;
  left_open.content_type = "application/json";
  left_open.body = zeros;
  left_open.declared_length = announced;
  // The compressed bytes say nothing about the number of values, so this reply is refused in time
  // only if the count runs on the unpacked text as it arrives.
  const std::string gz = velquist::test::LocalHttpServer::gzip(QByteArray::fromStdString(zeros)).toStdString();
  FakeCloudServer::Reply gzipped;
  // Written out by hand so that the length can announce 1000 bytes more than are sent.
  gzipped.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                std::to_string(gz.size() + 1000) + "\r\n\r\n" + gz;
  RequestOptions patient;
  // An hour, against a wait of 10 s in the test.
  patient.inactivity_timeout = 3600;  // no time-out ends it first
  for (const auto& [name, reply] : {std::pair{"plain, the rest never sent", left_open}, std::pair{"gzip, cut short", gzipped}}) {
    SCOPED_TRACE(name);
    server.script("GET", "/api/v1/events/5", reply);
    Outcome o;
    RequestHandlers handlers;
    handlers.on_success = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) { o.which = "success"; o.results = r; };
    handlers.on_failure = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) { o.which = "failure"; o.results = r; };
    handlers.on_error = [&o](const RequestHandle&, const VantriResult& r, RequestContext&) { o.which = "error"; o.results = r; };
    make_request(server.base_url() + "/api/v1/events/5", "GET", handlers, std::nullopt, {}, Json::object(), std::nullopt,
                 patient);
    ASSERT_TRUE(wait_until([&] { return o.done(); }, kReplyWait, "the outcome"));
    ASSERT_EQ(o.which, "error") << describe(o.results);
    EXPECT_EQ(o.error()->kind, TransportError::Kind::Other);
    // The whole message is compared, since a connection that closed early would also end in
    // "error" but with another text.
    EXPECT_EQ(o.error()->message, "the reply holds more than 1000000 values");
  }
}

TEST_F(CloudGuardTest, EveryRequestSendsExactlyItsNamedHeaders) {
  // One mapping with a preview image, fetched by the preset catalogue's refresh.
  server.set_file("/previews/7.png", "\x89PNG-bytes", "image/png");
  // The image address points back to this server, so the preview's request is recorded next to the
  // others.
  server.set_mappings({Json{{"id", 7}, {"URI", server.base_url() + "/api/v1/mappings/7"}, {"name", "Oil"},
                            {"mapping", {{"nm", "Oil"}}}, {"mapping_type", "analog"}, {"updated", "u1"},
                            {"image_url", server.base_url() + "/previews/7.png"}}});
  // Declared before the manager that works in them, so both directories still exist when it is
  // destroyed.
  QTemporaryDir data;
  QTemporaryDir base;
  PresetManagerOptions preset_options;
  preset_options.list_url = server.base_url() + "/api/v1/mappings";
  PresetManager presets(data.path().toStdString(), base.path().toStdString(), preset_options);

  struct Case {
    const char* name;
    std::function<void(Outcome&)> start;
    std::string path;
    // The complete set for the request: a header too many fails the case just as one too few does.
    std::map<std::string, std::string> headers;  // names in lower case, values as sent ("*": any)
  };
  // The order matters: the preview case sends nothing itself and looks for the request made by the
  // catalogue case before it. For the same reason the server's requests are not cleared between
  // cases.
  const std::vector<Case> cases = {
      {"a cloud call", [&](Outcome& o) {
         api.account.get(false, std::nullopt, [&o](const VantriAccount&) { o.which = "success"; }, record(o));
       }, "/api/v1/account",
       {{"host", "*"}, {"content-type", "application/x-www-form-urlencoded"}, {"authorization", std::string("Bearer ") + kToken},
        {"accept", "application/json"}}},
      {"the password login", [&](Outcome& o) {
         make_login_post(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD,
                         [&o](const VantriToken&) { o.which = "success"; },
                         [&o](const std::string& type, const VantriResult& r, const RequestContext&) { o.which = type; o.results = r; });
       }, "/oauth/token",
       {{"host", "*"}, {"content-type", "application/x-www-form-urlencoded"}, {"authorization", "Basic app-1:s3cret"},
        {"accept", "application/json"}, {"content-length", "*"}}},
      {"a catalogue page", [&](Outcome& o) {
         // A failed refresh stores its text in which, so the assertion on "success" shows the
         // reason.
         presets.refresh({}, [&o] { o.which = "success"; }, [&o](const std::string& e) { o.which = "error " + e; });
         // The refresh must be over, images included, before the next case looks for the preview.
         presets.wait_idle();
       }, "/api/v1/mappings",
       {{"host", "*"}, {"accept", "application/json"}, {"accept-encoding", "gzip"}}},
      // Fetched by the refresh above.
      {"a preview image", [&](Outcome& o) { o.which = "success"; }, "/previews/7.png",
       {{"host", "*"}, {"user-agent", "QRX mapping builder"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o;
    c.start(o);
    ASSERT_TRUE(wait_until([&] { return o.done(); }, kReplyWait, std::string("outcome of ") + c.name));
    ASSERT_EQ(o.which, "success") << describe(o.results);
    std::optional<FakeCloudServer::Request> sent;
    for (const auto& r : server.requests()) {
      // Without a break the last request to the path wins, which is the one this case made if
      // earlier ones share the path.
      if (r.path == c.path) sent = r;
    }
    ASSERT_TRUE(sent) << c.path;
    std::map<std::string, std::string> got;
    for (const auto& [name, value] : sent->headers) {
      std::string lower = name;
      // HTTP header names ignore case, so they are compared in lower case. The unsigned char
      // matters because tolower is undefined for negative values.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      // Checked before storing, because the map would otherwise hide a repeated header by
      // overwriting its first value.
      EXPECT_FALSE(got.count(lower)) << "sent twice: " << name;
      got[lower] = value;
    }
    std::set<std::string> want_names, got_names;
    for (const auto& [name, value] : c.headers) want_names.insert(name);
    for (const auto& [name, value] : got) got_names.insert(name);
    // Comparing names alone first makes the failure output list just the headers that differ.
    EXPECT_EQ(got_names, want_names);
    for (const auto& [name, value] : c.headers) {
      // "*" stands for values that vary, such as the host with its port. The count test keeps
      // got[name] from inserting an empty entry for a header that was not sent, which the
      // comparison of names has already reported.
      if (value != "*" && got.count(name)) {
        EXPECT_EQ(got[name], value) << name;
      }
    }
  }
}

}  // namespace cloud_guard_test
