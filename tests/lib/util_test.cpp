/*
 * Checks small conversion helpers against tables of inputs and expected results: switch words,
 * percentages, number parsing, binary digits and Microsoft Binary Format singles. Where a row's
 * input is streamed into the failure message, a failing case can be told from its neighbours. The
 * tests leave no state behind for one another, so their order does not matter.
 */
#include "lib/util.h"

#include <gtest/gtest.h>

#include <climits>

#include "lib/bytes.h"

namespace {

// Case is ignored and shortened words count. A lone "O" begins both On and Off and gives 0, while
// a lone "A" gives 3 like Auto, although Always and ASK give 2. Leading digits are taken as a
// number, so "7abc" gives 7, and a value too large for an int stops at INT_MAX.
TEST(Util, SwitchWords) {
    struct Case {
        const char* word;
        int value;
    } cases[] = {
        {"Yes", 1},    {"TRUE", 1},
        {"", 1},       {"1", 1},
        {"On", 1},     {"y", 1},
        {"Always", 2}, {"ASK", 2},
        {"al", 2},     {"Auto", 3},
        {"A", 3},      {"Maybe", 4},
        {"m", 4},      {"No", 0},
        {"Off", 0},    {"x", 0},
        {"FALSE", 0},  {"O", 0},
        {"12", 12},    {"0", 0},
        {"7abc", 7},   {"99999999999999999999", INT_MAX},
        {" Yes", 0},  // words come trimmed; a blank is not a letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_switch_value(c.word), c.value) << '"' << c.word << '"';
}

TEST(Util, NumberHelpers) {
    // The second argument is what remains of the first: (3 - 1) / 3 is 66.7 percent, rounded to
    // 67.
    EXPECT_EQ(calc_percent(3, 1), 67);
    EXPECT_EQ(calc_percent(3, 2), 33);
    // A total of zero counts as finished instead of being divided by.
    EXPECT_EQ(calc_percent(0, 5), 100);
    EXPECT_EQ(calc_percent(8, 7), 13);  // 12.5 rounds up
    EXPECT_EQ(calc_percent(10, 10), 0);

    struct Tab {
        long a, b, want;
    } tabs[] = {{9, 8, 16}, {16, 8, 24}, {0, 4, 4}, {3, 4, 4}, {5, 0, 5}, {5, -4, 5}};
    // The result lies strictly above the first argument, so 16 with step 8 gives 24, not 16. A
    // step of zero or less returns the first argument unchanged.
    for (const auto& t : tabs) EXPECT_EQ(next_multiple(t.a, t.b), t.want) << t.a << "," << t.b;

    EXPECT_EQ(hex_to_long("  1aZ"), 26u);
    EXPECT_EQ(hex_to_long("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(hex_to_long(""), 0u);
    EXPECT_EQ(hex_to_int("\t7f"), 127);

    EXPECT_EQ(atoi_text("  -42x"), -42);
    EXPECT_EQ(atoi_text("+7"), 7);
    EXPECT_EQ(atoi_text("abc"), 0);
    EXPECT_EQ(atoi_text("999999999999999999999999"), LONG_MAX);
    EXPECT_EQ(ultoa_static(4294967295ul), "4294967295");
}

TEST(Util, BinaryDigits) {
    struct Case {
        std::uint32_t value;
        int digits;
        const char* want;
    } cases[] = {
        {0x80000000u, 0, "10000000000000000000000000000000"},
        {0x80000000u, 8, "10000000000000000000000000000000"},
        {0x5, 0, "00000000000000000000000000000101"},
        {0x5, 8, "00000101"},
        {0x1FF, 8, "111111111"},
        {0, 8, "00000000"},
        {0, 40, "00000000000000000000000000000000"},
    };
    // The digit count is a minimum: 0x1FF needs nine digits and gets them although eight were
    // asked for. Zero means all 32, and 40 is held to 32.
    for (const auto& c : cases) EXPECT_EQ(to_binary_string(c.value, c.digits), c.want);
}

TEST(Util, MicrosoftBinaryFormatSingles) {
    // Little-endian bytes as PCBoard stores them, and the integers they hold.
    struct Case {
        std::uint8_t bytes[4];
        std::uint32_t value;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x81}, 1},        {{0x00, 0x00, 0x00, 0x82}, 2},
        {{0x00, 0x00, 0x20, 0x84}, 10},       {{0x00, 0x00, 0x48, 0x87}, 100},
        {{0x00, 0x24, 0x74, 0x94}, 1000000},  {{0x00, 0xFF, 0x7F, 0x90}, 65535},
        {{0xFF, 0xFF, 0x7F, 0x98}, 16777215}, {{0x00, 0x00, 0x00, 0x00}, 0},
    };
    // The top byte is the exponent, with 129 standing for 2^0, and the leading mantissa bit is
    // implied. For 10 the exponent 0x84 gives 2^3 and the mantissa 0x200000 adds a quarter: 8 *
    // 1.25.
    for (const auto& c : cases) {
        vbytes::ByteReader r(c.bytes, 4);
        const std::uint32_t raw = r.u32();
        EXPECT_EQ(msbin_to_long(raw), c.value) << c.value;
        vbytes::ByteWriter w;
        w.u32(long_to_msbin(c.value));
        EXPECT_EQ(w.data(), std::vector<std::uint8_t>(c.bytes, c.bytes + 4)) << c.value;
    }
    EXPECT_EQ(msbin_to_long(long_to_msbin(1000000)), 1000000u);
    EXPECT_EQ(long_to_msbin(1) >> 24, 129u);
    EXPECT_EQ(long_to_msbin(1) & 0xFFFFFFu, 0u);
    // Below 2^24 an integer fits the 24-bit mantissa exactly, so the round trip must lose nothing.
    for (std::uint32_t v = 1; v < (1u << 24); v = v * 3 + 1)
        ASSERT_EQ(msbin_to_long(long_to_msbin(v)), v);

    // Foreign bytes: sign ignored, fractions truncate, out-of-range exponents
    // saturate instead of shifting out of range.
    struct Odd {
        std::uint32_t raw;
        std::uint32_t value;
    } odd[] = {
        {0x81800000u, 1},           {0x80000000u, 0},           {0x01234567u, 0},
        {0x82400000u, 3},           {0x81400000u, 1},           {0xA0000000u, 0x80000000u},
        {0xA0FFFFFFu, 0xFFFFFF00u}, {0xA1000000u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& o : odd) EXPECT_EQ(msbin_to_long(o.raw), o.value) << std::hex << o.raw;
}

TEST(Util, NameTable) {
    const name_value table[] = {{"Hudson", 1}, {"JAM", 4}, {nullptr, 9}, {"Squish", 8}};
    int v = -1;
    EXPECT_TRUE(lookup_name_value("jam", v, table));
    EXPECT_EQ(v, 4);
    EXPECT_TRUE(lookup_name_value("SQUISH", v, table));
    EXPECT_EQ(v, 8);
    v = -1;
    // A name must match in full, and a failed lookup leaves the caller's value alone. The null
    // entry in the table does not end the search, as Squish behind it is found.
    EXPECT_FALSE(lookup_name_value("Squ", v, table));
    EXPECT_FALSE(lookup_name_value("", v, table));
    EXPECT_EQ(v, -1);
}

TEST(Util, MouseIsAPlaceholder) {
    mouse m;
    EXPECT_FALSE(m.present());
    EXPECT_EQ(m.set_level(2), 0);
    int row = -1, col = -1;
    m.get_position(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(the_multitasker.detected, 0);
}

}  // namespace
