/*
 * Turns octets, typed or pasted, into dotted addresses, names the addresses that a ban refuses,
 * and converts a list of entries to and from one space-separated string. The functions share no
 * state. Two tests of an octet work together: isOctetEntry lets a half-typed field pass, while
 * isCompleteOctet asks for a finished value.
 */
#include "banlist/BanAddress.h"

#include <algorithm>

#include "common/IntegerValue.h"
#include "common/Text.h"

namespace corvane {

std::string banCandidate(const std::array<std::string, 4>& octetFields) {
    std::string candidate;
    for (const std::string& field : octetFields) {
        const int octet = integerValue(field);
        // One value out of range, such as 300, replaces the whole result with an address that
        // isRefusedBanAddress turns down, so addIP needs no error path of its own.
        if (octet < 0 || octet > 255) return "0.0.0.0";
        if (!candidate.empty()) candidate += '.';
        candidate += std::to_string(octet);
    }
    return candidate;
}

bool isOctetEntry(std::string_view text) {
    // Empty text passes, and so does 999, which isCompleteOctet rejects.
    return text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isCompleteOctet(std::string_view text) {
    return !text.empty() && isOctetEntry(text) && integerValue(text) <= 255;
}

std::optional<std::vector<std::string>> pastedOctets(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (!isOctetEntry(part)) return std::nullopt;
        parts.emplace_back(part);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // A trailing dot leaves an empty last piece: "192.168.1." gives four pieces, while "1.2.3.4."
    // gives five and is refused.
    if (parts.size() > 4) return std::nullopt;
    return parts;
}

bool isRefusedBanAddress(std::string_view candidate) {
    return candidate == "127.0.0.1" || candidate == "0.0.0.0" || candidate == "255.255.255.255";
}

std::string banListString(const std::vector<std::string>& entries) {
    return join(entries, " ");
}

std::vector<std::string> banListFromString(std::string_view stringForm) {
    return splitWords(stringForm);
}

}  // namespace corvane
