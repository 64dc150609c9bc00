/*
 * Turns run phases into their names and back. The way back compares against runPhaseName() itself,
 * so a name is spelled in one place.
 */
#include "run/RunApi.h"

namespace corvane {

std::string_view runPhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::idle:
            return "idle";
        case RunPhase::starting:
            return "starting";
        case RunPhase::running:
            return "running";
        case RunPhase::quitting:
            return "quitting";
        case RunPhase::shuttingDown:
            return "shutting down";
        case RunPhase::waitingToRestart:
            return "waiting to restart";
    }
    return "idle";
}

std::optional<RunPhase> runPhaseOfName(std::string_view name) {
    // A new phase has to be listed here too, or its name reads as unknown. The match is exact:
    // "Running" gives nothing.
    for (const RunPhase phase :
         {RunPhase::idle, RunPhase::starting, RunPhase::running, RunPhase::quitting,
          RunPhase::shuttingDown, RunPhase::waitingToRestart}) {
        if (runPhaseName(phase) == name) return phase;
    }
    return std::nullopt;
}

}  // namespace corvane
