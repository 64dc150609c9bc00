/*
 * Copies text one character at a time, replacing or dropping those that could break up a console
 * command.
 */
#include "server/ChatLine.h"

namespace corvane {

std::string chatSafe(std::string_view text) {
    std::string out;
    // Enough for the whole result, as each character yields at most one.
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ';') {
            out += ',';
        } else if (c == '"') {
            out += '\'';
        } else if (c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

std::string chatLine(std::string_view text) {
    return "say " + chatSafe(text);
}

}  // namespace corvane
