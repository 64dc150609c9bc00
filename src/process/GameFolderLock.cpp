#include "process/GameFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

// The process id the file holds; 0 when it holds none (a holder that has not written it yet).
int holderIn(int fd) {
    char buffer[32];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    int pid = 0;
    for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) {
        if (pid > 100'000'000) return 0;
        pid = pid * 10 + (buffer[i] - '0');
    }
    return pid;
}

LockAttempt heldBy(int pid) {
    LockAttempt attempt;
    attempt.outcome = LockAttempt::Outcome::heldByAnother;
    attempt.holderPid = pid;
    return attempt;
}

LockAttempt notOpened(const std::string& path, int error) {
    LockAttempt attempt;
    attempt.outcome = LockAttempt::Outcome::notOpened;
    attempt.why = path + ": " + std::strerror(error);
    return attempt;
}

}  // namespace

std::string gameFolderLockPath(const std::string& gameFolder) {
    return gameFolder + "/main/" + std::string(gameFolderLockName);
}

LockAttempt takeGameFolderLock(const std::string& gameFolder) {
    const std::string path = gameFolderLockPath(gameFolder);
    // Readable by all, so that another user's launch can name the holder; a link in its
    // place is never followed.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd.valid()) {
        const int error = errno;
        struct stat st {};
        // Another user's file, which this user may not lock: their run's folder.
        if ((error == EACCES || error == EPERM) && ::lstat(path.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            const UniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            return heldBy(readOnly.valid() ? holderIn(readOnly.get()) : 0);
        }
        return notOpened(path, error);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return notOpened(path, EINVAL);
    int locked;
    do {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) return heldBy(holderIn(fd.get()));
        return notOpened(path, errno);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id is what a refused launch names; the lock holds without it.
    if (::ftruncate(fd.get(), 0) == 0) {
        (void)!::pwrite(fd.get(), pid.data(), pid.size(), 0);
    }
    LockAttempt attempt;
    attempt.outcome = LockAttempt::Outcome::taken;
    attempt.lock = GameFolderLock(std::move(fd), gameFolder);
    return attempt;
}

}  // namespace corvane
