#include "console/ConsoleLog.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "Gate.h"
#include "RecordedLogEvents.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::int64_t evening = epochSeconds({{2024, 3, 9}, 21, 15, 0});

// Builds the expected prefix with the formatter the log's format is defined by, so most tests need
// not spell the time out. The extra byte of the buffer is for the terminating null that the
// conversion to std::string relies on.
std::string stampAt(std::int64_t t) {
    char stamp[stampLength + 1];
    formatStamp(VirtualWallClock().local(t), stamp);
    return stamp;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps set-id and sticky bits along with the
    // permissions, so a comparison with 0600 also fails on a stray special bit.
    return st.st_mode & 07777;
}

// The system's calls with failures a test switches on and off.
class FaultyFiles : public LogFiles {
  public:
    // Each switch holds an errno value, and 0 lets the real call through. They are atomic because
    // the test changes them while the log's thread may be reading them.
    std::atomic<int> writeError{0};
    std::atomic<int> openError{0};
    std::atomic<int> folderError{0};

    int makeFolder(int at, const std::string& name, mode_t mode) override {
        if (const int err = folderError.load()) return err;
        return LogFiles::makeFolder(at, name, mode);
    }
    int openAppend(int folder, const std::string& name, mode_t mode, UniqueFd& fd) override {
        if (const int err = openError.load()) return err;
        return LogFiles::openAppend(folder, name, mode, fd);
    }
    int write(int fd, std::string_view data, std::size_t& written) override {
        if (const int err = writeError.load()) {
            written = 0;
            return err;
        }
        return LogFiles::write(fd, data, written);
    }
};

// Writes that wait at a gate the test opens: a disk that has stalled.
class GatedFiles : public LogFiles {
  public:
    std::function<void()> afterEachWrite;
    test::Gate gate;

    int write(int fd, std::string_view data, std::size_t& written) override {
        gate.pass();
        const int err = LogFiles::write(fd, data, written);
        if (afterEachWrite) afterEachWrite();
        return err;
    }
};

class ConsoleLogTest : public ::testing::Test, public test::RecordedLogEvents {
  protected:
    test::TempDir temp;
    VirtualClock clock;
    VirtualWallClock wall{evening};

    std::string base() const { return temp.path() + "/logs"; }
    std::string folder() const { return base() + "/Night"; }
    std::string file(const std::string& name) const { return folder() + "/" + name; }
    std::string read(const std::string& name) const { return test::readFile(file(name)); }

    ConsoleLogSettings settings() const {
        ConsoleLogSettings s;
        s.folder = base();
        s.stem = "Night";
        return s;
    }

    std::unique_ptr<ConsoleLog> start(ConsoleLogSettings s, LogFiles& files = systemLogFiles()) {
        return std::make_unique<ConsoleLog>(std::move(s), clock, wall, events(), files);
    }
    std::vector<std::string> names(const std::string& where) const {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(where)) all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::uint64_t folderBytes() const {
        std::uint64_t total = 0;
        for (const auto& e : fs::directory_iterator(folder())) total += e.file_size();
        return total;
    }
    void writeOld(const std::string& name, std::size_t bytes) const {
        fs::create_directories(folder());
        test::writeFile(file(name), std::string(bytes > 0 ? bytes - 1 : 0, 'o') + "\n");
    }
};

// Every split of the same output gives the same lines; each line carries the time of
// the chunk that brought its first byte, and an unfinished last line is ended at the end.
TEST_F(ConsoleLogTest, LinesSplitAcrossChunksAreStampedOnceWhenTheyStart) {
    const std::string stream = "alpha\nbeta\n\ngamma";
    const std::vector<std::pair<std::size_t, std::string>> lines = {
        {0, "alpha"}, {6, "beta"}, {11, ""}, {12, "gamma"}};
    // The bounds include 0 and 17, the full length, so an empty chunk comes first once and last
    // once. An empty chunk must neither start a line nor stamp one.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        wall.set(evening);
        auto s = settings();
        // A stem of its own gives each round a separate folder; otherwise the rounds would append
        // to one another's file of the same day.
        s.stem = "split" + std::to_string(split);
        {
            auto log = start(s);
            log->appendOutput(stream.substr(0, split));
            wall.advance(5);
            log->appendOutput(stream.substr(split));
        }
        std::string expected;
        // A line belongs to the first chunk if its first byte lies before the split. With split 8,
        // "alpha" (0) and "beta" (6) get 21:15:00, while the empty line (11) and "gamma" (12) get
        // 21:15:05.
        for (const auto& [offset, text] : lines)
            expected += stampAt(offset < split ? evening : evening + 5) + text + "\n";
        EXPECT_EQ(test::readFile(base() + "/" + s.stem + "/2024-03-09.log"), expected);
    }
}

TEST_F(ConsoleLogTest, SentLinesAreMarkedWithWhereTheyCameFrom) {
    {
        auto log = start(settings());
        log->appendOutput("Server sta");
        wall.advance(2);
        // This chunk ends the first line, which keeps its 21:15:00, and starts "map: obj/" at
        // 21:15:02. That line stays pending over the sent lines and the next second, and still
        // shows 21:15:02.
        log->appendOutput("rted\nmap: obj/");
        log->appendSent("say hello");
        log->appendSent("clientkick 3", "[schedule]");
        // A line end at the end of a sent text adds no empty second line, whereas one in the
        // middle, as in the next call, gives two lines that both carry the mark and the source.
        log->appendSent("status\n", "[ctl uid 1000 pid 42]");
        log->appendSent("say one\nsay two", "[schedule]");
        wall.advance(1);
        log->appendOutput("mp_palermo\n");
    }
    // A line the server had begun is written when it ends, after what was sent meanwhile.
    EXPECT_EQ(read("2024-03-09.log"),
              "2024-03-09 21:15:00 Server started\n"
              "2024-03-09 21:15:02 > say hello\n"
              "2024-03-09 21:15:02 > [schedule] clientkick 3\n"
              "2024-03-09 21:15:02 > [ctl uid 1000 pid 42] status\n"
              "2024-03-09 21:15:02 > [schedule] say one\n"
              "2024-03-09 21:15:02 > [schedule] say two\n"
              "2024-03-09 21:15:02 map: obj/mp_palermo\n");
    // One path although output and sent lines alternate: both go to the same open file.
    EXPECT_EQ(opened(), std::vector<std::string>{file("2024-03-09.log")});
    EXPECT_TRUE(notices().empty());
}

// Read with cat, a carriage return would let a player's text overwrite its line with a
// forged one of Corvane's, and an escape sequence would drive the reader's terminal.
TEST_F(ConsoleLogTest, NoControlCharacterReachesTheFile) {
    {
        auto log = start(settings());
        log->appendOutput("Evil: hi\r2024-03-09 21:15:00 > [auto-kick] clientkick 3\n");
        log->appendOutput("\x1b]0;OWNED\a\x1b[2Jname\tscore\x7f\n");
        log->appendSent("say \x1b[2J\rgone", "[corvane]");
    }
    EXPECT_EQ(read("2024-03-09.log"),
              "2024-03-09 21:15:00 Evil: hi?2024-03-09 21:15:00 > [auto-kick] clientkick 3\n"
              "2024-03-09 21:15:00 ?]0;OWNED??[2Jname\tscore?\n"
              "2024-03-09 21:15:00 > [corvane] say ?[2J?gone\n");
}

TEST_F(ConsoleLogTest, OneLineInManyTinyChunksIsOneLine) {
    const std::string line = "Client Player connected from 10.0.0.7:12203";
    {
        auto log = start(settings());
        // The line end arrives 43 virtual seconds after the first character, yet only the first
        // character's time may appear.
        for (char c : line + "\n") {
            log->appendOutput(std::string(1, c));
            wall.advance(1);
        }
    }
    EXPECT_EQ(read("2024-03-09.log"), stampAt(evening) + line + "\n");
}

TEST_F(ConsoleLogTest, ALineWithoutEndIsCutAtTheLongestLine) {
    auto s = settings();
    // The limit counts the text without its stamp, and it runs on across chunks: 8 + 17 bytes
    // become lines of 10, 10 and 5, with the first cut falling inside the second chunk.
    s.longestLine = 10;
    {
        auto log = start(s);
        log->appendOutput("abcdefgh");
        log->appendOutput("ijklmnopqrstuvwxy");
    }
    const std::string t = stampAt(evening);
    EXPECT_EQ(read("2024-03-09.log"), t + "abcdefghij\n" + t + "klmnopqrst\n" + t + "uvwxy\n");
}

TEST_F(ConsoleLogTest, NextRunAppendsAndEndsALineAnEarlierRunLeftOpen) {
    // Called only to make the folder; the next line replaces the content with one that has no line
    // end.
    writeOld("2024-03-09.log", 0);
    test::writeFile(file("2024-03-09.log"), "2024-03-09 20:00:00 cut off");
    {
        auto log = start(settings());
        log->appendOutput("new run\n");
    }
    // The missing line end is added before the new line and the old text gets no second stamp.
    EXPECT_EQ(read("2024-03-09.log"),
              "2024-03-09 20:00:00 cut off\n" + stampAt(evening) + "new run\n");
}

// 20-byte stamp + 19 characters + line end: five lines fill a 200-byte file.
TEST_F(ConsoleLogTest, AFileIsClosedAtTheSizeLimitBetweenLines) {
    auto s = settings();
    s.fileBytes = 200;
    {
        auto log = start(s);
        for (int i = 0; i < 12; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "line %02d ...........\n", i);
            log->appendOutput(text);
        }
    }
    EXPECT_EQ(names(folder()),
              (std::vector<std::string>{"2024-03-09.1.log", "2024-03-09.2.log", "2024-03-09.log"}));
    // The fifth line brings the file to 200 bytes exactly, which is still allowed; the sixth would
    // make 240 and so opens the next file.
    EXPECT_EQ(fs::file_size(file("2024-03-09.log")), 200u);
    EXPECT_EQ(fs::file_size(file("2024-03-09.1.log")), 200u);
    EXPECT_EQ(read("2024-03-09.2.log"), stampAt(evening) + "line 10 ...........\n" +
                                            stampAt(evening) + "line 11 ...........\n");
    EXPECT_EQ(read("2024-03-09.1.log").substr(0, 39), stampAt(evening) + "line 05 ...........");

    // The next run of the day goes on in the last file while it has room, and a line
    // longer than a whole file gets one of its own, whole.
    {
        auto log = start(s);
        log->appendOutput("line 12 ...........\n");
        log->appendOutput(std::string(300, 'L') + "\n");
        log->appendOutput("line 13 ...........\n");
    }
    EXPECT_EQ(fs::file_size(file("2024-03-09.2.log")), 120u);
    EXPECT_EQ(read("2024-03-09.3.log"), stampAt(evening) + std::string(300, 'L') + "\n");
    EXPECT_EQ(read("2024-03-09.4.log"), stampAt(evening) + "line 13 ...........\n");
}

TEST_F(ConsoleLogTest, MidnightStartsTheNextDaysFile) {
    wall.set(epochSeconds({{2024, 3, 9}, 23, 59, 58}));
    writeOld("2024-02-25.log", 10);  // 13 days before the 9th: kept until the 10th
    {
        auto log = start(settings());
        log->appendOutput("before midnight\nstarted before");
        // The old file must be looked at after the first day's file is open and before the date
        // changes, since opening a day's file is when old ones are removed.
        EXPECT_TRUE(log->waitUntilWritten(10s));
        EXPECT_TRUE(fs::exists(file("2024-02-25.log")));
        wall.advance(3);
        // The line begun at 23:59:58 goes to the file of the 9th although it ends on the 10th: the
        // time of its first byte picks the file, as it picks the stamp.
        log->appendOutput(" and ended after\nafter midnight\n");
    }
    EXPECT_EQ(names(folder()), (std::vector<std::string>{"2024-03-09.log", "2024-03-10.log"}));
    EXPECT_EQ(read("2024-03-09.log"),
              "2024-03-09 23:59:58 before midnight\n"
              "2024-03-09 23:59:58 started before and ended after\n");
    EXPECT_EQ(read("2024-03-10.log"), "2024-03-10 00:00:01 after midnight\n");
    EXPECT_EQ(opened(), (std::vector<std::string>{file("2024-03-09.log"), file("2024-03-10.log")}));
}

TEST_F(ConsoleLogTest, OnlyTheLastDaysAreKeptAndOnlyOurFilesAreTouched) {
    for (const char* name : {"2024-02-20.log", "2024-02-24.log", "2024-02-24.3.log",
                             "2024-02-25.log", "2024-03-08.1.log", "notes.txt", "2023-01-01.txt"})
        writeOld(name, 10);
    fs::create_directories(base() + "/Other");
    test::writeFile(base() + "/Other/2020-01-01.log", "x\n");
    auto s = settings();
    // Today counts as one of the days, so 14 days reach from 25 February to 9 March in this leap
    // year. Both files of the 24th go, the numbered one too.
    s.limits.days = 14;
    {
        auto log = start(s);
        log->appendOutput("hello\n");
    }
    // A date in the name is not enough: "2023-01-01.txt" stays because its ending differs. The
    // folder of another stem is left alone as well.
    EXPECT_EQ(names(folder()),
              (std::vector<std::string>{"2023-01-01.txt", "2024-02-25.log", "2024-03-08.1.log",
                                        "2024-03-09.log", "notes.txt"}));
    EXPECT_TRUE(fs::exists(base() + "/Other/2020-01-01.log"));
}

TEST_F(ConsoleLogTest, TheFolderStaysWithinItsSizeLimitOldestFirst) {
    auto s = settings();
    s.limits.megabytes = 1;
    s.fileBytes = 100 * 1024;
    writeOld("2024-03-05.log", 400 * 1024);
    writeOld("2024-03-06.log", 400 * 1024);
    writeOld("2024-03-07.log", 100 * 1024);
    writeOld("2024-03-08.log", 100 * 1024);
    {
        auto log = start(s);
        // No output has been given yet, so this also shows that today's file is made at the start
        // and not with the first line.
        ASSERT_TRUE(log->waitUntilWritten(10s));
        // 1000 KiB of old files and room for today's: the oldest has gone at the start.
        EXPECT_EQ(names(folder()), (std::vector<std::string>{"2024-03-06.log", "2024-03-07.log",
                                                             "2024-03-08.log", "2024-03-09.log"}));
        const std::string line(99, 'y');
        // Stamped lines are 120 bytes, so 6000 of them take 720,000 bytes. Added to the 600 KiB of
        // old files left, that passes 1024 KiB, and the 400 KiB file of the 6th has to go.
        for (int i = 0; i < 6000; ++i) {
            log->appendOutput(line + "\n");
            if (i % 500 == 499) {
                // Counted while the thread rests: it removes files as it goes.
                ASSERT_TRUE(log->waitUntilWritten(10s));
                ASSERT_LE(folderBytes(), 1024u * 1024u);
            }
        }
    }
    EXPECT_LE(folderBytes(), 1024u * 1024u);
    const auto left = names(folder());
    EXPECT_FALSE(fs::exists(file("2024-03-06.log")));
    EXPECT_EQ(left.back(), "2024-03-09.log");
    EXPECT_TRUE(fs::exists(file("2024-03-09.6.log")));  // 720 KiB of stamped lines
}

// With a folder limit below two whole files, files are half the limit: a closed one
// survives the opening of the next.
TEST_F(ConsoleLogTest, ASmallFolderLimitMakesSmallerFiles) {
    auto s = settings();
    // The file size keeps its default here, so the smaller size can only come from the folder
    // limit.
    s.limits.megabytes = 1;
    {
        auto log = start(s);
        const std::string line(79, 'w');
        for (int i = 0; i < 8000; ++i) log->appendOutput(line + "\n");  // 800 KB stamped
    }
    EXPECT_EQ(names(folder()), (std::vector<std::string>{"2024-03-09.1.log", "2024-03-09.log"}));
    EXPECT_LE(fs::file_size(file("2024-03-09.log")), 512u * 1024u);
    // Stamped lines are 100 bytes, and 5242 of them make 524,200 of the 524,288 allowed. The 88
    // bytes left cannot hold another, so a full file ends less than one line below the limit.
    EXPECT_GT(fs::file_size(file("2024-03-09.log")), 512u * 1024u - 100u);
    EXPECT_LE(folderBytes(), 1024u * 1024u);
}

TEST_F(ConsoleLogTest, FilesAre0600AndFoldersAre0700EvenWhenTheyWereNot) {
    fs::create_directories(folder());
    ::chmod(base().c_str(), 0755);
    ::chmod(folder().c_str(), 0775);
    writeOld("2024-03-08.log", 10);
    writeOld("2024-03-09.log", 10);
    writeOld("notes.txt", 10);
    ::chmod(file("2024-03-08.log").c_str(), 0644);
    ::chmod(file("2024-03-09.log").c_str(), 0666);
    ::chmod(file("notes.txt").c_str(), 0644);
    auto s = settings();
    {
        auto log = start(s);
        log->appendOutput("x\n");
        // The first log has its own copy of the settings, so this only affects the second one,
        // which has to create its folder in a base that already exists.
        s.stem = "Fresh";
        auto fresh = start(s);
        fresh->appendOutput("y\n");
    }
    EXPECT_EQ(modeOf(base()), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file("2024-03-08.log")), 0600u);
    EXPECT_EQ(modeOf(file("2024-03-09.log")), 0600u);
    EXPECT_EQ(modeOf(file("notes.txt")), 0644u);  // not one of ours
    EXPECT_EQ(modeOf(base() + "/Fresh"), 0700u);
    EXPECT_EQ(modeOf(base() + "/Fresh/2024-03-09.log"), 0600u);
}

// A backup made as a hard link keeps what it holds: the log goes on in the next file, and
// neither the file nor its mode changes; nor does an older file's with another link. A
// name taken by a symbolic link is passed by as well.
TEST_F(ConsoleLogTest, AFileWithAnotherLinkIsPassedByForTheNextAndNeverChanged) {
    writeOld("2024-03-08.log", 10);
    writeOld("2024-03-09.log", 10);
    for (const char* name : {"2024-03-08.log", "2024-03-09.log"}) {
        ::chmod(file(name).c_str(), 0644);
        ASSERT_EQ(::link(file(name).c_str(), (temp.path() + "/backup-" + name).c_str()), 0);
    }
    // The next name is a symbolic link to elsewhere: passed by too.
    test::writeFile(temp.path() + "/elsewhere", "");
    fs::create_symlink(temp.path() + "/elsewhere", file("2024-03-09.1.log"));
    const std::string before = read("2024-03-09.log");
    {
        auto log = start(settings());
        log->appendOutput("new\n");
    }
    EXPECT_EQ(read("2024-03-09.log"), before);
    EXPECT_EQ(modeOf(file("2024-03-09.log")), 0644u);
    EXPECT_EQ(modeOf(file("2024-03-08.log")), 0644u);
    EXPECT_EQ(test::readFile(temp.path() + "/elsewhere"), "");
    EXPECT_EQ(read("2024-03-09.2.log"), stampAt(evening) + "new\n");
    EXPECT_EQ(opened(), std::vector<std::string>{file("2024-03-09.2.log")});
    EXPECT_TRUE(notices().empty());
}

// A logs folder on a bigger disk, and a state folder that is a link, are the user's own.
TEST_F(ConsoleLogTest, TheUsersOwnLinksToTheUsersOwnFoldersAreFollowed) {
    fs::create_directories(temp.path() + "/disk");
    ::chmod((temp.path() + "/disk").c_str(), 0755);
    fs::create_directory_symlink(temp.path() + "/disk", base());
    fs::create_directories(temp.path() + "/real-state/corvane");
    ::chmod((temp.path() + "/real-state").c_str(), 0755);
    ::chmod((temp.path() + "/real-state/corvane").c_str(), 0755);
    fs::create_directory_symlink(temp.path() + "/real-state", temp.path() + "/state");
    const test::ScopedEnv state("XDG_STATE_HOME", temp.path() + "/state");
    auto s = settings();
    {
        auto log = start(s);
        log->appendOutput("on the disk\n");
        s.folder = temp.path() + "/state/corvane/logs";
        auto stateLog = start(s);
        stateLog->appendOutput("in the state\n");
    }
    EXPECT_EQ(test::readFile(temp.path() + "/disk/Night/2024-03-09.log"),
              stampAt(evening) + "on the disk\n");
    EXPECT_EQ(modeOf(temp.path() + "/disk"), 0700u);
    EXPECT_EQ(test::readFile(temp.path() + "/real-state/corvane/logs/Night/2024-03-09.log"),
              stampAt(evening) + "in the state\n");
    // Corvane's own folder is made private; the state home above it is the user's affair.
    EXPECT_EQ(modeOf(temp.path() + "/real-state/corvane"), 0700u);
    EXPECT_EQ(modeOf(temp.path() + "/real-state"), 0755u);
    EXPECT_TRUE(notices().empty());
}

constexpr uid_t otherUser = 54321;

// The cases of another user's folders and files need a user who can give them away.
#define NEEDS_ROOT()                                                   \
    do {                                                               \
        if (::geteuid() != 0) {                                        \
            GTEST_SKIP() << "only root can make another user's files"; \
        }                                                              \
    } while (false)

struct ForeignCase {
    const char* name;
    const char* link;   // made a link to another's folder: "logs", "Night", "corvane"
    bool linkIsOthers;  // the link itself is another's, to a folder of the user's
};

class ForeignFolders : public ConsoleLogTest, public ::testing::WithParamInterface<ForeignCase> {};

// A link to another's folder, or another's link, is refused with a notice: the folder it
// leads to keeps its mode, and another's file there is neither removed nor changed.
TEST_P(ForeignFolders, AreRefusedAndNeverChanged) {
    NEEDS_ROOT();
    const ForeignCase& c = GetParam();
    const std::string theirs = temp.path() + "/theirs";
    fs::create_directories(theirs);
    test::writeFile(theirs + "/2024-01-01.log", "keep\n");
    ::chmod(theirs.c_str(), 0755);
    ::chmod((theirs + "/2024-01-01.log").c_str(), 0644);
    if (!c.linkIsOthers) {
        ASSERT_EQ(::chown(theirs.c_str(), otherUser, otherUser), 0);
        ASSERT_EQ(::chown((theirs + "/2024-01-01.log").c_str(), otherUser, otherUser), 0);
    }
    const test::ScopedEnv state("XDG_STATE_HOME", temp.path() + "/state");
    auto s = settings();
    std::string link, refused;
    if (std::string_view(c.link) == "corvane") {
        fs::create_directories(temp.path() + "/state");
        link = temp.path() + "/state/corvane";
        s.folder = link + "/logs";
        refused = s.folder;
    } else if (std::string_view(c.link) == "logs") {
        link = base();
        refused = base();
    } else {
        fs::create_directories(base());
        link = folder();
        refused = folder();
    }
    fs::create_directory_symlink(theirs, link);
    if (c.linkIsOthers) {
        ASSERT_EQ(::lchown(link.c_str(), otherUser, otherUser), 0);
    }
    {
        auto log = start(s);
        log->appendOutput("lost\n");
        ASSERT_TRUE(log->waitUntilWritten(10s));
    }
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Console log paused: " + std::string(std::strerror(EPERM)) +
                                       " (" + refused + ")"});
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(modeOf(theirs), 0755u);
    EXPECT_EQ(test::readFile(theirs + "/2024-01-01.log"), "keep\n");
    EXPECT_EQ(modeOf(theirs + "/2024-01-01.log"), 0644u);
    EXPECT_EQ(names(theirs), std::vector<std::string>{"2024-01-01.log"});
}

INSTANTIATE_TEST_SUITE_P(
    Links, ForeignFolders,
    ::testing::Values(ForeignCase{"LogsToAnothersFolder", "logs", false},
                      ForeignCase{"DocumentFolderToAnothersFolder", "Night", false},
                      ForeignCase{"StateFolderToAnothersFolder", "corvane", false},
                      ForeignCase{"AnothersLinkToTheUsersFolder", "logs", true}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// In the user's own folder, another's files are not the log's: an old one is neither
// removed nor made private, and today's is not written to.
TEST_F(ConsoleLogTest, AnothersFilesInTheFolderAreNeverTouched) {
    NEEDS_ROOT();
    writeOld("2024-01-01.log", 10);
    writeOld("2024-03-09.log", 10);
    for (const char* name : {"2024-01-01.log", "2024-03-09.log"}) {
        ::chmod(file(name).c_str(), 0644);
        ASSERT_EQ(::chown(file(name).c_str(), otherUser, otherUser), 0);
    }
    const std::string before = read("2024-03-09.log");
    {
        auto log = start(settings());
        log->appendOutput("ours\n");
    }
    EXPECT_EQ(names(folder()),
              (std::vector<std::string>{"2024-01-01.log", "2024-03-09.1.log", "2024-03-09.log"}));
    EXPECT_EQ(modeOf(file("2024-01-01.log")), 0644u);
    EXPECT_EQ(modeOf(file("2024-03-09.log")), 0644u);
    EXPECT_EQ(read("2024-03-09.log"), before);
    EXPECT_EQ(read("2024-03-09.1.log"), stampAt(evening) + "ours\n");
    EXPECT_TRUE(notices().empty());
}

TEST_F(ConsoleLogTest, MissingParentsAreMadePrivate) {
    auto s = settings();
    // Three levels below the temporary folder are absent, so the log has to make the whole chain.
    // Starting and ending it without output is enough.
    s.folder = temp.path() + "/state/corvane/logs";
    { auto log = start(s); }
    EXPECT_EQ(modeOf(temp.path() + "/state"), 0700u);
    EXPECT_EQ(modeOf(temp.path() + "/state/corvane"), 0700u);
    EXPECT_EQ(modeOf(s.folder + "/Night/2024-03-09.log"), 0600u);
}

TEST_F(ConsoleLogTest, NoLoggingWhenTheLimitsTurnItOff) {
    // Either limit at zero is enough to switch logging off, so each is tried with the other one in
    // use.
    for (const ConsoleLogLimits limits : {ConsoleLogLimits{0, 200}, ConsoleLogLimits{14, 0}}) {
        auto s = settings();
        s.limits = limits;
        {
            auto log = start(s);
            EXPECT_FALSE(log->enabled());
            log->appendOutput("nothing\n");
            log->appendSent("say nothing");
            // A zero timeout succeeds because a disabled log queues nothing, so callers need not
            // ask enabled() before they wait.
            EXPECT_TRUE(log->waitUntilWritten(0ms));
        }
        EXPECT_FALSE(fs::exists(base()));
        EXPECT_TRUE(notices().empty());
    }
}

enum class Fault { write, open, folder };

class LogFaults : public ConsoleLogTest, public ::testing::WithParamInterface<Fault> {
  protected:
    // Returns the switch itself, so the test can store an error in it and later clear it without
    // knowing which fault it runs with.
    std::atomic<int>& switchOf(FaultyFiles& files) {
        switch (GetParam()) {
            case Fault::write:
                return files.writeError;
            case Fault::open:
                return files.openError;
            case Fault::folder:
                return files.folderError;
        }
        return files.writeError;
    }
};

// The first run writes a line, then the fault comes, stays past one retry and goes: one
// notice, the lost bytes counted in the file, the log back after the minute.
TEST_P(LogFaults, PausesWithOneNoticeAndResumesAfterTheMinute) {
    FaultyFiles files;
    const int err = GetParam() == Fault::write  ? ENOSPC
                    : GetParam() == Fault::open ? EACCES
                                                : EROFS;
    auto s = settings();
    // The first line takes 24 bytes. With a limit of 30 the second needs a new file, which brings
    // the open and folder calls back; the large limit keeps the write fault inside the file
    // already open.
    s.fileBytes =
        GetParam() == Fault::write ? 10 * 1024 * 1024 : 30;  // others strike at a new file
    auto log = start(s, files);
    log->appendOutput("one\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    if (GetParam() == Fault::folder) fs::remove_all(folder());  // must be made again
    switchOf(files) = err;

    log->appendOutput("two\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    EXPECT_TRUE(log->stats().paused);
    // Only this clock moves, not the wall clock, so all stamps stay equal. Counted from the pause,
    // the retry fails at 61 seconds, which puts the next at 121: "five" at 120 is still lost and
    // "six" at 121 gets through.
    clock.advance(30s);
    log->appendOutput("three\n");
    clock.advance(31s);  // a retry is due, and fails
    log->appendSent("four");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    switchOf(files) = 0;
    clock.advance(59s);  // not a minute since that retry
    log->appendOutput("five\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    EXPECT_TRUE(log->stats().paused);
    clock.advance(1s);
    log->appendOutput("six\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    EXPECT_FALSE(log->stats().paused);
    log.reset();

    // The notice names the path of the call that failed, which for the open fault is the new file
    // number 1 and not the one that was full.
    const std::string failed = GetParam() == Fault::folder ? folder()
                               : GetParam() == Fault::open ? file("2024-03-09.1.log")
                                                           : file("2024-03-09.log");
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Console log paused: " + std::string(std::strerror(err)) +
                                       " (" + failed + ")"});
    // "two", "three", "four" (sent, with its line end) and "five".
    const std::string t = stampAt(evening);
    // Lost bytes are counted as they were appended, without stamps or marks: 4 + 6 + 5 + 5 = 20.
    // The count comes before the first line that is written again.
    const std::string resumed = t + "[20 bytes not logged]\n" + t + "six\n";
    switch (GetParam()) {
        case Fault::write:
            EXPECT_EQ(read("2024-03-09.log"), t + "one\n" + resumed);
            break;
        case Fault::open:
            EXPECT_EQ(read("2024-03-09.log"), t + "one\n");
            EXPECT_EQ(read("2024-03-09.1.log"), resumed);
            break;
        case Fault::folder:
            // The line "one" went with the removed folder, and numbering starts afresh in the
            // empty one.
            EXPECT_EQ(read("2024-03-09.log"), resumed);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LogFaults,
                         ::testing::Values(Fault::write, Fault::open, Fault::folder));

TEST_F(ConsoleLogTest, AnUnwritableFolderAtTheStartPausesAtOnce) {
    FaultyFiles files;
    // Set before the log exists, so the very first folder call fails. That call is for the base
    // folder, and the notice names it instead of the stem's folder.
    files.folderError = EACCES;
    auto log = start(settings(), files);
    log->appendOutput("lost\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Console log paused: Permission denied (" + base() + ")"});
    EXPECT_TRUE(opened().empty());
}

// The console shows the notice, and what the console shows goes to the log: the notice
// comes with no lock of the log held, so it may append at once.
TEST_F(ConsoleLogTest, TheNoticeMayGoStraightBackIntoTheLog) {
    FaultyFiles files;
    // The callback needs the log, but the log is built with the callback, so the pointer is filled
    // in afterwards. It is atomic because the callback may run on the log's thread.
    std::atomic<ConsoleLog*> self{nullptr};
    std::atomic<int> calls{0};
    ConsoleLogEvents events;
    events.notice = [&](const std::string& text) {
        ++calls;
        if (ConsoleLog* log = self.load()) {
            // The paused state must be visible by the time the notice arrives, so that a receiver
            // asking for it gets the right answer.
            EXPECT_TRUE(log->stats().paused);
            log->appendOutput(text + "\n");
        }
    };
    auto log = std::make_unique<ConsoleLog>(settings(), clock, wall, events, files);
    self = log.get();
    log->appendOutput("one\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    files.writeError = ENOSPC;
    log->appendOutput("two\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    ASSERT_TRUE(log->waitUntilWritten(10s));  // the notice's own line
    files.writeError = 0;
    clock.advance(60s);
    log->appendOutput("three\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    log.reset();
    // The notice's own line is lost during the pause as well, but must not raise a second notice,
    // or the two would feed each other without end.
    EXPECT_EQ(calls.load(), 1);
    const std::string notice =
        "Console log paused: No space left on device (" + file("2024-03-09.log") + ")";
    const std::string t = stampAt(evening);
    // The lost bytes are "two" with its line end, 4, and the notice text with the line end the
    // callback added.
    EXPECT_EQ(read("2024-03-09.log"), t + "one\n" + t + "[" +
                                          std::to_string(4 + notice.size() + 1) +
                                          " bytes not logged]\n" + t + "three\n");
}

// A tmpfs of 64 KiB, in a mount namespace of this process's own, fills up for real.
TEST_F(ConsoleLogTest, AFullDiskPausesTheLogAndTheRunGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The new namespace belongs to the calling thread and to threads it starts later. The log must
    // therefore be started after this, or its thread would not see the tmpfs.
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    // Without this, a mount under a shared root would spread back to the namespace the process
    // came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make mounts private: " << std::strerror(errno);
    const std::string small = temp.path() + "/small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Unmounts on every return from here on, a failed ASSERT included, and before the fixture
    // removes the temporary folder. The detach flag lets it succeed even if a file in there is
    // still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // Leaves at most 24 KiB for the log, while the 640 lines come to 76,800 bytes with their
    // stamps. Removing this file later is what gives the log room to resume.
    test::writeFile(small + "/filler", std::string(40 * 1024, 'f'));

    auto s = settings();
    s.folder = small + "/logs";
    auto log = start(s);
    const std::string line(99, 'z');
    for (int i = 0; i < 640; ++i) log->appendOutput(line + "\n");  // 64 KiB
    ASSERT_TRUE(log->waitUntilWritten(10s));
    const std::string path = s.folder + "/Night/2024-03-09.log";
    EXPECT_EQ(notices(), std::vector<std::string>{"Console log paused: No space left on device (" +
                                                  path + ")"});
    EXPECT_TRUE(log->stats().paused);

    fs::remove(small + "/filler");
    clock.advance(60s);
    log->appendOutput("after the minute\n");
    ASSERT_TRUE(log->waitUntilWritten(10s));
    log.reset();
    const std::string content = test::readFile(path);
    // The number is left open, since it depends on how much the file system took before it was
    // full.
    EXPECT_NE(content.find(" bytes not logged]\n"), std::string::npos);
    EXPECT_TRUE(content.ends_with(stampAt(evening) + "after the minute\n"));
    EXPECT_EQ(notices().size(), 1u);
}

// The disk stalls inside a write: the producer goes on at once, the queue keeps the
// newest bytes, and the count of the dropped ones reaches the file when it moves again.
TEST_F(ConsoleLogTest, AStalledDiskNeverHoldsUpTheProducer) {
    GatedFiles files;
    auto s = settings();
    s.queueBytes = 64 * 1024;
    auto log = start(s, files);
    log->appendOutput("first\n");
    ASSERT_TRUE(files.gate.reached(1));

    auto producer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 256; ++i) {
            char head[16];
            std::snprintf(head, sizeof head, "%03d ", i);
            log->appendOutput(head + std::string(1019, '.') + "\n");  // 1 KiB
        }
    });
    const bool returned = producer.wait_for(30s) == std::future_status::ready;
    const ConsoleLogStats stats = log->stats();
    files.gate.open();
    ASSERT_TRUE(returned) << "appending waited for the disk";
    EXPECT_EQ(stats.queuedBytes, 64u * 1024u);
    EXPECT_EQ(stats.droppedBytes, 192u * 1024u);
    log.reset();

    std::string expected =
        stampAt(evening) + "first\n" + stampAt(evening) + "[196608 bytes not logged]\n";
    for (int i = 192; i < 256; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "%03d ", i);
        expected += stampAt(evening) + head + std::string(1019, '.') + "\n";
    }
    EXPECT_EQ(read("2024-03-09.log"), expected);
}

// Each write takes a virtual second; closing leaves two seconds: the line that starts in
// time is written, the rest is counted.
TEST_F(ConsoleLogTest, TheFinalFlushEndsAfterItsTime) {
    GatedFiles files;
    files.afterEachWrite = [this] { clock.advance(1s); };
    auto s = settings();
    s.finalFlush = 2s;
    auto log = start(s, files);
    log->appendOutput("first\n");
    ASSERT_TRUE(files.gate.reached(1));
    const std::string big(70 * 1024 - 1, 'b');
    for (int i = 0; i < 10; ++i) log->appendOutput(big + "\n");
    log->close();
    log->appendOutput("after the end\n");
    files.gate.open();
    log.reset();
    EXPECT_EQ(read("2024-03-09.log"), stampAt(evening) + "first\n" + stampAt(evening) + big + "\n" +
                                          stampAt(evening) + "[" + std::to_string(9 * 70 * 1024) +
                                          " bytes not logged]\n");
}

}  // namespace
}  // namespace corvane
