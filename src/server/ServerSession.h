// The state of the running server that the launch, the console, the poll and the
// supervision thread share.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/ChildProcess.h"
#include "server/PlayerRow.h"

namespace corvane {

class ServerSession {
  public:
    // The process of the current run with its two pipes (toTask and fromTask).
    std::shared_ptr<ChildProcess> myTask;
    // The configuration file this run wrote, deleted when the run ends.
    std::string configPath;

    std::atomic<bool> gameIsRunning{false};
    std::atomic<bool> weHaveToQuit{false};
    std::atomic<bool> banListChanged{false};

    // The player table, highest score first; read as a copy.
    std::vector<PlayerRow> playerArray() const;
    void setPlayerArray(std::vector<PlayerRow> rows);
    // Changes the table under its lock (kicks mark a row's name).
    template <typename F>
    void updatePlayerArray(F&& change) {
        std::lock_guard lock(playersMutex_);
        change(players_);
    }

  private:
    mutable std::mutex playersMutex_;
    std::vector<PlayerRow> players_;
};

}  // namespace corvane
