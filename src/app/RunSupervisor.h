// The supervision of a run, on a thread of its own: the launch's pause and the process
// start, the loop with its polls, auto-kick, announcements, server messages and sign-on
// renewals, the escalation after "quit", and the shutdown sequence.
//
// Threads: claim, release, start, stop and endQuitGrace are called on the main thread
// (endQuitGrace from any); the loop and everything it calls run on the supervision
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/LocalRun.h"
#include "app/RunControls.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "common/ThreadCheck.h"
#include "console/ConsoleChannel.h"
#include "model/Controls.h"
#include "process/ServerProcess.h"
#include "process/StopEscalation.h"
#include "server/LiveActions.h"
#include "server/ServerSession.h"
#include "settings/ServerSettings.h"
#include "status/StatusParse.h"

namespace corvane {

// What the rest of the program lends a run, set before the launch. The sign-on and
// sign-off run only when both showInCorvaneServerList and isOnlineServer are on. The
// ban-list fold-back runs on the main thread at shutdown when a ban was made during the run.
struct SupervisionHooks {
    std::function<void()> corvaneServerSignOn;
    std::function<void()> corvaneServerSignOff;
    std::function<void()> getBanlistFromBanlistString;
    // The grace period, in seconds, that a server gets from the first "quit" before it is
    // stopped with signals; read at the first "quit". 60 s without one.
    std::function<int()> serverStopTimeout;
    // Told on the supervision thread, with no lock held: when the run's server was found
    // running, and when the run has ended (the shutdown sequence is complete).
    std::function<void()> serverFoundRunning;
    std::function<void()> runEnded;
};

// The sign-on and sign-off are wanted.
bool signOnWanted(const ServerSettings& settings);

// The management status once polls in a row have had no listing.
std::string unansweredPollsNotice(int polls);

class RunSupervisor {
  public:
    RunSupervisor(Controls& controls, Platform& platform, Clock& clock, ServerSettings& settings,
                  ServerSession& session, ConsoleChannel& console, LiveActions& live, LocalRun& run,
                  RunControls& runControls, const SupervisionHooks& hooks);
    RunSupervisor(const RunSupervisor&) = delete;
    RunSupervisor& operator=(const RunSupervisor&) = delete;
    // Stops a run still going (its process is ended) and waits for its thread.
    ~RunSupervisor();

    // From the launch's start to the very end of the shutdown sequence.
    bool runInProgress() const { return runInProgress_; }
    // The launch takes the run before anything else: false while one is in progress. A
    // launch that fails before a process exists gives it back with release().
    bool claim();
    void release() { runInProgress_ = false; }
    // The program is ending (stop() was called). Any thread.
    bool abandoned() const { return abandon_; }
    // Supervises the process given, on a new thread; the previous run's has ended.
    void start(std::shared_ptr<ServerProcess> task);
    // The program is ending: the process is ended, waits are skipped, the thread joined.
    void stop();
    // Ends the grace period of a server that was asked to quit: it is stopped at the next
    // tick. Any thread.
    void endQuitGrace() { quitGraceEnded_ = true; }

  private:
    void runThread(ServerProcess& task);
    void superviseRunningServer(ServerProcess& task);
    struct Loop;
    void sleepToNextTick(const Loop& loop);
    TimePoint nextDue(const Loop& loop, TimePoint now) const;
    void step(ServerProcess& task, Loop& loop);
    void quittingTick(ServerProcess& task, std::optional<StopEscalation>& escalation);
    // Sends "status"; its answer is looked for in the output from then on.
    void pollStep();
    // Takes what has arrived of the awaited answer: the status line, and once the listing
    // is whole the table, the auto-kick and the announcements. At a poll the status line
    // is set even when nothing has arrived yet.
    void answerStep(bool atPoll);
    void showServerStatus(const StatusReading& reading);
    void showListing(const StatusAnswer& answer);
    void shutdownSequence();
    void runOnMainAndWait(const std::function<void()>& fn);
    void talk(const std::string& line, const char* detail);

    Controls& controls_;
    Platform& platform_;
    Clock& clock_;
    ServerSettings& settings_;
    ServerSession& session_;
    ConsoleChannel& console_;
    LiveActions& live_;
    LocalRun& run_;
    RunControls& runControls_;
    const SupervisionHooks& hooks_;
    ThreadAffinity loopThread_;  // the supervision thread of the current run
    std::atomic<bool> runInProgress_{false};
    std::atomic<bool> abandon_{false};  // the program is ending: no waits, not for main either
    std::atomic<bool> quitGraceEnded_{false};  // the grace after "quit" was ended early
    // Supervision thread: a "status" was sent and its listing has not come; the polls in
    // a row that had none.
    bool awaitingAnswer_ = false;
    int unansweredPolls_ = 0;
    std::thread thread_;
};

}  // namespace corvane
