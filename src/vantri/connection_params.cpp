/*
 * Provides three fixed sets of connection parameters, each built on the first call of its function
 * and shared by later calls, so callers get a reference to one constant object.
 */
#include "vantri/connection_params.h"

namespace velquist {

const ConnectionParams& VANTRI_CONNECTION() {
  static const ConnectionParams params{VELQUIST_CLOUD_APP_ID, VELQUIST_CLOUD_APP_SECRET, VELQUIST_CLOUD_API_URI, ""};
  return params;
}

const ConnectionParams& VANTRI_DEV_CONNECTION() {
  static const ConnectionParams params{VELQUIST_CLOUD_APP_ID, "", "http://localhost:3000", "ws://localhost:9090"};
  return params;
}

const ConnectionParams& VANTRI_DEV_NOID_CONNECTION() {
  static const ConnectionParams params{"", "", "http://localhost:3000", "ws://localhost:9090"};
  return params;
}

}  // namespace velquist
