/*
 * Checks how the path of a run's control socket is chosen and when it is turned down. The first
 * suite takes the steps one by one: the name, the folder, the length of the path and the state of
 * the folder on disk. The second runs planRunSocket, which joins these steps and answers with a
 * path, a name, a note and a refused flag. Its tests point XDG_RUNTIME_DIR at a TempDir before
 * planning, because the folder is derived from that variable.
 */
#include "control/ControlSocketPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "frontends/headless/control-server/ControlSocket.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;

TEST(ControlSocketPathTest, NamesAreLettersDigitsDotsUnderscoresAndDashes) {
    for (const char* good : {"server", "Main-1", "a.b_c", "..x", "x.."}) {
        EXPECT_TRUE(isSocketName(good)) << good;
    }
    // Dots are allowed characters, yet "." and ".." alone are refused, since as path components
    // they mean a folder; "..x" is an ordinary name.
    for (const char* bad :
         {"", ".", "..", "my server", "a/b", "caf\xc3\xa9", "x;rm", "a\nb", "$HOME", "*"}) {
        EXPECT_FALSE(isSocketName(bad)) << bad;
    }
}

TEST(ControlSocketPathTest, TheNameIsTheDocumentsStem) {
    EXPECT_EQ(documentStem("/srv/moh/Main server.corvanebrk"), "Main server");
    EXPECT_EQ(documentStem("main.corvanebrk"), "main");
    EXPECT_EQ(documentStem("a.b.corvanebrk"), "a.b");
    EXPECT_EQ(documentStem("/srv/plain"), "plain");
    // A leading dot begins the name and not an extension, so nothing is cut. Otherwise just the
    // last extension goes, whatever it is.
    EXPECT_EQ(documentStem("/srv/.hidden"), ".hidden");
    EXPECT_EQ(documentStem("/tmp/run.sock"), "run");
}

TEST(ControlSocketPathTest, TheFolderIsTheRuntimeFoldersOrOneOfTheUsersInTmp) {
    EXPECT_EQ(controlFolderFor("/run/user/1000", 1000), "/run/user/1000/corvane");
    EXPECT_EQ(controlFolderFor("/run/user/1000/", 1000), "/run/user/1000/corvane");
    EXPECT_EQ(controlFolderFor(nullptr, 1000), "/tmp/corvane-1000");
    EXPECT_EQ(controlFolderFor("", 0), "/tmp/corvane-0");
    EXPECT_EQ(controlFolderFor("relative/dir", 7), "/tmp/corvane-7");
    EXPECT_EQ(socketPathIn("/run/user/1000/corvane", "main"), "/run/user/1000/corvane/main.sock");
}

TEST(ControlSocketPathTest, APathTooLongForASocketAddressIsRefused) {
    // The slash and the letters make exactly the longest path allowed, 107 bytes; one more letter
    // gives the 108 in the message. On Linux sun_path has 108 bytes, the last for the closing NUL.
    const std::string fits = "/" + std::string(kMaxSocketPathBytes - 1, 'a');
    EXPECT_FALSE(socketPathProblem(fits));
    const auto problem = socketPathProblem(fits + "a");
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, HasSubstr("is 108 bytes long; a socket path may have at most 107"));
}

TEST(ControlSocketPathTest, TheFolderIsMadeClosedToOthers) {
    test::TempDir dir;
    const std::string folder = dir.file("corvane");
    EXPECT_EQ(prepareControlFolder(folder, ::geteuid(), true), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of the user's that others may enter is closed by the run, not by a client.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The last argument decides whether a loose mode is tightened: with false, 0755 is accepted
    // and left alone. Both calls answer nullopt, so the mode has to be read back with stat.
    EXPECT_EQ(prepareControlFolder(folder, ::geteuid(), false), std::nullopt);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(prepareControlFolder(folder, ::geteuid(), true), std::nullopt);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ControlSocketPathTest, ALinkAFileOrAnotherUsersFolderIsRefused) {
    test::TempDir dir;
    const std::string real = dir.file("real");
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // The link leads to a folder that would pass by itself, 0700 and ours, so the refusal shows
    // that links are not followed.
    const auto linked = prepareControlFolder(link, ::geteuid(), true);
    ASSERT_TRUE(linked);
    EXPECT_THAT(*linked, HasSubstr("is not a folder (a link or a file)"));

    const std::string file = dir.file("file");
    test::writeFile(file, "x");
    EXPECT_TRUE(prepareControlFolder(file, ::geteuid(), true));

    // Owned by someone else: here the folder's owner is us, so another uid stands for us.
    const auto theirs = prepareControlFolder(real, ::geteuid() + 1, true);
    ASSERT_TRUE(theirs);
    EXPECT_THAT(*theirs, HasSubstr("belongs to another user"));
}

}  // namespace
}  // namespace corvane

namespace corvane::headless {
namespace {

using ::testing::HasSubstr;

TEST(RunSocketPlanTest, ARunHasItsSocketInTheControlFolderOrGoesOnWithout) {
    test::TempDir dir;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const SocketPlan plan = planRunSocket("/srv/moh/main.corvanebrk", std::nullopt);
    EXPECT_EQ(plan.path, dir.file("corvane/main.sock"));
    EXPECT_EQ(plan.name, "main");
    EXPECT_FALSE(plan.refused);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("corvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A name that cannot be used, when taken from the document, costs the run its socket but
    // leaves refused false; the note tells why.
    const SocketPlan spaced = planRunSocket("/srv/moh/main server.corvanebrk", std::nullopt);
    EXPECT_EQ(spaced.path, "");
    EXPECT_FALSE(spaced.refused);
    EXPECT_THAT(spaced.note, HasSubstr("\"main server\" holds characters other than"));

    const SocketPlan given =
        planRunSocket("/srv/moh/main server.corvanebrk", "/run/x/weekend.sock");
    EXPECT_EQ(given.path, "/run/x/weekend.sock");
    EXPECT_EQ(given.name, "weekend");

    const SocketPlan tooLong =
        planRunSocket("/srv/moh/main.corvanebrk", "/" + std::string(120, 'a') + ".sock");
    // The given path has 1 + 120 + 5 = 126 bytes. Because it was asked for explicitly, failing to
    // use it sets refused.
    EXPECT_EQ(tooLong.path, "");
    EXPECT_TRUE(tooLong.refused);
    EXPECT_THAT(tooLong.note, HasSubstr("a socket path may have at most 107"));
}

TEST(RunSocketPlanTest, AFolderThatCannotHoldTheSocketLeavesTheRunWithoutOne) {
    test::TempDir dir;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    test::writeFile(dir.file("corvane"), "a file where the folder goes");
    const SocketPlan plan = planRunSocket("/srv/moh/main.corvanebrk", std::nullopt);
    EXPECT_EQ(plan.path, "");
    EXPECT_FALSE(plan.refused);
    EXPECT_THAT(plan.note, HasSubstr("so this run has no control socket"));

    // The folder's 101 bytes, 8 for "/corvane" and 10 for "/main.sock" make 119, over 107. This
    // path was derived and not given, so refused stays false.
    test::ScopedEnv deep("XDG_RUNTIME_DIR", "/" + std::string(100, 'r'));
    const SocketPlan tooLong = planRunSocket("/srv/moh/main.corvanebrk", std::nullopt);
    EXPECT_EQ(tooLong.path, "");
    EXPECT_FALSE(tooLong.refused);
    EXPECT_THAT(tooLong.note, HasSubstr("--socket PATH gives it a shorter one"));
}

}  // namespace
}  // namespace corvane::headless
