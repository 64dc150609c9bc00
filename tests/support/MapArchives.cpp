/*
 * Builds zip archives by running the system's zip on a staging folder of empty files, and writes
 * executable shell scripts.
 */
#include "MapArchives.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "TempDir.h"

extern char** environ;

namespace corvane::test {

void makeMapArchive(const std::string& archivePath, const std::vector<std::string>& entries) {
    namespace fs = std::filesystem;
    // Has to live until zip has been waited for, as zip reads the files from it.
    const TempDir staging;
    for (const std::string& entry : entries) {
        const fs::path file = fs::path(staging.path()) / entry;
        fs::create_directories(file.parent_path());
        writeFile(file.string(), "");
    }
    // The child runs in the staging folder, where a relative archive path would point elsewhere.
    const std::string absolute = fs::absolute(archivePath).string();
    // zip adds to an archive that exists, so old entries would survive without this.
    fs::remove(absolute);
    std::vector<std::string> args{"/usr/bin/zip", "-q", absolute};
    args.insert(args.end(), entries.begin(), entries.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here on.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, staging.path().c_str());
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("cannot start /usr/bin/zip");
    int status = 0;
    // A signal may interrupt the wait; the child still has to be collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("zip failed for " + archivePath);
    }
}

void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

}  // namespace corvane::test
