// A look at a property list's structure before libplist parses it: libplist recurses once
// per level when it frees a tree and expands every reference of a binary list, so a file
// well under the size limit could crash it or fill memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

inline constexpr int maxPlistDepth = 64;
// Nodes a binary list may expand to; documents hold a few hundred.
inline constexpr std::size_t maxBinaryPlistNodes = 200000;

// Whether data (XML or binary) nests arrays and dictionaries no deeper than maxPlistDepth
// and, when binary, expands to at most maxBinaryPlistNodes. Malformed binary data answers
// false; malformed XML is left for the parser to refuse.
bool plistShapeIsSafe(std::string_view data);

}  // namespace corvane
