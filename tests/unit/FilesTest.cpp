/*
 * Exercises the code that writes files atomically, keeps preferences in a property list and reads
 * documents, using real files, modes and pipes in a temporary folder. Disk failures are produced
 * by replacing entries in the shared table behind atomicFileCalls, which must be put back before
 * other tests write. Reads that could block on a pipe run on a second thread with a time limit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "DiskFaults.h"
#include "TempDir.h"
#include "common/AtomicFile.h"
#include "common/Plist.h"
#include "common/PreferenceStore.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so the
    // result compares directly with 0600.
    return st.st_mode & 07777;
}

TEST(AtomicFile, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    test::TempDir dir;
    const std::string fresh = dir.file("fresh.txt");
    ASSERT_TRUE(writeFileAtomically(fresh, "one"));
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(test::readFile(fresh), "one");

    const std::string shared = dir.file("shared.txt");
    test::writeFile(shared, "old");
    ::chmod(shared.c_str(), 0644);
    // The chmod above fixes the old mode whatever the umask is, so 0644 afterwards can only have
    // been carried over from the replaced file.
    ASSERT_TRUE(writeFileAtomically(shared, "new"));
    EXPECT_EQ(modeOf(shared), 0644u);
    EXPECT_EQ(test::readFile(shared), "new");
}

TEST(AtomicFile, AResetModeMakesAReplacedFileAsPrivateAsANewOne) {
    test::TempDir dir;
    const std::string secret = dir.file("secret.cfg");
    test::writeFile(secret, "old");
    ::chmod(secret.c_str(), 0644);
    // With reset the given mode also applies to a file that exists; by default the replaced file
    // would have stayed readable to others at 0644.
    ASSERT_TRUE(writeFileAtomically(secret, "new", 0600, ReplacedFileMode::reset));
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(test::readFile(secret), "new");
}

// The table of calls is shared by the whole process. Each test gets a new fixture, so saved is
// copied before the test's faults are set, and TearDown restores it even after a failed ASSERT.
class AtomicFileFaults : public ::testing::Test {
  protected:
    void TearDown() override { atomicFileCalls() = saved; }
    AtomicFileCalls saved = atomicFileCalls();
};

TEST_F(AtomicFileFaults, AFailureHalfWayLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    const std::string target = dir.file("doc");
    test::writeFile(target, "previous content");

    // The first write delivers half, the second fails as a full disk does.
    test::halfWriteThenDiskFull();
    const WriteResult result = writeFileAtomically(target, std::string(1000, 'x'));
    EXPECT_FALSE(result);
    // The error has to carry the system's own reason, here the text for a full disk.
    EXPECT_NE(result.error.find("No space"), std::string::npos) << result.error;
    EXPECT_EQ(test::readFile(target), "previous content");

    // The real calls come back first, so that the second failure is in the rename alone, after the
    // new content has been written in full.
    atomicFileCalls() = saved;
    atomicFileCalls().rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    EXPECT_FALSE(writeFileAtomically(target, "other"));
    EXPECT_EQ(test::readFile(target), "previous content");

    // Counts what both failures left behind: only "doc" may remain, and a forgotten temporary file
    // would make it two.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += !e.is_directory();
    EXPECT_EQ(entries, 1);
}

// Writing doesn't create folders; the preference store has to make its own, as the next test shows
// with config/corvane.
TEST(AtomicFile, AMissingFolderFails) {
    test::TempDir dir;
    EXPECT_FALSE(writeFileAtomically(dir.file("no/such/file"), "x"));
}

TEST(PreferenceStore, ValuesSurviveARestartAndTheFileIsPrivate) {
    test::TempDir dir;
    const std::string path = dir.path() + "/config/corvane/preferences.plist";
    {
        // The inner scope ends this store before the next one opens, so the values can only come
        // from the file.
        PlistPreferenceStore store(path);
        EXPECT_FALSE(store.get("gameAppPath"));
        // The characters &, < and > have a meaning in XML and must be escaped on writing and
        // restored on reading.
        store.set("gameAppPath", "/games/moh & more <x>");
        store.set("serverID", "");
    }
    PlistPreferenceStore again(path);
    EXPECT_EQ(again.get("gameAppPath"), "/games/moh & more <x>");
    EXPECT_EQ(again.get("serverID"), "");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(parsePlistDictionary(test::readFile(path)));
}

TEST(PreferenceStore, ADamagedFileIsAnEmptyStore) {
    test::TempDir dir;
    const std::string path = dir.file("preferences.plist");
    // This is well-formed XML, but its root is an array where the store needs a dictionary.
    test::writeFile(path, "<plist><array><string>x</string></array></plist>");
    PlistPreferenceStore store(path);
    EXPECT_FALSE(store.get("x"));
    store.set("autoUpdateCheck", "0");
    // The first store is still alive here, so set must have written the file at once, replacing
    // the damaged one.
    EXPECT_EQ(PlistPreferenceStore(path).get("autoUpdateCheck"), "0");
}

// Runs read, which opens fifo, and answers whether it ended by itself. A read stuck in
// open() or read() is released by a writer that comes and goes, so the test ends either way.
template <typename Read>
bool endsWithoutAWriter(const std::string& fifo, Read read) {
    // Without launch::async the read could be deferred, and wait_for would never report it ready.
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    // O_NONBLOCK makes this open fail at once if nobody is reading the pipe; without it the helper
    // itself could hang.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    // The read stores its result in the caller's variables, so it must be over before this
    // returns.
    done.wait();
    return false;
}

TEST(PreferenceStore, AFifoInPlaceOfTheFileIsAnEmptyStore) {
    test::TempDir dir;
    const std::string path = dir.file("preferences.plist");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Starts with a value, so the last check shows that the lambda ran and assigned an empty
    // result.
    std::optional<std::string> value{"unset"};
    EXPECT_TRUE(endsWithoutAWriter(path, [&] { value = PlistPreferenceStore(path).get("x"); }));
    EXPECT_FALSE(value);
}

TEST(DocumentFiles, AFifoOrADeviceIsNoDocument) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.corvanebrk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts true for the same reason: only a finished and refused read makes it false.
    bool read = true;
    EXPECT_TRUE(endsWithoutAWriter(fifo, [&] { read = readDocumentFile(fifo).has_value(); }));
    EXPECT_FALSE(read);
    // /dev/zero never reaches an end, and /dev/null ends at once like an empty file, so both must
    // be refused for what they are and not for their length.
    EXPECT_FALSE(readDocumentFile("/dev/zero"));
    EXPECT_FALSE(readWholeFile("/dev/null", maxPlistBytes));
}

TEST(PreferenceStore, LivesUnderTheXdgConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(defaultPreferencesPath(), "/somewhere/config/corvane/preferences.plist");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
    ::setenv("HOME", "/home/admin", 1);
    EXPECT_EQ(defaultPreferencesPath(), "/home/admin/.config/corvane/preferences.plist");
    // Here old only tells whether the variable was set; its text comes from the copy. An unset
    // variable is removed again rather than left empty.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(Plist, AStringHoldingANulByteEndsThere) {
    // Anyone can write a document; libplist's copying accessor aborts on such a string.
    const std::string xml = std::string(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                                "<dict><key>serverName</key><string>a") +
                            '\0' + "b</string></dict></plist>";
    auto dict = parsePlistDictionary(xml);
    ASSERT_TRUE(dict);
    const auto value = plistDictString(dict->get(), "serverName");
    ASSERT_TRUE(value);
    // Nothing aborts, and the text is what a C string of it would be, so it saves unchanged.
    EXPECT_EQ(*value, "a");
    // Reading all entries at once must cut the string at the same place as reading one key.
    EXPECT_EQ(plistStringEntries(dict->get()).at("serverName"), "a");
}

}  // namespace
}  // namespace corvane
