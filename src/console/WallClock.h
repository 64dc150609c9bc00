// Calendar time for the console log: the stamp of each line and the day of each file.
// Kept apart from the steady Clock that measures waits, so a test can set any day and
// hour, step across midnight and still run its waits in virtual time.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace corvane {

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    auto operator<=>(const CivilDate&) const = default;
};

struct LocalDateTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Any thread may call both.
class WallClock {
  public:
    virtual ~WallClock() = default;
    // Seconds since the epoch.
    virtual std::int64_t now() const = 0;
    // That moment in the local time zone.
    virtual LocalDateTime local(std::int64_t seconds) const = 0;
};

// The system's time and time zone (localtime_r, so daylight saving is followed).
class SystemWallClock final : public WallClock {
  public:
    std::int64_t now() const override;
    LocalDateTime local(std::int64_t seconds) const override;
};

// The system's time and zone, run faster from the moment it is made: a scale of 60 makes a
// minute of this clock pass in a real second. For end-to-end tests and demonstrations with
// a ScaledClock of the same scale, so that a scheduled time an hour ahead comes in a minute.
class ScaledWallClock final : public WallClock {
  public:
    explicit ScaledWallClock(double scale);
    std::int64_t now() const override;
    LocalDateTime local(std::int64_t seconds) const override { return system_.local(seconds); }

  private:
    double scale_;
    std::int64_t startWall_;
    std::chrono::steady_clock::time_point startSteady_;
    SystemWallClock system_;
};

// A wall clock that moves only when told, in a zone a fixed offset from UTC.
class VirtualWallClock final : public WallClock {
  public:
    explicit VirtualWallClock(std::int64_t start = 0, int utcOffsetSeconds = 0)
        : now_(start), offset_(utcOffsetSeconds) {}
    std::int64_t now() const override { return now_.load(); }
    LocalDateTime local(std::int64_t seconds) const override;
    void set(std::int64_t seconds) { now_.store(seconds); }
    void advance(std::int64_t seconds) { now_.fetch_add(seconds); }

  private:
    std::atomic<std::int64_t> now_;
    int offset_;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(CivilDate date);
CivilDate civilFromDays(std::int64_t days);
CivilDate addDays(CivilDate date, std::int64_t days);

// The seconds since the epoch of a local time in a zone offsetSeconds east of UTC; for
// tests that set a VirtualWallClock to a readable moment.
std::int64_t epochSeconds(const LocalDateTime& local, int offsetSeconds = 0);

// "YYYY-MM-DD".
std::string formatDate(CivilDate date);
// "YYYY-MM-DD HH:MM:SS " — the stamp that starts every log line, with its space.
inline constexpr std::size_t stampLength = 20;
void formatStamp(const LocalDateTime& local, char (&out)[stampLength + 1]);

}  // namespace corvane
