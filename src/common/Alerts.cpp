#include "common/Alerts.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr std::string_view help = "Online help";

bool titleMatches(std::string_view pattern, std::string_view title) {
    const auto hole = pattern.find("%@");
    if (hole == std::string_view::npos) return pattern == title;
    const std::string_view head = pattern.substr(0, hole);
    const std::string_view tail = pattern.substr(hole + 2);
    return title.size() >= head.size() + tail.size() && title.substr(0, head.size()) == head &&
           title.substr(title.size() - tail.size()) == tail;
}

int indexOf(const AlertRequest& alert, std::string_view button) {
    const auto it = std::find(alert.buttons.begin(), alert.buttons.end(), button);
    return it == alert.buttons.end() ? -1 : static_cast<int>(it - alert.buttons.begin());
}

}  // namespace

const std::vector<AlertDescription>& alertTable() {
    using enum AlertIcon;
    static const std::vector<AlertDescription> table{
        // Documents
        {"Server configuration changed", {"Yes", "No", "Cancel"}, "Cancel", question},
        {"Cannot open this file", {"OK", help}, "OK", warning},
        {"This file is damaged", {"Cancel", help}, "Cancel", critical},
        {"This file was saved with an older Corvane version", {"OK", help}, "OK", information},
        {"The file could not be saved", {"OK", help}, "OK", critical},
        // Settings and the ban list
        {"Your rcon password is too short", {"OK", help}, "OK", warning},
        {"This IP address can not be banned", {"OK", help}, "OK", warning},
        {"This IP address is already banned.", {"OK", help}, "OK", information},
        // The game folder
        {"Dedicated server executable missing", {help, "Cancel"}, "Cancel", critical},
        {"mohaab_server is not executable", {"Yes", "No", help}, "No", question},
        {"The fix worked", {"OK"}, "OK", information},
        {"The fix failed", {help, "Cancel"}, "Cancel", critical},
        // Launch and the running server
        {"More bots than players", {"Zero bots", "Never mind"}, "Never mind", warning},
        {"Cannot launch the server", {"OK", help}, "OK", critical},
        {"This IP (%@) will be banned", {"OK", "Cancel"}, "Cancel", warning},
        {"There are players connected", {"Cancel", "OK"}, "Cancel", warning},
        // Online services and links
        {"Could not check for updates", {"I'll try later"}, "I'll try later", warning},
        {"No updates found", {"OK"}, "OK", information},
        {"Software update found", {"Yes", "No"}, "No", question},
        {"The page could not be opened", {"OK"}, "OK", warning},
        // The console log
        {"The log folder could not be made", {"OK"}, "OK", warning},
        {"The folder could not be opened", {"OK"}, "OK", warning},
    };
    return table;
}

const AlertDescription* describedAlert(const AlertRequest& alert) {
    for (const AlertDescription& row : alertTable()) {
        if (!titleMatches(row.title, alert.title)) continue;
        if (std::equal(row.buttons.begin(), row.buttons.end(), alert.buttons.begin(),
                       alert.buttons.end())) {
            return &row;
        }
    }
    return nullptr;
}

int harmlessAnswer(const AlertRequest& alert) {
    if (const AlertDescription* row = describedAlert(alert)) {
        return indexOf(alert, row->harmlessAnswer);
    }
    for (const std::string_view preferred : {"Cancel", "No", "Never mind", "OK"}) {
        if (const int i = indexOf(alert, preferred); i >= 0) return i;
    }
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i] != help) return static_cast<int>(i);
    }
    return 0;
}

AlertIcon alertIcon(const AlertRequest& alert) {
    const AlertDescription* row = describedAlert(alert);
    return row ? row->icon : AlertIcon::warning;
}

bool alertWithHelp(Platform& platform, const std::string& title, const std::string& message,
                   const std::string& defaultButton, HelpTopic topic) {
    platform.beep();
    const int choice = platform.runAlert({title, message, {defaultButton, std::string(help)}});
    if (choice == 1) platform.openUrl(helpPageUrl(topic));
    return choice == 0;
}

}  // namespace corvane
