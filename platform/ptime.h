// Clock services: the local wall clock with hundredths, the real-time clock
// behind it (replaceable by a manual clock that tests advance), sleeping, and
// the run-time library's time-zone rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A reading of the real-time clock: seconds since 1970 UTC and nanoseconds.
struct clock_reading {
    std::int64_t utc_seconds = 0;
    std::int32_t nanoseconds = 0;
};

// The local wall-clock date and time as the OS gives it (no zone arithmetic
// by the caller): month 1-12, day 1-31, hundredths 0-99.
struct local_datetime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The current reading of the installed clock (the real one unless a manual
// clock is in use). Every wait that counts time takes "now" from here.
clock_reading clock_now();

// Manual clock for tests: from this call on clock_now() returns the given
// reading until it is advanced; sleep_ms() advances it instead of sleeping.
void use_manual_clock(clock_reading start);
void advance_manual_clock_ms(std::int64_t ms);
void use_real_clock();
bool manual_clock_active();

// The wall clock in the system's local zone for a reading, and for now.
local_datetime to_local_datetime(clock_reading r);
local_datetime local_now();

// Gives up the processor for ms milliseconds (advances a manual clock).
void sleep_ms(unsigned ms);

// The run-time library's zone rule: TZ of three letters, signed hours (west
// of UTC positive) and an optional summer-time name, e.g. "EST5EDT", "CET-1".
// Summer time runs from the first Sunday in April, 02:00 standard time, to the
// last Sunday in October, 02:00 summer time.
struct tz_rule {
    std::string std_name;
    int west_seconds = 0;  // seconds to add to local standard time to get UTC
    std::string dst_name;  // empty: no summer time
};
std::optional<tz_rule> parse_tz_rule(std::string_view text);

// Local seconds (seconds since 1970 on the local wall clock) for a UTC time
// under a rule; and whether summer time is in force then.
std::int64_t tz_local_seconds(const tz_rule& rule, std::int64_t utc_seconds, bool* dst = nullptr);

// The run-time library's local time for a UTC time (file times, for example):
// the rule of TZ when TZ has the form above, else the system's own zone.
std::int64_t crt_local_seconds(std::int64_t utc_seconds);

}  // namespace platform
