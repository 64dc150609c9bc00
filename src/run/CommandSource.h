// Where a command or a line sent to the server came from, for the console log and the
// control socket's records. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct CommandSource {
    enum class Kind : std::uint8_t {
        window,        // the desktop's windows
        terminal,      // the headless program's standard input
        control,       // a client of the control socket; detail names it ("uid 1000 pid 42")
        schedule,      // a scheduled or requested restart
        crashRestart,  // the restart after a crash
        supervision,   // the run's own lines: polls, auto-kick, announcements, messages
    };
    Kind kind = Kind::window;
    std::string detail;

    // The mark a log puts before a line from this source: empty for the administrator's own
    // window and terminal, otherwise "[schedule]", "[ctl uid 1000 pid 42]", ….
    std::string logMark() const;
    bool operator==(const CommandSource&) const = default;

    static CommandSource supervision(std::string detail) {
        return {Kind::supervision, std::move(detail)};
    }
};

}  // namespace corvane
