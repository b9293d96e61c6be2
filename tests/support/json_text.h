#pragma once
// Json written as text in a test, in the logger's lenient form (what json::parse_lenient accepts).
#include "util/json.h"

#include <sstream>
#include <string>
#include <vector>

namespace velquist::test {

inline Json J(const char* text) { return json::parse_lenient(text); }

// Each non-empty line of a body of JSON lines (a crash report's envelope), parsed.
inline std::vector<Json> json_lines(const std::string& body) {
  std::vector<Json> out;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

}  // namespace velquist::test
