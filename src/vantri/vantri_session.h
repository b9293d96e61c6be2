#pragma once
// The user's session with the cloud service: the login kept across runs in the platform key store, checked
// quietly at start-up, asked for when a screen needs it, and published as two observable values that the
// screens follow: `vantri`, the facade of the logged-in user (none while nobody is logged in), and
// `vantri_account`, the account record. The application object owns one and forwards its requests here.
#include "settings/key_store.h"
#include "util/frame_clock.h"
#include "vantri/connection_params.h"
#include "vantri/login_dialog.h"
#include "vantri_api/vantri_api.h"

#include <QObject>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

// Wait before a login check that could not reach the service is repeated (and before the login dialog
// follows a refused explicit check).
inline constexpr double VANTRI_ACCOUNT_RETRY_DELAY = 5.0;
// Wait between a log-out and the login dialog it offers.
inline constexpr double VANTRI_ACCOUNT_LOGOUT_DELAY = 1.0;

// Key-store entries under the application's service name.
inline constexpr const char* VANTRI_KEY_TOKEN = "token";
inline constexpr const char* VANTRI_KEY_TOKEN_TYPE = "token_type";
inline constexpr const char* VANTRI_KEY_TOKEN_CREATED = "token_created";

// The key-store service name of an application class: "tavrin." followed by the class name.
std::string make_app_key(const std::string& app_class_name);

// The stored login of a key store: usable when all three entries are non-empty and the creation time is
// a whole number. A key store that fails to answer counts as no stored login.
std::optional<vantri::VantriToken> load_stored_login(KeyStore& key_store, const std::string& app_key);

struct VantriSessionTimings {
  double account_retry_delay = VANTRI_ACCOUNT_RETRY_DELAY;
  double account_logout_delay = VANTRI_ACCOUNT_LOGOUT_DELAY;
};

struct VantriSessionConfig {
  ConnectionParams connection_params = VANTRI_CONNECTION();
  std::shared_ptr<KeyStore> key_store;  // required
  std::string app_key = make_app_key("VelquistApp");
  // Builds the login dialog each time one is needed; by default the form-less stand-in.
  LoginDialogFactory login_dialog_factory;
  // Shows a short message to the user; by default it is only logged.
  std::function<void(const std::string&)> toast;
  FrameClock* clock = nullptr;  // by default frame_clock()
  VantriSessionTimings timings;
};

class VantriSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool logged_in READ logged_in NOTIFY vantri_changed)
  // The account as a map (username, email, ...) for bindings; null while there is none.
  Q_PROPERTY(QVariant vantri_account READ vantri_account_variant NOTIFY vantri_account_changed)

 public:
  explicit VantriSession(VantriSessionConfig config, QObject* parent = nullptr);
  ~VantriSession() override;

  // Registers the application with the cloud client using the connection parameters; once at launch,
  // before any cloud request.
  void register_application();

  // GUI thread.
  std::shared_ptr<vantri::VantriAPI> vantri() const { return vantri_; }
  const std::optional<vantri::VantriAccount>& vantri_account() const { return vantri_account_; }
  bool logged_in() const { return vantri_ != nullptr; }
  QVariant vantri_account_variant() const;

  std::optional<vantri::VantriToken> _vantri_load_token();
  // Checks the stored login on a daemon thread; the answer is applied on the GUI thread. A passive check
  // never opens the login dialog. An answer to a check started before the latest login or log-out is
  // ignored.
  void _vantri_check_login(bool passive = true);
  // Opens the login dialog. GUI thread.
  void _vantri_do_login();
  // Clears the stored login and both values, shows "Log out" and offers the login dialog shortly after.
  // GUI thread.
  void _vantri_logout();
  // A screen wants a login (on_login_request): an explicit check, which opens the dialog when needed.
  void _login_request();
  // The status screen's log-out.
  void _logout_request();

  const VantriSessionConfig& config() const { return config_; }

 signals:
  // `vantri` changed (on_vantri): hand the new facade to every screen built so far.
  void vantri_changed();
  void vantri_account_changed();

 private:
  FrameClock& clock() const;
  void toast(const std::string& text);
  void set_vantri(std::shared_ptr<vantri::VantriAPI> api);
  void set_vantri_account(std::optional<vantri::VantriAccount> account);
  void cancel_pending();
  bool is_stale(std::uint64_t generation) const;

  void on_no_stored_login(std::uint64_t generation, bool passive);
  void on_check_success(std::uint64_t generation, std::shared_ptr<vantri::VantriAPI> api, vantri::VantriAccount account);
  void on_check_failed(std::uint64_t generation, bool passive, const std::string& error_type,
                       const vantri::VantriResult& results);
  void on_login(const std::string& token, const std::string& token_type, const std::string& token_created);
  void on_cancel();

  VantriSessionConfig config_;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  std::optional<vantri::VantriAccount> vantri_account_;
  // Counts logins and log-outs; a check remembers the count it started under.
  std::atomic<std::uint64_t> generation_{0};
  ClockEventPtr pending_retry_;
  ClockEventPtr pending_dialog_;
  std::shared_ptr<LoginDialog> login_dialog_;
};

}  // namespace velquist
