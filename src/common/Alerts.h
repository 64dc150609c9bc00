// Every alert the program shows, by kind, with the answer that Escape and the window's
// close button give (the harmless one, chosen by meaning), and the recurring alert shapes:
// a beep, a message and an "Online help" button. Any thread may read the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Platform.h"
#include "common/WebAddresses.h"

namespace corvane {

enum class AlertIcon : std::uint8_t { information, question, warning, critical };

struct AlertDescription {
    AlertKind kind;
    // "%@" stands for a text filled in at run time (a player's address).
    std::string_view title;
    std::vector<std::string_view> buttons;
    // What Escape and closing the box answer: "Cancel" where there is one, otherwise the
    // answer that does nothing further. Never a button that opens a page or changes data.
    std::string_view harmlessAnswer;
    AlertIcon icon;
};

// One row per alert the program can show, one per kind but unlisted.
const std::vector<AlertDescription>& alertTable();

// The row of the kind; null for unlisted.
const AlertDescription* describedAlert(AlertKind kind);
// The row of the alert's kind, when the alert has that row's buttons; otherwise null.
const AlertDescription* describedAlert(const AlertRequest& alert);

// The index of the button that Escape and closing give. For an alert missing from the
// table, the first of "Cancel", "No", "Never mind", "OK"; never "Online help".
int harmlessAnswer(const AlertRequest& alert);
AlertIcon alertIcon(const AlertRequest& alert);

// Beeps and shows the alert of the kind, whose buttons are a default button and "Online
// help"; the help button opens the topic's page. Answers true when the default button was
// chosen.
bool alertWithHelp(Platform& platform, AlertKind kind, const std::string& message, HelpTopic topic);
// The same for an alert given by its wording, for the callers that still build it so.
bool alertWithHelp(Platform& platform, const std::string& title, const std::string& message,
                   const std::string& defaultButton, HelpTopic topic);

}  // namespace corvane
