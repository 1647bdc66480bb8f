/*
 * Checks how ftn_attr, a pair of 32-bit flag words, moves between keyword text, display text and
 * an 8-byte stored form, and then tests two text helpers, one that splits MIME encoded words and
 * one that parses byte-string specifications. Text enters through parse, which only adds bits, and
 * leaves through make_string, which shows just the bits that have a display name. Many tests run
 * from tables, and outputs are often filled with old text or marker bytes first, so that a stale
 * result or a stray write shows up.
 */
#include "ftn/attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/file.h"

namespace {

using A0 = ftn_attr::w0;
using A1 = ftn_attr::w1;

ftn_attr make(std::uint32_t w0, std::uint32_t w1 = 0) {
    ftn_attr a;
    a.word[0] = w0;
    a.word[1] = w1;
    return a;
}

TEST(FtnAttrParse, KeywordsAnywhereIgnoringCase) {
    using namespace std::string_view_literals;
    // The text is a string_view so that a case can hold a NUL: "pvt\0cra"sv is 7 characters long,
    // yet only PVT is expected, so parsing stops at the NUL even though the view goes on.
    struct Case {
        const char* what;
        std::string_view text;
        ftn_attr start, want;
    } cases[] = {
        {"listed with comma", "pvt, k/s", {}, make(A0::PVT | A0::KS)},
        {"inside a word", "Crash", {}, make(A0::CRA)},
        {"no separators", "PvtCra", {}, make(A0::PVT | A0::CRA)},
        {"word 1 keywords", "del FAX Prn r/o", {}, make(0, A1::DEL | A1::FAX | A1::PRN | A1::RO)},
        {"words that contain keywords", "unsent local", {}, make(A0::UNS | A0::LOC)},
        {"empty adds nothing", "", make(A0::HLD, A1::SCN), make(A0::HLD, A1::SCN)},
        {"never clears", "pvt", make(0xFFFFFFFF, 0xFFFFFFFF), make(0xFFFFFFFF, 0xFFFFFFFF)},
        {"truncated keyword", "pv", {}, {}},
        {"stray characters", "\x01\xff/?*", {}, {}},
        {"ends at NUL", "pvt\0cra"sv, {}, make(A0::PVT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ftn_attr a = c.start;
        // Parsing merges into the bits already set, which is why a case has a start value: HLD and
        // SCN must both survive empty text.
        a.parse(c.text);
        EXPECT_EQ(a.word[0], c.want.word[0]);
        EXPECT_EQ(a.word[1], c.want.word[1]);
    }
}

TEST(FtnAttrText, DisplayOrderAndHiddenBits) {
    // Display order is not bit order: DEL sits in word 1 but is printed before Pvt from word 0.
    // NWM, ROT, HEX, RO and bits 13 to 31 of word 1 (0xFFFFE000) print nothing.
    struct Case {
        ftn_attr a;
        const char* want;
    } cases[] = {
        {make(A0::PVT, A1::DEL | A1::FAX), "DEL Pvt Fax"},
        {{}, ""},
        {make(0, A1::NWM | A1::ROT | A1::HEX | A1::RO | 0xFFFFE000u), ""},
        {make(0xFFFFFFFF, A1::named),
         "DEL Rcv Snt Uns Imm Dir Lok Tfs Kfs Pvt Cra Loc Hld K/s Frq URq Att ARq RRq RRc Trs Orp "
         "A/s Zon Hub Xma Cfm Hir Cov Sig Let Fax Rsv Grp Scn Prn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        // The string starts non-empty to prove that make_string replaces its contents instead of
        // appending; the returned reference must be this same string.
        std::string out = "previous text";
        EXPECT_EQ(&c.a.make_string(out), &out);
        EXPECT_EQ(out, c.want);
    }
}

// Every attribute that has a display name comes back from its own text,
// alone and together with all the others.
TEST(FtnAttrText, RoundTripThroughText) {
    ftn_attr all;
    for (const auto& n : ftn_attr_names()) {
        // A name without display text is not printed by make_string, so it could not survive the
        // trip through text.
        if (!n.display) continue;
        SCOPED_TRACE(n.keyword);
        ftn_attr one;
        // n.bit counts from the lowest bit of word n.word, so bit 3 gives the mask 8.
        one.word[n.word] = 1u << n.bit;
        all.word[n.word] |= one.word[n.word];
        ftn_attr back;
        back.parse(one.make_string());
        EXPECT_TRUE(back.equals(one)) << one.make_string();
    }
    ftn_attr back;
    back.parse(all.make_string());
    EXPECT_TRUE(back.equals(all));
    // The count includes the entries skipped above, so adding or removing a name in the table
    // means changing this number too.
    EXPECT_EQ(ftn_attr_names().size(), 45u);
}

TEST(FtnAttr, AddCarriesOnlyNamedBitsOfWord1) {
    ftn_attr a = make(A0::PVT, A1::DEL);
    // Word 0 is merged whole, so 0x80000000 arrives, while word 1 is cut to bits 0 to 12:
    // 0xFFFFFFFF comes through as 0x1FFF.
    a.add(make(0x80000000u | A0::CRA, 0xFFFFFFFFu));
    EXPECT_EQ(a.word[0], 0x80000000u | A0::CRA | A0::PVT);
    EXPECT_EQ(a.word[1], 0x1FFFu);
    EXPECT_TRUE(a.equals(make(0x80000000u | A0::CRA | A0::PVT, 0x1FFFu)));
    // 0x3FFF differs from the stored word only in bit 13, so equals compares the unnamed bits as
    // well.
    EXPECT_FALSE(a.equals(make(0x80000000u | A0::CRA | A0::PVT, 0x3FFFu)));
}

TEST(MimeEncodedWord, SplitsAWellFormedWord) {
    const std::string text = "=?iso-8859-1?Q?caf=E9?= rest";
    std::string cs = "x", enc = "x", body = "x";
    const char* end = mime_split_encoded_word(text, &cs, &enc, body);
    ASSERT_NE(end, nullptr);
    // The word takes 2 + 10 + 1 + 1 + 1 + 6 + 2 = 23 characters, so the result points at the space
    // after the closing "?=". The body keeps "=E9" because the text is split, not decoded.
    EXPECT_EQ(end, text.data() + 23);
    EXPECT_EQ(cs, "iso-8859-1");
    EXPECT_EQ(enc, "Q");
    EXPECT_EQ(body, "caf=E9");

    // Charset and encoding outputs are optional.
    EXPECT_NE(mime_split_encoded_word("=?utf-8?B?w6k=?=", nullptr, nullptr, body), nullptr);
    EXPECT_EQ(body, "w6k=");

    // 75 characters in all is the longest word taken.
    const std::string longest = "=?a?Q?" + std::string(67, 'x') + "?=";
    ASSERT_EQ(longest.size(), 75u);
    EXPECT_NE(mime_split_encoded_word(longest, nullptr, nullptr, body), nullptr);
    EXPECT_EQ(body.size(), 67u);
}

TEST(MimeEncodedWord, MalformedWordsGiveNullAndEmptyOutputs) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty charset", "=??Q?x?="},
        {"empty encoding", "=?a??x?="},
        {"empty encoded text",
         "=?a?Q?"
         "?="},
        {"closing ? without =", "=?a?Q?x?x"},
        {"76 characters", "=?a?Q?" + std::string(68, 'x') + "?="},
        {"special in charset", "=?a.b?Q?x?="},
        {"special in encoding", "=?a?Q/B?x?="},
        {"not at =?", "x=?a?Q?x?="},
        {"only =", "="},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from "x" shows that a failed split clears the outputs instead of leaving their
        // old contents.
        std::string cs = "x", enc = "x", body = "x";
        EXPECT_EQ(mime_split_encoded_word(c.text, &cs, &enc, body), nullptr);
        EXPECT_EQ(cs, "");
        EXPECT_EQ(enc, "");
        EXPECT_EQ(body, "");
    }
}

// Every truncation of a word, in a buffer of exactly its length, fails
// without reading past the end.
TEST(MimeEncodedWord, TruncatedWordsStayInBounds) {
    const std::string full = "=?iso-8859-1?Q?caf=E9?=";
    for (std::size_t len = 0; len < full.size(); ++len) {
        // An allocation of exactly len bytes lets a memory checker catch a read past the end.
        // Length 0 still allocates one byte, but the view passed on is empty.
        auto buf = std::make_unique<char[]>(len ? len : 1);
        std::memcpy(buf.get(), full.data(), len);
        std::string body;
        EXPECT_EQ(mime_split_encoded_word(std::string_view(buf.get(), len), nullptr, nullptr, body),
                  nullptr)
            << len;
    }
}

// The parser's output is a count byte followed by that many bytes, so {3, 1, 2, 3} becomes {1, 2,
// 3} here.
std::vector<std::uint8_t> attr_bytes_of(const std::uint8_t* out) {
    return {out + 1, out + 1 + out[0]};
}

TEST(ByteString, Specifications) {
    using V = std::vector<std::uint8_t>;
    // Hex digits pair up from the left, so $ABC gives AB and then 0C. Decimal values keep their
    // low eight bits: 300 becomes 44 and -1 becomes 255. Either quote mark can enclose the other,
    // and an unclosed string runs to the end.
    struct Case {
        const char* spec;
        V want;
    } cases[] = {
        {"$0D0A", {13, 10}},
        {"#27 '[0m'", {27, '[', '0', 'm'}},
        {"\"AB\" #13", {'A', 'B', 13}},
        {"$D", {13}},
        {"$ABC", {0xAB, 0x0C}},
        {"#-1, #300, #+7", {255, 44, 7}},
        {"#99999999999999999999", {255}},
        {"'unterminated \"x",
         {'u', 'n', 't', 'e', 'r', 'm', 'i', 'n', 'a', 't', 'e', 'd', ' ', '"', 'x'}},
        {"\"it's\"", {'i', 't', '\'', 's'}},
        {"# $ $xyz , ;", {}},
        {"''", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        std::uint8_t out[256];
        EXPECT_EQ(parse_byte_string(out, sizeof out, c.spec), out);
        EXPECT_EQ(attr_bytes_of(out), c.want);
    }
}

TEST(ByteString, NeverWritesPastTheRoom) {
    std::uint8_t out[300];
    const std::string many = "'" + std::string(290, 'x') + "'";
    std::memset(out, 0xAA, sizeof out);
    // The size includes the count byte, so 256 leaves room for 255 of the 290 characters, the most
    // a one-byte count can express.
    parse_byte_string(out, 256, many);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[256], 0xAA);

    std::memset(out, 0xAA, sizeof out);
    parse_byte_string(out, 4, "$0102030405");
    EXPECT_EQ(attr_bytes_of(out), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(out[4], 0xAA);

    std::memset(out, 0xAA, sizeof out);
    // With room for the count alone, an empty result is written and the value is dropped.
    parse_byte_string(out, 1, "#1");
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0xAA);
    EXPECT_EQ(parse_byte_string(nullptr, 10, "#1"), nullptr);
}

}  // namespace

namespace {

TEST(FtnAttr, StoredForm) {
    vbytes::ByteWriter w;
    // Word 0 comes first and both words are stored low byte first: 0x00401001 becomes 01 10 40 00.
    make(0x80000001u, 0x00401001u).save(w);
    EXPECT_EQ(w.data(), (std::vector<std::uint8_t>{0x01, 0, 0, 0x80, 0x01, 0x10, 0x40, 0}));
    ftn_attr back;
    vbytes::ByteReader r(w.data());
    ASSERT_TRUE(back.load(r));
    EXPECT_TRUE(back.equals(make(0x80000001u, 0x00401001u)));  // package bits 13-31 kept too

    vfile f(std::tmpfile());
    ASSERT_TRUE(make(0x80000001u, 0x00401001u).save(f).okay());
    f.fwrite("\x05\x06\x07", 1, 3);  // a second, cut record
    f.fseek(0, SEEK_SET);
    ftn_attr from_file;
    ASSERT_TRUE(from_file.load(f).okay());
    EXPECT_TRUE(from_file.equals(back));
    ftn_attr cut = make(A0::PVT);
    // Only three bytes remain after the first record, so the load fails and cut must keep its
    // earlier value.
    EXPECT_FALSE(cut.load(f).okay());
    EXPECT_TRUE(cut.equals(make(A0::PVT)));

    // Seven of the eight bytes needed: the memory reader follows the same rule as the file,
    // failing without touching the target.
    vbytes::ByteReader short_in(w.data().data(), 7);
    ftn_attr keep = make(A0::PVT);
    EXPECT_FALSE(keep.load(short_in));
    EXPECT_TRUE(keep.equals(make(A0::PVT)));
}

}  // namespace

namespace {

TEST(FtnAttr, VstringForms) {
    ftn_attr a;
    a.parse(vstring("Pvt Crash del"));
    vstring out("junk");
    EXPECT_STREQ(a.make_string(out).c_str(), "DEL Pvt Cra");
    // out still holds the previous result here, so an empty attribute set has to clear it.
    EXPECT_STREQ(ftn_attr{}.make_string(out).c_str(), "");
}

}  // namespace
