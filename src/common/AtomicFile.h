// Writes a whole file so that readers see either the old or the new content, never a mix.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace corvane {

struct WriteResult {
    bool ok = false;
    std::string error;  // what failed, for the administrator or the log; empty when ok
    explicit operator bool() const { return ok; }
};

// Whether a file that is replaced keeps its mode, or gets the mode given like a new one
// (for files holding a secret, whatever mode a file left there had).
enum class ReplacedFileMode { kept, reset };

// Writes data to a temporary file made with mkstemp in the target's folder, flushes it
// to disk and renames it over the target. A new file gets newFileMode, a replaced one as
// replacedMode says. On failure the target is untouched and the temporary file gone.
WriteResult writeFileAtomically(const std::string& path, std::string_view data,
                                mode_t newFileMode = 0600,
                                ReplacedFileMode replacedMode = ReplacedFileMode::kept);

// The system calls the writer makes, replaceable by tests to inject failures.
struct AtomicFileCalls {
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
AtomicFileCalls& atomicFileCalls();

}  // namespace corvane
