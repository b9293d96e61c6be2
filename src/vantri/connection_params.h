#pragma once
// The cloud connection parameters. Their values are settings of the build (CMake cache variables
// VELQUIST_CLOUD_APP_ID, VELQUIST_CLOUD_APP_SECRET and VELQUIST_CLOUD_API_URI), never literals here.
#include <string>

namespace velquist {

struct ConnectionParams {
  std::string app_id;      // the cloud application id
  std::string app_secret;
  std::string api_uri;     // the service's base address
  std::string websocket_uri;  // kept with the set; nothing reads it
};

// The set in use: the production service.
const ConnectionParams& VANTRI_CONNECTION();
// Development against a service on the local machine (API on HTTP port 3000, websocket on port 9090),
// with and without an application id.
const ConnectionParams& VANTRI_DEV_CONNECTION();
const ConnectionParams& VANTRI_DEV_NOID_CONNECTION();

}  // namespace velquist
