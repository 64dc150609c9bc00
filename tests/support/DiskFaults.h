// Full disks under the atomic file writes, for the tests that save files. Each replaces
// atomicFileCalls().write; the fixture puts the saved calls back. The test's thread.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "common/AtomicFile.h"

namespace corvane::test {

inline int& diskWriteCount() {
    static int count = 0;
    return count;
}

// The first write delivers half its bytes; every later one fails as a full disk does.
inline void halfWriteThenDiskFull() {
    diskWriteCount() = 0;
    atomicFileCalls().write = [](int fd, const void* buf, size_t n) -> ssize_t {
        if (diskWriteCount()++ == 0) return ::write(fd, buf, n / 2);
        errno = ENOSPC;
        return -1;
    };
}

// The first write fails as a full disk does; the later ones get through.
inline void firstWriteDiskFull() {
    diskWriteCount() = 0;
    atomicFileCalls().write = [](int fd, const void* buf, size_t n) -> ssize_t {
        if (diskWriteCount()++ > 0) return ::write(fd, buf, n);
        errno = ENOSPC;
        return -1;
    };
}

}  // namespace corvane::test
