#pragma once
// A fake of the cloud service's REST interface on loopback (127.0.0.1, an ephemeral port by default),
// running on a thread of its own. It serves the password login (POST /oauth/token), the account
// (GET /api/v1/account), user records (GET /api/v1/users/<id>), events with their entered devices, the
// user's registered devices, the log-file upload
// slot and registration, the public mappings list with single mappings and preview images, the public
// venue catalogue with single venues, and any reply a test scripts for a method and path (redirects with
// Location, 4xx bodies, HTML error pages). It can refuse connections, answer every request with an error status, drop connections without an answer, or
// hold answers back.
#include "util/json.h"

#include <QtGlobal>

#include <chrono>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

class FakeCloudServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string query;  // without the "?"
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Header value by name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
    // The decoded form fields of the body (of the query for a GET).
    std::map<std::string, std::string> form() const;
  };

  // The default login: this e-mail address and password get DEFAULT_TOKEN.
  static constexpr const char* DEFAULT_EMAIL = "racer@example.com";
  static constexpr const char* DEFAULT_PASSWORD = "pit lane & pizza";
  static constexpr const char* DEFAULT_TOKEN = "tok-3f9a1c";
  static constexpr long long DEFAULT_CREATED_AT = 1718000000;

  explicit FakeCloudServer(quint16 port = 0);
  ~FakeCloudServer();
  FakeCloudServer(const FakeCloudServer&) = delete;
  FakeCloudServer& operator=(const FakeCloudServer&) = delete;

  quint16 port() const;
  std::string base_url() const;  // "http://127.0.0.1:<port>"

  // The application credentials the login must carry ("Basic " + id + ":" + secret); none set: any.
  void set_application(const std::string& app_id, const std::string& app_secret);
  // A user who may log in; the login answers with the token and creation time.
  void add_login(const std::string& email, const std::string& password, const std::string& token,
                 long long created_at = DEFAULT_CREATED_AT);
  // A token the account and user endpoints accept (a login adds its token too).
  void accept_token(const std::string& token);
  void revoke_token(const std::string& token);
  // The "account" value of the account reply (null allowed); "user" of the user reply.
  void set_account(const Json& account);
  void set_user(const Json& user);
  Json default_account() const;
  Json default_user() const;

  // A scripted answer: status, body, content type and extra headers.
  struct Reply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    // How the body goes out. Default: with its Content-Length, at once, then the connection closes.
    // until_close: without a Content-Length, its end the close. declared_length: announced with this
    // Content-Length, the body as it is, the connection then left open. trickle: `trickle` bytes at a
    // time, one piece every trickle_interval, then the close.
    bool until_close = false;
    std::optional<std::size_t> declared_length;
    std::size_t trickle = 0;
    std::chrono::milliseconds trickle_interval{0};
    // The whole answer as it stands (status line, head and body) in place of all of the above, then the
    // close: for replies that break HTTP's rules.
    std::optional<std::string> raw;
    static Reply json(int status, const Json& body);
    // A 302 answer with the header spelled as given ("Location" or "location").
    static Reply redirect(const std::string& location, const std::string& header_name = "Location");
    static Reply html(int status, const std::string& page);
  };
  // Answers every request of this method and path (without query) with the reply, before any other
  // rule and without checking the token. A later script for the same method and path replaces it.
  void script(const std::string& method, const std::string& path, Reply reply);
  void clear_scripts();

  // Events (token required). GET /api/v1/events lists them all in pages of `per_page` (default 25, at most
  // 100) from `start`, with "total" and an absolute "nextURI" while more follow; "title" filters by part of
  // the title without regard to case. GET /api/v1/events/<id> answers {"event": ...}; POST /api/v1/events
  // creates one from the form fields "event[...]" (with "URI", "devices_uri" and the user's "user_uri";
  // "private" as a boolean) and answers 302 to it.
  void set_events(std::vector<Json> events);
  std::vector<Json> events() const;
  // The user's own events: GET of this path lists the events whose "user_uri" is the user's (set_user).
  void set_user_events_path(const std::string& path);
  // The user's registered devices: GET /api/v1/devices, pages of at most page_size.
  void set_devices(std::vector<Json> devices, std::size_t page_size = 100);
  // The devices entered in an event: GET /api/v1/events/<id>/devices ({"eventdevices": ...}, pages of at
  // most page_size); POST there enters one from "eventdevice[device_id|name|comp_number]" and answers 302,
  // or with 422 and `body` after set_join_error (a null body: accepted again).
  void set_eventdevices(const std::string& event_id, std::vector<Json> eventdevices, std::size_t page_size = 100);
  std::vector<Json> eventdevices(const std::string& event_id) const;
  void set_join_error(const Json& body);
  // The upload slot answered by GET /api/v1/logfiles/new (token required): {"logfile": {file_key,
  // eventdevice_id, status -1, upload_url}}. POST /api/v1/logfiles answers 302 with the new log file's
  // Location.
  void set_upload_slot(const std::string& upload_url, const std::string& file_key, long long eventdevice_id);

  // The public mappings list (GET /api/v1/mappings?start=&per_page=[&expand=1], no credentials): pages of
  // at most `page_size` items (the request's per_page when smaller), short items ("id", "updated")
  // unless expanded; GET /api/v1/mappings/<id> gives {"mapping": {...}}.
  void set_mappings(std::vector<Json> mappings, std::size_t page_size = 100);
  // The public venue catalogue, paged like the mappings: GET /api/v1/venues?start=&per_page=[&expand=1]
  // (short items "id" and "updated" unless expanded; the last page's "nextURI" is "") and
  // GET /api/v1/venues/<id> answering {"venue": {...}}.
  void set_venues(std::vector<Json> venues, std::size_t page_size = 100);
  // Faults of the venue list: a "total" other than the true count (no value: the true count again), a
  // page (by its start) answered without "venues", and the last page's "nextURI".
  void set_venue_total(std::optional<long long> total);
  void break_venue_page(long long start);
  void set_venue_last_next(const std::string& next_uri);
  // The "nextURI" of the mappings list's last page (default: none), and a "total" other than the true
  // count (no value: the true count again).
  void set_mapping_last_next(const std::string& next_uri);
  void set_mapping_total(std::optional<long long> total);
  // Both catalogues: every page, also past the last item, names the next one (pages past the end empty),
  // so the list never ends.
  void set_endless_paging(bool endless);
  // Cloud presets (token required). Each preset is a JSON object with at least "id"; "URI" is filled in
  // as base + "/api/v1/presets/<id>". GET /api/v1/presets lists the presets that are not private, GET
  // /api/v1/users/me/presets those whose "user_uri" is the user's URI (set_user), both filtered by
  // "type" and by "search" (part of the name, without regard to case) in pages of per_page from start
  // with an absolute "nextURI" while more follow. POST /api/v1/presets creates one from the form fields
  // (302 to its URI), PUT /api/v1/presets/<id> updates the fields sent, DELETE removes it and
  // POST /api/v1/presets/<id>/ratings answers 302 to a new rating.
  void set_presets(std::vector<Json> presets);
  std::vector<Json> presets() const;
  // Another user record, answered at GET of its "URI".
  void add_user(const Json& user);

  // A public file (a preview image): GET of the path answers 200 with the bytes and the content type.
  void set_file(const std::string& path, const std::string& bytes, const std::string& content_type = "image/png");

  // Behaviours. serve() also listens again after refuse().
  void serve();
  void refuse();                                   // stop listening: connections are refused
  void fail_with(int status, const Json& body);   // answer every request with this status
  void drop();                                     // close each connection without an answer
  void hold();                                     // keep answers back until release()
  void release();                                  // send the held answers, then serve normally

  // Off by default: every answer ends with its connection ("Connection: close"). On: an answer sent
  // whole with its Content-Length leaves the connection open for the client's next request, as HTTP/1.1
  // servers do (and refuse() leaves such connections open).
  void keep_alive(bool keep);
  // The connections accepted so far.
  std::size_t connections() const;

  std::vector<Request> requests() const;
  std::size_t count(const std::string& path) const;
  void clear_requests();
  // The bytes of the answers to requests of this path (heads included) that the server handed to the
  // network, once every connection that answered one has closed; no value while one is still open. A
  // client that stops reading and closes leaves the rest of a long answer unsent.
  std::optional<std::size_t> bytes_sent(const std::string& path) const;

  class Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

}  // namespace velquist::test
