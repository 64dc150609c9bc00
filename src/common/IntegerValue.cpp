/*
 * Reads white space, a sign and digits in one pass and stops at the first other character, so
 * "12abc" gives 12 and "-" gives 0.
 */
#include "common/IntegerValue.h"

#include <cstdint>
#include <limits>

namespace corvane {

int integerValue(std::string_view text) {
    std::size_t i = 0;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a magnitude that stops growing once past the 32-bit range.
    constexpr std::int64_t cap = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The cap is 2147483648, one above the largest int, so that -2147483648 stays reachable.
        // Holding the magnitude there keeps the next multiplication by ten within 64 bits.
        if (magnitude > cap) magnitude = cap;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace corvane
