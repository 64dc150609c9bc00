// The control socket's clients, served by one thread of their own that sleeps in poll()
// until a client or the run has something for it (an idle run with clients attached costs
// no wake-up). It accepts a client only when the peer check allows it and fewer than the
// limit are connected, splits what each sends into lines for the run, and writes what the
// run queued for each. Each client's events are bounded: one that does not read them is
// told and disconnected, and nobody else ever waits for it. A client's requests are read
// only while none of its answers waits to be written, so its answers are bounded by its
// requests in flight. A client that ends its side of the connection gets every answer,
// then the end.
//
// Threads: the line handler runs on the listener thread with no lock held. answer,
// publish and the other senders may be called from any thread (the handler included) and
// never wait for a client. The owner constructs and shuts down on one thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Mutex.h"
#include "control/ControlConnection.h"
#include "frontends/headless/control-server/ControlSocket.h"

namespace corvane::headless {

class ControlListener {
  public:
    using ClientId = std::uint64_t;
    using Line = std::shared_ptr<const std::string>;
    using LineHandler =
        std::function<void(ClientId client, const PeerCredentials& peer, std::string line)>;
    // Listener thread; true lets the peer in.
    using PeerCheck = std::function<bool(const PeerCredentials& peer)>;

    struct Options {
        std::size_t maxClients = 32;
        // Events queued for one client; also the longest line a client takes from the run.
        std::size_t queueBytes = kMaxRunLineBytes;
        std::size_t maxLineBytes = kMaxControlLineBytes;
        // Requests of one client handed to the run and not yet answered; past it the
        // client's further lines wait in its socket.
        int maxInFlight = 16;
        // How long a client that is being disconnected gets to read its last line.
        std::chrono::milliseconds closingGrace{2000};
        // Empty: the peer must run as this process's user.
        PeerCheck allowPeer;
    };

    ControlListener(BoundSocket socket, LineHandler onLine, Options options);
    // Starts the thread: clients are taken and lines handed over from now on.
    void start();
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;
    // Shuts down without a grace period.
    ~ControlListener();

    // The answer to one line the handler was given.
    void answer(ClientId client, std::string line);
    // The answer to a subscribe request, then the lines that come before the client's
    // events (the kept console), queued together; from then on the client gets events.
    void answerAndSubscribe(ClientId client, std::string line, const std::vector<Line>& first);
    // An event for every subscribed client, without waking the thread: for a caller that
    // holds a lock of its own and wakes after releasing it.
    void enqueueEvent(const Line& line);
    void wake();
    void publish(const Line& line) {
        enqueueEvent(line);
        wake();
    }

    std::size_t subscriberCount() const { return subscribers_.load(std::memory_order_relaxed); }

    // Stops taking clients and lines and removes the socket, writes what is queued for at
    // most grace, then closes every client and joins the thread.
    void shutdown(std::chrono::milliseconds grace);

  private:
    struct Client;
    // A line waiting to be written to a client.
    struct Queued {
        Line line;
        bool answer;  // else an event
    };
    void loop();
    // False when the system is out of descriptors.
    bool acceptAll();
    void refuse(int fd, const std::string& line);
    // Reads and hands over lines; false when the client is gone.
    bool readFrom(Client& client);
    void handLines(Client& client);
    void writeTo(Client& client);
    // Under mutex_. An answer is queued whatever the queue holds; an event that would take
    // it past queueBytes overflows it.
    void push(Client& client, const Line& line, bool answer) REQUIRES(mutex_);
    void unsubscribe(Client& client) REQUIRES(mutex_);
    // At the queue's end, counted as an answer or an event.
    void enqueue(Client& client, Queued queued) REQUIRES(mutex_);
    void emptyQueue(Client& client) REQUIRES(mutex_);
    void startClosing(Client& client, const std::string& notice) REQUIRES(mutex_);
    // The client is gone: nothing more is written to it.
    void drop(Client& client) REQUIRES(mutex_);

    BoundSocket socket_;
    LineHandler onLine_;
    Options options_;
    UniqueFd wakeRead_, wakeWrite_;
    std::atomic<bool> wakePending_{false};
    std::atomic<std::size_t> subscribers_{0};

    mutable Mutex mutex_;
    std::map<ClientId, std::unique_ptr<Client>> clients_ GUARDED_BY(mutex_);
    ClientId nextId_ GUARDED_BY(mutex_) = 1;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::chrono::steady_clock::time_point stopBy_ GUARDED_BY(mutex_);

    std::thread thread_;
};

}  // namespace corvane::headless
