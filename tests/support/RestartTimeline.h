// What the restart tests share: the zones they run in, the lines a scheduled restart
// announces with, instants given as local times, and the timeline of what happened when,
// printed in UTC when an expectation fails. Any thread.
#pragma once

#include <chrono>
#include <ctime>
#include <ostream>
#include <string>

#include "schedule/TimeZone.h"

namespace corvane::test {

const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
const char* const kEasternUs = "EST5EDT,M3.2.0,M11.1.0";

const std::string kTen = "say ---- The server restarts in 10 minutes...";
const std::string kFive = "say ---- The server restarts in 5 minutes...";
const std::string kOne = "say ---- The server restarts in 1 minute...";
const std::string kNow = "say ---- The server restarts now...";
const std::string kCancelled = "say ---- The restart is cancelled...";

// A wall-clock instant given as a local time with the zone's offset at that time.
inline WallTime on(std::chrono::sys_days date, int h, int min, int offsetHours, int s = 0) {
    using namespace std::chrono;
    return WallTime{date.time_since_epoch()} + hours{h} + minutes{min} + seconds{s} -
           hours{offsetHours};
}

inline WallTime local(int y, unsigned m, unsigned d, int h, int min, int offsetHours, int s = 0) {
    using namespace std::chrono;
    return on(sys_days{year{y} / month{m} / day{d}}, h, min, offsetHours, s);
}

struct Event {
    WallTime at;
    std::string what;  // a chat line, or a word the test records for a step of its own
    bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& e, std::ostream* out) {
    const std::time_t when = e.at.time_since_epoch().count();
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc);
    *out << text << ' ' << e.what;
}

}  // namespace corvane::test
