// Where a run to attach to is: this machine's control folder, or another machine reached
// with the system's ssh. Lists the runs of a place and makes the transport of one of them.
//
// Threads: listRunsOf blocks until its deadline at most: a worker thread, never the main
// thread. The rest is pure, or reads the environment once (any thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/AttachController.h"
#include "control/RunListing.h"
#include "control/SshLink.h"

namespace corvane {

// The name this machine goes by on the network ("this computer" when it has none).
std::string thisMachine();

// The place of a host field's text: empty (or only spaces) is this machine, anything else
// "[USER@]HOST[:PORT]" for ssh; error says why the text is none.
struct AttachPlace {
    std::optional<SshHost> ssh;  // nothing: this machine
    std::string error;
    bool ok() const { return error.empty(); }
    // The machine as the window's title names it.
    std::string machine() const;
};
AttachPlace attachPlaceOf(std::string_view hostText);

// The runs of the place that answer, sorted by name; ssh's message when it failed.
// cancelFd (an eventfd, or -1): once readable, the listing ends at once (ssh ended).
RunList listRunsOf(const AttachPlace& place, const SshOptions& ssh, Deadline deadline,
                   int cancelFd = -1);

// The run of that name at the place: its socket in this user's control folder (its
// server's name read from its document), or `corvane-headless bridge NAME` over ssh.
AttachController::Target attachTarget(const AttachPlace& place, const std::string& name,
                                      const SshOptions& ssh);

}  // namespace corvane
