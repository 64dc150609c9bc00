#include "common/WebAddresses.h"

#include <cstdlib>

#include "common/BuildConfig.h"

namespace corvane {

namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string address = (value && *value) ? value : fallback;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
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
    return "";
}

}  // namespace

std::string siteAddress() {
    return fromEnvironment("CORVANE_SITE_ADDRESS", build::siteAddress);
}

std::string masterListAddress() {
    return fromEnvironment("CORVANE_MASTER_LIST_ADDRESS", build::masterListAddress);
}

std::string hostOf(const std::string& address) {
    std::string host = address;
    if (const auto scheme = host.find("://"); scheme != std::string::npos) {
        host.erase(0, scheme + 3);
    }
    if (const auto slash = host.find('/'); slash != std::string::npos) host.erase(slash);
    return host;
}

std::string helpPageUrl(const std::string& site, HelpTopic topic) {
    return site + "/index.php?view=article&catid=31%3Ageneral&id=" +
           std::to_string(static_cast<int>(topic)) + "%3A" + slugOf(topic) +
           "&option=com_content&Itemid=41";
}

std::string helpPageUrl(HelpTopic topic) {
    return helpPageUrl(siteAddress(), topic);
}

}  // namespace corvane
