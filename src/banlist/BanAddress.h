// The rules of a banned address: the candidate built from the four octet fields, the
// addresses that are never banned, and the list's space-joined string form.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::size_t maximumBanListLength = 999;

// "%d.%d.%d.%d" of the fields' integer values, first octet first; "0.0.0.0" when any of
// them lies outside 0 to 255.
std::string banCandidate(const std::array<std::string, 4>& octetFields);

// The loopback, any-host and broadcast addresses, which a ban must not name.
bool isRefusedBanAddress(std::string_view candidate);

// The entries joined by single spaces; empty for an empty list.
std::string banListString(const std::vector<std::string>& entries);

// The entries of a string form; empty pieces (leading, trailing or double spaces) are
// skipped, so an empty string form gives an empty list.
std::vector<std::string> banListFromString(std::string_view stringForm);

}  // namespace corvane
