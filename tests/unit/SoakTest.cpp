// A week of supervision in virtual time: polls, message cycles, players coming and going
// and a steady stream of console output, checking that nothing between the threads grows
// with the length of the run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "LaunchInternals.h"
#include "LaunchParts.h"
#include "ScriptedServer.h"

namespace corvane {
namespace {

using Player = test::ScriptedServer::Player;

std::size_t openDescriptors() {
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

constexpr double day = 86400.0;
constexpr double week = 7 * day;
constexpr int chunksPerDay = 20000;

// The poll's n-th answer: between 0 and 20 players, some leaving and new ones joining
// from one poll to the next, and a bot or two.
std::vector<Player> playersOfPoll(int n) {
    std::vector<Player> players;
    const int count = (n * 7 + n / 13) % 21;
    for (int i = 0; i < count; ++i) {
        const int who = n / 3 + i * 5;
        if (i % 9 == 8) {
            players.push_back({i, i, "Bot" + std::to_string(i), ""});
        } else {
            players.push_back({i, (n + i) % 300, "Player" + std::to_string(who % 1000),
                               "10.0." + std::to_string(who % 250) + "." + std::to_string(i + 1)});
        }
    }
    return players;
}

// The k-th console chunk: kill lines, chat with bytes outside ASCII, now and then a long
// burst, and pieces that end mid-line.
std::string chunkNumber(long k) {
    switch (k % 5) {
        case 0:
            return "Player" + std::to_string(k % 97) + " was killed by Player" +
                   std::to_string(k % 89) + "\n";
        case 1:
            return "Caf\xc3\xa9 \xff\xfe chat from " + std::to_string(k) + "\n";
        case 2:
            return std::string(static_cast<std::size_t>(100 + k % 3000), 'x') + "\n";
        case 3:
            return "half a li";
        default:
            return "ne\n";
    }
}

// The model publishes through the main thread, as in the program, so a lagging main
// thread shows in what waits for it.
class Soak : public ::testing::Test, public test::LaunchParts {
  protected:
    Soak() : LaunchParts(Publishing::onMainThread) {}
};

TEST_F(Soak, AWeekOfSupervisionKeepsEveryBufferBounded) {
    ASSERT_TRUE(makeMainFolder());
    set("enableServMess", "1");
    set("servMessText", "Welcome\nNo camping\nBe nice");
    set("servMessWait", "60");
    set("servMessTime", "10");
    auto server = std::make_shared<test::ScriptedServer>(clock);
    launch.makeServerProcess = [&server](const ChildSpec&, ChildProcess::PostToMain) {
        return server;
    };

    std::atomic<std::size_t> largestChunk{0};
    std::atomic<int> mostListed{0};
    auto noteChunk = [&largestChunk](std::size_t size) {
        std::size_t seen = largestChunk.load();
        while (size > seen && !largestChunk.compare_exchange_weak(seen, size)) {
        }
    };
    server->statusAnswer = [&](int n) {
        const auto players = playersOfPoll(n);
        mostListed = std::max(mostListed.load(), static_cast<int>(players.size()));
        std::string text = test::ScriptedServer::statusText("obj/mp_palermo_obj", players);
        noteChunk(text.size());
        return std::optional<std::string>(std::move(text));
    };

    // Checked on the loop's thread once a simulated hour, while the run is under way.
    struct Breach {
        double at;
        std::string what;
    };
    std::vector<Breach> breaches;
    long chunksSent = 0;
    double nextCheck = 3600.0;
    std::size_t checks = 0;
    server->onTick = [&](double seconds) {
        const long due = static_cast<long>(seconds * chunksPerDay / day);
        while (chunksSent < due && seconds < week) {
            std::string chunk = chunkNumber(chunksSent++);
            noteChunk(chunk.size());
            // Output arrives on the main thread, as the child process's reader posts it.
            platform.postToMain(
                [this, chunk = std::move(chunk)] { LaunchInternals::gotData(launch, chunk); });
        }
        if (seconds < nextCheck) return;
        nextCheck += 3600.0;
        ++checks;
        auto breach = [&](std::string what) { breaches.push_back({seconds, std::move(what)}); };
        if (controls.text(outlet::theText).size() > consoleCap + largestChunk)
            breach("console text " + std::to_string(controls.text(outlet::theText).size()));
        if (LaunchInternals::console(launch).receivedSince(0).size() > receivedKeep)
            breach("received record " +
                   std::to_string(LaunchInternals::console(launch).receivedSince(0).size()));
        if (controls.rows(outlet::playerTable).size() > static_cast<std::size_t>(mostListed))
            breach("player table " + std::to_string(controls.rows(outlet::playerTable).size()));
        // At most one pending event per control and aspect, however long the main thread lags.
        if (controls.pendingEventCount() > 10 * allOutlets().size())
            breach("pending events " + std::to_string(controls.pendingEventCount()));
    };
    server->endAfter = week;

    const std::size_t descriptorsBefore = openDescriptors();
    launch.launchGame();
    std::size_t mostPosted = 0;
    while (launch.runInProgress()) {
        mostPosted = std::max(mostPosted, platform.postedCount());
        platform.drain();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    platform.drain();

    for (const Breach& b : breaches) ADD_FAILURE() << "after " << b.at << " s: " << b.what;
    EXPECT_GE(checks, 7u * 24u - 1u);
    EXPECT_GE(chunksSent, 7L * chunksPerDay - 1);
    const auto polls = server->linesStarting("status");
    EXPECT_GE(polls.size(), static_cast<std::size_t>(week / 35.0));
    EXPECT_GT(server->linesStarting("say ").size(), 1000u);
    EXPECT_EQ(platform.postedCount(), 0u);
    EXPECT_EQ(controls.pendingEventCount(), 0u);
    EXPECT_LE(controls.text(outlet::theText).size(), consoleCap + largestChunk);
    EXPECT_LE(LaunchInternals::console(launch).receivedSince(0).size(), receivedKeep);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    RecordProperty("most_posted_functions", static_cast<int>(mostPosted));
}

}  // namespace
}  // namespace corvane
