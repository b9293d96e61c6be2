// Text from outside on its real way into the log: a logger's line on the link's receive thread, cloud
// replies through the request layer and the login dialog, a telemetry line, a DBC file, and addresses a
// reply names. However long the text and wherever the secret sits in it, nothing crashes, no secret
// reaches the log, and no text from outside makes a log line of its own.
#include "api/lgxapi.h"
#include "config/dbc_file.h"
#include "presets/preset_manager.h"
#include "settings/velquist_user_prefs.h"
#include "telemetry/telemetry_connection.h"
#include "tracks/track_manager.h"
#include "util/http_client.h"
#include "vantri/login_dialog.h"
#include "vantri/vantri_uploader.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

#include "support/fake_cloud_server.h"
#include "support/fake_logger.h"
#include "support/fake_telemetry_server.h"
#include "support/http_server.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace velquist;
using velquist::test::FakeCloudServer;
using velquist::test::wait_until;

namespace outside_text_routes_test {

constexpr auto kWait = std::chrono::seconds(20);

struct Route {
  const char* name;
  // A line every run of the route logs; empty: the route logs nothing of the text.
  const char* marker;
  // Sends the text holding the secret on its way, and returns once it got there.
  std::function<void(const std::string& secret)> run;
};

// The link as the application runs it: the fake logger on a pseudo-terminal, the USB serial transport,
// the receive thread.
void logger_line(const std::string& line) {
  test::LiveLink link{test::FakeLogger()};
  std::atomic<int> received{0};
  const auto id = link.api->addListener("after", [&](const Json&, MessageSource*) { ++received; });
  link.fake.send_line(line);
  link.fake.send_line(R"({"after":1})");
  EXPECT_TRUE(wait_until([&] { return received == 1; }, kWait, "the line after the long one"));
  link.api->removeListener("after", id);
}

// A request's failure as the account load of the cloud client logs it (through describe).
void account_failure(FakeCloudServer& cloud, FakeCloudServer::Reply reply) {
  cloud.script("GET", "/api/v1/account", std::move(reply));
  bool done = false;
  auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1));
  api->init_connection([&](const vantri::VantriAccount&, const vantri::VantriUser&) { done = true; },
                       [&](const std::string&, const vantri::VantriResult&, const vantri::RequestContext&) { done = true; });
  EXPECT_TRUE(wait_until([&] { return done; }, kWait, "the account's answer"));
}

// A login as the login dialog sends it.
void login(FakeCloudServer& cloud, FakeCloudServer::Reply reply) {
  cloud.script("POST", "/oauth/token", std::move(reply));
  LoginDialog dialog;
  dialog.login(FakeCloudServer::DEFAULT_EMAIL, FakeCloudServer::DEFAULT_PASSWORD);
  EXPECT_TRUE(wait_until([&] { return !dialog.busy(); }, kWait, "the login's answer"));
}

void telemetry_line(const std::string& line) {
  test::FakeTelemetryServer server;
  ChannelMetaMap channels;
  ChannelMeta meta;
  meta.from_json(Json{{"nm", "Speed"}, {"sr", 10}});
  channels.set("Speed", meta);
  std::vector<Json> messages;
  auto connection = std::make_unique<TelemetryConnection>(
      "127.0.0.1", server.port(), "KEY-9", channels, nullptr,
      [](const std::string&, const std::optional<std::string>&, int) {},
      [&](const Json& message) { messages.push_back(message); }, std::make_shared<SampleQueue>(16),
      std::make_shared<BackfillQueue>(), 1);
  connection->start_connection();
  ASSERT_TRUE(server.wait_for([](const auto& lines) { return !lines.empty(); }, kWait));
  server.send(line + "\n");
  ASSERT_TRUE(server.send_line(Json{{"after", 1}}));
  EXPECT_TRUE(wait_until([&] { return !messages.empty(); }, kWait, "the line after the long one"));
  connection->close_connection();
}

TEST(OutsideTextRoutes, LongHostileTextsNeitherCrashNorLetTheSecretThrough) {
  FakeCloudServer cloud;
  vantri::register_vantri_application("app", "app-secret", cloud.base_url());
  QTemporaryDir dir;
  const std::string filler(100 * 1024, 'A');
  const Route routes[] = {
      {"a logger's 200 KB line the receive thread cannot use", "LGXAPI: 1 received line was JSON but no object",
       [&](const std::string& secret) { logger_line(R"([{"pass": ")" + secret + filler + filler + R"("}])"); }},
      {"a 100 KB refusal of the login", "LoginScreen: Login failed failure",
       [&](const std::string& secret) {
         login(cloud, FakeCloudServer::Reply::json(401, Json{{"error", "invalid_grant"}, {"password", secret + filler}}));
       }},
      {"a login reply that is no token, with the tokens", "LoginScreen: Login failed error",
       [&](const std::string& secret) {
         login(cloud, FakeCloudServer::Reply::json(
                          200, Json{{"access_token", secret}, {"refresh_token", secret + "-r"}, {"token_type", "Bearer"}}));
       }},
      {"a 100 KB JSON failure with a form in it", "VantriAPI: Failed to load account",
       [&](const std::string& secret) {
         account_failure(cloud, FakeCloudServer::Reply::json(
                                    500, Json{{"echo", "grant_type=password&refresh_token=" + secret + filler + "&x=1"}}));
       }},
      {"a 100 KB HTML page echoing a form", "VantriAPI: Failed to load account",
       [&](const std::string& secret) {
         account_failure(cloud, FakeCloudServer::Reply::html(
                                    502, "<html><p>token=" + secret + filler + "</p><p>a=b</p></html>"));
       }},
      {"a 1 MiB telemetry line that does not parse", "TelemetryConnection: cannot parse",
       [&](const std::string& secret) {
         telemetry_line(R"({"deviceId": ")" + secret + std::string(MAX_TELEMETRY_LINE - 64, 'A'));
       }},
      {"a DBC file whose message line has a 50,000-character tail", "",
       [&](const std::string& secret) {
         const std::string path = dir.filePath("long.dbc").toStdString();
         std::ofstream(path, std::ios::binary) << "BO_ 1520 Engine: 8 " << secret << std::string(50000, 'E') << "\n"
                                               << " SG_ Rpm : 0|16@1+ (1,0) [0|8000] \"rpm\" " << std::string(50000, 'R')
                                               << "\n";
         EXPECT_EQ(CANMappingConverter::convert_dbc(path)["chans"].size(), 1u);
       }},
  };
  int n = 0;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    const std::string secret = "S3CR3T-" + std::to_string(++n) + "-";
    test::LogCapture log(spdlog::level::trace);
    route.run(secret);
    if (*route.marker) {
      EXPECT_EQ(log.count_containing(route.marker), 1u);
    }
    EXPECT_EQ(log.count_containing(secret), 0u) << "the secret reached the log";
  }
  vantri::unregister_vantri_application();
}

// Why a text from outside is no JSON, wherever it is logged or shown: a logger's configuration reply glued to
// the next line by a reset, and files and lines that end the same way. The parser stopped at the password, and
// its own message quotes what it read last; the program tells the kind of fault and the byte only.
TEST(OutsideTextRoutes, WhyATextIsNoJsonNamesNoSecretItRead) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const auto glued = [](const std::string& secret) { return R"({"wifiCfg":{"client":{"password":")" + secret + R"(" x)"; };
  struct ParseRoute {
    const char* name;
    const char* marker;  // the line that tells why
    std::string secret;
    bool names_byte;  // the parser knows where it stopped
    // Sends the text on its way; returns what the user is shown of it, if anything.
    std::function<std::string(const std::string& secret)> run;
  };
  const ParseRoute routes[] = {
      {"a logger's line", "not JSON and went to no listener", "S3CR3T-LINE", true,
       [&](const std::string& secret) {
         logger_line(glued(secret));
         return std::string();
       }},
      {"a telemetry line with a number too large", "TelemetryConnection: cannot parse", "7e4242424242", false,
       [&](const std::string& secret) {
         telemetry_line(R"({"deviceId":)" + secret + "}");
         return std::string();
       }},
      {"a preset file", "PresetManager: failed to read preset file", "S3CR3T-PRESET", true,
       [&](const std::string& secret) {
         const std::filesystem::path presets = std::filesystem::path(folder) / "presets";
         std::filesystem::create_directories(presets);
         std::ofstream(presets / "1.json", std::ios::binary) << R"({"id":1,"name":"A","mapping":)" << glued(secret);
         PresetManagerOptions options;
         options.default_archive = "/nonexistent.zip";
         PresetManager presets_catalogue(folder, folder, options);
         std::string shown;
         presets_catalogue.init({}, {}, [&](const std::string& error) { shown = error; });
         presets_catalogue.wait_idle();
         EXPECT_FALSE(shown.empty());
         return shown;
       }},
      {"a track file", "TrackManager: failed to read track file", "S3CR3T-TRACK", true,
       [&](const std::string& secret) {
         TrackManager tracks(folder, folder);
         std::ofstream(tracks.tracks_user_dir() / "x.json", std::ios::binary) << R"({"id":"x","name":")" << secret
                                                                               << R"(" x)";
         tracks.load_tracks();
         return std::string();
       }},
      {"the preferences file", "Error loading preferences", "S3CR3T-PREFS", true,
       [&](const std::string& secret) {
         std::ofstream(std::filesystem::path(folder) / "prefs.json", std::ios::binary)
             << R"({"general_prefs":{"preferences":{"wifi_password":")" << secret << R"(" x)";
         test::LogCapture seen(spdlog::level::warn);
         auto prefs = VelquistUserPrefs::create_instance(folder, folder);
         EXPECT_TRUE(wait_until([&] { return seen.contains_text("Error loading preferences"); }, kWait, "the load"));
         EXPECT_TRUE(wait_until([&] { return prefs->first_load_finished(); }, kWait, "the first load"));
         return std::string();
       }},
  };
  for (const ParseRoute& route : routes) {
    SCOPED_TRACE(route.name);
    test::LogCapture log(spdlog::level::trace);
    const std::string shown = route.run(route.secret);
    std::size_t marked = 0;
    for (const auto& line : log.lines()) {
      if (line.text.find(route.marker) == std::string::npos) continue;
      ++marked;
      EXPECT_EQ(line.text.find("at byte ") != std::string::npos, route.names_byte) << line.text;
    }
    EXPECT_EQ(marked, 1u);
    EXPECT_EQ(log.count_containing(route.secret), 0u) << "the secret reached the log";
    EXPECT_EQ(shown.find(route.secret), std::string::npos) << shown;
  }
}

// Addresses that replies name, with a line break and a forged log line in them.
TEST(OutsideTextRoutes, AnAddressWithALineBreakIsLoggedAsOneEscapedLine) {
  FakeCloudServer cloud;
  QTemporaryDir data;
  QTemporaryDir base;
  const std::string forged = "[12:00:00.000] [error] forged";
  const std::string uri = "http://localhost:1/next\r\n" + forged;
  const Route routes[] = {
      {"a request with credentials to an address of a reply", "VantriAPI: not sending",
       [&](const std::string& address) {
         bool failed = false;
         vantri::RequestHandlers handlers;
         handlers.on_error = [&](const vantri::RequestHandle&, const vantri::VantriResult&, vantri::RequestContext&) {
           failed = true;
         };
         vantri::make_request(address, "GET", handlers, std::nullopt, {{"Authorization", "Bearer t"}});
         EXPECT_TRUE(wait_until([&] { return failed; }, kWait, "the refusal"));
       }},
      {"the next page of the track catalogue", "TrackManager: not following the next page",
       [&](const std::string& address) {
         TrackManagerOptions options;
         options.list_url = cloud.base_url() + "/api/v1/venues";
         TrackManager tracks(data.path().toStdString(), base.path().toStdString(), options);
         cloud.script("GET", "/api/v1/venues",
                      FakeCloudServer::Reply::json(200, Json{{"total", 1}, {"venues", Json::array()}, {"nextURI", address}}));
         tracks.fetch_venue_list();
       }},
      {"the next page of the preset catalogue", "PresetManager: not following the next page",
       [&](const std::string& address) {
         PresetManagerOptions options;
         options.list_url = cloud.base_url() + "/api/v1/mappings";
         PresetManager presets(data.path().toStdString(), base.path().toStdString(), options);
         cloud.script("GET", "/api/v1/mappings",
                      FakeCloudServer::Reply::json(200, Json{{"total", 1}, {"mappings", Json::array()}, {"nextURI", address}}));
         presets.refresh({}, {}, {});
         presets.wait_idle();
       }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    test::LogCapture log(spdlog::level::trace);
    route.run(uri);
    const auto lines = log.lines();
    int shown = 0;
    for (const auto& line : lines) {
      EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << line.text;
      if (line.text.find(route.marker) == std::string::npos) continue;
      ++shown;
      EXPECT_NE(line.text.find("http://localhost:1/next\\r\\n" + forged), std::string::npos) << line.text;
    }
    EXPECT_EQ(shown, 1);
  }
}

// The HTTP library's own error text may quote a proxy address with its login. It reaches the log and the
// screens that show a failure with the login left out. The proxy cannot be read, so nothing is sent;
// "velquist.localhost" names this machine, which the library knows without asking anyone, and is not
// exempted from the proxy as 127.0.0.1 is here.
TEST(OutsideTextRoutes, AProxyLoginInTheHttpLibrarysErrorReachesNeitherLogNorScreen) {
  FakeCloudServer cloud;
  test::HttpServer sink;
  QTemporaryDir data;
  QTemporaryDir base;
  QTemporaryDir temp;
  test::ScopedEnv env;
  env.set("http_proxy", "http://user:PASSWORD@[::1");
  env.set("no_proxy", "127.0.0.1");
  const std::string away = "http://velquist.localhost:" + std::to_string(sink.port());
  struct ErrorRoute {
    const char* name;
    // Runs the route and returns the text it shows.
    std::function<std::string()> run;
  };
  const ErrorRoute routes[] = {
      {"a request's failure", [&] {
         http::Request request;
         request.url = away + "/x";
         return http::perform(std::move(request), http::Limits{}).error;
       }},
      {"the preset catalogue's refresh, failing on a preview", [&] {
         Json item{{"id", 1}, {"name", "P"}, {"mapping", Json::object()}, {"mapping_type", "analog"}, {"updated", "u1"},
                   {"image_url", away + "/1.png"}};
         cloud.set_mappings({item});
         PresetManagerOptions options;
         options.list_url = cloud.base_url() + "/api/v1/mappings";
         options.default_archive = "/nonexistent.zip";
         PresetManager presets(data.path().toStdString(), base.path().toStdString(), options);
         std::string shown;
         presets.refresh({}, {}, [&](const std::string& error) { shown = error; });
         presets.wait_idle();
         return shown;
       }},
      {"an upload's transfer", [&] {
         vantri::register_vantri_application("app", "app-secret", cloud.base_url());
         cloud.accept_token(FakeCloudServer::DEFAULT_TOKEN);
         cloud.set_upload_slot(away + "/bucket/a?signature=s", "key-1", 33);
         vantri::VantriUploader::options().temp_dir = temp.path().toStdString();
         auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken(FakeCloudServer::DEFAULT_TOKEN, "Bearer", 1));
         std::mutex mutex;
         std::string shown;
         std::atomic<bool> failed{false};
         vantri::VantriUploader::upload_logfile(
             api, Json(5), Json(9), 12,
             [](std::int64_t, std::ostream& out, const std::function<bool(int)>&) { out << "\"Interval\"|\"ms\"|0|0|50|0\n"; },
             [&](std::optional<int>, const std::string& status, const std::string& message) {
               if (status == "failure") {
                 std::lock_guard lock(mutex);
                 shown = message;
                 failed = true;
               }
               return false;
             });
         EXPECT_TRUE(wait_until([&] { return failed.load(); }, kWait, "the upload's failure"));
         EXPECT_TRUE(vantri::VantriUploader::wait_idle(10));
         vantri::VantriUploader::options() = vantri::UploaderOptions{};
         vantri::unregister_vantri_application();
         std::lock_guard lock(mutex);
         return shown;
       }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    test::LogCapture log(spdlog::level::trace);
    const std::string shown = route.run();
    EXPECT_NE(shown.find("proxy"), std::string::npos) << "the proxy's failure: " << shown;
    EXPECT_EQ(shown.find("PASSWORD"), std::string::npos) << shown;
    EXPECT_EQ(log.count_containing("PASSWORD"), 0u);
  }
  EXPECT_TRUE(sink.requests().empty());
}

}  // namespace outside_text_routes_test
