/*
 * Builds the path of a run's control socket from a document's path and the user's environment, and
 * vets the folder that holds it. The naming functions only work on text: documentStem gives the
 * name, controlFolder the folder, and socketPathIn joins them without checking either, so
 * isSocketName and socketPathProblem are separate steps for the caller. prepareControlFolder is
 * the one that touches the disk. Both problem functions answer a message on failure and nullopt on
 * success, so a value means "stop".
 */
#include "control/ControlSocketPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/UniqueFd.h"

namespace corvane {

bool isSocketName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// "/srv/My.Server.corvanebrk/" loses its last slash, then the folder, then the last extension, and
// gives "My.Server". The result can be empty (for "/") or hold characters isSocketName refuses,
// such as a space.
std::string documentStem(std::string_view documentPath) {
    std::string_view name = documentPath;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // A leading dot starts a hidden name, not an extension.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string controlFolderFor(const char* xdgRuntimeDir, uid_t uid) {
    // An unset, empty or relative value falls through to /tmp; a relative one would name a
    // different folder for each working directory.
    if (xdgRuntimeDir && xdgRuntimeDir[0] == '/') {
        std::string folder = xdgRuntimeDir;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + "/corvane";
    }
    return "/tmp/corvane-" + std::to_string(uid);
}

std::string controlFolder() {
    return controlFolderFor(std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
}

std::string socketPathIn(std::string_view folder, std::string_view name) {
    std::string path(folder);
    path += '/';
    path += name;
    path += ".sock";
    return path;
}

std::string socketNameOfPath(std::string_view socketPath) {
    // Only the last extension goes, so "/tmp/corvane-1000/my.server.sock" gives "my.server".
    return documentStem(socketPath);
}

std::optional<std::string> socketPathProblem(std::string_view path) {
    if (path.empty()) return "the control socket needs a path";
    if (path.size() > kMaxSocketPathBytes) {
        return "the control socket path " + std::string(path) + " is " +
               std::to_string(path.size()) + " bytes long; a socket path may have at most " +
               std::to_string(kMaxSocketPathBytes);
    }
    return std::nullopt;
}

std::optional<std::string> prepareControlFolder(const std::string& folder, uid_t uid, bool create) {
    // EEXIST is no failure here: whatever already stands at the path is judged by the checks
    // below. mkdir makes the last component alone, so the parent must exist.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "the control folder " + folder + " could not be made: " + std::strerror(errno);
    }
    // Opened without following a link, so the checks below are of the folder itself.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        // A link can show up as either error when O_DIRECTORY and O_NOFOLLOW are combined, so both
        // get the same message.
        if (errno == ELOOP || errno == ENOTDIR) {
            return "the control folder " + folder + " is not a folder (a link or a file)";
        }
        return "the control folder " + folder + " cannot be opened: " + std::strerror(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "the control folder " + folder + " is not a folder";
    }
    if (st.st_uid != uid) {
        return "the control folder " + folder + " belongs to another user (uid " +
               std::to_string(st.st_uid) + ")";
    }
    // Only the run closes it: a client reads the folder as it is.
    if (create && (st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        // A folder at 0755 comes this way, as 0755 & 077 is 055. The mode is changed through the
        // open descriptor, so it is the folder whose owner was just checked that gets closed.
        return "the control folder " + folder +
               " is open to other users and cannot be closed: " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace corvane
