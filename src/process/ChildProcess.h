// A child process with a pipe on its standard input and one for both its standard output
// and its standard error, in a process group of its own. Its output is read on a thread of its own
// and handed to the main thread in chunks through a bounded buffer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Mutex.h"
#include "common/UniqueFd.h"
#include "process/ServerProcess.h"

namespace corvane {

struct ChildSpec {
    std::string launchPath;
    std::string workingDirectory;
    std::vector<std::string> arguments;  // argv[1..]; argv[0] is the launch path
};

class ChildProcess final : public ServerProcess {
  public:
    using PostToMain = std::function<void(std::function<void()>)>;

    struct Limits {
        std::size_t bufferBytes = 64 * 1024;             // output waiting for the main thread
        std::chrono::milliseconds terminateGrace{2000};  // SIGTERM to SIGKILL
    };

    ChildProcess(ChildSpec what, PostToMain post);
    ChildProcess(ChildSpec what, PostToMain post, Limits limits);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends the process (SIGTERM, then SIGKILL after the grace time), reaps it and stops
    // the reader: no zombie is left and nothing waits without bound.
    ~ChildProcess() override;
    // The destructor, terminate() and endGroupAndReap() wait (the grace time at most) and
    // belong off the main thread while the server runs; the rest answers at once.

    // Called on the main thread with each chunk of output, until stopReading().
    void setOutputHandler(OutputHandler handler) override;

    // Makes the pipes, starts the process and the reader. False when it could not start
    // (an executable the system refuses included); startFailure() then says why.
    bool start() override;
    std::string startFailure() const override;
    bool isRunning() override;
    std::optional<int> exitStatus() override;
    pid_t pid() const;

    // Writes all bytes to the process's input, giving up after timeout. A process that
    // has ended gives `failed`, never a SIGPIPE.
    WriteStatus write(std::string_view bytes, std::chrono::milliseconds timeout) override;

    // Closes the process's input: it reads the end of its input.
    void closeInput();

    // No more chunks reach the handler; output still arriving is read and dropped.
    void stopReading() override;

    // The reader watches for the process's end too (through a pidfd, where the system
    // has them) and calls the handler when it comes.
    void setEndHandler(std::function<void()> ended) override;
    bool tellsItsEnd() const override;

    // Ends the process group as the destructor does.
    void terminate() override;
    // Once the process has ended (seen, not yet reaped, so its group's number stays its
    // own): SIGTERM to what is left of its group, SIGKILL after the grace time, then the
    // process is reaped. Nothing while it runs.
    void endGroupAndReap() override;
    bool signalGroup(int signal) override;

    // Output read but not yet handed over; never much more than Limits::bufferBytes.
    std::size_t bufferedBytes() const;

    struct Delivery;  // the buffer shared with posted hand-overs

  private:
    void readLoop();
    // Under processMutex_: true when the process has ended (its status is then known); it
    // stays unreaped until reapEnded().
    bool ended() REQUIRES(processMutex_);
    void reapEnded() REQUIRES(processMutex_);
    bool signalUnreaped(int signal) REQUIRES(processMutex_);
    // Another process, not a zombie, is in the group the process leads.
    bool othersInGroup() const EXCLUDES(processMutex_);
    void endGroupAndReap(bool endLeader);

    ChildSpec spec_;
    PostToMain post_;
    Limits limits_;
    std::shared_ptr<Delivery> delivery_;
    UniqueFd toChild_, fromChild_, wakeRead_, wakeWrite_;
    UniqueFd pidFd_;                    // readable once the process has ended
    std::function<void()> endHandler_;  // set before start, then only read by the reader
    std::thread reader_;
    mutable Mutex processMutex_;
    // Held across a write, which is the one wait under a lock here: it keeps each line
    // whole on the pipe, only other writers wait for it, and each write ends by its time-out.
    Mutex writeMutex_;
    std::string startFailure_;
    pid_t pid_ GUARDED_BY(processMutex_) = -1;
    bool reaped_ GUARDED_BY(processMutex_) = false;
    std::optional<int> status_ GUARDED_BY(processMutex_);
};

}  // namespace corvane
