// What the supervision side needs of the game server's process: start it, ask whether it
// runs, write its input, take its output. ChildProcess is the real one; tests give fakes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class WriteStatus { written, timedOut, failed };

class ServerProcess {
  public:
    using OutputHandler = std::function<void(std::string_view chunk)>;

    virtual ~ServerProcess() = default;

    // Called on the main thread with each chunk of output, until stopReading().
    virtual void setOutputHandler(OutputHandler handler) = 0;
    // False when the process could not start; startFailure() then says why.
    virtual bool start() = 0;
    virtual std::string startFailure() const = 0;
    // False once the process has ended, reaped or not.
    virtual bool isRunning() = 0;
    // The status waitpid gives, once the process has ended; nothing while it runs, or where
    // the process cannot tell.
    virtual std::optional<int> exitStatus() { return std::nullopt; }
    // All bytes to the process's input, giving up after timeout. The bytes of one call
    // reach the process whole, never mixed with those of another thread's call.
    virtual WriteStatus write(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
    // No more chunks reach the handler.
    virtual void stopReading() = 0;
    // Set before start(): called once, on any thread and with no lock held, when the process
    // has ended (it may not be reaped yet), so that its supervisor need not ask every second.
    virtual void setEndHandler(std::function<void()> ended) { (void)ended; }
    // After start(): the end handler will be called. Otherwise only isRunning() tells.
    virtual bool tellsItsEnd() const { return false; }
    // Ends the process; it is reaped.
    virtual void terminate() = 0;
    // Once the process has ended: ends what is left of its process group (a child it forked)
    // and reaps it. Waits up to a grace time; the supervision thread calls it.
    virtual void endGroupAndReap() {}
    // Sends signal to the process's group (0 only asks whether the group is there), and
    // only while the process has not been reaped (ended or not). True when the group was found.
    virtual bool signalGroup(int signal) = 0;
};

}  // namespace corvane
