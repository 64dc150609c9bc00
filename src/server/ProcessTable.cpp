#include "server/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/UniqueFd.h"
#include "server/ServerConfig.h"

namespace corvane {

namespace {

bool allDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ProcFsProcessTable::processNames() const {
    std::vector<std::string> names;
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
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(std::move(name));
    }
    return names;
}

bool processRuns(const ProcessTable& table, std::string_view name) {
    const std::vector<std::string> names = table.processNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool gameProcessRuns(const ProcessTable& table) {
    return processRuns(table, serverExecutableName);
}

}  // namespace corvane
