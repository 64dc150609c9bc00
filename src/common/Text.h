// Small text helpers shared by every part of the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Splits at every occurrence of sep; empty pieces are kept ("a  b" gives "a", "", "b").
std::vector<std::string> splitKeepingEmpty(std::string_view text, std::string_view sep);

// Splits at single spaces and drops the empty pieces.
std::vector<std::string> splitWords(std::string_view text);

std::string join(const std::vector<std::string>& pieces, std::string_view sep);

void replaceAll(std::string& text, std::string_view from, std::string_view to);

std::string toLowerAscii(std::string_view text);

// Number of Unicode code points in UTF-8 text; a stray byte counts as one.
std::size_t codePointCount(std::string_view utf8);

// Text as 7-bit ASCII: each character outside it (a whole UTF-8 sequence, or a
// byte that is not valid UTF-8) becomes one "?".
std::string toAsciiLossy(std::string_view utf8);

// Text as ISO 8859-1: characters above U+00FF and invalid bytes become "?".
std::string toLatin1Lossy(std::string_view utf8);

}  // namespace corvane
