// The run's control socket on disk: where it goes for a document, binding it (replacing
// only the socket of a run that is gone), and removing it at the end, unless another run's
// socket has taken its place. Main thread, at the start and the end of a run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/UniqueFd.h"

namespace corvane::headless {

// Where a run's socket goes, decided from the document and --socket.
struct SocketPlan {
    std::string path;  // empty: the run has no socket
    std::string name;  // the run's name in messages
    // With no path: why there is none. When refused is set as well, the run must not start.
    std::string note;
    bool refused = false;
};

// With --socket PATH the socket is there (a path that cannot be one refuses the run);
// otherwise in the control folder (made and checked here), named after the document's stem
// when the stem is a socket name, and a run whose folder or name cannot have one runs
// without it.
SocketPlan planRunSocket(const std::string& documentPath,
                         const std::optional<std::string>& socketOption);

struct BoundSocket {
    UniqueFd fd;  // listening, non-blocking, close-on-exec
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

struct BindOutcome {
    std::optional<BoundSocket> socket;
    std::string error;  // the line for standard error when there is no socket
};

// Binds and listens at path (mode 0600). What is already there is replaced only when it is
// a socket of this user that refuses connections; a socket that answers means another run
// of name; anything else is left untouched. Both refuse.
BindOutcome bindControlSocket(const std::string& path, const std::string& name);

// Removes the socket file, when the path still names the socket that was bound.
void removeControlSocket(const BoundSocket& socket);

}  // namespace corvane::headless
