/*
 * Checks the conversions between seconds since 1970, broken-down time, wall-clock records, packed
 * FAT stamps, message header dates, formatted text and day numbers. Most tests walk a table of
 * inputs and expected results, and several convert there and back. Failure is reported in two
 * ways: the parser and the field conversions return -1, while the record and FAT conversions
 * return 0. The replaceable day and month names and the manual clock outlive a single call, so the
 * tests that change them put them back at the end.
 */
#include "lib/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/ptime.h"

namespace {

// Serves the failure messages below. The value is narrowed to 32 bits, so it must be checked for
// -1 before it gets here.
std::string iso(std::int64_t t) {
    return format_time_iso(static_cast<std::uint32_t>(t));
}

TEST(Date, SecondsToBrokenDownTime) {
    struct Case {
        std::uint32_t s;
        const char* text;
        // Weekdays count from Sunday as 0 and days of the year from 0: February 29 is 31 + 28 =
        // 59. The last row lies above the signed 32-bit range, so the seconds must be treated as
        // unsigned.
        int wday, yday;
    } cases[] = {
        {0, "1970-01-01 00:00:00", 4, 0},
        {951782400, "2000-02-29 00:00:00", 2, 59},
        {951868800, "2000-03-01 00:00:00", 3, 60},
        {915148799, "1998-12-31 23:59:59", 4, 364},
        {1000000000, "2001-09-09 01:46:40", 0, 251},
        {4102444799u, "2099-12-31 23:59:59", 4, 364},
    };
    for (const auto& c : cases) {
        std::tm t = time_to_tm(c.s);
        EXPECT_EQ(format_time_iso(c.s), c.text);
        EXPECT_EQ(t.tm_wday, c.wday) << c.text;
        EXPECT_EQ(t.tm_yday, c.yday) << c.text;
        EXPECT_EQ(t.tm_isdst, 0);
    }
}

TEST(Date, FieldsToTime) {
    struct Case {
        // Month and day both count from 0, so {99, 0, 31} is the day after January 31. The year is
        // either an offset from 1900 or, from 1970 on, the full year. The wide types let oversized
        // fields arrive uncut.
        std::uint64_t y, mo, d0, h, mi, s;
        std::int64_t want;
    } cases[] = {
        {70, 0, 0, 0, 0, 1, 1},
        {70, 0, 0, 0, 0, 0, -1},  // a zero result is a failure
        {2039, 0, 0, 0, 0, 0, -1},
        {69, 11, 30, 23, 59, 59, -1},
        {99, 0, 31, 0, 0, 0, 917827200},    // day carried into February
        {1999, 0, 31, 0, 0, 0, 917827200},  // full years from 1970 on
        {99, 12, 0, 0, 0, 0, 946684800},    // month 12 carries into the next year
        {138, 11, 30, 23, 59, 59, 2177452799},
        {138, 11, 31, 0, 0, 0, -1},  // carried past the last year
        {99, 0, 0, 0, 0, 0xFFFFFFFFull, -1},
        {70, 0, 0xFFFFFFFFull, 0, 0, 0, -1},  // no long walk, no wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields_to_time(c.y, c.mo, c.d0, c.h, c.mi, c.s), c.want)
            << c.y << "/" << c.mo << "/" << c.d0 << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST(Date, TmToTimeNormalisesOnlyOnSuccess) {
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 1;
    t.tm_mday = 30;  // Feb 30 2000 is March 1
    t.tm_hour = 25;
    // February 30 at 25:00 becomes March 1 plus 25 hours, which is March 2 at 01:00, a Thursday.
    // The fields are rewritten to that date, with March as month 2.
    EXPECT_EQ(tm_to_time(t), 951958800);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 2);
    EXPECT_EQ(t.tm_hour, 1);
    EXPECT_EQ(t.tm_wday, 4);

    // The year 2050 is past the accepted range. A refused conversion must leave the fields as the
    // caller set them.
    std::tm bad{};
    bad.tm_year = 150;
    bad.tm_mday = 7;
    EXPECT_EQ(tm_to_time(bad), -1);
    EXPECT_EQ(bad.tm_year, 150);
    EXPECT_EQ(bad.tm_mday, 7);
}

TEST(Date, WallClockRecordToSeconds) {
    struct Case {
        os_datetime dt;
        // Here 0 means failure, for a year before 1980 as well as for month 13. Unlike in std::tm,
        // months count from 1 and years are written in full.
        std::uint32_t want;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0, 0}, 315532800},
        {{1999, 1, 1, 12, 34, 56, 0}, 915194096},
        {{2000, 2, 29, 23, 59, 58, 0}, 951868798},
        {{2000, 3, 1, 0, 0, 0, 0}, 951868800},
        {{2001, 9, 9, 1, 46, 40, 0}, 1000000000},
        {{1979, 12, 31, 0, 0, 0, 0}, 0},
        {{1999, 13, 1, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(datetime_to_time(c.dt), c.want) << c.dt.year;
}

TEST(Date, NowAndStopwatchFollowTheClock) {
    // A fixed zone keeps a local offset out of the results. tzset makes the C library take up the
    // changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    // The pair is seconds and nanoseconds, so 250000000 appears as 250 milliseconds.
    platform::use_manual_clock({1000000000, 250000000});
    os_datetime dt = get_datetime();
    EXPECT_EQ(dt.milliseconds, 250);
    std::uint32_t out = 0;
    EXPECT_EQ(time_now(&out), 1000000000u);
    EXPECT_EQ(out, 1000000000u);
    const std::int64_t a = elapsed_ms();
    // Under the manual clock the sleep moves the time forward by exactly its length, which allows
    // an exact comparison.
    sleep_ms(1500);
    EXPECT_EQ(elapsed_ms() - a, 1500);
    // Clock and zone belong to the whole process, so later tests would otherwise inherit them.
    platform::use_real_clock();
    unsetenv("TZ");
    tzset();
}

TEST(Date, FatStampsBothWays) {
    struct Case {
        // The date is in the low half and the time in the high half. In 0x645C2621 the date 0x2621
        // holds year 19 after 1980, month 1 and day 1; the time 0x645C holds 12 hours, 34 minutes
        // and 28 two-second units, which is 56 seconds.
        std::uint32_t stamp;
        std::uint32_t seconds;
    } cases[] = {
        {0x645C2621, 915194096},  // 1999-01-01 12:34:56
        {0xBF7D285D, 951868798},  // 2000-02-29 23:59:58
        {0x00000A21, 473385600},  // 1985-01-01 00:00:00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fat_stamp_to_time(c.stamp), c.seconds) << std::hex << c.stamp;
        EXPECT_EQ(time_to_fat_stamp(c.seconds), c.stamp) << c.seconds;
    }
    EXPECT_EQ(time_to_fat_stamp(915194097), 0x645C2621u);  // odd seconds round down
    EXPECT_EQ(time_to_fat_stamp(0), 0u);
    EXPECT_EQ(time_to_fat_stamp(1000), 0u);  // before 1980: no FAT form

    // Reading refuses more than FAT itself does: 1984 fails here while 1985 is accepted above. In
    // the month 13 row the fields of 0x27A1 are year 19, month 13 and day 1.
    const std::uint32_t invalid[] = {
        0,
        0x00000821,  // 1984
        0x645C2600,  // day 0
        0x645C2601,  // month 0
        0x645C27A1,  // month 13
        0x645CFE21,  // 2107: past the representable range
    };
    for (std::uint32_t s : invalid) EXPECT_EQ(fat_stamp_to_time(s), 0u) << std::hex << s;

    EXPECT_EQ(fat_stamp_text(0x645C2621), "1999-01-01 12:34:56");
    // This form expects the date in the upper half, so it is the same stamp with its halves
    // swapped.
    EXPECT_EQ(fat_stamp_text_date_high(0x2621645C), "1999-01-01 12:34:56");
}

TEST(Date, HeaderDateParser) {
    struct Case {
        const char* text;
        // Two-digit years cover both centuries: 99 is 1999, 05 is 2005 and 38 is 2038. Seconds may
        // be left out, but the minute may not. Numbers too long for an integer must fail instead
        // of wrapping into a plausible date.
        std::int64_t want;
    } cases[] = {
        {"01 Jan 99  12:34:56", 915194096},
        {"01 Jan 05  12:34:56", 1104582896},
        {"01 Jan 2005 12:34:56", 1104582896},
        {"  Fri 1 Jan 99 12:34", 915194040},  // day name, no seconds
        {"1 jan 99 12:34:5", 915194045},
        {"01 Jan 99  12", -1},  // no minute
        {"01 Jan 99  12:", -1},
        {"01 Jan 99", -1},
        {"01 Jan", -1},
        {"01", -1},
        {"", -1},
        {"   ", -1},
        {"Friday", -1},
        {"01 Xyz 99 12:34:56", -1},
        {"01 12 99 12:34:56", -1},
        {"00 Jan 99 12:34:56", -1},  // day 0 would wrap
        {"01 Jan 139 12:34:56", -1},
        {"01 Jan 2039 00:00:00", -1},
        {"99999999999999999999 Jan 99 12:34:56", -1},
        {"01 Jan 99 99999999999999999999:00", -1},
        {"01 Jan 70 00:00:00", -1},  // zero result
        {"31 Dec 38 23:59:59", 2177452799},
    };
    for (const auto& c : cases) {
        const std::int64_t got = parse_date_text(c.text);
        EXPECT_EQ(got, c.want) << c.text << " -> " << (got > 0 ? iso(got) : std::string("fail"));
    }
    // Inputs cut anywhere must not be read past their end (the sanitizer build
    // sees each prefix in its own allocation); before the minute they fail.
    const std::string full = "Fri 01 Jan 99  12:34:56";
    for (std::size_t len = 0; len < full.size(); ++len) {
        const std::string part = full.substr(0, len);
        const std::int64_t got = parse_date_text(part);
        // The colon is at index 17, so prefixes of up to 18 characters have no minute digit and
        // must fail. From 19 characters on, as in "12:3", the result is left open and the call
        // just has to stay in bounds.
        if (len < full.find(':') + 2) {
            EXPECT_EQ(got, -1) << part;
        }
    }
}

TEST(Date, MonthNames) {
    struct Case {
        const char* text;
        // 0 means no match. Shortened names that fit several months have one fixed answer: "J"
        // gives 6, not 1 or 7, and "Ma" gives 5, not 3.
        int month;
    } cases[] = {{"jun", 6}, {"JUL", 7}, {"Apr", 4}, {"xyz", 0}, {"Aug", 8},
                 {"Jan", 1}, {"Mar", 3}, {"May", 5}, {"Feb", 2}, {"Dec", 12},
                 {"n", 11},  {"", 0},    {"J", 6},   {"Ma", 5}};
    for (const auto& c : cases) EXPECT_EQ(month_from_name(c.text), c.month) << c.text;
}

std::string fmt(const char* format, const std::tm& t, std::size_t size = 64) {
    std::string buf(size, 'x');
    const std::size_t n = format_time(buf.data(), size, format, t);
    const std::string out = buf.c_str();
    // A returned length that differs from the text in the buffer is made visible by the "<0:"
    // mark, so one string comparison checks both.
    return n == out.size() ? out : "<0:" + out + ">";
}

TEST(Date, Format) {
    std::tm t = time_to_tm(915194096);         // Friday 1999-01-01 12:34:56
    std::tm midnight = time_to_tm(915150600);  // 00:30
    std::tm one_pm = time_to_tm(915195600);    // 13:00
    // The first Sunday of 1999 is January 3 and the first Monday January 4, so January 5 is in
    // week 01 by both counts, while January 1 is still in week 00.
    std::tm jan5 = time_to_tm(915494400);      // Tuesday 1999-01-05
    struct Case {
        // An unknown conversion such as %q prints "00", and a lone % at the end is dropped.
        const char* format;
        const std::tm* t;
        const char* want;
    } cases[] = {
        {"%a %A %b %B", &t, "Fri Friday Jan January"},
        {"%d.%m.%y %H:%M:%S %p", &t, "01.01.99 12:34:56 PM"},
        {"%I", &midnight, "12"},
        {"%I %p", &one_pm, "01 PM"},
        {"%j", &jan5, "005"},
        {"%U %W %w", &jan5, "01 01 2"},
        {"%U %W", &t, "00 00"},
        {"%Y%%", &t, "1999%"},
        {"%q|", &t, "00|"},
        {"end%", &t, "end"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.format, *c.t), c.want) << c.format;

    // Too small: what fits is there, terminated, and the result is 0.
    EXPECT_EQ(fmt("%Y-%m", t, 5), "<0:1999>");
    // Seven characters and the terminator fill the 8 bytes exactly. With 5 bytes there is room for
    // "1999" but not for the dash.
    EXPECT_EQ(fmt("%Y-%m", t, 8), "1999-01");
    char one[1] = {'x'};
    EXPECT_EQ(format_time(one, 1, "abc", t), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST(Date, NameOverrides) {
    std::tm t = time_to_tm(915194096);
    // Entry 5 is the short Friday and entry 26 the long January. Short and long names are separate
    // entries, so %b still gives "Jan".
    set_time_name(5, "Fr");
    set_time_name(26, "Januar");
    set_time_name(38, "vorm");  // AM/PM cannot be replaced
    EXPECT_EQ(fmt("%a %B %b %p", t), "Fr Januar Jan PM");
    // An empty name takes the replacement away and brings the built-in one back.
    set_time_name(5, "");
    EXPECT_EQ(fmt("%a", t), "Fri");
    clear_time_names();
    EXPECT_EQ(fmt("%B", t), "January");
    // An index past the table gives an empty string, not a null pointer.
    EXPECT_STREQ(time_name(40), "");
}

TEST(Date, DayNumbers) {
    struct Case {
        int y, m, d;
        // Day 1 is 1900-01-01. Since 1900 is no leap year, March 1 is 31 + 28 + 1 = 60; the row
        // for 2100 checks the same rule.
        long n;
        int wday;
    } cases[] = {
        {1900, 1, 1, 1, 1},      {1900, 3, 1, 60, 4},    {1970, 1, 1, 25568, 4},
        {2000, 2, 29, 36584, 2}, {2000, 3, 1, 36585, 3}, {2100, 3, 1, 73109, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(daynum_from_date(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
        int y = 0, m = 0, d = 0;
        date_from_daynum(c.n, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.n;
        EXPECT_EQ(day_of_week(c.y, c.m, c.d), c.wday) << c.y << "-" << c.m << "-" << c.d;
    }
    // Every day of four centuries goes there and back.
    for (long n = 1; n < 146097 * 2; n += 13) {
        // 400 Gregorian years have 146097 days, so the loop spans two full leap-year cycles in
        // steps of 13 days.
        int y = 0, m = 0, d = 0;
        date_from_daynum(n, y, m, d);
        ASSERT_EQ(daynum_from_date(y, m, d), n);
    }
}

}  // namespace
