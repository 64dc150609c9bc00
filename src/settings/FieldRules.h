// The rules that keep entered fields usable: slider sync, password length, and the
// characters the online server list cannot take.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The number fields that slider sync treats, in the order it treats them (document keys).
std::span<const std::string_view> sliderSyncKeys();

inline constexpr std::size_t minimumRconPasswordLength = 6;

// True when the password has fewer than six characters (counted as code points).
bool isRconPasswordShort(std::string_view password);

// The text without "?" and "&", which the online list's query cannot carry.
std::string withoutQueryCharacters(std::string_view text);

}  // namespace corvane
