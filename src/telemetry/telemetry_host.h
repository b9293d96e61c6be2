#pragma once
#include <string>

namespace velquist {

// The build's telemetry host (a build setting; --telemetryhost replaces it).
std::string default_telemetry_host();

}  // namespace velquist
