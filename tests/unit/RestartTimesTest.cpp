/*
 * Checks the daily restart times from text to instant. A text of HH:MM entries is parsed into
 * minutes of the day, formatted back, and combined with a POSIX time zone rule to give the UTC
 * instant of a restart. The expected instants are written out in UTC, so each table row compares
 * the zone arithmetic with a fixed answer. Most rows sit on or next to a daylight saving change,
 * where a local time may not exist or may come twice.
 */
#include "schedule/RestartTimes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/TimeZone.h"

namespace corvane {
namespace {

using namespace std::chrono;

// In a POSIX zone text the offset counts westwards, so CET-1 is one hour ahead of UTC. Clocks
// change on the last Sunday of March at 02:00, the default hour, and on the last Sunday of October
// at 03:00 summer time.
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Neither rule names an hour, so both changes come at 02:00 on the clock then in force: 07:00 UTC
// in March, 06:00 UTC in November.
const char* const kEasternUs = "EST5EDT,M3.2.0,M11.1.0";

// Builds an instant from a UTC date and clock time by plain addition. Nothing checks the ranges,
// so an hour of 24 would run on into the next day.
WallTime utc(int y, unsigned m, unsigned d, int h, int min) {
    return WallTime{sys_days{year{y} / month{m} / day{d}}.time_since_epoch()} + hours{h} +
           minutes{min};
}

// The tests use the result as a calendar date in the zone under test, although sys_days by itself
// carries no zone.
sys_days date(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}};
}

// Minutes since local midnight: at(17, 30) is 17 * 60 + 30 = 1050. The range is not checked here.
MinuteOfDay at(int h, int min) {
    return h * 60 + min;
}

TEST(RestartTimes, ParsesValidTexts) {
    struct Case {
        const char* text;
        std::vector<MinuteOfDay> times;
    };
    // Text that is empty or only spaces is valid and means no times. Extra spaces do not matter,
    // and the result is in order of the day however the entries were typed.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"05:00", {at(5, 0)}},
        {"05:00 17:30", {at(5, 0), at(17, 30)}},
        {"17:30 05:00", {at(5, 0), at(17, 30)}},
        {"  05:00   17:30  ", {at(5, 0), at(17, 30)}},
        {"00:00 23:59", {at(0, 0), at(23, 59)}},
        {"12:00 00:01 06:30", {at(0, 1), at(6, 30), at(12, 0)}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseRestartTimes(c.text);
        EXPECT_TRUE(parsed) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.times, c.times) << c.text;
        EXPECT_TRUE(isValidRestartTimes(c.text)) << c.text;
    }
}

TEST(RestartTimes, RefusesInvalidEntries) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The shape of an entry is judged before its range: 99:99 has the shape HH:MM and gets the
    // range message, while 5:00 fails on shape. Only a space separates entries, so a comma or a
    // tab stays inside the quoted entry. A repeated time is refused even when another stands
    // between the two.
    const Case cases[] = {
        {"5:00", "\"5:00\" is not a time HH:MM"},
        {"24:00", "\"24:00\" is not a time of day (00:00 to 23:59)"},
        {"05:60", "\"05:60\" is not a time of day (00:00 to 23:59)"},
        {"99:99", "\"99:99\" is not a time of day (00:00 to 23:59)"},
        {"0500", "\"0500\" is not a time HH:MM"},
        {"05:00 05:00", "05:00 is given twice"},
        {"17:30 05:00 17:30", "17:30 is given twice"},
        {"05:00,17:30", "\"05:00,17:30\" is not a time HH:MM"},
        {"05:00\t17:30", "\"05:00\t17:30\" is not a time HH:MM"},
        {"05:0", "\"05:0\" is not a time HH:MM"},
        {"005:00", "\"005:00\" is not a time HH:MM"},
        {"05:00:00", "\"05:00:00\" is not a time HH:MM"},
        {"05.00", "\"05.00\" is not a time HH:MM"},
        {"+5:00", "\"+5:00\" is not a time HH:MM"},
        {"ab:cd", "\"ab:cd\" is not a time HH:MM"},
        {"05:00 x", "\"x\" is not a time HH:MM"},
        {"\xef\xbc\x90\xef\xbc\x95:00", "\"\xef\xbc\x90\xef\xbc\x95:00\" is not a time HH:MM"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseRestartTimes(c.text);
        EXPECT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error, c.error);
        // One bad entry discards the good ones too: "05:00 x" gives no times, not 05:00 alone.
        EXPECT_TRUE(parsed.times.empty()) << c.text;
        EXPECT_FALSE(isValidRestartTimes(c.text)) << c.text;
    }
}

TEST(RestartTimes, FormatsInOrderOfTheDay) {
    EXPECT_EQ(formatRestartTimes({}), "");
    EXPECT_EQ(formatRestartTimes({at(0, 5), at(9, 0), at(23, 59)}), "00:05 09:00 23:59");
    // Parsing and formatting together bring a text to its normal form, in order and with single
    // spaces.
    EXPECT_EQ(formatRestartTimes(parseRestartTimes("  17:30 05:00 ").times), "05:00 17:30");
}

// The date and the time are read on the zone's own clock, while the expected instant is UTC, so
// the two dates can differ. The last field only labels a failure.
struct Occurrence {
    const char* zone;
    sys_days localDate;
    MinuteOfDay time;
    WallTime expected;
    const char* what;
};

TEST(RestartTimes, TimesOfDayAcrossDaylightSavingChanges) {
    // A skipped time counts as the instant of the jump: 02:30 on 31 March gives 01:00 UTC, the
    // same as 03:00. A repeated time counts on its first pass: 02:30 on 27 October is still CEST
    // and gives 00:30 UTC, not 01:30.
    const Occurrence cases[] = {
        // Central Europe, 31 March 2024: 02:00 CET jumps to 03:00 CEST at 01:00 UTC.
        {kCentralEurope, date(2024, 3, 31), at(1, 59), utc(2024, 3, 31, 0, 59), "before the skip"},
        {kCentralEurope, date(2024, 3, 31), at(2, 0), utc(2024, 3, 31, 1, 0), "skipped"},
        {kCentralEurope, date(2024, 3, 31), at(2, 30), utc(2024, 3, 31, 1, 0), "skipped"},
        {kCentralEurope, date(2024, 3, 31), at(2, 59), utc(2024, 3, 31, 1, 0), "skipped"},
        {kCentralEurope, date(2024, 3, 31), at(3, 0), utc(2024, 3, 31, 1, 0), "after the skip"},
        {kCentralEurope, date(2024, 3, 31), at(3, 1), utc(2024, 3, 31, 1, 1), "after the skip"},
        // 27 October 2024: 03:00 CEST goes back to 02:00 CET at 01:00 UTC.
        {kCentralEurope, date(2024, 10, 27), at(1, 59), utc(2024, 10, 26, 23, 59), "before"},
        {kCentralEurope, date(2024, 10, 27), at(2, 0), utc(2024, 10, 27, 0, 0), "first pass"},
        {kCentralEurope, date(2024, 10, 27), at(2, 30), utc(2024, 10, 27, 0, 30), "first pass"},
        {kCentralEurope, date(2024, 10, 27), at(2, 59), utc(2024, 10, 27, 0, 59), "first pass"},
        {kCentralEurope, date(2024, 10, 27), at(3, 0), utc(2024, 10, 27, 2, 0), "after"},
        {kCentralEurope, date(2024, 7, 1), at(5, 0), utc(2024, 7, 1, 3, 0), "summer"},
        {kCentralEurope, date(2024, 1, 1), at(0, 0), utc(2023, 12, 31, 23, 0), "winter"},
        // Eastern US, 10 March 2024 at 07:00 UTC forward; 3 November 2024 at 06:00 UTC back.
        {kEasternUs, date(2024, 3, 10), at(1, 59), utc(2024, 3, 10, 6, 59), "before the skip"},
        {kEasternUs, date(2024, 3, 10), at(2, 30), utc(2024, 3, 10, 7, 0), "skipped"},
        {kEasternUs, date(2024, 3, 10), at(3, 0), utc(2024, 3, 10, 7, 0), "after the skip"},
        {kEasternUs, date(2024, 11, 3), at(1, 0), utc(2024, 11, 3, 5, 0), "first pass"},
        {kEasternUs, date(2024, 11, 3), at(1, 30), utc(2024, 11, 3, 5, 30), "first pass"},
        {kEasternUs, date(2024, 11, 3), at(2, 0), utc(2024, 11, 3, 7, 0), "after"},
        {kEasternUs, date(2024, 11, 3), at(23, 59), utc(2024, 11, 4, 4, 59), "late"},
        // Southern hemisphere: forward on 6 October, back on 7 April 2024.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", date(2024, 10, 6), at(2, 30), utc(2024, 10, 5, 16, 0),
         "skipped"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", date(2024, 4, 7), at(2, 30), utc(2024, 4, 6, 15, 30),
         "first pass"},
        // A half-hour change: 02:00 jumps to 02:30.
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", date(2024, 10, 6), at(2, 15), utc(2024, 10, 5, 15, 30),
         "skipped"},
    };
    for (const Occurrence& c : cases) {
        const auto zone = PosixTimeZone::parse(c.zone);
        // The zone is dereferenced below, so a text that does not parse has to end the test here.
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(occurrenceOn(c.localDate, c.time, *zone), c.expected)
            << c.zone << " " << formatRestartTimes({c.time}) << " " << c.what;
    }
}

TEST(RestartTimes, NextTimeAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        const char* times;
        WallTime after;
        WallTime next;
    };
    // Days around a change are not 24 hours long. After 02:30 ran at 00:30 UTC on 27 October, the
    // next is 01:30 UTC on the 28th, 25 hours later; after the skip on 31 March it comes 23 and a
    // half hours later.
    const Case cases[] = {
        {kCentralEurope, "02:30", utc(2024, 3, 30, 12, 0), utc(2024, 3, 31, 1, 0)},
        {kCentralEurope, "02:30", utc(2024, 3, 31, 1, 0), utc(2024, 4, 1, 0, 30)},
        // Both fall on the end of the skip: they run as one.
        {kCentralEurope, "02:30 03:00", utc(2024, 3, 31, 0, 0), utc(2024, 3, 31, 1, 0)},
        {kCentralEurope, "02:30 03:00", utc(2024, 3, 31, 1, 0),
         utc(2024, 3, 31, 1, 0) + days{1} - minutes{30}},
        // The repeated hour: once, on its first pass, never on the second.
        {kCentralEurope, "02:30", utc(2024, 10, 26, 12, 0), utc(2024, 10, 27, 0, 30)},
        {kCentralEurope, "02:30", utc(2024, 10, 27, 0, 30), utc(2024, 10, 28, 1, 30)},
        {kCentralEurope, "05:00 17:30", utc(2024, 10, 26, 15, 30), utc(2024, 10, 27, 4, 0)},
        {kCentralEurope, "05:00 17:30", utc(2024, 10, 27, 4, 0), utc(2024, 10, 27, 16, 30)},
        {kEasternUs, "02:30", utc(2024, 3, 9, 12, 0), utc(2024, 3, 10, 7, 0)},
        {kEasternUs, "02:30", utc(2024, 3, 10, 7, 0), utc(2024, 3, 11, 6, 30)},
        {kEasternUs, "01:30", utc(2024, 11, 2, 12, 0), utc(2024, 11, 3, 5, 30)},
        {kEasternUs, "01:30", utc(2024, 11, 3, 5, 30), utc(2024, 11, 4, 6, 30)},
        {kEasternUs, "05:00 17:30", utc(2024, 11, 2, 21, 30), utc(2024, 11, 3, 10, 0)},
        // Strictly after: a time just reached is not next.
        {kEasternUs, "05:00", utc(2024, 6, 1, 9, 0), utc(2024, 6, 2, 9, 0)},
        {kEasternUs, "05:00", utc(2024, 6, 1, 9, 0) - seconds{1}, utc(2024, 6, 1, 9, 0)},
        // The turn of the year.
        {kEasternUs, "00:00", utc(2024, 12, 31, 12, 0), utc(2025, 1, 1, 5, 0)},
    };
    for (const Case& c : cases) {
        const auto zone = PosixTimeZone::parse(c.zone);
        ASSERT_TRUE(zone);
        // The parse result is not checked separately: a refused text would give an empty list,
        // hence no next time, and the assertion below would stop the test.
        const auto next = nextOccurrence(c.after, parseRestartTimes(c.times).times, *zone);
        ASSERT_TRUE(next) << c.zone << " " << c.times;
        EXPECT_EQ(*next, c.next) << c.zone << " " << c.times << " after "
                                 << c.after.time_since_epoch().count();
    }
}

TEST(RestartTimes, NoTimesNoNext) {
    const auto zone = PosixTimeZone::parse(kEasternUs);
    ASSERT_TRUE(zone);
    // The zone is valid, so the empty list alone is the reason for there being no next time.
    EXPECT_FALSE(nextOccurrence(utc(2024, 6, 1, 0, 0), {}, *zone));
}

}  // namespace
}  // namespace corvane
