// The product web site and the online server list: build settings that the environment
// variables CORVANE_SITE_ADDRESS and CORVANE_MASTER_LIST_ADDRESS override at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr const char* siteAddressVariable = "CORVANE_SITE_ADDRESS";
inline constexpr const char* masterListAddressVariable = "CORVANE_MASTER_LIST_ADDRESS";

// Scheme and host (optionally a port and a path), no trailing slash. A value of the
// variable that acceptedWebAddress refuses gives the built-in address.
std::string siteAddress();
std::string masterListAddress();

// The address without its trailing slashes when it is "http" or "https", "://", a host
// (letters, digits, "-" and "." in labels, or an IPv6 literal in brackets), an optional
// ":port" of 1 to 65535 and an optional path of plain URL characters. Nothing for anything
// else: a user name, a query, a space or a line break could end up in a request or in
// the server's configuration file.
std::optional<std::string> acceptedWebAddress(std::string_view address);

// The variables set to an address acceptedWebAddress refuses, site first.
std::vector<std::string> refusedWebAddressVariables();

// The one line that says a variable's address was refused and what is used instead.
std::string refusedWebAddressLogLine(const std::string& variable);

// The host name of an address such as "https://www.corvane.org" ("www.corvane.org").
std::string hostOf(const std::string& address);

enum class HelpTopic {
    savingFiles = 48,
    quitting = 49,
    mohExec = 52,
    addIp = 53,
    noStart = 55,
    oldFile = 56,
    fileClosed = 57,
    rcon = 58,
    fileDamaged = 61,
};

// The online help page of a topic on the product web site.
std::string helpPageUrl(HelpTopic topic);
std::string helpPageUrl(const std::string& site, HelpTopic topic);

}  // namespace corvane
