// Carries out one control request through the run API and writes its answer; records every
// command with the client that gave it. The socket and the subscriptions are the server's;
// this is what a request means. Main thread, as the run API is.
#pragma once

#include <functional>
#include <string>

#include "control/ControlProtocol.h"
#include "run/RunApi.h"

namespace corvane::headless {

// "uid 1000 pid 42": a control client as the run's records name it.
std::string controlClientDetail(uid_t uid, pid_t pid);

// A command as the records show it: "kick slot 3 (Bob, 1.2.3.4)". Outside text is shown
// on one line.
std::string describeCommand(const ControlRequest& request);

// A new run instance for hello: 16 hex digits from the kernel's random source.
std::string newRunInstance();

class ControlDispatcher {
  public:
    // record: one line for standard error. instance: the program's, for hello.
    ControlDispatcher(RunApi& run, std::string documentPath,
                      std::function<void(const std::string&)> record, std::string instance);

    struct Outcome {
        std::string answer;  // the answer line; empty while waitForEnd holds it back
        bool done = false;   // a command the run carried out
        bool subscribe = false;
        std::uint64_t sinceBytes = 0;
        // quit with wait: answered once the run has ended (quitAnswer).
        bool waitForEnd = false;
    };
    Outcome handle(const ControlRequest& request, const CommandSource& source);

    // The answer a quit that waited gets when the run has ended.
    std::string quitAnswer(std::string_view id) const;

  private:
    std::string commandAnswer(const ControlRequest& request, const CommandResult& result,
                              const CommandSource& source);

    RunApi& run_;
    std::string documentPath_;
    std::function<void(const std::string&)> record_;
    std::string instance_;
};

}  // namespace corvane::headless
