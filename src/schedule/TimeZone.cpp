/*
 * Turns an instant into a zone's offset from UTC, either by asking the C library or by evaluating
 * a parsed POSIX rule. PosixTimeZone::parse drives a RuleReader over the text and stores names,
 * offsets and change rules, with the westward sign already turned. Afterwards utcOffset asks
 * isDaylightSaving, which has changeInstant work out both changes of the year as UTC instants and
 * compares t with them. Those queries alter nothing in the zone.
 */
#include "schedule/TimeZone.h"

#include <time.h>

#include <cctype>

namespace corvane {

using std::chrono::days;
using std::chrono::seconds;

seconds SystemTimeZone::utcOffset(WallTime t) const {
    const std::time_t when = t.time_since_epoch().count();
    std::tm local{};
    // A time that cannot be broken down into a calendar date counts as UTC instead of failing.
    if (localtime_r(&when, &local) == nullptr) return seconds{0};
    return seconds{local.tm_gmtoff};
}

void SystemTimeZone::reload() {
    ::tzset();
}

namespace {

// Reads the POSIX rule text from left to right; every reader returns false on a fault.
class RuleReader {
  public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }

    // A zone name: three or more letters, or "<" three or more letters, digits, "+" or "-"
    // then ">".
    bool name(std::string& out) {
        // start is the position of "<" itself, so the quoted name begins one character later; the
        // closing ">" is checked but not stored.
        const std::size_t start = pos_;
        if (take('<')) {
            // The cast matters: isalnum and isalpha are undefined for a negative char, which a
            // byte above 127 can be.
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                           text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            out.assign(text_.substr(start + 1, pos_ - start - 1));
            return out.size() >= 3 && take('>');
        }
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        return out.size() >= 3;
    }

    // [+|-]hh[:mm[:ss]] with hh up to maxHours.
    bool signedTime(int maxHours, seconds& out) {
        // The sign is kept apart and applied to the whole sum, so "-1:30" gives -5400 seconds and
        // not -3600 + 1800.
        int sign = 1;
        if (take('-')) {
            sign = -1;
        } else {
            take('+');
        }
        int hours = 0, minutes = 0, secs = 0;
        if (!number(0, maxHours, hours)) return false;
        if (take(':')) {
            if (!number(0, 59, minutes)) return false;
            if (take(':') && !number(0, 59, secs)) return false;
        }
        out = seconds{sign * (hours * 3600 + minutes * 60 + secs)};
        return true;
    }

    // An unsigned decimal number in [low, high].
    bool number(int low, int high, int& out) {
        const std::size_t start = pos_;
        long value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + (text_[pos_] - '0');
            // Checked after each digit, so value never grows much beyond high and a long run of
            // digits cannot overflow it.
            if (value > high) return false;
            ++pos_;
        }
        if (pos_ == start || value < low) return false;
        out = static_cast<int>(value);
        return true;
    }

    // The first character picks the form: "J", "M", or a bare number for the zero-based day.
    // Fields the form does not use keep their old values, and changeInstant does not read them.
    bool changeRule(PosixTimeZone::ChangeRule& rule) {
        using Kind = PosixTimeZone::ChangeRule::Kind;
        if (take('J')) {
            rule.kind = Kind::julianNoLeap;
            if (!number(1, 365, rule.day)) return false;
        } else if (take('M')) {
            rule.kind = Kind::monthWeekDay;
            if (!number(1, 12, rule.month) || !take('.') || !number(1, 5, rule.week) ||
                !take('.') || !number(0, 6, rule.day))
                return false;
        } else {
            rule.kind = Kind::zeroBasedDay;
            if (!number(0, 365, rule.day)) return false;
        }
        // Without a "/time" the change comes at 02:00 local time.
        rule.time = seconds{7200};
        if (take('/')) return signedTime(167, rule.time);
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isLeapYear(int year) {
    return std::chrono::year{year}.is_leap();
}

}  // namespace

// Reads in the order the rule is written and may stop at two points: after the standard offset, or
// after the daylight-saving part. Text left over anywhere else makes the whole rule invalid. For
// "CET-1CEST,M3.5.0,M10.5.0/3" the reader returns -3600 for "-1", so the standard offset becomes
// +3600 and the daylight one 7200.
std::optional<PosixTimeZone> PosixTimeZone::parse(std::string_view rule) {
    PosixTimeZone zone;
    RuleReader in(rule);
    seconds westOffset{0};
    if (!in.name(zone.standardName_) || !in.signedTime(24, westOffset)) return std::nullopt;
    // POSIX counts offsets westwards; the rest of the program counts them eastwards.
    zone.standardOffset_ = -westOffset;
    // daylightName_ stays empty here, which is how isDaylightSaving knows that there are no
    // changes to compute.
    if (in.atEnd()) return zone;

    if (!in.name(zone.daylightName_)) return std::nullopt;
    zone.daylightOffset_ = zone.standardOffset_ + seconds{3600};
    // Anything but a comma after the second name must be its own offset; it replaces the default
    // of one hour ahead of standard time.
    if (!in.atEnd() && !in.peek(',')) {
        if (!in.signedTime(24, westOffset)) return std::nullopt;
        zone.daylightOffset_ = -westOffset;
    }
    if (in.atEnd()) {
        // No change rule given: the rule glibc falls back on when it has no posixrules file.
        zone.start_ = ChangeRule{ChangeRule::Kind::monthWeekDay, 0, 3, 2, seconds{7200}};
        zone.end_ = ChangeRule{ChangeRule::Kind::monthWeekDay, 0, 11, 1, seconds{7200}};
        return zone;
    }
    if (!in.take(',') || !in.changeRule(zone.start_) || !in.take(',') ||
        !in.changeRule(zone.end_) || !in.atEnd())
        return std::nullopt;
    return zone;
}

WallTime PosixTimeZone::changeInstant(const ChangeRule& rule, int year, seconds offset) {
    using namespace std::chrono;
    // All three forms count from 1 January or resolve a calendar date, giving midnight of the day
    // before time and offset are applied.
    const sys_days newYear{std::chrono::year{year} / January / 1};
    sys_days day = newYear;
    switch (rule.kind) {
        case ChangeRule::Kind::julianNoLeap:
            // Day 60 is 1 March in every year: 29 February is never counted.
            day = newYear + days{rule.day - 1 + (isLeapYear(year) && rule.day >= 60 ? 1 : 0)};
            break;
        case ChangeRule::Kind::zeroBasedDay:
            day = newYear + days{rule.day};
            break;
        case ChangeRule::Kind::monthWeekDay: {
            const auto month = std::chrono::month{static_cast<unsigned>(rule.month)};
            const auto weekday = std::chrono::weekday{static_cast<unsigned>(rule.day)};
            // A month may lack a fifth such weekday, so 5 goes through last; weeks 1 to 4 exist in
            // every month.
            if (rule.week == 5) {
                day = sys_days{std::chrono::year{year} / month / weekday[last]};
            } else {
                day = sys_days{std::chrono::year{year} / month /
                               weekday[static_cast<unsigned>(rule.week)]};
            }
            break;
        }
    }
    // Local time minus its offset is UTC. With M3.5.0 at 02:00 and an offset of 3600, 2024 gives
    // 31 March, 01:00 UTC. A negative time, or one beyond 24 hours, simply moves the instant to a
    // neighbouring day.
    return WallTime{day.time_since_epoch()} + rule.time - offset;
}

bool PosixTimeZone::isDaylightSaving(WallTime t) const {
    if (daylightName_.empty()) return false;
    // The changes of the year t falls in, counted in UTC as glibc does.
    const auto utcDay = std::chrono::floor<days>(t);
    const int year = static_cast<int>(std::chrono::year_month_day{utcDay}.year());
    // Each change is read in the offset in force just before it: standard time for the start,
    // daylight time for the end. Swapping them would shift both instants by the difference.
    const WallTime start = changeInstant(start_, year, standardOffset_);
    const WallTime end = changeInstant(end_, year, daylightOffset_);
    if (start < end) return start <= t && t < end;
    // Southern hemisphere: daylight saving spans the new year.
    return t < end || start <= t;
}

seconds PosixTimeZone::utcOffset(WallTime t) const {
    return isDaylightSaving(t) ? daylightOffset_ : standardOffset_;
}

}  // namespace corvane
