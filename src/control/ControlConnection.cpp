/*
 * Connects to a run's Unix socket, or takes two open descriptors, and carries whole protocol lines
 * over them. Bytes read go into one LineSplitter that both readLine and readAvailable drain, so a
 * line one of them leaves unfinished can be completed by the other. Waits go through waitFor,
 * which gives the same false for a passed deadline and for a cancel, so callers ask cancelled() to
 * tell them apart. ControlClient sits on top: it writes one numbered request, then reads lines
 * until the answer to it comes, handing out events on the way.
 */
#include "control/ControlConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "control/ControlSocketPath.h"

namespace corvane {

namespace {

// Milliseconds to the deadline for poll(), never negative.
int millisecondsUntil(Deadline deadline) {
    // The cast drops fractions: with 0.4 ms left this gives 0, and waitFor polls without sleeping
    // until the deadline itself has passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // The cap of a minute keeps a far deadline within an int; waitFor sees that the deadline has
    // not come and polls again.
    return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

// Waits for the events on fd; false when the deadline passed first or cancel (when not -1)
// became readable.
bool waitFor(int fd, short events, Deadline deadline, int cancel) {
    for (;;) {
        // With cancel at -1 only the first entry is passed to poll, so the second keeps revents at
        // 0 and never reads as cancelled.
        pollfd p[2] = {{fd, events, 0}, {cancel, POLLIN, 0}};
        const int timeout = millisecondsUntil(deadline);
        const int ready = ::poll(p, cancel >= 0 ? 2 : 1, timeout);
        // Cancel is looked at before readiness, so a descriptor that is ready at the same moment
        // does not hide it.
        if (ready > 0 && p[1].revents != 0) return false;
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read or write will say why
        // A poll that ran into the one-minute cap also returns 0, so the clock decides; an
        // interrupted poll loops too, with its timeout worked out anew.
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
        return std::nullopt;
    }
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

std::optional<std::string> LineSplitter::next() {
    // Overlong is final: the rest of the refused line could not be told from the start of a new
    // one.
    if (overlong_) return std::nullopt;
    // The search resumes where the last one ended: with "abc" held and "d\n" fed, scanned_ is 3
    // and only the two new bytes are looked at.
    const auto end = pending_.find('\n', std::max(start_, scanned_));
    if (end == std::string::npos) {
        // An unfinished line is refused as soon as it passes the limit, so the buffer does not go
        // on growing while a line feed fails to come.
        if (pending_.size() - start_ > maxLine_) {
            overlong_ = true;
            return std::nullopt;
        }
        if (ended_ && start_ < pending_.size()) {
            std::string last = pending_.substr(start_);
            pending_.clear();
            start_ = scanned_ = 0;
            return last;
        }
        // Keeps the partial line at the front, so the buffer does not grow with the stream.
        pending_.erase(0, start_);
        start_ = 0;
        scanned_ = pending_.size();
        return std::nullopt;
    }
    // The same limit for a line that came whole in one feed; exactly maxLine_ bytes still pass, as
    // the line feed is not counted.
    if (end - start_ > maxLine_) {
        overlong_ = true;
        return std::nullopt;
    }
    std::string line = pending_.substr(start_, end - start_);
    start_ = scanned_ = end + 1;
    // Dropping the buffer once all of it is taken moves no bytes; a remainder is moved to the
    // front only by the call that finds no whole line in it.
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = scanned_ = 0;
    }
    return line;
}

ControlConnection::ControlConnection(UniqueFd read, UniqueFd write)
    : read_(std::move(read)), write_(std::move(write)) {}

ControlConnection::Opened ControlConnection::connectTo(const std::string& path, Deadline deadline,
                                                       int cancelFd) {
    Opened opened;
    if (auto problem = socketPathProblem(path)) {
        opened.failure = Failure::other;
        opened.message = *problem;
        return opened;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        opened.failure = Failure::other;
        opened.message = std::string("no socket could be made: ") + std::strerror(errno);
        return opened;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, because the calls and string building below may change errno.
        const int error = errno;
        if (error == EAGAIN || error == EINPROGRESS) {
            // The run's backlog is full: it is there, only busy.
            if (!waitFor(fd.get(), POLLOUT, deadline, cancelFd)) {
                opened.failure = Failure::noRun;
                opened.message = "the run at " + path + " did not take the connection in time";
                return opened;
            }
        } else {
            // No socket file, a file nobody listens on, or a path through something that is no
            // directory all mean that no run is there; anything else is reported with the system's
            // reason.
            opened.failure = (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR)
                                 ? Failure::noRun
                                 : Failure::other;
            opened.message = opened.failure == Failure::noRun
                                 ? "no run answers at " + path
                                 : "cannot connect to " + path + ": " + std::strerror(error);
            return opened;
        }
    }
    // Another user's program at our socket's place would hear every command given to it.
    const auto peer = peerCredentials(fd.get());
    if (!peer || peer->uid != ::geteuid()) {
        opened.failure = Failure::notAllowed;
        opened.message = "the program at " + path + " runs as another user" +
                         (peer ? " (uid " + std::to_string(peer->uid) + ")" : std::string());
        return opened;
    }
    // The invalid second descriptor makes writeFd() fall back to the socket, which carries both
    // directions.
    opened.connection.emplace(std::move(fd), UniqueFd());
    opened.connection->cancelOn(cancelFd);
    return opened;
}

ControlConnection::Read ControlConnection::readAvailable(std::vector<std::string>& lines) {
    if (!closed_) {
        // Large enough to take all a socket holds in one read: a subscriber in a flood
        // keeps up with fewer system calls.
        constexpr std::size_t kRead = 256 * 1024;
        if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kRead);
        const ssize_t n = ::read(read_.get(), readBuffer_.get(), kRead);
        if (n > 0) {
            lines_.feed(std::string_view(readBuffer_.get(), static_cast<std::size_t>(n)));
        } else if (n == 0 || errno == ECONNRESET) {
            // Only noted here, so that whole lines which came before the end are still handed out
            // below; later calls skip the read.
            closed_ = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            return Read::failed;
        }
    }
    while (auto next = lines_.next()) lines.push_back(std::move(*next));
    // Lines split off before the overlong one are already in lines, so a caller can use them
    // before giving up.
    if (lines_.overlong()) return Read::overlong;
    return closed_ ? Read::closed : Read::line;
}

ControlConnection::Read ControlConnection::readLine(std::string& line, Deadline deadline) {
    for (;;) {
        // Buffered lines come first: one read may bring several, and they are returned without
        // waiting, even past the deadline or after the other end closed.
        if (auto next = lines_.next()) {
            line = std::move(*next);
            return Read::line;
        }
        if (lines_.overlong()) return Read::overlong;
        if (closed_) return Read::closed;
        if (!waitFor(read_.get(), POLLIN, deadline, cancel_)) return Read::timedOut;
        char buffer[65536];
        const ssize_t n = ::read(read_.get(), buffer, sizeof buffer);
        if (n > 0) {
            lines_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n == 0) {
            closed_ = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            return errno == ECONNRESET ? Read::closed : Read::failed;
        }
    }
}

bool ControlConnection::writeLine(std::string_view line, Deadline deadline) {
    const int fd = writeFd();
    std::string text(line);
    // A line that already ends in a line feed, as encodeRequest writes it, does not get a second
    // one, which would read as an empty line.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == ENOTSOCK) {
            // A pipe: the process ignores or blocks SIGPIPE where it matters.
            const ssize_t w = ::write(fd, rest.data(), rest.size());
            if (w >= 0) {
                rest.remove_prefix(static_cast<std::size_t>(w));
                continue;
            }
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        // On false, part of the line may already be sent, and a further line would run on from
        // that fragment.
        if (!waitFor(fd, POLLOUT, deadline, cancel_)) return false;
    }
    return true;
}

bool ControlConnection::cancelled() const {
    if (cancel_ < 0) return false;
    pollfd p{cancel_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void ControlConnection::shutdownWrite() {
    // A descriptor used for writing alone is closed; a shared one is only half shut, since closing
    // it would end reading as well.
    if (write_.valid()) {
        write_.reset();
    } else {
        ::shutdown(read_.get(), SHUT_WR);
    }
}

ControlClient::Answer ControlClient::call(
    ControlRequest request, Deadline deadline,
    const std::function<void(const ControlMessage&)>& onEvent) {
    // A fresh number for each call lets a late answer to an earlier call that timed out be
    // recognised and passed over.
    const std::string id = std::to_string(nextId_++);
    request.id = id;
    Answer answer;
    if (!connection_.writeLine(encodeRequest(request), deadline)) {
        // writeLine only says false, so the cause is worked out here: cancel first, then the
        // clock, and what is left counts as a closed connection.
        answer.kind = connection_.cancelled()                        ? Answer::Kind::cancelled
                      : std::chrono::steady_clock::now() >= deadline ? Answer::Kind::timedOut
                                                                     : Answer::Kind::closed;
        return answer;
    }
    for (;;) {
        std::string line;
        switch (connection_.readLine(line, deadline)) {
            case ControlConnection::Read::line:
                break;
            case ControlConnection::Read::timedOut:
                answer.kind =
                    connection_.cancelled() ? Answer::Kind::cancelled : Answer::Kind::timedOut;
                return answer;
            case ControlConnection::Read::closed:
                answer.kind = Answer::Kind::closed;
                return answer;
            case ControlConnection::Read::overlong:
                answer.kind = Answer::Kind::broken;
                answer.error = "the run sent a line longer than " +
                               std::to_string(kMaxRunLineBytes) + " bytes";
                return answer;
            case ControlConnection::Read::failed:
                answer.kind = Answer::Kind::broken;
                answer.error = std::string("reading from the run failed: ") + std::strerror(errno);
                return answer;
        }
        if (line.empty()) continue;
        DecodedMessage decoded = decodeMessage(line);
        if (!decoded.message) {
            answer.kind = Answer::Kind::broken;
            answer.error = "the run sent what is not the control protocol: " + decoded.error;
            return answer;
        }
        ControlMessage& message = *decoded.message;
        // Events do not end the wait, and the deadline is not extended for them.
        if (message.kind == ControlMessage::Kind::event) {
            if (onEvent) onEvent(message);
            continue;
        }
        // An error without an id is about the connection itself (too many clients, a
        // client of another user, a queue that overflowed): it answers whatever was asked.
        if (message.id == id || (message.id == "null" && !message.ok)) {
            answer.message = std::move(message);
            return answer;
        }
    }
}

}  // namespace corvane
