#pragma once
// Channel names as a recording tells them apart, and names of their own for new channels and for channels
// named like an earlier one.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// The most characters a channel name holds on the logger (the name field's limit and the DBC import's cut).
inline constexpr std::size_t CHANNEL_NAME_MAX_LENGTH = 11;

// What a recording keys a channel by: the name without surrounding blanks, double quotes and NUL bytes, its
// ASCII letters in lower case. The session store gives two channels of one key one column and leaves the
// later one out, so "Speed", " speed" and "SPEED" are one channel there.
std::string channel_name_key(std::string_view name);

// `base` when no key of `taken` is its key, else the first of "base 2", "base 3", ... that is free, the base
// shortened so that the whole keeps within `limit` characters. `next_number`, when given, is the number to try
// first instead of 2 (the numbers below it known to be taken) and receives the one after the number given.
std::string unused_channel_name(std::string_view base, const std::set<std::string>& taken,
                                std::size_t limit = CHANNEL_NAME_MAX_LENGTH, int* next_number = nullptr);

// The names with each one whose key an earlier one has replaced by a name of its own ("OilTemp 2", by
// unused_channel_name with no length limit), free among all the names as given and the ones given before it:
// a name as given keeps it, so the first of two channels of one name keeps the name. Names of distinct keys
// come back as they are.
std::vector<std::string> names_apart(const std::vector<std::string>& names);

}  // namespace velquist
