/*
 * Carries out a parsed client command line and returns the program's exit status. runClientCommand
 * picks the client by mode; ctl, attach and bridge first get a connection from connectToRun, while
 * list goes through the control folder. ctl sends a request and waits for its answer. attach runs
 * a poll loop that matches answers to requests by id and shows events as they come, and bridge
 * copies bytes both ways without reading them as messages. Console text and results go to standard
 * output, complaints and attach's notices to standard error.
 */
#include "frontends/headless/clients/ControlClients.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "control/ControlConnection.h"
#include "control/ControlSocketPath.h"
#include "control/RunListing.h"
#include "run/RunPresentation.h"

namespace corvane::headless {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a run has to take a connection and answer an ordinary request.
constexpr auto kAnswerTime = 10s;
// list asks every socket of the folder, each for a second at most.
constexpr auto kListTime = 60s;

// Writes by length, so a zero byte inside the text doesn't cut it short. The flush makes the
// output appear at once even when standard output is a pipe, and keeps it in order with what goes
// to standard error.
void say(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

void complain(const std::string& text) {
    say(stderr, "corvane-headless: " + text + "\n");
}

// Either connection is set, or exit holds the status to end with and the reason has already been
// printed. Callers therefore test connection and return exit without another message.
struct Connected {
    std::optional<ControlConnection> connection;
    int exit = clientOk;
};

// Connects to the run of the command line, or says why not with the exit status for it.
Connected connectToRun(const ClientCommandLine& line, Clock::duration patience = kAnswerTime) {
    Connected connected;
    const std::string path = clientSocketPath(line);
    // The folder is examined only when the path comes from it. With --socket the path may lie
    // anywhere, and the control folder has no part in it.
    if (!line.socket) {
        const std::string folder = controlFolder();
        struct stat st {};
        // A missing folder means that no run has a socket there, so it gets the no-run status and
        // not the general error. Other lstat failures go on to prepareControlFolder, whose problem
        // is reported. lstat doesn't follow a link, so a dangling one counts as present.
        if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
            complain("no run of " + line.name + " answers (there is no control folder " + folder +
                     ")");
            connected.exit = clientNoRun;
            return connected;
        }
        if (auto problem = prepareControlFolder(folder, ::geteuid(), false)) {
            complain(*problem);
            connected.exit = clientError;
            return connected;
        }
    }
    ControlConnection::Opened opened = ControlConnection::connectTo(path, Clock::now() + patience);
    if (!opened.connection) {
        // Only the absence of a run gives status 6, so a script can tell "not running" from other
        // failures to connect, which give 1.
        if (opened.failure == ControlConnection::Failure::noRun) {
            complain("no run of " + line.name + " answers at " + path);
            connected.exit = clientNoRun;
        } else {
            complain(opened.message);
            connected.exit = clientError;
        }
        return connected;
    }
    connected.connection = std::move(opened.connection);
    return connected;
}

// The exit status for an answer that did not come, after saying why.
int noAnswer(const ClientCommandLine& line, const ControlClient::Answer& answer) {
    // Silence and a closed connection both count as no run answering (6), whereas a broken
    // exchange is an error (1). The answered case is there to complete the switch: callers come
    // here only for the other kinds.
    switch (answer.kind) {
        case ControlClient::Answer::Kind::timedOut:
        case ControlClient::Answer::Kind::cancelled:  // nothing cancels here
            complain("the run of " + line.name + " did not answer in time");
            return clientNoRun;
        case ControlClient::Answer::Kind::closed:
            complain("the run of " + line.name + " closed the connection without answering");
            return clientNoRun;
        case ControlClient::Answer::Kind::broken:
            complain(answer.error);
            return clientError;
        case ControlClient::Answer::Kind::answered:
            break;
    }
    return clientOk;
}

// Sends one request, or two for kick and ban, over a single connection. The status is 0 when the
// run accepts the request and 1 when it refuses, with or without --json.
int ctl(const ClientCommandLine& line) {
    Connected connected = connectToRun(line);
    if (!connected.connection) return connected.exit;
    ControlClient client(std::move(*connected.connection));
    ControlRequest request = line.request;

    if (request.kind == RequestKind::kick || request.kind == RequestKind::ban) {
        // The run takes a player by slot, name and address together: the row of the table
        // as it is now, so a slot someone else has taken since is refused.
        ControlRequest players;
        players.kind = RequestKind::players;
        // This call has its own ten seconds; the deadline of the request proper is worked out
        // afterwards, so a slow listing takes nothing from it.
        const auto listed = client.call(players, Clock::now() + kAnswerTime);
        if (listed.kind != ControlClient::Answer::Kind::answered) return noAnswer(line, listed);
        if (!listed.message.ok) {
            complain(terminalText(listed.message.error));
            return clientError;
        }
        const auto rows = playersFrom(listed.message.body);
        if (!rows) {
            complain("the run's player table is not of the protocol's form");
            return clientError;
        }
        // The run's slot may be padded with spaces, so those are stripped before comparing. The
        // comparison is of text and not of numbers: " 3" in the table matches "3" from the command
        // line, but "03" does not.
        const auto row = std::find_if(rows->begin(), rows->end(), [&](const PlayerRow& r) {
            std::string_view slot = r.num;
            while (!slot.empty() && slot.front() == ' ') slot.remove_prefix(1);
            while (!slot.empty() && slot.back() == ' ') slot.remove_suffix(1);
            return slot == request.player.slot;
        });
        if (row == rows->end()) {
            complain("no player has the slot " + request.player.slot + " in the last listing");
            return clientError;
        }
        // Replaces the bare slot with the full identity from the row. From here on the request is
        // complete and is sent like the others.
        request.player = PlayerId::of(*row);
    }

    // quit --wait lasts as long as the shutdown; the run's own grace period ends that.
    const auto deadline = request.kind == RequestKind::quit && request.wait
                              ? Clock::now() + 24h
                              : Clock::now() + kAnswerTime;
    const auto answer = client.call(request, deadline);
    if (answer.kind != ControlClient::Answer::Kind::answered) return noAnswer(line, answer);
    const ControlMessage& message = answer.message;
    // With --json a refusal goes to standard output as well, in the protocol's own form, so a
    // script reads one stream for both outcomes. Without it, refusals go to standard error, and a
    // request other than players, status or maps succeeds silently.
    if (line.json) {
        say(stdout, message.ok ? encodeOk(message.id, message.body)
                               : encodeError(message.id, message.code, message.error));
    } else if (!message.ok) {
        complain(terminalText(message.error));
    } else if (request.kind == RequestKind::players) {
        if (auto rows = playersFrom(message.body)) say(stdout, formatPlayers(*rows));
    } else if (request.kind == RequestKind::status) {
        if (auto status = statusFrom(message.body)) say(stdout, formatStatus(*status));
    } else if (request.kind == RequestKind::maps) {
        if (auto maps = mapsFrom(message.body)) say(stdout, formatMaps(*maps));
    }
    return message.ok ? clientOk : clientError;
}

// Signals that end a terminal session, read from a descriptor so the loop can poll them.
UniqueFd detachSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // Blocking must come before the descriptor is of use: an unblocked SIGINT would take its
    // default action and end the program instead of waiting to be read. SIGPIPE is ignored so that
    // writing to a connection the run has closed fails with an error the code can report.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

// One attached terminal, from the first request to the exit status. Requests go out without
// waiting for their answers, so asked_ remembers what each id was for until its answer arrives.
// line_ is a reference: the command line must outlive the session.
class AttachSession {
  public:
    AttachSession(const ClientCommandLine& line, ControlConnection connection)
        : line_(line), connection_(std::move(connection)) {}

    int run();

  private:
    bool send(ControlRequest request);
    // false when the session ends; exit_ says how.
    bool fromRun(const std::string& text);
    void showStatus(const StatusReport& report);
    void flushConsole() {
        if (console_.empty()) return;
        say(stdout, console_);
        console_.clear();
    }

    // What an answer is for, which decides how fromRun treats it. command covers the remaining
    // kinds, where success prints nothing and a refusal is shown without ending the session.
    enum class Asked : std::uint8_t { hello, subscribe, status, players, command };
    const ClientCommandLine& line_;
    ControlConnection connection_;
    long long nextId_ = 1;
    std::map<std::string, Asked> asked_;
    // The table last printed with row numbers; typed kicks and bans are looked up in it.
    std::vector<PlayerRow> lastListing_;
    // The report last shown, against which showStatus compares the next. Empty until the first one
    // arrives, and then the status, server and players lines all count as changed.
    std::optional<StatusReport> lastStatus_;
    std::string console_;  // console text of the lines read, written once for all of them
    int exit_ = clientOk;
};

bool AttachSession::send(ControlRequest request) {
    // The id is set here, over whatever the request held, so ids are unique within the session:
    // "1", "2", "3" for the three opening requests.
    request.id = std::to_string(nextId_++);
    Asked asked = Asked::command;
    if (request.kind == RequestKind::players) asked = Asked::players;
    if (request.kind == RequestKind::hello) asked = Asked::hello;
    if (request.kind == RequestKind::subscribe) asked = Asked::subscribe;
    if (request.kind == RequestKind::status) asked = Asked::status;
    // Noted before the line is written, so an id is known by the time an answer to it can be read.
    asked_[request.id] = asked;
    if (!connection_.writeLine(encodeRequest(request), Clock::now() + kAnswerTime)) {
        complain("the run of " + line_.name + " takes no more requests");
        exit_ = clientError;
        return false;
    }
    return true;
}

void AttachSession::showStatus(const StatusReport& report) {
    // Only the lines that changed, as the run's own standard error shows them.
    std::string text;
    const auto line = [](const std::string& s) {
        std::string shown = terminalText(s);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        return shown + "\n";
    };
    const RunNotices& notices = report.notices;
    if (!lastStatus_ || lastStatus_->notices.status != notices.status) {
        text += "status: " + line(notices.status);
    }
    if (!lastStatus_ || lastStatus_->notices.server != notices.server) {
        text += "server: " + line(notices.server);
    }
    // The comparison is between the finished lines, so a change in the report that doesn't alter
    // this line prints nothing.
    const std::string players = playersLine(report.status);
    if (!lastStatus_ || playersLine(lastStatus_->status) != players) {
        text += "players: " + line(players);
    }
    // The message line the players last saw; a run from before the field leaves it out. An
    // empty one is shown only once it has replaced a message, as "(none)".
    if (report.givesMessage) {
        const std::string& message = report.status.serverMessage;
        const std::string shown = lastStatus_ && lastStatus_->givesMessage
                                      ? lastStatus_->status.serverMessage
                                      : std::string();
        if (message != shown) {
            text += "message: " + (message.empty() ? std::string("(none)\n") : line(message));
        }
    }
    // Stored even when nothing was printed, so the next report is compared with the newest state.
    lastStatus_ = report;
    if (!text.empty()) say(stderr, text);
}

// Handles one line from the run: console text, another event, or an answer. Console text is only
// collected here, so whoever calls this must call flushConsole afterwards, also when the result is
// false.
bool AttachSession::fromRun(const std::string& text) {
    if (text.empty()) return true;
    if (auto console = consoleEventOfLine(text)) {
        console_ += terminalText(console->text);
        return true;
    }
    // Standard error follows what came before it on standard output.
    flushConsole();
    const DecodedMessage decoded = decodeMessage(text);
    if (!decoded.message) {
        complain("the run sent what is not the control protocol: " + decoded.error);
        exit_ = clientError;
        return false;
    }
    const ControlMessage& message = *decoded.message;
    // Events are sent unasked, so they are dealt with before the lookup by id. Kinds other than
    // status and phase are passed over and the session goes on.
    if (message.kind == ControlMessage::Kind::event) {
        if (const auto* status = std::get_if<StatusReport>(&message.event)) {
            showStatus(*status);
        } else if (const auto* phase = std::get_if<PhaseEvent>(&message.event)) {
            say(stderr, "phase: " + terminalText(phase->phase) + "\n");
        }
        return true;
    }
    const auto it = asked_.find(message.id);
    // An unknown id is treated like a plain command: its success is ignored and its refusal shown.
    // Erasing a known one keeps asked_ down to the requests still waiting for an answer.
    const Asked asked = it == asked_.end() ? Asked::command : it->second;
    if (it != asked_.end()) asked_.erase(it);
    if (!message.ok) {
        complain(terminalText(message.error));
        // A refusal of the connection itself, or of the subscription, ends the session.
        if (message.id == "null" || asked == Asked::hello || asked == Asked::subscribe) {
            exit_ = clientError;
            return false;
        }
        return true;
    }
    if (asked == Asked::hello) {
        if (auto hello = helloFrom(message.body)) {
            say(stderr, "attached to " + line_.name + " (" + terminalText(hello->document) + "), " +
                            terminalText(hello->phase) + "; Ctrl+D or Ctrl+C detaches\n");
        }
    } else if (asked == Asked::status) {
        if (auto status = statusFrom(message.body)) showStatus(*status);
    } else if (asked == Asked::players) {
        if (auto rows = playersFrom(message.body)) {
            // Replaced as a whole and printed at once, so the row numbers on the screen and the
            // listing behind them change together.
            lastListing_ = *rows;
            say(stderr, formatNumberedPlayers(lastListing_));
        }
    }
    return true;
}

// The signals are taken over before the first request is sent, so Ctrl+C detaches in the regular
// way from then on. The loop has no timeout: it sleeps until the run, a signal or the keyboard has
// something.
int AttachSession::run() {
    const UniqueFd signals = detachSignals();
    ControlRequest hello;
    hello.kind = RequestKind::hello;
    ControlRequest status;
    status.kind = RequestKind::status;
    ControlRequest subscribe;
    subscribe.kind = RequestKind::subscribe;
    // The status lines as they stand, then the console and the changes from now on.
    if (!send(hello) || !send(status) || !send(subscribe)) return exit_;

    LineSplitter typed(1024 * 1024);
    bool inputOpen = true;
    for (;;) {
        pollfd fds[3] = {{connection_.readFd(), POLLIN, 0},
                         {signals.get(), POLLIN, 0},
                         {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return clientError;
        }
        // Looked at before the other two, so a run that floods its console can't delay detaching.
        // The signal is never read from the descriptor because the first one ends the session.
        if (fds[1].revents & POLLIN) {
            say(stderr, "detached; the server goes on\n");
            return clientOk;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            std::vector<std::string> lines;
            const auto read = connection_.readAvailable(lines);
            // The lines are handled before the result of the read is looked at, so the run's last
            // output is still shown when it arrives together with the end of the connection.
            for (const std::string& text : lines) {
                if (!fromRun(text)) {
                    flushConsole();
                    return exit_;
                }
            }
            flushConsole();
            // The run ending is a normal end of the session and gives 0. A connection that fails
            // in another way gives 1.
            if (read == ControlConnection::Read::closed) {
                say(stderr, "the run of " + line_.name + " has ended\n");
                return clientOk;
            }
            if (read != ControlConnection::Read::line) {
                complain("the connection to the run of " + line_.name + " broke");
                return clientError;
            }
        }
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                // Ctrl+D: the administrator leaves; the run goes on.
                say(stderr, "detached; the server goes on\n");
                return clientOk;
            }
            // A read may bring half a line or several, for instance when text is pasted. The
            // splitter keeps an unfinished line for the next read, and the loop below takes the
            // complete ones.
            typed.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            while (auto text = typed.next()) {
                // Goes by the last listing received. If "!players" and "!kick 1" are pasted
                // together, the kick is looked up before the new table has come, so it uses the
                // one already on the screen.
                AttachAction action = attachActionFor(*text, lastListing_);
                if (!action.show.empty()) say(stderr, action.show);
                if (action.request && !send(*action.request)) return exit_;
            }
        }
    }
}

int attach(const ClientCommandLine& line) {
    Connected connected = connectToRun(line);
    if (!connected.connection) return connected.exit;
    AttachSession session(line, std::move(*connected.connection));
    return session.run();
}

// Copies between two descriptors through a buffer of its own, never blocking on either.
struct Relay {
    int from;
    int to;
    // Bytes read from one side and not yet accepted by the other, oldest first.
    std::string buffer;
    bool ended = false;  // from has ended
};

// Joins standard input and output to the run's socket, with one Relay for each direction. Input
// that ends is passed on as a half-close and the answers still flow; the bridge itself ends with 0
// once the run's side has ended and its last bytes are written out.
int bridge(const ClientCommandLine& line) {
    Connected connected = connectToRun(line);
    if (!connected.connection) return connected.exit;
    ControlConnection& connection = *connected.connection;
    ::signal(SIGPIPE, SIG_IGN);
    // Reading pauses once a buffer holds this much, which slows the sender down instead of using
    // more memory. The limit is tested before a read of up to 65536 bytes, so a buffer can reach
    // 262143 + 65536 = 327679 bytes.
    constexpr std::size_t kBuffer = 256 * 1024;
    Relay up{STDIN_FILENO, connection.writeFd(), {}, false};
    Relay down{connection.readFd(), STDOUT_FILENO, {}, false};
    bool wroteEnd = false;
    for (;;) {
        if (down.ended && down.buffer.empty()) return clientOk;
        // Only after the last buffered byte is sent, or the end of the request would be lost.
        // wroteEnd keeps the shutdown to a single time.
        if (up.ended && up.buffer.empty() && !wroteEnd) {
            connection.shutdownWrite();
            wroteEnd = true;
        }
        // poll skips entries with a negative descriptor, so a side is watched only while there is
        // room to read or something to write. Watching an idle output would make poll return at
        // once, over and over. The down relay always has an entry in use: room to read, or bytes
        // to write.
        pollfd fds[4] = {
            {!up.ended && up.buffer.size() < kBuffer ? up.from : -1, POLLIN, 0},
            {!up.buffer.empty() ? up.to : -1, POLLOUT, 0},
            {!down.ended && down.buffer.size() < kBuffer ? down.from : -1, POLLIN, 0},
            {!down.buffer.empty() ? down.to : -1, POLLOUT, 0},
        };
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return clientError;
        }
        for (Relay* relay : {&up, &down}) {
            const pollfd& in = relay == &up ? fds[0] : fds[2];
            const pollfd& out = relay == &up ? fds[1] : fds[3];
            if (in.revents & (POLLIN | POLLHUP | POLLERR)) {
                char chunk[65536];
                const ssize_t n = ::read(relay->from, chunk, sizeof chunk);
                if (n > 0) {
                    relay->buffer.append(chunk, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    relay->ended = true;
                }
            }
            if (out.revents & (POLLOUT | POLLHUP | POLLERR)) {
                // The socket takes what fits; to standard output (a pipe, perhaps
                // blocking) at most a pipe's atomic size, which POLLOUT promises room for.
                const std::size_t size =
                    relay->to == connection.writeFd()
                        ? relay->buffer.size()
                        : std::min<std::size_t>(relay->buffer.size(), PIPE_BUF);
                // The buffer can't be empty here: the output was polled only because it held
                // bytes, and the read above only adds to it. A partial write is fine, since just
                // the bytes taken are erased and the rest waits for the next round.
                const ssize_t n = ::write(relay->to, relay->buffer.data(), size);
                if (n > 0) {
                    relay->buffer.erase(0, static_cast<std::size_t>(n));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The reader is gone: what is left has nowhere to go.
                    return relay == &down ? clientOk : clientError;
                }
            }
        }
    }
}

}  // namespace

// An explicit --socket wins over the name, which then serves only in messages.
std::string clientSocketPath(const ClientCommandLine& line) {
    if (line.socket) return *line.socket;
    return socketPathIn(controlFolder(), line.name);
}

// Expects a command line that parsed without error and isn't a request for help: help is not
// looked at here, and the name may be empty in that case. list ends with 0 even when it finds no
// runs. The return after the switch is reached only by a mode outside the enumeration.
int runClientCommand(const ClientCommandLine& line) {
    switch (line.mode) {
        case ClientMode::ctl:
            return ctl(line);
        case ClientMode::attach:
            return attach(line);
        case ClientMode::list:
            // A folder that is not the user's own lists no runs, as an empty one does.
            say(stdout, formatRuns(listLocalRuns(controlFolder(), Clock::now() + kListTime).runs,
                                   line.json));
            return clientOk;
        case ClientMode::bridge:
            return bridge(line);
    }
    return clientUsage;
}

}  // namespace corvane::headless
