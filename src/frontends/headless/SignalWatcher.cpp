/*
 * A thread sleeps in poll on two descriptors, a signalfd for the quit signals and an eventfd for
 * the shutdown, and calls told_ once for each signal it reads, until the destructor writes to the
 * eventfd.
 */
#include "frontends/headless/SignalWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane::headless {

sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

SignalWatcher::SignalWatcher(Told told) : told_(std::move(told)) {
    const sigset_t set = quitSignals();
    signals_.reset(::signalfd(-1, &set, SFD_CLOEXEC));
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    // Started last, since watch() reads told_ and both descriptors at once.
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    const std::uint64_t one = 1;
    // This write makes poll return in watch(); without it the join would wait for ever. A write
    // broken off by a signal is tried again.
    while (wake_.valid() && ::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
}

void SignalWatcher::watch() {
    if (!signals_.valid() || !wake_.valid()) return;
    for (;;) {
        pollfd fds[2] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at first, so a signal that arrives together with the shutdown is not told.
        if (fds[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signals_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        told_(signal == SIGINT ? "SIGINT" : (signal == SIGHUP ? "SIGHUP" : "SIGTERM"));
    }
}

}  // namespace corvane::headless
