/*
 * Stateless helpers turn configuration words, digits and old floating-point patterns into numbers
 * and back, next to two global objects for a mouse and a multitasking host. The number parsers
 * stop at the first character that does not fit and report no error, so a caller cannot tell a
 * text without digits from a real 0. Case folding covers ASCII letters only.
 */
#include "lib/util.h"

#include <climits>

#include "platform/ptime.h"

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

mouse the_mouse;
multitasker the_multitasker;

int parse_switch_value(std::string_view word) {
    if (word.empty()) return 1;
    const char first = upper(word[0]);
    const char second = word.size() > 1 ? upper(word[1]) : '\0';
    if (is_digit(first)) {
        // The first character is a digit, so the value cannot be negative and only the upper bound
        // needs a clamp to int.
        const long v = atoi_text(word);
        return v > INT_MAX ? INT_MAX : static_cast<int>(v);
    }
    switch (first) {
        case 'T':
        case 'Y':
            return 1;
        case 'A':
            return (second == 'L' || second == 'S') ? 2 : 3;
        case 'M':
            return 4;
        case 'O':
            return second == 'N' ? 1 : 0;
        default:
            return 0;
    }
}

long calc_percent(long total, long part) {
    if (total == 0) return 100;
    // Tenths of a percent keep the digit that decides the rounding: total 3 and part 1 give 666,
    // then 66 + 1 = 67. A part above total gives a negative result, cut toward zero.
    const long long tenths = static_cast<long long>(total - part) * 1000 / total;
    return static_cast<long>(tenths / 10 + (tenths % 10 >= 5 ? 1 : 0));
}

long next_multiple(long a, long b) {
    if (b <= 0) return a;
    // The inner sum keeps the remainder in 0..b-1 for negative a too: a = -3, b = 8 gives
    // remainder 5 and result 0. An exact multiple moves on a full step, 8 to 16.
    return a + b - (a % b + b) % b;
}

unsigned long hex_to_long(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    std::uint32_t v = 0;  // 32 bits, as the values it reads are
    for (; i < text.size(); ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) break;
        // Older digits are shifted out, so the last eight count: 123456789 gives 0x23456789.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

int hex_to_int(std::string_view text) {
    return static_cast<int>(hex_to_long(text));
}

std::string to_binary_string(std::uint32_t value, int min_digits) {
    if (min_digits <= 0 || min_digits > 32) min_digits = 32;
    std::string out;
    bool started = false;
    for (int pos = 31; pos >= 0; --pos) {
        const bool one = (value >> pos) & 1u;
        // Value 5 with min_digits 4 starts at position 3 and gives 0101.
        if (one || started || pos < min_digits) {
            out += one ? '1' : '0';
            started = true;
        }
    }
    return out;
}

std::uint32_t msbin_to_long(std::uint32_t value) {
    const int exponent = static_cast<int>(value >> 24);
    if (exponent == 0) return 0;
    const std::uint64_t mantissa = (value & 0x7FFFFFu) | 0x800000u;
    // 0x84200000 has exponent 132, so the mantissa 0xA00000 moves right by 20 and gives 10.
    const int shift = 24 - (exponent - 128);  // right shift; negative means left
    if (shift >= 24) return 0;                // below 1
    if (shift >= 0) return static_cast<std::uint32_t>(mantissa >> shift);
    if (-shift > 8) return 0xFFFFFFFFu;  // 2^32 and above
    const std::uint64_t v = mantissa << -shift;
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

std::uint32_t long_to_msbin(std::uint32_t value) {
    if (value == 0) return 0;
    int high = 31;
    while (!((value >> high) & 1u)) --high;
    const std::uint32_t below = value & ((high == 0) ? 0u : ((1u << high) - 1u));
    const std::uint32_t mantissa = high <= 23 ? below << (23 - high) : below >> (high - 23);
    // The top bit is implied, not stored: 10 has it at position 3, so the exponent is 132 and the
    // remaining 2 moves up 20 places, giving 0x84200000.
    return static_cast<std::uint32_t>(high + 129) << 24 | mantissa;
}

// The first match wins; out stays untouched when there is none, and entries with a null name are
// skipped.
bool lookup_name_value(std::string_view name, int& out, std::span<const name_value> table) {
    for (const auto& e : table) {
        if (!e.name) continue;
        const std::string_view n(e.name);
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) same = upper(n[i]) == upper(name[i]);
        if (same) {
            out = e.value;
            return true;
        }
    }
    return false;
}

long atoi_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // Up to this limit one more digit cannot overflow. The saturated value stays above it, and
        // a minus sign then gives -LONG_MAX.
        if (v > (LONG_MAX - 9) / 10) {
            v = LONG_MAX;  // saturated; the remaining digits are skipped
            continue;
        }
        v = v * 10 + (text[i] - '0');
    }
    return negative ? static_cast<long>(-v) : static_cast<long>(v);
}

std::string ultoa_static(unsigned long n) {
    return std::to_string(n);
}

int mouse::set_level(int n) {
    // Nothing in the class sets present_, so the level stays 0 and the clamp to 0..3 is not
    // reached.
    if (!present_) return level_ = 0;
    level_ = n < 0 ? 0 : (n > 3 ? 3 : n);
    return level_;
}

void mouse::reset() {
    level_ = 0;
    flag_ = 1;
    row_ = col_ = buttons_ = state_ = 0;
}

void release_timeslice(const multitasker& m) {
    if (m.detected == 1) platform::sleep_ms(5);
}
