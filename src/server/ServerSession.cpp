/*
 * Guards the session's shared state with four mutexes: one each for the folder lock, the start
 * failure and the player table, and one for the listed map, shown message and altered settings.
 * Getters return copies, so callers hold no reference into guarded data. No method takes two of
 * these mutexes, so there is no locking order to keep, but values from separate calls may belong
 * to different moments.
 */
#include "server/ServerSession.h"

#include <utility>

namespace corvane {

void ServerSession::holdFolderLock(GameFolderLock lock) {
    {
        std::lock_guard guard(lockMutex_);
        // The parameter takes over the old lock and outlives the inner block, so its destructor
        // runs after the guard's.
        std::swap(folderLock_, lock);
    }
    // The one held before closes here, with no mutex held.
}

GameFolderLock ServerSession::releaseFolderLock() {
    std::lock_guard guard(lockMutex_);
    return std::exchange(folderLock_, GameFolderLock());
}

std::string ServerSession::lockedGameFolder() const {
    std::lock_guard guard(lockMutex_);
    // Both calls stay under one guard, so a release cannot fall between the test and the read.
    return folderLock_.held() ? folderLock_.gameFolder() : std::string();
}

std::string ServerSession::startFailure() const {
    std::lock_guard lock(failureMutex_);
    return startFailure_;
}

void ServerSession::setStartFailure(std::string why) {
    std::lock_guard lock(failureMutex_);
    startFailure_ = std::move(why);
}

std::vector<PlayerRow> ServerSession::playerArray() const {
    std::lock_guard lock(playersMutex_);
    return players_;
}

void ServerSession::setPlayerArray(std::vector<PlayerRow> rows) {
    std::lock_guard lock(playersMutex_);
    players_ = std::move(rows);
    // Raised under the same mutex as the rows, so a snapshot cannot pair new rows with an old
    // number.
    ++generation_;
}

ServerSession::Snapshot ServerSession::playerSnapshot() const {
    std::lock_guard lock(playersMutex_);
    return {players_, generation_};
}

bool ServerSession::markRow(std::uint64_t generation, std::size_t row, std::string marker) {
    std::lock_guard lock(playersMutex_);
    // With a snapshot of generation 4 and a rebuild to 5 since, a mark for 4 is refused. Marking
    // leaves the number alone, so several rows can be marked from one snapshot.
    if (generation != generation_ || row >= players_.size()) return false;
    players_[row].name = std::move(marker);
    return true;
}

std::string ServerSession::listedMap() const {
    std::lock_guard lock(shownMutex_);
    return listedMap_;
}

void ServerSession::setListedMap(std::string map) {
    std::lock_guard lock(shownMutex_);
    listedMap_ = std::move(map);
}

std::vector<std::string> ServerSession::alteredSettings() const {
    std::lock_guard lock(shownMutex_);
    return alteredSettings_;
}

void ServerSession::setAlteredSettings(std::vector<std::string> keys) {
    std::lock_guard lock(shownMutex_);
    alteredSettings_ = std::move(keys);
}

std::string ServerSession::shownMessage() const {
    std::lock_guard lock(shownMutex_);
    return shownMessage_;
}

void ServerSession::setShownMessage(std::string message) {
    std::lock_guard lock(shownMutex_);
    shownMessage_ = std::move(message);
}

}  // namespace corvane
