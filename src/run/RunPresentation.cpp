/*
 * Derives the players line and the quit question from a run's status, and reads the listing state
 * back from such a line.
 */
#include "run/RunPresentation.h"

namespace corvane {

std::string playersLine(const RunStatus& status) {
    switch (status.listing) {
        case RunStatus::Listing::none:
            return {};
        case RunStatus::Listing::awaited:
            return std::string(listingAwaitedLine);
        case RunStatus::Listing::listed:
            break;
    }
    // playerCount already includes the bots: five rows, two of them bots, read "5 player(s) and 2
    // bot(s)".
    return std::to_string(status.playerCount) + " player(s) and " +
           std::to_string(status.botCount) + " bot(s)";
}

bool quitNeedsConfirmation(const RunStatus& status) {
    return status.listing == RunStatus::Listing::listed && status.playerCount != 0;
}

RunStatus::Listing listingOfPlayersLine(std::string_view line) {
    if (line.empty()) return RunStatus::Listing::none;
    if (line == listingAwaitedLine) return RunStatus::Listing::awaited;
    // Any other text counts as a listing, so listingAwaitedLine must stay the same at both ends.
    return RunStatus::Listing::listed;
}

}  // namespace corvane
