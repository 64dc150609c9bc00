/*
 * Converts a value to single bytes and escapes them one by one, so a character such as é is sent
 * as one byte, %E9.
 */
#include "online/QueryEscape.h"

#include "common/Text.h"

namespace corvane {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string escapeQueryValue(std::string_view utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : toLatin1Lossy(utf8)) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            // The unsigned copy keeps both indexes within 0 to 15: a space, 0x20, gives %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace corvane
