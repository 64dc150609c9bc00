/*
 * A thread polls the input together with an eventfd, cuts what arrives at newlines and hands each
 * piece to the callback. The destructor writes to the eventfd, which ends a poll that has no
 * timeout, and then joins.
 */
#include "frontends/headless/InputReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane::headless {

InputReader::InputReader(int fd, Line line) : fd_(fd), line_(std::move(line)) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    // Started last, because read() uses wake_ at once.
    thread_ = std::thread([this] { read(); });
}

InputReader::~InputReader() {
    const std::uint64_t one = 1;
    while (wake_.valid() && ::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
}

void InputReader::read() {
    // Without the eventfd nothing could end the poll, and the join would hang.
    if (!wake_.valid()) return;
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one: "a\nb" delivers "a" and keeps "b" until
        // its newline comes.
        for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
            std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            line_(std::move(line));
        }
    }
}

}  // namespace corvane::headless
