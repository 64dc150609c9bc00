/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. Mode,
 * data, flush and close all come before the rename, so a failure in any of them leaves the target
 * as it was. Once the temporary file exists, a failing step up to the rename removes it and
 * returns the step's description with the system's error text. Write, fsync and rename go through
 * one process-wide table of function pointers.
 */
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/UniqueFd.h"

namespace corvane {

AtomicFileCalls& atomicFileCalls() {
    static AtomicFileCalls calls{&::write, &::fsync, &::rename};
    return calls;
}

namespace {

// The temporary file must share the target's file system, since a rename cannot cross one: "a/b"
// gives "a", "/b" gives "/", and "b" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

WriteResult failure(const char* what, int err) {
    return {false, std::string(what) + ": " + std::strerror(err)};
}

}  // namespace

WriteResult writeFileAtomically(const std::string& path, std::string_view data, mode_t newFileMode,
                                ReplacedFileMode replacedMode) {
    const std::string folder = folderOf(path);
    std::string pattern = folder + "/.corvane-XXXXXX";
    // mkstemp overwrites the X's in place and needs a terminating NUL, hence a writable buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    UniqueFd fd(::mkstemp(name.data()));
    if (!fd.valid()) return failure("cannot create a temporary file", errno);
    const std::string tempPath(name.data());
    auto removeTemp = [&] { ::unlink(tempPath.c_str()); };

    struct stat existing {};
    const bool keep = replacedMode == ReplacedFileMode::kept;
    // The mask keeps the permission, set-id and sticky bits and drops the file type. With nothing
    // at the path, stat fails and newFileMode applies.
    const mode_t mode =
        keep && ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode;
    if (::fchmod(fd.get(), mode) != 0) {
        // Saved first, because the unlink may overwrite errno.
        const int err = errno;
        removeTemp();
        return failure("cannot set the file mode", err);
    }

    const AtomicFileCalls& calls = atomicFileCalls();
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = calls.write(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            const int err = n < 0 ? errno : EIO;
            removeTemp();
            return failure("cannot write", err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (calls.fsync(fd.get()) != 0) {
        const int err = errno;
        removeTemp();
        return failure("cannot flush to disk", err);
    }
    if (::close(fd.release()) != 0) {
        const int err = errno;
        removeTemp();
        return failure("cannot close", err);
    }
    if (calls.rename(tempPath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        removeTemp();
        return failure("cannot replace the file", err);
    }
    // Make the rename itself durable.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {true, {}};
}

}  // namespace corvane
