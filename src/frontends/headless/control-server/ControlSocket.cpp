/*
 * Decides where a run's Unix socket goes, binds it there and removes it at the end. Planning
 * yields a path or a note saying why there is none. Binding first looks at what is already at the
 * path, probes a socket found there by connecting to it, and goes on only when the path is free or
 * held a dead socket of the same user. The device and inode recorded at the bind let the removal
 * recognise the file later.
 */
#include "frontends/headless/control-server/ControlSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "control/ControlSocketPath.h"

namespace corvane::headless {

namespace {

// The path is copied without its terminator, which the zeroed struct supplies, so it must be
// shorter than sun_path. bindControlSocket runs socketPathProblem on the path before either use.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// Only gone lets the caller remove the file; failed keeps it, since a run may still be behind it.
enum class Probe { gone, answers, failed };

// Whether a run still listens on the socket at path; error says why it could not be told.
Probe probe(const std::string& path, int& error) {
    // Non-blocking, so a run that is slow to accept cannot hold up the start of this one.
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        error = errno;
        return Probe::failed;
    }
    const sockaddr_un address = addressOf(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return Probe::answers;
    }
    error = errno;
    // A full backlog is a run that is there.
    if (error == EAGAIN || error == EINPROGRESS) return Probe::answers;
    // ECONNREFUSED means the file exists but nothing listens behind it. Other errors, such as
    // EACCES, or ENOENT when the file vanished meanwhile, count as failed, and nothing is removed.
    return error == ECONNREFUSED ? Probe::gone : Probe::failed;
}

}  // namespace

SocketPlan planRunSocket(const std::string& documentPath,
                         const std::optional<std::string>& socketOption) {
    SocketPlan plan;
    // A path given by --socket is used as it stands or refuses the run; there is no fallback to
    // the control folder.
    if (socketOption) {
        plan.name = socketNameOfPath(*socketOption);
        if (auto problem = socketPathProblem(*socketOption)) {
            plan.note = *problem;
            plan.refused = true;
            return plan;
        }
        plan.path = *socketOption;
        return plan;
    }
    const std::string stem = documentStem(documentPath);
    plan.name = stem;
    if (!isSocketName(stem)) {
        plan.note = "the document's name \"" + stem +
                    "\" holds characters other than letters, digits, \".\", \"_\" and \"-\", so "
                    "this run has no control socket (--socket PATH gives it one)";
        return plan;
    }
    // Without a socket the run goes on as it would have before there was one; only a
    // socket asked for by its path must be had.
    const std::string folder = controlFolder();
    const std::string path = socketPathIn(folder, stem);
    if (auto problem = socketPathProblem(path)) {
        plan.note = *problem +
                    ", so this run has no control socket (--socket PATH gives it a "
                    "shorter one)";
        return plan;
    }
    if (auto problem = prepareControlFolder(folder, ::geteuid(), true)) {
        plan.note = *problem + ", so this run has no control socket (--socket PATH gives it one)";
        return plan;
    }
    plan.path = path;
    return plan;
}

BindOutcome bindControlSocket(const std::string& path, const std::string& name) {
    BindOutcome outcome;
    if (auto problem = socketPathProblem(path)) {
        outcome.error = *problem;
        return outcome;
    }
    struct stat st {};
    // lstat does not follow symbolic links, so a link at the path is seen as a link, fails the
    // socket test and is left alone.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
            outcome.error = path + " is there and is not a control socket of this user; it was " +
                            "left as it is";
            return outcome;
        }
        int error = 0;
        switch (probe(path, error)) {
            case Probe::answers:
                outcome.error = "a run of " + name + " already listens on " + path;
                return outcome;
            case Probe::failed:
                outcome.error = path + " is a socket that cannot be tried (" +
                                std::strerror(error) + "); it was left as it is";
                return outcome;
            // ENOENT from unlink is no error here: the file is already gone and the path is free,
            // as wanted.
            case Probe::gone:
                // The socket of a run that ended without removing it.
                if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                    outcome.error = "the socket of an ended run at " + path +
                                    " could not be removed: " + std::strerror(errno);
                    return outcome;
                }
                break;
        }
    } else if (errno != ENOENT) {
        outcome.error = "cannot look at " + path + ": " + std::strerror(errno);
        return outcome;
    }

    BoundSocket bound;
    bound.fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!bound.fd.valid()) {
        outcome.error = std::string("no socket could be made: ") + std::strerror(errno);
        return outcome;
    }
    const sockaddr_un address = addressOf(path);
    if (::bind(bound.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Another run may have bound it since it was looked at.
        outcome.error = errno == EADDRINUSE
                            ? "a run of " + name + " already listens on " + path
                            : "cannot make the socket " + path + ": " + std::strerror(errno);
        return outcome;
    }
    // The folder keeps others out while the mode is set; the peer check keeps them out
    // wherever --socket put it.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        ::listen(bound.fd.get(), 16) != 0) {
        // The message is built before the unlink, which may change errno. The file has to go
        // because bind has already made it.
        outcome.error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return outcome;
    }
    bound.path = path;
    // st was filled again by the lstat after the bind, so these values identify the new socket and
    // not the one found earlier.
    bound.device = st.st_dev;
    bound.inode = st.st_ino;
    outcome.socket = std::move(bound);
    return outcome;
}

void removeControlSocket(const BoundSocket& socket) {
    if (socket.path.empty()) return;
    struct stat st {};
    // A path that now leads to another device or inode holds somebody else's file, which stays.
    if (::lstat(socket.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_dev == socket.device && st.st_ino == socket.inode) {
        ::unlink(socket.path.c_str());
    }
}

}  // namespace corvane::headless
