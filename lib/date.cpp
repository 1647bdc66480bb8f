/*
 * Converts dates between seconds since 1970, broken-down fields, FAT stamps and day numbers, and
 * formats and parses them as text. fields_to_time is the common checked way into seconds for
 * tm_to_time, fat_stamp_to_time and parse_date_text, while time_to_tm is the way back and feeds
 * the formatting. No conversion applies a time zone, so seconds taken from the local clock stay
 * local. The replaceable names are shared by the whole program through overrides().
 */
#include "lib/date.h"

#include <array>
#include <cstdio>
#include <optional>

#include "platform/ptime.h"

// format_time relies on this order: short weekdays from 0, full weekdays from 7, short months from
// 14, full months from 26, then AM and PM at 38 and 39.
const char* const time_names[40] = {
    "Sun",    "Mon",     "Tue",       "Wed",      "Thu",      "Fri",      "Sat", "Sunday",
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",   "Saturday", "Jan", "Feb",
    "Mar",    "Apr",     "May",       "Jun",      "Jul",      "Aug",      "Sep", "Oct",
    "Nov",    "Dec",     "January",   "February", "March",    "April",    "May", "June",
    "July",   "August",  "September", "October",  "November", "December", "AM",  "PM"};

namespace {

constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Counts for a year without a leap day; code that uses the table adds that day itself.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::array<std::optional<std::string>, time_name_overrides>& overrides() {
    // As a local static the slots are created on first use, so names can be set even while other
    // global objects are still being constructed.
    static std::array<std::optional<std::string>, time_name_overrides> slots;
    return slots;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Appends to the buffer while room is left; remembers when something was cut.
struct bounded_out {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    bool cut = false;
    void put(std::string_view s) {
        for (char c : s) {
            // One byte is kept for the terminator. What fitted before the cut stays in the buffer,
            // and `cut` tells the caller that the text is incomplete.
            if (len + 1 >= size) {
                cut = true;
                return;
            }
            buf[len++] = c;
        }
    }
    void num(long value, int width) {
        char tmp[24];
        std::snprintf(tmp, sizeof tmp, "%0*ld", width, value);
        put(tmp);
    }
};

int clamp_index(int v, int count) {
    return v < 0 ? 0 : (v >= count ? count - 1 : v);
}

}  // namespace

void set_time_name(int index, std::string_view text) {
    // An index outside the replaceable range is ignored. An empty text does not blank the name but
    // brings the built-in one back.
    if (index < 0 || index >= time_name_overrides) return;
    if (text.empty())
        overrides()[index].reset();
    else
        overrides()[index] = std::string(text);
}

void clear_time_names() {
    for (auto& s : overrides()) s.reset();
}

const char* time_name(int index) {
    if (index < 0 || index >= 40) return "";
    // The pointer leads into the stored string, so it is good only until that name is set again or
    // cleared.
    if (index < time_name_overrides && overrides()[index]) return overrides()[index]->c_str();
    return time_names[index];
}

os_datetime get_datetime() {
    const auto d = platform::local_now();
    os_datetime r;
    r.year = d.year;
    r.month = d.month;
    r.day = d.day;
    r.hour = d.hour;
    r.minute = d.minute;
    r.second = d.second;
    // The clock delivers hundredths, so the milliseconds move in steps of ten.
    r.milliseconds = d.hundredths * 10;
    return r;
}

std::uint32_t datetime_to_time(const os_datetime& dt) {
    if (dt.year < 1980 || dt.year > 2105 || dt.month < 1 || dt.month > 12) return 0;
    // Years are counted in four-year cycles from 1980, whose first year is the leap year. For 1
    // March 1981, y = 1 and days = 59 + 0 + 1 = 60, where the 1 is the leap day of 1980; the sum
    // is 315532800 + 31536000 + 60 * 86400 = 352252800. Only year and month are checked, so the
    // other fields must already be in range.
    const std::uint32_t y = static_cast<std::uint32_t>(dt.year - 1980);
    const std::uint32_t into_cycle = y % 4;
    std::uint32_t days = kDaysBefore[dt.month - 1] + static_cast<std::uint32_t>(dt.day - 1);
    if (into_cycle != 0) days += 1;                   // the cycle's leap day has passed
    if (into_cycle == 0 && dt.month >= 3) days += 1;  // this year's leap day has passed
    return 315532800u + 126230400u * (y / 4) + 31536000u * into_cycle + days * 86400u +
           static_cast<std::uint32_t>(dt.hour * 3600 + dt.minute * 60 + dt.second);
}

std::uint32_t time_now(std::uint32_t* out) {
    const std::uint32_t t = datetime_to_time(get_datetime());
    if (out) *out = t;
    return t;
}

std::tm time_to_tm(std::uint32_t s) {
    std::tm t{};
    t.tm_sec = static_cast<int>(s % 60);
    t.tm_min = static_cast<int>(s / 60 % 60);
    // Four years have 126230400 seconds or 35064 hours, so whole cycles are taken off by division
    // and the loop has at most three years to subtract. For 68169600 the 18936 hours lose 8760
    // twice, leaving 1416 = 59 * 24 in year 72: 29 February 1972.
    int year = 70 + 4 * static_cast<int>(s / 126230400u);
    std::uint32_t hours = s / 3600 % 35064;
    for (;;) {
        const std::uint32_t year_hours = (year % 4 == 0) ? 8784 : 8760;
        if (hours < year_hours) break;
        hours -= year_hours;
        ++year;
    }
    t.tm_hour = static_cast<int>(hours % 24);
    int yday = static_cast<int>(hours / 24);
    t.tm_yday = yday;
    // 1 January 1970 was a Thursday, hence the 4 with Sunday as 0.
    t.tm_wday = static_cast<int>((s / 86400 + 4) % 7);
    t.tm_isdst = 0;
    t.tm_year = year;
    if (year % 4 == 0) {
        // The leap day has no place in kMonthLength, so it is answered directly. Later days move
        // down by one, after which the common-year table fits them too.
        if (yday == 59) {
            t.tm_mon = 1;
            t.tm_mday = 29;
            return t;
        }
        if (yday > 59) --yday;
    }
    int month = 0;
    while (month < 11 && yday >= kMonthLength[month]) yday -= kMonthLength[month++];
    t.tm_mon = month;
    t.tm_mday = yday + 1;
    return t;
}

std::int64_t fields_to_time(std::uint64_t year, std::uint64_t month, std::uint64_t day0,
                            std::uint64_t hour, std::uint64_t minute, std::uint64_t second) {
    // Bounds well above any real carry keep the arithmetic below from wrapping
    // and the month walk short.
    constexpr std::uint64_t kBig = 1u << 24;
    // Both full years and years since 1900 are accepted: 1997 and 97 mean the same. After this the
    // usable range is 70 to 138, that is 1970 to 2038.
    if (year >= 1970) year -= 1900;
    if (year < 70 || year >= 139) return -1;
    if (month > kBig || day0 > kBig || hour > kBig || minute > kBig || second > kBig) return -1;
    // The carries run from the smallest unit upwards, so that 59 minutes and 60 seconds reach the
    // hour. minute, hour and second keep their full values here and are reduced only in the final
    // sum.
    minute += second / 60;
    hour += minute / 60;
    year += month / 12;
    day0 += hour / 24;
    month %= 12;
    // Surplus days are walked off month by month: January with day0 = 31 becomes 1 February. The
    // year is tested on every round because the carries above and this walk can both push it past
    // the limit.
    for (;;) {
        if (year >= 139) return -1;
        const std::uint64_t len = (month == 1 && year % 4 == 0) ? 29 : kMonthLength[month];
        if (day0 < len) break;
        day0 -= len;
        if (++month == 12) {
            month = 0;
            ++year;
        }
    }
    // 25550 is 70 * 365, which makes 1 January 1970 day 0. (year - 68) / 4 counts leap days
    // including the current year's, so January and February of a leap year take one back. 1 March
    // 1972 gives 26280 + 1 + 59 - 25550 = 790.
    std::int64_t days = static_cast<std::int64_t>(year * 365 + (year - 68) / 4) -
                        ((year % 4 == 0 && month < 2) ? 1 : 0) + kDaysBefore[month] +
                        static_cast<std::int64_t>(day0) - 25550;
    const std::int64_t result = days * 86400 + static_cast<std::int64_t>(hour % 24) * 3600 +
                                static_cast<std::int64_t>(minute % 60) * 60 +
                                static_cast<std::int64_t>(second % 60);
    // Zero is refused as well, so the very first second of 1970 counts as a failure, and every
    // successful result is positive.
    if (result <= 0 || result > 0xFFFFFFFFll) return -1;
    return result;
}

std::int64_t tm_to_time(std::tm& t) {
    // Negative fields must be stopped here, since the casts below would turn them into huge
    // numbers.
    if (t.tm_year < 0 || t.tm_mon < 0 || t.tm_mday < 1 || t.tm_hour < 0 || t.tm_min < 0 ||
        t.tm_sec < 0)
        return -1;
    const std::int64_t r = fields_to_time(
        static_cast<std::uint64_t>(t.tm_year), static_cast<std::uint64_t>(t.tm_mon),
        static_cast<std::uint64_t>(t.tm_mday - 1), static_cast<std::uint64_t>(t.tm_hour),
        static_cast<std::uint64_t>(t.tm_min), static_cast<std::uint64_t>(t.tm_sec));
    // On success the fields are rewritten in normal form, with weekday and day of the year filled
    // in. On failure t keeps what the caller put there.
    if (r >= 0) t = time_to_tm(static_cast<std::uint32_t>(r));
    return r;
}

std::size_t format_time(char* buffer, std::size_t size, std::string_view format, const std::tm& t) {
    if (!buffer || size == 0) return 0;
    bounded_out out{buffer, size};
    // Weekday and month index the name table, so bad values are forced into range. The numeric
    // fields are printed as they are.
    const int wday = clamp_index(t.tm_wday, 7);
    const int mon = clamp_index(t.tm_mon, 12);
    for (std::size_t i = 0; i < format.size() && !out.cut; ++i) {
        const char c = format[i];
        if (c != '%') {
            out.put(std::string_view(&c, 1));
            continue;
        }
        if (++i == format.size()) break;  // a lone percent sign at the end
        switch (format[i]) {
            case '%':
                out.put("%");
                break;
            case 'a':
                out.put(time_name(wday));
                break;
            case 'A':
                out.put(time_name(7 + wday));
                break;
            case 'b':
                out.put(time_name(14 + mon));
                break;
            case 'B':
                out.put(time_name(26 + mon));
                break;
            case 'd':
                out.num(t.tm_mday, 2);
                break;
            case 'H':
                out.num(t.tm_hour, 2);
                break;
            case 'M':
                out.num(t.tm_min, 2);
                break;
            case 'S':
                out.num(t.tm_sec, 2);
                break;
            case 'I':
                // Hours 0 and 12 both show as 12, and 13 shows as 01.
                out.num(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, 2);
                break;
            case 'j':
                out.num(t.tm_yday + 1, 3);
                break;
            case 'm':
                out.num(t.tm_mon + 1, 2);
                break;
            case 'p':
                // These two are read from the built-in table, so set_time_name does not affect
                // them.
                out.put(t.tm_hour < 12 ? time_names[38] : time_names[39]);
                break;
            case 'U':
                // Days before the first Sunday belong to week 0. If 1 January is a Sunday, (0 + 7
                // - 0) / 7 = 1; if it is a Monday, (0 + 7 - 1) / 7 = 0.
                out.num((t.tm_yday + 7 - wday) / 7, 2);
                break;
            case 'W':
                // (wday + 6) % 7 renumbers the weekdays so that Monday is 0, and the week then
                // starts there.
                out.num((t.tm_yday + 7 - (wday + 6) % 7) / 7, 2);
                break;
            case 'w':
                out.num(wday, 1);
                break;
            case 'Y':
                out.num(1900L + t.tm_year, 1);
                break;
            case 'y':
                out.num((1900L + t.tm_year) % 100, 2);
                break;
            default:
                out.put("00");
                break;
        }
    }
    buffer[out.len] = '\0';
    // Text that was cut reports 0, although the buffer holds the terminated beginning. An empty
    // format also gives 0.
    return out.cut ? 0 : out.len;
}

std::string format_time_iso(std::uint32_t seconds) {
    char buf[20];
    format_time(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", time_to_tm(seconds));
    return buf;
}

int month_from_name(std::string_view text) {
    // Reading past the end gives 0, so short texts need no length checks. Only the letters that
    // tell the months apart are examined, which makes short and full names work alike: "Jul" and
    // "July" differ from "Jun" in the third letter.
    auto at = [&](std::size_t i) { return i < text.size() ? lower(text[i]) : '\0'; };
    switch (at(0)) {
        case 'a':
            return at(1) == 'p' ? 4 : 8;
        case 'd':
            return 12;
        case 'f':
            return 2;
        case 'j':
            return at(1) == 'a' ? 1 : (at(2) == 'l' ? 7 : 6);
        case 'm':
            return at(2) == 'r' ? 3 : 5;
        case 'n':
            return 11;
        case 'o':
            return 10;
        case 's':
            return 9;
        default:
            return 0;
    }
}

std::uint32_t fat_stamp_to_time(std::uint32_t stamp) {
    const std::uint32_t day = stamp & 0x1F;
    const std::uint32_t month = (stamp >> 5) & 0x0F;
    const std::uint32_t year = (stamp >> 9) & 0x7F;
    // Year values count from 1980, so stamps up to 1984 are treated as no date, as are those with
    // a zero day or an impossible month.
    if (year <= 4 || day == 0 || month == 0 || month > 12) return 0;
    std::tm t{};
    t.tm_year = static_cast<int>(80 + year);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(day);
    t.tm_hour = static_cast<int>(stamp >> 27);
    t.tm_min = static_cast<int>((stamp >> 21) & 0x3F);
    t.tm_sec = static_cast<int>(((stamp >> 16) & 0x1F) * 2);
    // Fields that fit their bits but not the calendar, such as 31 February, are carried over into
    // the next month. Dates beyond the range of fields_to_time end as 0.
    const std::int64_t r = tm_to_time(t);
    return r < 0 ? 0 : static_cast<std::uint32_t>(r);
}

std::uint32_t time_to_fat_stamp(std::uint32_t seconds) {
    // Times before 1980 have no FAT form; they are stored as "no date".
    if (seconds < 315532800u) return 0;
    const std::tm t = time_to_tm(seconds);
    // The date takes the low half and the time the high half. 5 March 2024 gives 5 | 3 << 5 | 44
    // << 9 = 22629. Seconds are halved to fit five bits, so an odd second comes back as the even
    // one below it.
    const std::uint32_t date = static_cast<std::uint32_t>(t.tm_mday) |
                               static_cast<std::uint32_t>(t.tm_mon + 1) << 5 |
                               static_cast<std::uint32_t>(t.tm_year - 80) << 9;
    const std::uint32_t time = static_cast<std::uint32_t>(t.tm_sec / 2) |
                               static_cast<std::uint32_t>(t.tm_min) << 5 |
                               static_cast<std::uint32_t>(t.tm_hour) << 11;
    return date | time << 16;
}

std::string fat_stamp_text(std::uint32_t stamp) {
    char buf[40];
    // The fields are printed without any check or calendar arithmetic, so stamp 0 reads
    // "1980-00-00 00:00:00".
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", ((stamp >> 9) & 0x7F) + 1980,
                  (stamp >> 5) & 0x0F, stamp & 0x1F, stamp >> 27, (stamp >> 21) & 0x3F,
                  ((stamp >> 16) & 0x1F) * 2);
    return buf;
}

std::string fat_stamp_text_date_high(std::uint32_t stamp) {
    // Exchanging the halves turns a stamp with the date on top into the layout that fat_stamp_text
    // reads.
    return fat_stamp_text((stamp >> 16) | (stamp << 16));
}

std::int64_t parse_date_text(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skip_blanks = [&] {
        while (i < n && is_blank(text[i])) ++i;
    };
    // Digits saturate far above any valid field, so a long run stays harmless.
    auto number = [&](std::uint64_t& v) {
        if (i >= n || !is_digit(text[i])) return false;
        v = 0;
        while (i < n && is_digit(text[i])) {
            if (v < 100000000) v = v * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        return true;
    };
    skip_blanks();
    // A leading word such as "Tue," is skipped without being compared with the date. "Tue, 05 Mar
    // 2024 10:20:30" and the same text without the weekday give one result.
    if (i < n && !is_digit(text[i])) {
        while (i < n && !is_blank(text[i])) ++i;
        skip_blanks();
    }
    std::uint64_t day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!number(day)) return -1;
    skip_blanks();
    if (i >= n || !is_letter(text[i])) return -1;
    const int month = month_from_name(text.substr(i));
    if (month == 0) return -1;
    while (i < n && !is_blank(text[i])) ++i;
    skip_blanks();
    if (!number(year)) return -1;
    skip_blanks();
    if (!number(hour)) return -1;
    // Exactly one character, of whatever kind, separates hour and minute, and a digit must follow
    // it. Seconds are optional below and stay 0 when missing; text after them is ignored.
    if (i + 1 >= n || !is_digit(text[i + 1])) return -1;
    ++i;
    number(minute);
    if (i + 1 < n && is_digit(text[i + 1])) {
        ++i;
        number(second);
    }
    if (day == 0) return -1;
    // Two-digit years below 80 belong to this century: 24 becomes 124, while 97 stays 97.
    // Four-digit years pass through for fields_to_time to reduce.
    if (year < 80) year += 100;
    return fields_to_time(year, static_cast<std::uint64_t>(month - 1), day - 1, hour, minute,
                          second);
}

long daynum_from_date(int year, int month, int day) {
    // The formula gives the days before the month as if February had 30, so from March on one or
    // two are taken back. March yields (9171 - 3007) / 100 = 61, corrected to 60 or 59. The final
    // constant makes 1 January 1900 day 1.
    long n = day + (month * 3057L - 3007) / 100;
    if (month >= 3) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        n -= leap ? 1 : 2;
    }
    const long y = year;
    return n + y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 - 693960;
}

void date_from_daynum(long daynum, int& year, int& month, int& day) {
    // 400 years have 146097 days, which gives a first guess that the two loops correct. Day 1 is
    // guessed as 1899 and moved up to 1900. The wide type keeps the product from overflowing where
    // long has 32 bits.
    long y = static_cast<long>((static_cast<long long>(daynum) + 693595) * 400 / 146097);
    while (daynum_from_date(static_cast<int>(y + 1), 1, 1) <= daynum) ++y;
    while (y > 1 && daynum_from_date(static_cast<int>(y), 1, 1) > daynum) --y;
    int m = 1;
    while (m < 12 && daynum_from_date(static_cast<int>(y), m + 1, 1) <= daynum) ++m;
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(daynum - daynum_from_date(static_cast<int>(y), m, 1) + 1);
}

int day_of_week(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (month < 3) {
        month += 12;
        --year;
    }
    const int k = year % 100;
    const int j = year / 100;
    // 5 March 2024 sums to 5 + 10 + 24 + 6 + 5 + 100 = 150, and 150 % 7 = 3. The return line
    // shifts this to 2, Tuesday with Sunday as 0.
    const int h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
    return (h + 6) % 7;
}

std::int64_t elapsed_ms() {
    // Counted from the first call, which keeps the numbers small: only their
    // differences mean anything. Taken here rather than when the program is
    // loaded, so that the start-up does not read the time zone before it
    // needs it.
    static const std::uint32_t start_clock = time_now();
    // Read after start_clock is set, so the first call yields just the milliseconds of the current
    // second. The value follows the local clock and jumps when that is changed.
    const os_datetime now = get_datetime();
    return (static_cast<std::int64_t>(datetime_to_time(now)) - start_clock) * 1000 +
           now.milliseconds;
}

void sleep_ms(unsigned ms) {
    platform::sleep_ms(ms);
}
