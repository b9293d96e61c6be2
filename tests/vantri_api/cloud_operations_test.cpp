/*
 * Drives the cloud API client against a fake server on a real request path, then tests the JSON
 * converters and error texts on their own. The fixture registers the application with the server's
 * address, and each table row starts one operation whose recorder writes the callback's name and
 * data into an Outcome. The test waits until that Outcome is filled, then compares it, and in the
 * largest table also the request the server saw, with the row. Scripts, recorded requests and the
 * registration outlive a single call, so the loops and the fixture reset them. The later tests
 * need no fixture and check pure functions by table or by hand-made JSON.
 */
#include "vantri_api/requests.h"
#include "vantri_api/types/conversion.h"
#include "vantri_api/vantri_api.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace velquist;
using namespace velquist::vantri;
using velquist::test::FakeCloudServer;
using velquist::test::wait_until;

namespace cloud_operations_test {

// Upper limit for one reply, not a delay: the waits poll a condition and the test fails if it does
// not hold in time. It must stay well above the 0.2 inactivity limit used in the time-out test.
constexpr auto kReplyWait = std::chrono::seconds(10);
// One constant serves the client, the list of tokens the server accepts and the log search in
// TearDown, so the three cannot drift apart.
constexpr const char* kToken = FakeCloudServer::DEFAULT_TOKEN;

// Which callback fired and what it carried, in a form one table can compare.
struct Outcome {
  // An empty value means that no callback has run yet, so every recorder must store a non-empty
  // word here.
  std::string which;  // "success", "redirect", "failure", "error", "None"
  std::string detail;
  // Only the name of the callback counts. A callback that leaves detail empty still ends the wait,
  // as the row "creation without location" needs.
  bool done() const { return !which.empty(); }
};

// Fills only the first member of RequestCallbacks, the general one, which is told by its type
// argument whether it was a "failure" or an "error". The text comes from extract_api_error, whose
// own table is further down. Like the other recorders it keeps a reference, so the Outcome must
// live until the callback has run.
RequestCallbacks record_failure(Outcome& out) {
  return RequestCallbacks{[&out](const std::string& type, const VantriResult& results, const RequestContext&) {
                            out.which = type;
                            out.detail = VantriAPI::extract_api_error(results);
                          },
                          {},
                          {}};
}

// Packs a page into one string, items on this page, then the total, then the next address. Two of
// three events give "2/3 next <uri>", and the last page gives "1/3 next none".
auto record_page(Outcome& out) {
  return PageCallback([&out](const VantriPagedResponse& page) {
    out.which = "success";
    out.detail = std::to_string(page.size()) + "/" + std::to_string(page.total) + " next " + page.next_uri.value_or("none");
  });
}
// Joins the object type and the location, so a creation row checks both at once, for example
// "event <base>/api/v1/events/6".
auto record_redirect(Outcome& out) {
  return CreateCallback([&out](const VantriRedirect& r) {
    out.which = "redirect";
    out.detail = r.object_type + " " + r.location;
  });
}
// The result itself is ignored; what is checked is that the callback gets back the address that
// was updated.
auto record_update(Outcome& out) {
  return UpdateCallback([&out](const VantriResult&, const std::string& uri) {
    out.which = "success";
    out.detail = "updated " + uri;
  });
}
// A deletion hands its callback nothing but the address, so that is all there is to record.
auto record_delete(Outcome& out) {
  return DeleteCallback([&out](const std::string& uri) {
    out.which = "success";
    out.detail = "deleted " + uri;
  });
}
// T has to be written out at the call, because it cannot be deduced from a lambda passed as a
// std::function. The extractor is copied into the callback, since the temporary given by the row
// is gone by the time the reply arrives; only the Outcome is held by reference.
template <typename T>
ItemCallback<T> record_item(Outcome& out, std::function<std::string(const T&)> what) {
  return [&out, what](const T& record) {
    out.which = "success";
    out.detail = what(record);
  };
}

// Gives each test its own server, log capture and client. The members are built before SetUp runs,
// so the client exists before the application is registered; registration matters only when an
// operation is called.
class CloudOperationsTest : public ::testing::Test {
 protected:
  // Registering the server's own address is what sends operations without an explicit endpoint,
  // such as account.get, to the fake server. The token must be accepted as well, or the calls
  // would not be answered as the rows expect.
  void SetUp() override {
    register_vantri_application("app-1", "s3cret", server.base_url());
    server.accept_token(kToken);
    base = server.base_url();
  }
  // Runs after the body even when an ASSERT ended it early, so the global registration does not
  // leak into the next test and the log check covers failed tests too.
  void TearDown() override {
    unregister_vantri_application();
    // The token travels in the Authorization header of the requests, so logging the headers at
    // whatever level would be caught here.
    EXPECT_FALSE(log.contains_text(kToken)) << "the access token reached the log";
    EXPECT_FALSE(log.contains_text("s3cret")) << "the application secret reached the log";
  }

  // Trace is the lowest level, so the search in TearDown also sees the most detailed messages.
  // Being declared first, the capture is built before the server and the client and destroyed
  // after them.
  velquist::test::LogCapture log{spdlog::level::trace};
  FakeCloudServer server;
  std::string base;
  // The "Bearer" given here is the scheme that the first test expects in front of the token in the
  // Authorization header.
  VantriAPI api{VantriToken(kToken, "Bearer", 1)};
};

// Builds an event with the two keys the converter insists on, id and URI, plus a title made from
// the number: event_json(5, base) has the title "Round 5", which the events.get row expects.
Json event_json(int id, const std::string& base) {
  return Json{{"id", id}, {"URI", base + "/api/v1/events/" + std::to_string(id)}, {"title", "Round " + std::to_string(id)}};
}

// Every row goes through one loop that starts the operation, waits for its callback and then
// compares callback, request line, body and headers. To cover a new operation, add a row; the
// checks below need no change.
TEST_F(CloudOperationsTest, EveryResourceOperationSendsItsRequestAndCallsItsCallback) {
  struct Case {
    // Labels failures through SCOPED_TRACE and the wait message, as all rows share the same check
    // lines.
    std::string name;
    // Starts exactly one operation and returns at once; the Outcome passed in is filled later by
    // the callback.
    std::function<void(Outcome&)> start;
    // Used twice: as the expected verb and, together with path, as the key under which the reply
    // is scripted.
    std::string method;
    // Server-relative and without the query. For operations called with ids it also checks how the
    // address is built: ids 5 and 77 give /api/v1/events/5/devices/77/alertmessages.
    std::string path;
    // Compared as raw text, so the order of the parameters is part of the check. Filters may stand
    // on either side of the paging keys: events.list puts title last, presets.list puts type
    // first. A per_page of 150 is sent as 100, and a next-page address keeps its own query and
    // gets expand appended.
    std::string query;
    // Form-encoded text in which %5B and %5D are brackets and a plus is a space. Optional values
    // that are not given are left out, except that events.update without a venue sends an empty
    // venue_id, which clears it. Events send private as true or false, devices and presets as 1 or
    // 0. An avatar name without avatar data is not sent, as devices.update and the user update
    // show.
    std::string body;
    // When empty, the server answers from its own state: the events and upload slot set below, its
    // default user, or a 404 for an unknown path.
    std::optional<FakeCloudServer::Reply> reply;  // scripted for method and path
    // "failure" stands for a reply with an error status, such as 404 or 502. "error" stands for a
    // reply with an acceptable status that cannot be used, such as a 200 without a required key or
    // a redirect without a location.
    std::string which;
    // Whatever the recorder extracted, so the format depends on which recorder the row uses.
    std::string detail;
  };
  using R = FakeCloudServer::Reply;
  // Addresses are built from the server's base because operations on an existing item take its
  // full URI and call it directly.
  const std::string ev = base + "/api/v1/events/5";
  const std::string ed = base + "/api/v1/events/5/devices/77";
  const std::string dev = base + "/api/v1/devices/9";
  const std::string pre = base + "/api/v1/presets/12";
  // Three events feed the unscripted list rows. Asking for start 0 and two per page leaves one
  // over, hence "2/3" with a next address at start 2; following that address gives "1/3" and no
  // next one. Clearing the scripts in the loop leaves these events in place.
  server.set_events({event_json(1, base), event_json(2, base), event_json(3, base)});
  // The values come back in the two logfiles.new rows, the key and address in the first and the
  // event device id 33 in the second.
  server.set_upload_slot(base + "/upload/abc", "key-1", 33);

  // The lambdas capture the address strings above by reference, so the table must not outlive this
  // function. Several rows share a method and path with different replies, for example the three
  // on GET /api/v1/devices, which is why the loop scripts each reply just before its row starts.
  const std::vector<Case> cases = {
      {"account.get", [&](Outcome& o) { api.account.get(false, std::nullopt, record_item<VantriAccount>(o, [](const VantriAccount& a) { return a.username; }), record_failure(o)); },
       "GET", "/api/v1/account", "expand=False", "", {}, "success", "racer"},
      {"users.get expanded", [&](Outcome& o) { api.users.get(base + "/api/v1/users/42", true, std::string("1"), record_item<VantriUser>(o, [](const VantriUser& u) { return u.name; }), record_failure(o)); },
       "GET", "/api/v1/users/42", "expand=True&quiet=1", "", {}, "success", "Rae Cer"},
      {"events.list first page, per_page capped", [&](Outcome& o) { api.events.list(ListQuery{std::nullopt, true, std::nullopt, std::nullopt, 150}, std::string("Round"), record_page(o), record_failure(o)); },
       "GET", "/api/v1/events", "expand=True&per_page=100&title=Round", "", {}, "success", "3/3 next none"},
      {"events.list paged", [&](Outcome& o) { api.events.list(ListQuery{std::nullopt, true, std::nullopt, 0, 2}, std::nullopt, record_page(o), record_failure(o)); },
       "GET", "/api/v1/events", "expand=True&start=0&per_page=2", "", {}, "success", "2/3 next " + base + "/api/v1/events?start=2&per_page=2"},
      {"events.list next page keeps its query", [&](Outcome& o) { api.events.list(ListQuery{base + "/api/v1/events?start=2&per_page=2", true, std::nullopt, std::nullopt, std::nullopt}, std::nullopt, record_page(o), record_failure(o)); },
       "GET", "/api/v1/events", "start=2&per_page=2&expand=True", "", {}, "success", "1/3 next none"},
      {"events.get", [&](Outcome& o) { api.events.get(ev, ItemQuery{}, record_item<VantriEvent>(o, [](const VantriEvent& e) { return e.title.value_or("-"); }), record_failure(o)); },
       "GET", "/api/v1/events/5", "expand=True", "", R::json(200, Json{{"event", event_json(5, base)}}), "success", "Round 5"},
      {"events.create", [&](Outcome& o) { api.events.create(std::string("Club day"), std::string("2024-06-01T09:00:00Z"), std::string("2024-06-01T17:00:00Z"), std::nullopt, true, record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/events", "",
       "event%5Btitle%5D=Club+day&event%5Bstart_time%5D=2024-06-01T09%3A00%3A00Z&event%5Bend_time%5D=2024-06-01T17%3A00%3A00Z&event%5Bprivate%5D=true",
       R::redirect(base + "/api/v1/events/6"), "redirect", "event " + base + "/api/v1/events/6"},
      {"events.update clears the venue", [&](Outcome& o) { api.events.update(ev, std::string("Club"), std::nullopt, std::nullopt, std::nullopt, false, record_update(o), record_failure(o)); },
       "PUT", "/api/v1/events/5", "", "event%5Btitle%5D=Club&event%5Bvenue_id%5D=&event%5Bprivate%5D=false",
       R::json(200, Json::object()), "success", "updated " + ev},
      {"events.delete", [&](Outcome& o) { api.events.delete_(ev, record_delete(o), record_failure(o)); },
       "DELETE", "/api/v1/events/5", "", "", R::json(200, Json::object()), "success", "deleted " + ev},
      {"eventdevices.list by event id", [&](Outcome& o) { api.eventdevices.list(ListQuery{std::nullopt, true, std::nullopt, std::nullopt, 50}, Json(5), record_page(o), record_failure(o)); },
       "GET", "/api/v1/events/5/devices", "expand=True&per_page=50", "",
       R::json(200, Json{{"eventdevices", {{{"id", 77}, {"URI", ed}}}}, {"total", 1}}), "success", "1/1 next none"},
      {"livestreams", [&](Outcome& o) { make_livestreams_get(api.token(), ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/livestreams", "expand=True", "", R::json(200, Json{{"eventdevices", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"eventdevices.get", [&](Outcome& o) { api.eventdevices.get(ed, ItemQuery{}, record_item<VantriEventDevice>(o, [](const VantriEventDevice& d) { return d.name.value_or("-") + " " + std::to_string(d.channels.size()); }), record_failure(o)); },
       "GET", "/api/v1/events/5/devices/77", "expand=True", "", R::json(200, Json{{"eventdevice", {{"id", 77}, {"URI", ed}}}}), "success", "- 0"},
      {"eventdevices.create (lower-case location)", [&](Outcome& o) { api.eventdevices.create(Json(5), Json(9), std::string("Car 9"), std::string("9"), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/events/5/devices", "", "eventdevice%5Bdevice_id%5D=9&eventdevice%5Bname%5D=Car+9&eventdevice%5Bcomp_number%5D=9",
       R::redirect(ed, "location"), "redirect", "eventdevice " + ed},
      {"eventdevices.update", [&](Outcome& o) { api.eventdevices.update(ed, std::nullopt, std::string("Car 10"), std::nullopt, record_update(o), record_failure(o)); },
       "PUT", "/api/v1/events/5/devices/77", "", "eventdevice%5Bname%5D=Car+10", R::json(200, Json::object()), "success", "updated " + ed},
      {"eventdevices.delete", [&](Outcome& o) { api.eventdevices.delete_(ed, record_delete(o), record_failure(o)); },
       "DELETE", "/api/v1/events/5/devices/77", "", "", R::json(200, Json::object()), "success", "deleted " + ed},
      {"devices.list", [&](Outcome& o) { api.devices.list(ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/devices", "expand=True", "",
       R::json(200, Json{{"devices", {{{"id", 9}, {"URI", dev}, {"private", 1}}}}, {"total", 1}}), "success", "1/1 next none"},
      {"devices.get", [&](Outcome& o) { api.devices.get(dev, ItemQuery{}, record_item<VantriDevice>(o, [](const VantriDevice& d) { return d.is_private ? "private" : "public"; }), record_failure(o)); },
       "GET", "/api/v1/devices/9", "expand=True", "", R::json(200, Json{{"device", {{"id", 9}, {"URI", dev}, {"private", nullptr}}}}), "success", "public"},
      {"devices.create", [&](Outcome& o) { api.devices.create(std::string("Logger"), false, std::string("a.png"), std::string("QUJD"), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/devices", "", "device%5Bname%5D=Logger&device%5Bprivate%5D=0&device%5Bavatar_name%5D=a.png&device%5Bavatar_data%5D=QUJD",
       R::redirect(dev), "redirect", "device " + dev},
      {"devices.update", [&](Outcome& o) { api.devices.update(dev, std::nullopt, true, std::string("a.png"), std::nullopt, record_update(o), record_failure(o)); },
       "PUT", "/api/v1/devices/9", "", "device%5Bprivate%5D=1", R::json(200, Json::object()), "success", "updated " + dev},
      {"devices.delete", [&](Outcome& o) { api.devices.delete_(dev, record_delete(o), record_failure(o)); },
       "DELETE", "/api/v1/devices/9", "", "", R::json(200, Json::object()), "success", "deleted " + dev},
      {"presets.list", [&](Outcome& o) { api.presets.list(std::string("can"), std::nullopt, ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/presets", "type=can&expand=True", "", R::json(200, Json{{"presets", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"presets.list_my", [&](Outcome& o) { api.presets.list_my(std::string("analog"), std::string("oil temp"), ListQuery{std::nullopt, true, std::nullopt, std::nullopt, 20}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/users/me/presets", "type=analog&search=oil+temp&expand=True&per_page=20", "",
       R::json(200, Json{{"presets", {{{"id", 12}, {"URI", pre}, {"preset_data", "{\"a\": 1}"}}}}, {"total", 1}}), "success", "1/1 next none"},
      {"presets.get", [&](Outcome& o) { api.presets.get(pre, ItemQuery{}, record_item<VantriPreset>(o, [](const VantriPreset& p) { return p.preset_data.dump(); }), record_failure(o)); },
       "GET", "/api/v1/presets/12", "expand=True", "", R::json(200, Json{{"preset", {{"id", 12}, {"URI", pre}, {"preset_data", "{\"a\": 1}"}}}}), "success", "{\"a\":1}"},
      {"presets.create without preview", [&](Outcome& o) { api.presets.create(std::string("Oil"), std::string("n"), std::string("{}"), std::string("analog"), true, std::nullopt, std::nullopt, record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/presets", "", "preset%5Bname%5D=Oil&preset%5Bnotes%5D=n&preset%5Bpreset_data%5D=%7B%7D&preset%5Btype%5D=analog&preset%5Bprivate%5D=1",
       R::redirect(pre), "redirect", "preset " + pre},
      {"presets.update", [&](Outcome& o) { api.presets.update(pre, PresetUpdate{std::string("Oil 2"), std::nullopt, std::nullopt, false, std::nullopt, std::nullopt}, record_update(o), record_failure(o)); },
       "PUT", "/api/v1/presets/12", "", "preset%5Bname%5D=Oil+2&preset%5Bprivate%5D=0", R::json(200, Json::object()), "success", "updated " + pre},
      {"presets.delete", [&](Outcome& o) { api.presets.delete_(pre, record_delete(o), record_failure(o)); },
       "DELETE", "/api/v1/presets/12", "", "", R::json(200, Json::object()), "success", "deleted " + pre},
      {"ratings.create lower-cases the type", [&](Outcome& o) { api.ratings.create(std::string("Presets"), Json(12), Json(0), Json(1), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/presets/12/ratings", "", "rating%5Brating%5D=0&rating%5Breport%5D=1",
       R::redirect(pre + "/ratings/3"), "redirect", "rating " + pre + "/ratings/3"},
      {"logfiles.new without event", [&](Outcome& o) { api.logfiles.new_(Json(9), std::nullopt, record_item<VantriLogfile>(o, [](const VantriLogfile& f) { return f.file_key + " " + f.upload_url.value_or("-"); }), record_failure(o)); },
       "GET", "/api/v1/logfiles/new", "device_id=9", "", {}, "success", "key-1 " + base + "/upload/abc"},
      {"logfiles.new with event", [&](Outcome& o) { api.logfiles.new_(Json(9), Json(5), record_item<VantriLogfile>(o, [](const VantriLogfile& f) { return f.eventdevice_id.dump(); }), record_failure(o)); },
       "GET", "/api/v1/logfiles/new", "device_id=9&event_id=5", "", {}, "success", "33"},
      {"logfiles.create", [&](Outcome& o) { api.logfiles.create(std::string("key-1"), Json(33), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/logfiles", "", "logfile%5Bfile_key%5D=key-1&logfile%5Beventdevice_id%5D=33", {}, "redirect", "logfile " + base + "/api/v1/logfiles/1"},
      {"logfiles.list sends no quiet", [&](Outcome& o) { api.logfiles.list(ListQuery{std::nullopt, true, std::string("1"), 10, 10}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/logfiles", "expand=True&start=10&per_page=10", "", R::json(200, Json{{"logfiles", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"logfiles.get", [&](Outcome& o) { api.logfiles.get(base + "/api/v1/logfiles/1", ItemQuery{}, record_item<VantriLogfile>(o, [](const VantriLogfile& f) { return std::to_string(f.status); }), record_failure(o)); },
       "GET", "/api/v1/logfiles/1", "expand=True", "", R::json(200, Json{{"logfile", {{"file_key", "k"}, {"eventdevice_id", 33}, {"status", 3}}}}), "success", "3"},
      {"friendships.get", [&](Outcome& o) { api.friendships.get(base + "/api/v1/friendships/4", ItemQuery{}, record_item<VantriFriendship>(o, [](const VantriFriendship& f) { return f.friend_uri; }), record_failure(o)); },
       "GET", "/api/v1/friendships/4", "expand=True", "",
       R::json(200, Json{{"friendship", {{"id", 4}, {"user_id", 42}, {"user_uri", "u"}, {"friend_id", 43}, {"friend_uri", "f"}}}}), "success", "f"},
      {"friendships.list yields users", [&](Outcome& o) { api.friendships.list(base + "/api/v1/users/42/friendships", ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/users/42/friendships", "expand=True", "", R::json(200, Json{{"users", {server.default_user()}}, {"total", 1}}), "success", "1/1 next none"},
      {"friendships.create", [&](Outcome& o) { api.friendships.create(Json(43), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/friendships", "", "friendship%5Buser_id%5D=43", R::redirect(base + "/api/v1/friendships/5"), "redirect", "friendship " + base + "/api/v1/friendships/5"},
      {"friendships.delete", [&](Outcome& o) { api.friendships.delete_(base + "/api/v1/friendships/5", record_delete(o), record_failure(o)); },
       "DELETE", "/api/v1/friendships/5", "", "", R::json(200, Json::object()), "success", "deleted " + base + "/api/v1/friendships/5"},
      {"laps.get", [&](Outcome& o) { api.laps.get(base + "/api/v1/laps/8", ItemQuery{}, record_item<VantriLap>(o, [](const VantriLap& l) { return l.lap_time.dump(); }), record_failure(o)); },
       "GET", "/api/v1/laps/8", "expand=True", "",
       R::json(200, Json{{"lap", {{"URI", "l"}, {"raw_data_uri", "r"}, {"lap_number", 3}, {"end_time", "t"}, {"lap_time", 1.5}}}}), "success", "1.5"},
      {"laps.list", [&](Outcome& o) { api.laps.list(base + "/api/v1/laps", ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/laps", "expand=True", "", R::json(200, Json{{"laps", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"alertmessages.get", [&](Outcome& o) { api.alertmessages.get(base + "/api/v1/am/1", ItemQuery{}, record_item<VantriAlertMessage>(o, [](const VantriAlertMessage& m) { return m.message; }), record_failure(o)); },
       "GET", "/api/v1/am/1", "expand=True", "",
       R::json(200, Json{{"alertmessage", {{"id", 1}, {"URI", "a"}, {"send_time", "s"}, {"ack_time", nullptr}, {"message", "Box"}, {"priority", 1}, {"sender_id", 42}, {"eventdevice_uri", "e"}, {"device_uri", "d"}, {"user_uri", "u"}}}}),
       "success", "Box"},
      {"alertmessages.list by ids", [&](Outcome& o) { api.alertmessages.list(ListQuery{}, Json(5), Json(77), record_page(o), record_failure(o)); },
       "GET", "/api/v1/events/5/devices/77/alertmessages", "expand=True", "", R::json(200, Json{{"alertmessages", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"alertmessages.create", [&](Outcome& o) { api.alertmessages.create(Json(5), Json(77), std::string("Box this lap"), Json(2), record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/events/5/devices/77/alertmessages", "", "alertmessage%5Bmessage%5D=Box+this+lap&alertmessage%5Bpriority%5D=2",
       R::redirect(base + "/api/v1/am/2"), "redirect", "alertmessage " + base + "/api/v1/am/2"},
      {"venue get, expand False", [&](Outcome& o) { VantriVenuesAPI(api.token()).get(base + "/api/v1/venues/3", ItemQuery{false, {}}, record_item<VantriVenue>(o, [](const VantriVenue& v) { return v.name.value_or("-"); }), record_failure(o)); },
       "GET", "/api/v1/venues/3", "expand=False", "",
       R::json(200, Json{{"venue", {{"id", 3}, {"URI", "v"}, {"events_uri", "e"}, {"updated", "u"}, {"created", "c"}, {"name", "Ring"}}}}), "success", "Ring"},
      {"venues list", [&](Outcome& o) { make_venues_get(api.token(), base + "/api/v1/venues", ListQuery{std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/venues", "expand=False", "", R::json(200, Json{{"venues", Json::array()}, {"total", 0}}), "success", "0/0 next none"},
      {"user update", [&](Outcome& o) { make_user_update(api.token(), base + "/api/v1/users/42", [] { UserUpdate u; u.name = "Rae"; u.avatar_name = "a.png"; u.links = {"x", "y"}; return u; }(), record_update(o), record_failure(o)); },
       "PUT", "/api/v1/users/42", "", "user%5Bname%5D=Rae&user%5Blinks%5D%5B%5D=x&user%5Blinks%5D%5B%5D=y", R::json(200, Json::object()), "success", "updated " + base + "/api/v1/users/42"},
      // Failures.
      {"error status with errors", [&](Outcome& o) { api.events.get(base + "/api/v1/events/404", ItemQuery{}, record_item<VantriEvent>(o, [](const VantriEvent&) { return ""; }), record_failure(o)); },
       "GET", "/api/v1/events/404", "expand=True", "", {}, "failure", "path: not found"},
      {"HTML error page", [&](Outcome& o) { api.devices.list(ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/devices", "expand=True", "", R::html(502, "<html>Bad gateway</html>"), "failure", "<html>Bad gateway</html>"},
      {"2xx lacking a required key", [&](Outcome& o) { api.events.get(ev, ItemQuery{}, record_item<VantriEvent>(o, [](const VantriEvent&) { return ""; }), record_failure(o)); },
       "GET", "/api/v1/events/5", "expand=True", "", R::json(200, Json{{"event", {{"id", 5}}}}), "error", "Unknown error"},
      {"list reply without total", [&](Outcome& o) { api.devices.list(ListQuery{}, record_page(o), record_failure(o)); },
       "GET", "/api/v1/devices", "expand=True", "", R::json(200, Json{{"devices", Json::array()}}), "error", "Unknown error"},
      {"creation without location", [&](Outcome& o) { api.devices.create(std::string("L"), false, std::nullopt, std::nullopt, record_redirect(o), record_failure(o)); },
       "POST", "/api/v1/devices", "", "device%5Bname%5D=L&device%5Bprivate%5D=0", [] {
         // Built by hand because R::redirect takes a location, and this reply must have none. A
         // creation has nothing to hand to its redirect callback then, so the row expects "error".
         FakeCloudServer::Reply r;
         r.status = 302;
         r.body.clear();
         r.content_type.clear();
         return r;
       }(), "error", ""},
  };

  // The order matters: reset the server, script the reply, start the operation, wait, and only
  // then read what the server recorded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A script left over from an earlier row could answer a later one that expects the server's
    // own reply or a different script on the same path.
    server.clear_scripts();
    // Without this the count of one below would include the requests of earlier rows.
    server.clear_requests();
    if (c.reply) server.script(c.method, c.path, *c.reply);
    Outcome outcome;
    c.start(outcome);
    // Fatal on purpose: with no outcome there is nothing to compare, and the rows after it would
    // run with a request still open.
    ASSERT_TRUE(wait_until([&] { return outcome.done(); }, kReplyWait, c.name));
    EXPECT_EQ(outcome.which, c.which);
    EXPECT_EQ(outcome.detail, c.detail);
    auto reqs = server.requests();
    // Guards the indexing below and also shows that the client sent nothing extra. Had it followed
    // the redirect of a creation by itself, the server would have recorded a second request.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, c.method);
    EXPECT_EQ(reqs[0].path, c.path);
    EXPECT_EQ(reqs[0].query, c.query);
    EXPECT_EQ(reqs[0].body, c.body);
    // The three headers are the same for all rows, so a GET or DELETE without a body carries the
    // form content type too.
    EXPECT_EQ(reqs[0].header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  }
}

// Bad calls are reported by an exception at the call itself, not through a callback, which is why
// empty callbacks are enough here. The test then shows that none of them reached the server.
TEST_F(CloudOperationsTest, CallsWithoutEndpointOrIdsOrRegistrationStartNothing) {
  // With neither an endpoint in the query nor an event id there is no address to build.
  EXPECT_THROW(api.eventdevices.list(ListQuery{}, std::nullopt, PageCallback{}, RequestCallbacks{}), NoEndpointOrIdsProvided);
  // One id is not enough: the path needs both the event and the device, so event 5 alone is
  // refused.
  EXPECT_THROW(api.alertmessages.list(ListQuery{}, Json(5), std::nullopt, PageCallback{}, RequestCallbacks{}), NoEndpointOrIdsProvided);
  // The client object stays the same, which shows that the registration is looked up at each call
  // and not kept from construction.
  unregister_vantri_application();
  EXPECT_THROW(api.events.list(), VantriApplicationNotRegistered);
  EXPECT_THROW(api.logfiles.new_(Json(9)), VantriApplicationNotRegistered);
  // A later request is the marker: it reaches the server only after anything sent before it.
  register_vantri_application("app-1", "s3cret", server.base_url());
  Outcome marker;
  api.devices.list(ListQuery{}, record_page(marker), record_failure(marker));
  // Any outcome will do, success or failure, since both recorders write to the marker; what
  // matters is that its request has arrived.
  ASSERT_TRUE(wait_until([&] { return marker.done(); }, kReplyWait, "marker request"));
  // Four refused calls and one marker must leave exactly one request, and the path check shows
  // that it is the marker.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/v1/devices");
}

// Both ways of ending a request without an answer must reach on_error with a TransportError, told
// apart by its kind.
TEST_F(CloudOperationsTest, ASilentServiceTimesOutAndAnAbortedRequestEndsAsCancelled) {
  // Keeps the server from answering, so that neither request can finish normally. It has to last
  // until the abort has been reported, hence the release only at the end.
  server.hold();
  std::optional<TransportError> timed_out;
  RequestHandlers handlers;
  // std::get throws if the result holds another alternative, so a reply that did arrive would not
  // pass as a time-out.
  handlers.on_error = [&](const RequestHandle&, const VantriResult& r, RequestContext&) { timed_out = std::get<TransportError>(r); };
  RequestOptions quick;
  // Far below kReplyWait, so the request gives up long before the test does.
  quick.inactivity_timeout = 0.2;
  make_request(base + "/api/v1/account", "GET", handlers, std::nullopt, {}, Json::object(), std::nullopt, quick);
  ASSERT_TRUE(wait_until([&] { return timed_out.has_value(); }, kReplyWait, "time-out"));
  EXPECT_EQ(timed_out->kind, TransportError::Kind::Timeout);

  std::optional<TransportError> cancelled;
  // A separate variable is filled this time, so the earlier time-out cannot satisfy the second
  // wait.
  handlers.on_error = [&](const RequestHandle&, const VantriResult& r, RequestContext&) { cancelled = std::get<TransportError>(r); };
  // Started without the short limit, as a 0.2 time-out could otherwise end the request before the
  // abort does.
  auto handle = make_request(base + "/api/v1/account", "GET", handlers);
  // Aborts from a second thread to show that the handle may be used away from the thread that made
  // the request. The lambda holds its own copy of the handle, and join makes sure abort() has
  // returned before the wait begins.
  std::thread([handle] { handle->abort(); }).join();
  ASSERT_TRUE(wait_until([&] { return cancelled.has_value(); }, kReplyWait, "abort"));
  EXPECT_EQ(cancelled->kind, TransportError::Kind::Cancelled);
  server.release();
}

// Looks at redirects that meet no handler and at creations that get no redirect: such answers must
// still end in some callback, never in silence.
TEST_F(CloudOperationsTest, EveryAnswerReachesTheCallerSomeWay) {
  struct Case {
    const char* name;
    FakeCloudServer::Reply reply;  // scripted for the path
    std::string method;
    std::string path;
    std::function<void(Outcome&)> start;
    std::string which;
    // Zero means there is no handle to look at, because the row goes through an operation and not
    // through make_request.
    int status;  // of the handle, for the plain request
  };
  using R = FakeCloudServer::Reply;
  // Lives outside the lambda so that the loop can read the status once the callback has run.
  std::optional<RequestHandle> plain;
  auto plain_get = [&](Outcome& o) {
    // No redirect handler: the redirect is a failure with its status.
    RequestHandlers handlers;
    // Only success and failure are recorded. If the request ended in on_error instead, the Outcome
    // would stay empty and the wait would fail.
    handlers.on_success = [&o](const RequestHandle&, const VantriResult&, RequestContext&) { o.which = "success"; };
    handlers.on_failure = [&o](const RequestHandle&, const VantriResult&, RequestContext&) { o.which = "failure"; };
    // A plain request carries only the headers it is given, so the token is added here by hand;
    // the operations do this themselves.
    plain = make_request(base + "/api/v1/account", "GET", handlers, std::nullopt, get_json_header_token(api.token()));
  };
  // Shared by two rows, so the reply alone decides the result: a 201 with the event in its body is
  // an "error", a redirect with a location is a "redirect".
  auto create = [&](Outcome& o) {
    api.events.create(std::string("Club day"), std::string("2024-06-01T09:00:00Z"), std::string("2024-06-01T17:00:00Z"),
                      std::nullopt, false, record_redirect(o), record_failure(o));
  };
  const std::vector<Case> cases = {
      {"a redirect to a request without a redirect handler", R::redirect(base + "/elsewhere"), "GET", "/api/v1/account",
       plain_get, "failure", 302},
      {"a redirect to an operation without a redirect callback", R::redirect(base + "/elsewhere"), "GET", "/api/v1/account",
       [&](Outcome& o) { api.account.get(false, std::nullopt, record_item<VantriAccount>(o, [](const VantriAccount& a) { return a.username; }), record_failure(o)); },
       "failure", 0},
      {"a creation answered 201 without a redirect", R::json(201, Json{{"event", event_json(6, base)}}), "POST",
       "/api/v1/events", create, "error", 0},
      {"a creation answered with its redirect", R::redirect(base + "/api/v1/events/6"), "POST", "/api/v1/events", create,
       "redirect", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(c.method, c.path, c.reply);
    Outcome o;
    // Drops the handle of the previous row, so the status check cannot pass on an old one.
    plain.reset();
    c.start(o);
    ASSERT_TRUE(wait_until([&] { return o.done(); }, kReplyWait, std::string("outcome of ") + c.name));
    EXPECT_EQ(o.which, c.which) << o.detail;
    if (c.status) {
      // Fatal because the next line dereferences the handle.
      ASSERT_TRUE(plain);
      EXPECT_EQ((*plain)->status, c.status);
    }
    server.clear_scripts();
  }
}

TEST(CloudErrors, ExtractApiErrorTable) {
  struct Case {
    const char* name;
    // Can hold parsed JSON, raw bytes or a transport error, and the table has rows for all three.
    VantriResult results;
    std::string text;
  };
  // For JSON, each key under "errors" gives "key: text", joined by "; " in the order sent, so
  // title stays before start_time. Of a list only the first entry is used: "is too short" appears,
  // "is taken" does not. An empty list is written as [] and the number 42 as plain text. Raw bytes
  // are returned as text, with each invalid sequence replaced by one U+FFFD, even the three bytes
  // of an encoded surrogate. Of the transport errors listed, only a refused connection has its own
  // text.
  const std::vector<Case> cases = {
      {"list and plain text", Json::parse(R"({"errors": {"title": ["is too short", "is taken"], "start_time": "is invalid"}})"),
       "title: is too short; start_time: is invalid"},
      {"empty list", Json::parse(R"({"errors": {"base": []}})"), "base: []"},
      {"no errors", Json::parse(R"({"error": "invalid_grant"})"), "Unknown error"},
      {"errors not an object", Json::parse(R"({"errors": ["bad"]})"), "Unknown error"},
      {"empty errors object", Json::parse(R"({"errors": {}})"), "Unknown error"},
      {"number in list", Json::parse(R"({"errors": {"code": [42]}})"), "code: 42"},
      {"not an object", Json::parse(R"(["x"])"), "Unknown error"},
      {"html page", RawBytes{"<h1>Down</h1>"}, "<h1>Down</h1>"},
      {"bad UTF-8 replaced", RawBytes{"caf\xC3"}, "caf\xEF\xBF\xBD"},
      {"an encoded surrogate is one character", RawBytes{"a\xED\xA0\x80z"}, "a\xEF\xBF\xBDz"},
      {"refused", TransportError{TransportError::Kind::ConnectionRefused, 1, "refused"}, "Connection Refused"},
      {"host not found", TransportError{TransportError::Kind::HostNotFound, 3, "no such host"}, "Unknown error"},
      {"time-out", TransportError{TransportError::Kind::Timeout, 4, "slow"}, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(VantriAPI::extract_api_error(c.results), c.text) << c.name;
}

TEST(CloudErrors, NetworkErrorCodesAreClassified) {
  struct Case {
    QNetworkReply::NetworkError code;
    TransportError::Kind kind;
    bool network_failure;
  };
  // A time-out and a cancellation have kinds of their own but do not count as network failures;
  // only a refused connection and an unknown host do. Codes without a kind, such as a host closing
  // the connection, become Other.
  const Case cases[] = {
      {QNetworkReply::ConnectionRefusedError, TransportError::Kind::ConnectionRefused, true},
      {QNetworkReply::HostNotFoundError, TransportError::Kind::HostNotFound, true},
      {QNetworkReply::TimeoutError, TransportError::Kind::Timeout, false},
      {QNetworkReply::OperationCanceledError, TransportError::Kind::Cancelled, false},
      {QNetworkReply::RemoteHostClosedError, TransportError::Kind::Other, false},
  };
  for (const auto& c : cases) {
    // The classifier takes the Qt code as a plain int, the same number that TransportError
    // carries.
    auto kind = transport_error_kind(static_cast<int>(c.code));
    EXPECT_EQ(kind, c.kind) << c.code;
    EXPECT_EQ(is_network_failure(TransportError{kind, static_cast<int>(c.code), ""}), c.network_failure) << c.code;
  }
}

// Missing optional keys must stay recognisable as missing, while a missing required key must
// throw, so that an incomplete reply ends as an "error" and not as a half-filled record.
TEST(CloudRecords, ConvertersKeepWhatWasSentAndRequireTheirKeys) {
  // Optional keys.
  VantriEvent e = get_event_from_json(Json{{"id", 5}, {"URI", "u"}});
  EXPECT_EQ(e.event_id, 5);
  // Tests presence, not value: is_private is an optional too, so a stored false would fail here.
  EXPECT_FALSE(e.title || e.start_time || e.devices_uri || e.is_private || e.user_uri);
  // Ids of this kind are kept as Json, so absence shows as null and not as an empty optional.
  EXPECT_TRUE(e.venue_id.is_null());
  VantriEventDevice d = get_eventdevice_from_json(Json{{"id", 1}, {"URI", "u"}});
  // Missing channels become an empty array, not null; the eventdevices.get row above gets its size
  // of 0 this way.
  EXPECT_TRUE(d.channels.is_array() && d.channels.empty());
  EXPECT_FALSE(d.name);
  // "private": absent or null is false for a device; true and 1 mean the same everywhere.
  struct Flag {
    Json value;
    bool device;
    // A preset keeps "not sent" apart from false, which a device does not.
    std::optional<bool> preset;
  };
  // A null value gives false for the device and nullopt for the preset; the number 1 gives true
  // for both, just like a real true.
  const Flag flags[] = {{nullptr, false, std::nullopt}, {1, true, true}, {true, true, true}, {0, false, false}, {false, false, false}};
  for (const auto& f : flags) {
    Json dev{{"id", 9}, {"URI", "d"}};
    Json pre{{"id", 12}, {"URI", "p"}};
    // Null in the table means that the key is left out altogether. An explicit null is covered by
    // the devices.get row of the first test, which expects "public".
    if (!f.value.is_null()) {
      dev["private"] = f.value;
      pre["private"] = f.value;
    }
    EXPECT_EQ(get_device_from_json(dev).is_private, f.device) << f.value;
    EXPECT_EQ(get_preset_from_json(pre).is_private, f.preset) << f.value;
  }
  // Preset content as an object or as JSON text; created and updated each from their own key.
  VantriPreset p = get_preset_from_json(
      Json{{"id", 12}, {"URI", "p"}, {"preset_data", R"({"chans": [1]})"}, {"created", "2024-01-01"}, {"updated", "2024-02-02"}});
  // The text form has been parsed, so callers see an object whichever form the service sent.
  EXPECT_EQ(p.preset_data, Json::parse(R"({"chans": [1]})"));
  // The two dates differ so that reading both from one key, or swapping them, would show.
  EXPECT_EQ(p.created, "2024-01-01");
  EXPECT_EQ(p.updated, "2024-02-02");
  // Here the braces build an object whose "chans" is a one-element array, equal to the parsed text
  // above.
  EXPECT_EQ(get_preset_from_json(Json{{"id", 12}, {"URI", "p"}, {"preset_data", {{"chans", {1}}}}}).preset_data,
            Json::parse(R"({"chans": [1]})"));
  // A log file with only the upload slot's keys.
  VantriLogfile f = get_logfile_from_json(Json{{"upload_url", "http://127.0.0.1/u"}, {"file_key", "k"}, {"eventdevice_id", 3}, {"status", -1}});
  // The -1 in the reply must match the constant, as the status is stored as the number that was
  // sent.
  EXPECT_EQ(f.status, VantriLogfile::STATUS_NOT_QUEUED);
  EXPECT_FALSE(f.URI || f.event_title || f.created);
  EXPECT_TRUE(f.id.is_null());
  // Required keys.
  FakeCloudServer server;
  // The server is created only for its complete user record; no request is made.
  Json user = server.default_user();
  EXPECT_NO_THROW(get_user_from_json(user));
  // The record converted without an exception just before, so the missing permalink is the only
  // possible cause of the throw that follows.
  user.erase("permalink");
  EXPECT_THROW(get_user_from_json(user), VantriConversionError);
  EXPECT_THROW(get_event_from_json(Json{{"id", 5}}), VantriConversionError);
  // The status is what is missing here: the logfiles.get row above succeeds with these two keys
  // and a status.
  EXPECT_THROW(get_logfile_from_json(Json{{"file_key", "k"}, {"eventdevice_id", 3}}), VantriConversionError);
  EXPECT_THROW(get_friendship_from_json(Json{{"id", 1}}), VantriConversionError);
  EXPECT_THROW(get_alertmessage_from_json(Json{{"id", 1}, {"URI", "a"}}), VantriConversionError);
  // Neither value can be read off the constant's name, so both are pinned here. The std::string
  // makes this a comparison of text and not of pointers.
  EXPECT_EQ(std::string(VantriPreset::MAPPING_TYPE_SCRIPTING), "Script");
  EXPECT_EQ(std::string(VantriPreset::MAPPING_TYPE_VELQUIST_PRO), "LGX");
}

TEST(CloudRecords, PagesAndRedirects) {
  // The total of 7 is larger than the two events on purpose, to show that size() counts this page
  // and total is taken from the reply. A previous address is given but no next one, so the two
  // cannot be mixed up unnoticed.
  Json reply{{"events", {{{"id", 1}, {"URI", "a"}}, {{"id", 2}, {"URI", "b"}}}}, {"total", 7}, {"prevURI", "p"}};
  VantriPagedResponse page = get_paged_response_from_json(reply, "events");
  EXPECT_EQ(page.size(), 2u);
  EXPECT_EQ(page.total, 7);
  EXPECT_FALSE(page.next_uri);
  EXPECT_EQ(page.prev_uri, "p");
  // member() returns a variant of record lists, so the type must fit the key; asking for a key
  // that the page does not have throws std::out_of_range.
  EXPECT_EQ(std::get<std::vector<VantriEvent>>(page.member("events"))[1].uri, "b");
  EXPECT_THROW(page.member("devices"), std::out_of_range);
  EXPECT_EQ(page.items<VantriEvent>()[0].event_id, 1);
  // Both the total and the named list are required, and each is left out once. An empty list with
  // a total is fine, as several list rows above show.
  EXPECT_THROW(get_paged_response_from_json(Json{{"events", Json::array()}}, "events"), VantriConversionError);
  EXPECT_THROW(get_paged_response_from_json(Json{{"total", 0}}, "events"), VantriConversionError);

  // HTTP header names are case-insensitive, so both spellings must be found, also behind an
  // unrelated header.
  for (const char* name : {"location", "Location"}) {
    // The object type is the caller's word passed through, which is how one redirect callback can
    // tell what was created.
    VantriRedirect r = get_redirect_from_json({{"Server", "x"}, {name, "http://127.0.0.1/api/v1/events/6"}}, "event");
    EXPECT_EQ(r.location, "http://127.0.0.1/api/v1/events/6");
    EXPECT_EQ(r.object_type, "event");
  }
}

}  // namespace cloud_operations_test
