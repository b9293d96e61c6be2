#pragma once
// The application's registration with the cloud service: its id, secret and the service's base address,
// set once at launch before any request and read by every request's headers.
#include "vantri_api/http.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace velquist::vantri {

struct VantriToken;

struct VantriApplication {
  std::string app_id;
  std::string app_secret;
  // Scheme and host, without a trailing slash; request paths are appended to it.
  std::string vantri_url;
};

// A header was asked for before any application was registered.
class VantriApplicationNotRegistered : public std::logic_error {
 public:
  VantriApplicationNotRegistered() : std::logic_error("no cloud application registered") {}
};

// A list operation got neither an endpoint nor the ids its path is built from.
class NoEndpointOrIdsProvided : public std::invalid_argument {
 public:
  NoEndpointOrIdsProvided() : std::invalid_argument("no endpoint or ids provided") {}
};

// What the user is told when no cloud service address is set: nothing can be sent.
inline constexpr const char* NO_CLOUD_ADDRESS_TEXT = "No cloud address is set";

// Makes a new application the registered one, replacing any earlier one. Without a base address the
// service's public web address (a build setting) is used. A base address that is plain http beyond this
// machine is logged as refused: no request with credentials goes to it.
void register_vantri_application(const std::string& app_id, const std::string& app_secret,
                                 const std::optional<std::string>& vantri_url = std::nullopt);

// VANTRI_APP: the registered application, or no value before registration.
std::optional<VantriApplication> registered_vantri_application();

// Forgets the registration (tests).
void unregister_vantri_application();

// The service's public web address: the sign-up page's host and the base address used when registration
// gives none. A setting of the build.
std::string vantri_public_url();

// Headers of the password login: form content type, the application's credentials, JSON answers.
// Throws VantriApplicationNotRegistered.
HttpHeaders get_json_header();
// Headers of every other request, carrying the user's access token. Throws VantriApplicationNotRegistered.
HttpHeaders get_json_header_token(const VantriToken& token);

// The registered base address. Throws VantriApplicationNotRegistered.
std::string vantri_base_url();

// The registered base address, or the public one before registration (the catalogues read without login).
std::string vantri_base_url_or_public();

// Whether credentials (the application secret, a user's token or password) may be sent to `url`: only
// to the registered service's own scheme, host and port, and only over https unless that host is this
// machine. False before registration.
bool credentials_may_go_to(const std::string& url);

// A service address that may carry credentials: https, or any address of this machine.
bool is_secure_service_address(const std::string& url);

}  // namespace velquist::vantri
