/*
 * Encodes form fields and query parameters for the cloud requests and looks up headers by name.
 * Bodies and query strings go through the same encoder.
 */
#include "vantri_api/http.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace velquist::vantri {

namespace {

std::string encode_component(const std::string& text) {
  // The space is exempted here so that the next step can turn it into "+". A literal plus has
  // become "%2B" by then, so the two stay apart: "a b+c" gives "a+b%2Bc".
  QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(text), " ");
  encoded.replace(' ', '+');
  return encoded.toStdString();
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out += '&';
    out += encode_component(key);
    out += '=';
    out += encode_component(value);
  }
  return out;
}

std::string append_query(const std::string& endpoint, const FormFields& params) {
  if (params.empty()) return endpoint;
  char sep = endpoint.find('?') == std::string::npos ? '?' : '&';
  return endpoint + sep + form_encode(params);
}

std::string header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    // The first match wins when a header is repeated.
    if (iequals(k, name)) return v;
  }
  return {};
}

}  // namespace velquist::vantri
