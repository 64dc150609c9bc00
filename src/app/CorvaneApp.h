// The program's core, wired together: the controls model, the settings view and the
// controllers, over the seams a front end provides.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/AttachController.h"
#include "app/DocController.h"
#include "app/LaunchController.h"
#include "app/MainController.h"
#include "app/RunLog.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "console/LogFolder.h"
#include "console/WallClock.h"
#include "model/Controls.h"
#include "online/HttpClient.h"
#include "online/MasterList.h"
#include "process/GameFolderCheck.h"
#include "process/ProcessTable.h"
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
    ~CorvaneApp();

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
    // The management window attached to a run of another program.
    AttachController& attach() { return attach_; }
    // The management window's operations on the run it shows: the attached one, else this
    // program's own.
    ManagementActions& shownActions();
    // The player table's selection changed: Kick and Ban follow it.
    void playerSelectionChanged();

    // The console log of every run, read at each run's start on the main thread; set
    // before the first launch. opened is told the path of each file the log starts
    // writing, on the log's own thread.
    struct ConsoleLogOptions {
        std::string folder = defaultConsoleLogFolder();  // one folder per document in it
        bool off = false;  // no log whatever the preferences say (the headless --no-log)
        std::function<void(const std::string& path)> opened;
    };
    ConsoleLogOptions consoleLog;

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
    LaunchController launchController_;  // its run ends before the rest goes
    AttachController attach_;
    SystemWallClock wallClock_;
    // Cleared first when the app goes: a log notice posted after that shows nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    RunLog runLog_;  // last: leaves the run before the run ends
};

}  // namespace corvane
