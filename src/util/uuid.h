#pragma once
// Time-based identifiers for things the user creates (gauge pages): a version 1 UUID in its hyphenated
// text form. No hardware address goes into it.
#include <string>

namespace velquist {

// Distinct across calls of one run even within one clock tick. GUI thread (or one thread at a time).
std::string time_uuid();

}  // namespace velquist
