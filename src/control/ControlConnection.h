// The client's end of the control protocol: a connection to a run's socket (or any pair of
// descriptors that carry the protocol, such as an ssh child's pipes), read and written a
// whole line at a time with deadlines, and a client that numbers its requests and waits
// for their answers. Blocking calls that always end by their deadline; one thread uses a
// connection at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueFd.h"
#include "control/ControlProtocol.h"

namespace corvane {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The process and user at the other end of a Unix socket (SO_PEERCRED), as they were when
// it connected; nothing for another kind of descriptor.
std::optional<PeerCredentials> peerCredentials(int fd);

// Splits what arrives into lines, refusing one longer than the limit before it is whole.
// Each byte is looked at once, however many pieces a long line comes in.
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t maxLine = kMaxControlLineBytes) : maxLine_(maxLine) {}

    void feed(std::string_view bytes) { pending_.append(bytes); }
    // The stream has ended: what follows the last line feed is a last line.
    void finish() { ended_ = true; }
    // The next whole line without its line feed, or nothing when none is whole yet.
    std::optional<std::string> next();
    // A line passed the limit: nothing more can be read from this stream.
    bool overlong() const { return overlong_; }
    std::size_t buffered() const { return pending_.size() - start_; }

  private:
    std::size_t maxLine_;
    std::string pending_;
    std::size_t start_ = 0;    // where the next line begins
    std::size_t scanned_ = 0;  // no line feed between start_ and here
    bool ended_ = false;
    bool overlong_ = false;
};

using Deadline = std::chrono::steady_clock::time_point;

class ControlConnection {
  public:
    enum class Failure : std::uint8_t {
        none,
        noRun,       // nothing listens there (no socket, or one that refuses connections)
        notAllowed,  // the socket belongs to another user's program
        other,       // any other reason; `message` says it
    };
    struct Opened;
    // Connects to the socket at path and checks that the program at the other end runs as
    // this process's user. cancelFd: as cancelOn, for the connecting and the connection.
    static Opened connectTo(const std::string& path, Deadline deadline, int cancelFd = -1);
    // The protocol over two descriptors (one may be both), owned from now on.
    ControlConnection(UniqueFd read, UniqueFd write);
    ControlConnection(ControlConnection&&) noexcept = default;
    ControlConnection& operator=(ControlConnection&&) noexcept = default;

    enum class Read : std::uint8_t { line, timedOut, closed, overlong, failed };
    // Reads the next line (without its line feed) into line.
    Read readLine(std::string& line, Deadline deadline);
    // Writes the whole line; false when the deadline passed or the other end is gone.
    bool writeLine(std::string_view line, Deadline deadline);
    // Every wait of readLine and writeLine ends as at its deadline once fd is readable (an
    // eventfd that stays set, not owned): a thread that must end can cut them short. -1: none.
    void cancelOn(int fd) { cancel_ = fd; }
    // The cancel descriptor is readable.
    bool cancelled() const;
    // Ends what this end writes; reading goes on.
    void shutdownWrite();

    int readFd() const { return read_.get(); }
    int writeFd() const { return write_.valid() ? write_.get() : read_.get(); }
    // One read of what the descriptor holds (for a caller that polls readFd() itself);
    // every whole line goes into lines. line: it goes on; closed: the other end is gone
    // and lines holds the last of what it sent.
    Read readAvailable(std::vector<std::string>& lines);

  private:
    UniqueFd read_;
    UniqueFd write_;  // invalid when read_ carries both directions
    LineSplitter lines_{kMaxRunLineBytes};
    std::unique_ptr<char[]> readBuffer_;  // readAvailable's
    bool closed_ = false;
    int cancel_ = -1;
};

struct ControlConnection::Opened {
    std::optional<ControlConnection> connection;
    Failure failure = Failure::none;
    std::string message;
};

// Sends requests with ids of its own and waits for each answer; events that arrive in
// between are handed to onEvent.
class ControlClient {
  public:
    explicit ControlClient(ControlConnection connection) : connection_(std::move(connection)) {}

    struct Answer {
        enum class Kind : std::uint8_t {
            answered,  // message holds the answer
            timedOut,
            closed,     // the run closed the connection before answering
            broken,     // the run sent what is not the protocol; error says what
            cancelled,  // the connection's cancel descriptor ended the wait
        };
        Kind kind = Kind::answered;
        ControlMessage message;
        std::string error;
    };
    // The request's id is replaced by the client's next one.
    Answer call(ControlRequest request, Deadline deadline,
                const std::function<void(const ControlMessage&)>& onEvent = {});

    ControlConnection& connection() { return connection_; }

  private:
    ControlConnection connection_;
    long long nextId_ = 1;
};

}  // namespace corvane
