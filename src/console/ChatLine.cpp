#include "console/ChatLine.h"

#include "common/ConsoleComments.h"

namespace corvane {

std::string chatSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // The last character kept from the text, never an added space: the marks are found in
    // the text as the server would read it without the spaces, dropped line breaks and all.
    char last = ' ';
    for (const char c : text) {
        if (c == '\n' || c == '\r') continue;
        const char kept = c == ';' ? ',' : c == '"' ? '\'' : c;
        if (isCommentMark(last, kept)) out += ' ';
        out += kept;
        last = kept;
    }
    return out;
}

std::string chatLine(std::string_view text) {
    return "say " + chatSafe(text);
}

}  // namespace corvane
