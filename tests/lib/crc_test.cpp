/*
 * Checks the CRC-16 and CRC-32 routines, the name hash and the functions that split a text line
 * into keyword and value. The expected results are fixed numbers, the output of a slow bit-by-bit
 * CRC-32 kept here as a reference, or a second call that must agree with the first. The CRC
 * routines take their starting value from the caller and return the raw register, so a test that
 * wants the standard CRC-32 inverts the result itself. The line splitters cut the text in place,
 * so each test line is first copied into a local string.
 */
#include "lib/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(KeywordHash, KnownWords) {
    struct Case {
        const char* word;
        uint16_t hash;
    } cases[] = {
        {"IF", 18758},        {"if", 18758},    {"ELSE", 10292},      {"INCLUDE", 14235},
        {"AREAFILE", 0xB487}, {"ENDIF", 39320}, {"AreaFile", 0xB487},
    };
    for (const auto& c : cases) {
        std::string line = std::string("  ") + c.word + "  rest of line ; comment";
        // The call moves p past the keyword and cuts the buffer in place. kw keeps the word as
        // typed, so "if" stays lower case although it hashes like "IF", and p loses the comment
        // and the blanks before it.
        char* p = line.data();
        char* kw = nullptr;
        EXPECT_EQ(keyword_crc16(kw, p), c.hash) << c.word;
        EXPECT_STREQ(kw, c.word);
        EXPECT_STREQ(p, "rest of line");
        EXPECT_EQ(keyword_hash(c.word), c.hash) << c.word;
    }
    // Two letters are simply their own bytes, 'I' 0x49 and 'F' 0x46, which is the 18758 of the
    // table above. The assertion also requires the hash to be usable in constant expressions.
    static_assert(keyword_hash("IF") == 0x4946);
}

TEST(Crc16, EmptyReturnsSeedAndCaseFolding) {
    EXPECT_EQ(crc16_string("", false, 0x1234), 0x1234);
    EXPECT_EQ(crc16_string("", true, 0), 0);
    EXPECT_EQ(crc16_string("Hello", true, 0), crc16_string("HELLO", false, 0));
    EXPECT_NE(crc16_string("Hello", false, 0), crc16_string("HELLO", false, 0));
    // The byte goes in after the table step: a 3-byte word is no longer the bytes themselves.
    EXPECT_EQ(crc16_string("AB", false, 0), 0x4142);
    // After "AB" the register is 0x4142. Its high byte 0x41 picks the table entry, its low byte
    // moves up to give 0x4200, and 'C' enters at the low end. The cast drops the bits shifted past
    // 16.
    EXPECT_EQ(crc16_string("ABC", false, 0), uint16_t((0x4142 << 8) ^ crc16_table[0x41] ^ 'C'));
}

TEST(Crc32, MatchesZlibWithSeedAndFinalInversion) {
    // Expected values from zlib.crc32.
    struct Case {
        std::string text;
        uint32_t zlib;
    } cases[] = {
        {"", 0x00000000},
        {"a", 0xe8b7be43},
        {"abc", 0x352441c2},
        {"123456789", 0xcbf43926},
        {"The quick brown fox jumps over the lazy dog", 0x414fa339},
        {"MSGID: 2:280/464 12345678", 0xa7e97197},
    };
    std::string all;
    // Bytes from 128 up are negative where char is signed, so this text also checks that they are
    // widened correctly before they index the table.
    for (int i = 0; i < 256; ++i) all += char(i);
    for (const auto& c : cases) {
        // Seed and final inversion are the caller's part. For the empty text the seed comes back
        // unchanged and the inversion turns it into 0.
        EXPECT_EQ(crc32_string(c.text, false, 0xFFFFFFFF) ^ 0xFFFFFFFF, c.zlib) << c.text;
        EXPECT_EQ(crc32_bytes(c.text.data(), c.text.size(), 0xFFFFFFFF) ^ 0xFFFFFFFF, c.zlib);
    }
    EXPECT_EQ(crc32_bytes(all.data(), all.size(), 0xFFFFFFFF) ^ 0xFFFFFFFF, 0x29058c73u);
    // Every split point chains through the seed the same as one pass (covers the 8-byte path).
    for (size_t cut = 0; cut <= all.size(); cut += 7) {
        // This is the raw register without the final inversion; inverting it here would break the
        // chain. The cuts run 0, 7, 14 up to 252, so the first piece may be empty and the second
        // is at least 4 bytes long.
        uint32_t first = crc32_bytes(all.data(), cut, 0xFFFFFFFF);
        EXPECT_EQ(crc32_bytes(all.data() + cut, all.size() - cut, first) ^ 0xFFFFFFFF, 0x29058c73u);
    }
    EXPECT_EQ(crc32_string("", true, 0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(crc32_string("abc", true, 0xFFFFFFFF), crc32_string("ABC", false, 0xFFFFFFFF));
    EXPECT_EQ(crc32_table[1], 0x77073096u);
}

// The CRC a byte at a time, straight from the polynomial.
uint32_t crc32_bytewise(const unsigned char* p, size_t size, uint32_t crc) {
    while (size--) {
        crc ^= *p++;
        // The register is reflected: the lowest bit leaves first, and the polynomial is mixed in
        // when that bit was 1. Eight rounds use up one byte.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// The block-wise forms agree with it at every length up to a few blocks, at
// every alignment of the start, for any seed, and over large buffers whose
// lengths are no whole number of blocks.
TEST(Crc32, BlockwiseAgreesWithBytewise) {
    std::mt19937 rng(7);
    // The 16 spare bytes leave room for a start offset of up to 16 in front of the largest size.
    std::vector<unsigned char> buf(70000 + 16);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    for (size_t size = 0; size <= 200; ++size)
        for (size_t align = 0; align < 16; ++align) {
            // Offsets divisible by 3 use the usual all-ones seed, the others a random one. The
            // generator starts from a fixed number, so a failing combination comes back on the
            // next run.
            const uint32_t seed = align % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
            const unsigned char* p = buf.data() + align;
            ASSERT_EQ(crc32_bytes(p, size, seed), crc32_bytewise(p, size, seed))
                << size << " bytes at offset " << align;
        }
    for (const size_t size : {size_t{4096}, size_t{65536 + 15}, size_t{70000}}) {
        // The offsets come out as 15, 13 and 16. With 70000 bytes at offset 16 the block ends
        // exactly at the end of the buffer, so a read past the end leaves the allocation.
        const unsigned char* p = buf.data() + 16 - size % 7;
        EXPECT_EQ(crc32_bytes(p, size, 0xFFFFFFFF), crc32_bytewise(p, size, 0xFFFFFFFF)) << size;
    }
    // All zero and all one bits, where a wrong reduction shows most.
    for (const unsigned char fill : {0x00, 0xFF}) {
        const std::vector<unsigned char> same(1000, fill);
        for (const uint32_t seed : {0u, 0xFFFFFFFFu})
            EXPECT_EQ(crc32_bytes(same.data(), same.size(), seed),
                      crc32_bytewise(same.data(), same.size(), seed));
    }
}

TEST(StringHash, SquishNameHash) {
    EXPECT_EQ(string_hash("abc", true), 26499u);
    EXPECT_EQ(string_hash("ABC", true), 26499u);
    EXPECT_NE(string_hash("ABC", false), 26499u);
    EXPECT_EQ(string_hash("", true), 0u);
    // Long names fold the top nibble back and stay 31-bit.
    uint32_t h = string_hash("A very long user name indeed, longer than eight", true);
    // The top bit must be clear however long the name is, so the hash also fits a signed 32-bit
    // field.
    EXPECT_EQ(h & 0x80000000u, 0u);
    EXPECT_EQ(h, string_hash("a VERY long USER name indeed, longer than eight", true));
}

TEST(NextKeyValue, SplitsLines) {
    struct Case {
        const char* line;
        // When set, '=' ends the keyword and blanks around it are skipped. When clear, '=' is an
        // ordinary character and "NAME=value" is one keyword with an empty value.
        bool equals;
        const char* keyword;
        // Quotes and backslashes stay in the value, while a quoted keyword loses both. A ';'
        // inside quotes does not start a comment, not even after an escaped quote.
        const char* value;
    } cases[] = {
        {"  AREADEF rest of it", false, "AREADEF", "rest of it"},
        {"KEY ; only a comment", false, "KEY", ""},
        {"KEY", false, "KEY", ""},
        {"", false, "", ""},
        {"   \t ", false, "", ""},
        {"\"John Q Public\" 2:280/464", false, "John Q Public", "2:280/464"},
        {"'single quoted' value", false, "single quoted", "value"},
        {"(in parens) value", false, "in parens", "value"},
        {"\"unterminated quote", false, "unterminated quote", ""},
        {"NAME=value", true, "NAME", "value"},
        {"NAME = value ", true, "NAME", "value"},
        {"NAME=value", false, "NAME=value", ""},
        {"KEY \"a;b\" c ; comment", false, "KEY", "\"a;b\" c"},
        {"KEY \"a\\\";b\" c", false, "KEY", "\"a\\\";b\" c"},
        {"KEY,, value", false, "KEY", "value"},
        {"\"say \\\"hi\\\"\" x", false, "say \"hi\"", "x"},
        {"KEY value\t\r\n", false, "KEY", "value"},
    };
    for (const auto& c : cases) {
        std::string buf = c.line;
        char* line = buf.data();
        char* kw = nullptr;
        next_key_value(kw, line, c.equals);
        EXPECT_STREQ(kw, c.keyword) << c.line;
        EXPECT_STREQ(line, c.value) << c.line;
        // Both results lie inside the caller's buffer.
        EXPECT_TRUE(kw >= buf.data() && kw <= buf.data() + buf.size()) << c.line;
        // The upper bound is inclusive because an empty value may point at the terminator, as for
        // the line "KEY".
        EXPECT_TRUE(line >= buf.data() && line <= buf.data() + buf.size()) << c.line;
    }
}

TEST(NextKeyValue, NullLineIsEmpty) {
    char* line = nullptr;
    char* kw = nullptr;
    // Both pointers must be replaced by an empty string, so a caller can read them without a null
    // test.
    get_keyword(kw, line);
    EXPECT_STREQ(kw, "");
    EXPECT_STREQ(line, "");
}

}  // namespace
