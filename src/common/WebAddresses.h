// The product web site and the online server list: build settings that the environment
// variables CORVANE_SITE_ADDRESS and CORVANE_MASTER_LIST_ADDRESS override at run time.
#pragma once

#include <string>

namespace corvane {

std::string siteAddress();        // scheme and host, no trailing slash
std::string masterListAddress();  // scheme and host, no trailing slash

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
