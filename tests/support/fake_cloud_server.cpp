/*
 * Runs a small HTTP/1.1 service on a thread of its own and answers from state that tests set up
 * and read back. A connection's bytes are gathered until a request is whole; it is then recorded
 * and, by the current mode, dropped, held, given a fixed reply or routed to a scripted reply or a
 * built-in endpoint. Sockets, their buffers and held replies belong to the server thread, while
 * the state shared with callers is guarded by one mutex. Socket work requested from outside is
 * queued to that thread and waited for, so the caller must not hold the mutex meanwhile.
 */
#include "support/fake_cloud_server.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace velquist::test {

namespace {

// Serve routes each request, Status gives the same fixed reply to all, Drop closes without sending
// a byte, and Hold works out the reply but keeps it until release().
enum class Mode { Serve, Status, Drop, Hold };

using Reply = FakeCloudServer::Reply;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A code outside the table still gets a phrase: the 422 of a refused join goes out as "422
// Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// A declared length wins over the body's real size, so a test can announce more bytes than it
// sends: 10 bytes of body with 100 declared go out under "Content-Length: 100". With until_close
// and no declared length the header is left out, and the closing connection marks the end.
QByteArray encode_head(const Reply& r, bool keep_open) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reason(r.status) + "\r\n";
  if (!r.content_type.empty()) out += "Content-Type: " + QByteArray::fromStdString(r.content_type) + "\r\n";
  for (const auto& [k, v] : r.headers) out += QByteArray::fromStdString(k) + ": " + QByteArray::fromStdString(v) + "\r\n";
  if (r.declared_length) {
    out += "Content-Length: " + QByteArray::number(static_cast<qulonglong>(*r.declared_length)) + "\r\n";
  } else if (!r.until_close) {
    out += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(r.body.size())) + "\r\n";
  }
  // HTTP/1.1 connections persist unless told otherwise, so only closing has to be announced. The
  // empty line ends the head.
  out += keep_open ? "\r\n" : "Connection: close\r\n\r\n";
  return out;
}

// Form fields of an application/x-www-form-urlencoded body ("+" is a space).
std::map<std::string, std::string> parse_form(const std::string& body);

Reply not_found() { return Reply::json(404, Json{{"errors", {{"path", Json::array({"not found"})}}}}); }

// The fallback serves for a missing key, for text that does not start with a number and for a
// number too large for long long.
long long query_number(const std::map<std::string, std::string>& q, const char* key, long long fallback) {
  auto it = q.find(key);
  if (it == q.end()) return fallback;
  try {
    return std::stoll(it->second);
  } catch (const std::exception&) {
    return fallback;
  }
}

// QUrlQuery leaves "+" alone, so it is turned into a space before the percent decoding. In that
// order an encoded plus survives: "a%2Bb+c" becomes "a+b c". Of a repeated key the last value
// stays.
std::map<std::string, std::string> parse_form(const std::string& body) {
  std::map<std::string, std::string> fields;
  QString text = QString::fromStdString(body).replace('+', ' ');
  QUrlQuery q(text);
  for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) fields[k.toStdString()] = v.toStdString();
  return fields;
}

}  // namespace

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give an empty string.
std::string FakeCloudServer::Request::header(const std::string& name) const {
  std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (lower(k) == want) return v;
  }
  return {};
}

// A GET carries its fields in the query; for other methods they are read from the body.
std::map<std::string, std::string> FakeCloudServer::Request::form() const {
  return parse_form(method == "GET" ? query : body);
}

// Owns the thread and the context object living on it. Lambdas sent to the context run on that
// thread, which is how callers reach the sockets. The endpoint helpers below route() expect the
// mutex to be held already.
class FakeCloudServer::Worker {
 public:
  explicit Worker(quint16 port) {
    thread_.setObjectName("FakeCloud");
    ctx_ = new QObject;
    // The context moves before the thread starts, so that whatever is invoked on it later runs in
    // that thread's event loop.
    ctx_->moveToThread(&thread_);
    thread_.start();
    bool ok = false;
    // The call blocks until the lambda is done, which makes the reference to the local ok valid
    // and lets port_ be read afterwards. The server object is made inside because a socket object
    // has to be used on the thread it belongs to.
    QMetaObject::invokeMethod(
        ctx_,
        [this, port, &ok] {
          server_ = new QTcpServer(ctx_);
          QObject::connect(server_, &QTcpServer::newConnection, ctx_, [this] { accept(); });
          // The port asked for may be 0, so the real one is read back.
          ok = server_->listen(QHostAddress::LocalHost, port);
          port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // A constructor that throws gets no destructor call, and destroying a running QThread aborts
    // the program, so the thread is stopped here first.
    if (!ok) {
      stop_thread();
      throw std::runtime_error("fake cloud server: cannot listen on 127.0.0.1");
    }
    // The default account and user build their links from base_, so it has to be set before they
    // are made.
    base_ = "http://127.0.0.1:" + std::to_string(port_);
    std::lock_guard lock(mutex_);
    account_ = make_default_account();
    user_ = make_default_user();
  }

  ~Worker() { stop_thread(); }

  // Sockets must be deleted on their own thread, so this runs while the event loop still turns,
  // and only then is the thread ended. It works once, as ctx_ is gone afterwards; the destructor
  // and the failed constructor exclude each other.
  void stop_thread() {
    QMetaObject::invokeMethod(
        ctx_,
        [this] {
          // Clients still waiting for a held reply are cut off without one. The pointer is null
          // where the client has already gone.
          for (auto& h : held_) {
            if (h.first) h.first->abort();
          }
          held_.clear();
          // The server and every socket are children of the context.
          qDeleteAll(ctx_->children());
          server_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // Once wait() returns the thread no longer runs, so the context can be deleted from the
    // calling thread.
    thread_.quit();
    thread_.wait();
    delete ctx_;
    ctx_ = nullptr;
  }

  // The links start with base_, so a client that follows them comes back to this server on
  // whatever port it got. Only base_ is read, so no lock is needed.
  Json make_default_account() const {
    return Json{{"id", 7},
                {"username", "racer"},
                {"email", DEFAULT_EMAIL},
                {"account_type", "standard"},
                {"devices_uri", base_ + "/api/v1/devices"},
                {"exports_uri", base_ + "/api/v1/exports"},
                {"streams_uri", base_ + "/api/v1/livestreams"},
                {"user_uri", base_ + "/api/v1/users/42"},
                {"events_uri", base_ + "/api/v1/events"}};
  }

  // The "URI" here is what route() serves the user under and what user_uri() records as the owner
  // of new events and presets. The pictures and lists behind the other links are answered only
  // when a test sets them up.
  Json make_default_user() const {
    return Json{{"id", 42},
                {"URI", base_ + "/api/v1/users/42"},
                {"username", "racer"},
                {"name", "Rae Cer"},
                {"description", "Club racer"},
                {"avatar_url", base_ + "/avatars/42.png"},
                {"profile_image_url", base_ + "/profiles/42.png"},
                {"permalink", base_ + "/racer"},
                {"links", Json::array()},
                {"friendships_uri", base_ + "/api/v1/users/42/friendships"},
                {"followers_uri", base_ + "/api/v1/users/42/followers"},
                {"events_uri", base_ + "/api/v1/users/42/events"},
                {"venues_uri", base_ + "/api/v1/users/42/venues"}};
  }

  // --- run on the server thread ---

  void accept() {
    // More than one connection may be waiting when the signal is handled, so all are taken until
    // none is left.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
      {
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      // A socket starts as a child of the QTcpServer; as a child of the context it is deleted with
      // the rest in stop_thread().
      s->setParent(ctx_);
      QObject::connect(s, &QTcpSocket::readyRead, ctx_, [this, s] { on_data(s); });
      // Bytes count when they are handed to the network, not when they are queued, and the head
      // counts too. They go to the path this connection is answering at the moment.
      QObject::connect(s, &QTcpSocket::bytesWritten, ctx_, [this, s](qint64 n) {
        if (auto it = answering_.find(s); it != answering_.end()) {
          std::lock_guard lock(mutex_);
          sent_[it->second].bytes += static_cast<std::size_t>(n);
        }
      });
      // The socket is still emitting its signal here, so it is deleted later from the event loop,
      // after its buffer and its open answer are cleared away.
      QObject::connect(s, &QTcpSocket::disconnected, ctx_, [this, s] {
        buffers_.remove(s);
        answer_ends(s);
        s->deleteLater();
      });
    }
  }

  // Runs for each piece that arrives and parses from the start again until head and body are
  // complete. With the blank line found at offset 120 and a Content-Length of 30, it waits for 120
  // + 4 + 30 = 154 bytes.
  void on_data(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    int end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request req;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    // value() gives an empty item where a part of the request line is missing.
    QList<QByteArray> lines = buf.left(end).split('\n');
    QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0).toStdString();
    std::string target = first.value(1).toStdString();
    // "/api/v1/devices?start=25" splits into the path "/api/v1/devices" and the query "start=25".
    // Without a question mark the whole target is the path.
    auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    // A request without a Content-Length counts as having no body.
    std::size_t length = 0;
    for (int i = 1; i < lines.size(); ++i) {
      QByteArray line = lines[i].trimmed();
      int colon = line.indexOf(':');
      if (colon <= 0) continue;
      std::string name = line.left(colon).trimmed().toStdString();
      std::string value = line.mid(colon + 1).trimmed().toStdString();
      if (lower(name) == "content-length") length = std::stoul(value);
      req.headers.emplace_back(name, value);
    }
    // The buffer stays as it is, and the next piece is added to it.
    if (static_cast<std::size_t>(buf.size()) < static_cast<std::size_t>(end) + 4 + length) return;
    req.body = buf.mid(end + 4, static_cast<int>(length)).toStdString();
    // The whole buffer goes, so a client has to wait for its answer before it sends the next
    // request. The reference buf must not be used after this.
    buffers_.remove(s);
    respond(s, req);
  }

  // The socket's answer (if any) is over: its bytes are counted in full.
  void answer_ends(QTcpSocket* s) {
    // This can run again for the same answer, at the next request and at the disconnect; the entry
    // is erased the first time, so the open count goes down once.
    auto it = answering_.find(s);
    if (it == answering_.end()) return;
    {
      std::lock_guard lock(mutex_);
      --sent_[it->second].open;
    }
    answering_.erase(it);
  }

  void respond(QTcpSocket* s, const Request& req) {
    Mode mode;
    Reply reply;
    bool keep_alive;
    // On a connection kept open, the answer before this one ends only now, when the next request
    // arrives. Until then bytes_sent() gives no number for its path.
    answer_ends(s);
    answering_[s] = req.path;
    {
      // Mode and fixed reply are copied under the lock, and the lock ends with this block because
      // route() takes the same mutex, which is not recursive.
      std::lock_guard lock(mutex_);
      ++sent_[req.path].open;
      requests_.push_back(req);
      mode = mode_;
      keep_alive = keep_alive_;
      if (mode == Mode::Status) reply = fixed_;
    }
    // The request has been recorded by now, so a test still sees it although the client gets
    // nothing.
    if (mode == Mode::Drop) {
      s->disconnectFromHost();
      return;
    }
    // A held request is routed on arrival as well: an event it creates exists at once, and its
    // reply shows the state of that moment, not of the release.
    if (mode != Mode::Status) reply = route(req);
    if (mode == Mode::Hold) {
      held_.emplace_back(QPointer<QTcpSocket>(s), reply);
      return;
    }
    send(s, reply, keep_alive);
  }

  // keep_alive: a reply sent whole with its length leaves the connection open for the next request.
  void send(QTcpSocket* s, const Reply& reply, bool keep_alive = false) {
    // A raw reply goes out byte for byte, without a head made for it, so a test can send malformed
    // HTTP. disconnectFromHost() closes after the pending bytes are written.
    if (reply.raw) {
      s->write(QByteArray::fromStdString(*reply.raw));
      s->disconnectFromHost();
      return;
    }
    const QByteArray body = QByteArray::fromStdString(reply.body);
    // Any of these leaves the client without a sure end of the body in one piece, or sends it over
    // time, so such a reply is not followed by another on the same connection.
    const bool keep_open = keep_alive && !reply.until_close && !reply.declared_length && reply.trickle == 0;
    s->write(encode_head(reply, keep_open));
    if (reply.trickle == 0) {
      s->write(body);
      // With a declared length the connection stays open after the body: a client promised 100
      // bytes and given 10 goes on waiting for 90 instead of seeing the end.
      if (!reply.declared_length && !keep_open) s->disconnectFromHost();
      return;
    }
    // One piece now and one at every tick, on this thread; the socket's end stops the timer.
    auto* timer = new QTimer(s);
    // The position is shared because the connection keeps a copy of tick while the original is
    // called directly below; both have to advance the same count.
    auto sent = std::make_shared<qsizetype>(0);
    const auto piece = static_cast<qsizetype>(reply.trickle);
    // A body of 10 bytes with a piece of 4 goes out as 4, 4 and 2; the position is then 12, past
    // the end, and the connection closes. mid() shortens the last piece by itself.
    auto tick = [s, timer, sent, body, piece] {
      s->write(body.mid(*sent, piece));
      *sent += piece;
      if (*sent >= body.size()) {
        timer->stop();
        s->disconnectFromHost();
      }
    };
    QObject::connect(timer, &QTimer::timeout, s, tick);
    // The timer starts before the first piece goes out, so that a body fitting into one piece can
    // stop it again.
    timer->start(static_cast<int>(reply.trickle_interval.count()));
    tick();
  }

  // The order decides who wins. A script beats all endpoints, login included; login, catalogues
  // and files need no token; whatever comes after the check does. The mutex is held throughout, so
  // the helpers called from here must not lock it.
  Reply route(const Request& req) {
    std::lock_guard lock(mutex_);
    // The key is method and path without the query, so one script answers "GET /api/v1/devices"
    // whatever page is asked for.
    if (auto it = scripts_.find(req.method + " " + req.path); it != scripts_.end()) return it->second;
    if (req.path == "/oauth/token") return login(req);
    if (serves(mappings_, req)) return catalogue(mappings_, req);
    if (serves(venues_, req)) return catalogue(venues_, req);
    if (auto it = files_.find(req.path); req.method == "GET" && it != files_.end()) return it->second;
    std::string auth = req.header("Authorization");
    const std::string bearer = "Bearer ";
    // rfind() at position 0 is a prefix test. The rest of the header has to equal an accepted
    // token exactly.
    bool authorised = auth.rfind(bearer, 0) == 0 && tokens_.count(auth.substr(bearer.size())) > 0;
    if (!authorised) return Reply::json(401, Json{{"errors", {{"token", Json::array({"is invalid"})}}}});
    if (req.method == "GET" && req.path == "/api/v1/account") return Reply::json(200, Json{{"account", account_}});
    // The user is matched by its full "URI", so one replaced through set_user() is served at its
    // own address. The type check comes first because a test may have set something that is no
    // object.
    if (req.method == "GET" && user_.is_object() && user_.contains("URI") &&
        base_ + req.path == user_["URI"].get<std::string>()) {
      return Reply::json(200, Json{{"user", user_}});
    }
    // Further users are stored by full URI, and the signed-in user above comes before them.
    if (auto it = users_.find(base_ + req.path); req.method == "GET" && it != users_.end()) {
      return Reply::json(200, Json{{"user", it->second}});
    }
    if (req.path == "/api/v1/presets" || req.path == "/api/v1/users/me/presets" ||
        req.path.rfind("/api/v1/presets/", 0) == 0) {
      return presets_route(req);
    }
    // An empty result means that the request is not for events, or not with this method, and the
    // search goes on.
    if (auto r = events_route(req)) return *r;
    if (req.method == "GET" && req.path == "/api/v1/devices") return paged(req, "devices", devices_, device_page_size_);
    // There is no slot until set_upload_slot() has been called, and the request then ends as not
    // found.
    if (req.method == "GET" && req.path == "/api/v1/logfiles/new" && slot_.is_object()) {
      return Reply::json(200, Json{{"logfile", slot_}});
    }
    // Only the number is kept: the first upload is sent on to ".../logfiles/1", the next to
    // ".../logfiles/2", and the body is not stored here.
    if (req.method == "POST" && req.path == "/api/v1/logfiles") {
      return Reply::redirect(base_ + "/api/v1/logfiles/" + std::to_string(++logfile_count_));
    }
    return not_found();
  }

  std::map<std::string, std::string> query_of(const Request& req) const { return parse_form(req.query); }

  // One page of `items` under `name`, from the request's start, per_page at most (and at most `cap`),
  // with an absolute "nextURI" of the same path while more follow.
  Reply paged(const Request& req, const char* name, const std::vector<Json>& items, long long cap) {
    // With 60 items and 25 per page, start 25 gives items 25 to 49 and a link to start 50; start
    // 50 gives the last ten and no link, as 75 is past the end. A negative start counts as 0 and a
    // page size below 1 as 1.
    auto q = query_of(req);
    long long start = std::max(0LL, query_number(q, "start", 0));
    long long per_page = std::min(cap, std::max(1LL, query_number(q, "per_page", 25)));
    Json page = Json::array();
    for (long long i = start; i < static_cast<long long>(items.size()) && i < start + per_page; ++i) {
      page.push_back(items[static_cast<std::size_t>(i)]);
    }
    Json body{{name, page}, {"total", items.size()}};
    if (start + per_page < static_cast<long long>(items.size())) {
      body["nextURI"] = base_ + req.path + "?start=" + std::to_string(start + per_page) +
                        "&per_page=" + std::to_string(per_page);
    }
    return Reply::json(200, body);
  }

  // Empty when the user has been replaced by something without a "URI".
  std::string user_uri() const {
    return user_.is_object() && user_.contains("URI") ? user_["URI"].get<std::string>() : std::string();
  }

  // Form fields "<object>[<name>]" of a creation.
  static Json object_fields(const std::map<std::string, std::string>& fields, const std::string& object) {
    // For the object "event" the key "event[title]" has 12 characters, so 12 - 5 - 2 = 5 of them
    // are taken from position 6: "title". Other keys are skipped, and the values stay strings.
    Json out = Json::object();
    for (const auto& [key, value] : fields) {
      if (key.rfind(object + "[", 0) != 0 || key.back() != ']') continue;
      out[key.substr(object.size() + 1, key.size() - object.size() - 2)] = value;
    }
    return out;
  }

  // Ids from a path are text, so a numeric id is compared by its JSON form, 5001 as "5001", and a
  // string id without its quotes. The pointer leads into events_ and holds only until that list
  // changes.
  Json* find_event(const std::string& id) {
    for (auto& e : events_)
      if (e.contains("id") && (e["id"].dump() == id || (e["id"].is_string() && e["id"].get<std::string>() == id))) return &e;
    return nullptr;
  }

  std::optional<Reply> events_route(const Request& req) {
    const std::string prefix = "/api/v1/events";
    const std::string mine_path = user_events_path_;
    if (req.method == "GET" && (req.path == prefix || (!mine_path.empty() && req.path == mine_path))) {
      auto q = query_of(req);
      // The user's own list keeps only events with the user's URI as owner; the general list shows
      // all.
      const bool mine = req.path == mine_path;
      const bool filtered = q.count("title") > 0;
      const std::string title = filtered ? lower(q["title"]) : "";
      std::vector<Json> matching;
      for (const auto& e : events_) {
        if (mine && e.value("user_uri", "") != user_uri()) continue;
        // The title filter finds a part of the title in any case, so "spa" finds "Spa Sprint".
        if (filtered && lower(e.value("title", "")).find(title) == std::string::npos) continue;
        matching.push_back(e);
      }
      return paged(req, "events", matching, 100);
    }
    if (req.method == "POST" && req.path == prefix) {
      Json event = object_fields(parse_form(req.body), "event");
      // The first event created gets id 5001. The counter does not look at the ids a test passed
      // to set_events().
      const long long id = ++event_count_;
      event["id"] = id;
      event["URI"] = base_ + prefix + "/" + std::to_string(id);
      event["devices_uri"] = base_ + prefix + "/" + std::to_string(id) + "/devices";
      event["user_uri"] = user_uri();
      // Form values arrive as text; "true" becomes a JSON true and any other value false.
      if (event.contains("private")) event["private"] = event["private"] == "true";
      // An empty venue field means no venue, so the member is left out rather than stored as an
      // empty string.
      if (event.contains("venue_id") && event["venue_id"] == "") event.erase("venue_id");
      events_.push_back(event);
      // A creation answers with a redirect to the new item, and the client reads the item from
      // there.
      return Reply::redirect(event["URI"].get<std::string>());
    }
    if (req.path.rfind(prefix + "/", 0) != 0) return std::nullopt;
    std::string rest = req.path.substr(prefix.size() + 1);
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    Json* event = find_event(id);
    // An unknown event is not found whatever the method or the rest of the path.
    if (!event) return not_found();
    if (slash == std::string::npos) {
      if (req.method == "GET") return Reply::json(200, Json{{"event", *event}});
      return std::nullopt;
    }
    if (rest.substr(slash) != "/devices") return std::nullopt;
    // An event seen here for the first time gets an empty list. The key is the id as written in
    // the path, the same text set_eventdevices() takes.
    auto& entries = eventdevices_[id];
    if (req.method == "GET") return paged(req, "eventdevices", entries, eventdevice_page_size_);
    if (req.method == "POST") {
      Json fields = object_fields(parse_form(req.body), "eventdevice");
      // A refused join stops here, before the counter moves and before an entry is stored.
      if (join_error_.is_object()) return Reply::json(422, join_error_);
      Json entry{{"id", ++eventdevice_count_}, {"event_id", (*event)["id"]}, {"name", fields.value("name", "")},
                 {"comp_number", fields.value("comp_number", "")}, {"user_uri", user_uri()}};
      const std::string device_id = fields.value("device_id", "");
      // An empty device id is stored as null, and "12" as the number 12.
      entry["device_id"] = device_id.empty() ? Json() : Json(std::stoll(device_id));
      entry["URI"] = base_ + req.path + "/" + std::to_string(entry["id"].get<long long>());
      entries.push_back(entry);
      return Reply::redirect(entry["URI"].get<std::string>());
    }
    return std::nullopt;
  }

  // Form fields "preset[<name>]" into the preset's members.
  void apply_preset_fields(Json& preset, const std::map<std::string, std::string>& fields) {
    // In "preset[name]" the prefix takes 7 of the 12 characters and the bracket one, which leaves
    // the 4 of "name". Members the form does not mention keep their values.
    for (const auto& [key, value] : fields) {
      if (key.rfind("preset[", 0) != 0 || key.back() != ']') continue;
      const std::string name = key.substr(7, key.size() - 8);
      if (name == "private") {
        // Kept as the number 1 or 0 because the public list below compares it with 1.
        preset["private"] = value == "1" ? 1 : 0;
      } else {
        preset[name] = value;
      }
    }
    // The image address is derived from the name each time, so an update of the name moves it too.
    if (preset.contains("preview_image_name")) {
      preset["preview_image_url"] = base_ + "/previews/" + preset["preview_image_name"].get<std::string>();
    }
  }

  Reply presets_route(const Request& req) {
    const std::string prefix = "/api/v1/presets/";
    if (req.method == "GET" && (req.path == "/api/v1/presets" || req.path == "/api/v1/users/me/presets")) {
      const bool mine = req.path == "/api/v1/users/me/presets";
      const std::string user_uri = user_.is_object() && user_.contains("URI") ? user_["URI"].get<std::string>() : "";
      auto q = query_of(req);
      std::string search = q.count("search") ? lower(q["search"]) : "";
      std::vector<Json> matching;
      for (const auto& p : presets_) {
        // The type has to match exactly, unlike the search, which finds a part of the name in any
        // case.
        if (q.count("type") && p.value("type", "") != q["type"]) continue;
        // The user's own list goes by owner and includes private presets; the public list leaves
        // private ones out, whoever owns them.
        if (mine ? p.value("user_uri", "") != user_uri : p.value("private", 0) == 1) continue;
        if (!search.empty() && lower(p.value("name", "")).find(search) == std::string::npos) continue;
        matching.push_back(p);
      }
      // Unlike paged(), this sets no upper limit on the page size a client asks for.
      long long start = std::max(0LL, query_number(q, "start", 0));
      long long per_page = std::max(1LL, query_number(q, "per_page", 25));
      Json page = Json::array();
      for (long long i = start; i < static_cast<long long>(matching.size()) && i < start + per_page; ++i) {
        page.push_back(matching[static_cast<std::size_t>(i)]);
      }
      // On the last page "nextURI" is present and null here, where paged() leaves it out.
      Json body{{"presets", page}, {"total", matching.size()}, {"nextURI", nullptr}};
      if (start + per_page < static_cast<long long>(matching.size())) {
        // The type and search filters go into the link, so that the following pages run through
        // the same selection.
        body["nextURI"] = base_ + req.path + "?start=" + std::to_string(start + per_page) +
                          "&per_page=" + std::to_string(per_page) + (q.count("type") ? "&type=" + q["type"] : "") +
                          (q.count("search") ? "&search=" + q["search"] : "");
      }
      return Reply::json(200, body);
    }
    if (req.method == "POST" && req.path == "/api/v1/presets") {
      Json preset{{"id", ++preset_count_}, {"rating", 0}, {"rating_count", 0}};
      if (user_.is_object() && user_.contains("URI")) preset["user_uri"] = user_["URI"];
      apply_preset_fields(preset, parse_form(req.body));
      // Set after the form fields, so a field in the form cannot replace the preset's address.
      preset["URI"] = base_ + prefix + std::to_string(preset_count_);
      presets_.push_back(preset);
      return Reply::redirect(preset["URI"].get<std::string>());
    }
    if (req.path.rfind(prefix, 0) != 0) return not_found();
    std::string rest = req.path.substr(prefix.size());
    const std::string ratings = "/ratings";
    // For "1001/ratings" the last 8 characters are compared; the size test ensures that an id
    // stands before them. The rating only raises a counter, and the preset is not looked up.
    if (req.method == "POST" && rest.size() > ratings.size() && rest.compare(rest.size() - ratings.size(), ratings.size(), ratings) == 0) {
      return Reply::redirect(base_ + "/api/v1/ratings/" + std::to_string(++rating_count_));
    }
    // The path is compared with the id's JSON form, so a numeric id 1001 matches "1001".
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const Json& p) { return p.contains("id") && p["id"].dump() == rest; });
    if (it == presets_.end()) return not_found();
    if (req.method == "GET") return Reply::json(200, Json{{"preset", *it}});
    if (req.method == "PUT") {
      apply_preset_fields(*it, parse_form(req.body));
      return Reply::json(200, Json{{"preset", *it}});
    }
    if (req.method == "DELETE") {
      presets_.erase(it);
      return Reply::json(200, Json::object());
    }
    return not_found();
  }

  // A public catalogue list (mappings, venues): GET <path>?start=&per_page=[&expand=1] pages through the
  // items, GET <path>/<id> answers {<singular>: item}.
  struct Catalogue {
    std::string path;      // "/api/v1/mappings"
    std::string list_key;  // "mappings"
    std::string item_key;  // "mapping"
    std::vector<Json> items;
    // The most a page holds, whatever per_page asks for.
    std::size_t page_size = 100;
    std::optional<long long> total;         // announced instead of the true count
    std::set<long long> broken_pages;       // pages (by start) answered without the list
    Json last_next = nullptr;               // "nextURI" of the last page
    bool endless = false;                   // every page names a next one
  };

  // The slash belongs to the prefix, so a path that only begins with the same letters is not taken
  // for an item of this list.
  bool serves(const Catalogue& c, const Request& req) const {
    return req.method == "GET" && (req.path == c.path || req.path.rfind(c.path + "/", 0) == 0);
  }

  // Serves mappings and venues alike; the switches in the Catalogue let a test bend the paging
  // while the items stay intact.
  Reply catalogue(const Catalogue& c, const Request& req) {
    const std::string prefix = c.path + "/";
    if (req.path.rfind(prefix, 0) == 0) {
      std::string id = req.path.substr(prefix.size());
      for (const auto& m : c.items) {
        if (m.contains("id") && (m["id"].dump() == id || (m["id"].is_string() && m["id"] == id))) {
          return Reply::json(200, Json{{c.item_key, m}});
        }
      }
      return not_found();
    }
    auto q = query_of(req);
    long long start = std::max(0LL, query_number(q, "start", 0));
    // A client asking for 250 with a page size of 100 gets 100, and the link then goes on from
    // there.
    long long per_page = std::min<long long>(std::max(1LL, query_number(q, "per_page", 100)),
                                             static_cast<long long>(c.page_size));
    bool expand = q.count("expand") && q["expand"] == "1";
    Json items = Json::array();
    for (long long i = start; i < static_cast<long long>(c.items.size()) && i < start + per_page; ++i) {
      const Json& m = c.items[static_cast<std::size_t>(i)];
      if (expand) {
        items.push_back(m);
      } else {
        Json short_item = Json::object();
        // Without expand=1 an item is cut down to its id and its time of change; the full one is
        // at its own path.
        for (const char* key : {"id", "updated"}) {
          if (m.contains(key)) short_item[key] = m[key];
        }
        items.push_back(short_item);
      }
    }
    Json body{{"total", c.total.value_or(static_cast<long long>(c.items.size()))}};
    // A broken page still carries the total and the link, only the list is missing. The start has
    // to equal the registered number exactly.
    if (!c.broken_pages.count(start)) body[c.list_key] = items;
    // Three items with a page size of 2 give a link to start 2 on the first page and last_next on
    // the second. With endless paging the links go on past the end, to pages with empty lists.
    if (c.endless || start + per_page < static_cast<long long>(c.items.size())) {
      body["nextURI"] = base_ + c.path + "?start=" + std::to_string(start + per_page) +
                        "&per_page=" + std::to_string(per_page) + (expand ? "&expand=1" : "");
    } else {
      body["nextURI"] = c.last_next;
    }
    return Reply::json(200, body);
  }

  Reply login(const Request& req) {
    if (req.method != "POST") return not_found();
    // Checked only when an application was set. The header is compared with the id and secret as
    // plain text after "Basic ", not in base64.
    if (app_ && req.header("Authorization") != "Basic " + app_->first + ":" + app_->second) {
      return Reply::json(401, Json{{"error", "invalid_client"}});
    }
    auto fields = parse_form(req.body);
    // A missing field reads as an empty string, so an incomplete form ends in the same error as a
    // wrong password.
    auto it = logins_.find(fields["username"]);
    if (fields["grant_type"] != "password" || it == logins_.end() || it->second.password != fields["password"]) {
      return Reply::json(401, Json{{"error", "invalid_grant"}});
    }
    // The token starts to work with the login, not with add_login(). A login after revoke_token()
    // makes it valid again.
    tokens_.insert(it->second.token);
    return Reply::json(200, Json{{"access_token", it->second.token},
                                 {"token_type", "Bearer"},
                                 {"expires_in", 7200},
                                 {"created_at", it->second.created_at}});
  }

  // Closing only stops new connections; those already open are still answered. Listening again
  // uses the port from the start, so base_ and the links given out stay right.
  void set_listening(bool listen) {
    QMetaObject::invokeMethod(
        ctx_,
        [this, listen] {
          if (listen && !server_->isListening()) {
            server_->listen(QHostAddress::LocalHost, port_);
          } else if (!listen) {
            server_->close();
          }
        },
        Qt::BlockingQueuedConnection);
  }

  // Sending can lead to signals whose handlers take the mutex, so the caller must have let go of
  // it. These replies go out without keep-alive and, unless they declare a length, close their
  // connection.
  void flush_held() {
    QMetaObject::invokeMethod(
        ctx_,
        [this] {
          for (auto& [socket, reply] : held_) {
            if (socket) send(socket, reply);
          }
          held_.clear();
        },
        Qt::BlockingQueuedConnection);
  }

  struct Login {
    std::string password;
    std::string token;
    long long created_at;
  };

  QThread thread_;
  QObject* ctx_ = nullptr;
  QTcpServer* server_ = nullptr;
  quint16 port_ = 0;
  // Written once, while the server is set up, and only read after that.
  std::string base_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  std::vector<std::pair<QPointer<QTcpSocket>, Reply>> held_;
  // The path each connection answers now (server thread only).
  std::map<QTcpSocket*, std::string> answering_;

  // What the answers of a path handed to the network, and how many of their connections are still open.
  struct Sent {
    // Adds up over all answers of the path, heads included.
    std::size_t bytes = 0;
    int open = 0;
  };

  // Guards the members that follow. Those above belong to the server thread or are fixed during
  // the setup.
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Serve;
  bool keep_alive_ = false;
  std::size_t connections_ = 0;
  Reply fixed_;
  std::vector<Request> requests_;
  std::map<std::string, Sent> sent_;
  std::optional<std::pair<std::string, std::string>> app_;
  std::map<std::string, Login> logins_;
  std::set<std::string> tokens_;
  Json account_;
  Json user_;
  std::map<std::string, Reply> scripts_;
  std::vector<Json> events_;
  std::string user_events_path_;
  long long event_count_ = 5000;
  std::map<std::string, std::vector<Json>> eventdevices_;
  long long eventdevice_page_size_ = 100;
  long long eventdevice_count_ = 7000;
  // Null lets a device join; an object makes each join fail with it as the body.
  Json join_error_;
  std::vector<Json> devices_;
  long long device_page_size_ = 100;
  Json slot_;
  long long logfile_count_ = 0;
  // The values follow the order of Catalogue's fields. The two lists differ in their last page:
  // mappings end with a null link, venues with an empty string.
  Catalogue mappings_{"/api/v1/mappings", "mappings", "mapping", {}, 100, std::nullopt, {}, nullptr, false};
  Catalogue venues_{"/api/v1/venues", "venues", "venue", {}, 100, std::nullopt, {}, "", false};
  std::map<std::string, Reply> files_;
  std::vector<Json> presets_;
  long long preset_count_ = 1000;
  long long rating_count_ = 0;
  std::map<std::string, Json> users_;
};

FakeCloudServer::Reply FakeCloudServer::Reply::json(int status, const Json& body) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// Body and content type are emptied, so the head has no Content-Type and a length of 0. The
// header's name can be chosen to test how a client looks it up.
FakeCloudServer::Reply FakeCloudServer::Reply::redirect(const std::string& location, const std::string& header_name) {
  Reply r;
  r.status = 302;
  r.body.clear();
  r.content_type.clear();
  r.headers.emplace_back(header_name, location);
  return r;
}

FakeCloudServer::Reply FakeCloudServer::Reply::html(int status, const std::string& page) {
  Reply r;
  r.status = status;
  r.body = page;
  r.content_type = "text/html; charset=utf-8";
  return r;
}

// A second script for the same method and path replaces the first, and it stays until
// clear_scripts().
void FakeCloudServer::script(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(worker_->mutex_);
  worker_->scripts_[method + " " + path] = std::move(reply);
}

void FakeCloudServer::clear_scripts() {
  std::lock_guard lock(worker_->mutex_);
  worker_->scripts_.clear();
}

// Each preset needs an "id"; its "URI" is written here so that it leads to this server.
void FakeCloudServer::set_presets(std::vector<Json> presets) {
  std::lock_guard lock(worker_->mutex_);
  for (auto& p : presets) p["URI"] = worker_->base_ + "/api/v1/presets/" + p["id"].dump();
  worker_->presets_ = std::move(presets);
}

std::vector<Json> FakeCloudServer::presets() const {
  std::lock_guard lock(worker_->mutex_);
  return worker_->presets_;
}

// Stored by its "URI", which has to begin with this server's base address to be found.
void FakeCloudServer::add_user(const Json& user) {
  std::lock_guard lock(worker_->mutex_);
  worker_->users_[user.value("URI", "")] = user;
}

// The events are taken as they are; unlike the presets, they get no address filled in.
void FakeCloudServer::set_events(std::vector<Json> events) {
  std::lock_guard lock(worker_->mutex_);
  worker_->events_ = std::move(events);
}

// An empty path switches the user's own list off.
void FakeCloudServer::set_user_events_path(const std::string& path) {
  std::lock_guard lock(worker_->mutex_);
  worker_->user_events_path_ = path;
}

std::vector<Json> FakeCloudServer::events() const {
  std::lock_guard lock(worker_->mutex_);
  return worker_->events_;
}

void FakeCloudServer::set_devices(std::vector<Json> devices, std::size_t page_size) {
  std::lock_guard lock(worker_->mutex_);
  worker_->devices_ = std::move(devices);
  worker_->device_page_size_ = static_cast<long long>(page_size);
}

// The page size is one value for all events, so the latest call decides it.
void FakeCloudServer::set_eventdevices(const std::string& event_id, std::vector<Json> eventdevices, std::size_t page_size) {
  std::lock_guard lock(worker_->mutex_);
  worker_->eventdevices_[event_id] = std::move(eventdevices);
  worker_->eventdevice_page_size_ = static_cast<long long>(page_size);
}

// Looks the event up with find() so that asking for an unknown one does not create an entry.
std::vector<Json> FakeCloudServer::eventdevices(const std::string& event_id) const {
  std::lock_guard lock(worker_->mutex_);
  auto it = worker_->eventdevices_.find(event_id);
  return it == worker_->eventdevices_.end() ? std::vector<Json>{} : it->second;
}

void FakeCloudServer::set_join_error(const Json& body) {
  std::lock_guard lock(worker_->mutex_);
  worker_->join_error_ = body;
}

void FakeCloudServer::set_upload_slot(const std::string& upload_url, const std::string& file_key,
                                      long long eventdevice_id) {
  std::lock_guard lock(worker_->mutex_);
  worker_->slot_ = Json{{"file_key", file_key}, {"eventdevice_id", eventdevice_id}, {"status", -1}, {"upload_url", upload_url}};
}

void FakeCloudServer::set_mappings(std::vector<Json> mappings, std::size_t page_size) {
  std::lock_guard lock(worker_->mutex_);
  worker_->mappings_.items = std::move(mappings);
  // At least 1, because a page of 0 items would link to its own start again and a client would not
  // get on.
  worker_->mappings_.page_size = std::max<std::size_t>(1, page_size);
}

void FakeCloudServer::set_venues(std::vector<Json> venues, std::size_t page_size) {
  std::lock_guard lock(worker_->mutex_);
  worker_->venues_.items = std::move(venues);
  worker_->venues_.page_size = std::max<std::size_t>(1, page_size);
}

void FakeCloudServer::set_venue_total(std::optional<long long> total) {
  std::lock_guard lock(worker_->mutex_);
  worker_->venues_.total = total;
}

// The number is the start of the page, not its position: with 100 per page, 100 breaks the second
// one.
void FakeCloudServer::break_venue_page(long long start) {
  std::lock_guard lock(worker_->mutex_);
  worker_->venues_.broken_pages.insert(start);
}

void FakeCloudServer::set_venue_last_next(const std::string& next_uri) {
  std::lock_guard lock(worker_->mutex_);
  worker_->venues_.last_next = next_uri;
}

void FakeCloudServer::set_mapping_last_next(const std::string& next_uri) {
  std::lock_guard lock(worker_->mutex_);
  worker_->mappings_.last_next = next_uri;
}

void FakeCloudServer::set_mapping_total(std::optional<long long> total) {
  std::lock_guard lock(worker_->mutex_);
  worker_->mappings_.total = total;
}

void FakeCloudServer::set_endless_paging(bool endless) {
  std::lock_guard lock(worker_->mutex_);
  worker_->mappings_.endless = endless;
  worker_->venues_.endless = endless;
}

// Served to a GET without any token, unless a script for the path comes first.
void FakeCloudServer::set_file(const std::string& path, const std::string& bytes, const std::string& content_type) {
  Reply r;
  r.body = bytes;
  r.content_type = content_type;
  std::lock_guard lock(worker_->mutex_);
  worker_->files_[path] = std::move(r);
}

// The worker already listens when the default login is added. Its token is accepted only after a
// login or accept_token().
FakeCloudServer::FakeCloudServer(quint16 port) : worker_(std::make_unique<Worker>(port)) {
  add_login(DEFAULT_EMAIL, DEFAULT_PASSWORD, DEFAULT_TOKEN);
}

// Defined here because destroying the unique_ptr needs the complete Worker type. It stops the
// thread and closes all connections.
FakeCloudServer::~FakeCloudServer() = default;

// Read without the lock, as both values are fixed before the constructor returns.
quint16 FakeCloudServer::port() const { return worker_->port_; }
std::string FakeCloudServer::base_url() const { return worker_->base_; }

void FakeCloudServer::set_application(const std::string& app_id, const std::string& app_secret) {
  std::lock_guard lock(worker_->mutex_);
  worker_->app_ = std::make_pair(app_id, app_secret);
}

void FakeCloudServer::add_login(const std::string& email, const std::string& password, const std::string& token,
                                long long created_at) {
  std::lock_guard lock(worker_->mutex_);
  worker_->logins_[email] = Worker::Login{password, token, created_at};
}

void FakeCloudServer::accept_token(const std::string& token) {
  std::lock_guard lock(worker_->mutex_);
  worker_->tokens_.insert(token);
}

// Requests with this token get a 401 from now on; the login that hands it out remains.
void FakeCloudServer::revoke_token(const std::string& token) {
  std::lock_guard lock(worker_->mutex_);
  worker_->tokens_.erase(token);
}

void FakeCloudServer::set_account(const Json& account) {
  std::lock_guard lock(worker_->mutex_);
  worker_->account_ = account;
}

// This also changes whose URI new events and presets are recorded under.
void FakeCloudServer::set_user(const Json& user) {
  std::lock_guard lock(worker_->mutex_);
  worker_->user_ = user;
}

Json FakeCloudServer::default_account() const { return worker_->make_default_account(); }
Json FakeCloudServer::default_user() const { return worker_->make_default_user(); }

// Listening comes first and outside the lock: the call waits for the server thread, which may
// itself be waiting for the mutex. Replies held so far are not sent; that takes release().
void FakeCloudServer::serve() {
  worker_->set_listening(true);
  std::lock_guard lock(worker_->mutex_);
  worker_->mode_ = Mode::Serve;
}

// The mode stays as it was, and serve() opens the port again.
void FakeCloudServer::refuse() { worker_->set_listening(false); }

void FakeCloudServer::keep_alive(bool keep) {
  std::lock_guard lock(worker_->mutex_);
  worker_->keep_alive_ = keep;
}

std::size_t FakeCloudServer::connections() const {
  std::lock_guard lock(worker_->mutex_);
  return worker_->connections_;
}

// Holds for all paths, scripted ones and the login included, as no request is routed in this mode.
void FakeCloudServer::fail_with(int status, const Json& body) {
  std::lock_guard lock(worker_->mutex_);
  worker_->mode_ = Mode::Status;
  worker_->fixed_ = Reply::json(status, body);
}

void FakeCloudServer::drop() {
  std::lock_guard lock(worker_->mutex_);
  worker_->mode_ = Mode::Drop;
}

void FakeCloudServer::hold() {
  std::lock_guard lock(worker_->mutex_);
  worker_->mode_ = Mode::Hold;
}

// The mode changes before the held replies go out, so that a request routed after the change is
// answered at once. The inner block frees the mutex, which sending may need.
void FakeCloudServer::release() {
  {
    std::lock_guard lock(worker_->mutex_);
    worker_->mode_ = Mode::Serve;
  }
  worker_->flush_held();
}

std::vector<FakeCloudServer::Request> FakeCloudServer::requests() const {
  std::lock_guard lock(worker_->mutex_);
  return worker_->requests_;
}

// Counts by path alone, whatever the method or the query.
std::size_t FakeCloudServer::count(const std::string& path) const {
  std::lock_guard lock(worker_->mutex_);
  return static_cast<std::size_t>(std::count_if(worker_->requests_.begin(), worker_->requests_.end(),
                                                 [&](const Request& r) { return r.path == path; }));
}

// The byte counts and the number of connections are not reset with it.
void FakeCloudServer::clear_requests() {
  std::lock_guard lock(worker_->mutex_);
  worker_->requests_.clear();
}

// 0 means the path was not requested, and no value means that an answer is still open and its
// count may grow. Only when all its answers have ended is the sum final.
std::optional<std::size_t> FakeCloudServer::bytes_sent(const std::string& path) const {
  std::lock_guard lock(worker_->mutex_);
  auto it = worker_->sent_.find(path);
  if (it == worker_->sent_.end()) return std::size_t{0};
  if (it->second.open > 0) return std::nullopt;
  return it->second.bytes;
}

}  // namespace velquist::test
