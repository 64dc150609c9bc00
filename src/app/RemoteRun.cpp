/*
 * Mirrors a run in another process over a line-based control connection and passes commands to it.
 * A worker thread opens the connection, sends hello, subscribes once that is answered, then reads
 * answers and events into shared_ under its mutex. The main thread takes copies of that state and
 * queues commands in the outbox, waking the worker through an eventfd. Changes travel back as bits
 * in untold_, which a task posted to the main thread turns into callbacks. After a loss the worker
 * waits for reconnect or stop.
 */
#include "app/RemoteRun.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/ControlCharacters.h"
#include "console/ConsoleChannel.h"
#include "run/RunPresentation.h"

namespace corvane {

namespace {

using Code = CommandResult::Code;
using namespace std::chrono_literals;

// How long opening a connection may take (an ssh child logs in and starts the bridge).
constexpr auto kOpenTime = 20s;
// How long one request may take to be written.
constexpr auto kWriteTime = 10s;
// Requests handed over and not yet written; the administrator's clicks never come near it.
constexpr std::size_t kMaxOutbox = 256;

// Bits of the notices beside the run's changes.
constexpr unsigned kConnectionBit = 4;
constexpr unsigned kRefusalBit = 5;

struct CodeWord {
    std::string_view word;
    Code code;
};
// The run's refusals by their words; the words of the connection itself (busy, not
// allowed, overflow) end it and never answer a command.
constexpr CodeWord kCodeWords[] = {
    {"no run", Code::noRun},
    {"wrong phase", Code::wrongPhase},
    {"stale player", Code::stalePlayer},
    {"unknown map", Code::unknownMap},
    {"bad value", Code::badValue},
    {"refused", Code::refused},
    // A text the run cannot take as one line, an argument out of its type.
    {"bad request", Code::badValue},
};

// The lines of another program's run are shown as text, never as controls.
// What the wire does not carry stays as it was; so does the phase when the run names one
// this program does not know.
RunStatus statusOf(const StatusReport& report, RunStatus status) {
    const RunStatus& given = report.status;
    if (runPhaseOfName(report.phaseName)) status.phase = given.phase;
    status.map = given.map;
    status.playerCount = given.playerCount;
    status.botCount = given.botCount;
    status.listing = given.listing;
    status.restartCount = given.restartCount;
    if (report.namesServer) status.serverName = terminalSafe(given.serverName);
    status.serverMessage = terminalSafe(given.serverMessage);
    return status;
}

RunNotices noticesOf(const StatusReport& report) {
    return {terminalSafe(report.notices.status), terminalSafe(report.notices.server)};
}

// The run's name for its server, when it gave one.
bool takeServerName(const StatusReport& report, RemoteRun::ConnectionState& state) {
    // True only when the name changed, so the connection's change is not told for a repeated one.
    // An empty name does not displace one already known. The callers hold the mutex, since state
    // is the shared one.
    if (!report.namesServer || report.status.serverName.empty()) return false;
    std::string name = terminalSafe(report.status.serverName);
    if (name == state.serverName) return false;
    state.serverName = std::move(name);
    return true;
}

// The enumerator's value is the bit's number, so the values of RunChange must stay below
// kConnectionBit, which is 4.
unsigned bitOf(RunChange change) {
    return static_cast<unsigned>(change);
}

}  // namespace

// The code word chooses the Code, the error text is what the administrator reads. "no run" without
// an error text gives Code::noRun with the message "no run"; a word not in the table becomes
// Code::refused and keeps its message.
CommandResult commandResultOfAnswer(const ControlMessage& answer) {
    if (answer.ok) return CommandResult::done();
    const std::string why = answer.error.empty() ? answer.code : answer.error;
    for (const CodeWord& c : kCodeWords) {
        if (c.word == answer.code) return CommandResult::refusal(c.code, why);
    }
    return CommandResult::refusal(Code::refused, why);
}

RemoteRun::RemoteRun(Platform& platform, Transport transport, Events events)
    : platform_(platform), transport_(std::move(transport)), events_(std::move(events)) {
    // Two descriptors, because the worker waits in two places: wake interrupts its polls, cancel
    // is handed to the transport to break off an opening. Non-blocking, so draining a counter that
    // is already zero returns at once.
    shared_->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    shared_->cancel.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

// The worker uses this object's members, so it has to end before they go. The join may last as
// long as a write under way, which has its own deadline.
RemoteRun::~RemoteRun() {
    stop();
    if (worker_.joinable()) worker_.join();
}

void RemoteRun::start() {
    CORVANE_ASSERT_MAIN_THREAD();
    // The thread stays joinable after its loop has ended, so a stopped run is not started a second
    // time.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { work(); });
}

// Does not wait for the worker. Posted tasks are switched off first; the flag is set before the
// descriptors are written, so a worker they wake finds it. Both are written because it may be
// polling or still opening a connection.
void RemoteRun::stop() {
    *alive_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    wake();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(shared_->cancel.get(), &one, sizeof one);
}

// Adds one to the eventfd's counter. Three wakes before the worker reads are one readable
// descriptor with the count 3, so the worker looks at the flags and the whole outbox and never
// counts wakes.
void RemoteRun::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(shared_->wake.get(), &one, sizeof one);
}

RemoteRun::ConnectionState RemoteRun::connection() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->connection;
}

void RemoteRun::reconnect() {
    CORVANE_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(shared_->mutex);
        // While connecting or attached there is nothing to reconnect, and a flag set then would
        // start an unwanted attempt after the next loss.
        if (shared_->connection.state != Connection::lost) return;
        shared_->reconnect = true;
    }
    wake();
}

ControlRequest RemoteRun::request(RequestKind kind) {
    ControlRequest r;
    r.kind = kind;
    return r;
}

// Done means that the request was queued, not that the run carried it out. A refusal by the run
// comes later through events_.refused.
CommandResult RemoteRun::send(ControlRequest request) {
    CORVANE_ASSERT_MAIN_THREAD();
    // The run ends a connection that sends it a line past the limit, so such a request is
    // refused here. Its id is not given yet: measured with the longest one it can have.
    request.id = std::to_string(std::numeric_limits<long long>::max());
    // The stand-by id has 19 digits; real ids are counted up in the same type, so the line written
    // later is no longer than the one measured.
    if (encodeRequest(request).size() - 1 > kMaxControlLineBytes) {  // without its line feed
        return CommandResult::refusal(Code::badValue,
                                      "the text is too long to send to the run (more than " +
                                          std::to_string(kMaxControlLineBytes / 1024) +
                                          " KiB as the control protocol writes it)");
    }
    // The worker gives the real id when it writes, as nextId_ belongs to its thread.
    request.id.clear();
    {
        // The state is checked and the request queued under one lock. Between two locks the
        // connection could be lost and the outbox cleared, and the request would then wait for the
        // next connection.
        std::lock_guard lock(shared_->mutex);
        switch (shared_->connection.state) {
            case Connection::connecting:
                return CommandResult::refusal(Code::noRun,
                                              "the connection to the run is not made yet");
            case Connection::lost:
                return CommandResult::refusal(Code::noRun, "the connection to the run is lost");
            case Connection::attached:
                break;
        }
        // With 256 requests waiting, the next one is refused and the queue stays as it is.
        if (shared_->outbox.size() >= kMaxOutbox) {
            return CommandResult::refusal(Code::refused,
                                          "too many commands wait to be sent to the run");
        }
        shared_->outbox.push_back(std::move(request));
    }
    wake();
    return CommandResult::done();
}

CommandResult RemoteRun::launch(LaunchMode, const CommandSource&) {
    return CommandResult::refusal(Code::refused,
                                  "a run attached to is launched on the machine it runs on");
}

CommandResult RemoteRun::say(std::string_view text, const CommandSource&) {
    if (text.empty()) return CommandResult::refusal(Code::badValue, "there is nothing to say");
    ControlRequest r = request(RequestKind::say);
    r.text = text;
    return send(std::move(r));
}

CommandResult RemoteRun::raw(std::string_view command, const CommandSource&) {
    if (command.empty()) return CommandResult::refusal(Code::badValue, "there is no command");
    ControlRequest r = request(RequestKind::raw);
    r.text = command;
    return send(std::move(r));
}

CommandResult RemoteRun::kick(const PlayerId& player, const CommandSource&) {
    ControlRequest r = request(RequestKind::kick);
    r.player = player;
    return send(std::move(r));
}

CommandResult RemoteRun::ban(const PlayerId& player, const CommandSource&) {
    ControlRequest r = request(RequestKind::ban);
    r.player = player;
    return send(std::move(r));
}

CommandResult RemoteRun::changeMap(std::string_view name, const CommandSource&) {
    if (name.empty()) return CommandResult::refusal(Code::badValue, "there is no map");
    ControlRequest r = request(RequestKind::map);
    r.text = name;
    return send(std::move(r));
}

CommandResult RemoteRun::setBots(int count, const CommandSource&) {
    // Zero is a valid number and is sent; -1 is refused here without asking the run.
    if (count < 0)
        return CommandResult::refusal(Code::badValue, "a number of bots is never negative");
    ControlRequest r = request(RequestKind::bots);
    r.count = count;
    return send(std::move(r));
}

CommandResult RemoteRun::quit(const CommandSource&) {
    return send(request(RequestKind::quit));
}

CommandResult RemoteRun::restart(const CommandSource&) {
    return send(request(RequestKind::restart));
}

CommandResult RemoteRun::cancelRestart(const CommandSource&) {
    return send(request(RequestKind::cancelRestart));
}

CommandResult RemoteRun::stopNow(const CommandSource&) {
    return CommandResult::refusal(Code::refused,
                                  "a run attached to stops its server on the machine it runs on");
}

// This and the getters below return copies made under the lock, so a caller can go through them
// while the worker writes newer state.
RunStatus RemoteRun::status() const {
    CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

RunNotices RemoteRun::notices() const {
    CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(shared_->mutex);
    return shared_->notices;
}

std::vector<PlayerRow> RemoteRun::players() const {
    CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(shared_->mutex);
    return shared_->players;
}

std::string RemoteRun::consoleText() const {
    CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(shared_->mutex);
    return shared_->console;
}

std::vector<std::string> RemoteRun::availableMaps() const {
    CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(shared_->mutex);
    // An empty list stands both for maps not known and for a run that has none; connection().maps
    // keeps the two apart.
    return shared_->connection.maps.value_or(std::vector<std::string>{});
}

int RemoteRun::addListener(std::function<void(RunChange)> listener) {
    CORVANE_ASSERT_MAIN_THREAD();
    // Ids count up and are not given again, so removing an old id cannot hit a newer listener.
    const int id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void RemoteRun::removeListener(int id) {
    CORVANE_ASSERT_MAIN_THREAD();
    listeners_.erase(id);
}

void RemoteRun::addConsoleSink(ConsoleSink* sink) {
    CORVANE_ASSERT_MAIN_THREAD();
    sinks_.add(sink);
}

void RemoteRun::removeConsoleSink(ConsoleSink* sink) {
    CORVANE_ASSERT_MAIN_THREAD();
    sinks_.remove(sink);
}

// Marks a change and posts a task only when no bit was waiting. If phase waits and map is added,
// fetch_or returns a non-zero value and the task already posted delivers both. The new state must
// be in shared_ before this is called, as the listeners read it from there.
void RemoteRun::tell(unsigned bit) {
    // One notice of each kind waits at most, however far the main thread lags behind.
    if (untold_.fetch_or(1u << bit) != 0) return;
    // The task holds its own share of alive_, so it can tell that this object has ended before it
    // touches any member.
    platform_.postToMain([this, alive = alive_] {
        if (!*alive) return;
        // Taken and cleared in one step: a change marked after this finds zero and posts a task of
        // its own.
        const unsigned changes = untold_.exchange(0);
        for (const RunChange c :
             {RunChange::phase, RunChange::players, RunChange::map, RunChange::status}) {
            if ((changes & (1u << bitOf(c))) == 0) continue;
            // A copy: a listener may add or remove listeners.
            const auto listeners = listeners_;
            for (const auto& [id, listener] : listeners) {
                // A listener removed by an earlier one is passed over. The alive flag is looked at
                // first, because an earlier listener may also have stopped this run.
                if (*alive && listeners_.contains(id)) listener(c);
            }
        }
        if ((changes & (1u << kRefusalBit)) != 0) {
            std::deque<CommandResult> refusals;
            {
                std::lock_guard lock(shared_->mutex);
                // The callbacks run on the swapped-out queue without the mutex; one that sends a
                // command takes that same mutex.
                refusals.swap(shared_->refusals);
            }
            for (const CommandResult& refusal : refusals) {
                if (*alive && events_.refused) events_.refused(refusal);
            }
        }
        if ((changes & (1u << kConnectionBit)) != 0 && *alive && events_.connectionChanged) {
            events_.connectionChanged();
        }
    });
}

// Changes the state as one step under the lock and tells it after the release. The status, players
// and console of the previous connection stay readable through a loss.
void RemoteRun::setConnection(Connection state, std::string reason, bool transportMessage) {
    {
        std::lock_guard lock(shared_->mutex);
        ConnectionState& c = shared_->connection;
        c.state = state;
        c.reason = std::move(reason);
        c.transportMessage = transportMessage;
        // everAttached survives later losses, while statusRead falls back with each new attempt
        // until that connection's status is read.
        if (state == Connection::attached) c.everAttached = true;
        if (state == Connection::connecting) c.statusRead = false;
        // What was handed over for a connection that is gone is not sent to the next one.
        if (state != Connection::attached) shared_->outbox.clear();
    }
    tell(kConnectionBit);
}

// A failed or lost connection leads to the wait, and a reconnect leads to the next attempt. A stop
// ends the loop from either side.
void RemoteRun::work() {
    while (connectOnce() && waitForReconnect()) {
    }
    shared_->finished = true;
}

// True for a reconnect, false for a stop or a failed poll. The flags are looked at before the
// poll, so a request made before the wait began is not missed.
bool RemoteRun::waitForReconnect() {
    for (;;) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stop) return false;
            // The request is used up here and starts one attempt, however often it was made.
            if (std::exchange(shared_->reconnect, false)) return true;
        }
        pollfd p{shared_->wake.get(), POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        // Resets the counter, or the next poll would return at once. After an interrupted poll
        // there may be nothing to read.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(shared_->wake.get(), &count, sizeof count);
    }
}

// Makes one connection and serves it until it ends. False means that the run was stopped; a
// connection that failed or was lost returns true, with the state set to lost and a reason.
bool RemoteRun::connectOnce() {
    setConnection(Connection::connecting);
    Link link =
        transport_.open(std::chrono::steady_clock::now() + kOpenTime, shared_->cancel.get());
    {
        std::lock_guard lock(shared_->mutex);
        // Looked at before the result, so an opening broken off by stop is not announced as a lost
        // connection.
        if (shared_->stop) return false;
    }
    if (!link.connection) {
        setConnection(Connection::lost,
                      link.error.empty() ? std::string("the run could not be reached") : link.error,
                      link.transportMessage);
        return true;
    }
    ControlConnection& connection = *link.connection;
    // Answers to the previous connection's requests can no longer come. nextId_ goes on counting,
    // so an id is not used twice.
    asked_.clear();
    helloTaken_ = false;
    // Notes the kind under the id before writing: an answer carries the id, and handleLine needs
    // the kind to know how to read its body.
    const auto write = [&](ControlRequest r) {
        r.id = std::to_string(nextId_++);
        asked_[r.id] = r.kind;
        return connection.writeLine(encodeRequest(r),
                                    std::chrono::steady_clock::now() + kWriteTime);
    };
    // The subscription waits for hello's answer: only the run's instance tells whether the
    // console offset reached is this run's.
    const auto writeSubscription = [&] {
        // The changes from the subscription on, then the state as it stands: whatever
        // changes in between comes as an event before the answers that already hold it.
        ControlRequest subscribe = request(RequestKind::subscribe);
        // With the console known, the run is asked to go on at the first byte not yet seen;
        // otherwise from 0, its beginning.
        subscribe.count = consoleKnown_ ? static_cast<std::int64_t>(consoleOffset_) : 0;
        // The first write that fails ends the chain, and the caller treats the connection as lost.
        return write(subscribe) && write(request(RequestKind::status)) &&
               write(request(RequestKind::players)) && write(request(RequestKind::maps));
    };
    std::string lostReason;
    bool open = write(request(RequestKind::hello));
    if (!open) lostReason = readLastWords(connection, "the run takes no requests");

    while (open) {
        pollfd fds[2] = {{connection.readFd(), POLLIN, 0}, {shared_->wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            lostReason = std::string("waiting for the run failed: ") + std::strerror(errno);
            break;
        }
        // Drained before the flags and the outbox are looked at. A wake that comes after the read
        // leaves the descriptor readable, so the next poll returns and nothing queued is left
        // lying.
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(shared_->wake.get(), &count, sizeof count);
            {
                std::lock_guard lock(shared_->mutex);
                // A stop leaves without announcing a loss; the link closes as it goes out of
                // scope.
                if (shared_->stop) return false;
            }
            if (!writeQueued(connection)) {
                lostReason = readLastWords(connection, "the run takes no more requests");
                break;
            }
        }
        // A hang-up or an error goes on to the read as well, which brings the lines still waiting
        // and tells how the connection ended.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        std::vector<std::string> lines;
        const ControlConnection::Read read = connection.readAvailable(lines);
        // The lines come before the read's outcome: the last ones may arrive together with the
        // close and say why it happened.
        for (const std::string& line : lines) {
            if (handleLine(line, lostReason) == Handled::ended) {
                open = false;
                break;
            }
        }
        if (!open) break;
        if (read == ControlConnection::Read::closed) {
            // A reason given by an error line that answered no request is kept, as it says more
            // than the close itself.
            if (lostReason.empty()) lostReason = "the run closed the connection";
            break;
        }
        if (read == ControlConnection::Read::overlong) {
            lostReason =
                "the run sent a line longer than " + std::to_string(kMaxRunLineBytes) + " bytes";
            break;
        }
        if (read == ControlConnection::Read::failed) {
            lostReason = std::string("reading from the run failed: ") + std::strerror(errno);
            break;
        }
        // The flag is cleared with the test, so the subscription is written once for each hello
        // taken. It is written here because handleLine has no connection to write to.
        if (std::exchange(helloTaken_, false) && !writeSubscription()) {
            lostReason = readLastWords(connection, "the run takes no requests");
            break;
        }
    }
    // The transport's own words about its end (ssh's message) say the most.
    std::string detail = link.carrier ? link.carrier->lostDetail() : std::string();
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    // Only the last line is kept. "first\nsecond\n" has lost its final line feed above and becomes
    // "second", so the reason reads "the run closed the connection (second)".
    if (const auto lastLine = detail.rfind('\n'); lastLine != std::string::npos) {
        detail.erase(0, lastLine + 1);
    }
    if (!detail.empty()) lostReason += " (" + detail + ")";
    // Both are let go before the loss is announced, so whoever hears of it finds this connection
    // already closed.
    link.connection.reset();
    link.carrier.reset();
    setConnection(Connection::lost, std::move(lostReason));
    return true;
}

// Reads what has already arrived, without waiting, after a write has failed. The lines go through
// handleLine as usual, so they may also update the state. Without a reason among them the caller's
// own wording is returned.
std::string RemoteRun::readLastWords(ControlConnection& connection, std::string otherwise) {
    // A run that refuses the connection (too many clients, another user) writes why and
    // closes: the line is here already when a write finds the connection gone.
    std::string reason;
    for (;;) {
        pollfd p{connection.readFd(), POLLIN, 0};
        // A timeout of 0: a run that wrote nothing does not hold up the report of the loss.
        if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        std::vector<std::string> lines;
        const ControlConnection::Read read = connection.readAvailable(lines);
        for (const std::string& line : lines) {
            if (handleLine(line, reason) == Handled::ended) break;
        }
        if (read != ControlConnection::Read::line || lines.empty()) break;
    }
    return reason.empty() ? otherwise : reason;
}

// Sends the queued requests in their order. True also when there is nothing to send or the
// connection is not attached yet; false only for a failed write.
bool RemoteRun::writeQueued(ControlConnection& connection) {
    for (;;) {
        ControlRequest next;
        {
            // Held just long enough to take one request, so the main thread can go on queuing
            // while a slow write is under way.
            std::lock_guard lock(shared_->mutex);
            if (shared_->connection.state != Connection::attached || shared_->outbox.empty()) {
                return true;
            }
            next = std::move(shared_->outbox.front());
            shared_->outbox.pop_front();
        }
        next.id = std::to_string(nextId_++);
        asked_[next.id] = next.kind;
        if (!connection.writeLine(encodeRequest(next),
                                  std::chrono::steady_clock::now() + kWriteTime)) {
            return false;
        }
    }
}

// Takes one line from the run. Ended means that the connection cannot go on, and lostReason says
// why. With goOn a reason may be set too; it is used if the run then closes the connection.
RemoteRun::Handled RemoteRun::handleLine(const std::string& line, std::string& lostReason) {
    if (line.empty()) return Handled::goOn;
    // Most of what a subscriber reads: the console, read without the parser.
    if (auto console = consoleEventOfLine(line)) {
        takeConsole(*console);
        return Handled::goOn;
    }
    const DecodedMessage decoded = decodeMessage(line);
    if (!decoded.message) {
        lostReason = "the run sent what is not the control protocol: " + decoded.error;
        return Handled::ended;
    }
    if (decoded.message->kind == ControlMessage::Kind::event) {
        handleEvent(*decoded.message);
        return Handled::goOn;
    }
    const ControlMessage& answer = *decoded.message;
    const auto it = asked_.find(answer.id);
    if (it == asked_.end()) {
        // An error that answers nothing is about the connection (too many clients, another
        // user, events not read): the run ends it next.
        if (!answer.ok) lostReason = answer.error.empty() ? answer.code : answer.error;
        return Handled::goOn;
    }
    const RequestKind kind = it->second;
    // One request has one answer: a second line with this id counts as answering nothing.
    asked_.erase(it);
    switch (kind) {
        case RequestKind::hello: {
            const auto hello = answer.ok ? helloFrom(answer.body) : std::nullopt;
            if (!hello) {
                // A refusal may carry only its code: the code then says why.
                lostReason = answer.ok
                                 ? std::string("the run's hello is not of the protocol's form")
                             : answer.error.empty() ? answer.code
                                                    : answer.error;
                return Handled::ended;
            }
            // Has to come before the subscription, since it may set the console offset back to the
            // beginning.
            takeInstance(hello->instance);
            helloTaken_ = true;
            // A run from before server_name (or with an empty one): its document's, if any.
            std::string name = terminalSafe(hello->serverName.value_or(""));
            if (name.empty() && transport_.serverNameOf) {
                // The transport's function is called before the lock is taken, so it does not hold
                // up the main thread's reads or meet a mutex already held.
                name = transport_.serverNameOf(hello->document);
            }
            {
                std::lock_guard lock(shared_->mutex);
                shared_->connection.document = hello->document;
                shared_->connection.serverName = name;
                shared_->status.serverName = name;
                // A phase name this program does not know leaves the phase as it was.
                if (const auto phase = runPhaseOfName(hello->phase)) {
                    shared_->status.phase = *phase;
                }
            }
            tell(bitOf(RunChange::phase));
            break;
        }
        case RequestKind::subscribe:
            if (!answer.ok) {
                lostReason = answer.error;
                return Handled::ended;
            }
            // From here on the offset counts as this run's, and a later connection to the same
            // instance may continue from it.
            consoleKnown_ = true;
            // Attached only once the subscription is accepted; until then send refuses commands.
            setConnection(Connection::attached);
            break;
        case RequestKind::status:
            // A refused or unreadable status changes nothing, and statusRead stays false; the
            // connection goes on. The same holds for the players below.
            if (const auto info = answer.ok ? statusFrom(answer.body) : std::nullopt) {
                bool renamed = false;
                {
                    std::lock_guard lock(shared_->mutex);
                    shared_->status = statusOf(*info, shared_->status);
                    shared_->notices = noticesOf(*info);
                    shared_->connection.statusRead = true;
                    renamed = takeServerName(*info, shared_->connection);
                }
                // Told without comparing, because this answer sets the whole state after a new
                // connection.
                for (const RunChange c : {RunChange::phase, RunChange::map, RunChange::status}) {
                    tell(bitOf(c));
                }
                if (renamed) tell(kConnectionBit);
            }
            break;
        case RequestKind::maps: {
            // A run without the request refuses it; its maps stay unknown, and no command
            // was refused.
            auto maps = answer.ok ? mapsFrom(answer.body) : std::nullopt;
            {
                std::lock_guard lock(shared_->mutex);
                // Also replaces a list from an earlier connection, with no list at all when this
                // run gave none.
                shared_->connection.maps = std::move(maps);
            }
            tell(kConnectionBit);
            break;
        }
        case RequestKind::players:
            if (auto rows = answer.ok ? playersFrom(answer.body) : std::nullopt) {
                {
                    std::lock_guard lock(shared_->mutex);
                    shared_->players = std::move(*rows);
                }
                tell(bitOf(RunChange::players));
            }
            break;
        default:
            // These are the administrator's commands. A done one needs no report; refusals are
            // queued, because several can wait behind the one bit and each has its own message.
            if (!answer.ok) {
                {
                    std::lock_guard lock(shared_->mutex);
                    shared_->refusals.push_back(commandResultOfAnswer(answer));
                }
                tell(kRefusalBit);
            }
            break;
    }
    return Handled::goOn;
}

// Writes the event's content into the shared state under the lock and tells the change after it.
// An event of a kind not handled here sets no change and tells nothing.
void RemoteRun::handleEvent(const ControlMessage& message) {
    if (const auto* console = std::get_if<ConsoleEvent>(&message.event)) {
        takeConsole(*console);
        return;
    }
    std::optional<RunChange> change;
    bool phaseChanged = false;
    bool renamed = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (const auto* rows = std::get_if<PlayersEvent>(&message.event)) {
            shared_->players = rows->players;
            change = RunChange::players;
        } else if (const auto* named = std::get_if<PhaseEvent>(&message.event)) {
            // An unknown name neither changes the phase nor tells a change.
            if (const auto phase = runPhaseOfName(named->phase)) {
                shared_->status.phase = *phase;
                change = RunChange::phase;
            }
        } else if (const auto* map = std::get_if<MapEvent>(&message.event)) {
            shared_->status.map = map->map;
            change = RunChange::map;
        } else if (const auto* info = std::get_if<StatusReport>(&message.event)) {
            // A status report can bring a new phase without a phase event of its own. It is
            // compared so that phase listeners hear of it, and only when it differs.
            const RunPhase before = shared_->status.phase;
            shared_->status = statusOf(*info, shared_->status);
            shared_->notices = noticesOf(*info);
            change = RunChange::status;
            phaseChanged = shared_->status.phase != before;
            renamed = takeServerName(*info, shared_->connection);
        }
    }
    if (renamed) tell(kConnectionBit);
    if (phaseChanged) tell(bitOf(RunChange::phase));
    if (change) tell(bitOf(*change));
}

void RemoteRun::takeInstance(const std::optional<std::string>& instance) {
    // Another program (or one too old to say) counts its console from its own start: the
    // console shown is not its, and its text is asked for from the beginning.
    const bool sameRun = instance && instance == instance_;
    instance_ = instance;
    // Two absent instances would compare equal, so presence is tested as well: a run that names
    // none counts as a new one on each connection. For the same run the text and the offset stay,
    // and the subscription goes on after them.
    if (sameRun) return;
    consoleKnown_ = false;
    consoleOffset_ = 0;
    bool shown = false;
    {
        std::lock_guard lock(shared_->mutex);
        shown = !shared_->console.empty();
        shared_->console.clear();
    }
    // An empty replacement clears what the sinks show. Without earlier text there is nothing to
    // clear.
    if (shown) sinks_.tellText("", true);
}

void RemoteRun::takeConsole(const ConsoleEvent& event) {
    // The offset counts the run's own bytes; the text shown has no control characters.
    consoleOffset_ = event.offset + event.text.size();
    // Cleaning may change the length, so the offset above is reckoned from the text as sent: 20
    // bytes at offset 100 give 120, whatever remains to be shown.
    const std::string text = terminalSafe(event.text);
    bool replaced = event.replaced;
    {
        std::lock_guard lock(shared_->mutex);
        // Kept as the console's own text is: past its cap the text starts again.
        if (replaced || shared_->console.size() > consoleCap) {
            // The size is tested before the new text is added, so the console can pass its cap by
            // one event; the next event then starts it again. The flag also goes to the sinks,
            // which start again at the same point.
            replaced = true;
            shared_->console.assign(text);
        } else {
            shared_->console.append(text);
        }
    }
    // Told after the lock is released, so a sink does not keep the shared state locked while it
    // works.
    sinks_.tellText(text, replaced);
}

}  // namespace corvane
