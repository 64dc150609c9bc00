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

    // How long one save takes here: the kills fall within a save, however fast or slow the
    // machine (a sanitizer build, a loaded machine) makes it.
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(writeDocumentFile(path, documents[0]));
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - before) /
                         5;

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> savesFirst(0, 2);
    std::uniform_real_distribution<double> intoTheSave(0.0, 2.0);
    int sawOld = 0, sawNew = 0;
    constexpr int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two documents in turn until it is killed, telling of each save.
            ::close(saved[0]);
            for (int n = 1;; n ^= 1) {
                if (!writeDocumentFile(path, documents[n])) _exit(2);
                if (::write(saved[1], "s", 1) != 1) _exit(3);
            }
        }
        ::close(saved[1]);
        // Zero, one or two whole saves first, so the file holds either document when the
        // kill falls somewhere in the save after them.
        for (int n = savesFirst(random); n > 0; --n) {
            char byte;
            ASSERT_EQ(::read(saved[0], &byte, 1), 1);
        }
        std::this_thread::sleep_for(oneSave * intoTheSave(random));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ::close(saved[0]);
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
