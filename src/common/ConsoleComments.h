// The comments of the engine's console. Outside double quotes, "//" comments out the rest
// of the line and "/*" the text up to "*/"; the end of a comment also ends the command, so
// whatever follows it runs as a command of its own. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// True for the two characters of "//", "/*" or "*/".
constexpr bool isCommentMark(char first, char second) {
    return (first == '/' && (second == '/' || second == '*')) || (first == '*' && second == '/');
}

// True when the text holds "//", "/*" or "*/" anywhere.
constexpr bool holdsCommentMark(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (isCommentMark(text[i], text[i + 1])) return true;
    }
    return false;
}

}  // namespace corvane
