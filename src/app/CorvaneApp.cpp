/*
 * Builds the program's core and ties its parts together. The member initialisers pass the controls
 * model, the platform and the other services to the parts; the constructor body then connects the
 * parts by callbacks, so the launch side reaches the map and ban list editors and the master list
 * without knowing them. Only after that are the defaults applied and the first snapshot taken.
 * Later calls route the management window to the attached run if there is one, else to this
 * program's own.
 */
#include "app/CorvaneApp.h"

#include "process/StopEscalation.h"

namespace corvane {

// machineProcesses_ is not built yet when it is named here. The other constructor only binds a
// reference to it, and the member order builds it before processTable_ and the controllers that
// receive it.
CorvaneApp::CorvaneApp(Platform& platform, Clock& clock, PreferenceStore& preferences)
    : CorvaneApp(platform, clock, preferences, machineProcesses_) {}

CorvaneApp::CorvaneApp(Platform& platform, Clock& clock, PreferenceStore& preferences,
                       const ProcessTable& processes)
    : platform_(platform),
      clock_(clock),
      preferences_(preferences),
      controls_([&platform](std::function<void()> fn) { platform.postToMain(std::move(fn)); }),
      settings_(controls_),
      mainController_(controls_, platform_, http_),
      docController_(controls_, platform_, preferences_, settings_),
      processTable_(processes),
      gameFolderCheck_(controls_, platform_, preferences_),
      masterList_(controls_, preferences_, http_),
      launchController_(controls_, platform_, clock_, settings_, mainController_, processTable_),
      attach_(controls_, platform_,
              [this] {
                  return launchController_.runInProgress() ||
                         launchController_.run().phase() != RunPhase::idle;
              }),
      runLog_(launchController_.run(),
              {[this] {
                   // consoleLog is read at each call, so options set after construction still
                   // count.
                   return runLogSettings(preferences_, controls_.text(outlet::representedFile),
                                         consoleLog.folder, consoleLog.off);
               },
               [this] { return launchController_.run().phase(); }},
              clock_, wallClock_,
              {[this](const std::string& text) {
                   // From the log's thread to the console, where the administrator sees it.
                   platform_.postToMain([this, alive = alive_, text] {
                       // The lambda holds its own share of the flag, so it can test it even when
                       // the app is already gone.
                       if (*alive) controls_.appendText(outlet::theText, "\n" + text + "\n");
                   });
               },
               [this](const std::string& path) {
                   if (consoleLog.opened) consoleLog.opened(path);
               }}) {
    // The references captured below name members, not locals of this constructor, so the callbacks
    // stay valid after it returns.
    MainController& main = mainController_;
    docController_.passwordCheck = [&main] { main.checkRconPass(); };
    MapsEditor& maps = docController_.maps();
    gameFolderCheck_.discoverMaps = [&maps] { maps.getMapsFromDisk(); };
    gameFolderCheck_.emptyAvailableMaps = [&maps] { maps.emptyAvailableMaps(); };
    BanListEditor& bans = docController_.banList();
    launchController_.getBanlistFromBanlistString = [&bans] { bans.getBanlistFromBanlistString(); };
    launchController_.corvaneServerSignOn = [this] { masterList_.corvaneServerSignOn(); };
    launchController_.corvaneServerSignOff = [this] { masterList_.corvaneServerSignOff(); };
    launchController_.showsAttachedRun = [this] { return attach_.attached(); };
    // False makes launchGameInit return at once; the function handed over here calls it again
    // later.
    launchController_.mapsReadyOrLater = [&maps](std::function<void()> later) {
        return maps.deferUntilMapsReady(std::move(later));
    };
    PreferenceStore& prefs = preferences_;
    launchController_.serverStopTimeout = [&prefs] {
        return stopTimeoutSeconds(std::nullopt, prefs.get(kStopTimeoutPreference));
    };

    settings_.applyDefaults();
    docController_.defaults().applyEnableRules();
    controls_.setTitle(outlet::mainWindow, std::string(mainWindowTitle));
    // Until a run puts its server's name first.
    controls_.setTitle(outlet::managementWindow, managementWindowTitle({}));
    // The first snapshot: what the window starts with counts as unchanged.
    docController_.documents().setDocumentCurrentState();
}

// This body runs before any member is destroyed, so a notice that runLog_ posts while it goes down
// is dropped too.
CorvaneApp::~CorvaneApp() {
    *alive_ = false;
}

ManagementActions& CorvaneApp::shownActions() {
    if (ManagementActions* attached = attach_.actions()) return *attached;
    return launchController_.actions();
}

void CorvaneApp::playerSelectionChanged() {
    if (attach_.attached()) {
        attach_.selectionChanged();
    } else {
        launchController_.playerSelectionChanged();
    }
}

}  // namespace corvane
