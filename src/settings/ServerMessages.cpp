#include "settings/ServerMessages.h"

#include "common/Text.h"

namespace corvane {

std::string normaliseServerMessages(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
        {"://", ":/ /"},          {"\xE2\x82\xAC", "EUR"},  // U+20AC EURO SIGN
        {"\xC2\xA3", "GBP"},                                // U+00A3 POUND SIGN
        {"\xC2\xA9", "(C)"},                                // U+00A9 COPYRIGHT SIGN
        {"\xC2\xAE", "(R)"},                                // U+00AE REGISTERED SIGN
        {"\xE2\x84\xA2", "(TM)"},                           // U+2122 TRADE MARK SIGN
    };
    std::string result;
    for (auto& line : splitKeepingEmpty(text, "\n")) {
        if (line.empty()) continue;
        for (const auto& [from, to] : replacements) replaceAll(line, from, to);
        result += line;
        result += '\n';
    }
    return result;
}

}  // namespace corvane
