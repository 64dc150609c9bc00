// A headless run's control socket: the one object a run owns to be administered by
// `corvane-headless ctl`, `attach` and `bridge` clients. Lines from clients are read on the
// listener's thread, decoded there, and carried out through the run API on the main thread;
// answers, the console and the run's changes go back to the clients from the listener's
// thread, so no client ever holds up the run.
//
// The hookup, on the run's main thread:
//
//     ControlServer control(runApi, {.socketPath = plan.path, .name = plan.name,
//                                    .documentPath = document,
//                                    .postToMain = [&](auto fn) { loop.post(fn); },
//                                    .report = [&](const std::string& l) { report(l); }});
//     if (auto refused = control.start()) { report(*refused); return exitNoRun; }
//     … the run, its restarts included: the socket stays until stop() …
//     control.stop();  // before the run API goes away; answers the quits that wait
//
// Threads: construction, start, stop and destruction on the main thread; the console sink
// may be told on any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Mutex.h"
#include "control/ConsoleBacklog.h"
#include "frontends/headless/control-server/ControlDispatcher.h"
#include "frontends/headless/control-server/ControlListener.h"
#include "run/RunApi.h"

namespace corvane::headless {

class ControlServer final : private ConsoleSink {
  public:
    struct Options {
        std::string socketPath;
        std::string name;  // the run's name, for the refusal of a second run
        std::string documentPath;
        // Runs a function on the main thread later; from the listener's thread.
        std::function<void(std::function<void()>)> postToMain;
        // One line for standard error (the record of every command); main thread.
        std::function<void(const std::string&)> report;
        // Told when a client's quit was taken, so the run counts its end as asked for;
        // main thread.
        std::function<void()> quitAccepted;
        ControlListener::Options listener;
        // Said in hello: a client that reconnects knows whether it is still this program.
        std::string instance = newRunInstance();
    };

    ControlServer(RunApi& run, Options options);
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer() override;

    // Binds the socket and starts serving; the reason otherwise, for standard error (the
    // run then ends with exit status 1).
    std::optional<std::string> start();
    // Answers the quits that wait (the run has ended, its bans are written), lets the
    // clients read their last lines (a moment at most), removes the socket. Also done by
    // the destructor.
    void stop();

    const std::string& socketPath() const { return options_.socketPath; }

  private:
    struct Alive {};
    void lineArrived(ControlListener::ClientId client, const PeerCredentials& peer,
                     std::string line);
    void carryOut(ControlListener::ClientId client, const ControlRequest& request,
                  const CommandSource& source);
    void subscribe(ControlListener::ClientId client, const ControlRequest& request);
    void runChanged(RunChange change);
    void answerWaitingQuits();
    void consoleText(std::string_view text, bool replaced) override;
    // The console log records the lines sent; a client sees them in the console's echo.
    void lineSent(std::string_view, const CommandSource&) override {}

    RunApi& run_;
    Options options_;
    ControlDispatcher dispatcher_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    // Shared with a console sink call under way on another thread while the server stops.
    std::shared_ptr<ControlListener> listener_;
    int runListener_ = 0;
    bool sinkAdded_ = false;

    struct WaitingQuit {
        ControlListener::ClientId client;
        std::string id;
    };
    std::vector<WaitingQuit> waitingQuits_;  // main thread

    Mutex consoleMutex_;  // before the listener's own lock
    ConsoleBacklog backlog_ GUARDED_BY(consoleMutex_);
};

}  // namespace corvane::headless
