// The HTTP client against replies that break HTTP's rules and through a proxy, over real HTTP on loopback.
#include "util/http_client.h"
#include "util/url_request.h"

#include "support/connect_proxy.h"
#include "support/fake_cloud_server.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

using namespace velquist;
using velquist::test::ConnectProxy;
using velquist::test::FakeCloudServer;
using velquist::test::LocalHttpServer;

namespace http_client_test {

std::string gzip_of(const std::string& text) {
  const QByteArray gz = LocalHttpServer::gzip(QByteArray::fromStdString(text));
  return gz.toStdString();
}

std::string with_length(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HttpClient, AReplyThatBreaksHttpsFramingIsAFailureNeverAWrongBody) {
  FakeCloudServer server;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string gz = gzip_of(std::string(4000, 'v'));
  // The library's own refusals may name their cause as it likes: any failure will do there.
  const std::optional<http::Failure> any;
  struct Case {
    const char* name;
    std::string raw;
    std::optional<http::Failure> failure;  // None: a success with an empty body
    const char* error = "";                // a part of the failure's text
  };
  const std::vector<Case> cases = {
      {"two different lengths, the body as long as the first", ok + "Content-Length: 5\r\nContent-Length: 10\r\n\r\nhello",
       http::Failure::Protocol},
      {"two different lengths, the body as long as the second", ok + "Content-Length: 10\r\nContent-Length: 5\r\n\r\nhello",
       http::Failure::Protocol},
      {"a status of seven digits", "HTTP/1.1 2000000 OK\r\nContent-Length: 5\r\n\r\nhello", any},
      {"a chunk size in C's hexadecimal notation", chunked + "0x5\r\nhello\r\n0\r\n\r\n", any},
      {"a chunk size with a sign", chunked + "+5\r\nhello\r\n0\r\n\r\n", any},
      {"a transfer coding besides chunked", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" +
                                                 (std::to_string(gz.size()) + "\r\n" + gz + "\r\n0\r\n\r\n"),
       http::Failure::Protocol},
      {"a second Transfer-Encoding header after chunked",
       ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" +
           (std::to_string(gz.size()) + "\r\n" + gz + "\r\n0\r\n\r\n"),
       http::Failure::Protocol},
      {"a head above 64 KiB that arrives whole", with_length(ok + "X-Filler: " + std::string(70 * 1024, 'f') + "\r\n", "hello"),
       http::Failure::Protocol, "the reply's header is too large"},
      {"one header line above the library's own limit",
       with_length(ok + "X-Filler: " + std::string(200 * 1024, 'f') + "\r\n", "hello"), http::Failure::Protocol,
       "the reply's header is too large"},
      // Only gzip is decoded here: another content coding would hand on a body still encoded.
      {"a body coded br", with_length(ok + "Content-Encoding: br\r\n", "hello"), http::Failure::Protocol,
       "content coding"},
      {"a body coded deflate", with_length(ok + "Content-Encoding: deflate\r\n", "hello"), http::Failure::Protocol},
      {"a body of a coding no one knows", with_length(ok + "Content-Encoding: velquist-pack\r\n", "hello"),
       http::Failure::Protocol},
      {"a body gzipped twice", with_length(ok + "Content-Encoding: gzip, gzip\r\n", gzip_of(gz)), http::Failure::Protocol},
      {"a gzip body said again in a second header", with_length(ok + "Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n", gz),
       http::Failure::Protocol},
      {"a gzip body cut short", with_length(ok + "Content-Encoding: gzip\r\n", gz.substr(0, gz.size() - 8)),
       http::Failure::Protocol},
      {"a gzip body that decodes past the limit",
       with_length(ok + "Content-Encoding: gzip\r\n", gzip_of(std::string(2 * 1024 * 1024, 'z'))), http::Failure::TooLarge},
      // No body is no gzip stream: nothing to decode.
      {"an empty body said to be gzip", with_length(ok + "Content-Encoding: gzip\r\n", ""), http::Failure::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCloudServer::Reply reply;
    reply.raw = c.raw;
    server.script("GET", "/framing", reply);
    http::Request request;
    request.url = server.base_url() + "/framing";
    http::Limits limits;
    limits.inactivity_timeout = 10;
    limits.max_body = 1024 * 1024;
    const http::Reply r = http::perform(std::move(request), limits);
    if (c.failure) {
      EXPECT_EQ(r.failure, *c.failure) << r.error;
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    } else {
      EXPECT_NE(r.failure, http::Failure::None) << "status " << r.status;
    }
    EXPECT_EQ(r.body, QByteArray()) << "a body handed on";
    EXPECT_EQ(r.status, c.failure == http::Failure::None ? 200 : 0);
  }
  // "identity" is no coding at all.
  FakeCloudServer::Reply identity;
  identity.raw = with_length(ok + "Content-Encoding: identity\r\n", "hello");
  server.script("GET", "/framing", identity);
  http::Request request;
  request.url = server.base_url() + "/framing";
  const http::Reply r = http::perform(std::move(request), http::Limits{});
  EXPECT_EQ(r.failure, http::Failure::None) << r.error;
  EXPECT_EQ(r.body, QByteArray("hello"));
}

// An address a reply names may hold a space: it goes out percent-encoded, never refused.
TEST(HttpClient, AnAddressWithASpaceGoesOutEncoded) {
  FakeCloudServer server;
  FakeCloudServer::Reply reply;
  reply.body = "found";
  server.script("GET", "/next%20page", reply);
  http::Request request;
  request.url = server.base_url() + "/next page";
  const http::Reply r = http::perform(std::move(request), http::Limits{});
  EXPECT_EQ(r.failure, http::Failure::None) << r.error;
  EXPECT_EQ(r.body, QByteArray("found"));
}

// A proxy from the environment carries requests to any address but this machine's, unless no_proxy names
// it: "velquist.localhost" names this machine to the library, yet is no loopback address of the program's
// own, so it stands for an address beyond here.
TEST(HttpClient, ProxiesComeFromTheEnvironment) {
  LocalHttpServer server;
  LocalHttpServer::Reply reply;
  reply.headers.push_back({"Content-Type", "application/json"});
  reply.body = R"({"ok":true})";
  server.route("/catalog", reply);
  ConnectProxy proxy;
  velquist::test::ScopedEnv env;
  env.set("http_proxy", proxy.url().c_str());
  const std::string url = "http://velquist.localhost:" + std::to_string(server.port()) + "/catalog";
  struct Case {
    const char* no_proxy;
    bool through_proxy;
  };
  const std::vector<Case> cases = {{nullptr, true}, {"velquist.localhost", false}, {"example.test,velquist.localhost", false},
                                   {"example.test", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no_proxy ? c.no_proxy : "no no_proxy");
    env.set("no_proxy", c.no_proxy);
    const std::size_t before = proxy.forwarded().size();
    const std::size_t served = server.requests().size();
    const UrlResult result = synchronous_url_request(url, {}, 5.0);
    ASSERT_TRUE(std::holds_alternative<Json>(result));
    EXPECT_EQ(std::get<Json>(result)["ok"], true);
    EXPECT_EQ(server.requests().size(), served + 1);
    const auto forwarded = proxy.forwarded();
    ASSERT_EQ(forwarded.size(), before + (c.through_proxy ? 1 : 0));
    if (c.through_proxy) {
      EXPECT_EQ(forwarded.back().rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << forwarded.back();
    }
  }
  // An https address goes through a tunnel, whose far end the certificate then names or not.
  LocalHttpServer tls(/*tls=*/true);
  env.set("no_proxy", nullptr);
  env.set("https_proxy", proxy.url().c_str());
  http::Request request;
  request.url = "https://velquist.localhost:" + std::to_string(tls.port()) + "/catalog";
  request.ca_file = LocalHttpServer::tls_certificate_file();
  const http::Reply r = http::perform(std::move(request), http::Limits{});
  EXPECT_EQ(r.failure, http::Failure::Tls) << "the loopback certificate names 127.0.0.1 only: " << r.error;
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"velquist.localhost:" + std::to_string(tls.port())});
}

// A proxy written with its login, with or without a scheme, that the library cannot read or use: the failure
// (which reaches logs and screens) never shows the login. The address is of this machine to the library
// but not to the program, so the proxy applies; the setting fails before anything is sent.
TEST(HttpClient, AProxySettingsLoginNeverShowsInAFailure) {
  struct Case {
    const char* variable;
    const char* value;
    const char* scheme;
    const char* error;  // a part of the failure's text
  };
  const Case cases[] = {
      {"https_proxy", "puser:S3CRETPW@[::1", "https", "the proxy setting (https_proxy) is not a valid address"},
      {"HTTPS_PROXY", "puser:S3CRETPW@proxy.localhost:80a", "https", "the proxy setting (HTTPS_PROXY) is not a valid address"},
      {"http_proxy", "http://puser:S3CRETPW@[::1", "http", "the proxy setting (http_proxy) is not a valid address"},
      {"all_proxy", "puser:S3CRETPW@[::1", "http", "the proxy setting (all_proxy) is not a valid address"},
      {"https_proxy", "socks9://puser:S3CRETPW@proxy.localhost:1080", "https", "socks9://proxy.localhost:1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    velquist::test::ScopedEnv env;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      env.set(name, nullptr);
    }
    env.set(c.variable, c.value);
    http::Request request;
    request.url = std::string(c.scheme) + "://velquist.localhost:9/catalog";
    const http::Reply r = http::perform(std::move(request), http::Limits{});
    EXPECT_NE(r.failure, http::Failure::None);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("S3CRETPW"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("puser"), std::string::npos) << r.error;
  }
}

// The service may be on this machine over plain http, as its requests then stay here; a proxy would carry
// them, token and all, elsewhere (and reach its own machine by that address), so none is used for it.
TEST(HttpClient, AnAddressOfThisMachineNeverGoesThroughAProxy) {
  FakeCloudServer server;
  FakeCloudServer::Reply ok;
  ok.body = R"({"ok":true})";
  server.script("GET", "/api/v1/account", ok);
  LocalHttpServer tls(/*tls=*/true);
  tls.route("/api/v1/account", LocalHttpServer::Reply{});
  ConnectProxy proxy;
  velquist::test::ScopedEnv env;
  env.set("http_proxy", proxy.url().c_str());
  env.set("https_proxy", proxy.url().c_str());
  const std::string port = std::to_string(server.port());
  for (const std::string& url : {"http://127.0.0.1:" + port, "http://localhost:" + port, tls.url("")}) {
    SCOPED_TRACE(url);
    http::Request request;
    request.url = url + "/api/v1/account";
    request.headers = {{"Authorization", "Bearer tok-3f9a1c"}};
    request.ca_file = LocalHttpServer::tls_certificate_file();
    const http::Reply r = http::perform(std::move(request), http::Limits{});
    EXPECT_EQ(r.failure, http::Failure::None) << r.error;
    EXPECT_EQ(r.status, 200);
  }
  EXPECT_TRUE(proxy.forwarded().empty()) << proxy.forwarded().front();
  EXPECT_TRUE(proxy.tunnels().empty());
  ASSERT_EQ(server.requests().size(), 2u);
  for (const auto& request : server.requests()) EXPECT_EQ(request.header("Authorization"), "Bearer tok-3f9a1c");
  EXPECT_EQ(tls.requests().size(), 1u);
}

// Exchanges share connections, whichever thread asks: a catalogue walk of many pages, its records and
// their pictures open one connection to the service, not one (and one TLS handshake) each. A connection
// serves its own host only, so a request's credentials never go to another.
TEST(HttpClient, ExchangesShareConnectionsAndEachServesItsOwnHost) {
  FakeCloudServer home;
  FakeCloudServer away;
  for (FakeCloudServer* server : {&home, &away}) {
    server->keep_alive(true);
    server->set_file("/page", R"({"ok":true})", "application/json");
  }
  auto get = [](const std::string& url, http::Headers headers) {
    http::Request request;
    request.url = url;
    request.headers = std::move(headers);
    const http::Reply r = http::perform(std::move(request), http::Limits{});
    EXPECT_EQ(r.failure, http::Failure::None) << r.error;
    EXPECT_EQ(r.status, 200);
  };
  const http::Headers token{{"Authorization", "Bearer tok-3f9a1c"}};
  get(home.base_url() + "/page", token);
  get(away.base_url() + "/page", {});
  std::thread([&] { get(home.base_url() + "/page", token); }).join();
  get(away.base_url() + "/page", {});
  std::atomic<bool> started_done{false};
  http::Request request;
  request.url = home.base_url() + "/page";
  request.headers = token;
  auto transfer = http::start(std::move(request), http::Limits{}, {}, [&](const http::Reply& r) {
    EXPECT_EQ(r.status, 200) << r.error;
    started_done = true;
  });
  ASSERT_TRUE(velquist::test::wait_until([&] { return started_done.load(); }, std::chrono::seconds(10), "the started exchange"));

  EXPECT_EQ(home.connections(), 1u);
  EXPECT_EQ(away.connections(), 1u);
  ASSERT_EQ(home.requests().size(), 3u);
  ASSERT_EQ(away.requests().size(), 2u);
  for (const auto& r : away.requests()) EXPECT_EQ(r.header("Authorization"), "");
}

}  // namespace http_client_test
