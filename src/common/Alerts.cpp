#include "common/Alerts.h"

namespace corvane {

bool alertWithHelp(Platform& platform, const std::string& title, const std::string& message,
                   const std::string& defaultButton, HelpTopic topic) {
    platform.beep();
    const int choice = platform.runAlert({title, message, {defaultButton, "Online help"}});
    if (choice == 1) platform.openUrl(helpPageUrl(topic));
    return choice == 0;
}

}  // namespace corvane
