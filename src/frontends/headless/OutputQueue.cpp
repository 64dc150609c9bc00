#include "frontends/headless/OutputQueue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::headless {

namespace {

// What the writer takes at once: large enough for few system calls, small enough to leave
// most of a flood in the queue, where the oldest lines can still give way.
constexpr std::size_t batchBytes = 64 * 1024;

}  // namespace

std::string droppedNotice(unsigned long long bytes) {
    return "[" + std::to_string(bytes) + " bytes of console output dropped]\n";
}

OutputQueue::OutputQueue(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISSOCK(st.st_mode)) {
            socket_ = true;
        } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            // A description of our own: O_NONBLOCK on the shared one would reach every
            // process that shares the stream, the server among them.
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            own_ = UniqueFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        }
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = UniqueFd(wake[0]);
        wakeWrite_ = UniqueFd(wake[1]);
    }
    writer_ = std::thread([this] { writerLoop(); });
}

OutputQueue::~OutputQueue() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char wake = 1;
    if (wakeWrite_.valid()) (void)!::write(wakeWrite_.get(), &wake, 1);
    writer_.join();
}

void OutputQueue::push(std::string_view text) {
    if (text.empty()) return;
    {
        MutexLock lock(mutex_);
        if (broken_ || stopping_) return;
        if (!queue_.empty() && queue_.back().size() < batchBytes) {
            queue_.back().append(text);
        } else {
            queue_.emplace_back(text);
        }
        queued_ += text.size();
        if (queued_ > capacity_) dropOldestLines();
    }
    changed_.notify_all();
}

// Drops at least the excess, up to the end of a line, so no line is cut in two.
void OutputQueue::dropOldestLines() {
    std::size_t need = queued_ - capacity_;
    bool midLine = frontMidLine_;
    while (!queue_.empty() && (need > 0 || midLine)) {
        std::string& front = queue_.front();
        const std::size_t from = need > 0 ? need - 1 : 0;
        const std::size_t end = from < front.size() ? front.find('\n', from) : std::string::npos;
        if (end == std::string::npos) {
            need -= std::min(need, front.size());
            midLine = front.back() != '\n';
            dropped_ += front.size();
            queued_ -= front.size();
            queue_.pop_front();
            continue;
        }
        dropped_ += end + 1;
        queued_ -= end + 1;
        front.erase(0, end + 1);
        if (front.empty()) queue_.pop_front();
        need = 0;
        midLine = false;
    }
    frontMidLine_ = false;
}

bool OutputQueue::flushUntil(std::chrono::steady_clock::time_point deadline) {
    MutexLock lock(mutex_);
    return lock.waitUntil(changed_, deadline, [&]() REQUIRES(mutex_) {
        return broken_ || (queue_.empty() && !writing_);
    });
}

void OutputQueue::writerLoop() {
    bool atLineStart = true;
    for (;;) {
        std::string batch;
        {
            MutexLock lock(mutex_);
            writing_ = false;
            changed_.notify_all();
            lock.wait(changed_, [&]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            if (dropped_ > 0) {
                if (!atLineStart) batch += '\n';
                batch += droppedNotice(dropped_);
                dropped_ = 0;
            }
            while (!queue_.empty() && batch.size() < batchBytes) {
                queued_ -= queue_.front().size();
                if (batch.empty()) {
                    batch = std::move(queue_.front());  // the usual case: no copy
                } else {
                    batch += queue_.front();
                }
                queue_.pop_front();
            }
            // A line's head goes out only with its end, so its tail is never dropped alone;
            // a line longer than a batch (or one still being written) is the exception.
            if (const auto last = batch.rfind('\n');
                batch.back() != '\n' && last != std::string::npos) {
                std::string tail = batch.substr(last + 1);
                batch.resize(last + 1);
                queued_ += tail.size();
                queue_.push_front(std::move(tail));
            }
            frontMidLine_ = batch.back() != '\n';
            writing_ = true;
        }
        atLineStart = batch.back() == '\n';
        if (!writeAll(batch)) {
            MutexLock lock(mutex_);
            if (stopping_) return;
            // The reader has gone: nothing more will ever be read.
            broken_ = true;
            queue_.clear();
            queued_ = 0;
        }
    }
}

bool OutputQueue::writeAll(std::string_view data) {
    const int fd = own_.valid() ? own_.get() : fd_;
    while (!data.empty()) {
        const ssize_t n = socket_
                              ? ::send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_.get(), POLLIN, 0}};
        if (::poll(fds, wakeRead_.valid() ? 2 : 1, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents != 0) return false;  // told to stop
        if (fds[0].revents & (POLLERR | POLLNVAL)) return false;
    }
    return true;
}

}  // namespace corvane::headless
