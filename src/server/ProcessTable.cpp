/*
 * Finds processes by reading the numbered folders under a proc root, each call scanning afresh and
 * keeping nothing. One scan collects bare names, another pairs a name with its pid and executable,
 * and a third looks for live members of a process group. The helpers at the end work on a
 * ProcessTable passed in, so they run against any implementation of it. Processes come and go
 * during a scan, so a result may be out of date when it is returned.
 */
#include "server/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/UniqueFd.h"
#include "server/ServerConfig.h"

namespace corvane {

namespace {

// Tells the pid folders from other entries such as "self", "." and "..".
bool allDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        // isdigit is undefined for negative values, which a plain char can hold; hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ProcFsProcessTable::processNames() const {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot_.c_str()), closedir);
    // A root that cannot be opened looks the same to the caller as one without processes.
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
        // The kernel ends comm with a newline; left in place, it would defeat the exact comparison
        // in processRuns.
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

// Makes one read of at most 4096 bytes and drops the rest. A failed open or read gives the same
// empty string as an empty file.
std::string readSmallFile(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    char buffer[4096];
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::vector<RunningProcess> ProcFsProcessTable::processesNamed(std::string_view wanted) const {
    std::vector<RunningProcess> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot_.c_str()), closedir);
    if (!dir) return found;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name)) continue;
        const std::string folder = procRoot_ + "/" + entry->d_name;
        std::string name = readSmallFile(folder + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // A comm that could not be read leaves name empty, so the process drops out here unless
        // wanted is empty too.
        if (name != wanted) continue;
        RunningProcess process;
        process.pid = std::atoi(entry->d_name);
        char target[4096];
        // readlink writes no terminating NUL, so the text is taken by its length n.
        const ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        if (n > 0) {
            process.executable.assign(target, static_cast<std::size_t>(n));
        } else {
            // Another user's process: its command line is readable, its exe link is not.
            const std::string line = readSmallFile(folder + "/cmdline");
            // Arguments in cmdline are separated by NUL, so this keeps the first one, the name the
            // process was started with, which need not be a full path. An empty cmdline leaves
            // executable empty.
            process.executable = line.substr(0, line.find('\0'));
        }
        found.push_back(std::move(process));
    }
    // readdir promises no order; sorting by pid keeps the text built from this list steady.
    std::sort(found.begin(), found.end(),
              [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return found;
}

bool processGroupHasOthers(int group, int leader, const std::string& procRoot) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot.c_str()), closedir);
    // When nothing can be read the answer is that others remain, the opposite of the empty lists
    // above.
    if (!dir) return true;
    while (const dirent* entry = readdir(dir.get())) {
        if (!allDigits(entry->d_name) || std::atoi(entry->d_name) == leader) continue;
        // "pid (comm) state ppid pgrp ...": comm may hold anything, ")" included.
        const std::string stat = readSmallFile(procRoot + "/" + entry->d_name + "/stat");
        // Searching from the end steps over any ")" in the name: for "12 (a) b) S 1 40" the scan
        // starts after "b)" and reads state S, parent 1 and group 40.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3) {
            continue;
        }
        // Zombies (Z) and dead processes (X) still have an entry but run no more code, so they do
        // not count.
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

// Each process gives a line that starts with a newline, so the text can be appended to a message;
// it is empty when none runs.
std::string runningGameProcessesText(const ProcessTable& table) {
    std::string text;
    for (const RunningProcess& p : table.processesNamed(serverExecutableName)) {
        text += "\nProcess " + std::to_string(p.pid) + ": " +
                (p.executable.empty() ? std::string("(executable not known)") : p.executable);
    }
    return text;
}

bool processRuns(const ProcessTable& table, std::string_view name) {
    const std::vector<std::string> names = table.processNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool gameProcessRuns(const ProcessTable& table) {
    return processRuns(table, serverExecutableName);
}

}  // namespace corvane
