// What a LaunchController is made of in the core's tests: a game folder of its own, the
// recording platform, the controls model (publishing at once, or through the platform's
// main thread as the program does), virtual time, the settings over the model, the main
// controller, a process table that lists no other server, and the controller itself.
// Test fixtures derive from it beside ::testing::Test. Made on the test's thread, which
// is the main thread of the run.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string_view>

#include "FakePlatform.h"
#include "ListedProcessTable.h"
#include "TempDir.h"
#include "app/LaunchController.h"
#include "settings/SettingsTable.h"

namespace corvane::test {

struct LaunchParts {
    enum class Publishing { atOnce, onMainThread };

    // The settings start at their defaults and the game folder is the test's own, without
    // its "main" folder: the configuration file cannot be written until makeMainFolder().
    explicit LaunchParts(Publishing publishing = Publishing::atOnce)
        : controls(publishing == Publishing::onMainThread
                       ? Controls::PostToMain([this](std::function<void()> fn) {
                             platform.postToMain(std::move(fn));
                         })
                       : Controls::PostToMain()) {
        settings.applyDefaults();
        controls.setText(outlet::gameFolder, dir.path());
    }

    void set(std::string_view key, std::string_view value) {
        settings.setFromText(*findSetting(key), value);
    }
    bool makeMainFolder() { return ::mkdir(dir.file("main").c_str(), 0755) == 0; }
    // An empty executable where the server belongs: an unattended launch checks the game
    // folder for itself, and the test's process factory stands in for what it would run.
    bool makeServerFile() {
        writeFile(dir.file("mohaab_server"), "");
        return ::chmod(dir.file("mohaab_server").c_str(), 0755) == 0;
    }

    TempDir dir;
    FakePlatform platform;
    Controls controls;
    VirtualClock clock;
    ServerSettings settings{controls};
    MainController main{controls, platform};
    ListedProcessTable processes;  // no other server, whatever the machine runs
    LaunchController launch{controls, platform, clock, settings, main, processes};
};

}  // namespace corvane::test
