/*
 * Runs a listing tool as a child process and collects its standard output through a pipe.
 * listArchive does the work: it prepares the child's descriptors, signals and folder, spawns it,
 * reads to end of file and then reaps it. listArchiveEntries is the same run with the exit result
 * dropped. Each call has its own pipe and child.
 */
#include "maps/ArchiveLister.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/SpawnSetup.h"
#include "common/UniqueFd.h"

extern char** environ;

namespace corvane {

namespace {

int waitForChild(pid_t pid) {
    int status = 0;
    // A caught signal can interrupt the wait; without the retry the child would stay a zombie and
    // its status be lost.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::string unzipLiteralPattern(std::string_view fileName) {
    std::string pattern;
    pattern.reserve(fileName.size());
    for (const char c : fileName) {
        // "]" needs no brackets, since no "[" is left to open a set: "a[1].pk3" becomes
        // "a[[]1].pk3".
        if (c == '[' || c == '*' || c == '?') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::optional<std::string> listArchiveEntries(const std::string& tool, const std::string& folder,
                                              const std::string& archiveName) {
    std::optional<ArchiveListing> listing = listArchive(tool, folder, archiveName);
    if (!listing) return std::nullopt;
    return std::move(listing->output);
}

std::optional<ArchiveListing> listArchive(const std::string& tool, const std::string& folder,
                                          const std::string& archiveName) {
    int ends[2];
    // Close-on-exec keeps a program started meanwhile by another thread from inheriting the write
    // end, which would hold off end of file here.
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    SpawnSetup setup;
    if (!setup.ok()) return std::nullopt;
    posix_spawn_file_actions_t* actions = setup.actions();
    // The child starts with a clean signal state: an ignored SIGPIPE or a blocked signal
    // of this program must not change how the tool behaves.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    // The child performs the file actions in the order added, so the pipe must become its standard
    // output before the descriptors above standard error are closed.
    if (posix_spawnattr_setsigdefault(setup.attr(), &defaults) != 0 ||
        posix_spawnattr_setsigmask(setup.attr(), &none) != 0 ||
        posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) !=
            0 ||
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(actions, writeEnd.get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1) != 0 ||
        posix_spawn_file_actions_addchdir_np(actions, folder.c_str()) != 0) {
        return std::nullopt;
    }

    // "./" keeps a name such as "-x.pk3" from being read as an option.
    const std::string archiveArgument = "./" + unzipLiteralPattern(archiveName);
    std::vector<char*> argv{const_cast<char*>(tool.c_str()), const_cast<char*>("-Z"),
                            const_cast<char*>("-1"), const_cast<char*>(archiveArgument.c_str()),
                            nullptr};
    pid_t pid = -1;
    // There is no PATH search, and a relative tool path resolves from folder, which the child
    // enters before executing.
    if (posix_spawn(&pid, tool.c_str(), actions, setup.attr(), argv.data(), environ) != 0) {
        return std::nullopt;
    }
    writeEnd.reset();  // so the read below ends when the child closes its copy

    std::string output;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(readEnd.get(), buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    // Closed before the wait: if reading stopped early, a child still writing fails instead of
    // blocking on a full pipe forever.
    readEnd.reset();
    const int status = waitForChild(pid);
    // A tool killed by a signal or ending with, say, status 1 still has its output returned,
    // marked incomplete.
    return ArchiveListing{std::move(output), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace corvane
