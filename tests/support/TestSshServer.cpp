/*
 * Runs an sshd of its own on a loopback port and writes the ssh client configurations that reach
 * it. The constructor first prepares the keys, the forced command and, where root needs it, a
 * folder to serve as /run; it starts the daemon only if that succeeded, and a failure leaves its
 * reason in why_. The client files are written once the log shows sshd listening, since they need
 * the port finally chosen. A pid_ above zero marks a child still to be reaped, which is what stop
 * goes by.
 */
#include "TestSshServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::test {

namespace {

using namespace std::chrono_literals;

// Absolute, because sshd runs itself again for its sessions and refuses to start under a relative
// name.
constexpr const char* kSshd = "/usr/sbin/sshd";

// A port nobody listens on now; sshd may still lose it to another program, and is then
// started again on another.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // The port in the zeroed address stays 0, which makes bind pick an unused one; getsockname
    // then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Still 0 if bind or getsockname fails, which start takes as having no port.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Runs a program to its end with its output in the file; its exit status, or -1.
int runToEnd(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so standard output is already the file when
    // it is copied to standard error.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        ::posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait. Without the retry the child would stay unreaped, and the
    // untouched status 0 would read as success.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A single-quoted word for sh, for the test's own paths.
std::string quoted(const std::string& text) {
    // A quote cannot stand inside single quotes, so each one closes the word, adds an escaped
    // quote and opens the word again: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Joins the last count non-empty lines with slashes, so the tail of a log fits in a one-line
// reason: of five lines, a count of 3 gives the third to the fifth.
std::string lastLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a line feed makes find return npos; min turns that into the text's
        // size, so the piece is still taken and the loop ends.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::string last;
    // The sizes are unsigned, so the comparison comes first: with 2 lines and a count of 3 the
    // subtraction would wrap round instead of starting at 0.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        last += (last.empty() ? "" : " / ") + lines[i];
    }
    return last;
}

}  // namespace

TestSshServer::TestSshServer(const std::string& binFolder, const std::string& runtimeFolder) {
    if (prepare(binFolder, runtimeFolder)) start();
}

TestSshServer::~TestSshServer() {
    // A destructor's body runs before the members are destroyed, so the daemon has been stopped
    // before dir_ goes.
    stop();
}

std::string TestSshServer::address() const {
    return user_ + "@127.0.0.1:" + std::to_string(port_);
}

std::string TestSshServer::log() const {
    return readFile(dir_.file("sshd.log"));
}

bool TestSshServer::prepare(const std::string& binFolder, const std::string& runtimeFolder) {
    if (::access(kSshd, X_OK) != 0) {
        why_ = std::string("there is no OpenSSH server here (") + kSshd +
               "; scripts/setup installs openssh-server)";
        return false;
    }
    const passwd* me = ::getpwuid(::geteuid());
    if (!me) {
        why_ = "this process's user has no name";
        return false;
    }
    // Name and shell are copied out at once, because getpwuid may return static storage that the
    // getpwnam call further down overwrites.
    user_ = me->pw_name;
    // An empty shell field in the password database means /bin/sh.
    const std::string shell = me->pw_shell && *me->pw_shell ? me->pw_shell : "/bin/sh";
    // Checked before anything is started: with such a shell sshd would still listen, and only the
    // sessions would fail, with a far less clear reason.
    if (shell.ends_with("/nologin") || shell.ends_with("/false") ||
        ::access(shell.c_str(), X_OK) != 0) {
        why_ =
            "sshd runs every command through the login shell of " + user_ + ", which is " + shell;
        return false;
    }

    struct stat st {};
    if (::geteuid() == 0 && ::stat("/run/sshd", &st) != 0) {
        // sshd as root wants its privilege separation folder, which only the system's
        // service makes; this one gets a /run of its own instead.
        if (dir_.path().starts_with("/run/")) {
            // Mounting over /run would hide the temporary folder from sshd, and with it the
            // configuration and the keys.
            why_ = "sshd runs as root without /run/sshd, and the temporary folder is in /run";
            return false;
        }
        if (!::getpwnam("sshd")) {
            why_ = "sshd runs as root and there is no privilege separation user sshd";
            return false;
        }
        // Only noted here. The mount itself is made in the forked child, where this run folder
        // appears as /run and its sshd subfolder as /run/sshd.
        ownRun_ = true;
        ::mkdir(dir_.file("run").c_str(), 0755);
        ::mkdir(dir_.file("run/sshd").c_str(), 0755);
    }

    const std::string keygenLog = dir_.file("ssh-keygen.log");
    // host_key identifies the server and client_key is the one key put in authorized_keys.
    // other_key is a valid key that is not authorized, for the client that has to be refused.
    for (const char* key : {"host_key", "client_key", "other_key"}) {
        const int status = runToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C",
                                     "corvane-test", "-f", dir_.file(key)},
                                    keygenLog);
        if (status != 0) {
            why_ = status < 0 ? "ssh-keygen could not be run"
                              : "ssh-keygen failed: " + lastLines(readFile(keygenLog), 3);
            return false;
        }
    }
    writeFile(dir_.file("authorized_keys"), readFile(dir_.file("client_key.pub")));

    // Every session: the build's programs first, the test's runtime folder, and the
    // command the client asked for (test-only: a real host has corvane-headless installed).
    const std::string remote = dir_.file("remote-command");
    // With ForceCommand sshd runs this script and passes the client's own command in
    // SSH_ORIGINAL_COMMAND. The two folders are quoted for sh, while $PATH stays outside the
    // quotes so that it expands when the session runs.
    writeFile(remote,
              "#!/bin/sh\n"
              "PATH=" +
                  quoted(binFolder) +
                  ":$PATH\n"
                  "XDG_RUNTIME_DIR=" +
                  quoted(runtimeFolder) +
                  "\n"
                  "export PATH XDG_RUNTIME_DIR\n"
                  "exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n");
    ::chmod(remote.c_str(), 0755);
    writeFile(dir_.file("unknown_hosts"), "");
    return true;
}

bool TestSshServer::start() {
    const std::string log = dir_.file("sshd.log");
    const std::string config = dir_.file("sshd_config");
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freePort();
        if (port_ == 0) {
            why_ = "no free port on 127.0.0.1";
            return false;
        }
        // Written anew for each attempt, since it holds the port. StrictModes no keeps sshd from
        // rejecting authorized_keys over the ownership or modes of the folders above it, and
        // prohibit-password still admits root with a key when the tests run as root.
        writeFile(config, "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\n" + "HostKey " +
                              dir_.file("host_key") + "\n" + "AuthorizedKeysFile " +
                              dir_.file("authorized_keys") + "\n" + "AllowUsers " + user_ + "\n" +
                              "ForceCommand " + dir_.file("remote-command") + "\n" +
                              "PidFile none\n"
                              "UsePAM no\n"
                              "StrictModes no\n"
                              "PubkeyAuthentication yes\n"
                              "AuthenticationMethods publickey\n"
                              "PasswordAuthentication no\n"
                              "KbdInteractiveAuthentication no\n"
                              "PermitRootLogin prohibit-password\n"
                              "PermitTTY no\n"
                              "X11Forwarding no\n"
                              "AllowTcpForwarding no\n"
                              "AllowAgentForwarding no\n"
                              "PrintMotd no\n"
                              "PrintLastLog no\n"
                              "UseDNS no\n"
                              "LogLevel VERBOSE\n");
        writeFile(log, "");

        // Everything the child needs, made before fork: after it only system calls run.
        const std::vector<std::string> argv{kSshd, "-D", "-e", "-f", config};
        // These pointers lead into argv's strings, so argv must stay alive and unchanged until the
        // child has called execve.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::string runFolder = dir_.file("run");
        // There is no O_CREAT, so the log must have been written first. Both descriptors close on
        // exec, but their dup2 copies do not, which leaves sshd with the standard streams alone.
        const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (logFd < 0 || nullFd < 0) {
            why_ = "the log of sshd cannot be opened";
            return false;
        }
        // The child writes these to the log, so they turn up in why_ when start quotes its last
        // lines. sizeof less 1 leaves out the terminating zero.
        static const char kNoNamespace[] = "no mount namespace for sshd's own /run\n";
        static const char kNoBind[] = "sshd's own /run cannot be mounted\n";
        static const char kNoExec[] = "/usr/sbin/sshd could not be run\n";
        const bool ownRun = ownRun_;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(nullFd, STDIN_FILENO);
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
            if (ownRun) {
                // A mount namespace of its own keeps the changed /run out of sight of the test and
                // the rest of the system. It takes privilege, and ownRun is set only when the
                // effective user is root.
                if (::unshare(CLONE_NEWNS) != 0) {
                    (void)!::write(STDERR_FILENO, kNoNamespace, sizeof kNoNamespace - 1);
                    ::_exit(126);
                }
                // Private first, so the bind below reaches no other namespace.
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount(runFolder.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0) {
                    (void)!::write(STDERR_FILENO, kNoBind, sizeof kNoBind - 1);
                    ::_exit(126);
                }
            }
            // Blocked and ignored signals survive execve, so the mask is cleared and the defaults
            // restored. Otherwise a SIGTERM blocked in the test process could be inherited and
            // hold up stop until it resorts to SIGKILL.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
                ::sigaction(s, &standard, nullptr);
            }
            ::execve(kSshd, args.data(), environ);
            (void)!::write(STDERR_FILENO, kNoExec, sizeof kNoExec - 1);
            ::_exit(127);
        }
        ::close(logFd);
        ::close(nullFd);
        if (pid < 0) {
            why_ = std::string("fork failed: ") + std::strerror(errno);
            return false;
        }
        // The -D option keeps sshd in the foreground, so this is the daemon's own process, which
        // can be waited for and signalled directly.
        pid_ = pid;

        // Readiness is read from sshd's log, so no trial connection is needed. The port is part of
        // the text searched for.
        const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (readFile(log).find(listening) != std::string::npos) {
                writeClientConfigs();
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended = true;
                // The child is reaped by now and the system may reuse its number, so stop must not
                // signal it.
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Read again after the loop, so that the last lines of a child that has just ended are
        // included.
        const std::string said = readFile(log);
        if (!ended) {
            stop();
            why_ = "sshd did not listen within 20 s: " + lastLines(said, 3);
            return false;
        }
        // Losing the port between freePort and sshd's own bind is the one failure that leads to
        // another attempt; the others return at once.
        if (said.find("Address already in use") == std::string::npos) {
            why_ = "sshd could not start: " + lastLines(said, 3);
            return false;
        }
    }
    why_ = "sshd found no free port in three tries";
    return false;
}

void TestSshServer::writeClientConfigs() {
    const std::string hostKey = readFile(dir_.file("host_key.pub"));
    writeFile(dir_.file("known_hosts"), "[127.0.0.1]:" + std::to_string(port_) + " " + hostKey);
    // The settings shut out what the user's own ssh setup could add: agent keys, the global known
    // hosts and shared connections. Whether a client gets in then depends on the two files given
    // here, and strict checking makes an unknown host an error instead of a question.
    const auto config = [&](const std::string& key, const std::string& knownHosts) {
        return "Host *\n"
               "  User " +
               user_ +
               "\n"
               "  Port " +
               std::to_string(port_) +
               "\n"
               "  IdentityFile " +
               dir_.file(key) +
               "\n"
               "  IdentitiesOnly yes\n"
               "  IdentityAgent none\n"
               "  PreferredAuthentications publickey\n"
               "  UserKnownHostsFile " +
               dir_.file(knownHosts) +
               "\n"
               "  GlobalKnownHostsFile /dev/null\n"
               "  StrictHostKeyChecking yes\n"
               "  UpdateHostKeys no\n"
               "  CheckHostIP no\n"
               "  ControlMaster no\n"
               "  ControlPath none\n"
               "  ConnectTimeout 20\n";
    };
    clientConfig_ = dir_.file("ssh_config");
    writeFile(clientConfig_, config("client_key", "known_hosts"));
    // The host key goes into known_hosts alone, so a client with this configuration gives up at
    // the host check, before it offers its key, although that key is authorized.
    unknownHostConfig_ = dir_.file("ssh_config_unknown_host");
    writeFile(unknownHostConfig_, config("client_key", "unknown_hosts"));
    // The host is known here, so the client gets as far as authentication and is turned away
    // because other_key is not in authorized_keys.
    unauthorizedKeyConfig_ = dir_.file("ssh_config_unauthorized_key");
    writeFile(unauthorizedKeyConfig_, config("other_key", "known_hosts"));
}

void TestSshServer::stop() {
    // Besides letting the destructor run after a failed start, this guards kill: a pid of 0 would
    // signal the test's own process group, and -1 every process it may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // With WNOHANG, 0 means that the child still runs; its pid, once reaped, or an error ends the
    // loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or ignored, so a blocking wait is enough here; it is
            // repeated after an interruption so that no zombie stays behind.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

}  // namespace corvane::test
