/*
 * Holds the wording, buttons, harmless answer and icon of the program's alerts in one constant
 * table and looks alerts up in it. A request built from a kind copies its title and buttons from
 * the row; one built from wording searches the table for its kind. Both forms then reach
 * harmlessAnswer and alertIcon through describedAlert, which accepts a row only when the buttons
 * agree, and fall back to general rules otherwise. The help alerts at the end build a request,
 * show it and act on the index of the chosen button.
 */
#include "common/Alerts.h"

#include <algorithm>

namespace corvane {

namespace {

// Shared by the table, the fallback in harmlessAnswer and the help alerts, which recognise the
// button by this exact text.
constexpr std::string_view help = "Online help";

// Compares the text before and after the placeholder. For "This IP (%@) will be banned" the head
// has 9 characters and the tail 16, so a title needs at least 25; without that test head and tail
// could match overlapping characters, and the last substr could start out of range.
bool titleMatches(std::string_view pattern, std::string_view title) {
    const auto hole = pattern.find("%@");
    if (hole == std::string_view::npos) return pattern == title;
    const std::string_view head = pattern.substr(0, hole);
    const std::string_view tail = pattern.substr(hole + 2);
    return title.size() >= head.size() + tail.size() && title.substr(0, head.size()) == head &&
           title.substr(title.size() - tail.size()) == tail;
}

// Order counts as well as text, because answers are button indexes. Lists of different lengths
// compare unequal.
bool sameButtons(const AlertDescription& row, const std::vector<std::string>& buttons) {
    return std::equal(row.buttons.begin(), row.buttons.end(), buttons.begin(), buttons.end());
}

int indexOf(const AlertRequest& alert, std::string_view button) {
    const auto it = std::find(alert.buttons.begin(), alert.buttons.end(), button);
    return it == alert.buttons.end() ? -1 : static_cast<int>(it - alert.buttons.begin());
}

}  // namespace

const std::vector<AlertDescription>& alertTable() {
    using enum AlertIcon;
    using enum AlertKind;
    // Built once, on the first call, and constant afterwards, so pointers to its rows stay valid.
    // The order of a row's buttons is the order of the answers, and its harmless answer must
    // repeat one of those buttons exactly, or harmlessAnswer gives -1.
    static const std::vector<AlertDescription> table{
        // Documents
        {configurationChanged,
         "Server configuration changed",
         {"Yes", "No", "Cancel"},
         "Cancel",
         question},
        {cannotOpenFile, "Cannot open this file", {"OK", help}, "OK", warning},
        {damagedFile, "This file is damaged", {"Cancel", help}, "Cancel", critical},
        {olderVersionFile,
         "This file was saved with an older Corvane version",
         {"OK", help},
         "OK",
         information},
        {saveFailed, "The file could not be saved", {"OK", help}, "OK", critical},
        // Later leaves the copy, to be asked about again at the next start.
        {recoveryCopyFound,
         "Restore unsaved changes?",
         {"Restore", "Discard", "Later"},
         "Later",
         question},
        // Settings and the ban list
        {rconPasswordTooShort, "Your rcon password is too short", {"OK", help}, "OK", warning},
        {addressCannotBeBanned, "This IP address can not be banned", {"OK", help}, "OK", warning},
        {addressAlreadyBanned,
         "This IP address is already banned.",
         {"OK", help},
         "OK",
         information},
        // The game folder
        {executableMissing,
         "Dedicated server executable missing",
         {help, "Cancel"},
         "Cancel",
         critical},
        {notExecutable, "mohaab_server is not executable", {"Yes", "No", help}, "No", question},
        {fixWorked, "The fix worked", {"OK"}, "OK", information},
        {fixFailed, "The fix failed", {help, "Cancel"}, "Cancel", critical},
        // Launch and the running server
        {moreBotsThanPlayers,
         "More bots than players",
         {"Zero bots", "Never mind"},
         "Never mind",
         warning},
        {cannotLaunch, "Cannot launch the server", {"OK", help}, "OK", critical},
        {banConfirmation, "This IP (%@) will be banned", {"OK", "Cancel"}, "Cancel", warning},
        {playersConnected, "There are players connected", {"Cancel", "OK"}, "Cancel", warning},
        {consoleNotSaved, "The console could not be saved", {"OK"}, "OK", warning},
        // Online services and links
        {updateCheckFailed,
         "Could not check for updates",
         {"I'll try later"},
         "I'll try later",
         warning},
        {noUpdates, "No updates found", {"OK"}, "OK", information},
        {updateFound, "Software update found", {"Yes", "No"}, "No", question},
        {pageNotOpened, "The page could not be opened", {"OK"}, "OK", warning},
        // The console log
        {logFolderNotMade, "The log folder could not be made", {"OK"}, "OK", warning},
        {folderNotOpened, "The folder could not be opened", {"OK"}, "OK", warning},
        // A run of another program
        {attachFailed, "Cannot attach to the server", {"OK"}, "OK", warning},
    };
    return table;
}

const AlertDescription* describedAlert(AlertKind kind) {
    for (const AlertDescription& row : alertTable()) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

const AlertDescription* describedAlert(const AlertRequest& alert) {
    const AlertDescription* row = describedAlert(alert.kind);
    // An alert of a known kind but with other buttons counts as undescribed, since the row's
    // harmless answer might not be among them.
    return row && sameButtons(*row, alert.buttons) ? row : nullptr;
}

AlertRequest::AlertRequest(AlertKind rowKind, std::string text, std::string_view filledIn)
    : kind(rowKind), message(std::move(text)) {
    const AlertDescription* row = describedAlert(rowKind);
    // A kind without a row leaves the title and buttons unfilled; only kind and message are set.
    if (!row) return;
    title = row->title;
    if (const auto hole = title.find("%@"); hole != std::string::npos) {
        // Replaces the two characters of the placeholder, and only its first occurrence.
        title.replace(hole, 2, filledIn);
    }
    buttons.assign(row->buttons.begin(), row->buttons.end());
}

AlertRequest::AlertRequest(std::string wording, std::string text, std::vector<std::string> choices)
    : title(std::move(wording)), message(std::move(text)), buttons(std::move(choices)) {
    for (const AlertDescription& row : alertTable()) {
        // Reads the members, as the parameters have been moved from by now. The first matching row
        // wins; without a match kind keeps its initial value.
        if (titleMatches(row.title, title) && sameButtons(row, buttons)) {
            kind = row.kind;
            return;
        }
    }
}

int harmlessAnswer(const AlertRequest& alert) {
    if (const AlertDescription* row = describedAlert(alert)) {
        // For "Zero bots" and "Never mind" this gives 1, for "Cancel" and "OK" with players
        // connected 0.
        return indexOf(alert, row->harmlessAnswer);
    }
    // The order is by meaning, not by position: with "OK" and "Cancel" the answer is 1, because
    // "Cancel" is looked for first.
    for (const std::string_view preferred : {"Cancel", "No", "Never mind", "OK"}) {
        if (const int i = indexOf(alert, preferred); i >= 0) return i;
    }
    // None of the usual words is there, so the first button that does not open a page is taken:
    // "Online help" and "Retry" give 1.
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i] != help) return static_cast<int>(i);
    }
    return 0;
}

AlertIcon alertIcon(const AlertRequest& alert) {
    const AlertDescription* row = describedAlert(alert);
    return row ? row->icon : AlertIcon::warning;
}

namespace {

bool showWithHelp(Platform& platform, const AlertRequest& alert, HelpTopic topic) {
    platform.beep();
    // The request must list the default button first and help second, as the answer is read by
    // index. An answer other than 0 or 1 opens nothing and gives false.
    const int choice = platform.runAlert(alert);
    if (choice == 1) platform.openUrl(helpPageUrl(topic));
    return choice == 0;
}

}  // namespace

// Suits only kinds whose row has the default button first; executableMissing and fixFailed list
// help first, which would swap the two meanings.
bool alertWithHelp(Platform& platform, AlertKind kind, const std::string& message,
                   HelpTopic topic) {
    return showWithHelp(platform, AlertRequest(kind, message), topic);
}

bool alertWithHelp(Platform& platform, const std::string& title, const std::string& message,
                   const std::string& defaultButton, HelpTopic topic) {
    // The braces call the wording constructor, so the alert still gets its kind when title and
    // buttons match a row.
    return showWithHelp(platform, {title, message, {defaultButton, std::string(help)}}, topic);
}

}  // namespace corvane
