#pragma once
// Readers shared by the configuration sections. They follow one rule: an absent key (or a null value)
// leaves the field as it is; a value of the wrong kind raises ConfigLoadError naming the section and
// the key. Numbers that the logger may send as either kind are held as Json so 2 stays apart from 2.0.
#include "config/base_channel.h"
#include "config/config_error.h"
#include "util/json.h"

#include <cstddef>
#include <string>

namespace velquist::cfgread {

// The longest list a section holds, and the most channels a capability may count. The largest loggers have
// 100 CAN channel slots and room for 240 tracks; more than ten times that is no logger's configuration but a
// broken or hostile one (200,000 CAN channels in a file, a capability of two billion analog inputs), refused
// before any entry is built.
inline constexpr std::size_t MAX_LIST_ENTRIES = 4096;

// True when the object holds the key with a value other than null.
bool present(const Json& obj, const char* key);

// Raises unless the value is an object.
void require_object(const Json& value, const std::string& section, const std::string& key = {});
// Raises unless the value is a list of at most MAX_LIST_ENTRIES entries.
void require_list(const Json& value, const std::string& section, const std::string& key);

void read_text(const Json& obj, const char* key, std::string& out, const std::string& section);
// Whole numbers; a real with no fractional part counts, a truth value counts as 1 or 0.
void read_int(const Json& obj, const char* key, int& out, const std::string& section);
void read_int(const Json& obj, const char* key, long long& out, const std::string& section);
// A truth value, or a number taken as true when it is not 0.
void read_truth(const Json& obj, const char* key, bool& out, const std::string& section);
// A single value held as it came (number of either kind); a list or an object raises.
void read_scalar(const Json& obj, const char* key, Json& out, const std::string& section);

// Checks the kinds of the six common channel keys before BaseChannel reads them.
void check_channel_keys(const Json& obj, const std::string& section);
// Checks the common keys, then lets the channel read them.
void read_channel_keys(BaseChannel& channel, const Json& obj, const std::string& section);

// Conversion to a whole number as a user would expect it: whole numbers, reals cut toward zero,
// truth values, and text that holds a whole number. Throws std::invalid_argument otherwise.
long long to_integer(const Json& value);
// Conversion to a finite real: numbers and text that holds a number. Throws std::invalid_argument.
double to_real(const Json& value);
// The same, or 0 for a value that is no number (what an editor shows for a field it cannot read).
double to_real_or_zero(const Json& value);

// A number as the logger and the user see it: whole numbers without a point, reals in shortest form
// with a point (3.0, 2.5).
std::string number_text(const Json& value);

}  // namespace velquist::cfgread
