#pragma once
// Json written as text in a test, in the logger's lenient form (what json::parse_lenient accepts).
#include "util/json.h"

namespace velquist::test {

inline Json J(const char* text) { return json::parse_lenient(text); }

}  // namespace velquist::test
