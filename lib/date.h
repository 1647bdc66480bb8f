// Dates and times of the program's own clock: unsigned seconds since
// 1970-01-01 00:00 of the local wall clock, with no zone rule applied.
// Broken-down times, a strftime-like formatter with replaceable names, the
// packed FAT stamps of message headers, the header-date parser, day numbers,
// a millisecond stopwatch and a sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Filled from the OS clock; milliseconds are the OS hundredths times 10.
struct os_datetime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// "Sun".."Sat", "Sunday".."Saturday", "Jan".."Dec", "January".."December",
// "AM", "PM".
extern const char* const time_names[40];
constexpr int time_name_overrides = 38;
// Replacement names from the language file for the first 38 names; an empty
// text clears a slot. Out-of-range indexes are ignored.
void set_time_name(int index, std::string_view text);
void clear_time_names();
// The override when one is set, else the English name ("" for a bad index).
const char* time_name(int index);

os_datetime get_datetime();
// Seconds since 1970 of a wall-clock record; valid from 1980 (0 before, or
// for a month outside 1-12).
std::uint32_t datetime_to_time(const os_datetime& dt);
std::uint32_t time_now(std::uint32_t* out = nullptr);

// Broken-down form (standard record; summer-time flag always 0).
std::tm time_to_tm(std::uint32_t seconds);
// year (years since 1900, or a full year from 1970), month 0-11, day - 1.
// -1 when outside 1970-2038 or on a zero result.
std::int64_t fields_to_time(std::uint64_t year, std::uint64_t month, std::uint64_t day0,
                            std::uint64_t hour, std::uint64_t minute, std::uint64_t second);
// On success the record is replaced by the normalised breakdown; -1 leaves it.
std::int64_t tm_to_time(std::tm& t);

// Writes at most size - 1 characters and always terminates (size > 0).
// Returns the length when the whole format fitted, else 0.
std::size_t format_time(char* buffer, std::size_t size, std::string_view format, const std::tm& t);
// "%Y-%m-%d %H:%M:%S".
std::string format_time_iso(std::uint32_t seconds);

int month_from_name(std::string_view text);

// Packed FAT stamp: date in the low word, time in the high word.
std::uint32_t fat_stamp_to_time(std::uint32_t stamp);
std::uint32_t time_to_fat_stamp(std::uint32_t seconds);
std::string fat_stamp_text(std::uint32_t stamp);
// The comparable form: date in the high word, time in the low word.
std::string fat_stamp_text_date_high(std::uint32_t stamp);

// Header dates ("01 Jan 99  12:34:56", optionally after a day name);
// -1 when the text is incomplete or names no valid time.
std::int64_t parse_date_text(std::string_view text);

// Day numbers with 1900-01-01 = 1, full Gregorian rule.
long daynum_from_date(int year, int month, int day);
void date_from_daynum(long daynum, int& year, int& month, int& day);
int day_of_week(int year, int month, int day);

// Milliseconds since the first call (may go negative if the clock is set
// back), and a sleep.
std::int64_t elapsed_ms();
void sleep_ms(unsigned ms);
