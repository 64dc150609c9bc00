/*
 * Reads how long a server may take to quit, and decides step by step what is sent to one that
 * stays. next() moves at most one state a call and never back, and sends nothing itself: its
 * caller acts on the step returned.
 */
#include "process/StopEscalation.h"

#include <charconv>

namespace corvane {

std::optional<int> parseStopTimeout(std::string_view text) {
    int value = 0;
    // Overflow shows in ec and trailing text in end, so "60s" is refused rather than read as 60.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return {};
    if (value < kMinStopTimeout || value > kMaxStopTimeout) return {};
    return value;
}

int stopTimeoutSeconds(std::optional<int> commandLine,
                       const std::optional<std::string>& preference) {
    if (commandLine) return *commandLine;
    if (preference) {
        if (const auto value = parseStopTimeout(*preference)) return *value;
    }
    return kDefaultStopTimeout;
}

StopEscalation::Step StopEscalation::next(TimePoint now, bool graceEnded) {
    switch (state_) {
        case State::idle:
            state_ = State::quitting;
            firstQuit_ = now;
            return Step::sendQuit;
        case State::quitting:
            // graceEnded counts from the second call on, as the first one has to send "quit".
            if (!graceEnded && now - firstQuit_ < grace_) return Step::sendQuit;
            state_ = State::terminated;
            terminatedAt_ = now;
            // A grace cut short after 12.7 s reports 12; one that ran out reports its own length,
            // however late the tick.
            secondsGiven_ = graceEnded ? static_cast<int>(Duration(now - firstQuit_).count())
                                       : static_cast<int>(grace_.count());
            return Step::terminate;
        case State::terminated:
            if (now - terminatedAt_ < killAfter_) return Step::wait;
            state_ = State::killed;
            return Step::kill;
        case State::killed:
            break;
    }
    return Step::wait;
}

std::string stoppedServerNotice(int seconds) {
    return "The server did not quit in " + std::to_string(seconds) + " s: stopped it.";
}

}  // namespace corvane
