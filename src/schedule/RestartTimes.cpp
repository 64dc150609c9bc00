#include "schedule/RestartTimes.h"

#include <algorithm>
#include <set>

namespace corvane {

using std::chrono::days;
using std::chrono::seconds;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string formatTime(MinuteOfDay time) {
    const int hours = time / 60, minutes = time % 60;
    return {static_cast<char>('0' + hours / 10), static_cast<char>('0' + hours % 10), ':',
            static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10)};
}

// The local clock reading at t, as seconds since the epoch of the local calendar.
WallTime localReading(WallTime t, const TimeZone& zone) {
    return t + zone.utcOffset(t);
}

}  // namespace

RestartTimesParse parseRestartTimes(std::string_view text) {
    RestartTimesParse result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string_view entry = text.substr(pos, end - pos);
        pos = end;
        if (entry.size() != 5 || !isDigit(entry[0]) || !isDigit(entry[1]) || entry[2] != ':' ||
            !isDigit(entry[3]) || !isDigit(entry[4])) {
            result.error = "\"" + std::string(entry) + "\" is not a time HH:MM";
            break;
        }
        const int hours = (entry[0] - '0') * 10 + (entry[1] - '0');
        const int minutes = (entry[3] - '0') * 10 + (entry[4] - '0');
        if (hours > 23 || minutes > 59) {
            result.error = "\"" + std::string(entry) + "\" is not a time of day (00:00 to 23:59)";
            break;
        }
        const MinuteOfDay time = hours * 60 + minutes;
        if (std::find(result.times.begin(), result.times.end(), time) != result.times.end()) {
            result.error = std::string(entry) + " is given twice";
            break;
        }
        result.times.push_back(time);
    }
    if (!result.error.empty()) {
        result.times.clear();
        return result;
    }
    std::sort(result.times.begin(), result.times.end());
    return result;
}

std::string formatRestartTimes(const std::vector<MinuteOfDay>& times) {
    std::string text;
    for (const MinuteOfDay time : times) {
        if (!text.empty()) text += ' ';
        text += formatTime(time);
    }
    return text;
}

WallTime occurrenceOn(std::chrono::sys_days localDate, MinuteOfDay time, const TimeZone& zone) {
    // The wanted clock reading, and the offsets the zone has around it. A zone changes its
    // offset at most once within a day or two, so these are every offset that can matter.
    const WallTime wanted = WallTime{localDate.time_since_epoch()} + seconds{time * 60};
    std::set<seconds> offsets;
    for (const auto probe : {wanted - days{1}, wanted, wanted + days{1}})
        offsets.insert(zone.utcOffset(probe));
    for (const seconds offset : std::set<seconds>(offsets))
        offsets.insert(zone.utcOffset(wanted - offset));

    std::optional<WallTime> first;
    for (const seconds offset : offsets) {
        const WallTime candidate = wanted - offset;
        if (localReading(candidate, zone) == wanted && (!first || candidate < *first))
            first = candidate;
    }
    if (first) return *first;

    // The clocks skip the wanted reading: find the instant they jump over it, the first
    // one whose reading is later, and take the next whole minute of its reading.
    WallTime below = wanted - *offsets.rbegin();  // reads earlier than wanted
    WallTime above = wanted - *offsets.begin();   // reads later than wanted
    while (above - below > seconds{1}) {
        const WallTime middle = below + (above - below) / 2;
        if (localReading(middle, zone) < wanted) {
            below = middle;
        } else {
            above = middle;
        }
    }
    const auto intoMinute = localReading(above, zone).time_since_epoch() % std::chrono::minutes{1};
    if (intoMinute != seconds{0}) above += std::chrono::minutes{1} - intoMinute;
    return above;
}

std::optional<WallTime> nextOccurrence(WallTime after, const std::vector<MinuteOfDay>& times,
                                       const TimeZone& zone) {
    if (times.empty()) return std::nullopt;
    const auto today = std::chrono::floor<days>(localReading(after, zone));
    std::optional<WallTime> next;
    for (auto day = today - days{1}; day <= today + days{2}; day += days{1}) {
        for (const MinuteOfDay time : times) {
            const WallTime at = occurrenceOn(day, time, zone);
            if (at > after && (!next || at < *next)) next = at;
        }
    }
    return next;
}

}  // namespace corvane
