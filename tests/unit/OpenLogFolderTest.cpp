/*
 * Checks how the log folder of a document becomes a file URL, is created with owner-only
 * permissions and is handed to the platform to open. The openLogFolder tests make real directories
 * under a temporary one and read their modes back with stat. What would reach the desktop goes to
 * a fake platform, whose recorded URLs, alerts and beeps are then compared.
 */
#include "app/OpenLogFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FakePlatform.h"
#include "TempDir.h"

namespace corvane {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, so that a directory compares equal to plain 0700, and
    // keeps the setuid, setgid and sticky bits.
    return st.st_mode & 07777;
}

TEST(OpenLogFolder, FileUrlsKeepTheWholePathAsAPath) {
    EXPECT_EQ(fileUrl("/home/ann/.local/state/corvane/logs/Night"),
              "file:///home/ann/.local/state/corvane/logs/Night");
    EXPECT_EQ(fileUrl("/srv/logs/Friday Night #2?%"),
              "file:///srv/logs/Friday%20Night%20%232%3F%25");
    // The two UTF-8 bytes of the accented letter are escaped one by one, while ~ _ - and . stay as
    // they are.
    EXPECT_EQ(fileUrl("/logs/caf\xc3\xa9~_-."), "file:///logs/caf%C3%A9~_-.");
}

TEST(OpenLogFolder, AMissingFolderIsMadePrivateThenOpened) {
    test::TempDir temp;
    test::FakePlatform platform;
    const std::string logs = temp.path() + "/state/corvane/logs";
    openLogFolder(platform, logs, "/home/ann/Friday Night.corvanebrk");
    EXPECT_EQ(platform.openedUrls(), std::vector<std::string>{fileUrl(logs) + "/Friday%20Night"});
    // The parents made on the way are private too, not just the last folder.
    EXPECT_EQ(modeOf(temp.path() + "/state"), 0700u);
    EXPECT_EQ(modeOf(logs), 0700u);
    EXPECT_EQ(modeOf(logs + "/Friday Night"), 0700u);
    EXPECT_TRUE(platform.alerts().empty());

    // A document never saved has its logs in Untitled; an open folder is opened again.
    ::chmod(logs.c_str(), 0755);
    openLogFolder(platform, logs, "");
    openLogFolder(platform, logs, "");
    EXPECT_EQ(platform.openedUrls().size(), 3u);
    EXPECT_EQ(platform.openedUrls().back(), fileUrl(logs + "/Untitled"));
    // The folder was loosened to 0755 above, so the mode is set again on a folder that already
    // exists.
    EXPECT_EQ(modeOf(logs), 0700u);
}

TEST(OpenLogFolder, AFolderThatCannotBeMadeIsReportedAndNothingOpens) {
    test::TempDir temp;
    test::FakePlatform platform;
    // With a regular file as the parent, making Night inside it fails with ENOTDIR, which is the
    // reason quoted in the message.
    test::writeFile(temp.path() + "/logs", "a file where the folder would go\n");
    openLogFolder(platform, temp.path() + "/logs", "/d/Night.corvanebrk");
    EXPECT_TRUE(platform.openedUrls().empty());
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.kind, AlertKind::logFolderNotMade);
    EXPECT_EQ(platform.alerts()[0].request.title, "The log folder could not be made");
    EXPECT_EQ(platform.alerts()[0].request.message,
              "Corvane could not make the folder " + temp.path() + "/logs/Night: Not a directory.");
    EXPECT_EQ(platform.beeps(), 1);
}

}  // namespace
}  // namespace corvane
