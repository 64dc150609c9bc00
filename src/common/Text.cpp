/*
 * Splits, joins and replaces text byte by byte, and counts or converts UTF-8 by code point. The
 * UTF-8 functions share decodeOne, which reports a length of at least 1 even for invalid bytes, so
 * their loops move forward and end on malformed text.
 */
#include "common/Text.h"

#include <cstdint>

namespace corvane {

std::vector<std::string> splitKeepingEmpty(std::string_view text, std::string_view sep) {
    std::vector<std::string> pieces;
    // An empty separator would be found at start again and again without moving on, so the text
    // comes back as one piece.
    if (sep.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator, which may be empty: "a," split at "," gives "a"
            // and "".
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    // Runs of spaces give empty pieces, dropped here; tabs and line breaks stay inside the words.
    for (auto& piece : splitKeepingEmpty(text, " ")) {
        if (!piece.empty()) words.push_back(std::move(piece));
    }
    return words;
}

std::string join(const std::vector<std::string>& pieces, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) out += sep;
        out += pieces[i];
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so a replacement containing from is not replaced again:
        // "a" to "aa" turns "aba" into "aabaa".
        at += to.size();
    }
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Compares plain byte ranges, so the locale has no say and the bytes of multi-byte UTF-8
        // characters stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

// Decodes one UTF-8 sequence at text[i]; answers the code point and its length,
// or length 1 and -1 for a byte that does not start a valid sequence.
std::pair<std::int32_t, std::size_t> decodeOne(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    std::int32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {-1, 1};
    }
    // A sequence cut off by the end of the text gives up only its first byte; the remaining ones
    // are then decoded one by one.
    if (i + len > text.size()) return {-1, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return {-1, 1};
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point for each length, indexed by len; it refuses overlong forms such as C0
    // 80, which would decode to 0.
    static constexpr std::int32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
    return {cp, len};
}

}  // namespace

std::size_t codePointCount(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) i += decodeOne(utf8, i).second;
    return count;
}

std::string toAsciiLossy(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [cp, len] = decodeOne(utf8, i);
        out += (cp >= 0 && cp < 0x80) ? static_cast<char>(cp) : '?';
        i += len;
    }
    return out;
}

std::string toLatin1Lossy(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [cp, len] = decodeOne(utf8, i);
        // Latin-1 bytes equal the first 256 code points, so C3 A9 decodes to 0xE9 and is written
        // as that single byte.
        out += (cp >= 0 && cp <= 0xFF) ? static_cast<char>(cp) : '?';
        i += len;
    }
    return out;
}

}  // namespace corvane
