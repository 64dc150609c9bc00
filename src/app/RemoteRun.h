// The run API over another program's run: a headless run on this machine or another one,
// reached through its control connection (its socket, or an ssh child's pipes). The
// management window shows it and drives it through the same adapters as this program's
// own run.
//
// Commands never wait for the network, so they cannot answer the run's verdict: a command
// checks what it can at once (a connection to send on, a text to send), hands its request
// to the connection's thread and answers done, meaning sent. The run's own refusal arrives
// later, through Events::refused, with the codes a local run would have answered at once;
// the desktop shows it as it shows a local refusal (the beep, the reason in the status
// line). A run attached to is never launched or stopped with signals from here.
//
// The connection is connecting, attached or lost (with its reason); reconnect() tries again
// after a loss. Ending the RemoteRun (or stop()) ends the thread and the connection with
// whatever carries it, and touches nothing of the run: no request is sent for it.
//
// Threads: made, commanded, read and destroyed on the main thread, where its listeners
// and events are told. The connection's thread connects, writes the requests handed to it
// and reads the answers and events; the state readers copy what it keeps under a short
// lock that is never held across I/O. Console sinks are told on the connection's thread
// with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ConsoleSinks.h"
#include "common/Platform.h"
#include "common/ThreadCheck.h"
#include "common/UniqueFd.h"
#include "control/ControlConnection.h"
#include "control/ControlProtocol.h"
#include "run/RunApi.h"

namespace corvane {

// What a refusal of the run says, as the run API's result: its code word mapped to the
// code (an unknown word is refused), its text the reason.
CommandResult commandResultOfAnswer(const ControlMessage& answer);

class RemoteRun final : public RunApi {
  public:
    // Whatever carries a connection beside its descriptors (an ssh child), kept as long as
    // the connection and ended with it; on the connection's thread.
    class Carrier {
      public:
        virtual ~Carrier() = default;
        // What it said about a connection that ended (ssh's own message), or nothing.
        virtual std::string lostDetail() const = 0;
    };
    struct Link {
        std::unique_ptr<Carrier> carrier;
        // Declared after its carrier, so it ends first: ssh then ends the bridge in order.
        std::optional<ControlConnection> connection;
        std::string error;  // why there is no connection
        // The error is the transport's own message (ssh's), worth an alert of its own.
        bool transportMessage = false;
    };
    struct Transport {
        // Opens a connection by the deadline; on the connection's thread, at every attempt.
        // cancelFd becomes readable (and stays so) when the run is stopped: the opening
        // ends at once, and the connection keeps it for its own waits.
        std::function<Link(Deadline deadline, int cancelFd)> open;
        // The server's name for the run's document, read where the document can be read,
        // for a run whose hello does not name it; on the connection's thread, after each
        // hello. Empty: not known.
        std::function<std::string(const std::string& document)> serverNameOf;
    };

    enum class Connection : std::uint8_t { connecting, attached, lost };
    struct ConnectionState {
        Connection state = Connection::connecting;
        std::string reason;             // lost: why
        bool transportMessage = false;  // lost: reason is the transport's own message
        bool everAttached = false;      // this connection or an earlier one got attached
        bool statusRead = false;        // this connection has read the run's status
        std::string document;           // the run's document, as its hello named it
        // The run's own (hello, status), else serverNameOf's; empty when not known.
        std::string serverName;
        // The maps the run takes, as its maps request answered: nothing from a run without
        // that request. Kept across a reconnect until the next answer.
        std::optional<std::vector<std::string>> maps;
    };
    // Told on the main thread.
    struct Events {
        std::function<void()> connectionChanged;  // read connection() for the state
        std::function<void(const CommandResult&)> refused;
    };

    RemoteRun(Platform& platform, Transport transport, Events events);
    RemoteRun(const RemoteRun&) = delete;
    RemoteRun& operator=(const RemoteRun&) = delete;
    // stop(), then waits for the connection's thread, which ends at once (what carries the
    // connection takes its own short end: ssh is given 2 s after SIGTERM).
    ~RemoteRun() override;

    // Starts connecting; after the listeners and sinks that must see the first of the run
    // are in place.
    void start();
    ConnectionState connection() const;
    // After a loss, connects again: the console goes on from where it was, or starts afresh
    // when the run is another program's (its hello names another instance, or none).
    void reconnect();
    // Tells the connection's thread to end and returns; nothing is told any longer.
    void stop();
    // The connection's thread has ended: destroying this run waits for nothing.
    bool finished() const { return shared_->finished.load(); }

    CommandResult launch(LaunchMode mode, const CommandSource& source) override;
    CommandResult say(std::string_view text, const CommandSource& source) override;
    CommandResult raw(std::string_view command, const CommandSource& source) override;
    CommandResult kick(const PlayerId& player, const CommandSource& source) override;
    CommandResult ban(const PlayerId& player, const CommandSource& source) override;
    CommandResult changeMap(std::string_view name, const CommandSource& source) override;
    CommandResult setBots(int count, const CommandSource& source) override;
    CommandResult quit(const CommandSource& source) override;
    CommandResult restart(const CommandSource& source) override;
    CommandResult cancelRestart(const CommandSource& source) override;
    CommandResult stopNow(const CommandSource& source) override;

    RunStatus status() const override;
    RunNotices notices() const override;
    std::vector<PlayerRow> players() const override;
    std::string consoleText() const override;
    // The maps the run listed; empty before it did, or from a run that lists none (it
    // checks a map's name itself).
    std::vector<std::string> availableMaps() const override;

    int addListener(std::function<void(RunChange)> listener) override;
    void removeListener(int id) override;
    void addConsoleSink(ConsoleSink* sink) override;
    void removeConsoleSink(ConsoleSink* sink) override;

  private:
    // The state both threads see, each change under mutex.
    struct Shared {
        std::mutex mutex;
        ConnectionState connection;
        RunStatus status;
        RunNotices notices;
        std::vector<PlayerRow> players;
        std::string console;                 // the run's console, at most consoleCap
        std::deque<ControlRequest> outbox;   // requests for the connection's thread
        std::deque<CommandResult> refusals;  // not yet told
        bool stop = false;
        bool reconnect = false;
        std::atomic<bool> finished{false};
        UniqueFd wake;    // an eventfd: the connection's thread polls it beside the connection
        UniqueFd cancel;  // an eventfd set once by stop(): ends the transport's waits
    };

    // A request handed to the connection's thread, refused at once without a connection.
    CommandResult send(ControlRequest request);
    static ControlRequest request(RequestKind kind);
    void wake() const;

    // The connection's thread.
    void work();
    // One connection from its opening to its end; false when told to stop.
    bool connectOnce();
    enum class Handled : std::uint8_t { goOn, ended };
    Handled handleLine(const std::string& line, std::string& lostReason);
    void handleEvent(const ControlMessage& message);
    void takeConsole(const ConsoleEvent& event);
    // After each hello: a run of another instance than the last one's starts its console
    // afresh.
    void takeInstance(const std::optional<std::string>& instance);
    bool writeQueued(ControlConnection& connection);
    // After a failed write: why the run ended the connection, when it said so before.
    std::string readLastWords(ControlConnection& connection, std::string otherwise);
    void setConnection(Connection state, std::string reason = {}, bool transportMessage = false);
    // Waits for reconnect() or stop(); false when told to stop.
    bool waitForReconnect();

    // Posted notices, one bit each, as LocalRun's (plus the connection and the refusals).
    void tell(unsigned bit);

    Platform& platform_;
    Transport transport_;
    Events events_;
    ThreadAffinity mainThread_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<unsigned> untold_{0};
    std::map<int, std::function<void(RunChange)>> listeners_;  // main thread
    int nextListenerId_ = 1;
    ConsoleSinks sinks_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    // The connection's thread only.
    std::uint64_t consoleOffset_ = 0;  // where the next console text begins in the run's stream
    bool consoleKnown_ = false;        // consoleOffset_ is the stream's: a reconnect asks from it
    std::optional<std::string> instance_;  // the run's instance, as the last hello said it
    bool helloTaken_ = false;              // hello is answered: the subscription may go
    long long nextId_ = 1;
    std::map<std::string, RequestKind> asked_;  // unanswered requests by id
    std::thread worker_;                        // last: started once everything above is ready
};

}  // namespace corvane
