// Measures how the desktop program answers while it works: the real windows over the real
// core, offscreen or on an X server as QT_QPA_PLATFORM says, with the stand-in as the game
// server. A sampler thread posts a no-op to the main thread every 10 ms and times its round
// trip; the longest is the longest time the window did not answer. Run by bench/run-desktop,
// one scenario per run:
//
//   DesktopAnswerProbe startup             start-up with an update site that never answers
//   DesktopAnswerProbe launch GAME         a launch while the list server never answers
//   DesktopAnswerProbe flood GAME          a launch whose server floods its output and ends
//   DesktopAnswerProbe kick GAME           a kick and a ban on a server with players
//   DesktopAnswerProbe idle GAME           wake-ups of an idle run: the first 30 s, then
//                                          30 s after the first poll
//   DesktopAnswerProbe gametype GAME       game-type changes while the archives of GAME are
//                                          listed (nothing kept yet), then from what was kept
//   DesktopAnswerProbe bare                wake-ups of a bare Qt window over 30 s (reference)
//
// The web addresses come from CORVANE_SITE_ADDRESS and CORVANE_MASTER_LIST_ADDRESS. Prints
// "key value" lines.
#include <dirent.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AnsweringQtPlatform.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/WindowSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Posts a no-op every 10 ms and keeps the longest round trip.
class AnswerSampler {
  public:
    AnswerSampler() {
        thread_ = std::thread([this] { run(); });
    }
    ~AnswerSampler() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double longestMs() const { return longest_; }

  private:
    void run() {
        while (!stop_) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            const auto sent = Clock::now();
            QMetaObject::invokeMethod(
                qApp, [done] { *done = true; }, Qt::QueuedConnection);
            while (!*done && !stop_) std::this_thread::sleep_for(200us);
            if (*done) longest_ = std::max<double>(longest_, msSince(sent));
            std::this_thread::sleep_for(10ms);
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<double> longest_{0};
    std::thread thread_;
};

// The times each thread went to sleep, by thread id and name: each one ends in a wake-up.
// Preemptions (involuntary switches) are the machine's load, not the program's wake-ups.
std::map<std::string, long> wakeUpsByThread() {
    std::map<std::string, long> counts;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return counts;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        std::ifstream status(dir + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:") {
                status >> value;
                break;
            }
        }
        counts[std::string(e->d_name) + ":" + name] = value;
    }
    closedir(tasks);
    return counts;
}

// The same for the whole process, threads that have ended included (a pooled thread that
// expires within a stretch would otherwise take its count with it).
long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Runs the event loop until done answers true or the time is up.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
void spinFor(std::chrono::milliseconds d) {
    spinUntil([] { return false; }, d);
}

struct Program {
    corvane::MemoryPreferenceStore preferences;
    corvane::test::AnsweringQtPlatform platform{preferences};
    corvane::RealClock clock;
    corvane::CorvaneApp app{platform, clock, preferences};
    corvane::ui::DesktopFrontEnd frontEnd{app};

    Program() {
        // The answers an administrator gives: OK to a ban, the harmless one elsewhere.
        platform.alertResponder = [](const corvane::AlertRequest& a) {
            return a.kind == corvane::AlertKind::banConfirmation ? 0
                                                                 : (a.buttons.size() > 1 ? 1 : 0);
        };
        frontEnd.mainWindow().show();
        spinFor(200ms);
    }
    void prepareRun(const std::string& game, bool listed) {
        corvane::Controls& c = app.controls();
        c.setText(corvane::outlet::gameFolder, game);
        c.setText(corvane::outlet::mapRotation, "obj/mp_palermo_obj");
        c.setText(corvane::outlet::availableMapList, "obj/mp_palermo_obj");
        c.setText(corvane::outlet::botsLabel, "0");
        c.setInteger(corvane::outlet::enableServMess, 0);
        c.setInteger(corvane::outlet::isOnlineServer, listed ? 1 : 0);
        c.setInteger(corvane::outlet::showInCorvaneServerList, listed ? 1 : 0);
    }
    corvane::LaunchController& launch() { return app.launchController(); }
    void endRun() {
        launch().actions().quitGame(false);
        spinUntil([this] { return !launch().runInProgress(); }, 60s);
    }
};

int startup() {
    Program p;
    p.preferences.set("autoUpdateCheck", "1");
    AnswerSampler sampler;
    const auto start = Clock::now();
    p.frontEnd.shell().applicationDidFinishLaunching();
    spinUntil([&] { return p.app.docController().documents().appLaunchFinished(); }, 30s);
    const double taken = msSince(start);
    sampler.stop();
    std::printf("startup_longest_no_answer_ms %.1f\nstartup_update_check_ms %.0f\n",
                sampler.longestMs(), taken);
    return 0;
}

int launchAgainstSilentList(const std::string& game) {
    Program p;
    p.prepareRun(game, true);
    AnswerSampler sampler;
    const auto start = Clock::now();
    p.launch().launchGameInit();
    spinUntil([&] { return p.launch().session().myTask != nullptr; }, 30s);
    const double signOn = msSince(start);
    spinFor(1500ms);
    sampler.stop();
    std::printf("launch_longest_no_answer_ms %.1f\nlaunch_sign_on_ms %.0f\n", sampler.longestMs(),
                signOn);
    p.endRun();
    return 0;
}

int flood(const std::string& game) {
    Program p;
    p.prepareRun(game, false);
    AnswerSampler sampler;
    const auto start = Clock::now();
    p.launch().launchGameInit();
    spinUntil([&] { return !p.launch().runInProgress(); }, 600s);
    const double whole = msSince(start);
    sampler.stop();
    // The run's fixed pauses: one before the process starts, two in the shutdown sequence.
    std::printf(
        "flood_longest_no_answer_ms %.1f\nflood_run_ms %.0f\nflood_drain_ms %.0f\n"
        "flood_view_updates %d\n",
        sampler.longestMs(), whole, whole - 3000.0, p.frontEnd.consoleFollower().updates());
    return 0;
}

int kickAndBan(const std::string& game) {
    Program p;
    p.prepareRun(game, false);
    p.launch().launchGameInit();
    corvane::Controls& c = p.app.controls();
    if (!spinUntil([&] { return c.rows(corvane::outlet::playerTable).size() >= 2; }, 60s)) {
        std::fprintf(stderr, "no players listed\n");
        return 1;
    }
    AnswerSampler sampler;
    c.setSelection(corvane::outlet::playerTable, {0}, corvane::Origin::user);
    p.launch().actions().manKickPlayer();
    spinFor(1500ms);
    c.setSelection(corvane::outlet::playerTable, {1}, corvane::Origin::user);
    p.launch().actions().manBanPlayer();
    spinFor(1500ms);
    sampler.stop();
    std::printf("kick_ban_longest_no_answer_ms %.1f\n", sampler.longestMs());
    p.endRun();
    return 0;
}

int gameTypeChanges(const std::string& game) {
    Program p;
    corvane::Controls& c = p.app.controls();
    corvane::MapsEditor& maps = p.app.docController().maps();
    c.setText(corvane::outlet::gameFolder, game);
    AnswerSampler sampler;
    // As the menu's action runs it; the first discovery lists every archive.
    const auto change = [&](int position) {
        const auto start = Clock::now();
        c.setInteger(corvane::outlet::gameType, position, corvane::Origin::user);
        maps.selectGameType();
        const double call = msSince(start);
        spinUntil([&] { return maps.mapsReady(); }, 120s);
        return std::make_pair(call, msSince(start));
    };
    const auto [coldCall, coldReady] = change(3);
    // A change while the next discovery runs: the newest one wins.
    const auto start = Clock::now();
    c.setInteger(corvane::outlet::gameType, 0, corvane::Origin::user);
    maps.selectGameType();
    spinFor(5ms);
    const auto [overtakingCall, overtakingReady] = change(5);
    (void)overtakingCall;
    const double overtaken = msSince(start);
    const auto [warmCall, warmReady] = change(1);
    sampler.stop();
    std::printf(
        "gametype_longest_no_answer_ms %.1f\ngametype_call_ms %.2f\ngametype_cold_ready_ms %.0f\n"
        "gametype_warm_call_ms %.2f\ngametype_warm_ready_ms %.1f\ngametype_overtaken_ms %.1f\n"
        "gametype_maps %zu\n",
        sampler.longestMs(), std::max(coldCall, warmCall), coldReady, warmCall, warmReady,
        overtaken, c.rows(corvane::outlet::availableMaps).size());
    (void)overtakingReady;
    return 0;
}

// Prints each thread's wake-ups per second since the counts in before, on stderr.
void printWakeUps(const char* stretch, const std::map<std::string, long>& before, double seconds) {
    for (const auto& [thread, n] : wakeUpsByThread()) {
        const auto was = before.find(thread);
        const long then = was == before.end() ? 0 : was->second;
        std::fprintf(stderr, "idle %s thread %s: %.2f per s\n", stretch, thread.c_str(),
                     (n - then) / seconds);
    }
}

int idle(const std::string& game) {
    Program p;
    p.prepareRun(game, false);
    corvane::Controls& c = p.app.controls();
    const auto threadsAtLaunch = wakeUpsByThread();
    const long before = wakeUps();
    const auto start = Clock::now();
    p.launch().launchGameInit();
    QApplication::processEvents();
    // The event loop itself, as the program runs it: QTimer ends each stretch.
    auto runFor = [](std::chrono::milliseconds d) {
        QTimer::singleShot(d, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    };
    runFor(30000ms);
    const long first30 = wakeUps();
    printWakeUps("first 30 s", threadsAtLaunch, 30.0);
    // The first poll comes 30 s after the process was found running; then 30 s of idle.
    runFor(6000ms);
    const long afterPoll = wakeUps();
    const auto threadsBefore = wakeUpsByThread();
    runFor(30000ms);
    const long end = wakeUps();
    printWakeUps("after the first poll", threadsBefore, 30.0);
    std::printf("idle_first_30s_per_s %.2f\nidle_after_first_poll_per_s %.2f\nidle_players %s\n",
                (first30 - before) / 30.0, (end - afterPoll) / 30.0,
                c.text(corvane::outlet::noOfPlayers).c_str());
    (void)start;
    p.endRun();
    return 0;
}

int bare() {
    QMainWindow window;
    window.resize(900, 720);
    window.show();
    QApplication::processEvents();
    const long before = wakeUps();
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    std::printf("bare_window_per_s %.2f\n", (wakeUps() - before) / 30.0);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window system as the program opens it.
    auto windowSystem = std::make_unique<corvane::ui::WindowSystemSetup>();
    QApplication application(argc, argv);
    windowSystem.reset();
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string game = argc > 2 ? argv[2] : "";
    int rc = 2;
    if (mode == "startup") rc = startup();
    if (mode == "launch") rc = launchAgainstSilentList(game);
    if (mode == "flood") rc = flood(game);
    if (mode == "kick") rc = kickAndBan(game);
    if (mode == "idle") rc = idle(game);
    if (mode == "gametype") rc = gameTypeChanges(game);
    if (mode == "bare") rc = bare();
    std::fflush(stdout);
    // An orderly quit would ask about the unsaved document; the run has ended by now.
    std::_Exit(rc);
}
