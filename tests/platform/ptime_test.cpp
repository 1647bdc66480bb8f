/*
 * Checks the platform clock at fixed instants and the reading and use of time zone rules. The
 * clock tests run in a fixture that pins the zone to UTC and puts the real clock back, since both
 * are state of the whole process. The rule tests pass a parsed rule straight to the conversion, so
 * the process zone plays no part in them. The last test sets TZ itself and must therefore clear it
 * again.
 */
#include "platform/ptime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class ManualClock : public ::testing::Test {
  protected:
    void SetUp() override {
        // With a zero offset the fields of local_now can be compared with UTC figures on a machine
        // in any zone. The C library keeps the zone it has read, so tzset has to follow a change
        // of TZ.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        platform::use_real_clock();
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(ManualClock, AdvancesAndSleepsWithoutWaiting) {
    // 2001-09-09 01:46:40.990 UTC
    platform::use_manual_clock({1000000000, 990000000});
    auto d = platform::local_now();
    EXPECT_EQ(d.year, 2001);
    EXPECT_EQ(d.month, 9);
    EXPECT_EQ(d.day, 9);
    EXPECT_EQ(d.hour, 1);
    EXPECT_EQ(d.minute, 46);
    EXPECT_EQ(d.second, 40);
    EXPECT_EQ(d.hundredths, 99);

    // 990000000 ns plus 20000000 ns is 1010000000 ns, which leaves 10000000 ns and one second
    // more.
    platform::advance_manual_clock_ms(20);  // carries into the next second
    auto r = platform::clock_now();
    EXPECT_EQ(r.utc_seconds, 1000000001);
    EXPECT_EQ(r.nanoseconds, 10000000);

    platform::sleep_ms(60000);  // a manual clock is advanced, not waited on
    EXPECT_EQ(platform::clock_now().utc_seconds, 1000000061);
    EXPECT_EQ(platform::local_now().minute, 47);

    platform::advance_manual_clock_ms(-1500);  // a clock may also go back
    r = platform::clock_now();
    EXPECT_EQ(r.utc_seconds, 1000000059);
    // The step back borrows a second: 61.010 less 1.500 is 59.510, so the nanoseconds stay
    // positive.
    EXPECT_EQ(r.nanoseconds, 510000000);

    platform::use_real_clock();
    EXPECT_FALSE(platform::manual_clock_active());
    // The bound lies far above the manual time of 1000000059, so a manual clock still in force
    // fails here.
    EXPECT_GT(platform::clock_now().utc_seconds, 1600000000);
}

TEST(TimeZoneRule, Parses) {
    struct Case {
        const char* text;
        bool ok;
        int west;
        // Compared only for texts that parse; the rows that are refused hold fillers here and in
        // west.
        const char* dst;
    } cases[] = {
        {"EST5EDT", true, 5 * 3600, "EDT"},
        {"CET-1CEST", true, -3600, "CEST"},
        {"GMT0", true, 0, ""},
        {"PST+8PDT", true, 8 * 3600, "PDT"},
        {"EST", false, 0, ""},
        {"ES5", false, 0, ""},
        {"EST5ED", false, 0, ""},
        {"EST5EDT1", false, 0, ""},
        {"", false, 0, ""},
        {"EST99", false, 0, ""},
        {"EST5EDT,M3.2.0", false, 0, ""},
    };
    for (const auto& c : cases) {
        auto rule = platform::parse_tz_rule(c.text);
        // Must be fatal, because the lines below dereference the rule.
        ASSERT_EQ(rule.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(rule->west_seconds, c.west) << c.text;
        EXPECT_EQ(rule->dst_name, c.dst) << c.text;
    }
}

TEST(TimeZoneRule, SummerTimeFromFirstSundayInAprilToLastSundayInOctober) {
    auto rule = *platform::parse_tz_rule("EST5EDT");
    // 2001: first Sunday in April is the 1st, last Sunday in October the 28th.
    const std::int64_t apr1_0700_utc = 986108400;  // 2001-04-01 07:00 UTC = 02:00 EST
    struct Case {
        std::int64_t utc;
        bool dst;
        std::int64_t local_minus_utc;
    } cases[] = {
        {apr1_0700_utc - 1, false, -5 * 3600}, {apr1_0700_utc, true, -4 * 3600},
        {1004248800 - 1, true, -4 * 3600},  // 2001-10-28 05:59:59 UTC = 01:59:59 EDT
        {1004248800, false, -5 * 3600},     // 06:00 UTC: back to standard time
        {979387200, false, -5 * 3600},      // January
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails too.
        bool dst = !c.dst;
        EXPECT_EQ(platform::tz_local_seconds(rule, c.utc, &dst) - c.utc, c.local_minus_utc)
            << c.utc;
        EXPECT_EQ(dst, c.dst) << c.utc;
    }
    auto cet = *platform::parse_tz_rule("CET-1");
    EXPECT_EQ(platform::tz_local_seconds(cet, 0), 3600);
}

TEST(TimeZoneRule, RunTimeLibraryFollowsTzOrTheSystemZone) {
    setenv("TZ", "EST5EDT", 1);
    // The instant falls in January, when EST5EDT is on standard time, hence five hours and not
    // four.
    EXPECT_EQ(platform::crt_local_seconds(979387200), 979387200 - 5 * 3600);
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(platform::crt_local_seconds(979387200), 979387200);
    unsetenv("TZ");
    tzset();
}

}  // namespace
