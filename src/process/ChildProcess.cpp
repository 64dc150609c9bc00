#include "process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>

#include "common/SpawnSetup.h"
#include "process/ProcessTable.h"

extern char** environ;

namespace corvane {

struct ChildProcess::Delivery {
    Mutex mutex;
    std::condition_variable roomOrStop;
    std::string pending;
    bool posted = false;
    bool stopped = false;
    OutputHandler handler;
};

namespace {

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = UniqueFd(fds[0]);
    writeEnd = UniqueFd(fds[1]);
    return true;
}

void deliver(const std::shared_ptr<ChildProcess::Delivery>& d) {
    std::string chunk;
    ChildProcess::OutputHandler handler;
    {
        MutexLock lock(d->mutex);
        chunk.swap(d->pending);
        d->posted = false;
        if (!d->stopped) handler = d->handler;
    }
    d->roomOrStop.notify_all();
    if (handler && !chunk.empty()) handler(chunk);
}

// Writes with SIGPIPE blocked for this thread, and takes back a SIGPIPE the write raised,
// so a dead reader gives EPIPE here and never ends the program. The process-wide signal
// disposition stays as the front end set it.
ssize_t writeNoSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    if (n < 0 && saved == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

// Why the system would not run path, in the administrator's terms.
std::string spawnFailure(const std::string& path, int error) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    std::string why;
    if (error == ENOEXEC) {
        why = "it is not a program this system can run (exec format error)";
    } else if (error == ENOENT && exists) {
        why = "the interpreter named on its first line was not found";
    } else if (error == EACCES) {
        why = "permission denied";
    } else {
        why = std::strerror(error);
    }
    return path + " could not be started: " + why;
}

}  // namespace

ChildProcess::ChildProcess(ChildSpec what, PostToMain post)
    : ChildProcess(std::move(what), std::move(post), Limits{}) {}

ChildProcess::ChildProcess(ChildSpec what, PostToMain post, Limits limits)
    : spec_(std::move(what)),
      post_(std::move(post)),
      limits_(limits),
      delivery_(std::make_shared<Delivery>()) {}

ChildProcess::~ChildProcess() {
    stopReading();
    closeInput();
    terminate();
    if (reader_.joinable()) {
        const char wake = 1;
        (void)!::write(wakeWrite_.get(), &wake, 1);
        reader_.join();
    }
}

void ChildProcess::setOutputHandler(OutputHandler handler) {
    MutexLock lock(delivery_->mutex);
    delivery_->handler = std::move(handler);
}

bool ChildProcess::start() {
    MutexLock lock(processMutex_);
    if (pid_ > 0) return false;
    UniqueFd childIn, childOut;
    if (!makePipe(childIn, toChild_) || !makePipe(fromChild_, childOut) ||
        !makePipe(wakeRead_, wakeWrite_)) {
        startFailure_ = std::string("no pipe for the server: ") + std::strerror(errno);
        return false;
    }
    // Our end of the input pipe never blocks, so a write can give up after its time-out.
    fcntl(toChild_.get(), F_SETFL, fcntl(toChild_.get(), F_GETFL) | O_NONBLOCK);

    SpawnSetup setup;
    if (!setup.ok()) {
        toChild_.reset();
        fromChild_.reset();
        startFailure_ =
            std::string("cannot prepare to start the server: ") + std::strerror(setup.error());
        return false;
    }
    posix_spawn_file_actions_t* actions = setup.actions();
    posix_spawn_file_actions_adddup2(actions, childIn.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions, childOut.get(), STDOUT_FILENO);
    // The engine prints its console on standard error: both streams share the one pipe,
    // so what it wrote arrives in the order it wrote it.
    posix_spawn_file_actions_adddup2(actions, childOut.get(), STDERR_FILENO);
    if (!spec_.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(actions, spec_.workingDirectory.c_str());
    }
    posix_spawnattr_t* attr = setup.attr();
    // A group of its own: a Ctrl+C in our terminal reaches us, and we shut it down in order.
    posix_spawnattr_setpgroup(attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigemptyset(&defaults);
    for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setflags(
        attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(spec_.launchPath.data());
    for (auto& a : spec_.arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn reports a failed exec (a missing interpreter, a file that is no program)
    // as its own result, so such a server never counts as started.
    const int rc = posix_spawn(&pid, spec_.launchPath.c_str(), actions, attr, argv.data(), environ);
    if (rc != 0) {
        toChild_.reset();
        fromChild_.reset();
        startFailure_ = spawnFailure(spec_.launchPath, rc);
        return false;
    }
    pid_ = pid;
    // Before anyone can reap it, so the number still names this process. Without pidfds
    // (an old kernel, a filter) the supervisor asks each second instead.
#ifdef SYS_pidfd_open
    if (endHandler_) pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

void ChildProcess::setEndHandler(std::function<void()> ended) {
    endHandler_ = std::move(ended);
}

bool ChildProcess::tellsItsEnd() const {
    MutexLock lock(processMutex_);
    return pidFd_.valid();  // opened only for an end handler
}

void ChildProcess::readLoop() {
    char buffer[16384];
    const std::shared_ptr<Delivery> d = delivery_;
    // Each watch ends on its own: the output at its end, the process when it has ended (a
    // process may close its output and go on, or end while a child of its keeps it open).
    int output = fromChild_.get();
    int ending = pidFd_.valid() ? pidFd_.get() : -1;
    const auto ended = [&] {
        ending = -1;
        endHandler_();
    };
    while (output >= 0 || ending >= 0) {
        pollfd fds[3] = {{wakeRead_.get(), POLLIN, 0}, {output, POLLIN, 0}, {ending, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        if (fds[2].revents != 0) ended();
        if (fds[1].revents == 0) continue;
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {  // the end of the output
            output = -1;
            continue;
        }
        MutexLock lock(d->mutex);
        // Back-pressure: while the main thread has not taken what waits, stop reading, so
        // the pipe fills and the server's own writes wait. The end is still looked for
        // each second meanwhile.
        const auto room = [&]() REQUIRES(d->mutex) {
            return d->stopped || d->pending.size() < limits_.bufferBytes;
        };
        while (!lock.waitFor(d->roomOrStop, std::chrono::seconds(1), room)) {
            if (ending < 0) continue;
            lock.unlock();
            pollfd end{ending, POLLIN, 0};
            if (poll(&end, 1, 0) > 0) ended();
            lock.lock();
        }
        if (d->stopped) continue;  // keep draining so the server never blocks on us
        d->pending.append(buffer, static_cast<std::size_t>(n));
        if (!d->posted && post_) {
            d->posted = true;
            lock.unlock();
            post_([d] { deliver(d); });
        }
    }
}

void ChildProcess::closeInput() {
    MutexLock lock(writeMutex_);
    toChild_.reset();
}

void ChildProcess::stopReading() {
    {
        MutexLock lock(delivery_->mutex);
        delivery_->stopped = true;
        delivery_->handler = nullptr;
        delivery_->pending.clear();
    }
    delivery_->roomOrStop.notify_all();
}

std::size_t ChildProcess::bufferedBytes() const {
    MutexLock lock(delivery_->mutex);
    return delivery_->pending.size();
}

namespace {

// The status waitpid would give, from what waitid told without reaping.
int waitStatusOf(const siginfo_t& info) {
    switch (info.si_code) {
        case CLD_EXITED:
            return (info.si_status & 0xff) << 8;
        case CLD_DUMPED:
            return (info.si_status & 0x7f) | 0x80;
        default:
            return info.si_status & 0x7f;
    }
}

}  // namespace

bool ChildProcess::ended() {
    if (pid_ <= 0 || reaped_ || status_) return true;
    siginfo_t info{};
    int r;
    // Seen, not reaped: the unreaped process keeps its group's number from being reused
    // until what is left of the group has been ended.
    do {
        r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        reaped_ = true;  // not our child any more: nothing is left to reap
        return true;
    }
    if (info.si_pid != pid_) return false;
    status_ = waitStatusOf(info);
    return true;
}

void ChildProcess::reapEnded() {
    if (pid_ <= 0 || reaped_ || !status_) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return;
    reaped_ = true;
    if (r == pid_) status_ = status;
}

pid_t ChildProcess::pid() const {
    MutexLock lock(processMutex_);
    return pid_;
}

bool ChildProcess::isRunning() {
    MutexLock lock(processMutex_);
    if (pid_ <= 0) return false;
    return !ended();
}

std::optional<int> ChildProcess::exitStatus() {
    MutexLock lock(processMutex_);
    ended();
    return status_;
}

std::string ChildProcess::startFailure() const {
    MutexLock lock(processMutex_);
    return startFailure_;
}

bool ChildProcess::signalUnreaped(int signal) {
    // The group is the child's own (it leads it). Once reaped, its number may be reused.
    if (pid_ <= 1 || pid_ == ::getpgrp() || reaped_) return false;
    return ::kill(-pid_, signal) == 0;
}

bool ChildProcess::signalGroup(int signal) {
    MutexLock lock(processMutex_);
    return signalUnreaped(signal);
}

bool ChildProcess::othersInGroup() const {
    // The scan of the process table reads files: it runs without the lock.
    const pid_t leader = pid();
    return processGroupHasOthers(leader, leader);
}

// What is left of the group goes too: a helper the server forked must not outlive it. The
// waits happen outside the lock, so isRunning() on another thread answers meanwhile.
void ChildProcess::endGroupAndReap(bool endLeader) {
    {
        MutexLock lock(processMutex_);
        if (pid_ <= 0 || reaped_) return;
        if (!endLeader && !ended()) return;
        if (!signalUnreaped(SIGTERM)) return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limits_.terminateGrace;
    const auto anyLeft = [this] { return isRunning() || othersInGroup(); };
    bool left = anyLeft();
    while (left && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = anyLeft();
    }
    if (left) {
        MutexLock lock(processMutex_);
        signalUnreaped(SIGKILL);
    }
    // A process killed with SIGKILL cannot refuse, so these waits end soon; the others of
    // the group are given a second at most to be gone.
    while (isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto killed = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (left && othersInGroup() && std::chrono::steady_clock::now() < killed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MutexLock lock(processMutex_);
    reapEnded();
}

void ChildProcess::endGroupAndReap() {
    endGroupAndReap(false);
}

void ChildProcess::terminate() {
    endGroupAndReap(true);
}

WriteStatus ChildProcess::write(std::string_view bytes, std::chrono::milliseconds timeout) {
    MutexLock lock(writeMutex_);
    if (!toChild_.valid()) return WriteStatus::failed;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        const ssize_t n = writeNoSigpipe(toChild_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return WriteStatus::failed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WriteStatus::timedOut;
        pollfd fd{toChild_.get(), POLLOUT, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready == 0) return WriteStatus::timedOut;
        if (ready > 0 && (fd.revents & (POLLERR | POLLNVAL))) return WriteStatus::failed;
    }
    return WriteStatus::written;
}

}  // namespace corvane
