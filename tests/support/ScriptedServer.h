// A game server process for tests of the supervision loop: it records every console line
// with the clock's time, answers "status" from a script, and ends when told to, all in
// the test's (virtual) time and on the calling thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "process/ServerProcess.h"

namespace corvane::test {

class ScriptedServer final : public ServerProcess {
  public:
    explicit ScriptedServer(Clock& clock) : clock_(clock) {}

    // Set before the launch. The answer to the n-th "status" (from 0), nothing for none.
    std::function<std::optional<std::string>(int n)> statusAnswer;
    // How many seconds after the n-th "status" its answer is written; without it, at once.
    // A late answer is written at the first "are you running?" when its time has come.
    std::function<double(int n)> answerDelay;
    // Called at each "are you running?" with the seconds since the start: the loop asks
    // once per tick, so a test can act at a chosen time on the loop's own thread.
    std::function<void(double seconds)> onTick;
    // Called with each line once it is recorded, on the writer's thread with no lock held:
    // a test can change the run between two lines the program sends together.
    std::function<void(const std::string& line)> onLine;
    bool startFails = false;
    double endAfter = 1e9;  // seconds after the start at which the process ends by itself
    int quitsIgnored = 0;   // "quit" lines it takes no notice of before it obeys
    bool ignoresSigterm = false;
    // It tells its end, as a real child process does where the system has pidfds, so the
    // loop may sleep through the seconds at which nothing is due. Told when it obeys "quit"
    // or a signal; its end at endAfter the loop finds at its next tick.
    bool tellsEnd = false;

    struct Signal {
        double at;  // seconds after the start
        int signal;
    };
    std::vector<Signal> signals() const;  // those signalGroup delivered, 0 included

    struct Line {
        double at;  // seconds after the start
        std::string text;
    };
    std::vector<Line> lines() const;
    // The lines that begin with prefix.
    std::vector<Line> linesStarting(std::string_view prefix) const;
    double secondsSinceStart() const;
    // Output as the server writes it, now, on the calling thread.
    void print(std::string_view text);

    void setOutputHandler(OutputHandler handler) override;
    bool start() override;
    std::string startFailure() const override;
    bool isRunning() override;
    WriteStatus write(std::string_view bytes, std::chrono::milliseconds timeout) override;
    void stopReading() override;
    void setEndHandler(std::function<void()> ended) override;
    bool tellsItsEnd() const override;
    void terminate() override;
    bool signalGroup(int signal) override;

    // A status answer in the server's fixed columns: one line per player (slot, score,
    // name, address), then the empty line.
    struct Player {
        int slot;
        int score;
        std::string name;
        std::string address;  // empty for a bot
    };
    static std::string statusText(const std::string& map, const std::vector<Player>& players);

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    OutputHandler handler_;
    std::function<void()> endHandler_;
    TimePoint start_{};
    bool started_ = false;
    bool ended_ = false;
    bool reading_ = true;
    int statuses_ = 0;
    int quits_ = 0;
    std::vector<Line> lines_;
    std::vector<Signal> signals_;
    struct Late {
        double at;  // seconds after the start
        std::string text;
    };
    std::vector<Late> late_;  // answers not written yet, in the order of their times

    void ended();  // without mutex_: tells the end handler
};

}  // namespace corvane::test
