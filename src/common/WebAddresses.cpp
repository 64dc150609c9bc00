/*
 * Chooses the web addresses the program uses and builds help page links from them. An environment
 * variable wins when its value passes a strict character-by-character check; otherwise the
 * built-in address is used. The environment is read again on each call, and the functions that
 * report a refused variable apply the same check, so the report matches the choice. Addresses
 * leave here without trailing slashes, which lets callers append a path that starts with one.
 */
#include "common/WebAddresses.h"

#include <cstdlib>

#include "common/BuildConfig.h"

namespace corvane {

namespace {

std::string withoutTrailingSlashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// The variable's value when it is set and not empty.
std::optional<std::string_view> variableValue(const char* name) {
    const char* value = std::getenv(name);
    // Empty counts as unset, so it selects the built-in address without being reported as refused.
    if (!value || !*value) return std::nullopt;
    return std::string_view(value);
}

std::string fromEnvironment(const char* name, const char* fallback) {
    if (const auto value = variableValue(name)) {
        if (auto accepted = acceptedWebAddress(*value)) return *accepted;
    }
    return withoutTrailingSlashes(fallback);
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHostName(std::string_view host) {
    if (host.empty()) return false;
    // Length of the current label. It returns to 0 at each dot, so "a..b" and ".a" fail at the
    // dot, and "a." fails at the end.
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (isAsciiAlnum(c) || c == '-') {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    return label > 0 && host.front() != '-';
}

bool isIpv6Literal(std::string_view host) {
    // The shortest literal is "[::]", four characters. Only the brackets and the character set are
    // checked, not the grouping of the digits.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    for (const char c : host.substr(1, host.size() - 2)) {
        if (!isHexDigit(c) && c != ':' && c != '.') return false;
    }
    return true;
}

bool isPort(std::string_view port) {
    // At most five digits, so value stays at or below 99999 and cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Path characters of a URL: unreserved, sub-delimiters, ":", "@", "/" and %XX escapes.
bool isPath(std::string_view path) {
    constexpr std::string_view plain = "-._~!$&'()*+,;=:@/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (isAsciiAlnum(c) || plain.find(c) != std::string_view::npos) continue;
        // Both digits must lie inside the path, so "%2" at the end is refused. The loop's own ++i
        // then steps past the last digit.
        if (c == '%' && i + 2 < path.size() && isHexDigit(path[i + 1]) && isHexDigit(path[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

const char* slugOf(HelpTopic topic) {
    switch (topic) {
        case HelpTopic::savingFiles:
            return "saving-files";
        case HelpTopic::quitting:
            return "quitting";
        case HelpTopic::mohExec:
            return "moh-exec";
        case HelpTopic::addIp:
            return "add-ip";
        case HelpTopic::noStart:
            return "no-start";
        case HelpTopic::oldFile:
            return "old-file";
        case HelpTopic::fileClosed:
            return "file-closed";
        case HelpTopic::rcon:
            return "rcon";
        case HelpTopic::fileDamaged:
            return "file-damaged";
    }
    // Reached only by a number cast to HelpTopic that matches no enumerator. A new topic needs its
    // case above, or its link loses the slug.
    return "";
}

}  // namespace

std::string siteAddress() {
    return fromEnvironment(siteAddressVariable, build::siteAddress);
}

std::string masterListAddress() {
    return fromEnvironment(masterListAddressVariable, build::masterListAddress);
}

std::optional<std::string> acceptedWebAddress(std::string_view address) {
    const auto separator = address.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    std::string scheme(address.substr(0, separator));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (scheme != "http" && scheme != "https") return std::nullopt;

    const std::string_view rest = address.substr(separator + 3);
    // Without a slash this is npos, and substr then takes all of rest as the authority. A "?" or
    // "#" is not split off, so it lands in the host, port or path, and each of them refuses it.
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    std::string_view host = authority;
    std::string_view port;
    const auto closing = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon before the closing bracket belongs to the IPv6 literal. "[::1]:8080" splits into
    // "[::1]" and "8080", while "[::1]" has no port.
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!isPort(port)) return std::nullopt;
    }
    if (!isHostName(host) && !isIpv6Literal(host)) return std::nullopt;
    if (!isPath(path)) return std::nullopt;
    return withoutTrailingSlashes(std::string(address));
}

std::vector<std::string> refusedWebAddressVariables() {
    std::vector<std::string> refused;
    for (const char* name : {siteAddressVariable, masterListAddressVariable}) {
        const auto value = variableValue(name);
        // Reads and checks the value as fromEnvironment does, so a variable is listed exactly when
        // its value was set but not used.
        if (value && !acceptedWebAddress(*value)) refused.emplace_back(name);
    }
    return refused;
}

std::string refusedWebAddressLogLine(const std::string& variable) {
    // A name other than the master list variable is answered with the site's address.
    const char* builtIn =
        variable == masterListAddressVariable ? build::masterListAddress : build::siteAddress;
    return variable +
           " is not an http or https address of a host (with an optional port and path); " +
           withoutTrailingSlashes(builtIn) + " is used instead.";
}

std::string hostOf(const std::string& address) {
    std::string host = address;
    // An address without "://" is taken to start with its host.
    if (const auto scheme = host.find("://"); scheme != std::string::npos) {
        host.erase(0, scheme + 3);
    }
    if (const auto slash = host.find('/'); slash != std::string::npos) host.erase(slash);
    return host;
}

std::string helpPageUrl(const std::string& site, HelpTopic topic) {
    // The enumerator's number is part of the link: savingFiles gives "id=48%3Asaving-files", where
    // %3A is an escaped colon. Renumbering a topic changes its page.
    return site + "/index.php?view=article&catid=31%3Ageneral&id=" +
           std::to_string(static_cast<int>(topic)) + "%3A" + slugOf(topic) +
           "&option=com_content&Itemid=41";
}

std::string helpPageUrl(HelpTopic topic) {
    return helpPageUrl(siteAddress(), topic);
}

}  // namespace corvane
