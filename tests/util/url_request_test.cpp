/*
 * Runs synchronous_url_request against servers on the loopback interface and checks its two ways
 * out. A reply comes back as a UrlResult whose alternative follows the content type: parsed Json,
 * a list of lines, text or raw bytes. A failure is a std::runtime_error whose text names the URL,
 * which error_of turns into a string to compare. The tests set up the server's replies first, make
 * the request, then look at the result and, where headers or redirects matter, at the requests the
 * server recorded.
 */
#include "util/url_request.h"

#include "support/fake_cloud_server.h"
#include "support/local_http_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

using velquist::Json;
using velquist::synchronous_url_request;
using velquist::UrlResult;
using velquist::test::FakeCloudServer;
using velquist::test::LocalHttpServer;

namespace {

// Short enough for a fast test, long enough for loopback on a busy CI machine.
constexpr double kTestTimeout = 0.3;
constexpr double kGenerousTimeout = 5.0;

// An empty content type sends no Content-Type header at all, which /untyped relies on. The reason
// phrase is filled in from status 400 upwards and is the same for those statuses.
LocalHttpServer::Reply reply(QByteArray content_type, QByteArray body, int status = 200) {
  LocalHttpServer::Reply r;
  r.status = status;
  if (status >= 400) r.reason = "Internal Server Error";
  if (!content_type.isEmpty()) r.headers.push_back({"Content-Type", content_type});
  r.body = std::move(body);
  return r;
}

// Other exception types pass through and fail the test. The text for no exception does not begin
// with the expected prefix, so a request that wrongly succeeds fails the comparison.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(SynchronousUrlRequest, JsonWithCharsetIsParsedAndGzipReplyDecoded) {
  LocalHttpServer server;
  // The raw string leaves the escape in the name for the JSON parser, while the expected value
  // below is already the real character, so equality shows that the escape was decoded.
  auto r = reply("application/json; charset=utf-8", R"({"mappings":[{"id":"a","n":2}],"name":"Z\u00fcrich"})");
  r.gzip_when_accepted = true;
  server.route("/catalog", r);
  const std::string url = server.url("/catalog");
  UrlResult result = synchronous_url_request(url, {{"Accept", "application/json"}, {"Accept-encoding", "gzip"}},
                                             kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<Json>(result));
  const Json& j = std::get<Json>(result);
  EXPECT_EQ(j["mappings"][0]["n"], 2);
  EXPECT_EQ(j["name"], "Z\u00fcrich");
  // Without this check the test would also pass on a plain reply and prove nothing about
  // unpacking.
  EXPECT_TRUE(server.last_reply_gzipped());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].headers.value("accept"), "application/json");
  EXPECT_TRUE(requests[0].headers.value("accept-encoding").contains("gzip"));
}

TEST(SynchronousUrlRequest, ResultFollowsContentType) {
  LocalHttpServer server;
  // The line of spaces must give no entry, nor the newline at the end; the lines come back as
  // text, not parsed.
  server.route("/stream", reply("application/x-json-stream", "{\"a\":1}\n   \n{\"b\":2}\n"));
  server.route("/bad-json", reply("application/json", "{not json"));
  // Well-formed JSON, 100000 arrays deep, with a member after them, so the whole body has to come
  // back and not a shortened or partly parsed one.
  const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"y":1})";
  server.route("/deep-json", reply("application/json", QByteArray::fromStdString(deep)));
  // The length is given because the data holds a zero byte: without it the array would stop after
  // 8 of the 10 bytes.
  const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);
  server.route("/image", reply("image/png", png));
  server.route("/untyped", reply({}, "plain"));

  auto lines = synchronous_url_request(server.url("/stream"), {}, kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(lines));
  EXPECT_EQ(std::get<std::vector<std::string>>(lines), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));

  auto text = synchronous_url_request(server.url("/bad-json"), {}, kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<std::string>(text));
  EXPECT_EQ(std::get<std::string>(text), "{not json");
  // Nested far too deep to be a catalogue page: the text it is, like any other reply that is no JSON.
  auto deep_text = synchronous_url_request(server.url("/deep-json"), {}, kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<std::string>(deep_text));
  EXPECT_EQ(std::get<std::string>(deep_text), deep);

  auto bytes = synchronous_url_request(server.url("/image"), {}, kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes));
  EXPECT_EQ(std::get<QByteArray>(bytes), png);

  auto untyped = synchronous_url_request(server.url("/untyped"), {}, kGenerousTimeout);
  ASSERT_TRUE(std::holds_alternative<QByteArray>(untyped));
  EXPECT_EQ(std::get<QByteArray>(untyped), "plain");
}

TEST(SynchronousUrlRequest, FailuresRaiseErrorNamingTheUrl) {
  LocalHttpServer server;
  server.route("/broken", reply("application/json", R"({"error":"boom"})", 500));
  LocalHttpServer::Reply silent;
  silent.never_answer = true;
  server.route("/silent", silent);

  const std::string broken = server.url("/broken");
  std::string e = error_of([&] { synchronous_url_request(broken, {}, kGenerousTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL " + broken + ": ", 0), 0u) << e;
  EXPECT_NE(e.find("500"), std::string::npos) << e;

  const std::string missing = server.url("/missing");
  e = error_of([&] { synchronous_url_request(missing, {}, kGenerousTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL " + missing + ": ", 0), 0u) << e;

  const std::string silent_url = server.url("/silent");
  e = error_of([&] { synchronous_url_request(silent_url, {}, kTestTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL " + silent_url + ": ", 0), 0u) << e;
  EXPECT_NE(e.find("timed out"), std::string::npos) << e;

  // Nothing listens on a port that was just released.
  quint16 closed_port;
  {
    // Port 0 lets the system pick a free port, and the inner block closes the listener before the
    // request; were it still open, the connection would be accepted and the test would no longer
    // cover a refusal.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closed_port = probe.serverPort();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
  e = error_of([&] { synchronous_url_request(refused, {}, kGenerousTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL " + refused + ": ", 0), 0u) << e;

  e = error_of([&] { synchronous_url_request("not a url", {}, kGenerousTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL not a url: ", 0), 0u) << e;
}

// A redirect is followed or it fails: its body is no answer (a catalogue once took a 302's body for its
// venue list).
TEST(SynchronousUrlRequest, ARedirectThatIsNotFollowedIsAFailure) {
  FakeCloudServer server;
  FakeCloudServer::Reply empty_location = FakeCloudServer::Reply::json(301, Json{{"venues", Json::array()}});
  empty_location.headers.push_back({"Location", ""});
  // Four ways to get a 3xx with nowhere to go: no Location, an empty one, 304, which names no new
  // address, and 300, which offers choices in its body. A body such as an empty venue list looks
  // like a proper answer, so the error has to come from the status.
  const std::vector<std::pair<int, FakeCloudServer::Reply>> cases = {
      {302, FakeCloudServer::Reply::json(302, Json{{"total", 0}, {"venues", Json::array()}})},
      {301, empty_location},
      {304, FakeCloudServer::Reply::json(304, Json::object())},
      {300, FakeCloudServer::Reply::html(300, "<a href=/a>a</a> <a href=/b>b</a>")},
  };
  for (const auto& [status, reply] : cases) {
    SCOPED_TRACE(status);
    server.script("GET", "/venues", reply);
    const std::string url = server.base_url() + "/venues";
    const std::string e = error_of([&] { synchronous_url_request(url, {}, kGenerousTimeout); });
    EXPECT_EQ(e.rfind("Error fetching URL " + url + ": ", 0), 0u) << e;
    EXPECT_NE(e.find("(HTTP status " + std::to_string(status) + ")"), std::string::npos) << e;
  }
}

TEST(SynchronousUrlRequest, VerifiesTheServerCertificate) {
  // The server's self-signed certificate also serves as the authority file. The same request is
  // made three times and differs only in the authority: the default store, the server's
  // certificate, and a path that yields none.
  LocalHttpServer server(/*tls=*/true);
  server.route("/presets", reply("application/json", R"({"ok":true})"));
  const std::string url = server.url("/presets");
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u);
  // Self-signed: not trusted by the default store.
  std::string e = error_of([&] { synchronous_url_request(url, {}, kGenerousTimeout); });
  EXPECT_EQ(e.rfind("Error fetching URL " + url + ": ", 0), 0u) << e;
  // Trusted when it is the given certificate authority.
  auto result = synchronous_url_request(url, {}, kGenerousTimeout, LocalHttpServer::tls_certificate_file());
  ASSERT_TRUE(std::holds_alternative<Json>(result));
  EXPECT_EQ(std::get<Json>(result)["ok"], true);
  // A CA file without certificates is an error, not a silent fallback.
  e = error_of([&] { synchronous_url_request(url, {}, kGenerousTimeout, "/nonexistent/ca.pem"); });
  EXPECT_NE(e.find("no certificates"), std::string::npos) << e;
}

TEST(SynchronousUrlRequest, WorksFromAWorkerThread) {
  LocalHttpServer server;
  server.route("/tracks", reply("application/json", R"([1,2,3])"));
  UrlResult result;
  std::string error;
  // An exception leaving a std::thread ends the program, so it is caught here and handed over as
  // text. `result` and `error` need no lock because they are read after join().
  std::thread worker([&] {
    try {
      result = synchronous_url_request(server.url("/tracks"), {}, kGenerousTimeout);
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  ASSERT_TRUE(std::holds_alternative<Json>(result));
  EXPECT_EQ(std::get<Json>(result), Json::parse("[1,2,3]"));
}

// The caller's headers may carry credentials, so they follow a redirect within the origin and are
// dropped, Accept included, when another port makes it a different one.
TEST(SynchronousUrlRequest, ARedirectToAnotherOriginDropsTheCallersHeaders) {
  FakeCloudServer home;
  FakeCloudServer away;  // another origin: the same loopback host, another port
  home.set_file("/catalog/v2", R"({"where":"home"})", "application/json");
  away.set_file("/catalog/v2", R"({"where":"away"})", "application/json");
  home.script("GET", "/catalog/same", FakeCloudServer::Reply::redirect("/catalog/v2"));
  home.script("GET", "/catalog/away", FakeCloudServer::Reply::redirect(away.base_url() + "/catalog/v2"));
  home.script("GET", "/catalog/loop", FakeCloudServer::Reply::redirect("/catalog/loop"));
  const velquist::UrlHeaders headers{{"Authorization", "Bearer secret-1"}, {"Accept", "application/json"}};
  struct Case {
    const char* path;
    std::string where;  // the reply's "where", or the error's text
    // Null marks the case that must end in an error.
    FakeCloudServer* target;
    bool headers_kept;
  };
  const std::vector<Case> cases = {
      {"/catalog/same", "home", &home, true},
      {"/catalog/away", "away", &away, false},
      {"/catalog/loop", "too many redirects", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Both servers live through the whole table, so requests recorded by an earlier case would
    // spoil the count and the last request looked at below.
    home.clear_requests();
    away.clear_requests();
    const std::string url = home.base_url() + c.path;
    if (!c.target) {
      std::string e = error_of([&] { synchronous_url_request(url, headers, kGenerousTimeout); });
      EXPECT_NE(e.find(c.where), std::string::npos) << e;
      EXPECT_EQ(home.count(c.path), 11u) << "the first request and ten redirects";
      continue;
    }
    UrlResult result = synchronous_url_request(url, headers, kGenerousTimeout);
    ASSERT_TRUE(std::holds_alternative<Json>(result));
    EXPECT_EQ(std::get<Json>(result)["where"], c.where);
    const auto followed = c.target->requests();
    ASSERT_FALSE(followed.empty());
    // On the same origin `home` has recorded two requests, /catalog/same and then /catalog/v2; the
    // last is the one made after the redirect.
    const auto& last = followed.back();
    EXPECT_EQ(last.path, "/catalog/v2");
    EXPECT_EQ(last.header("Authorization"), c.headers_kept ? "Bearer secret-1" : "");
    EXPECT_EQ(last.header("Accept"), c.headers_kept ? "application/json" : "");
  }
}

}  // namespace
