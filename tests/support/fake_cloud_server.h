#pragma once
// A fake of the cloud service's REST interface on loopback (127.0.0.1, an ephemeral port by default),
// running on a thread of its own. It serves the password login (POST /oauth/token), the account
// (GET /api/v1/account) and user records (GET /api/v1/users/<id>), and can refuse connections, answer
// every request with an error status, drop connections without an answer, or hold answers back.
#include "util/json.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>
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

  // Behaviours. serve() also listens again after refuse().
  void serve();
  void refuse();                                   // stop listening: connections are refused
  void fail_with(int status, const Json& body);   // answer every request with this status
  void drop();                                     // close each connection without an answer
  void hold();                                     // keep answers back until release()
  void release();                                  // send the held answers, then serve normally

  std::vector<Request> requests() const;
  std::size_t count(const std::string& path) const;
  void clear_requests();

  class Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

}  // namespace velquist::test
