#include "app/AppShell.h"

#include <unistd.h>

#include "app/ApplicationBadge.h"
#include "common/WebAddresses.h"
#include "console/ConsoleLog.h"
#include "process/GameFolderCheck.h"
#include "process/ServerConfig.h"
#include "process/StopEscalation.h"

namespace corvane {

namespace {

std::string trimmed(std::string text) {
    // Strips spaces only, so a tab stays. For text of nothing but spaces the first erase empties
    // it, and the second then starts at npos + 1, which is 0.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

ConsoleLogLimits logLimitsInForce(const PreferenceStore& prefs) {
    return consoleLogLimits(prefs.get(consoleLogDaysPreference),
                            prefs.get(consoleLogMegabytesPreference));
}

// The number fields of the Preferences panel, each with the line under it that names its
// range after a refusal.
struct NumberField {
    Outlet field;
    Outlet note;
    std::string_view key;
    std::optional<int> (*parse)(std::string_view);
    std::string range;
};

std::string rangeText(int least, int most, std::string_view unit) {
    return "From " + std::to_string(least) + " to " + std::to_string(most) + " " +
           std::string(unit) + ".";
}

const NumberField& stopTimeoutField() {
    static const NumberField f{outlet::serverStopTimeout, outlet::serverStopTimeoutNote,
                               kStopTimeoutPreference, parseStopTimeout,
                               rangeText(kMinStopTimeout, kMaxStopTimeout, "seconds")};
    return f;
}
const NumberField& logDaysField() {
    static const NumberField f{outlet::consoleLogDays, outlet::consoleLogDaysNote,
                               consoleLogDaysPreference, parseConsoleLogDays,
                               rangeText(0, consoleLogDaysMost, "days")};
    return f;
}
const NumberField& logMegabytesField() {
    static const NumberField f{outlet::consoleLogMegabytes, outlet::consoleLogMegabytesNote,
                               consoleLogMegabytesPreference, parseConsoleLogMegabytes,
                               rangeText(1, consoleLogMegabytesMost, "megabytes")};
    return f;
}

// A valid entry is stored and shown as read; any other is refused with the beep and the
// range under the field, which shows the value in force again. The value in force as shown
// is no new entry (leaving the field after Return, or after a refusal).
void storeNumberField(Controls& c, PreferenceStore& prefs, Platform& platform, const NumberField& f,
                      int inForce) {
    const std::string text = c.text(f.field);
    if (text == std::to_string(inForce)) return;
    if (const auto value = f.parse(trimmed(text))) {
        prefs.set(f.key, std::to_string(*value));
        c.setText(f.field, std::to_string(*value));
        c.setText(f.note, "");
        return;
    }
    platform.beep();
    c.setTextAndColour(f.note, f.range, TextColour::red);
    c.setText(f.field, std::to_string(inForce));
}

}  // namespace

void AppShell::awakeFromNib() {
    Controls& c = app_.controls();
    c.setEnabled(outlet::fileNewMenuItem, true);
    c.setEnabled(outlet::fileOpenMenuItem, true);
}

void AppShell::applicationDidFinishLaunching(const StartUpOptions& options) {
    Controls& c = app_.controls();
    Platform& platform = app_.platform();
    PreferenceStore& prefs = app_.preferences();
    DocController& doc = app_.docController();
    DocumentCommands& documents = doc.documents();

    documents.setAutoStartFile(false);
    documents.setAppLaunchFinished(false);
    offerRecoveryCopies_ = options.offerRecoveryCopies;
    platform.systemLog(std::string(greetingLogLine));
    // The built-in address stands in for a refused one; the log says which.
    for (const std::string& variable : refusedWebAddressVariables()) {
        platform.systemLog(refusedWebAddressLogLine(variable));
    }
    c.setAnimating(outlet::spinner, false);
    doc.maps().initMapArrays();
    doc.banList().clear();
    for (const Outlet item : {outlet::stopMenuItem, outlet::mapMenuItem, outlet::talkMenuItem,
                              outlet::kickMenuItem, outlet::banMenuItem}) {
        c.setEnabled(item, false);
    }

    if (options.gameFolder) {
        c.setText(outlet::gameFolder, *options.gameFolder);
    } else if (const auto folder = prefs.get("gameAppPath")) {
        c.setText(outlet::gameFolder, *folder);
    } else {
        c.setText(outlet::gameFolder, std::string(defaultGameFolder));
        prefs.set("gameAppPath", std::string(defaultGameFolder));
    }
    if (const auto check = prefs.get("autoUpdateCheck")) {
        c.setInteger(outlet::autoUpdateCheck, *check == "1" ? 1 : 0);
    } else {
        c.setInteger(outlet::autoUpdateCheck, 1);
        prefs.set("autoUpdateCheck", "1");
    }
    if (!prefs.get("serverID")) prefs.set("serverID", "");
    c.setText(outlet::serverStopTimeout,
              std::to_string(stopTimeoutSeconds(std::nullopt, prefs.get(kStopTimeoutPreference))));
    const ConsoleLogLimits logLimits = logLimitsInForce(prefs);
    c.setText(outlet::consoleLogDays, std::to_string(logLimits.days));
    c.setText(outlet::consoleLogMegabytes, std::to_string(logLimits.megabytes));

    doc.maps().setDefaultRotation();
    doc.setServerEdited(false);
    documents.setDocumentCurrentState();
    platform.restoreWindowFrame(outlet::mainWindow, "winMain");
    platform.restoreWindowFrame(outlet::managementWindow, "winManagement");

    // The folder field has its label from the start; the folder check below may change it.
    c.setTextAndColour(outlet::gameFolderText, gameFolderLabel, TextColour::black);
    // The site may take its whole time-out to answer, and nothing here needs its answer:
    // start-up goes on, and the offer of another version comes once start-up's own
    // questions have been asked.
    MainController& main = app_.mainController();
    main.holdUpdateOffer(true);
    if (options.runUpdateCheck && c.integer(outlet::autoUpdateCheck) == 1) main.checkForUpdate();

    // Emptied before the requested document loads, so its list is the one that stays.
    doc.banList().clear();
    documents.openRequestedFile();
    updateApplicationBadge(platform, 0);

    if (app_.gameFolderCheck().checkCurrentGameFolder() && documents.autoStartFile()) {
        documents.setAutoStartFile(false);
        platform.systemLog(std::string(autoLaunchLogLine));
        app_.launchController().launchGameInit();
    }
    documents.setAppLaunchFinished(true);
    if (offerRecoveryCopies_) documents.offerRecoveryCopiesSoon();
    main.holdUpdateOffer(false);
}

void AppShell::applicationWillTerminate() {
    Platform& platform = app_.platform();
    platform.saveWindowFrame(outlet::mainWindow, "winMain");
    platform.saveWindowFrame(outlet::managementWindow, "winManagement");
    // Only a file of this program's run: while it holds no lock, the folder's file is
    // another run's (a headless one, another desktop).
    const std::string locked = app_.launchController().session().lockedGameFolder();
    if (!locked.empty()) ::unlink(serverConfigPath(locked).c_str());
    updateApplicationBadge(platform, 0);
}

void AppShell::showPrefs() {
    // A refusal's line belongs to the entry it answered.
    for (const NumberField* f : {&stopTimeoutField(), &logDaysField(), &logMegabytesField()}) {
        app_.controls().setText(f->note, "");
    }
    app_.controls().setVisible(outlet::prefsPanel, true);
    app_.platform().bringToFront(outlet::prefsPanel);
}

void AppShell::setCheckForUpdatePref() {
    // Stored as 1 or 0, the form start-up compares against.
    const bool on = app_.controls().integer(outlet::autoUpdateCheck) == 1;
    app_.preferences().set("autoUpdateCheck", on ? "1" : "0");
}

void AppShell::setStopTimeoutPref() {
    PreferenceStore& prefs = app_.preferences();
    storeNumberField(app_.controls(), prefs, app_.platform(), stopTimeoutField(),
                     stopTimeoutSeconds(std::nullopt, prefs.get(kStopTimeoutPreference)));
}

void AppShell::setConsoleLogDaysPref() {
    PreferenceStore& prefs = app_.preferences();
    storeNumberField(app_.controls(), prefs, app_.platform(), logDaysField(),
                     logLimitsInForce(prefs).days);
}

void AppShell::setConsoleLogMegabytesPref() {
    PreferenceStore& prefs = app_.preferences();
    storeNumberField(app_.controls(), prefs, app_.platform(), logMegabytesField(),
                     logLimitsInForce(prefs).megabytes);
}

}  // namespace corvane
