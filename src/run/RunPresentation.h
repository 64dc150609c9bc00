// The sentences every front end, and the control protocol's status, shows of a run's facts:
// one rule each, so the windows, the terminal and the wire say the same. Pure functions;
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "run/RunApi.h"

namespace corvane {

// The players line while a launch waits for its run's first complete listing.
inline constexpr std::string_view listingAwaitedLine = "Please wait while the game starts...";

// The management window's players line: "N player(s) and M bot(s)" from the last complete
// listing, the wait line before it, nothing before the first launch.
std::string playersLine(const RunStatus& status);

// Quitting asks first while the last complete listing had anyone on, bots included; not
// before the run's first listing.
bool quitNeedsConfirmation(const RunStatus& status);

// The listing a players line stands for, for a run that sends only the line (the counts go
// beside it): the inverse of playersLine.
RunStatus::Listing listingOfPlayersLine(std::string_view line);

}  // namespace corvane
