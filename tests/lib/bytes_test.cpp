/*
 * Checks that the byte record writer and reader agree on layout and on how they fail. The writer
 * puts little-endian numbers and fixed-width text into a growing vector or a caller's span, and
 * the reader takes them back in the same order. The first failure sticks in both, so a whole
 * record can be chained and ok() asked once at the end.
 */
#include "lib/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(ByteRecords, FieldsAreLittleEndianBothWays) {
    std::vector<std::uint8_t> out;
    vbytes::ByteWriter w(out);
    w.u8(0x01)
        .u16(0x0302)
        .u32(0x07060504)
        .i16(-2)
        .i32(-3)
        .text("AB", 4)
        .text_blank("C", 3)
        .pascal_text("xyz", 5);
    // The widths show in the padding: text fills 4 bytes with NULs, text_blank fills 3 with
    // spaces, and pascal_text takes 6, a length byte plus a field of 5. Reading with the same
    // widths uses up all 26 bytes.
    const std::vector<std::uint8_t> want = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF,
                                            0xFD, 0xFF, 0xFF, 0xFF, 'A',  'B',  0,    0,    'C',
                                            ' ',  ' ',  3,    'x',  'y',  'z',  0,    0};
    EXPECT_EQ(out, want);
    ASSERT_TRUE(w.ok());

    vbytes::ByteReader r(out);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.u32(), 0x07060504u);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -3);
    EXPECT_EQ(r.text(4), "AB");
    EXPECT_EQ(r.text_blank(3), "C");
    EXPECT_EQ(r.pascal_text(5), "xyz");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteRecords, ReadPastEndFailsWithZerosAndStaysFailed) {
    const std::uint8_t data[] = {0x34, 0x12, 0x99};
    vbytes::ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // a failed record yields nothing more, not the stray byte
    EXPECT_EQ(r.text(10), "");
    EXPECT_FALSE(r.seek(0) && r.ok());

    // After a failed read no operation moves or returns the bytes that are left.
    const struct {
        // The op returns true when the reader misbehaves, by handing out data or reporting
        // success, so the loop expects false.
        const char* name;
        bool (*op)(vbytes::ByteReader&);
    } after_failure[] = {
        {"text", [](vbytes::ByteReader& x) { return !x.text(1).empty(); }},
        {"text_blank", [](vbytes::ByteReader& x) { return !x.text_blank(1).empty(); }},
        {"pascal_text", [](vbytes::ByteReader& x) { return !x.pascal_text(0).empty(); }},
        {"bytes", [](vbytes::ByteReader& x) { return !x.bytes(1).empty(); }},
        {"copy",
         [](vbytes::ByteReader& x) {
             // A failed copy must also zero its target, so the 0x55 may not survive.
             std::uint8_t b = 0x55;
             return x.copy(&b, 1) || b != 0;
         }},
        {"skip", [](vbytes::ByteReader& x) { return x.skip(1); }},
        {"seek", [](vbytes::ByteReader& x) { return x.seek(0); }},
    };
    for (const auto& c : after_failure) {
        SCOPED_TRACE(c.name);
        vbytes::ByteReader f(data, sizeof data);
        EXPECT_EQ(f.u16(), 0x1234);
        EXPECT_EQ(f.u16(), 0u);
        EXPECT_FALSE(c.op(f));
        EXPECT_EQ(f.pos(), 2u);
        EXPECT_FALSE(f.ok());
    }

    vbytes::ByteReader s(data, sizeof data);
    EXPECT_FALSE(s.seek(4));
    EXPECT_TRUE(vbytes::ByteReader(data, sizeof data).skip(3));
}

TEST(ByteRecords, FixedFieldsAreBoundedAndTerminated) {
    // A text as wide as its field loses its last character to the terminator; a
    // Pascal length byte claiming more than the field holds is cut to the field.
    std::vector<std::uint8_t> out;
    vbytes::ByteWriter(out).text("ABCD", 4);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{'A', 'B', 'C', 0}));

    const std::uint8_t pas[] = {200, 'a', 'b', 'c'};
    vbytes::ByteReader r(pas, sizeof pas);
    EXPECT_EQ(r.pascal_text(3), "abc");
    EXPECT_TRUE(r.ok());

    // Reading needs no terminator: the text may fill its whole field.
    const std::uint8_t unterminated[] = {'x', 'y', 'z'};
    EXPECT_EQ(vbytes::ByteReader(unterminated, 3).text(3), "xyz");
}

TEST(ByteRecords, WriterIntoFixedRoomNeverOverruns) {
    std::array<std::uint8_t, 6> room{};
    // The span covers 5 of the 6 bytes, so a changed room[5] would reveal a write past its end,
    // and a changed room[4] half a u16.
    room.fill(0xAA);
    vbytes::ByteWriter w(std::span<std::uint8_t>(room.data(), 5));
    w.u32(0x11223344);
    EXPECT_TRUE(w.ok());
    w.u16(0xBEEF);  // needs 2, only 1 left
    EXPECT_FALSE(w.ok());
    // One byte would still fit, but the failed u16 blocks it, and size stays at the 4 bytes of the
    // u32.
    w.u8(1);
    EXPECT_EQ(w.size(), 4u);
    EXPECT_EQ(room[4], 0xAA);
    EXPECT_EQ(room[5], 0xAA);
}

}  // namespace
