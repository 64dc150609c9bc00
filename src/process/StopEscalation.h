// The end of a server that does not obey "quit": "quit" for a grace period counted from
// the first one, then SIGTERM to its process group, then SIGKILL when the group is still
// there some seconds later. Called by the supervision thread on each quitting tick.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Clock.h"

namespace corvane {

inline constexpr int kDefaultStopTimeout = 60;
inline constexpr int kMinStopTimeout = 1;
inline constexpr int kMaxStopTimeout = 3600;
inline constexpr Duration kKillAfterTerm{10.0};
inline constexpr std::string_view kStopTimeoutPreference = "serverStopTimeout";

// The grace period in seconds: the command line's when given, else the preference's when
// it is a whole number of seconds in range, else the default.
int stopTimeoutSeconds(std::optional<int> commandLine,
                       const std::optional<std::string>& preference);

// A whole number of seconds from 1 to 3600, or nothing.
std::optional<int> parseStopTimeout(std::string_view text);

class StopEscalation {
  public:
    enum class Step {
        sendQuit,   // still within the grace period
        terminate,  // send SIGTERM to the group now
        kill,       // send SIGKILL now, when the group is still there
        wait,       // signals sent; wait for the process to end
    };

    explicit StopEscalation(Duration grace, Duration killAfter = kKillAfterTerm)
        : grace_(grace), killAfter_(killAfter) {}

    // The first call starts the grace period. graceEnded ends it at once.
    Step next(TimePoint now, bool graceEnded);

    // Whole seconds from the first "quit" to the SIGTERM, for the console line.
    int secondsGiven() const { return secondsGiven_; }

  private:
    enum class State { idle, quitting, terminated, killed };
    Duration grace_;
    Duration killAfter_;
    State state_ = State::idle;
    TimePoint firstQuit_{};
    TimePoint terminatedAt_{};
    int secondsGiven_ = 0;
};

// "The server did not quit in %d s: stopped it."
std::string stoppedServerNotice(int seconds);

}  // namespace corvane
