/*
 * Keeps the one registered application behind a mutex and derives the request headers, the base
 * address and the credential checks from it. The application is never changed once published:
 * registering again swaps the shared pointer, so a reader that already holds the old one can
 * finish with it.
 */
#include "vantri_api/registration.h"

#include "util/held_secrets.h"
#include "util/log.h"
#include "util/url_origin.h"
#include "vantri_api/types/vantri_token.h"

#include <memory>
#include <mutex>

namespace velquist::vantri {

namespace {

std::mutex& app_mutex() {
  static std::mutex m;
  return m;
}

// Read and replaced only under app_mutex.
std::shared_ptr<const VantriApplication>& app_slot() {
  static std::shared_ptr<const VantriApplication> app;
  return app;
}

// The registered application's secret, masked in every log line while it is registered.
vlog::HeldSecret& app_secret_held() {
  static vlog::HeldSecret held;
  return held;
}

// The returned pointer shares ownership, so the application stays valid for the caller even if it
// is unregistered or replaced meanwhile.
std::shared_ptr<const VantriApplication> current_app() {
  std::lock_guard lock(app_mutex());
  auto app = app_slot();
  if (!app) throw VantriApplicationNotRegistered();
  return app;
}

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string vantri_public_url() { return without_trailing_slash(VELQUIST_CLOUD_API_URI); }

void register_vantri_application(const std::string& app_id, const std::string& app_secret,
                                 const std::optional<std::string>& vantri_url) {
  auto app = std::make_shared<VantriApplication>();
  app->app_id = app_id;
  app->app_secret = app_secret;
  // Only an absent address falls back to the public one; an empty string that was passed stays
  // empty.
  app->vantri_url = without_trailing_slash(vantri_url ? *vantri_url : vantri_public_url());
  if (app->vantri_url.empty()) {
    // A build without a cloud service (the default build has none by design): a fact, not a fault.
    vlog::info("VantriAPI: no cloud service address is configured");
  } else if (!is_secure_service_address(app->vantri_url)) {
    vlog::error("VantriAPI: refusing to send credentials to {}: the service must be reached over https",
                vlog::without_userinfo(app->vantri_url));
  }
  // Locked only now, so logging happens outside the lock. The secret is held before the
  // application is published.
  std::lock_guard lock(app_mutex());
  app_secret_held().hold(app->app_secret);
  app_slot() = std::move(app);
}

std::optional<VantriApplication> registered_vantri_application() {
  std::lock_guard lock(app_mutex());
  if (!app_slot()) return std::nullopt;
  return *app_slot();
}

void unregister_vantri_application() {
  std::lock_guard lock(app_mutex());
  app_secret_held().release();
  app_slot().reset();
}

HttpHeaders get_json_header() {
  auto app = current_app();
  // The service expects the id and secret joined by a colon as they are, not Base64-encoded.
  return {{"Content-Type", "application/x-www-form-urlencoded"},
          {"Authorization", "Basic " + app->app_id + ":" + app->app_secret},
          {"Accept", "application/json"}};
}

HttpHeaders get_json_header_token(const VantriToken& token) {
  // Called for its exception alone: the bearer header takes nothing from the application.
  current_app();
  return {{"Content-Type", "application/x-www-form-urlencoded"},
          {"Authorization", "Bearer " + token.token},
          {"Accept", "application/json"}};
}

std::string vantri_base_url() { return current_app()->vantri_url; }

bool is_secure_service_address(const std::string& url) {
  const std::string origin = origin_of(url);
  return !origin.empty() && (origin.rfind("https://", 0) == 0 || is_loopback_address(url));
}

bool credentials_may_go_to(const std::string& url) {
  // Uses the accessor that does not throw, so the answer before registration is false.
  auto app = registered_vantri_application();
  return app && same_origin(url, app->vantri_url) && is_secure_service_address(app->vantri_url);
}

std::string vantri_base_url_or_public() {
  auto app = registered_vantri_application();
  // A registered empty address is returned as it is.
  return app ? app->vantri_url : vantri_public_url();
}

}  // namespace velquist::vantri
