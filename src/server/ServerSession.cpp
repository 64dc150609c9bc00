#include "server/ServerSession.h"

namespace corvane {

std::vector<PlayerRow> ServerSession::playerArray() const {
    std::lock_guard lock(playersMutex_);
    return players_;
}

void ServerSession::setPlayerArray(std::vector<PlayerRow> rows) {
    std::lock_guard lock(playersMutex_);
    players_ = std::move(rows);
}

}  // namespace corvane
