// Where the bans of a document that could not be written are kept, and what is said.
#include "common/XdgFolders.h"
#include "document/KeptBans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "common/XdgFolders.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

TEST(KeptBans, TheFileIsNamedAfterTheDocumentAndTheLocalTime) {
    {
        // The variable alone may not change the zone of a running process; the tzset() after it
        // makes the C library read it again.
        test::ScopedEnv zone{"TZ", "UTC"};
        ::tzset();
        // 86399 is the last second of the first day of 1970, hence 235959. The folder is dropped
        // from the name, but the document's extension stays.
        EXPECT_EQ(keptBansFileName("/home/a/Clan night.corvanebrk", 86399),
                  "Clan night.corvanebrk.bans-19700101-235959.txt");
        // A name without folder or extension works too, and the time is midnight on a leap day.
        EXPECT_EQ(keptBansFileName("server", 951782400), "server.bans-20000229-000000.txt");
    }
    {
        // POSIX writes offsets with the sign reversed: "CET-1" is one hour ahead of UTC, so time 0
        // reads 01:00:00.
        test::ScopedEnv zone{"TZ", "CET-1"};
        ::tzset();
        EXPECT_EQ(keptBansFileName("/x/a.corvanebrk", 0), "a.corvanebrk.bans-19700101-010000.txt");
    }
    ::tzset();  // back to the zone the process had
}

TEST(KeptBans, TheStateFolderFollowsXdgAndFallsBackToTheHomeFolder) {
    test::ScopedEnv home{"HOME", "/home/admin"};
    {
        test::ScopedEnv xdg{"XDG_STATE_HOME", "/var/lib/admin-state"};
        EXPECT_EQ(corvaneStateFolder(), "/var/lib/admin-state/corvane");
    }
    // An empty or relative value counts as not set, and the folder under HOME is used instead.
    for (const char* ignored : {"", "relative/state"}) {
        test::ScopedEnv xdg{"XDG_STATE_HOME", ignored};
        EXPECT_EQ(corvaneStateFolder(), "/home/admin/.local/state/corvane") << ignored;
    }
}

TEST(KeptBans, BesideTheDocumentWhenItsFolderTakesThem) {
    test::TempDir dir;
    const std::string document = dir.file("clan.corvanebrk");
    // The time is passed in, so the file's name can be computed again for the comparison. The
    // addresses are written on one line with spaces between them, and the report repeats them
    // before it names the file.
    const KeptBans kept = keepBans(document, {"10.0.0.1", "192.168.1.20"}, 0);
    EXPECT_EQ(kept.path, dir.file(keptBansFileName(document, 0)));
    EXPECT_EQ(test::readFile(kept.path), "10.0.0.1 192.168.1.20\n");
    EXPECT_THAT(keptBansReport({"10.0.0.1", "192.168.1.20"}, kept),
                ElementsAre("the banned addresses: 10.0.0.1 192.168.1.20",
                            "they were kept in " + kept.path));
}

TEST(KeptBans, InAPrivateStateFolderWhenTheDocumentsFolderFails) {
    test::TempDir dir;
    // A plain file where the document's folder should be makes any write below it fail, whatever
    // rights the test runs with.
    test::writeFile(dir.file("documents"), "a file, not a folder");
    test::ScopedEnv xdg{"XDG_STATE_HOME", dir.file("state/deeper")};
    const std::string document = dir.file("documents/clan.corvanebrk");
    const KeptBans kept = keepBans(document, {"10.0.0.1"}, 0);
    // Neither "state" nor the folders below it exist beforehand, so keepBans has to create the
    // whole chain. The last folder must be open to its owner alone.
    EXPECT_EQ(kept.path, dir.file("state/deeper/corvane/" + keptBansFileName(document, 0)));
    EXPECT_EQ(test::readFile(kept.path), "10.0.0.1\n");
    EXPECT_EQ(std::filesystem::status(dir.file("state/deeper/corvane")).permissions(),
              std::filesystem::perms::owner_all);
}

TEST(KeptBans, NowhereWhenTheStateFolderFailsTooAndStandardErrorSaysSo) {
    test::TempDir dir;
    test::writeFile(dir.file("blocked"), "a file, not a folder");
    // The state folder is placed below the same plain file, so the second place fails as well.
    test::ScopedEnv xdg{"XDG_STATE_HOME", dir.file("blocked/state")};
    const KeptBans kept = keepBans(dir.file("blocked/clan.corvanebrk"), {"10.0.0.1"}, 0);
    // An empty path is the sign that nothing was kept; error then holds the reason, which the
    // report passes on.
    EXPECT_EQ(kept.path, "");
    EXPECT_THAT(kept.error, ::testing::HasSubstr("Not a directory"));
    EXPECT_THAT(keptBansReport({"10.0.0.1"}, kept),
                ElementsAre("the banned addresses: 10.0.0.1",
                            "they could not be kept in a file either: " + kept.error));
    // With no file to point to, the message lists the addresses themselves so that they can be
    // typed in again.
    EXPECT_EQ(failedSaveMessage("/x/clan.corvanebrk", {"10.0.0.1"}, kept),
              "Corvane could not write /x/clan.corvanebrk.\n\nThe banned addresses, to enter "
              "again: 10.0.0.1");
    // Without bans the message ends after its first sentence, and an empty KeptBans adds nothing
    // to it.
    EXPECT_EQ(failedSaveMessage("/x/clan.corvanebrk", {}, {}),
              "Corvane could not write /x/clan.corvanebrk.");
}

}  // namespace
}  // namespace corvane
