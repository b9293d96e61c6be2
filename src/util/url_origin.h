#pragma once
// The origin of a web address (scheme, host and port, the port a scheme's default when none is given),
// the unit by which credentials and followed addresses are confined.
#include <string>

namespace velquist {

// Both are valid http/https addresses of one scheme, host and port.
bool same_origin(const std::string& a, const std::string& b);

// The host names this machine: "localhost" or a loopback address (127.0.0.0/8, ::1).
bool is_loopback_address(const std::string& url);

// "scheme://host[:port]" of the address, without any user-info; empty when it is no valid address.
std::string origin_of(const std::string& url);

}  // namespace velquist
