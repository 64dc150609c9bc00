// Whole runs against a misbehaving stand-in server and a misbehaving list server: each run
// ends, in time, with the shutdown complete, the configuration file gone, the run's ban
// kept and the controls back at rest.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "LocalHttpServer.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/UniqueFd.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Accepts each connection and closes it at once, before any reply.
class ClosingListener {
  public:
    // Close-on-exec keeps the server processes started by the test from inheriting the listening
    // socket.
    ClosingListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still zero here, so the kernel picks a free one at bind, and getsockname
        // writes it back into the same structure for address() to use.
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_.get(), 8) != 0 ||
            ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // A constructor cannot use the ASSERT macros, which return a value-less result.
            // Returning here leaves the thread unstarted, which the destructor allows for by
            // asking joinable().
            ADD_FAILURE() << "no listening socket";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int client = ::accept(fd_.get(), nullptr, nullptr);
                if (client >= 0) ::close(client);
            }
        });
    }
    ~ClosingListener() {
        // The flag is set before the shutdown wakes the blocked accept, so the thread finds it set
        // and leaves its loop. The join must come before the members go: destroying a joinable
        // std::thread ends the program.
        stop_ = true;
        ::shutdown(fd_.get(), SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    UniqueFd fd_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

enum class ListServer { none, hangs, garbage, closes };
enum class Ending { serverEnds, adminQuits };

// The cases fill this by position and may stop early, so the order of the fields matters and the
// defaults describe the common case: no list server, a ban, and a quit by the administrator.
struct FaultCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> standin;  // extra STANDIN_* settings
    ListServer list = ListServer::none;
    bool banDuringRun = true;
    Ending ending = Ending::adminQuits;
    // Bounds the wait for the run's end and also the whole time since before the launch, including
    // the ban and the pause before quitting.
    std::chrono::seconds within = 20s;
    // Real delays grow by this factor in program time: a gap of 20 ms counts as 1 s at 50 but as
    // 200 ms at 10.
    double scale = 50.0;  // how much faster than real time the program's clock runs
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultE2E : public ::testing::TestWithParam<FaultCase> {
  protected:
    FaultE2E() {
        test::makeStandinGameFolder(dir.path());
        env = {{"STANDIN_HUMANS", "3"}, {"STANDIN_STEP_MS", "0"}, {"STANDIN_MAP_DELAY_MS", "0"}};
        // The case's settings follow the common ones and setenv overwrites, so a case that repeats
        // a name wins.
        for (const auto& [name, value] : GetParam().standin) env.emplace_back(name, value);
        for (const auto& [name, value] : env) setenv(name, value, 1);
        switch (GetParam().list) {
            case ListServer::none:
                break;
            case ListServer::hangs:
                listAddress = silent.address();
                break;
            case ListServer::garbage:
                garbage.reply("/corvaneservers/submit.php",
                              test::okReply("<html>\x01\xff not a list</plist>"));
                listAddress = garbage.address();
                break;
            case ListServer::closes:
                listAddress = closing.address();
                break;
        }
        // The environment is complete before the app is constructed, so the app cannot see a
        // half-made setup. An empty address means the case has no list server, here and in the
        // later checks.
        if (!listAddress.empty()) setenv("CORVANE_MASTER_LIST_ADDRESS", listAddress.c_str(), 1);
        app = std::make_unique<CorvaneApp>(platform, clock, preferences);
        Controls& c = app->controls();
        c.setText(outlet::gameFolder, dir.path());
        c.setText(outlet::mapRotation, "obj/mp_palermo_obj");
        c.setText(outlet::availableMapList, "obj/mp_palermo_obj");
        c.setText(outlet::botsLabel, "0");
        c.setInteger(outlet::enableServMess, 0);
        if (!listAddress.empty()) {
            c.setInteger(outlet::showInCorvaneServerList, 1);
            c.setInteger(outlet::isOnlineServer, 1);
        }
    }
    // The environment belongs to the whole test process, so what the constructor set is removed
    // again for the next case. A server task still held by the session is terminated while the app
    // that owns the session exists.
    ~FaultE2E() override {
        if (app) {
            if (auto& task = app->launchController().session().myTask) task->terminate();
        }
        app.reset();
        for (const auto& entry : env) unsetenv(entry.first);
        unsetenv("CORVANE_MASTER_LIST_ADDRESS");
    }
    Controls& controls() { return app->controls(); }
    LaunchController& launch() { return app->launchController(); }

    // This thread is the main thread: it runs the posted work while it waits.
    template <typename F>
    bool pumpUntil(F done, std::chrono::seconds timeout) {
        return platform.drainUntil(done, timeout);
    }

    // Bans the first listed human as the administrator does; the address banned.
    std::string banAPlayer() {
        const auto rows = controls().rows(outlet::playerTable);
        // Bots and rows without an address are skipped, but the selection uses the row's own
        // index: with bots in rows 0 and 1 and a human in row 2, row 2 is selected. With no human
        // listed the result is empty, which the test treats as a failure.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& address = rows[i][4];
            if (address.empty() || address == "bot") continue;
            controls().setSelection(outlet::playerTable, {static_cast<int>(i)}, Origin::user);
            // The answer is queued first because the ban on the next line asks for confirmation
            // before it returns.
            platform.answerAlerts({"OK"});
            launch().actions().manBanPlayer();
            return address;
        }
        return {};
    }

    // Holds bare pointers, not copies, so names and values must outlive the fixture, as the string
    // literals used here do.
    std::vector<std::pair<const char*, const char*>> env;
    test::TempDir dir;
    test::FakePlatform platform;
    ScaledClock clock{GetParam().scale};
    MemoryPreferenceStore preferences;
    test::SilentListener silent;
    test::LocalHttpServer garbage;
    ClosingListener closing;
    std::string listAddress;
    std::unique_ptr<CorvaneApp> app;
};

TEST_P(FaultE2E, TheRunEndsCleanlyInTime) {
    const FaultCase& fault = GetParam();
    // Real time from the steady clock, not the program's accelerated one.
    const auto started = std::chrono::steady_clock::now();
    launch().launchGame();

    std::string banned;
    if (fault.banDuringRun) {
        // The list the administrator sees, not the session's table, which is filled first.
        // The launch returns at once; a silent list server holds the start for its time-out.
        ASSERT_TRUE(pumpUntil([&] { return !controls().rows(outlet::playerTable).empty(); }, 30s))
            << controls().text(outlet::theText);
        banned = banAPlayer();
        ASSERT_FALSE(banned.empty());
        EXPECT_EQ(controls().text(outlet::bannedListString), banned);
    }
    if (fault.ending == Ending::adminQuits) {
        // Let a few polls meet the fault first.
        pumpUntil([] { return false; }, 2s);
        platform.answerAlerts({"OK"});
        launch().actions().quitGame();
    }
    // The console text is cut to 2000 characters because the flooding case can print 100 MB.
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }, fault.within))
        << "the run did not end; console:\n"
        << controls().text(outlet::theText).substr(0, 2000);
    // Work posted as the run ended may still be waiting, and the checks below need the controls in
    // their final state.
    platform.drain();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, fault.within);

    EXPECT_NE(controls().text(outlet::theText).find("Please wait, server is going down..."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
    // Empty in the cases that ban nobody, which have no entry to look for.
    if (!banned.empty()) {
        EXPECT_THAT(app->docController().banList().entries(), ::testing::Contains(banned));
    }
    if (fault.ending == Ending::serverEnds) {
        // Nobody asked it to end, and no restart follows: how it ended stands in red.
        EXPECT_THAT(controls().text(outlet::statusMessage),
                    ::testing::MatchesRegex("The server ended \\((exit status [0-9]+|signal "
                                            "SIG[A-Z]+)\\)\\."));
        EXPECT_EQ(controls().colour(outlet::statusMessage), TextColour::red);
        // The line breaks on both sides require the message to stand in the console as a line of
        // its own.
        EXPECT_THAT(controls().text(outlet::theText),
                    ::testing::HasSubstr("\n" + controls().text(outlet::statusMessage) + "\n"));
    } else {
        EXPECT_EQ(controls().text(outlet::statusMessage), "The server is not running.");
    }
    EXPECT_TRUE(controls().enabled(outlet::launchButton));
    EXPECT_FALSE(controls().enabled(outlet::stopMenuItem));
    // The management window is hidden; its Quit button does nothing until the next run.
    if (fault.ending == Ending::adminQuits) {
        EXPECT_FALSE(controls().enabled(outlet::manQuitButton));
    }
    EXPECT_FALSE(launch().actions().quitGame());
    EXPECT_FALSE(controls().animating(outlet::spinner));
    EXPECT_FALSE(controls().animating(outlet::manSpinner));
    EXPECT_TRUE(controls().visible(outlet::mainWindow));
    EXPECT_FALSE(controls().visible(outlet::managementWindow));
    // Whatever the server printed, the console shows 7-bit text only.
    for (const char c : controls().text(outlet::theText)) {
        // The cast gives the byte's value from 0 to 255, so 0xff compares as 255 and fails. ASSERT
        // stops at the first bad byte instead of reporting thousands.
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    }
    // Silence, a garbled answer and a closed connection must all be reported in the same words: a
    // reply that cannot be read counts as none.
    if (!listAddress.empty()) {
        EXPECT_NE(controls().text(outlet::theText).find("no reply from the server!"),
                  std::string::npos);
    }
}

// The last argument turns the case's name into part of the test's name, so names must be unique
// and hold letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultE2E,
    ::testing::Values(
        FaultCase{"ExitsAtOnce",
                  {{"STANDIN_EXIT_AFTER_MS", "0"}},
                  ListServer::none,
                  false,
                  Ending::serverEnds},
        FaultCase{"CrashesMidRun",
                  {{"STANDIN_CRASH_AFTER_MS", "3000"}},
                  ListServer::none,
                  true,
                  Ending::serverEnds},
        FaultCase{"IgnoresQuitForAWhile", {{"STANDIN_IGNORE_QUIT", "6"}}},
        FaultCase{"Floods100MB",
                  {{"STANDIN_FLOOD_BYTES", "100000000"}},
                  ListServer::none,
                  true,
                  Ending::adminQuits,
                  60s},
        FaultCase{"PrintsBytesOutsideAscii", {{"STANDIN_BINARY", "1"}}},
        FaultCase{
            "AnswersStatusLate", {{"STANDIN_STATUS_DELAY_MS", "150"}}, ListServer::none, false},
        // 20 ms between pieces: at a tenfold clock the answer is complete before the poll
        // stops waiting, so the pieces must be put together.
        FaultCase{"AnswersStatusInPieces",
                  {{"STANDIN_STATUS_SPLIT", "5"}},
                  ListServer::none,
                  true,
                  Ending::adminQuits,
                  30s,
                  10.0},
        FaultCase{"ClosesItsOutputEarly", {{"STANDIN_CLOSE_OUTPUT_AFTER_MS", "3000"}}},
        FaultCase{"ListServerHangs", {}, ListServer::hangs, true, Ending::adminQuits, 40s},
        FaultCase{"ListServerAnswersGarbage", {}, ListServer::garbage},
        FaultCase{"ListServerClosesTheConnection", {}, ListServer::closes}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
