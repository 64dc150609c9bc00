// The program's core, wired together: the controls model, the settings view and the
// controllers, over the seams a front end provides.
#pragma once

#include "app/DocController.h"
#include "app/LaunchController.h"
#include "app/MainController.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "model/Controls.h"
#include "online/HttpClient.h"
#include "online/MasterList.h"
#include "server/GameFolderCheck.h"
#include "server/ProcessTable.h"
#include "settings/ServerSettings.h"

namespace corvane {

class CorvaneApp {
  public:
    // The controls start with the values of a new document. The running-process check
    // reads the machine's process table, or the one given (which must outlive the app).
    CorvaneApp(Platform& platform, Clock& clock, PreferenceStore& preferences);
    CorvaneApp(Platform& platform, Clock& clock, PreferenceStore& preferences,
               const ProcessTable& processes);
    CorvaneApp(const CorvaneApp&) = delete;
    CorvaneApp& operator=(const CorvaneApp&) = delete;

    Platform& platform() { return platform_; }
    Clock& clock() { return clock_; }
    PreferenceStore& preferences() { return preferences_; }
    Controls& controls() { return controls_; }
    // The one client of the online services (update check, master list).
    HttpClient& http() { return http_; }
    ServerSettings& settings() { return settings_; }
    MainController& mainController() { return mainController_; }
    DocController& docController() { return docController_; }
    GameFolderCheck& gameFolderCheck() { return gameFolderCheck_; }
    LaunchController& launchController() { return launchController_; }
    // The run API that every front end drives the server run through.
    RunApi& run() { return launchController_.run(); }
    LocalRun& localRun() { return launchController_.run(); }

  private:
    Platform& platform_;
    Clock& clock_;
    PreferenceStore& preferences_;
    Controls controls_;
    CurlHttpClient http_;
    ServerSettings settings_;
    MainController mainController_;
    DocController docController_;
    ProcFsProcessTable machineProcesses_;
    const ProcessTable& processTable_;
    GameFolderCheck gameFolderCheck_;
    MasterList masterList_;
    LaunchController launchController_;  // last: its run ends before the rest goes
};

}  // namespace corvane
