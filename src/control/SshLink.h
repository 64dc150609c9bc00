// The system's OpenSSH client as the way to a headless run on another machine: Corvane adds
// no network protocol of its own, and authentication and encryption are ssh's, with the
// keys and agents the user already has. ssh runs as
//
//     ssh [-F FILE] -o BatchMode=yes -T [-p PORT] -- [USER@]HOST corvane-headless bridge NAME
//
// and the control protocol goes over its standard input and output. Nothing typed reaches
// the remote command but NAME, which holds only the characters of a socket name; HOST never
// begins with "-", and no shell runs on this side.
//
// Threads: parseSshHost, sshArguments and sshMessage are pure (any thread). open,
// listRunsOverSsh and close block with a deadline: a worker thread, never the desktop's
// main thread. lastWords blocks a second at most: the connection's thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlConnection.h"
#include "control/ControlProtocol.h"
#include "control/RunListing.h"

namespace corvane {

struct SshHost {
    std::string user;  // empty: ssh's default
    std::string host;  // a name or an address; an IPv6 address without its brackets
    int port = 0;      // 0: ssh's default
    // "[USER@]HOST[:PORT]" as it would be typed, an IPv6 address in brackets.
    std::string text() const;
    bool operator==(const SshHost&) const = default;
};

// Reads "[USER@]HOST[:PORT]", "[ADDRESS]:PORT" or a bare IPv6 address. Spaces around the
// whole are dropped. Refuses, with a one-line reason: no host, a user or host that begins
// with "-", whitespace or control characters inside, a character no host name or user name
// has (a host is letters, digits, ".", "_" and "-", or an address), a port outside 1-65535.
struct SshHostParse {
    std::optional<SshHost> host;
    std::string error;
};
SshHostParse parseSshHost(std::string_view text);

// The ssh of this machine: the program (found on PATH unless it holds a "/") and an
// optional configuration file given to it with -F.
struct SshOptions {
    std::string program = "ssh";
    std::string configFile;
    // CORVANE_SSH (the program) and CORVANE_SSH_CONFIG (the file), where set and not empty.
    static SshOptions fromEnvironment();
};

// argv: program [-F FILE] -o BatchMode=yes -T [-p PORT] -- [USER@]HOST corvane-headless ARGS...
// BatchMode makes a password prompt or an unknown host key fail with ssh's message instead
// of waiting for someone to type; -T keeps a terminal (which would echo and translate the
// lines) off the host even where the user's configuration asks for one.
std::vector<std::string> sshArguments(const SshOptions& options, const SshHost& host,
                                      const std::vector<std::string>& remoteArgs);

// What ssh wrote on its standard error, as a message for an alert: its last few lines,
// trimmed, with every control character taken out (a remote host chooses these bytes).
std::string sshMessage(std::string_view stderrBytes);

// A run's name that may go into the remote command: a socket name (letters, digits, ".",
// "_" and "-") that does not begin with "-", which the remote program would read as an
// option.
bool isRemoteRunName(std::string_view name);

// One ssh child running `corvane-headless bridge NAME` on the host. Its standard input and
// output are one end of a Unix socket pair, handed out as a ControlConnection: a write
// after ssh has gone fails with EPIPE, never a SIGPIPE. ssh runs in a session (and process
// group) of its own, without a terminal, so no key typed in ours reaches it and it can ask
// nobody for a password. Its standard error is kept (the last 16 KiB) by a reader thread.
//
// Move-only. The destructor, or close(), ends the child: SIGTERM to its group, SIGKILL after
// 2 s, reaped; close takes about 2 s at most (a little more when SIGKILL was needed). Close
// the connection first, so that ssh ends the remote bridge in order.
class SshLink {
  public:
    struct Opened;
    // NAME must pass isRemoteRunName. Starts ssh, sends hello through it and waits (until the
    // deadline) for the answer, which Opened::hello holds; the connection is then the
    // caller's, to use with a ControlClient of its own (its ids may start again at 1).
    // When ssh ends first (a password asked, an unknown host key, no corvane-headless, no
    // run of NAME there), error is ssh's own message: the last lines of its standard error.
    // cancelFd (an eventfd, or -1): once readable, the wait ends at once, ssh is ended and
    // reaped, and the connection keeps it (ControlConnection::cancelOn).
    static Opened open(const SshOptions& options, const SshHost& host, std::string_view runName,
                       Deadline deadline, int cancelFd = -1);

    SshLink(SshLink&&) noexcept;
    SshLink& operator=(SshLink&&) noexcept;
    ~SshLink();

    void close();
    // What ssh wrote on its standard error, as sshMessage gives it, for the message of a
    // lost connection: it waits for the end of that output, a second at most, since ssh
    // says why as it ends. Blocks: the connection's thread.
    std::string lastWords() const;
    pid_t pid() const;
    // ssh's wait status (as waitpid gives it) once close() has reaped it.
    std::optional<int> waitStatus() const;

    struct Child;

  private:
    explicit SshLink(std::unique_ptr<Child> child);
    std::unique_ptr<Child> child_;
};

struct SshLink::Opened {
    std::optional<SshLink> link;
    std::optional<ControlConnection> connection;
    HelloInfo hello;    // the run's answer to hello: its document and phase
    std::string error;  // empty when link and connection are there
};

// `corvane-headless list --json` on the host, read until ssh ends or the deadline passes.
// error is ssh's message when it failed (its exit status was not 0).
// cancelFd as open's: ssh is ended and error says the listing was cancelled.
RunList listRunsOverSsh(const SshOptions& options, const SshHost& host, Deadline deadline,
                        int cancelFd = -1);

}  // namespace corvane
