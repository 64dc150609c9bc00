/*
 * Closes the descriptor held, if any, before taking over another.
 */
#include "common/UniqueFd.h"

#include <unistd.h>

namespace corvane {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace corvane
