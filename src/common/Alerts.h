// The alert shapes that recur everywhere: a beep, a message and an "Online help" button.
#pragma once

#include <string>

#include "common/Platform.h"
#include "common/WebAddresses.h"

namespace corvane {

// Beeps and shows an alert with defaultButton and "Online help"; the help button opens the
// topic's page. Answers true when the default button was chosen.
bool alertWithHelp(Platform& platform, const std::string& title, const std::string& message,
                   const std::string& defaultButton, HelpTopic topic);

}  // namespace corvane
