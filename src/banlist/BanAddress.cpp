/*
 * Checks the text of ban addresses and brings it to a form that can be stored and compared. Typed
 * or pasted octets pass the digit checks and are put together as a dotted candidate, while
 * addresses from a listing lose brackets and port in canonicalAddress, which hands IPv6 text to
 * canonicalIpv6. comparedAddress builds on that, so two spellings of one IPv6 address compare
 * equal. The functions share no state, and a text that does not fit gives an empty optional.
 */
#include "banlist/BanAddress.h"

#include <arpa/inet.h>

#include <algorithm>

#include "common/IntegerValue.h"
#include "common/Text.h"

namespace corvane {

// An out-of-range field yields an address that isRefusedBanAddress refuses, so a caller that
// checks the candidate there needs no separate error path. The octets are written back from their
// integer values, so no leading zeros reach the candidate.
std::string banCandidate(const std::array<std::string, 4>& octetFields) {
    std::string candidate;
    for (const std::string& field : octetFields) {
        const int octet = integerValue(field);
        if (octet < 0 || octet > 255) return "0.0.0.0";
        if (!candidate.empty()) candidate += '.';
        candidate += std::to_string(octet);
    }
    return candidate;
}

// Empty text passes, so that a field can be cleared while typing, and so does 999; isCompleteOctet
// rules out both.
bool isOctetEntry(std::string_view text) {
    return text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isCompleteOctet(std::string_view text) {
    // The length check runs first, so integerValue sees at most three digits.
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
        // At the last piece dot is npos and substr takes the rest. "192.168.1." ends with an empty
        // piece, which passes as an unfinished octet.
        const std::string_view part = text.substr(0, dot);
        if (!isOctetEntry(part)) return std::nullopt;
        parts.emplace_back(part);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // A trailing dot counts as one more piece: "1.2.3.4." has five and is refused.
    if (parts.size() > 4) return std::nullopt;
    return parts;
}

bool isRefusedBanAddress(std::string_view candidate) {
    return candidate == "127.0.0.1" || candidate == "0.0.0.0" || candidate == "255.255.255.255";
}

namespace {

bool isPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           integerValue(text) <= 65535;
}

bool isIpv4(std::string_view text) {
    in_addr parsed{};
    return text.size() < INET_ADDRSTRLEN &&
           inet_pton(AF_INET, std::string(text).c_str(), &parsed) == 1;
}

// A bare IPv6 address, with a zone ("fe80::1%eth0") or without.
std::optional<std::string> canonicalIpv6(std::string_view text) {
    const std::size_t percent = text.find('%');
    const std::string_view zone =
        percent == std::string_view::npos ? std::string_view{} : text.substr(percent);
    const std::string_view host = text.substr(0, percent);
    // The zone still starts with its percent sign, so a size of 1 means an empty zone name. A
    // space inside it would split the entry in the space-joined list.
    if (host.size() >= INET6_ADDRSTRLEN || zone.size() == 1 ||
        zone.find_first_of(" []") != std::string_view::npos) {
        return std::nullopt;
    }
    in6_addr parsed{};
    if (inet_pton(AF_INET6, std::string(host).c_str(), &parsed) != 1) return std::nullopt;
    char written[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &parsed, written, sizeof written)) return std::nullopt;
    return std::string(written) + std::string(zone);
}

}  // namespace

std::optional<std::string> canonicalAddress(std::string_view text) {
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view after = text.substr(close + 1);
        // After the bracket comes nothing or a colon and a port; "[::1]27960" is refused.
        if (!after.empty() && !(after.front() == ':' && isPort(after.substr(1)))) {
            return std::nullopt;
        }
        return canonicalIpv6(text.substr(1, close - 1));
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (isIpv4(text)) return std::string(text);
        return std::nullopt;
    }
    // One colon: an IPv4 address and its port. More: an IPv6 address, which without
    // brackets has no port.
    if (text.find(':', colon + 1) == std::string_view::npos) {
        const std::string_view host = text.substr(0, colon);
        if (isIpv4(host) && isPort(text.substr(colon + 1))) return std::string(host);
        return std::nullopt;
    }
    return canonicalIpv6(text);
}

std::string comparedAddress(std::string_view address) {
    if (address.find(':') != std::string_view::npos) {
        const std::optional<std::string> canonical = canonicalAddress(address);
        // "1.2.3.4:5" is no IPv6 address; it is compared as written.
        if (canonical && canonical->find(':') != std::string::npos) return *canonical;
    }
    return std::string(address);
}

std::string banListString(const std::vector<std::string>& entries) {
    return join(entries, " ");
}

std::vector<std::string> banListFromString(std::string_view stringForm) {
    return splitWords(stringForm);
}

}  // namespace corvane
