/*
 * Gives time from one of two sources: the system's real-time clock, or a manual clock held in one
 * static object that replaces it while active. clock_now picks the source and sleep_ms follows the
 * same switch, so a test that sleeps moves the time that local_now reports. The summer-time rule
 * is worked out on whole days since 1970, with two helpers converting between day counts and
 * calendar years. crt_local_seconds applies that rule when TZ parses and otherwise asks the system
 * for its offset.
 */
#include "platform/ptime.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

struct manual_clock {
    bool active = false;
    clock_reading now;
};

manual_clock& manual() {
    static manual_clock m;
    return m;
}

clock_reading real_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Counting the year from March puts the leap day last, so no month's offset depends on it;
    // January and February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Undoes days_from_civil but keeps only the year. Day 0 gives era 4, year 369 of that era and
// March-based month 10, which is January: 1600 + 369 + 1 = 1970.
std::int64_t year_of_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return yoe + era * 400 + (m <= 2);
}

// Rounds down where C++ division rounds toward zero: -1 / 86400 becomes -1, so the second before
// 1970 falls on the day before. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Weekday (0 Sunday) of a day count since 1970 (a Thursday).
int weekday_of_days(std::int64_t days) {
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

clock_reading clock_now() {
    if (manual().active) return manual().now;
    return real_now();
}

void use_manual_clock(clock_reading start) {
    manual().active = true;
    manual().now = start;
}

void advance_manual_clock_ms(std::int64_t ms) {
    auto& m = manual();
    // The remainder keeps the sign of ms, so ns can leave its range on either side and the floored
    // carry brings it back: -1 ms from 0 ns takes one second off and leaves 999000000 ns.
    std::int64_t ns = m.now.nanoseconds + (ms % 1000) * 1000000;
    m.now.utc_seconds += ms / 1000 + floor_div(ns, 1000000000);
    ns -= floor_div(ns, 1000000000) * 1000000000;
    m.now.nanoseconds = static_cast<std::int32_t>(ns);
}

void use_real_clock() {
    manual().active = false;
}

bool manual_clock_active() {
    return manual().active;
}

local_datetime to_local_datetime(clock_reading r) {
    std::tm t{};
    const time_t secs = static_cast<time_t>(r.utc_seconds);
    localtime_r(&secs, &t);
    local_datetime d;
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minute = t.tm_min;
    d.second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second stays in its minute
    d.hundredths = r.nanoseconds / 10000000;
    return d;
}

local_datetime local_now() {
    return to_local_datetime(clock_now());
}

void sleep_ms(unsigned ms) {
    if (manual().active) {
        advance_manual_clock_ms(ms);
        return;
    }
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep leaves the unslept time in req, so after a signal the loop sleeps only the rest.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

std::optional<tz_rule> parse_tz_rule(std::string_view text) {
    std::size_t i = 0;
    auto name = [&](std::string& out) {
        if (text.size() - i < 3) return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (!is_alpha(text[i + k])) return false;
        out.assign(text.substr(i, 3));
        i += 3;
        return true;
    };
    tz_rule rule;
    if (!name(rule.std_name)) return std::nullopt;
    int sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
    if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
    int hours = 0;
    while (i < text.size() && is_digit(text[i])) {
        hours = hours * 10 + (text[i++] - '0');
        // Checked at each digit, so a long run of digits cannot overflow hours.
        if (hours > 24) return std::nullopt;
    }
    rule.west_seconds = sign * hours * 3600;
    if (i == text.size()) return rule;
    // The summer-time name is letters to the end (three or more).
    const std::size_t start = i;
    while (i < text.size() && is_alpha(text[i])) ++i;
    // Text after the letters rejects the whole rule, and crt_local_seconds then uses the system's
    // zone.
    if (i - start < 3 || i != text.size()) return std::nullopt;
    rule.dst_name.assign(text.substr(start));
    return rule;
}

std::int64_t tz_local_seconds(const tz_rule& rule, std::int64_t utc_seconds, bool* dst) {
    const std::int64_t standard = utc_seconds - rule.west_seconds;
    bool summer = false;
    if (!rule.dst_name.empty()) {
        // The year is taken from local standard time, which near New Year can differ from the UTC
        // year.
        const std::int64_t year = year_of_days(floor_div(standard, 86400));
        const std::int64_t april1 = days_from_civil(year, 4, 1);
        // In 2024 April 1 is a Monday (1), so (7 - 1) % 7 = 6 leads to April 7; the outer % 7
        // leaves a Sunday where it is.
        const std::int64_t first_sunday = april1 + (7 - weekday_of_days(april1)) % 7;
        const std::int64_t oct31 = days_from_civil(year, 10, 31);
        const std::int64_t last_sunday = oct31 - weekday_of_days(oct31);
        const std::int64_t start = first_sunday * 86400 + 2 * 3600;
        const std::int64_t end = last_sunday * 86400 + 1 * 3600;  // 02:00 summer time
        summer = standard >= start && standard < end;
    }
    if (dst) *dst = summer;
    return standard + (summer ? 3600 : 0);
}

std::int64_t crt_local_seconds(std::int64_t utc_seconds) {
    if (const char* tz = std::getenv("TZ")) {
        if (auto rule = parse_tz_rule(tz)) return tz_local_seconds(*rule, utc_seconds);
    }
    std::tm t{};
    const time_t secs = static_cast<time_t>(utc_seconds);
    localtime_r(&secs, &t);
    return utc_seconds + t.tm_gmtoff;
}

}  // namespace platform
