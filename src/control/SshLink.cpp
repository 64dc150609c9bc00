/*
 * Starts ssh as a child process and makes of it a ControlConnection to a run on another host, or a
 * list of that host's runs. A host's text is parsed into parts, the parts become an argument
 * vector, and spawnSsh starts it with a socket pair for standard input and output and a pipe for
 * standard error. A reader thread keeps the tail of that pipe under the child's mutex, and
 * failures are explained from it. The child may be signalled only until it is reaped, since its
 * number may then belong to another process; Child::end keeps that order and joins the reader.
 */
#include "control/SshLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/Mutex.h"
#include "common/SpawnSetup.h"
#include "common/UniqueFd.h"
#include "control/ControlSocketPath.h"

extern char** environ;

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTerminateGrace = 2s;  // SIGTERM to SIGKILL
constexpr auto kKilledReap = 2s;      // SIGKILL to the end, which cannot be refused
// ssh has ended: what it wrote last is in its pipe or on the way.
constexpr auto kLastWords = 1s;
constexpr std::size_t kKeptStderr = 16 * 1024;
// These two bound a message whatever the host sends: four lines of 400 bytes, each with perhaps
// the three bytes of an ellipsis.
constexpr std::size_t kMessageLines = 4;
constexpr std::size_t kMessageLineBytes = 400;

bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool isAddressChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

// An IPv6 address, perhaps with a zone ("fe80::1%eth0").
bool isIpv6Address(std::string_view text) {
    const std::size_t zone = text.find('%');
    const std::string_view address = text.substr(0, zone);
    if (address.find(':') == std::string_view::npos) return false;
    if (!std::all_of(address.begin(), address.end(), isAddressChar)) return false;
    if (zone == std::string_view::npos) return true;
    const std::string_view name = text.substr(zone + 1);
    return !name.empty() && std::all_of(name.begin(), name.end(), isHostNameChar);
}

bool isHostName(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isHostNameChar);
}

std::optional<int> portOf(std::string_view text) {
    // Five digits give 99999 at most, so the sum below cannot overflow an int. Leading zeros are
    // allowed: "00022" is 22.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// A byte of UTF-8 that continues a character.
bool continues(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One line of ssh's standard error as it may be shown: no control character (C0, DEL, or
// C1 in UTF-8), a tab as a space, trimmed and cut short.
std::string shownLine(std::string_view line) {
    std::string shown;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            shown += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else if (c == 0xC2 && i + 1 < line.size() &&
                   static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
            // A C1 character is two bytes in UTF-8, C2 and then 80 to 9F. Both are left out: this
            // step passes the first, the loop's own step the second.
            ++i;
        } else {
            shown += static_cast<char>(c);
        }
    }
    const std::size_t first = shown.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    shown.erase(0, first);
    shown.erase(shown.find_last_not_of(' ') + 1);
    if (shown.size() > kMessageLineBytes) {
        // Steps back to the first byte of a character so that the cut does not split one: if
        // shown[400] is the second byte of a character, the cut moves to 399 and that character is
        // left out whole.
        std::size_t cut = kMessageLineBytes;
        while (cut > 0 && continues(shown[cut])) --cut;
        shown.resize(cut);
        shown += "…";
    }
    return shown;
}

}  // namespace

bool isRemoteRunName(std::string_view name) {
    return isSocketName(name) && name.front() != '-';
}

// For a host that parseSshHost gave, it reads this text back to the same parts. The brackets keep
// the colons of an address apart from the port's, as in "me@[fe80::1]:2222".
std::string SshHost::text() const {
    std::string text;
    if (!user.empty()) text += user + "@";
    text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 0) text += ":" + std::to_string(port);
    return text;
}

SshHostParse parseSshHost(std::string_view text) {
    SshHostParse parsed;
    const auto refuse = [&](std::string reason) {
        parsed.error = std::move(reason);
        return parsed;
    };
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return refuse("no host was given");
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return refuse("a host may not hold spaces or control characters");
        }
    }
    SshHost host;
    // The first "@" divides, so a second one falls into the host and is refused there by the
    // character check.
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        const std::string_view user = text.substr(0, at);
        if (user.empty()) return refuse("the user before \"@\" is empty");
        if (user.front() == '-') return refuse("a user may not begin with \"-\"");
        if (!isHostName(user)) {
            return refuse("the user may hold only letters, digits, \".\", \"_\" and \"-\"");
        }
        host.user = std::string(user);
        text.remove_prefix(at + 1);
    }
    if (text.empty()) return refuse("no host was given");
    if (text.front() == '-') return refuse("a host may not begin with \"-\"");

    std::string_view name = text;
    std::string_view port;
    // Kept apart from port, which is empty both for "host" and for "host:". The second must fail
    // in portOf and not pass as ssh's default port.
    bool hasPort = false;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return refuse("an address in brackets needs its closing \"]\"");
        }
        name = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refuse("only \":PORT\" may follow \"]\"");
            port = rest.substr(1);
            hasPort = true;
        }
        if (!isIpv6Address(name)) return refuse("the address in brackets is no IPv6 address");
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // More than one colon: an IPv6 address, which takes a port only in brackets.
        if (!isIpv6Address(text)) return refuse("\"" + std::string(text) + "\" is no address");
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        name = text.substr(0, colon);
        port = text.substr(colon + 1);
        hasPort = true;
        if (name.empty()) return refuse("no host was given");
        if (!isHostName(name)) {
            return refuse("a host name may hold only letters, digits, \".\", \"_\" and \"-\"");
        }
    } else if (!isHostName(text)) {
        return refuse("a host name may hold only letters, digits, \".\", \"_\" and \"-\"");
    }
    if (name.empty()) return refuse("no host was given");
    if (name.front() == '-') return refuse("a host may not begin with \"-\"");
    host.host = std::string(name);
    if (hasPort) {
        const auto number = portOf(port);
        if (!number) return refuse("the port must be a number from 1 to 65535");
        host.port = *number;
    }
    parsed.host = std::move(host);
    return parsed;
}

SshOptions SshOptions::fromEnvironment() {
    SshOptions options;
    if (const char* program = std::getenv("CORVANE_SSH"); program && *program) {
        options.program = program;
    }
    if (const char* file = std::getenv("CORVANE_SSH_CONFIG"); file && *file) {
        options.configFile = file;
    }
    return options;
}

// ssh joins the words after the host with spaces and gives them to the user's shell there. Nothing
// here quotes remoteArgs, so callers must pass only words that a shell leaves as they are; those
// in this file pass fixed words and a name that isRemoteRunName accepted.
std::vector<std::string> sshArguments(const SshOptions& options, const SshHost& host,
                                      const std::vector<std::string>& remoteArgs) {
    std::vector<std::string> argv{options.program};
    if (!options.configFile.empty()) {
        argv.push_back("-F");
        argv.push_back(options.configFile);
    }
    argv.push_back("-o");
    argv.push_back("BatchMode=yes");
    // Never a terminal on the host, whatever RequestTTY the user's configuration sets: a
    // terminal would echo and translate the protocol's lines.
    argv.push_back("-T");
    if (host.port != 0) {
        argv.push_back("-p");
        argv.push_back(std::to_string(host.port));
    }
    argv.push_back("--");
    argv.push_back(host.user.empty() ? host.host : host.user + "@" + host.host);
    argv.push_back("corvane-headless");
    argv.insert(argv.end(), remoteArgs.begin(), remoteArgs.end());
    return argv;
}

std::string sshMessage(std::string_view stderrBytes) {
    std::vector<std::string> lines;
    while (!stderrBytes.empty()) {
        const std::size_t end = stderrBytes.find('\n');
        std::string line = shownLine(stderrBytes.substr(0, end));
        if (!line.empty()) lines.push_back(std::move(line));
        stderrBytes.remove_prefix(end == std::string_view::npos ? stderrBytes.size() : end + 1);
    }
    std::string message;
    // The last lines are kept, since ssh gives its reason as it ends: of six lines the first two
    // are dropped, and lines[2] to lines[5] are shown.
    const std::size_t first = lines.size() > kMessageLines ? lines.size() - kMessageLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (!message.empty()) message += '\n';
        message += lines[i];
    }
    return message;
}

// The ssh process, the reader of its standard error, and its end.
struct SshLink::Child {
    pid_t pid = -1;
    UniqueFd exitFd;  // a pidfd: readable once the process has ended
    UniqueFd stderrRead;
    // A byte written here gets the reader out of poll when standard error stays open, as it does
    // while another process started by ssh still holds it.
    UniqueFd wakeRead, wakeWrite;
    std::thread reader;

    mutable Mutex mutex;
    std::condition_variable stderrEnded;
    std::string stderrTail GUARDED_BY(mutex);
    bool atEnd GUARDED_BY(mutex) = false;
    // Empty until reap() has found the end, then the wait status, or -1 when someone else has
    // taken it; waitpid's own values are not negative. It has no mutex because the reader thread
    // does not touch it.
    std::optional<int> status;

    ~Child() { end(); }

    void readStderr();
    // True once the process has ended (not yet reaped), or false at the deadline.
    bool waitForExit(Deadline deadline) const;
    void reap();
    // Waits for the end of the standard error, the deadline at most.
    void waitForLastWords(Deadline deadline) {
        MutexLock lock(mutex);
        lock.waitUntil(stderrEnded, deadline, [&]() REQUIRES(mutex) { return atEnd; });
    }
    std::string message() const {
        MutexLock lock(mutex);
        return sshMessage(stderrTail);
    }
    void end();
};

// Runs on the reader thread until standard error ends or fails, or the wake pipe is written to.
// The lock is taken for each piece and not across poll or read, so message() gets the text so far
// even while ssh is quiet.
void SshLink::Child::readStderr() {
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{stderrRead.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        const ssize_t n = ::read(stderrRead.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        MutexLock lock(mutex);
        stderrTail.append(buffer, static_cast<std::size_t>(n));
        // With 16,000 bytes kept and 4,096 new ones, the oldest 3,712 go and 16,384 stay.
        if (stderrTail.size() > kKeptStderr) {
            stderrTail.erase(0, stderrTail.size() - kKeptStderr);
        }
    }
    {
        // Every way out of the loop comes here; otherwise waitForLastWords would wait its whole
        // time for an output that is over.
        MutexLock lock(mutex);
        atEnd = true;
    }
    stderrEnded.notify_all();
}

// Looks at least once, so a deadline that is already past makes it a plain question, as end() uses
// it.
bool SshLink::Child::waitForExit(Deadline deadline) const {
    if (status) return true;
    for (;;) {
        if (exitFd.valid()) {
            // One poll lasts a minute at most, which keeps the milliseconds within an int, and the
            // loop goes on until the real deadline. A time already past becomes 0.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{exitFd.get(), POLLIN, 0};
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        } else {
            // No pidfd (a kernel before 5.3): looked at every few milliseconds.
            siginfo_t info{};
            // WNOWAIT leaves the ended process to reap(), which keeps its number taken. waitid
            // also returns 0 when nothing has ended, so si_pid, zeroed before the call, tells the
            // two apart.
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        if (Clock::now() >= deadline) return false;
    }
}

// Does not wait: call it after waitForExit has said true, or waitpid gives 0 and status stays
// empty. Once status is set a further call does nothing, as the number may be another process's by
// then.
void SshLink::Child::reap() {
    if (status || pid <= 0) return;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) status = raw;
    // Reaped by someone else (SIGCHLD ignored): it has ended all the same.
    if (r < 0 && errno == ECHILD) status = -1;
}

// May be called again: a reaped child is not signalled and a joined reader is not joined twice, so
// close() followed by the destructor does the work once.
void SshLink::Child::end() {
    if (pid > 0 && !status) {
        // Until it is reaped, the leader keeps the group's number from being reused, so the
        // group may be signalled, its leftovers (a ProxyCommand) included.
        if (!waitForExit(Clock::now())) {
            ::kill(-pid, SIGTERM);
            // The answer is not needed: SIGKILL follows either way, because the leader may be gone
            // while others of its group still run.
            waitForExit(Clock::now() + kTerminateGrace);
        }
        ::kill(-pid, SIGKILL);
        if (waitForExit(Clock::now() + kKilledReap)) reap();
    }
    if (reader.joinable()) {
        const char wake = 1;
        (void)!::write(wakeWrite.get(), &wake, 1);
        reader.join();
    }
}

namespace {

// child is null exactly when error is set. Members are destroyed from the last to the first, so a
// socket nobody took closes before the child is ended.
struct Spawned {
    std::unique_ptr<SshLink::Child> child;
    UniqueFd socket;  // our end of ssh's standard input and output
    std::string error;
};

// Each descriptor has an owner before the next step that may return, so a failure closes what was
// opened. pid is still -1 then, and the child's destructor has nothing to signal.
Spawned spawnSsh(const std::vector<std::string>& argv) {
    Spawned spawned;
    int pair[2];
    int err[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        spawned.error = std::string("no socket pair for ssh: ") + std::strerror(errno);
        return spawned;
    }
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        spawned.error = std::string("no pipe for ssh: ") + std::strerror(errno);
        return spawned;
    }
    auto child = std::make_unique<SshLink::Child>();
    child->stderrRead = UniqueFd(err[0]);
    UniqueFd stderrWrite(err[1]);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        spawned.error = std::string("no pipe for ssh: ") + std::strerror(errno);
        return spawned;
    }
    child->wakeRead = UniqueFd(wake[0]);
    child->wakeWrite = UniqueFd(wake[1]);

    SpawnSetup setup;
    if (!setup.ok()) {
        spawned.error = "ssh could not be started: no memory for its start";
        return spawned;
    }
    // One end serves as both input and output. The copies made by dup2 lose close-on-exec, so ssh
    // keeps these three while the originals close in it. Our own theirs and stderrWrite close on
    // return; without that, neither the connection nor the reader would see an end when ssh exits.
    posix_spawn_file_actions_adddup2(setup.actions(), theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(setup.actions(), theirs.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(setup.actions(), stderrWrite.get(), STDERR_FILENO);
    // A session of its own: no terminal to ask for a password on, no Ctrl+C of ours, and a
    // group that close() can end whole. It starts with every signal as the system has it.
    sigset_t none, all;
    // The empty mask and the default actions replace what ssh would inherit from us, such as a
    // blocked SIGTERM, which would make the first signal of end() useless.
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(setup.attr(), &none);
    posix_spawnattr_setsigdefault(setup.attr(), &all);
    posix_spawnattr_setflags(setup.attr(),
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv.front().c_str(), setup.actions(), setup.attr(),
                                  args.data(), environ);
    if (rc != 0) {
        spawned.error = argv.front() + " could not be started: " + std::strerror(rc);
        return spawned;
    }
    child->pid = pid;
    child->exitFd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    // The Child stays where it is on the heap when the unique_ptr moves, and end() joins the
    // thread before the Child goes, so the plain pointer stays valid for the reader.
    SshLink::Child* raw = child.get();
    child->reader = std::thread([raw] { raw->readStderr(); });
    spawned.child = std::move(child);
    spawned.socket = std::move(ours);
    return spawned;
}

// Why ssh ended before it did what it was for: its own words, or its exit status.
std::string endedMessage(SshLink::Child& child, const SshHost& host) {
    // One moment for both waits, so together they take about a second at most. ssh's own text is
    // preferred; a child that was killed by a signal, or whose status was lost, has no exit code
    // to show.
    const auto soon = Clock::now() + kLastWords;
    if (child.waitForExit(soon)) child.reap();
    child.waitForLastWords(soon);
    std::string message = child.message();
    if (!message.empty()) return message;
    if (child.status && *child.status >= 0 && WIFEXITED(*child.status)) {
        return "ssh to " + host.text() + " ended with exit status " +
               std::to_string(WEXITSTATUS(*child.status));
    }
    return "ssh to " + host.text() + " ended";
}

// The message of a wait that ran out, with what ssh has said meanwhile.
std::string lateMessage(const SshLink::Child& child, const std::string& what) {
    const std::string said = child.message();
    return said.empty() ? what : what + "\n" + said;
}

}  // namespace

SshLink::SshLink(std::unique_ptr<Child> child) : child_(std::move(child)) {}
SshLink::SshLink(SshLink&&) noexcept = default;
SshLink& SshLink::operator=(SshLink&& other) noexcept {
    if (this != &other) {
        close();
        child_ = std::move(other.child_);
    }
    return *this;
}
SshLink::~SshLink() {
    close();
}

void SshLink::close() {
    if (child_) child_->end();
}

std::string SshLink::lastWords() const {
    if (!child_) return {};
    child_->waitForLastWords(Clock::now() + kLastWords);
    return child_->message();
}

pid_t SshLink::pid() const {
    // Still the old number after the child was reaped, so it must not be signalled then.
    return child_ ? child_->pid : -1;
}

// The -1 that reap() sets for a lost status is no wait status, so it is held back from callers who
// would read it with WIFEXITED.
std::optional<int> SshLink::waitStatus() const {
    if (!child_ || !child_->status || *child_->status < 0) return std::nullopt;
    return child_->status;
}

SshLink::Opened SshLink::open(const SshOptions& options, const SshHost& host,
                              std::string_view runName, Deadline deadline, int cancelFd) {
    Opened opened;
    if (!isRemoteRunName(runName)) {
        opened.error = "\"" + sshMessage(runName) +
                       "\" is no run's name (letters, digits, \".\", \"_\" and \"-\", not "
                       "first)";
        return opened;
    }
    Spawned spawned = spawnSsh(sshArguments(options, host, {"bridge", std::string(runName)}));
    if (!spawned.child) {
        opened.error = spawned.error;
        return opened;
    }
    // Made before client, so a return on failure destroys client first: the connection closes,
    // then link ends ssh.
    SshLink link(std::move(spawned.child));
    ControlClient client(ControlConnection(std::move(spawned.socket), UniqueFd()));
    client.connection().cancelOn(cancelFd);
    ControlRequest hello;
    hello.kind = RequestKind::hello;
    const ControlClient::Answer answer = client.call(hello, deadline);
    switch (answer.kind) {
        case ControlClient::Answer::Kind::answered:
            break;
        case ControlClient::Answer::Kind::closed:
            // Only this case waits for ssh: the closed connection suggests that it is ending, so
            // its reason is worth up to a second. In the others it may still be running, and what
            // it has said so far must do.
            opened.error = endedMessage(*link.child_, host);
            return opened;
        case ControlClient::Answer::Kind::timedOut:
            opened.error = lateMessage(*link.child_, "the run " + std::string(runName) + " on " +
                                                         host.text() + " did not answer in time");
            return opened;
        case ControlClient::Answer::Kind::broken:
            opened.error = lateMessage(*link.child_, answer.error);
            return opened;
        case ControlClient::Answer::Kind::cancelled:
            opened.error = "connecting to " + host.text() + " was cancelled";
            return opened;
    }
    if (!answer.message.ok) {
        opened.error = answer.message.error.empty() ? answer.message.code : answer.message.error;
        return opened;
    }
    const auto info = helloFrom(answer.message.body);
    if (!info) {
        opened.error = "the run " + std::string(runName) + " on " + host.text() +
                       " answered hello with what is not the control protocol";
        return opened;
    }
    if (info->protocol != kControlProtocolVersion) {
        opened.error = "the run " + std::string(runName) + " on " + host.text() +
                       " speaks version " + std::to_string(info->protocol) +
                       " of the control protocol; this Corvane speaks version " +
                       std::to_string(kControlProtocolVersion);
        return opened;
    }
    opened.hello = *info;
    opened.connection.emplace(std::move(client.connection()));
    // The moved-from link holds no child, so its destructor leaves ssh running for the caller.
    opened.link.emplace(std::move(link));
    return opened;
}

RunList listRunsOverSsh(const SshOptions& options, const SshHost& host, Deadline deadline,
                        int cancelFd) {
    RunList list;
    Spawned spawned = spawnSsh(sshArguments(options, host, {"list", "--json"}));
    if (!spawned.child) {
        list.error = spawned.error;
        return list;
    }
    SshLink::Child& child = *spawned.child;
    ControlConnection connection(std::move(spawned.socket), UniqueFd());
    connection.cancelOn(cancelFd);
    connection.shutdownWrite();  // list reads nothing
    std::string text;
    for (;;) {
        std::string line;
        const ControlConnection::Read read = connection.readLine(line, deadline);
        if (read == ControlConnection::Read::line) {
            text += line;
            text += '\n';
            continue;
        }
        if (read == ControlConnection::Read::timedOut) {
            // A cancelled wait comes back as timedOut too, so cancelled() is asked before the
            // deadline is blamed.
            if (connection.cancelled()) {
                list.error = "listing the runs on " + host.text() + " was cancelled";
                return list;
            }
            list.error = lateMessage(child, host.text() + " did not list its runs in time");
            return list;
        }
        if (read == ControlConnection::Read::overlong) {
            list.error = host.text() + " listed a line longer than the protocol's limit";
            return list;
        }
        // Anything else ends the reading. That alone does not tell a full list from one cut short;
        // the exit status below does.
        break;
    }
    if (!child.waitForExit(std::min(deadline, Clock::now() + kLastWords))) {
        list.error = lateMessage(child, "ssh to " + host.text() + " did not end in time");
        return list;
    }
    child.reap();
    // Tested before the text is parsed: the lines of an ssh that failed midway could otherwise
    // pass as the whole list.
    if (!child.status || *child.status < 0 || !WIFEXITED(*child.status) ||
        WEXITSTATUS(*child.status) != 0) {
        list.error = endedMessage(child, host);
        return list;
    }
    list = runsFromListing(text);
    if (!list.error.empty()) list.error = host.text() + " answered: " + list.error;
    // runsFromListing accepts a name that begins with "-", but open() would refuse it, so such a
    // run is not offered.
    std::erase_if(list.runs, [](const ListedRun& run) { return !isRemoteRunName(run.name); });
    return list;
}

}  // namespace corvane
