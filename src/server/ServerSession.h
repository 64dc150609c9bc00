// The state of the running server that the launch, the console, the poll and the
// supervision thread share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "process/GameFolderLock.h"
#include "process/ServerProcess.h"
#include "run/PlayerRow.h"
#include "run/RunApi.h"
#include "server/LoopWake.h"

namespace corvane {

class ServerSession {
  public:
    // The process of the current run with its two pipes (toTask and fromTask).
    std::shared_ptr<ServerProcess> myTask;
    // The configuration file this run wrote, deleted when the run ends.
    std::string configPath;

    // The game folder's lock, held from before the configuration file is written until the
    // run is over, a relaunch's wait included. Any thread. Holding a lock replaces (and
    // releases) the one held before; a release hands the lock back, so that it is closed
    // outside the session's mutex.
    void holdFolderLock(GameFolderLock lock);
    [[nodiscard]] GameFolderLock releaseFolderLock();
    // The folder whose lock is held; empty when none is.
    std::string lockedGameFolder() const;

    // Ends the supervision loop's sleep early; shared with the process's end handler,
    // which may outlive the session.
    std::shared_ptr<LoopWake> loopWake = std::make_shared<LoopWake>();

    // Where the player listing stands: awaited from the management window's showing until the
    // run's first complete listing, and again once the run is over.
    std::atomic<RunStatus::Listing> listing{RunStatus::Listing::none};

    // The polls in a row the server has not answered with a listing (supervision thread).
    std::atomic<int> silentPolls{0};

    std::atomic<bool> gameIsRunning{false};
    std::atomic<bool> weHaveToQuit{false};
    std::atomic<bool> banListChanged{false};
    // Set when the run's server had to be stopped with signals after its grace period.
    std::atomic<bool> stoppedByCorvane{false};

    // Why the run's server could not be started; empty when it started (or runs).
    std::string startFailure() const;
    void setStartFailure(std::string why);

    // The player table, highest score first; read as a copy.
    std::vector<PlayerRow> playerArray() const;
    // A rebuild (each poll that read a listing) gives the table a new generation.
    void setPlayerArray(std::vector<PlayerRow> rows);

    // The map the run's last listing named; empty from the launch until its first listing,
    // and once the run is over.
    std::string listedMap() const;
    void setListedMap(std::string map);
    // The server message the run shows now (its wait line before the first); empty before
    // the first run.
    std::string shownMessage() const;
    void setShownMessage(std::string message);

    // The document keys of the settings this run's configuration file had to write
    // otherwise than they are held; set by the launch.
    std::vector<std::string> alteredSettings() const;
    void setAlteredSettings(std::vector<std::string> keys);

    // The table with its generation, taken together.
    struct Snapshot {
        std::vector<PlayerRow> rows;
        std::uint64_t generation = 0;
    };
    Snapshot playerSnapshot() const;

    // Puts a kick marker into one row's name, only while the table is still the
    // generation the kick was planned on: after a rebuild that index is someone else.
    bool markRow(std::uint64_t generation, std::size_t row, std::string marker);

  private:
    mutable std::mutex lockMutex_;
    GameFolderLock folderLock_;
    mutable std::mutex failureMutex_;
    std::string startFailure_;
    mutable std::mutex playersMutex_;
    std::vector<PlayerRow> players_;
    std::uint64_t generation_ = 0;
    mutable std::mutex shownMutex_;
    std::string listedMap_;
    std::string shownMessage_;
    std::vector<std::string> alteredSettings_;
};

}  // namespace corvane
