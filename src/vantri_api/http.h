#pragma once
// Plain HTTP values of the cloud client: header lists and form fields, both in the order they are sent.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist::vantri {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// Form fields or query parameters; a key may repeat.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded in UTF-8: spaces as "+", everything but letters, digits and "-._~"
// percent-encoded, fields joined by "&" in their order.
std::string form_encode(const FormFields& fields);

// Appends the encoded parameters after "?", or after "&" when the endpoint already holds a query. No
// parameters leave the endpoint unchanged.
std::string append_query(const std::string& endpoint, const FormFields& params);

// The value of a header, names compared without regard to case; empty when absent.
std::string header_value(const HttpHeaders& headers, std::string_view name);

}  // namespace velquist::vantri
