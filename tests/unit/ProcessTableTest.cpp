#include "process/ProcessTable.h"

#include "process/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "ListedProcessTable.h"
#include "TempDir.h"

namespace corvane {
namespace {

TEST(GameProcessRuns, OnlyTheExactNameCounts) {
    EXPECT_TRUE(gameProcessRuns(test::ListedProcessTable({"bash", "mohaab_server"}), "/g"));
    EXPECT_FALSE(gameProcessRuns(test::ListedProcessTable(), "/g"));
    EXPECT_FALSE(gameProcessRuns(test::ListedProcessTable({"Mohaab_server", "mohaab_server2",
                                                           "mohaab_serve", " mohaab_server"}),
                                 "/g"));
}

TEST(ProcFsProcessTable, ReadsCommOfNumberedEntriesAndSkipsTheRest) {
    test::TempDir proc;
    for (const char* d : {"12", "345", "self", "77"}) {
        ASSERT_EQ(mkdir(proc.file(d).c_str(), 0755), 0);
    }
    // The newline that ends comm is not part of the name expected below.
    test::writeFile(proc.file("12/comm"), "mohaab_server\n");
    test::writeFile(proc.file("345/comm"), "bash\n");
    test::writeFile(proc.file("self/comm"), "ignored\n");
    // 77 has no comm: a process that ended while we looked.
    std::vector<std::string> names = ProcFsProcessTable(proc.path()).processNames();
    // Directory entries come in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bash", "mohaab_server"}));
}

// The alert names the running server: its process id and executable, from the exe link,
// or from the command line where the link cannot be read (another user's process).
TEST(ProcFsProcessTable, NamesTheRunningServersIdAndExecutable) {
    test::TempDir proc;
    for (const char* d : {"12", "345", "4001"}) ASSERT_EQ(mkdir(proc.file(d).c_str(), 0755), 0);
    test::writeFile(proc.file("12/comm"), "mohaab_server\n");
    ASSERT_EQ(symlink("/srv/moh/mohaab_server", proc.file("12/exe").c_str()), 0);
    test::writeFile(proc.file("345/comm"), "bash\n");
    test::writeFile(proc.file("4001/comm"), "mohaab_server\n");
    test::writeFile(proc.file("4001/cmdline"),
                    std::string("/home/ann/moh/mohaab_server\0+exec\0corvanebrk.cfg\0", 48));
    const ProcFsProcessTable table(proc.path());
    const std::vector<RunningProcess> found = table.processesNamed("mohaab_server");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].pid, 12);
    EXPECT_EQ(found[0].executable, "/srv/moh/mohaab_server");
    EXPECT_EQ(found[1].pid, 4001);
    EXPECT_EQ(found[1].executable, "/home/ann/moh/mohaab_server");
    EXPECT_EQ(runningGameProcessesText(table, "/elsewhere"),
              "\nProcess 12: /srv/moh/mohaab_server\nProcess 4001: /home/ann/moh/mohaab_server");
    EXPECT_EQ(runningGameProcessesText(test::ListedProcessTable({"mohaab_server"}), "/srv/moh"),
              "");
    EXPECT_EQ(processText(table, 4001), "\nProcess 4001: /home/ann/moh/mohaab_server");
    EXPECT_EQ(processText(table, 999), "\nProcess 999");
    EXPECT_EQ(processText(table, 0), "");
}

// A process counts as the folder's server by its executable inside the folder, whatever
// its name; never by its working folder (an administrator's shell may stand there), never
// this program itself.
TEST(ProcFsProcessTable, FindsTheProcessesWhoseExecutableLiesInsideTheFolder) {
    test::TempDir proc;
    const std::string self = std::to_string(::getpid());
    const struct {
        const char* pid;
        const char* exe;
    } entries[] = {
        {"20", "/srv/moh/bin/ioq3ded"},   {"21", "/srv/moh/mohaab_server"},
        {"22", "/srv/moh2/ioq3ded"},      {"23", "/usr/bin/bash"},
        {"24", "/srv/moh/old (deleted)"}, {self.c_str(), "/srv/moh/corvane-headless"},
    };
    for (const auto& e : entries) {
        ASSERT_EQ(mkdir(proc.file(e.pid).c_str(), 0755), 0);
        ASSERT_EQ(symlink(e.exe, proc.file(std::string(e.pid) + "/exe").c_str()), 0);
        test::writeFile(proc.file(std::string(e.pid) + "/comm"), "x\n");
    }
    ASSERT_EQ(symlink("/srv/moh", proc.file("23/cwd").c_str()), 0);
    test::writeFile(proc.file("21/comm"), "mohaab_server\n");
    const ProcFsProcessTable table(proc.path());
    std::vector<int> pids;
    for (const RunningProcess& p : table.processesRunningFrom("/srv/moh/")) pids.push_back(p.pid);
    EXPECT_EQ(pids, (std::vector<int>{20, 21, 24}));
    EXPECT_TRUE(gameProcessRuns(table, "/srv/moh"));
    EXPECT_TRUE(table.processesRunningFrom("/srv/other").empty());
    // Each once, whether found by its name, its executable or both.
    EXPECT_EQ(runningGameProcessesText(table, "/srv/moh"),
              "\nProcess 20: /srv/moh/bin/ioq3ded\nProcess 21: /srv/moh/mohaab_server"
              "\nProcess 24: /srv/moh/old (deleted)");
}

// The wrapper script of a real engine: it execs a program of another name, which is still
// the folder's server, found through its executable in the folder (a link to the folder
// included).
TEST(ProcFsProcessTable, AWrapperThatExecsAProgramOfAnotherNameIsStillTheServer) {
    test::TempDir dir;
    const std::string game = dir.file("game");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    std::filesystem::copy_file("/bin/sleep", game + "/engine");
    test::writeFile(game + "/mohaab_server", "#!/bin/sh\nexec \"$(dirname \"$0\")/engine\" 30\n");
    ASSERT_EQ(::chmod((game + "/mohaab_server").c_str(), 0755), 0);
    ASSERT_EQ(symlink(game.c_str(), dir.file("link").c_str()), 0);
    test::FakePlatform platform;
    ChildProcess server({game + "/mohaab_server", game, {}},
                        [&](std::function<void()> fn) { platform.postToMain(std::move(fn)); });
    ASSERT_TRUE(server.start());
    const ProcFsProcessTable table;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (table.processesRunningFrom(game).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<RunningProcess> found = table.processesRunningFrom(game);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, server.pid());
    EXPECT_EQ(found[0].executable, game + "/engine");
    // Not by its name, which is the engine's now.
    EXPECT_EQ(test::readFile("/proc/" + std::to_string(server.pid()) + "/comm"), "engine\n");
    // The machine's other servers are counted by name; this one by its executable alone.
    const std::vector<RunningProcess> throughLink = table.processesRunningFrom(dir.file("link"));
    ASSERT_EQ(throughLink.size(), 1u);
    EXPECT_EQ(throughLink[0].pid, server.pid());
}

// Whether anything but the leader is left of a group: zombies and other groups do not count.
TEST(ProcessGroupHasOthers, CountsOnlyLiveMembersBesidesTheLeader) {
    test::TempDir proc;
    const auto process = [&](const std::string& pid, const std::string& stat) {
        ASSERT_EQ(mkdir(proc.file(pid).c_str(), 0755), 0);
        test::writeFile(proc.file(pid + "/stat"), stat);
    };
    process("50", "50 (mohaab_server) Z 1 50 50 0");
    process("51", "51 (a) b) Z 1 50 50 0");
    process("52", "52 (other) S 1 60 60 0");
    EXPECT_FALSE(processGroupHasOthers(50, 50, proc.path()));
    process("53", "53 (helper ) Z) S 1 50 50 0");
    EXPECT_TRUE(processGroupHasOthers(50, 50, proc.path()));
    EXPECT_FALSE(processGroupHasOthers(70, 70, proc.path()));
    EXPECT_TRUE(processGroupHasOthers(50, 50, proc.file("missing")));
}

TEST(ProcFsProcessTable, SeesThisVeryProcess) {
    const std::vector<std::string> names = ProcFsProcessTable().processNames();
    // Linux cuts comm to 15 characters, so the test program's name appears here without its end.
    // Renaming the program breaks this expectation.
    EXPECT_NE(std::find(names.begin(), names.end(), "corvane_unit_te"), names.end());
}

}  // namespace
}  // namespace corvane
