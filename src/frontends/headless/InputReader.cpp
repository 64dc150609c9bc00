/*
 * Cuts a byte stream into lines on a background thread. read() polls the input together with wake_
 * and hands each chunk to take(), which carries an unfinished line over in pending_ until its line
 * feed arrives. Only that thread touches pending_ and discarding_, so they need no lock.
 */
#include "frontends/headless/InputReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane::headless {

InputReader::InputReader(int fd, Line line, Report report)
    : fd_(fd), line_(std::move(line)), report_(std::move(report)) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this] { read(); });
}

InputReader::~InputReader() {
    // An eventfd takes eight-byte writes. Nothing reads the count back, so a wake written before
    // the thread reaches poll() still ends it.
    const std::uint64_t one = 1;
    while (wake_.valid() && ::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
}

void InputReader::take(std::string_view bytes) {
    // Each byte is looked at once: only the new piece is searched for a line feed.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // With 65,000 bytes pending, a piece of 536 still fits; 537 discards the line.
        if (!discarding_ && pending_.size() + piece.size() > kMaxInputLine) {
            discarding_ = true;
            pending_.clear();
            pending_.shrink_to_fit();
            if (report_) {
                report_("corvane: a line longer than " + std::to_string(kMaxInputLine) +
                        " bytes on standard input was ignored");
            }
        }
        if (!discarding_) pending_.append(piece);
        if (end == std::string_view::npos) return;
        bytes.remove_prefix(end + 1);
        if (!discarding_) line_(std::move(pending_));
        // A moved-from string has unspecified contents, so it is emptied before reuse.
        pending_.clear();
        discarding_ = false;
    }
}

void InputReader::read() {
    if (!wake_.valid()) return;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the input, so waiting data cannot delay the join; an unfinished line is
        // dropped here.
        if (fds[1].revents != 0) return;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    // The end of the input ends its last line.
    if (!discarding_ && !pending_.empty()) line_(std::move(pending_));
}

}  // namespace corvane::headless
