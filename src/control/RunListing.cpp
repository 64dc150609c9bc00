/*
 * Finds headless runs in two ways that end in the same RunList: by asking the sockets of a local
 * folder, or by parsing lines of JSON that another process printed. The local way checks the
 * folder first, then takes the socket names in sorted order and says hello to one after the other,
 * keeping those that answer. A silent socket costs only its own entry, while a folder that cannot
 * be used or a line that cannot be parsed sets the error and leaves the runs empty.
 */
#include "control/RunListing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "control/ControlSocketPath.h"

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One socket that hangs must not hold up the others long.
constexpr auto kAnswerTime = 1s;

// The names of the sockets in the folder that could be runs of this user's.
std::vector<std::string> socketNames(const std::string& folder, std::string& error) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = "the control folder " + folder + " cannot be read: " + std::strerror(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (!file.ends_with(".sock")) continue;
        // The name is what stands before the five bytes of ".sock": "demo.sock" gives "demo",
        // while ".sock" gives an empty name, which isSocketName drops.
        const std::string name = file.substr(0, file.size() - 5);
        if (isSocketName(name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<HelloInfo> helloOf(const std::string& path, Deadline deadline, int cancelFd) {
    struct stat st {};
    // lstat does not follow links, so a link to a socket is not taken for one.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    const Deadline own = std::min(deadline, Clock::now() + kAnswerTime);
    auto opened = ControlConnection::connectTo(path, own, cancelFd);
    if (!opened.connection) return std::nullopt;
    ControlClient client(std::move(*opened.connection));
    ControlRequest hello;
    hello.kind = RequestKind::hello;
    const auto answer = client.call(hello, own);
    if (answer.kind != ControlClient::Answer::Kind::answered || !answer.message.ok) {
        return std::nullopt;
    }
    return helloFrom(answer.message.body);
}

}  // namespace

RunList listLocalRuns(const std::string& folder, Deadline deadline, int cancelFd) {
    RunList list;
    struct stat st {};
    // Asked before prepareControlFolder, so that a missing folder is an empty list and not an
    // error.
    if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return list;
    if (auto problem = prepareControlFolder(folder, ::geteuid(), false)) {
        list.error = *problem;
        return list;
    }
    for (const std::string& name : socketNames(folder, list.error)) {
        if (Clock::now() >= deadline) break;
        if (auto info = helloOf(socketPathIn(folder, name), deadline, cancelFd)) {
            list.runs.push_back({name, info->phase, info->document});
        }
    }
    return list;
}

RunList runsFromListing(std::string_view jsonLines) {
    RunList list;
    std::size_t number = 0;
    while (!jsonLines.empty()) {
        const std::size_t end = jsonLines.find('\n');
        std::string_view line = jsonLines.substr(0, end);
        jsonLines.remove_prefix(end == std::string_view::npos ? jsonLines.size() : end + 1);
        // Blank lines count too, so the number in the error is the line's place in the whole text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        auto run = listedRunFrom(line);
        if (!run) {
            list.runs.clear();
            list.error = "line " + std::to_string(number) + " of the list is not a run";
            return list;
        }
        if (isSocketName(run->name)) list.runs.push_back(std::move(*run));
    }
    return list;
}

}  // namespace corvane
