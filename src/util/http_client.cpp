#include "util/http_client.h"

#include "util/decimal.h"
#include "util/log.h"
#include "util/url_origin.h"

#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace velquist::http {

namespace {

using CurlClock = std::chrono::steady_clock;

// A reply's status line and headers together (and its trailers together); far above what any server sends.
constexpr std::size_t kCurlMaxHead = 64 * 1024;
// The longest a driver sleeps without looking at its exchanges' time limits.
constexpr int kCurlMaxWaitMs = 1000;
// Idle connections the HTTP thread keeps open: one or two to each of the few hosts the program talks to
// (the cloud service, where its catalogues' pictures are, the crash reports' service).
constexpr long kCurlKeptConnections = 16;

bool curl_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view curl_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string curl_lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A header name is a token; a value holds no line break (it would start a header of its own).
bool curl_valid_header(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string curl_seconds_text(double seconds) { return decimal::text(seconds); }

// The proxy setting the library reads for an address of this scheme: the first of these variables that is
// set, as it looks them up (never HTTP_PROXY, which a web server's CGI would set from a request).
struct CurlProxySetting {
  const char* name = nullptr;
  std::string value;
};

std::optional<CurlProxySetting> curl_proxy_setting(bool https) {
  static constexpr const char* kHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  static constexpr const char* kHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* name : https ? std::span<const char* const>(kHttps) : std::span<const char* const>(kHttp)) {
    if (const char* value = std::getenv(name)) return CurlProxySetting{name, value};
  }
  return std::nullopt;
}

// Whether the library reads the proxy setting as an address, as it parses one (a missing scheme is http).
bool curl_proxy_parses(const std::string& value) {
  CURLU* url = curl_url();
  if (!url) return true;
  const bool ok = curl_url_set(url, CURLUPART_URL, value.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) == CURLUE_OK;
  curl_url_cleanup(url);
  return ok;
}

// The library's error text with no proxy login in it. Users write a proxy as "user:password@host:port"
// as often as with a scheme, and the library quotes a setting it cannot read whole ("Unsupported proxy
// syntax in 'user:password@[::1'"): such a failure is told by the setting's name instead, and a login
// of any proxy setting the text still quotes is left out, with or without a scheme.
std::string curl_without_proxy_login(std::string text, bool https) {
  if (const auto setting = curl_proxy_setting(https);
      setting && !setting->value.empty() && text.find(setting->value) != std::string::npos && !curl_proxy_parses(setting->value)) {
    return "the proxy setting (" + std::string(setting->name) + ") is not a valid address";
  }
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    const std::string_view setting(value);
    const std::size_t at = setting.rfind('@');
    if (at == std::string_view::npos) continue;
    const std::size_t scheme = setting.find("://");
    const std::size_t from = scheme != std::string_view::npos && scheme < at ? scheme + 3 : 0;
    const std::string login(setting.substr(from, at + 1 - from));
    if (login.size() < 2) continue;
    for (std::size_t pos = text.find(login); pos != std::string::npos; pos = text.find(login, pos)) text.erase(pos, login.size());
  }
  return text;
}

void curl_global_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A gzip body decoded as it arrives (members one after another); done() once the last member ended
// exactly at the end of the input.
class GzipStream {
 public:
  GzipStream() { ok_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK; }
  ~GzipStream() { inflateEnd(&zs_); }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Appends the decoded bytes to `out`, at most `limit` in all; false when the input does not decode
  // (too_large set when it grew past the limit).
  bool feed(const char* data, std::size_t size, QByteArray& out, std::int64_t limit, bool& too_large) {
    if (!ok_) return false;
    fed_ = fed_ || size > 0;
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs_.avail_in = static_cast<uInt>(size);
    char piece[16 * 1024];
    while (zs_.avail_in > 0) {
      if (ended_) {
        // Another member follows.
        if (inflateReset(&zs_) != Z_OK) return ok_ = false;
        ended_ = false;
      }
      zs_.next_out = reinterpret_cast<Bytef*>(piece);
      zs_.avail_out = sizeof piece;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return ok_ = false;
      const auto produced = static_cast<qsizetype>(sizeof piece - zs_.avail_out);
      if (out.size() + produced > limit) {
        too_large = true;
        return ok_ = false;
      }
      out.append(piece, produced);
      if (rc == Z_STREAM_END) ended_ = true;
      if (rc == Z_BUF_ERROR && produced == 0) break;
    }
    return true;
  }
  // An empty body is no gzip stream at all, and nothing to decode.
  bool complete() const { return ok_ && (ended_ || !fed_); }

 private:
  z_stream zs_{};
  bool ok_ = false;
  bool fed_ = false;
  bool ended_ = false;
};

// One exchange: its easy handle, what the callbacks gather and the time limits the drivers enforce.
class Exchange {
 public:
  Exchange(Request request, const Limits& limits, Hooks hooks)
      : request_(std::move(request)), limits_(limits), hooks_(std::move(hooks)) {
    curl_global_once();
    started_ = last_traffic_ = CurlClock::now();
    easy_ = curl_easy_init();
    if (!easy_) {
      fail(Failure::Other, "no HTTP handle");
    } else {
      configure();
    }
  }
  ~Exchange() {
    if (easy_) curl_easy_cleanup(easy_);
    if (header_list_) curl_slist_free_all(header_list_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  CURL* easy() const { return easy_; }
  // Set when the request could not even be set up: it ends without being sent.
  bool refused() const { return reply_.failure != Failure::None; }
  void cancel() { cancelled_ = true; }

  // Ends the exchange for a reason of its own (cancelled, no traffic, past its deadline); false while it may go on.
  bool overdue(CurlClock::time_point now) {
    if (cancelled_) return fail(Failure::Cancelled, "cancelled"), true;
    if (limits_.inactivity_timeout >= 0 && now - last_traffic_ >= seconds(limits_.inactivity_timeout)) {
      return fail(Failure::Timeout, "no traffic for " + curl_seconds_text(limits_.inactivity_timeout) + " s"), true;
    }
    if (limits_.deadline > 0 && now - started_ >= seconds(limits_.deadline)) {
      return fail(Failure::Deadline, "no complete answer within " + curl_seconds_text(limits_.deadline) + " s"), true;
    }
    return false;
  }
  // Milliseconds until overdue() must look again.
  long due_in_ms(CurlClock::time_point now) const {
    auto due = last_traffic_ + seconds(std::max(limits_.inactivity_timeout, 0.0));
    if (limits_.deadline > 0) due = std::min(due, started_ + seconds(limits_.deadline));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    return static_cast<long>(std::clamp<long long>(ms, 0, kCurlMaxWaitMs));
  }

  // The reply, once the library ended the transfer with `code`.
  Reply finish(CURLcode code) {
    if (reply_.failure == Failure::None && code != CURLE_OK) classify(code);
    if (reply_.failure == Failure::None) {
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      reply_.status = static_cast<int>(status);
      if (gzip_ && !gzip_->complete()) fail(Failure::Protocol, "the gzip reply does not decode");
    }
    if (reply_.failure != Failure::None) {
      reply_.status = 0;
      reply_.body.clear();
    }
    return std::move(reply_);
  }

 private:
  static CurlClock::duration seconds(double s) {
    return std::chrono::duration_cast<CurlClock::duration>(std::chrono::duration<double>(std::max(s, 0.0)));
  }

  // The first reason wins: a callback's own failure before the library's code for it. The text goes to
  // logs and screens, and the library's may quote an address with its login ("Unsupported proxy syntax in
  // 'http://user:password@…'"), so it is the outside text a log line would show.
  void fail(Failure failure, const std::string& error) {
    if (reply_.failure != Failure::None) return;
    reply_.failure = failure;
    reply_.error = vlog::outside_text(error);
  }

  void configure() {
    std::string problem;
    if (request_.method.empty() || !curl_valid_header(request_.method, "")) problem = "not a request method";
    for (const auto& [name, value] : request_.headers) {
      if (problem.empty() && !curl_valid_header(name, value)) problem = "the request header " + name + " cannot be sent";
    }
    if (!problem.empty()) return fail(Failure::Protocol, problem);

    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    if (!set_url()) return fail(Failure::Protocol, "not an http or https address");
    // This machine is never reached through a proxy: a plain http request would hand the proxy its
    // headers (a token among them), and the proxy would take the address for its own machine. The
    // library proxies loopback unless no_proxy names it.
    if (is_loopback_address(url_)) curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request_.ca_file.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, request_.ca_file.c_str());
    // The caller's headers go to the server only, never to a proxy on the way.
    curl_easy_setopt(easy_, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // gzip is decoded here (GzipStream), as the library would take a gzip body cut short for a whole one.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body));
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request_.method;
    const bool body_method = method == "POST" || method == "PUT" || method == "PATCH";
    bool form_body = false;
    if (request_.body_device) {
      upload_total_ = request_.body_device->size();
      curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Exchange::on_read);
      curl_easy_setopt(easy_, CURLOPT_READDATA, this);
      // A request that goes out on a kept connection the server has just closed is sent again on a new one,
      // from the body's start.
      device_start_ = request_.body_device->pos();
      curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &Exchange::on_seek);
      curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
      curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload_total_));
      if (method != "PUT") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (body_method || !request_.body.isEmpty()) {
      form_body = true;
      upload_total_ = request_.body.size();
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.constData());
      if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Exactly the caller's headers: an empty value after the colon takes one of the library's own out.
    auto named = [this](std::string_view name) { return !header_value(request_.headers, name).empty(); };
    for (const auto& [name, value] : request_.headers) {
      // Both follow from the request itself.
      if (curl_iequals(name, "Host") || curl_iequals(name, "Content-Length")) continue;
      // "Name;" sends a header whose value is empty.
      header_list_ = curl_slist_append(header_list_, (name + (value.empty() ? ";" : ": " + value)).c_str());
    }
    for (const char* own : {"Accept", "Expect", "User-Agent", "Accept-Encoding"}) {
      if (!named(own)) header_list_ = curl_slist_append(header_list_, (std::string(own) + ":").c_str());
    }
    if (form_body && !named("Content-Type")) header_list_ = curl_slist_append(header_list_, "Content-Type:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
  }

  // The address without its user-info (never sent, least of all as a login) and fragment.
  bool set_url() {
    // Addresses that replies name are taken leniently: a space or another character HTTP does not allow
    // in an address goes out percent-encoded, as a browser would send it.
    const QUrl lenient(QString::fromStdString(request_.url), QUrl::TolerantMode);
    const std::string given = lenient.isValid() ? lenient.toString(QUrl::FullyEncoded).toStdString() : request_.url;
    CURLU* url = curl_url();
    bool ok = url && curl_url_set(url, CURLUPART_URL, given.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    curl_free(scheme);
    char* text = nullptr;
    if (ok) {
      curl_url_set(url, CURLUPART_USER, nullptr, 0);
      curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
      curl_url_set(url, CURLUPART_OPTIONS, nullptr, 0);
      curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
      ok = curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
    }
    if (ok) {
      url_ = text;
      curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    }
    curl_free(text);
    curl_url_cleanup(url);
    return ok;
  }

  void traffic() { last_traffic_ = CurlClock::now(); }

  // Called with each line of the reply's head (and of a chunked body's trailer).
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    const std::size_t n = size * count;
    ex.traffic();
    return ex.header_line(std::string_view(data, n)) ? n : 0;
  }

  bool header_line(std::string_view raw) {
    const std::string_view line = curl_trim(raw);
    if (!head_done_ && raw.substr(0, 5) == "HTTP/") {
      // A new answer: an interim one ("100 Continue") is followed by the real one.
      reply_.headers.clear();
      content_lengths_.clear();
      head_bytes_ = 0;
      const std::size_t sp = line.find(' ');
      reply_.reason = sp == std::string_view::npos || line.size() < sp + 5 ? std::string()
                                                                           : std::string(curl_trim(line.substr(sp + 5)));
    }
    head_bytes_ += raw.size();
    if (head_bytes_ > kCurlMaxHead) {
      fail(Failure::Protocol, head_done_ ? "the reply's trailer is too large" : "the reply's header is too large");
      return false;
    }
    if (!head_done_ && line.substr(0, 5) == "HTTP/") return true;
    if (line.empty()) {
      if (head_done_) return true;  // the end of the trailer
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) return head_complete();
      return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || !curl_valid_header(std::string(line.substr(0, colon)), "")) {
      fail(Failure::Protocol, head_done_ ? "a chunk trailer is no header" : "a reply header has no name");
      return false;
    }
    if (head_done_) return true;  // trailers are read, not kept
    std::string name(curl_trim(line.substr(0, colon)));
    std::string value(curl_trim(line.substr(colon + 1)));
    if (curl_iequals(name, "Content-Length")) content_lengths_.push_back(value);
    reply_.headers.emplace_back(std::move(name), std::move(value));
    return true;
  }

  // The final answer's head is complete: what the library would let pass, refused here.
  bool head_complete() {
    head_done_ = true;
    head_bytes_ = 0;
    std::optional<std::string> length;
    for (const std::string& values : content_lengths_) {
      // "5, 5" repeats one length; two different ones leave the body's end unknown.
      for (std::size_t from = 0; from <= values.size();) {
        std::size_t comma = values.find(',', from);
        if (comma == std::string::npos) comma = values.size();
        const std::string one(curl_trim(std::string_view(values).substr(from, comma - from)));
        if (length && *length != one) {
          fail(Failure::Protocol, "the reply has two different Content-Length headers");
          return false;
        }
        length = one;
        from = comma + 1;
      }
    }
    // No transfer coding was asked for: chunked framing alone is HTTP/1.1's own. Every Transfer-Encoding
    // header counts, as the codings of all of them apply in turn.
    std::string coding;
    for (const auto& [name, value] : reply_.headers) {
      if (curl_iequals(name, "Transfer-Encoding")) coding += (coding.empty() ? "" : ", ") + value;
    }
    if (!coding.empty() && curl_lower(curl_trim(coding)) != "chunked") {
      fail(Failure::Protocol, "the reply's transfer coding " + coding + " was not asked for");
      return false;
    }
    // Only gzip is decoded here ("identity" is no coding): a body in another content coding, or coded
    // twice, would be handed on still encoded. The codings of every Content-Encoding header apply in turn.
    std::vector<std::string> codings;
    std::string named;
    for (const auto& [name, value] : reply_.headers) {
      if (!curl_iequals(name, "Content-Encoding")) continue;
      named += (named.empty() ? "" : ", ") + value;
      for (std::size_t from = 0; from <= value.size();) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        const std::string one = curl_lower(curl_trim(std::string_view(value).substr(from, comma - from)));
        if (!one.empty() && one != "identity") codings.push_back(one);
        from = comma + 1;
      }
    }
    if (codings.size() > 1 || (codings.size() == 1 && codings[0] != "gzip" && codings[0] != "x-gzip")) {
      fail(Failure::Protocol, "the reply's content coding " + named + " is not one this client decodes");
      return false;
    }
    if (!codings.empty()) gzip_ = std::make_unique<GzipStream>();
    if (!gzip_ && length) {
      // A bad length is the library's to refuse; one above the limit it refuses before any byte is read.
      const std::optional<std::int64_t> announced = curl_length(*length);
      if (announced && *announced <= limits_.max_body) announced_ = *announced;
    }
    if (hooks_.body_check) {
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      body_check_ = hooks_.body_check(static_cast<int>(status), reply_.headers);
    }
    if (hooks_.on_download) hooks_.on_download(0, download_total());
    return true;
  }

  static std::optional<std::int64_t> curl_length(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  }

  // Room for n more bytes: the announced length at once, else twice what is held, so a body is copied
  // a few times as it grows, never once a piece.
  void make_room(std::size_t n) {
    QByteArray& body = reply_.body;
    const std::int64_t needed = body.size() + static_cast<std::int64_t>(n);
    if (needed <= body.capacity()) return;
    std::int64_t room = std::max<std::int64_t>(needed, announced_);
    if (room == needed) room = std::max<std::int64_t>(needed, 2 * static_cast<std::int64_t>(body.capacity()));
    body.reserve(static_cast<qsizetype>(std::min(room, std::max(needed, limits_.max_body))));
  }

  std::int64_t download_total() const {
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return gzip_ ? -1 : static_cast<std::int64_t>(length);
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    const std::size_t n = size * count;
    ex.traffic();
    return ex.take_body(data, n) ? n : 0;
  }

  bool take_body(const char* data, std::size_t n) {
    const qsizetype held = reply_.body.size();
    if (gzip_) {
      bool too_large = false;
      if (!gzip_->feed(data, n, reply_.body, limits_.max_body, too_large)) {
        if (too_large) {
          fail(Failure::TooLarge, "the decoded reply is larger than " + std::to_string(limits_.max_body) + " bytes");
        } else {
          fail(Failure::Protocol, "the gzip reply does not decode");
        }
        return false;
      }
    } else {
      if (reply_.body.size() + static_cast<std::int64_t>(n) > limits_.max_body) {
        fail(Failure::TooLarge, "the reply is larger than " + std::to_string(limits_.max_body) + " bytes");
        return false;
      }
      make_room(n);
      reply_.body.append(data, static_cast<qsizetype>(n));
    }
    if (body_check_) {
      std::string refused = body_check_(std::string_view(reply_.body.constData() + held, static_cast<std::size_t>(reply_.body.size() - held)));
      if (!refused.empty()) {
        fail(Failure::TooLarge, refused);
        return false;
      }
    }
    if (hooks_.on_download) hooks_.on_download(reply_.body.size(), download_total());
    return true;
  }

  static size_t on_read(char* buffer, size_t size, size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    QIODevice* device = ex.request_.body_device.get();
    const std::int64_t left = ex.upload_total_ - ex.device_sent_;
    if (left <= 0) return 0;
    const qint64 n = device->read(buffer, static_cast<qint64>(std::min<std::int64_t>(left, size * count)));
    if (n <= 0) {
      const QString why = device->errorString();
      ex.fail(Failure::Other,
              "the request body could not be read" + (why.isEmpty() ? std::string() : ": " + why.toStdString()));
      return CURL_READFUNC_ABORT;
    }
    ex.device_sent_ += n;
    ex.traffic();
    return static_cast<size_t>(n);
  }

  static int on_seek(void* self, curl_off_t offset, int origin) {
    auto& ex = *static_cast<Exchange*>(self);
    QIODevice* device = ex.request_.body_device.get();
    if (origin != SEEK_SET || offset < 0 || offset > ex.upload_total_ || device->isSequential() ||
        !device->seek(ex.device_start_ + offset)) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    ex.device_sent_ = offset;
    return CURL_SEEKFUNC_OK;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) {
    auto& ex = *static_cast<Exchange*>(self);
    if (down_now != ex.down_seen_ || up_now != ex.up_seen_) ex.traffic();
    ex.down_seen_ = down_now;
    if (up_now != ex.up_seen_ && ex.upload_total_ > 0 && ex.hooks_.on_upload) {
      ex.hooks_.on_upload(std::min<std::int64_t>(up_now, ex.upload_total_), ex.upload_total_);
    }
    ex.up_seen_ = up_now;
    return ex.cancelled_ ? 1 : 0;
  }

  void classify(CURLcode code) {
    std::string text = curl_without_proxy_login(
        error_buffer_[0] ? std::string(error_buffer_) : std::string(curl_easy_strerror(code)), url_.rfind("https:", 0) == 0);
    // The library refuses a header line longer than its own buffer (100 KiB) as if memory had run out.
    if (code == CURLE_OUT_OF_MEMORY && !head_done_) return fail(Failure::Protocol, "the reply's header is too large");
    switch (code) {
      case CURLE_COULDNT_CONNECT: {
        long os_errno = 0;
        curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_errno);
        return fail(os_errno == ECONNREFUSED ? Failure::ConnectionRefused : Failure::Other, text);
      }
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY: return fail(Failure::HostNotFound, text);
      case CURLE_OPERATION_TIMEDOUT: return fail(Failure::Timeout, text);
      case CURLE_ABORTED_BY_CALLBACK: return fail(Failure::Cancelled, "cancelled");
      case CURLE_FILESIZE_EXCEEDED:
        return fail(Failure::TooLarge, "the reply is larger than " + std::to_string(limits_.max_body) + " bytes");
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_USE_SSL_FAILED: return fail(Failure::Tls, text);
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR: return fail(Failure::Closed, text);
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
      case CURLE_HTTP3:
      case CURLE_RANGE_ERROR: return fail(Failure::Protocol, text);
      default: return fail(Failure::Other, text);
    }
  }

  Request request_;
  Limits limits_;
  Hooks hooks_;
  std::string url_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  std::atomic<bool> cancelled_{false};
  CurlClock::time_point started_;
  CurlClock::time_point last_traffic_;
  bool head_done_ = false;
  std::size_t head_bytes_ = 0;
  std::vector<std::string> content_lengths_;
  std::unique_ptr<GzipStream> gzip_;
  // The body's length as its head announced it, within the limit; 0: not known.
  std::int64_t announced_ = 0;
  BodyCheck body_check_;
  std::int64_t upload_total_ = 0;
  std::int64_t device_sent_ = 0;
  qint64 device_start_ = 0;
  curl_off_t down_seen_ = 0;
  curl_off_t up_seen_ = 0;
  Reply reply_;
};

// Runs exchanges on one multi handle on the calling thread.
class Driver {
 public:
  Driver() : multi_(curl_multi_init()) {}
  ~Driver() {
    release_all();
    curl_multi_cleanup(multi_);
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // False when the exchange ended at once (refused before it was sent).
  bool add(Exchange& ex) {
    if (ex.refused()) return false;
    curl_multi_add_handle(multi_, ex.easy());
    running_.push_back(&ex);
    return true;
  }
  void release_all() {
    for (Exchange* ex : running_) curl_multi_remove_handle(multi_, ex->easy());
    running_.clear();
  }
  // Wakes step() from any thread.
  void wake() { curl_multi_wakeup(multi_); }
  // How many idle connections the handle keeps open for later exchanges.
  void keep_connections(long count) { curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, count); }

  // Moves the transfers on, waiting at most until something happens; the exchanges that ended with
  // their library codes, removed from the multi handle.
  std::vector<std::pair<Exchange*, CURLcode>> step() {
    std::vector<std::pair<Exchange*, CURLcode>> ended;
    int still = 0;
    curl_multi_perform(multi_, &still);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      ended.emplace_back(static_cast<Exchange*>(priv), msg->data.result);
    }
    for (auto& [ex, code] : ended) remove(*ex);
    const auto now = CurlClock::now();
    for (std::size_t i = 0; i < running_.size();) {
      Exchange* ex = running_[i];
      if (ex->overdue(now)) {
        remove(*ex);
        ended.emplace_back(ex, CURLE_ABORTED_BY_CALLBACK);
      } else {
        ++i;
      }
    }
    if (!ended.empty()) return ended;
    long wait = kCurlMaxWaitMs;
    long curl_wait = -1;
    curl_multi_timeout(multi_, &curl_wait);
    if (curl_wait >= 0) wait = std::min(wait, curl_wait);
    for (Exchange* ex : running_) wait = std::min(wait, ex->due_in_ms(now));
    if (wait > 0) curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait), nullptr);
    return ended;
  }

 private:
  void remove(Exchange& ex) {
    curl_multi_remove_handle(multi_, ex.easy());
    running_.erase(std::remove(running_.begin(), running_.end(), &ex), running_.end());
  }

  CURLM* multi_;
  std::vector<Exchange*> running_;
};

// A started exchange and what to do with its reply.
class StartedTransfer : public Transfer {
 public:
  StartedTransfer(Request request, const Limits& limits, Hooks hooks, std::function<void(Reply&&)> on_done);
  void cancel() override;

  Exchange exchange;
  std::function<void(Reply&&)> on_done;
  // Someone waits for the reply (perform): it is answered as cancelled when the program ends first.
  bool awaited = false;
};

// The HTTP thread: one multi handle serving every exchange, so that none waits for another, and one cache
// of open connections that all of them share (the multi handle's, used on this thread only). The
// library reuses a connection only for the same scheme, host and port, through the same proxy and with
// the same TLS settings, so what one request carries never goes to another host.
class Engine {
 public:
  Engine() {
    curl_global_once();
    driver_.keep_connections(kCurlKeptConnections);
    thread_ = std::thread([this] { run(); });
  }
  // At exit: what still runs ends, answered only where someone waits for it.
  ~Engine() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    driver_.wake();
    thread_.join();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // False once the engine stops: the exchange is not run.
  bool submit(std::shared_ptr<StartedTransfer> t) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      incoming_.push_back(std::move(t));
    }
    driver_.wake();
    return true;
  }
  void wake() { driver_.wake(); }
  bool on_http_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run() {
    std::vector<std::shared_ptr<StartedTransfer>> running;
    for (;;) {
      std::vector<std::shared_ptr<StartedTransfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        fresh.swap(incoming_);
      }
      for (auto& t : fresh) {
        if (driver_.add(t->exchange)) {
          running.push_back(std::move(t));
        } else {
          done(*t, CURLE_OK);
        }
      }
      for (auto& [ex, code] : driver_.step()) {
        auto it = std::find_if(running.begin(), running.end(), [ex = ex](const auto& t) { return &t->exchange == ex; });
        if (it == running.end()) continue;
        std::shared_ptr<StartedTransfer> t = std::move(*it);
        running.erase(it);
        done(*t, code);
      }
    }
    // The driver lets go of the handles before the exchanges go; a waiting caller hears of the end.
    driver_.release_all();
    std::vector<std::shared_ptr<StartedTransfer>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(incoming_);
    }
    left.insert(left.end(), running.begin(), running.end());
    for (auto& t : left) {
      if (!t->awaited) continue;
      t->exchange.cancel();
      done(*t, CURLE_ABORTED_BY_CALLBACK);
    }
  }

  static void done(StartedTransfer& t, CURLcode code) {
    Reply reply = t.exchange.finish(code);
    auto on_done = std::move(t.on_done);
    t.on_done = nullptr;
    if (on_done) on_done(std::move(reply));
  }

  Driver driver_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<StartedTransfer>> incoming_;
  std::thread thread_;
};

Engine& curl_engine() {
  static Engine engine;
  return engine;
}

StartedTransfer::StartedTransfer(Request request, const Limits& limits, Hooks hooks, std::function<void(Reply&&)> done)
    : exchange(std::move(request), limits, std::move(hooks)), on_done(std::move(done)) {}

void StartedTransfer::cancel() {
  exchange.cancel();
  curl_engine().wake();
}

}  // namespace

std::string header_value(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (curl_iequals(k, name)) return v;
  }
  return {};
}

Reply perform(Request request, const Limits& limits, Hooks hooks) {
  Engine& engine = curl_engine();
  if (engine.on_http_thread()) {
    // Asked from a hook or an answer on the HTTP thread itself, which cannot wait for itself: the exchange
    // runs here, on a connection of its own.
    Exchange exchange(std::move(request), limits, std::move(hooks));
    Driver driver;
    if (!driver.add(exchange)) return exchange.finish(CURLE_OK);
    for (;;) {
      for (auto& [ex, code] : driver.step()) return ex->finish(code);
    }
  }
  // On the HTTP thread, where the open connections are.
  struct Awaited {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Reply> reply;
  };
  auto awaited = std::make_shared<Awaited>();
  auto transfer = std::make_shared<StartedTransfer>(std::move(request), limits, std::move(hooks), [awaited](Reply&& reply) {
    std::lock_guard lock(awaited->mutex);
    awaited->reply = std::move(reply);
    awaited->cv.notify_all();
  });
  transfer->awaited = true;
  if (!engine.submit(transfer)) {
    Reply ended;
    ended.failure = Failure::Cancelled;
    ended.error = "the program is ending";
    return ended;
  }
  std::unique_lock lock(awaited->mutex);
  awaited->cv.wait(lock, [&] { return awaited->reply.has_value(); });
  return std::move(*awaited->reply);
}

std::shared_ptr<Transfer> start(Request request, const Limits& limits, Hooks hooks,
                                std::function<void(const Reply&)> on_done) {
  auto transfer = std::make_shared<StartedTransfer>(std::move(request), limits, std::move(hooks),
                                                    [on_done = std::move(on_done)](Reply&& reply) {
                                                      if (on_done) on_done(reply);
                                                    });
  curl_engine().submit(transfer);
  return transfer;
}

}  // namespace velquist::http
