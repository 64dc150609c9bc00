// The headless runs of this user that answer on their control sockets, as `corvane-headless
// list` prints them and the desktop's attach dialog offers them. Blocking with a deadline:
// call it on a worker thread (or the headless client's one thread), never the main thread
// of the desktop.
#pragma once

#include <string>
#include <vector>

#include "control/ControlConnection.h"
#include "control/ControlProtocol.h"

namespace corvane {

struct RunList {
    std::vector<ListedRun> runs;
    std::string error;  // empty on success; why the runs could not be listed
};

// Every socket of the folder (controlFolder() for the user's own runs) that answers hello,
// sorted by name. A folder that does not exist holds no runs; one that is not the user's
// own folder is refused with the reason. A socket that does not answer within a second (or
// by the deadline) is left out; so are another user's sockets and files that are none.
// cancelFd (an eventfd, or -1): once readable, the listing ends with what it has.
RunList listLocalRuns(const std::string& folder, Deadline deadline, int cancelFd = -1);

// The runs of `list --json` output, one object a line; blank lines are skipped. Refuses the
// whole text, saying which line, when a line is no such object; leaves out a run whose name
// could not name a socket (no client could reach it by that name).
RunList runsFromListing(std::string_view jsonLines);

}  // namespace corvane
