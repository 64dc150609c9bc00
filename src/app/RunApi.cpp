/*
 * Turns a run's phase and the origin of a command into short texts, a phase name and a bracketed
 * mark, and keeps no state.
 */
#include "app/RunApi.h"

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
    // Reached when phase holds none of the values above; such a value reads as idle.
    return "idle";
}

std::string CommandSource::logMark() const {
    switch (kind) {
        case Kind::window:
        case Kind::terminal:
            return {};
        case Kind::control:
            // With the detail "abc" the mark is "[ctl abc]".
            return detail.empty() ? "[ctl]" : "[ctl " + detail + "]";
        case Kind::schedule:
            return "[schedule]";
        case Kind::crashRestart:
            return "[crash restart]";
        case Kind::supervision:
            return detail.empty() ? "[corvane]" : "[" + detail + "]";
    }
    return {};
}

}  // namespace corvane
