/*
 * Answers alerts without asking anyone and writes what a desktop would show as lines for standard
 * error. runAlert takes its choice from headlessAnswer and reports the question, the buttons and
 * the answer together. Alerts, log lines and unopened addresses all leave through report(), which
 * filters control characters and queues the line.
 */
#include "frontends/headless/HeadlessPlatform.h"

#include <syslog.h>
#include <algorithm>

#include "common/ControlCharacters.h"

namespace corvane::headless {

namespace {

int indexOf(const AlertRequest& alert, const std::string& button) {
    const auto it = std::find(alert.buttons.begin(), alert.buttons.end(), button);
    return it == alert.buttons.end() ? -1 : static_cast<int>(it - alert.buttons.begin());
}

// Newlines inside an alert would split its one line on standard error.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

}  // namespace

int headlessAnswer(const AlertRequest& alert) {
    const bool confirmation =
        alert.kind == AlertKind::banConfirmation || alert.kind == AlertKind::playersConnected;
    if (confirmation) {
        // A confirmation that offers no "OK" falls through to the general order.
        if (const int ok = indexOf(alert, "OK"); ok >= 0) return ok;
    }
    // The order of this list decides, not that of the buttons: "OK" and "Cancel" together give
    // "OK", but a "No" beside them wins.
    for (const char* preferred : {"No", "Never mind", "OK", "Cancel"}) {
        if (const int i = indexOf(alert, preferred); i >= 0) return i;
    }
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i] != "Online help") return static_cast<int>(i);
    }
    // Also returned when the alert has no buttons, so callers must check the index.
    return 0;
}

HeadlessPlatform::HeadlessPlatform(MainLoop& loop, OutputQueue& errors)
    : loop_(loop), errors_(errors) {
    // openlog may keep the pointer it is given; a string literal lasts as long as the program.
    openlog("corvane", LOG_PID, LOG_USER);
}

int HeadlessPlatform::runAlert(const AlertRequest& alert) {
    const int choice = headlessAnswer(alert);
    std::string buttons;
    for (const auto& b : alert.buttons) buttons += (buttons.empty() ? "" : ", ") + b;
    // Guards the index against an alert without buttons, whose answer is 0.
    const std::string answer =
        choice >= 0 && choice < static_cast<int>(alert.buttons.size()) ? alert.buttons[choice] : "";
    report("alert: " + oneLine(alert.title) + ": " + oneLine(alert.message) + " [" + buttons +
           "] -> " + answer);
    return choice;
}

void HeadlessPlatform::openUrl(const std::string& url) {
    report("not opened (no browser): " + url);
}

void HeadlessPlatform::systemLog(const std::string& line) {
    // The line is passed as an argument, not as the format, so a "%" in it is logged literally.
    syslog(LOG_NOTICE, "%s", line.c_str());
    report("log: " + line);
}

// The line feed is added after the filtering and pushed together with the text, so another
// thread's line cannot come between them.
void HeadlessPlatform::report(const std::string& line) {
    // Player names and chat ride in these lines: nothing in them may drive the terminal.
    errors_.push(terminalSafe(line) + "\n");
}

}  // namespace corvane::headless
