// The scheduled restart times of a document ("05:00 17:30") and the instants they fall on in a
// time zone. Pure functions: any thread may call them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/TimeZone.h"

namespace corvane {

// A local time of day, in minutes after midnight: 0..1439.
using MinuteOfDay = int;

struct RestartTimesParse {
    std::vector<MinuteOfDay> times;  // in order of the day, each once
    std::string error;               // the first fault, for a tooltip; empty when valid
    explicit operator bool() const { return error.empty(); }
};

// The times of a restartTimes text: entries "HH:MM" (two digits each, 00:00..23:59)
// separated by spaces; spaces before, after and between entries may repeat. An entry
// given twice is a fault (it is most likely a mistyped second time). "" holds no time.
RestartTimesParse parseRestartTimes(std::string_view text);

// True when the field may keep the text; the field beeps and refuses it otherwise.
inline bool isValidRestartTimes(std::string_view text) {
    return static_cast<bool>(parseRestartTimes(text));
}

// The times written the way the document keeps them: "HH:MM" in order of the day, one
// space apart.
std::string formatRestartTimes(const std::vector<MinuteOfDay>& times);

// The instant a local time of day falls on, on a local date: the first instant at which
// the zone's clocks show that time or a later one that day. So a time in an hour that
// daylight saving skips falls on the first whole minute after the skip, and a time in a
// repeated hour falls on its first pass only.
WallTime occurrenceOn(std::chrono::sys_days localDate, MinuteOfDay time, const TimeZone& zone);

// The earliest instant strictly after `after` on which one of the times falls; nothing when
// there are no times.
std::optional<WallTime> nextOccurrence(WallTime after, const std::vector<MinuteOfDay>& times,
                                       const TimeZone& zone);

}  // namespace corvane
