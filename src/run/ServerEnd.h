// A plain value; any thread.
#pragma once

#include <string>
#include <utility>

namespace corvane {

// How a run's server process ended, as the supervision saw it.
struct ServerEnd {
    enum class Kind : unsigned char {
        afterQuit,    // it ended after "quit" was sent (quitGame, a typed /quit, a restart)
        forcedStop,   // it outlasted the grace period after "quit" and was stopped
        notExecuted,  // the launch path could not be executed at all
        crashed,      // it ended without being asked to: an exit or a signal
    };
    Kind kind = Kind::afterQuit;
    int waitStatus = 0;  // crashed: the status waitpid gave
    std::string reason;  // notExecuted: why, for the console

    static ServerEnd afterQuit() { return {Kind::afterQuit, 0, {}}; }
    static ServerEnd forcedStop() { return {Kind::forcedStop, 0, {}}; }
    static ServerEnd notExecuted(std::string why) { return {Kind::notExecuted, 0, std::move(why)}; }
    static ServerEnd crashed(int status) { return {Kind::crashed, status, {}}; }
    bool operator==(const ServerEnd&) const = default;
};

}  // namespace corvane
