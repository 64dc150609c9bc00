/*
 * Checks how running game servers are recognised by process name and described by id and
 * executable. The ProcFsProcessTable tests lay out a temporary directory like /proc, with numbered
 * folders holding comm, exe and cmdline, and pass its path in. Tables made from a plain list of
 * names cover the matching without any files.
 */
#include "server/ProcessTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ListedProcessTable.h"
#include "TempDir.h"

namespace corvane {
namespace {

TEST(GameProcessRuns, OnlyTheExactNameCounts) {
    EXPECT_TRUE(gameProcessRuns(test::ListedProcessTable({"bash", "mohaab_server"})));
    EXPECT_FALSE(gameProcessRuns(test::ListedProcessTable()));
    // Another case, a longer name, a shorter one and a leading space are all different names.
    EXPECT_FALSE(gameProcessRuns(test::ListedProcessTable(
        {"Mohaab_server", "mohaab_server2", "mohaab_serve", " mohaab_server"})));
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
    // The explicit length keeps the NUL bytes between the arguments; without it the string would
    // end at the first one. The executable is what stands before that first NUL.
    test::writeFile(proc.file("4001/cmdline"),
                    std::string("/home/ann/moh/mohaab_server\0+exec\0corvanebrk.cfg\0", 48));
    const ProcFsProcessTable table(proc.path());
    const std::vector<RunningProcess> found = table.processesNamed("mohaab_server");
    ASSERT_EQ(found.size(), 2u);
    // The result is not sorted here, so processesNamed itself has to put 12 before 4001.
    EXPECT_EQ(found[0].pid, 12);
    EXPECT_EQ(found[0].executable, "/srv/moh/mohaab_server");
    EXPECT_EQ(found[1].pid, 4001);
    EXPECT_EQ(found[1].executable, "/home/ann/moh/mohaab_server");
    EXPECT_EQ(runningGameProcessesText(table),
              "\nProcess 12: /srv/moh/mohaab_server\nProcess 4001: /home/ann/moh/mohaab_server");
    // A list of bare names has no ids or executables to tell, so the text is empty.
    EXPECT_EQ(runningGameProcessesText(test::ListedProcessTable({"mohaab_server"})), "");
}

TEST(ProcFsProcessTable, SeesThisVeryProcess) {
    const std::vector<std::string> names = ProcFsProcessTable().processNames();
    // Linux cuts comm to 15 characters, so the test program's name appears here without its end.
    // Renaming the program breaks this expectation.
    EXPECT_NE(std::find(names.begin(), names.end(), "corvane_unit_te"), names.end());
}

}  // namespace
}  // namespace corvane
