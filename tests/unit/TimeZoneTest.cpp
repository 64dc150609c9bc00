#include "schedule/TimeZone.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono;

WallTime utc(int y, unsigned m, unsigned d, int h, int min, int s = 0) {
    return WallTime{sys_days{year{y} / month{m} / day{d}}.time_since_epoch()} + hours{h} +
           minutes{min} + seconds{s};
}

// Sets TZ for one test and puts the previous value back. The test binary runs one test at
// a time on one thread, the only condition under which setenv("TZ") is safe; the program
// itself never writes TZ.
class ProcessZone {
  public:
    explicit ProcessZone(const char* rule) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~ProcessZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ProcessZone(const ProcessZone&) = delete;
    ProcessZone& operator=(const ProcessZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

seconds glibcOffset(WallTime t) {
    const std::time_t when = t.time_since_epoch().count();
    std::tm local{};
    localtime_r(&when, &local);
    return seconds{local.tm_gmtoff};
}

// Zones of both hemispheres, quoted names, negative and beyond-24-hour change times,
// all-year daylight saving and zones without it.
const char* const kRules[] = {
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "EST5EDT,M3.2.0,M11.1.0",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "<+0330>-3:30<+0430>,J79/24,J263/24",
    "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
    "IST-2IDT,M3.4.4/26,M10.5.0",
    "<-01>1<+00>,0/0,365/25",
    "NPT-5:45",
    "UTC0",
};

TEST(PosixTimeZone, AgreesWithGlibcOverFourYearsAndAtEverySecondOfEachChange) {
    for (const char* rule : kRules) {
        SCOPED_TRACE(rule);
        const auto zone = PosixTimeZone::parse(rule);
        ASSERT_TRUE(zone);
        const ProcessZone process(rule);
        const WallTime end = utc(2027, 1, 1, 0, 0);
        const seconds stride{37 * 60 + 13};
        int changes = 0;
        for (WallTime t = utc(2023, 1, 1, 0, 0); t < end; t += stride) {
            ASSERT_EQ(zone->utcOffset(t), glibcOffset(t)) << t.time_since_epoch().count();
            if (glibcOffset(t) == glibcOffset(t + stride)) continue;
            // A change lies in (t, t + stride]: both must make it at the same second.
            ++changes;
            for (WallTime s = t; s <= t + stride; s += seconds{1})
                ASSERT_EQ(zone->utcOffset(s), glibcOffset(s)) << s.time_since_epoch().count();
        }
        // Even the all-year rule has an hour of standard time at each new year: glibc takes
        // the changes of the UTC year, and so does the evaluator.
        EXPECT_EQ(changes > 0, !zone->daylightName().empty());
    }
}

TEST(PosixTimeZone, ChangesOfCentralEuropeAndEasternUs) {
    const auto cet = PosixTimeZone::parse("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(cet);
    EXPECT_EQ(cet->standardName(), "CET");
    EXPECT_EQ(cet->daylightName(), "CEST");
    // 2024: 31 March 01:00 UTC forward, 27 October 01:00 UTC back.
    EXPECT_EQ(cet->utcOffset(utc(2024, 3, 31, 0, 59, 59)), hours{1});
    EXPECT_EQ(cet->utcOffset(utc(2024, 3, 31, 1, 0)), hours{2});
    EXPECT_EQ(cet->utcOffset(utc(2024, 10, 27, 0, 59, 59)), hours{2});
    EXPECT_EQ(cet->utcOffset(utc(2024, 10, 27, 1, 0)), hours{1});

    const auto est = PosixTimeZone::parse("EST5EDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(est);
    // 2024: 10 March 07:00 UTC forward, 3 November 06:00 UTC back.
    EXPECT_EQ(est->utcOffset(utc(2024, 3, 10, 6, 59, 59)), hours{-5});
    EXPECT_EQ(est->utcOffset(utc(2024, 3, 10, 7, 0)), hours{-4});
    EXPECT_EQ(est->utcOffset(utc(2024, 11, 3, 5, 59, 59)), hours{-4});
    EXPECT_EQ(est->utcOffset(utc(2024, 11, 3, 6, 0)), hours{-5});
}

TEST(PosixTimeZone, DaylightNameWithoutRuleTakesTheUsRule) {
    const auto zone = PosixTimeZone::parse("EST5EDT");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->utcOffset(utc(2025, 3, 9, 6, 59, 59)), hours{-5});
    EXPECT_EQ(zone->utcOffset(utc(2025, 3, 9, 7, 0)), hours{-4});
    EXPECT_EQ(zone->utcOffset(utc(2025, 11, 2, 6, 0)), hours{-5});
}

TEST(PosixTimeZone, ExplicitDaylightOffset) {
    const auto zone = PosixTimeZone::parse("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->utcOffset(utc(2025, 7, 1, 0, 0)), hours{10} + minutes{30});
    EXPECT_EQ(zone->utcOffset(utc(2025, 1, 1, 0, 0)), hours{11});
}

TEST(PosixTimeZone, RefusesWhatIsNotARule) {
    const char* const refused[] = {
        "",
        ":Europe/Paris",
        "Europe/Paris",
        "CET",
        "CE-1",
        "<AB>1",
        "<CET-1",
        "CET-25",
        "CET-1:60",
        "CET-1x",
        "CET-1CEST,",
        "CET-1CEST,M3.5.0",
        "CET-1CEST,M3.5.0,",
        "CET-1CEST,M13.5.0,M10.5.0",
        "CET-1CEST,M3.6.0,M10.5.0",
        "CET-1CEST,M3.0.0,M10.5.0",
        "CET-1CEST,M3.5.7,M10.5.0",
        "CET-1CEST,M3.5,M10.5.0",
        "CET-1CEST,J0,J365",
        "CET-1CEST,J1,J366",
        "CET-1CEST,0,366",
        "CET-1CEST,M3.5.0/168,M10.5.0",
        "CET-1CEST,M3.5.0,M10.5.0,",
        "CET-1CEST,M3.5.0,M10.5.0/3 ",
    };
    for (const char* rule : refused) EXPECT_FALSE(PosixTimeZone::parse(rule)) << rule;
}

TEST(SystemTimeZone, ReadsTheProcessZone) {
    const ProcessZone process("AEST-10AEDT,M10.1.0,M4.1.0/3");
    const SystemTimeZone zone;
    EXPECT_EQ(zone.utcOffset(utc(2025, 1, 15, 12, 0)), hours{11});
    EXPECT_EQ(zone.utcOffset(utc(2025, 7, 15, 12, 0)), hours{10});
}

TEST(SystemTimeZone, FollowsAChangedZoneOnceReloaded) {
    const ProcessZone process("UTC0");
    const SystemTimeZone zone;
    const WallTime t = utc(2025, 1, 15, 12, 0);
    ASSERT_EQ(zone.utcOffset(t), seconds{0});
    ::setenv("TZ", "JST-9", 1);
    EXPECT_EQ(zone.utcOffset(t), seconds{0});
    SystemTimeZone::reload();
    EXPECT_EQ(zone.utcOffset(t), hours{9});
}

}  // namespace
}  // namespace corvane
