/*
 * Covers the dated console log files from calendar arithmetic up to the choice of what to delete.
 * Dates convert to day numbers and back, file names are built from a date and an index and parsed
 * again, and the limit checks use those identities to order files by age. The limit functions get
 * a list of entries and return names or an index, so these tests touch no real folder. Preference
 * texts are turned into the day and megabyte limits separately.
 */
#include "console/LogFolder.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "console/ConsoleLog.h"
#include "console/WallClock.h"

namespace corvane {
namespace {

TEST(LogCalendar, DaysFromCivilRoundTripsAcrossLeapYearsAndCenturies) {
    EXPECT_EQ(daysFromCivil({1970, 1, 1}), 0);
    // 10957 days lead to 2000-01-01, and January's 31 plus February's 29 make 11017, so the leap
    // day of a year divisible by 400 is counted.
    EXPECT_EQ(daysFromCivil({2000, 3, 1}), 11017);
    // The range reaches about 2190 years to either side of 1970. A step of 97 days keeps the loop
    // short and still lands on changing months and days.
    for (std::int64_t d = -800000; d < 800000; d += 97) {
        const CivilDate date = civilFromDays(d);
        ASSERT_EQ(daysFromCivil(date), d) << formatDate(date);
    }
    EXPECT_EQ(addDays({2024, 2, 28}, 1), (CivilDate{2024, 2, 29}));
    EXPECT_EQ(addDays({2023, 2, 28}, 1), (CivilDate{2023, 3, 1}));
    // 2100 is divisible by 100 but not by 400, so it has no 29 February.
    EXPECT_EQ(addDays({2100, 3, 1}, -1), (CivilDate{2100, 2, 28}));
    EXPECT_EQ(addDays({2024, 1, 1}, -1), (CivilDate{2023, 12, 31}));
}

TEST(LogCalendar, StampIsLocalDateAndTimeWithASpace) {
    const VirtualWallClock wall(0, 2 * 3600);  // two hours east of UTC
    // The offset is taken off to get UTC, so t is 21:59:59 UTC. One second later the local date
    // changes while the UTC date does not, which shows that the stamp uses local time.
    const std::int64_t t = epochSeconds({{2024, 3, 9}, 23, 59, 59}, 2 * 3600);
    // The extra byte holds the terminating NUL that EXPECT_STREQ relies on.
    char stamp[stampLength + 1];
    formatStamp(wall.local(t), stamp);
    EXPECT_STREQ(stamp, "2024-03-09 23:59:59 ");
    formatStamp(wall.local(t + 1), stamp);
    EXPECT_STREQ(stamp, "2024-03-10 00:00:00 ");
    // Years below 1000 are padded to four digits, so the stamp keeps its length.
    formatStamp({{987, 1, 2}, 3, 4, 5}, stamp);
    EXPECT_STREQ(stamp, "0987-01-02 03:04:05 ");
}

TEST(LogCalendar, SystemClockAgreesWithLocaltime) {
    const SystemWallClock wall;
    // Read once, so that both conversions get the same instant even if a second passes in between.
    const std::int64_t t = wall.now();
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ASSERT_TRUE(::localtime_r(&tt, &tm));
    const LocalDateTime local = wall.local(t);
    // std::tm counts years from 1900 and months from 0, while CivilDate holds the real year and
    // months from 1.
    EXPECT_EQ(local.date, (CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}));
    EXPECT_EQ(local.hour * 3600 + local.minute * 60 + local.second,
              tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

TEST(LogFileNames, NamesAndTheirParsing) {
    EXPECT_EQ(logFileName({2024, 3, 9}, 0), "2024-03-09.log");
    // Index 0 is left out of the name, so the first file of a day has no number.
    EXPECT_EQ(logFileName({2024, 3, 9}, 12), "2024-03-09.12.log");
    const auto id = parseLogFileName("2024-03-09.12.log");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->date, (CivilDate{2024, 3, 9}));
    EXPECT_EQ(id->index, 12);
    EXPECT_EQ(parseLogFileName("2024-03-09.log")->index, 0);
    // Parsing takes only the form that logFileName writes: ".0" and ".01" are refused, so one file
    // cannot have two spellings. An impossible month, a seven-digit index and text before or after
    // the name are refused as well.
    for (const char* other :
         {"2024-03-09.0.log", "2024-03-09.01.log", "2024-03-09..log", "2024-3-09.log",
          "2024-13-09.log", "2024-03-09.log~", "notes.txt", "2024-03-09.x.log",
          "2024-03-09.1234567.log", "2024-03-09.-1.log", ".2024-03-09.log", "2024-03-09"})
        EXPECT_FALSE(parseLogFileName(other)) << other;
}

TEST(LogFileNames, StemOfTheDocument) {
    EXPECT_EQ(consoleLogStem("/home/ann/Servers/Night Games.crv"), "Night Games");
    // Only the last extension is removed, and a leading dot does not start one.
    EXPECT_EQ(consoleLogStem("/home/ann/a.b.crv"), "a.b");
    EXPECT_EQ(consoleLogStem("/home/ann/plain"), "plain");
    EXPECT_EQ(consoleLogStem("/home/ann/.hidden"), ".hidden");
    EXPECT_EQ(consoleLogStem(""), "Untitled");
    EXPECT_EQ(consoleLogStem("/home/ann/"), "Untitled");
    EXPECT_EQ(consoleLogStem("/home/ann/..."), "Untitled");  // its stem would be ".."
    EXPECT_EQ(consoleLogStem("/home/ann/.."), "Untitled");
}

TEST(LogFolderPath, StateHomeOrTheDefaultUnderHome) {
    {
        test::ScopedEnv state("XDG_STATE_HOME", "/srv/state");
        EXPECT_EQ(defaultConsoleLogFolder(), "/srv/state/corvane/logs");
    }
    test::ScopedEnv home("HOME", "/home/ann");
    // An empty or relative value is treated as if the variable were not set.
    for (const char* ignored : {"", "relative/state"}) {
        test::ScopedEnv state("XDG_STATE_HOME", ignored);
        EXPECT_EQ(defaultConsoleLogFolder(), "/home/ann/.local/state/corvane/logs");
    }
}

// Builds the name from the same date and index that go into the identity, so the two cannot
// disagree.
LogFileEntry entry(CivilDate date, int index, std::uint64_t bytes) {
    return {logFileName(date, index), {date, index}, bytes};
}

struct LimitCase {
    const char* what;
    int days;
    // Bytes allowed for all files together, the open one included.
    std::uint64_t limit;
    // Size the open file is counted with when it is still smaller than this.
    std::uint64_t reserve;
    std::vector<std::string> removed;
};

class FolderLimits : public ::testing::TestWithParam<LimitCase> {};

// Today is 2024-03-09; the file being written is today's first one.
TEST_P(FolderLimits, RemovesTheOldestFirst) {
    const CivilDate today{2024, 3, 9};
    // Deliberately out of order, so the expected lists also prove the sorting by date and then by
    // index as a number. The sizes add up to 290 bytes.
    const std::vector<LogFileEntry> files = {
        entry({2024, 3, 9}, 0, 50),   entry({2024, 2, 24}, 0, 10), entry({2024, 2, 25}, 0, 10),
        entry({2024, 3, 8}, 1, 100),  entry({2024, 3, 8}, 0, 100), entry({2024, 2, 25}, 2, 10),
        entry({2024, 2, 25}, 10, 10),
    };
    const auto& c = GetParam();
    // The last argument names the open file, which is kept even when it alone exceeds the limit.
    EXPECT_EQ(filesOverLimits(files, today, c.days, c.limit, c.reserve, "2024-03-09.log"),
              c.removed)
        << c.what;
}

// The days include today, so 14 days back from 03-09 end at 02-25 and only 02-24 is too old; 280
// bytes remain. A limit of 280 therefore removes nothing more, and 279 costs one more file. With a
// reserve of 100 the open file counts as 100 instead of 50, making 330, and three files of 10 must
// go to reach 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLimits,
    ::testing::Values(LimitCase{"14 days keep 02-25 on", 14, 1000, 50, {"2024-02-24.log"}},
                      LimitCase{"one day keeps today only",
                                1,
                                1000,
                                50,
                                {"2024-02-24.log", "2024-02-25.log", "2024-02-25.2.log",
                                 "2024-02-25.10.log", "2024-03-08.log", "2024-03-08.1.log"}},
                      LimitCase{"size: index 10 is newer than index 2",
                                14,
                                200,
                                50,
                                {"2024-02-24.log", "2024-02-25.log", "2024-02-25.2.log",
                                 "2024-02-25.10.log", "2024-03-08.log"}},
                      LimitCase{"the open file may grow to the reserve",
                                14,
                                300,
                                100,
                                {"2024-02-24.log", "2024-02-25.log", "2024-02-25.2.log",
                                 "2024-02-25.10.log"}},
                      LimitCase{"exactly at the limit", 14, 280, 50, {"2024-02-24.log"}},
                      LimitCase{"one byte over", 14, 279, 50, {"2024-02-24.log", "2024-02-25.log"}},
                      LimitCase{"nothing but the open file fits",
                                30,
                                10,
                                50,
                                {"2024-02-24.log", "2024-02-25.log", "2024-02-25.2.log",
                                 "2024-02-25.10.log", "2024-03-08.log", "2024-03-08.1.log"}}));

TEST(FolderLimits, NextFileOfTheDay) {
    const std::vector<LogFileEntry> files = {
        entry({2024, 3, 9}, 0, 100), entry({2024, 3, 9}, 2, 40), entry({2024, 3, 8}, 5, 10)};
    // The highest index of the day is continued while its file is below the size given; the gap at
    // index 1 is not filled.
    EXPECT_EQ(fileToAppend(files, {2024, 3, 9}, 100).index, 2);
    // 40 bytes already reach a limit of 40, so the next index is used.
    EXPECT_EQ(fileToAppend(files, {2024, 3, 9}, 40).index, 3);
    EXPECT_EQ(fileToAppend(files, {2024, 3, 10}, 40).index, 0);
}

struct PrefCase {
    // Without a value, the preference was never given, which is distinct from an empty text.
    std::optional<std::string> days;
    std::optional<std::string> megabytes;
    int wantDays;
    int wantMegabytes;
    bool enabled;
};

class LogPreferences : public ::testing::TestWithParam<PrefCase> {};

TEST_P(LogPreferences, TextsGiveLimits) {
    const auto& c = GetParam();
    const ConsoleLogLimits limits = consoleLogLimits(c.days, c.megabytes);
    EXPECT_EQ(limits.days, c.wantDays);
    EXPECT_EQ(limits.megabytes, c.wantMegabytes);
    EXPECT_EQ(limits.enabled(), c.enabled);
}

// Missing, empty, negative, fractional or non-numeric text falls back to 14 days and 200
// megabytes, each on its own. A zero is a valid value and turns logging off whichever of the two
// it is. Blanks around a number are ignored, and numbers too large, even for 64 bits, are cut to
// 36500 days and 1048576 megabytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogPreferences,
    ::testing::Values(PrefCase{std::nullopt, std::nullopt, 14, 200, true},
                      PrefCase{"14", "200", 14, 200, true}, PrefCase{"0", "200", 0, 200, false},
                      PrefCase{"7", "0", 7, 0, false}, PrefCase{" 30 ", "50", 30, 50, true},
                      PrefCase{"-3", "1.5", 14, 200, true}, PrefCase{"", "abc", 14, 200, true},
                      PrefCase{"99999999999999999999", "99999999999", 36500, 1 << 20, true}));

}  // namespace
}  // namespace corvane
