#include "process/GameFolderLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace corvane {
namespace {

using Outcome = LockAttempt::Outcome;

class GameFolderLockTest : public ::testing::Test {
  protected:
    GameFolderLockTest() { std::filesystem::create_directories(game + "/main"); }
    std::string lockFile() const { return game + "/main/corvanebrk.lock"; }

    test::TempDir dir;
    std::string game = dir.file("game");
};

// One holder at a time, even within one process; the file holds the holder's id, and
// stays when the lock goes.
TEST_F(GameFolderLockTest, OneHolderAtATimeNamedInTheFileThatStays) {
    LockAttempt first = takeGameFolderLock(game);
    ASSERT_EQ(first.outcome, Outcome::taken) << first.why;
    EXPECT_TRUE(first.lock.held());
    EXPECT_EQ(first.lock.gameFolder(), game);
    EXPECT_EQ(test::readFile(lockFile()), std::to_string(::getpid()) + "\n");

    const LockAttempt second = takeGameFolderLock(game);
    EXPECT_EQ(second.outcome, Outcome::heldByAnother);
    EXPECT_FALSE(second.lock.held());
    EXPECT_EQ(second.holderPid, ::getpid());

    // Moved, it is still the one lock.
    GameFolderLock moved = std::move(first.lock);
    EXPECT_FALSE(first.lock.held());
    EXPECT_TRUE(first.lock.gameFolder().empty());
    EXPECT_EQ(takeGameFolderLock(game).outcome, Outcome::heldByAnother);

    moved = GameFolderLock();
    EXPECT_TRUE(std::filesystem::exists(lockFile()));
    test::writeFile(lockFile(), "31337\nleft by a run that ended\n");
    LockAttempt again = takeGameFolderLock(game);
    ASSERT_EQ(again.outcome, Outcome::taken);
    EXPECT_EQ(test::readFile(lockFile()), std::to_string(::getpid()) + "\n");
}

// Another user's lock file cannot be opened for writing: their run's folder. Its id is
// still read.
TEST_F(GameFolderLockTest, ALockFileThisUserMayNotOpenIsAnotherRunsFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
    test::writeFile(lockFile(), "4242\n");
    ASSERT_EQ(::chmod(lockFile().c_str(), 0444), 0);
    const LockAttempt attempt = takeGameFolderLock(game);
    EXPECT_EQ(attempt.outcome, Outcome::heldByAnother);
    EXPECT_EQ(attempt.holderPid, 4242);
    ASSERT_EQ(::chmod(lockFile().c_str(), 0000), 0);
    EXPECT_EQ(takeGameFolderLock(game).holderPid, 0);  // not readable: nobody named
}

// No main/ folder, or a link or a folder where the file belongs: nothing is locked, and a
// link's target is left alone.
TEST_F(GameFolderLockTest, WhatCannotBeMadeOrIsNoFileIsNotOpened) {
    const LockAttempt noMain = takeGameFolderLock(dir.file("nothing"));
    EXPECT_EQ(noMain.outcome, Outcome::notOpened);
    EXPECT_NE(noMain.why.find("corvanebrk.lock"), std::string::npos) << noMain.why;

    test::writeFile(dir.file("target"), "precious\n");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), lockFile().c_str()), 0);
    EXPECT_EQ(takeGameFolderLock(game).outcome, Outcome::notOpened);
    EXPECT_EQ(test::readFile(dir.file("target")), "precious\n");

    ASSERT_EQ(::unlink(lockFile().c_str()), 0);
    ASSERT_EQ(::mkdir(lockFile().c_str(), 0755), 0);
    EXPECT_EQ(takeGameFolderLock(game).outcome, Outcome::notOpened);
}

}  // namespace
}  // namespace corvane
