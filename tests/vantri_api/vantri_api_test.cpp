#include "vantri_api/login.h"
#include "vantri_api/types/conversion.h"
#include "vantri_api/vantri_api.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "util/gui_thread.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace velquist;
using namespace velquist::vantri;
using velquist::test::FakeCloudServer;
using velquist::test::wait_until;

namespace {

constexpr auto kReplyWait = std::chrono::seconds(10);

struct Failure {
  std::string type;
  VantriResult results;
};

class CloudClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_vantri_application("app-1", "s3cret", server.base_url() + "/");
    server.set_application("app-1", "s3cret");
    server.accept_token(FakeCloudServer::DEFAULT_TOKEN);
  }
  void TearDown() override {
    unregister_vantri_application();
    EXPECT_FALSE(log.contains_text(FakeCloudServer::DEFAULT_TOKEN)) << "the access token reached the log";
  }

  // Runs init_connection from a worker thread, as the application does, and waits for its answer.
  void init_connection(const std::shared_ptr<VantriAPI>& api) {
    std::thread([&] {
      api->init_connection(
          [&](const VantriAccount& a, const VantriUser& u) {
            callbacks_on_gui = on_gui_thread();
            account = a;
            user = u;
          },
          [&](const std::string& type, const VantriResult& results, const RequestContext&) {
            callbacks_on_gui = on_gui_thread();
            failure = Failure{type, results};
          });
    }).join();
    wait_until([&] { return account.has_value() || failure.has_value(); }, kReplyWait, "init_connection answer");
  }

  velquist::test::LogCapture log{spdlog::level::trace};
  FakeCloudServer server;
  std::optional<VantriAccount> account;
  std::optional<VantriUser> user;
  std::optional<Failure> failure;
  bool callbacks_on_gui = false;
};

// The user's token and the application's secret are held while the program has them: a line that holds
// one anywhere (a reply's echo) shows it masked, and once they are gone they are no secret of the program.
TEST_F(CloudClientTest, TheTokenAndTheApplicationSecretAreMaskedWhileTheProgramHasThem) {
  auto api = std::make_shared<VantriAPI>(VantriToken("ZQXtoken-5150", "Bearer", 1));
  vlog::warning("CloudClientTest: echoed {}", "ZQXtoken-5150 and s3cret");
  api.reset();
  unregister_vantri_application();
  vlog::warning("CloudClientTest: echoed {}", "ZQXtoken-5150 and s3cret");
  EXPECT_EQ(log.starting_with("CloudClientTest: "),
            (std::vector<std::string>{"CloudClientTest: echoed **** and ****",
                                      "CloudClientTest: echoed ZQXtoken-5150 and s3cret"}));
}

TEST_F(CloudClientTest, InitConnectionLoadsTheAccountThenItsUserOnTheGuiThread) {
  auto api = std::make_shared<VantriAPI>(VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1718000000));
  init_connection(api);

  ASSERT_TRUE(account) << (failure ? failure->type + " " + describe(failure->results) : "");
  EXPECT_TRUE(callbacks_on_gui);
  EXPECT_EQ(account->username, "racer");
  EXPECT_EQ(account->email, FakeCloudServer::DEFAULT_EMAIL);
  EXPECT_EQ(account->user_uri, server.base_url() + "/api/v1/users/42");
  EXPECT_EQ(user->user_id, 42);
  EXPECT_FALSE(user->friendship_uri.has_value());
  ASSERT_TRUE(api->vantri_account());
  EXPECT_EQ(api->vantri_account()->email, FakeCloudServer::DEFAULT_EMAIL);
  ASSERT_TRUE(api->vantri_user());
  EXPECT_EQ(api->vantri_user()->name, "Rae Cer");

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/api/v1/account");  // the trailing slash of the registered address is dropped
  EXPECT_EQ(reqs[0].query, "expand=False");
  EXPECT_EQ(reqs[1].path, "/api/v1/users/42");
  EXPECT_EQ(reqs[1].query, "expand=False");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + FakeCloudServer::DEFAULT_TOKEN);
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Accept"), "application/json");
  }
  EXPECT_TRUE(log.contains_text("VantriAPI: Loaded Account racer"));
  EXPECT_TRUE(log.contains_text("VantriAPI: Loaded User racer"));
}

TEST_F(CloudClientTest, NullAccountFailsWithNoneAndNeverAsksForTheUser) {
  server.set_account(nullptr);
  auto api = std::make_shared<VantriAPI>(VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1));
  init_connection(api);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->type, "None");
  EXPECT_FALSE(account);
  EXPECT_EQ(server.count("/api/v1/users/42"), 0u);
}

TEST_F(CloudClientTest, FailuresAreClassifiedByKind) {
  struct Case {
    const char* name;
    std::function<void(FakeCloudServer&)> setup;
    std::string token;
    std::string type;
    bool network;
  };
  const std::vector<Case> cases = {
      {"token the service rejects", [](FakeCloudServer&) {}, "expired", "failure", false},
      {"server error status", [](FakeCloudServer& s) { s.fail_with(500, Json{{"errors", {{"base", {"boom"}}}}}); },
       FakeCloudServer::DEFAULT_TOKEN, "failure", false},
      {"connection refused", [](FakeCloudServer& s) { s.refuse(); }, FakeCloudServer::DEFAULT_TOKEN, "error", true},
      {"connection dropped", [](FakeCloudServer& s) { s.drop(); }, FakeCloudServer::DEFAULT_TOKEN, "error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.serve();
    c.setup(server);
    account.reset();
    failure.reset();
    init_connection(std::make_shared<VantriAPI>(VantriToken(c.token, "Bearer", 1)));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(account);
    EXPECT_TRUE(callbacks_on_gui);
    EXPECT_EQ(failure->type, c.type);
    EXPECT_EQ(is_network_failure(failure->results), c.network);
    if (c.type == "failure") {
      // An error status hands over the parsed reply.
      ASSERT_TRUE(std::holds_alternative<Json>(failure->results));
      EXPECT_TRUE(std::get<Json>(failure->results).contains("errors"));
    } else {
      EXPECT_TRUE(std::holds_alternative<TransportError>(failure->results));
    }
  }
  EXPECT_EQ(server.count("/api/v1/users/42"), 0u) << "a failed account step must end init_connection";
}

TEST_F(CloudClientTest, AnAccountReplyMissingARequiredKeyReachesTheFailureCallback) {
  Json account_json = server.default_account();
  account_json.erase("user_uri");
  server.set_account(account_json);
  init_connection(std::make_shared<VantriAPI>(VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1)));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->type, "error");
  EXPECT_FALSE(account);
}

TEST_F(CloudClientTest, PasswordLoginSendsTheFormUnderTheApplicationCredentials) {
  std::optional<VantriToken> token;
  make_login_post(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD,
                  [&](const VantriToken& t) { token = t; },
                  [&](const std::string& type, const VantriResult& r, const RequestContext&) { failure = Failure{type, r}; });
  ASSERT_TRUE(wait_until([&] { return token || failure; }, kReplyWait, "login answer"));
  ASSERT_TRUE(token) << failure->type << " " << describe(failure->results);
  EXPECT_EQ(*token, VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", FakeCloudServer::DEFAULT_CREATED_AT));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/oauth/token");
  EXPECT_EQ(reqs[0].body, "grant_type=password&username=racer%40example.com&password=pit+lane+%26+pizza");
  EXPECT_EQ(reqs[0].header("Authorization"), "Basic app-1:s3cret");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");

  token.reset();
  make_login_post(FakeCloudServer::DEFAULT_EMAIL, "wrong password", [&](const VantriToken& t) { token = t; },
                  [&](const std::string& type, const VantriResult& r, const RequestContext&) { failure = Failure{type, r}; });
  ASSERT_TRUE(wait_until([&] { return failure.has_value(); }, kReplyWait, "refused login"));
  EXPECT_EQ(failure->type, "failure");
  EXPECT_FALSE(token);
  EXPECT_FALSE(log.contains_text(FakeCloudServer::DEFAULT_PASSWORD));
  EXPECT_FALSE(log.contains_text("wrong password"));
}

TEST_F(CloudClientTest, NothingIsSentBeforeTheApplicationIsRegistered) {
  unregister_vantri_application();
  VantriToken token(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1);
  EXPECT_THROW(get_json_header(), VantriApplicationNotRegistered);
  EXPECT_THROW(make_login_post("a", "b", {}), VantriApplicationNotRegistered);
  EXPECT_THROW(std::make_shared<VantriAPI>(token)->init_connection({}, {}), VantriApplicationNotRegistered);

  // Registered again, a login reaches the server: the only request it has seen.
  register_vantri_application("app-1", "s3cret", server.base_url() + "/");
  std::optional<VantriToken> answered;
  make_login_post(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD,
                  [&](const VantriToken& t) { answered = t; });
  ASSERT_TRUE(wait_until([&] { return answered.has_value(); }, kReplyWait, "login after registering"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/oauth/token");
}

// A reply that says it is JSON but nests far too deep for any record is handed on as the bytes it is.
TEST_F(CloudClientTest, AReplyNestedTooDeepIsHandedOnAsBytes) {
  const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"y":1})";
  server.set_file("/deep.json", deep, "application/json");
  std::optional<VantriResult> result;
  RequestHandlers handlers;
  handlers.on_success = [&](const RequestHandle&, const VantriResult& r, RequestContext&) { result = r; };
  make_request(server.base_url() + "/deep.json", "GET", handlers);
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }, kReplyWait, "the reply"));
  ASSERT_TRUE(std::holds_alternative<RawBytes>(*result));
  EXPECT_EQ(std::get<RawBytes>(*result).bytes, deep);
}

TEST(FormEncoding, EncodesFieldsAndAppendsParameters) {
  EXPECT_EQ(form_encode({{"event[title]", "Club day & more"}, {"n", "3"}, {"n", "4"}}),
            "event%5Btitle%5D=Club+day+%26+more&n=3&n=4");
  EXPECT_EQ(form_encode({{"name", "Zoë/ü~._-"}}), "name=Zo%C3%AB%2F%C3%BC~._-");
  struct Case {
    std::string endpoint;
    FormFields params;
    std::string expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1/api/v1/events", {{"expand", "True"}}, "http://127.0.0.1/api/v1/events?expand=True"},
      {"http://127.0.0.1/api/v1/events?start=50&per_page=50", {{"expand", "True"}},
       "http://127.0.0.1/api/v1/events?start=50&per_page=50&expand=True"},
      {"http://127.0.0.1/api/v1/events", {}, "http://127.0.0.1/api/v1/events"},
  };
  for (const auto& c : cases) EXPECT_EQ(append_query(c.endpoint, c.params), c.expected);
}

TEST(CloudRecords, TokenNeedsAllThreeKeys) {
  EXPECT_EQ(get_token_from_json(Json{{"access_token", "a"}, {"token_type", "Bearer"}, {"created_at", 12}}),
            VantriToken("a", "Bearer", 12));
  EXPECT_THROW(get_token_from_json(Json{{"access_token", "a"}, {"token_type", "Bearer"}}), VantriConversionError);
  EXPECT_THROW(get_token_from_json(Json{{"access_token", "a"}, {"token_type", "Bearer"}, {"created_at", "soon"}}),
               VantriConversionError);
}

}  // namespace
