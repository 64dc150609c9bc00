// A process killed at any moment while it saves a document leaves the old document or
// the new one on disk, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "TempDir.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

// Two documents of different sizes, so a torn write could not pass for either of them.
DocumentContents documentNumber(int n) {
    DocumentContents contents;
    contents.strings["corvaneversion"] = "1.0.0";
    contents.strings["serverName"] = n == 0 ? "Old server" : "New server with a longer name";
    contents.strings["servMessText"] = std::string(n == 0 ? 3000 : 9000, n == 0 ? 'o' : 'n');
    std::vector<std::string> bans;
    for (int i = 0; i < (n == 0 ? 50 : 400); ++i)
        bans.push_back("10.0." + std::to_string(i % 250) + "." + std::to_string(n + 1));
    contents.banList = bans;
    contents.selectedMaps = std::vector<std::string>{n == 0 ? "obj/obj_team1" : "dm/mohdm2"};
    return contents;
}

bool sameDocument(const DocumentContents& a, const DocumentContents& b) {
    return a.strings == b.strings && a.banList == b.banList && a.selectedMaps == b.selectedMaps;
}

TEST(CrashSafeSave, AKilledSaveLeavesTheOldOrTheNewDocumentWhole) {
    test::TempDir dir;
    const std::string path = dir.file("server.corvanebrk");
    const DocumentContents documents[2] = {documentNumber(0), documentNumber(1)};
    ASSERT_TRUE(writeDocumentFile(path, documents[0]));

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 4000);
    int sawOld = 0, sawNew = 0;
    constexpr int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two documents in turn until it is killed.
            for (int n = 1;; n ^= 1) {
                if (!writeDocumentFile(path, documents[n])) _exit(2);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;

        const auto read = readDocumentFile(path);
        ASSERT_TRUE(read) << "round " << round << ": the document does not parse";
        if (sameDocument(*read, documents[0])) {
            ++sawOld;
        } else if (sameDocument(*read, documents[1])) {
            ++sawNew;
        } else {
            FAIL() << "round " << round << ": the document is neither the old nor the new one";
        }
    }
    // Both outcomes occur: the kills fell at different points of the saving loop.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace
}  // namespace corvane
