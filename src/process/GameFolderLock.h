// The lock that keeps two runs out of one game folder: an exclusive flock on
// main/corvanebrk.lock, which holds the holder's process id. The lock goes with its
// descriptor however the holder ends; the file stays, so that no second file can be locked
// beside an unlinked one.
//
// Threads: any; one object is used by one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/UniqueFd.h"

namespace corvane {

inline constexpr std::string_view gameFolderLockName = "corvanebrk.lock";

// GAME/main/corvanebrk.lock.
std::string gameFolderLockPath(const std::string& gameFolder);

struct LockAttempt;
// Takes the lock without waiting and writes this process's id into the file.
LockAttempt takeGameFolderLock(const std::string& gameFolder);

// Holds the lock of one game folder while it exists; move-only.
class GameFolderLock {
  public:
    GameFolderLock() = default;
    GameFolderLock(GameFolderLock&& other) noexcept
        : fd_(std::move(other.fd_)), folder_(std::exchange(other.folder_, {})) {}
    GameFolderLock& operator=(GameFolderLock&& other) noexcept {
        fd_ = std::move(other.fd_);
        folder_ = std::exchange(other.folder_, {});
        return *this;
    }

    bool held() const { return fd_.valid(); }
    // The game folder whose lock this is; empty when none is held.
    const std::string& gameFolder() const { return folder_; }

  private:
    friend LockAttempt takeGameFolderLock(const std::string& gameFolder);
    GameFolderLock(UniqueFd fd, std::string folder)
        : fd_(std::move(fd)), folder_(std::move(folder)) {}

    UniqueFd fd_;
    std::string folder_;
};

struct LockAttempt {
    enum class Outcome {
        taken,
        heldByAnother,  // another run holds it, or the file is another user's
        notOpened,      // the file could not be made or opened: main/ is missing or not writable
    };
    Outcome outcome = Outcome::notOpened;
    GameFolderLock lock;  // held when taken
    int holderPid = 0;    // heldByAnother: the id written in the file; 0 when it cannot be read
    std::string why;      // notOpened: the system's reason
};

}  // namespace corvane
