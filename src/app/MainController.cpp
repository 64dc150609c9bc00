/*
 * Reads the main window's fields, puts their text through a rule and writes the accepted form
 * back. The controls hold the values; the last accepted restart times are kept here as well, taken
 * from valid entries and from a listener on the controls. An update check fetches on a background
 * job, and its completion callback decides from two flags whether the answer is reported in full,
 * held or offered. The remaining methods fill the About box and open pages of the site.
 */
#include "app/MainController.h"

#include "common/Alerts.h"
#include "common/BuildConfig.h"
#include "common/IntegerValue.h"
#include "common/WebAddresses.h"
#include "online/SitePages.h"
#include "online/UpdateCheck.h"
#include "schedule/CrashRestartPolicy.h"
#include "schedule/RestartTimes.h"
#include "settings/FieldRules.h"
#include "settings/ServerMessages.h"
#include "settings/SettingsTable.h"

namespace corvane {

namespace {

constexpr const char* aboutTitle = "Corvane\n(MoH: Breakthrough)";
constexpr const char* aboutNotice = "Free software for game server administrators.";
constexpr const char* aboutDisclaimer =
    "Corvane is not made by the makers of Medal of Honor. It only configures and starts "
    "their dedicated server mohaab_server, which comes with your copy of the game.";

}  // namespace

MainController::MainController(Controls& controls, Platform& platform)
    : MainController(controls, platform, nullptr) {}

MainController::MainController(Controls& controls, Platform& platform, HttpClient& http)
    : MainController(controls, platform, &http) {}

// http_ refers either to the caller's client, which must outlive this object, or to the one just
// made in ownHttp_. Members are initialised in the order of their declaration, so ownHttp_ has to
// stay declared before http_.
MainController::MainController(Controls& controls, Platform& platform, HttpClient* http)
    : controls_(controls),
      platform_(platform),
      ownHttp_(http ? nullptr : std::make_unique<CurlHttpClient>()),
      http_(http ? *http : *ownHttp_),
      updateJob_(platform) {
    // Text already in the field is taken here, as the listener below hears only of later writes.
    // An invalid text leaves the accepted times empty.
    if (const std::string now = controls_.text(outlet::restartTimes); isValidRestartTimes(now)) {
        acceptedRestartTimes_ = now;
    }
    // The administrator's typing is not published, so what arrives here is the program's
    // own writes: a document, a default, an accepted entry.
    restartTimesListener_ = controls_.addListener([this](Outlet o, Aspect a) {
        if (o != outlet::restartTimes || a != Aspect::text) return;
        if (std::string now = controls_.text(outlet::restartTimes); isValidRestartTimes(now)) {
            acceptedRestartTimes_ = std::move(now);
        }
    });
}

// The listener captures this, so it goes first. Cancelling the requests lets a fetch under way
// give up; updateJob_ is declared after ownHttp_ and so is destroyed while the client it uses
// still exists.
MainController::~MainController() {
    controls_.removeListener(restartTimesListener_);
    http_.cancelAll();
}

void MainController::checkServMessNow() {
    if (controls_.text(outlet::servMessTime).empty()) controls_.setText(outlet::servMessTime, "4");
    if (controls_.text(outlet::servMessWait).empty()) controls_.setText(outlet::servMessWait, "8");
    std::string text = controls_.text(outlet::servMessText);
    // The default goes through the normaliser too, so the field ends in the same form whether it
    // was empty or typed.
    if (text.empty()) text = emptyServerMessagesText;
    controls_.setText(outlet::servMessText, normaliseServerMessages(text));
}

// The field leads and the slider follows: an empty field must get its default first, because the
// slider is set from the field's text read again. Each key must name an entry of the settings
// table.
void MainController::setSliderBars() {
    for (const std::string_view key : sliderSyncKeys()) {
        const SettingDescriptor* s = findSetting(key);
        if (controls_.text(s->outlet).empty()) controls_.setText(s->outlet, defaultText(*s));
        if (!s->slider.empty()) {
            controls_.setInteger(s->slider, integerValue(controls_.text(s->outlet)));
        }
    }
}

void MainController::sliderMoved(Outlet slider) {
    for (const auto& s : settingsTable()) {
        // Settings without a slider have an empty outlet here; they are passed over before the
        // comparison. A slider that no setting names changes nothing.
        if (!s.slider.empty() && s.slider == slider) {
            controls_.setText(s.outlet, std::to_string(controls_.integer(slider)));
            return;
        }
    }
}

void MainController::checkRconPass() {
    if (!isRconPasswordShort(controls_.text(outlet::setRconPass))) return;
    alertWithHelp(platform_, AlertKind::rconPasswordTooShort,
                  "Please us a password of more than 6 characters.", HelpTopic::rcon);
}

void MainController::checkGeneralFields() {
    for (const Outlet field : {outlet::serverName, outlet::serverLocation, outlet::adminName}) {
        controls_.setText(field, withoutQueryCharacters(controls_.text(field)));
    }
    // Copied after the cleaning, so the label shows the name without the removed characters.
    controls_.setText(outlet::serverNameLabel, controls_.text(outlet::serverName));
}

void MainController::checkRestartNumbers() {
    struct Field {
        SettingKey key;
        RestartNumber (*read)(std::string_view);
    };
    for (const Field field : {Field{SettingKey("restartLimit"), readRestartLimit},
                              Field{SettingKey("restartWindow"), readRestartWindow}}) {
        const SettingDescriptor& s = field.key.descriptor();
        const std::string text = controls_.text(s.outlet);
        // An empty field is no mistake: it gets its default without the beep.
        if (text.empty()) {
            controls_.setText(s.outlet, defaultText(s));
            continue;
        }
        // What the restarts would use instead of the text stands in the field.
        const RestartNumber number = field.read(text);
        // No note means the text can be used, and it stays as typed.
        if (number.note.empty()) continue;
        platform_.beep();
        controls_.setText(s.outlet, std::to_string(number.value));
    }
}

void MainController::checkRestartTimes() {
    const RestartTimesParse parsed = parseRestartTimes(controls_.text(outlet::restartTimes));
    if (parsed) {
        acceptedRestartTimes_ = formatRestartTimes(parsed.times);
    } else {
        platform_.beep();
    }
    // Written in both cases: a valid entry appears in its formatted form, a refused one gives way
    // to the last accepted times, which may be empty.
    controls_.setText(outlet::restartTimes, acceptedRestartTimes_);
}

void MainController::checkForUpdateManually() {
    if (updateJob_.busy()) {
        // The start-up check is asking: the menu gets its answer, whatever it is.
        reportManually_ = true;
        return;
    }
    startUpdateCheck(true);
}

void MainController::checkForUpdate() {
    startUpdateCheck(false);
}

void MainController::startUpdateCheck(bool manual) {
    // Carries the answer from the job's thread to the callback. The fetch captures the client and
    // this pointer but not the controller, so it touches none of its members.
    auto published = std::make_shared<std::optional<std::string>>();
    HttpClient& http = http_;
    const bool started = updateJob_.start(
        [&http, published] { *published = fetchPublishedVersion(http, siteAddress()); },
        [this, published] {
            // Read when the answer comes, not at the start, so a menu request made meanwhile still
            // counts. Cleared at once, so it does not carry over to the next check.
            const bool asManual = reportManually_;
            reportManually_ = false;
            UpdateCheck check(platform_, siteAddress(), build::versionString, build::displayName);
            // The menu's request goes before the hold: an answer asked for by hand is reported
            // even while offers are held.
            if (asManual) {
                check.reportManual(*published);
            } else if (offerHeld_) {
                // The outer optional says that an answer waits, the inner one whether a version
                // was fetched.
                heldAnswer_ = *published;
            } else {
                check.reportAutomatic(*published);
            }
        });
    // Set only for a check that started; otherwise a refused start-up check would take the menu's
    // request away from the one under way.
    if (started) reportManually_ = manual;
}

void MainController::holdUpdateOffer(bool held) {
    offerHeld_ = held;
    if (held || !heldAnswer_) return;
    const std::optional<std::string> published = *heldAnswer_;
    // Emptied before the offer is shown, so a second release meanwhile finds nothing to show
    // again.
    heldAnswer_.reset();
    UpdateCheck(platform_, siteAddress(), build::versionString, build::displayName)
        .reportAutomatic(published);
}

void MainController::showAboutBox() {
    controls_.setText(outlet::appTitle, aboutTitle);
    controls_.setText(outlet::versionString,
                      std::string("version ") + build::versionString + "\n" + aboutNotice);
    controls_.setText(outlet::disclaimString, aboutDisclaimer);
    controls_.setVisible(outlet::aboutBox, true);
    platform_.bringToFront(outlet::aboutBox);
}

void MainController::paypalDonate() {
    platform_.openUrl(donationPageUrl(siteAddress()));
}

void MainController::corvaneWebsite() {
    platform_.openUrl(siteAddress());
}

void MainController::launchHelpURL() {
    platform_.openUrl(helpIndexUrl(siteAddress()));
}

}  // namespace corvane
