// One row of the player table, as cut from the server's status listing. The columns stay
// exactly as cut (never trimmed); the kick passes overwrite `name` with a marker.
#pragma once

#include <string>

namespace corvane {

struct PlayerRow {
    std::string num;      // column 0: client slot
    std::string ping;     // column 1: ping, or "bot"
    std::string score;    // column 2: score, read by its integer value
    std::string name;     // column 3
    std::string address;  // column 4: IP without port, "0.0.0.0" or "IP Error"

    bool operator==(const PlayerRow&) const = default;
};

}  // namespace corvane
