/*
 * Gives the time in seconds since 1970 and converts between such seconds, calendar dates and the
 * text of stamps and file names. SystemWallClock leaves local time to the C library, while
 * VirtualWallClock adds a fixed offset and does its own calendar arithmetic. That arithmetic rests
 * on daysFromCivil and civilFromDays, inverse conversions in which day 0 is 1970-01-01; addDays
 * and epochSeconds build on them.
 */
#include "console/WallClock.h"

#include <cstdio>
#include <ctime>

namespace corvane {

std::int64_t SystemWallClock::now() const {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

LocalDateTime SystemWallClock::local(std::int64_t seconds) const {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Fails when the year does not fit a tm; the caller then gets a default LocalDateTime.
    if (!::localtime_r(&t, &tm)) return {};
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// A scale of zero, below zero or NaN becomes 1.
ScaledWallClock::ScaledWallClock(double scale)
    : scale_(scale > 0 ? scale : 1.0),
      startWall_(SystemWallClock().now()),
      startSteady_(std::chrono::steady_clock::now()) {}

std::int64_t ScaledWallClock::now() const {
    // Measured on the steady clock, so setting the system's time does not make this clock jump. At
    // scale 60, 2.5 real seconds add 150.
    const std::chrono::duration<double> real = std::chrono::steady_clock::now() - startSteady_;
    return startWall_ + static_cast<std::int64_t>(real.count() * scale_);
}

LocalDateTime VirtualWallClock::local(std::int64_t seconds) const {
    const std::int64_t t = seconds + offset_;
    std::int64_t days = t / 86400;
    std::int64_t rest = t % 86400;
    // Division rounds toward zero, so times before 1970 need a step back: -1 gives rest 86399 and
    // day -1, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return {civilFromDays(days), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

// The well-known days-from-civil conversion on 400-year eras.
std::int64_t daysFromCivil(CivilDate date) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (date.month + 9) % 12;
    // 153 * mp + 2 over 5 gives the days before each month from March: 0, 31, 61 and so on. For
    // 2024-03-09, doy is 8, doe 8774 and the result 19791.
    const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 19791 gives doe 8774, yoe 24 and doy 8,
    // so 2024-03-09 again.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 10 and 11 are January and February, which the next line moves into the following calendar
    // year.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

// Going through day numbers handles month ends and leap years: 2024-03-01 less one day is
// 2024-02-29.
CivilDate addDays(CivilDate date, std::int64_t days) {
    return civilFromDays(daysFromCivil(date) + days);
}

// offsetSeconds is positive east of UTC: 01:00 on 1970-01-01 with offset 3600 gives 0.
std::int64_t epochSeconds(const LocalDateTime& local, int offsetSeconds) {
    return daysFromCivil(local.date) * 86400 + local.hour * 3600 + local.minute * 60 +
           local.second - offsetSeconds;
}

// The zero padding gives the fixed positions that parseLogFileName reads.
std::string formatDate(CivilDate date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

namespace {

// Writes the last two digits only, so 2024 gives "24"; value must not be negative, or the
// characters would not be digits.
void twoDigits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

// Written by hand: it runs for every second that has log lines, and snprintf's
// width checks make g++ warn about the year's range.
void formatStamp(const LocalDateTime& local, char (&out)[stampLength + 1]) {
    // A negative year is shown as 0000, and one above 9999 keeps its last four digits, so the
    // stamp's length never changes.
    int year = local.date.year;
    if (year < 0) year = 0;
    twoDigits(out, year / 100);
    twoDigits(out + 2, year);
    out[4] = '-';
    twoDigits(out + 5, local.date.month);
    out[7] = '-';
    twoDigits(out + 8, local.date.day);
    out[10] = ' ';
    twoDigits(out + 11, local.hour);
    out[13] = ':';
    twoDigits(out + 14, local.minute);
    out[16] = ':';
    twoDigits(out + 17, local.second);
    out[19] = ' ';
    out[20] = '\0';
}

}  // namespace corvane
