/*
 * Finds processes by walking the numeric directories of a proc file system, and turns them into
 * the answers and message lines that concern game servers. ProcFsProcessTable identifies a process
 * by its comm name or by where its exe link points. The free functions at the end work through the
 * ProcessTable interface, joining both searches, while processGroupHasOthers reads the stat files
 * directly. Processes may end during a walk, so a file that cannot be read means an entry to skip
 * or an executable left empty, not an error.
 */
#include "process/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/UniqueFd.h"
#include "process/ServerConfig.h"

namespace corvane {

namespace {

// Tells process directories from the rest of /proc: "1234" passes, "self" and an empty name do
// not.
bool allDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        // The cast is needed because isdigit is undefined for a negative char other than EOF.
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ProcFsProcessTable::processNames() const {
    std::vector<std::string> names;
    // The deleter closes the directory on every way out, and unique_ptr does not call it for a
    // null pointer.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot_.c_str()), closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name)) continue;
        const std::string path = procRoot_ + "/" + entry->d_name + "/comm";
        // A process that ended meanwhile, or one we may not look at, is skipped.
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) continue;
        char buffer[64];
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n <= 0) continue;
        std::string name(buffer, static_cast<std::size_t>(n));
        // The kernel ends comm with a newline, which would spoil exact comparison: the 14 bytes of
        // "mohaab_server\n" become the 13 of the name.
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

// Returns at most the first 4096 bytes, from a single read. An empty result stands for a file that
// could not be opened or read as well as for an empty one.
std::string readSmallFile(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    char buffer[4096];
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string exeOf(const std::string& folder) {
    char target[4096];
    const ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    // readlink adds no terminating null, so the string is built from the returned length. Empty
    // means the link could not be read.
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

RunningProcess describe(const std::string& folder, int pid) {
    RunningProcess process;
    process.pid = pid;
    process.executable = exeOf(folder);
    if (process.executable.empty()) {
        // Another user's process: its command line is readable, its exe link is not.
        const std::string line = readSmallFile(folder + "/cmdline");
        // Arguments in cmdline are separated by null bytes: "./mohaab_server\0+exec\0" gives
        // "./mohaab_server". Without a null, find returns npos and substr keeps the whole text.
        // This is the name the process was started with, so it may be a relative path.
        process.executable = line.substr(0, line.find('\0'));
    }
    return process;
}

// readdir promises no order, so the lists are sorted by id to come out the same way each time.
bool byPid(const RunningProcess& a, const RunningProcess& b) {
    return a.pid < b.pid;
}

// The folder as the kernel names executables: symbolic links resolved.
std::string resolved(const std::string& folder) {
    // With a null buffer realpath allocates the result by malloc, so free has to release it.
    std::unique_ptr<char, void (*)(void*)> path(::realpath(folder.c_str(), nullptr), std::free);
    // A folder that cannot be resolved is compared as it was given.
    std::string s = path ? std::string(path.get()) : folder;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::vector<RunningProcess> ProcFsProcessTable::processesRunningFrom(
    const std::string& gameFolder) const {
    std::vector<RunningProcess> found;
    // Without this return an empty folder would become "/" below and match every executable with
    // an absolute path.
    if (gameFolder.empty()) return found;
    std::string inside = resolved(gameFolder);
    // The closing slash makes the prefix end at a directory boundary: "/games/moh/" does not match
    // "/games/moh2/server". The root already ends in one.
    if (!inside.ends_with('/')) inside += '/';
    const int self = ::getpid();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot_.c_str()), closedir);
    if (!dir) return found;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name) || std::atoi(entry->d_name) == self) continue;
        const std::string folder = procRoot_ + "/" + entry->d_name;
        const std::string exe = exeOf(folder);
        // An unreadable link gives an empty exe, which cannot start with inside, since that holds
        // at least "/".
        if (exe.starts_with(inside)) found.push_back({std::atoi(entry->d_name), exe});
    }
    std::sort(found.begin(), found.end(), byPid);
    return found;
}

std::optional<RunningProcess> ProcFsProcessTable::process(int pid) const {
    if (pid <= 0) return std::nullopt;
    const std::string folder = procRoot_ + "/" + std::to_string(pid);
    struct stat st {};
    // The directory's existence is the proof that the process exists. If it ends before describe
    // reads it, the result has the id and an empty executable.
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    return describe(folder, pid);
}

std::vector<RunningProcess> ProcFsProcessTable::processesNamed(std::string_view wanted) const {
    std::vector<RunningProcess> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot_.c_str()), closedir);
    if (!dir) return found;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name)) continue;
        const std::string folder = procRoot_ + "/" + entry->d_name;
        std::string name = readSmallFile(folder + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name != wanted) continue;
        found.push_back(describe(folder, std::atoi(entry->d_name)));
    }
    std::sort(found.begin(), found.end(), byPid);
    return found;
}

bool processGroupHasOthers(int group, int leader, const std::string& procRoot) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot.c_str()), closedir);
    // The cautious answer: a caller waiting for the group to empty must not take an unreadable
    // table for an empty one.
    if (!dir) return true;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name) || std::atoi(entry->d_name) == leader) continue;
        // "pid (comm) state ppid pgrp ...": comm may hold anything, ")" included.
        const std::string stat = readSmallFile(procRoot + "/" + entry->d_name + "/stat");
        // The last ")" is the one that closes comm. In "42 (a) b) S 1 40" the text after it is " S
        // 1 40", which gives state S, parent 1 and group 40; the first ")" would have given state
        // b.
        const std::size_t close = stat.rfind(')');
        // Also the way out for a process that ended meanwhile, whose text is empty.
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3) {
            continue;
        }
        // Z is a zombie and X a dead process: neither runs code any more, though its entry still
        // names the group.
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

namespace {

// Joins the processes with the server's name, wherever they run from, and those run from the
// folder under any name. One found both ways is listed once: ids 40 and 90 by name with 60 and 90
// by folder give 40, 60, 90.
std::vector<RunningProcess> gameProcesses(const ProcessTable& table,
                                          const std::string& gameFolder) {
    std::vector<RunningProcess> found = table.processesNamed(serverExecutableName);
    for (RunningProcess& p : table.processesRunningFrom(gameFolder)) {
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&](const RunningProcess& f) { return f.pid == p.pid; });
        if (!listed) found.push_back(std::move(p));
    }
    // Each list came sorted, but appending the second to the first breaks the order.
    std::sort(found.begin(), found.end(), byPid);
    return found;
}

// Starts with the line break, so that it can be appended to a message and several processes each
// get their own line.
std::string describedText(const RunningProcess& p) {
    return "\nProcess " + std::to_string(p.pid) + ": " +
           (p.executable.empty() ? std::string("(executable not known)") : p.executable);
}

}  // namespace

std::string runningGameProcessesText(const ProcessTable& table, const std::string& gameFolder) {
    std::string text;
    for (const RunningProcess& p : gameProcesses(table, gameFolder)) text += describedText(p);
    return text;
}

std::string processText(const ProcessTable& table, int pid) {
    if (pid <= 0) return {};
    // A process that is found but has no known executable gets the "(executable not known)" text;
    // the bare id below is for one the table does not find.
    if (const std::optional<RunningProcess> p = table.process(pid)) return describedText(*p);
    return "\nProcess " + std::to_string(pid);
}

bool processRuns(const ProcessTable& table, std::string_view name) {
    const std::vector<std::string> names = table.processNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool gameProcessRuns(const ProcessTable& table, const std::string& gameFolder) {
    // The folder is searched only when no process has the server's name.
    return processRuns(table, serverExecutableName) ||
           !table.processesRunningFrom(gameFolder).empty();
}

}  // namespace corvane
