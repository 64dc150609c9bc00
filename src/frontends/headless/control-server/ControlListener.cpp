#include "frontends/headless/control-server/ControlListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

namespace corvane::headless {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteVectors = 64;

bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

struct ControlListener::Client {
    ClientId id = 0;
    UniqueFd fd;
    PeerCredentials peer;
    LineSplitter input;  // the listener thread's alone
    // The rest under mutex_; closing and inputEnded are written by the listener thread only.
    std::deque<Queued> queue;
    std::size_t frontOffset = 0;  // bytes of queue.front() already written
    std::size_t queued = 0;       // bytes waiting to be written
    // Events are bounded by the queue's size; answers by the requests in flight, since no
    // request is handed over while an answer waits.
    std::size_t eventBytes = 0;
    int answersWaiting = 0;
    int inFlight = 0;
    bool subscribed = false;
    bool overflowed = false;
    bool closing = false;
    // The client has sent all it will: it is closed once its last answer is written.
    bool inputEnded = false;
    std::chrono::steady_clock::time_point closeBy;
};

ControlListener::ControlListener(BoundSocket socket, LineHandler onLine, Options options)
    : socket_(std::move(socket)), onLine_(std::move(onLine)), options_(std::move(options)) {
    if (!options_.allowPeer) {
        options_.allowPeer = [uid = ::geteuid()](const PeerCredentials& peer) {
            return peer.uid == uid;
        };
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_.reset(wake[0]);
        wakeWrite_.reset(wake[1]);
    }
}

void ControlListener::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
}

ControlListener::~ControlListener() {
    shutdown(std::chrono::milliseconds(0));
}

void ControlListener::shutdown(std::chrono::milliseconds grace) {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        stopBy_ = std::chrono::steady_clock::now() + grace;
    }
    if (!thread_.joinable()) {
        socket_.fd.reset();
        removeControlSocket(socket_);
        return;
    }
    wakePending_ = false;
    wake();
    thread_.join();
}

void ControlListener::wake() {
    if (!wakePending_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_.get(), &byte, 1);
    }
}

void ControlListener::push(Client& client, const Line& line, bool answer) {
    if (client.closing || client.overflowed) return;
    if (!answer && client.eventBytes + line->size() > options_.queueBytes) {
        // The listener thread tells it and disconnects it.
        client.overflowed = true;
        unsubscribe(client);
        return;
    }
    enqueue(client, {line, answer});
}

void ControlListener::enqueue(Client& client, Queued queued) {
    client.queued += queued.line->size();
    if (queued.answer) {
        ++client.answersWaiting;
    } else {
        client.eventBytes += queued.line->size();
    }
    client.queue.push_back(std::move(queued));
}

void ControlListener::unsubscribe(Client& client) {
    if (client.subscribed) {
        client.subscribed = false;
        --subscribers_;
    }
}

void ControlListener::emptyQueue(Client& client) {
    client.queue.clear();
    client.queued = 0;
    client.eventBytes = 0;
    client.answersWaiting = 0;
    client.frontOffset = 0;
}

void ControlListener::startClosing(Client& client, const std::string& notice) {
    // A line half written is finished first, so the notice arrives whole.
    const std::size_t offset = client.frontOffset;
    std::optional<Queued> front;
    if (offset > 0) front = client.queue.front();
    emptyQueue(client);
    if (front) {
        enqueue(client, *front);
        client.frontOffset = offset;
        client.queued -= offset;
    }
    if (!notice.empty()) enqueue(client, {std::make_shared<const std::string>(notice), true});
    unsubscribe(client);
    client.closing = true;
    client.closeBy = std::chrono::steady_clock::now() + options_.closingGrace;
}

void ControlListener::drop(Client& client) {
    emptyQueue(client);
    unsubscribe(client);
    client.closing = true;
    client.closeBy = std::chrono::steady_clock::now();
}

void ControlListener::answer(ClientId id, std::string line) {
    {
        MutexLock lock(mutex_);
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        Client& client = *it->second;
        --client.inFlight;
        push(client, std::make_shared<const std::string>(std::move(line)), true);
    }
    wake();
}

void ControlListener::answerAndSubscribe(ClientId id, std::string line,
                                         const std::vector<Line>& first) {
    {
        MutexLock lock(mutex_);
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        Client& client = *it->second;
        --client.inFlight;
        push(client, std::make_shared<const std::string>(std::move(line)), true);
        // The kept console belongs to the answer; a client that has sent its last line
        // gets it, and no events after it.
        for (const Line& l : first) push(client, l, true);
        if (!client.subscribed && !client.closing && !client.overflowed && !client.inputEnded) {
            client.subscribed = true;
            ++subscribers_;
        }
    }
    wake();
}

void ControlListener::enqueueEvent(const Line& line) {
    if (subscribers_.load(std::memory_order_relaxed) == 0) return;
    MutexLock lock(mutex_);
    for (auto& [id, client] : clients_) {
        if (client->subscribed) push(*client, line, false);
    }
}

void ControlListener::refuse(int fd, const std::string& line) {
    // A fresh socket's buffer takes the one line; the client reads it, then the end.
    [[maybe_unused]] const ssize_t n =
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

bool ControlListener::acceptAll() {
    for (;;) {
        const int fd = ::accept4(socket_.fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return errno != EMFILE && errno != ENFILE;
        const auto peer = peerCredentials(fd);
        if (!peer || !options_.allowPeer(*peer)) {
            refuse(fd, encodeError("null", "not allowed",
                                   "this run takes commands only from the user that runs it "
                                   "(uid " +
                                       std::to_string(::geteuid()) + ")"));
            continue;
        }
        MutexLock lock(mutex_);
        if (clients_.size() >= options_.maxClients) {
            lock.unlock();
            refuse(fd, encodeError("null", "busy",
                                   "this run has " + std::to_string(options_.maxClients) +
                                       " clients already; try again when one has left"));
            continue;
        }
        // More room in the socket than the system's default: a subscriber that is late for
        // a moment in a flood finds its events there rather than past its queue's end.
        const int room = 256 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->fd.reset(fd);
        client->peer = *peer;
        client->input = LineSplitter(options_.maxLineBytes);
        clients_.emplace(client->id, std::move(client));
    }
}

bool ControlListener::readFrom(Client& client) {
    char buffer[kReadChunk];
    const ssize_t n = ::read(client.fd.get(), buffer, sizeof buffer);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        // The client has sent all it will (a half-close, as `echo … | bridge` does): it is
        // no longer read, its lines are carried out and answered, then it is closed.
        client.input.finish();
        MutexLock lock(mutex_);
        client.inputEnded = true;
        unsubscribe(client);
    } else {
        client.input.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    handLines(client);
    return true;
}

void ControlListener::handLines(Client& client) {
    for (;;) {
        {
            MutexLock lock(mutex_);
            // A client whose answers wait is not read on: one that sends many requests at
            // once gets them all answered at its own pace.
            if (stopping_ || client.closing || client.inFlight >= options_.maxInFlight ||
                client.answersWaiting > 0) {
                return;
            }
        }
        auto line = client.input.next();
        if (!line) {
            if (client.input.overlong()) {
                MutexLock lock(mutex_);
                startClosing(client, encodeError("null", "bad request",
                                                 "a line is longer than " +
                                                     std::to_string(options_.maxLineBytes) +
                                                     " bytes; the connection is closed"));
            }
            return;
        }
        if (blank(*line)) continue;
        {
            MutexLock lock(mutex_);
            ++client.inFlight;
        }
        onLine_(client.id, client.peer, std::move(*line));
    }
}

void ControlListener::writeTo(Client& client) {
    std::vector<Line> holding;  // keeps the lines alive while they are written unlocked
    iovec vectors[kWriteVectors];
    std::size_t count = 0;
    {
        MutexLock lock(mutex_);
        std::size_t offset = client.frontOffset;
        for (const Queued& queued : client.queue) {
            if (count == kWriteVectors) break;
            const Line& line = queued.line;
            holding.push_back(line);
            vectors[count].iov_base = const_cast<char*>(line->data() + offset);
            vectors[count].iov_len = line->size() - offset;
            ++count;
            offset = 0;
        }
    }
    if (count == 0) return;
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    const ssize_t n = ::sendmsg(client.fd.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        MutexLock lock(mutex_);
        drop(client);
        return;
    }
    MutexLock lock(mutex_);
    auto written = static_cast<std::size_t>(n);
    client.queued -= written;
    while (written > 0) {
        const Queued& front = client.queue.front();
        const std::size_t left = front.line->size() - client.frontOffset;
        if (written < left) {
            client.frontOffset += written;
            break;
        }
        written -= left;
        if (front.answer) {
            --client.answersWaiting;
        } else {
            client.eventBytes -= front.line->size();
        }
        client.queue.pop_front();
        client.frontOffset = 0;
    }
}

void ControlListener::loop() {
    std::vector<pollfd> fds;
    std::vector<Client*> polled;
    bool acceptPaused = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Client>> leaving;
        bool stopping = false;
        bool done = false;
        int timeout = -1;
        fds.clear();
        polled.clear();
        {
            MutexLock lock(mutex_);
            stopping = stopping_;
            for (auto it = clients_.begin(); it != clients_.end();) {
                Client& c = *it->second;
                if (c.overflowed && !c.closing) {
                    startClosing(c, encodeError("null", "overflow",
                                                "this client did not read its events: more than " +
                                                    std::to_string(options_.queueBytes) +
                                                    " bytes were waiting for it, so it is "
                                                    "disconnected"));
                }
                const bool drained = c.queue.empty();
                const bool finished = c.inputEnded && !c.closing && drained && c.inFlight == 0 &&
                                      c.input.buffered() == 0;
                if ((c.closing && (drained || now >= c.closeBy)) || finished ||
                    (stopping && (drained || now >= stopBy_))) {
                    leaving.push_back(std::move(it->second));
                    it = clients_.erase(it);
                    continue;
                }
                ++it;
            }
            done = stopping && clients_.empty();
            if (!done) {
                fds.push_back({wakeRead_.get(), POLLIN, 0});
                if (!stopping && socket_.fd.valid() && !acceptPaused) {
                    fds.push_back({socket_.fd.get(), POLLIN, 0});
                }
                auto until = [&](std::chrono::steady_clock::time_point t) {
                    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
                    const int m = static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
                    timeout = timeout < 0 ? m : std::min(timeout, m);
                };
                if (stopping) until(stopBy_);
                for (auto& [id, client] : clients_) {
                    Client& c = *client;
                    short events = 0;
                    if (!stopping && !c.closing && !c.inputEnded &&
                        c.inFlight < options_.maxInFlight && c.answersWaiting == 0) {
                        events |= POLLIN;
                    }
                    if (!c.queue.empty()) events |= POLLOUT;
                    if (c.closing) until(c.closeBy);
                    fds.push_back({c.fd.get(), events, 0});
                    polled.push_back(&c);
                }
            }
        }
        if (!leaving.empty()) acceptPaused = false;  // descriptors are free again
        leaving.clear();                             // closes them, outside the lock
        if (stopping && socket_.fd.valid()) {
            socket_.fd.reset();
            removeControlSocket(socket_);
        }
        if (done) break;

        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        std::size_t at = 0;
        if (fds[at++].revents & POLLIN) {
            // Drained before the flag is cleared: a wake after the drain writes anew, and
            // what it was for is seen when the next poll is prepared.
            char drain[256];
            while (::read(wakeRead_.get(), drain, sizeof drain) > 0) {
            }
            wakePending_ = false;
        }
        if (at < fds.size() && fds[at].fd == socket_.fd.get()) {
            // Out of descriptors: the listening socket would stay ready and spin the
            // thread, so it waits until a client has left.
            if ((fds[at].revents & POLLIN) && !acceptAll()) acceptPaused = true;
            ++at;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& c = *polled[i];
            const short revents = fds[at + i].revents;
            bool gone = false;
            // A hang-up after the end of its input: the client has gone altogether.
            if ((revents & POLLIN) ||
                ((revents & (POLLHUP | POLLERR)) && !c.closing && !c.inputEnded)) {
                gone = !readFrom(c);
            } else if (revents & (POLLHUP | POLLERR)) {
                gone = true;
            }
            if (!gone && (revents & POLLOUT)) writeTo(c);
            if (gone) {
                MutexLock lock(mutex_);
                drop(c);
            }
        }
        // Lines that waited for answers to come back.
        for (Client* c : polled) {
            if (c->input.buffered() > 0) handLines(*c);
        }
    }
    std::map<ClientId, std::unique_ptr<Client>> last;
    {
        MutexLock lock(mutex_);
        last.swap(clients_);
        subscribers_ = 0;
    }
}

}  // namespace corvane::headless
