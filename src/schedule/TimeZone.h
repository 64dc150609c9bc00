// Local time for the restart schedule: the offset from UTC that a zone's clocks show at an
// instant. Nothing here writes the process's TZ variable, so any thread may call any of it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

using WallTime = std::chrono::sys_seconds;  // an instant of the system clock, whole seconds

class TimeZone {
  public:
    virtual ~TimeZone() = default;
    // Local time minus UTC at instant t (east of Greenwich is positive).
    virtual std::chrono::seconds utcOffset(WallTime t) const = 0;
};

// The zone the program runs in, as localtime_r sees it (TZ, else /etc/localtime). It only
// reads the zone; glibc's localtime_r is safe on any thread as long as nobody sets TZ.
class SystemTimeZone final : public TimeZone {
  public:
    std::chrono::seconds utcOffset(WallTime t) const override;
    // glibc reads the machine's zone once; this reads it again, so that a zone the
    // administrator changed is followed (tzset: safe on any thread while nobody sets TZ).
    static void reload();
};

// A zone given as a POSIX TZ rule, such as "CET-1CEST,M3.5.0,M10.5.0/3": a standard name
// and offset, optionally a daylight-saving name, offset and the two change rules (Jn, n or
// Mm.w.d, each with an optional /time that may reach -167..167 hours). Evaluated here
// rather than through setenv("TZ") and localtime_r, so that several zones can be used at
// once and from any thread. A zone file name (":Europe/Paris") is not a rule.
class PosixTimeZone final : public TimeZone {
  public:
    // The zone, or nothing when the text is not a POSIX TZ rule.
    static std::optional<PosixTimeZone> parse(std::string_view rule);

    std::chrono::seconds utcOffset(WallTime t) const override;
    bool isDaylightSaving(WallTime t) const;

    const std::string& standardName() const { return standardName_; }
    const std::string& daylightName() const { return daylightName_; }

    // One end of the daylight-saving period: a day of the year and a local time on it.
    struct ChangeRule {
        enum class Kind { julianNoLeap, zeroBasedDay, monthWeekDay } kind = Kind::monthWeekDay;
        int day = 0;    // Jn: 1..365; n: 0..365; Mm.w.d: the weekday d, 0 = Sunday
        int month = 0;  // Mm.w.d only: 1..12
        int week = 0;   // Mm.w.d only: 1..5, 5 = the last such weekday of the month
        std::chrono::seconds time{7200};  // local time of day of the change
    };

  private:
    PosixTimeZone() = default;
    // The instant (UTC) at which the rule's change happens in the given year, the rule's
    // time being read in the local time whose offset is given.
    static WallTime changeInstant(const ChangeRule& rule, int year, std::chrono::seconds offset);

    std::string standardName_;
    std::string daylightName_;  // empty: the zone has no daylight saving
    std::chrono::seconds standardOffset_{0};
    std::chrono::seconds daylightOffset_{0};
    ChangeRule start_;
    ChangeRule end_;
};

}  // namespace corvane
