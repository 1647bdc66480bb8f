/*
 * Checks the binary field readers and writers by storing small records in a byte buffer and
 * reading them back. A record names its fields once, in io(), and the same template runs with the
 * writer, the checked reader, the size counter or the pointer reader, so the order in io() is the
 * order of the bytes. Both tests also cut the stored record at each shorter length and expect the
 * read to fail.
 */
#include "app/config/compiled_fields.h"

#include <gtest/gtest.h>
struct Inner {
    int a = 0;
    std::string s;
    template <class Io>
    void io(Io& io) {
        io(a)(s);
    }
};
struct Rec {
    std::uint16_t x = 0;
    std::array<std::int32_t, 3> sw{};
    std::vector<Inner> v;
    bool f = false;
    template <class Io>
    void io(Io& io) {
        io(x)(sw)(v)(f);
    }
};
TEST(CfgIo, RoundTripAndDamage) {
    Rec r;
    r.x = 0x1234;
    r.sw = {1, -2, 3};
    r.v = {{5, "abc"}, {6, ""}};
    r.f = true;
    std::vector<std::uint8_t> buf;
    CfgOut o(buf);
    o(r);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(buf[0], 0x34);
    EXPECT_EQ(buf[1], 0x12);
    vbytes::ByteReader rd(buf);
    CfgIn in(rd);
    Rec b;
    in(b);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(b.x, 0x1234);
    EXPECT_EQ(b.sw[1], -2);
    ASSERT_EQ(b.v.size(), 2u);
    EXPECT_EQ(b.v[0].s, "abc");
    EXPECT_TRUE(b.f);
    for (std::size_t cut = 0; cut < buf.size(); ++cut) {
        vbytes::ByteReader r2(buf.data(), cut);
        CfgIn in2(r2);
        Rec c;
        in2(c);
        EXPECT_FALSE(in2.ok()) << cut;
    }
    auto bad = buf;
    // x takes bytes 0 and 1 and the three sw values bytes 2 to 13, so the count of v starts at
    // byte 14.
    bad[14] = 0xFF;
    bad[15] = 0xFF;  // huge table count
    vbytes::ByteReader r3(bad);
    CfgIn in3(r3);
    Rec d;
    in3(d);
    EXPECT_FALSE(in3.ok());
}

// A record of integers only, read with one size check: the same values as
// field by field, and a record cut short anywhere is refused as a whole.
enum class Kind : std::uint16_t { a = 1, b = 0xBEEF };
struct Fixed {
    std::uint8_t u8 = 0;
    bool flag = false;
    Kind kind = Kind::a;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    std::int16_t i16 = 0;
    template <class Io>
    void io(Io& io) {
        io(u8)(flag)(kind)(i32)(u64)(i16);
    }
    bool operator==(const Fixed&) const = default;
};
TEST(CfgIo, IntegerRecordReadWithOneCheck) {
    const Fixed want{0xA5, true, Kind::b, -123456789, 0x0102030405060708u, -2};
    std::vector<std::uint8_t> buf;
    CfgOut o(buf);
    o(want)(std::uint8_t{0x7E});
    ASSERT_TRUE(o.ok());
    CfgFieldBytes count;
    Fixed probe;
    probe.io(count);
    // The 0x7E written after the record is no part of it, hence the one byte less.
    ASSERT_EQ(count.size(), buf.size() - 1);

    vbytes::ByteReader rd(buf);
    CfgIn in(rd);
    const std::uint8_t* p = in.take(count.size());
    ASSERT_NE(p, nullptr);
    Fixed got;
    // CfgFixedIn gets a bare pointer without a length, so take() has to check the whole size
    // first.
    CfgFixedIn fields(p);
    got.io(fields);
    EXPECT_EQ(got, want);
    std::uint8_t after = 0;
    in(after);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(after, 0x7E);  // the reader stands right after the record

    for (std::size_t cut = 0; cut < count.size(); ++cut) {
        vbytes::ByteReader r2(buf.data(), cut);
        CfgIn in2(r2);
        EXPECT_EQ(in2.take(count.size()), nullptr) << cut;
        EXPECT_FALSE(in2.ok()) << cut;
    }
}
