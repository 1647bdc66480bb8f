/*
 * Checks how FidoNet addresses are read from text, printed, ordered, matched against patterns and
 * stored as bytes. One table of texts runs through both the string and the fixed-buffer form of
 * the parser, so the two must agree. The later tests build on this: printed text is parsed back,
 * and stored records are loaded again from memory and from a file. Equality between addresses
 * covers the four numbers only, so the domain is checked on its own throughout.
 */
#include "ftn/address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/file.h"

namespace {

// Wildcards share the 16-bit range with real numbers: W is stored as 0xFFFE, as the byte test
// below shows, while 65535 is still printed as a plain number.
constexpr std::uint16_t W = ftn_wild_any;
constexpr std::uint16_t Q = ftn_wild_one;

// Prints the four parts as bare numbers without make_string, so a parser failure can be read even
// when the printing code is broken. A wildcard shows up as its numeric value.
std::string show(const ftn_addr& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

// One parser run: start and domain_before are in place before the call, want and domain_after must
// be there afterwards. A start that is not zero shows which parts survive.
struct ParseCase {
    const char* what;
    ftn_addr start;
    const char* text;
    ftn_addr want;
    const char* domain_before;
    const char* domain_after;
};

// Parsing over an existing address: parts the text does not give keep their
// values, and the domain is only set, emptied (zone given) or left alone.
const ParseCase kParseCases[] = {
    {"full with @domain", {}, "1:100/200.3@fidonet", {1, 100, 200, 3}, "", "fidonet"},
    {"domain# in front", {}, "fidonet#1:100/200", {1, 100, 200, 0}, "", "fidonet"},
    {"zone and net only", {}, "1:100", {1, 100, 0, 0}, "old", ""},
    {"wildcard net carries down", {}, "1:*", {1, W, W, W}, "", ""},
    {"lone star", {}, "*", {W, W, W, W}, "old", "old"},
    {"net only", {2, 5, 6, 7}, "100/", {2, 100, 6, 7}, "old", "old"},
    {"net and node", {2, 5, 6, 7}, "100/200", {2, 100, 200, 0}, "old", "old"},
    {"node and point", {2, 5, 6, 7}, "200.3", {2, 5, 200, 3}, "old", "old"},
    {"point only", {2, 5, 6, 7}, ".5", {2, 5, 6, 5}, "old", "old"},
    {"lone node", {1, 100, 10, 4}, "77", {1, 100, 77, 0}, "old", "old"},
    {"only the first of two", {}, "1:100/200 2:300/400.5", {1, 100, 200, 0}, "", ""},
    {"stops at <, no completion", {3, 4, 5, 6}, "1:2<x@y", {1, 2, 5, 6}, "old", "old"},
    {"zone empties domain", {}, "1:2/3", {1, 2, 3, 0}, "old", ""},
    {"no zone keeps domain", {}, "2/3", {0, 2, 3, 0}, "old", "old"},
    {"node above 65535", {}, "1:2/65537", {1, 2, 1, 0}, "", ""},
    {"huge net", {}, "1:99999999999999999999/1", {1, 0xFFFF, 1, 0}, "", ""},
    {"question marks", {}, "1:?/?", {1, Q, Q, 0}, "", ""},
    {"braces skipped", {}, "1:2/3{9:8/7}.4", {1, 2, 3, 4}, "old", ""},
    {"node before @", {}, "9@net", {0, 0, 9, 0}, "", "net"},
    // Malformed texts from foreign headers: never more than the rules give.
    {"empty", {1, 2, 3, 4}, "", {1, 2, 3, 4}, "old", "old"},
    {"lone colon", {}, ":", {0, 0, 0, 0}, "old", "old"},
    {"zone then nothing", {5, 6, 7, 8}, "1:", {1, 0, 0, 0}, "old", ""},
    {"zone then slash", {}, "1:/", {1, 0, 0, 0}, "old", ""},
    {"letters", {1, 2, 3, 4}, "abc", {1, 2, 3, 4}, "old", "old"},
    {"trailing dot", {0, 0, 0, 9}, "1:2/3.", {1, 2, 3, 9}, "old", ""},
    {"unclosed brace", {}, "{1:2/3", {0, 0, 0, 0}, "old", "old"},
    {"empty @domain", {}, "1:2/3@", {1, 2, 3, 0}, "old", ""},
    {"lone @", {}, "@", {0, 0, 0, 0}, "old", ""},
    {"lone #", {}, "#", {0, 0, 0, 0}, "old", ""},
    {"two points", {}, "1:2/3.4.5", {1, 2, 3, 5}, "", ""},
    {"double colon", {}, "1::2", {1, 2, 0, 0}, "old", ""},
    {"control char ends",
     {},
     "\x01"
     "1:2/3",
     {0, 0, 0, 0},
     "old",
     "old"},
    {"high byte stepped",
     {},
     "\xff"
     "2/3",
     {0, 0, 3, 0},
     "old",
     "old"},
    {"leading minus", {}, "-1:2/3", {0, 2, 3, 0}, "old", "old"},
    {"blank cuts domain", {}, "1:2/3 junk@evil", {1, 2, 3, 0}, "old", ""},
};

// Giving a node clears the point, so "100/200" over 2:5/6.7 yields 2:100/200.0, while "100/"
// changes the net alone and keeps 6.7. Text that stops at "<" skips that clearing: "1:2<x@y" over
// 3:4/5.6 yields 1:2/5.6. Numbers wrap or saturate: node 65537 becomes 1, the twenty-digit net
// becomes 0xFFFF.
TEST(FtnAddrParse, TableWithStringDomain) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.what);
        ftn_addr a = c.start;
        std::string dom = c.domain_before;
        const std::string& r = a.parse(c.text, dom);
        EXPECT_EQ(show(a), show(c.want));
        EXPECT_EQ(dom, c.domain_after);
        // Comparing addresses proves that the caller's own string is returned and not a copy of
        // it.
        EXPECT_EQ(&r, &dom);
    }
}

TEST(FtnAddrParse, TableWithBufferDomain) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.what);
        ftn_addr a = c.start;
        char dom[32];
        // The copy fits because the longest starting domain in the table is "old".
        std::strcpy(dom, c.domain_before);
        const char* r = a.parse(c.text, dom, sizeof dom);
        EXPECT_EQ(show(a), show(c.want));
        EXPECT_STREQ(dom, c.domain_after);
        // The returned pointer is the caller's buffer, also in the cases where the domain was left
        // alone.
        EXPECT_EQ(r, dom);
    }
}

// The same ".5" that parse() would merge into 7:8/9.5 gives 0:0/0.5 here, because reset_parse()
// clears the parts first.
TEST(FtnAddrParse, ResetParseStartsFromZero) {
    ftn_addr a{7, 8, 9, 10};
    std::string dom;
    a.reset_parse("fidonet#1:100/200", dom);
    EXPECT_EQ(a, (ftn_addr{1, 100, 200, 0}));
    EXPECT_EQ(dom, "fidonet");
    a = {7, 8, 9, 10};
    EXPECT_STREQ(a.reset_parse(".5"), "");  // no buffer: empty text
    EXPECT_EQ(a, (ftn_addr{0, 0, 0, 5}));
}

// The room passed in counts the terminator: 5 leaves four letters of the domain. Room 1 leaves
// just the terminator, and room 0 must not write even that.
TEST(FtnAddrParse, DomainIsCutToTheBuffer) {
    ftn_addr a;
    char dom[8];
    std::memset(dom, 'X', sizeof dom);
    // The room given is smaller than the real array, so the bytes behind it act as sentinels for
    // an overrun.
    a.reset_parse("1:2/3@averylongdomain", dom, 5);
    EXPECT_STREQ(dom, "aver");
    EXPECT_EQ(dom[5], 'X');  // nothing written past the room given

    char one = 'X';
    a.reset_parse("longdomain#1:2/3", &one, 1);
    EXPECT_EQ(one, '\0');
    one = 'X';
    a.reset_parse("1:2/3@d", &one, 0);  // no room at all: untouched
    EXPECT_EQ(one, 'X');
}

// Every truncation of a busy address, handed over without a terminator in a
// buffer of exactly its length: the parser must stay inside it.
TEST(FtnAddrParse, TruncatedTextsStayInBounds) {
    // The text holds each delimiter the parser reacts to (# : / . { } @ <), so the cuts fall
    // before, on and after each of them.
    const std::string full = "zone#1:100/200.3{c}@fidonet<me@x>";
    for (std::size_t len = 0; len <= full.size(); ++len) {
        // A read past the end does not fail an expectation here; it takes a memory checker to show
        // it. Length 0 still gets one byte of storage, but the view stays empty.
        auto buf = std::make_unique<char[]>(len ? len : 1);
        std::memcpy(buf.get(), full.data(), len);
        std::string_view text(buf.get(), len);
        ftn_addr a;
        char dom[4] = "";
        a.reset_parse(text, dom, sizeof dom);
        ftn_domain_addr d;
        d.set(text);
        // The buffer of four bytes leaves three letters and the terminator.
        EXPECT_LE(std::strlen(dom), 3u);
    }
}

// Style 0 leaves the domain out, 1 puts it in front with "#", 2 appends it with "@". An empty
// domain drops its separator as well. A zero zone or point is omitted, so 0:100/200.0 prints as
// "100/200", but a zero node is printed, as in "1:100/0". A zero net makes the whole text empty.
TEST(FtnAddrText, MakeStringStyles) {
    struct Case {
        ftn_addr a;
        const char* domain;
        int style;
        const char* want;
    } cases[] = {
        {{1, 100, 200, 3}, "fidonet", 0, "1:100/200.3"},
        {{1, 100, 200, 3}, "fidonet", 1, "fidonet#1:100/200.3"},
        {{1, 100, 200, 3}, "fidonet", 2, "1:100/200.3@fidonet"},
        {{1, 100, 200, 3}, "", 2, "1:100/200.3"},
        {{1, 100, 0, 0}, nullptr, 0, "1:100/0"},
        {{0, 100, 200, 0}, nullptr, 0, "100/200"},
        {{5, 0, 3, 4}, "fidonet", 1, ""},  // net 0: no address at all
        {{W, W, W, W}, nullptr, 0, "*:*/*.*"},
        {{1, Q, Q, 0}, nullptr, 0, "1:?/?"},
        {{65535, 65535, 65535, 65535}, nullptr, 0, "65535:65535/65535.65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        // The string form gets an empty text in place of a null domain, whereas the buffer form
        // below is handed the null itself and must cope with it.
        EXPECT_EQ(c.a.make_string(c.domain ? c.domain : "", c.style), c.want);
        char buf[64];
        EXPECT_STREQ(c.a.make_string(buf, sizeof buf, c.domain, c.style), c.want);
    }
}

// Room 5 keeps the first four characters of "1:100/200.3@fidonet" and the terminator. The sixth
// byte lies outside the room and must keep its X.
TEST(FtnAddrText, MakeStringIntoSmallBuffer) {
    const ftn_addr a{1, 100, 200, 3};
    char buf[6];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_STREQ(a.make_string(buf, 5, "fidonet", 2), "1:10");
    EXPECT_EQ(buf[5], 'X');
}

// Both printed forms must read back to the same address, including wildcards, a zone of zero and
// an empty domain.
TEST(FtnAddrText, ParsePrintRoundTrip) {
    const ftn_domain_addr cases[] = {
        {ftn_addr{1, 100, 200, 3}, "fidonet"}, {ftn_addr{2, 5020, 1, 0}, ""},
        {ftn_addr{W, W, W, W}, "*"},           {ftn_addr{1, 2, Q, 0}, "othernet"},
        {ftn_addr{0, 100, 200, 0}, ""},
    };
    for (auto c : cases) {
        // The flag is not the style number of ftn_addr: 0 prints the domain in front with "#", 1
        // appends it with "@".
        for (int flag : {0, 1}) {
            const std::string text = c.make_string(flag);
            SCOPED_TRACE(text);
            ftn_domain_addr back(text);
            EXPECT_EQ(back.compare(c), 0);
            // compare() ignores the case of the domain, so the exact spelling needs a check of its
            // own.
            EXPECT_EQ(back.domain, c.domain);
        }
    }
}

// The sign tells which side is larger and the size tells where they first differ: 1 zone, 2 net, 3
// node, 4 point. 2:100/200 against 1:999/1 gives 1, as the zone decides before the net is looked
// at.
TEST(FtnAddrCompare, Levels) {
    struct Case {
        ftn_addr a, b;
        int want;
    } cases[] = {
        {{1, 100, 200, 0}, {1, 100, 200, 1}, -4},
        {{2, 100, 200, 0}, {1, 999, 1, 0}, 1},
        {{1, 100, 200, 0}, {1, 100, 200, 0}, 0},
        {{1, 100, 201, 0}, {1, 100, 200, 5}, 3},
        {{1, 99, 999, 9}, {1, 100, 0, 0}, -2},
        {{1, W, 0, 0}, {1, 65533, 0, 0}, 2},  // the wildcard sorts after every number
        {{1, 100, Q, 0}, {1, 100, W, 0}, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.a) + " vs " + show(c.b));
        EXPECT_EQ(c.a.compare(c.b), c.want);
        // Swapping the sides must only flip the sign, which sorting relies on.
        EXPECT_EQ(c.b.compare(c.a), -c.want);
    }
}

// ftn_wild_any in the pattern accepts any value in its place. ftn_wild_one does not act as a
// wildcard here: node 200 fails against it, and only an equal value matches.
TEST(FtnAddrMatch, Patterns) {
    struct Case {
        ftn_addr a, pattern;
        bool want;
    } cases[] = {
        {{1, 100, 200, 0}, {1, W, W, W}, true},      {{1, 100, 200, 0}, {W, W, W, W}, true},
        {{1, 100, 200, 0}, {1, 100, Q, 0}, false},   {{1, 100, Q, 0}, {1, 100, Q, 0}, true},
        {{1, 100, 200, 1}, {1, 100, 200, 0}, false}, {{2, 100, 200, 0}, {1, W, W, W}, false},
        {{1, 100, W, 0}, {1, 100, 200, 0}, false},  // a wildcard only works in the pattern
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.a) + " against " + show(c.pattern));
        EXPECT_EQ(c.a.match(c.pattern), c.want);
    }
}

TEST(FtnDomainAddr, ParseAndSet) {
    // A lone star sets the domain to "*" too in this class, while the plain ftn_addr parser leaves
    // the domain as it was.
    ftn_domain_addr star("*");
    EXPECT_EQ(star, (ftn_addr{W, W, W, W}));
    EXPECT_EQ(star.domain, "*");
    EXPECT_EQ(star.make_string(1), "*:*/*.*@*");

    ftn_domain_addr d("1:100/200.3@FidoNet");
    EXPECT_EQ(d, (ftn_addr{1, 100, 200, 3}));
    EXPECT_EQ(d.domain, "FidoNet");
    EXPECT_EQ(d.make_string(0), "FidoNet#1:100/200.3");

    // Over an existing address: only the point, domain kept.
    d.parse(".7");
    // This equality looks at the four numbers only, hence the separate check of the domain after
    // it.
    EXPECT_EQ(d, (ftn_addr{1, 100, 200, 7}));
    EXPECT_EQ(d.domain, "FidoNet");
    // set() starts fresh; a zone without domain empties it.
    d.set("2:5/6");
    EXPECT_EQ(d.domain, "");
    // The scan ends at white space only; a tab separates two addresses.
    d.set("3:4/5@net\t6:7/8");
    EXPECT_EQ(d, (ftn_addr{3, 4, 5, 0}));
    EXPECT_EQ(d.domain, "net");

    // With a net of zero there is no address to print, so the text is empty even though a zone was
    // parsed.
    ftn_domain_addr z("0:0/0");
    EXPECT_EQ(z.make_string(1), "");

    // fill() sets the four parts to one value and also drops the domain, here the "net" left from
    // the text above.
    d.fill(9);
    EXPECT_EQ(d, (ftn_addr{9, 9, 9, 9}));
    EXPECT_EQ(d.domain, "");
}

// The domain is a fifth level behind the four parts, compared without regard to case, and an empty
// one sorts before a name. Passing true as second argument leaves the domain out of the
// comparison.
TEST(FtnDomainAddr, CompareAndMatchDomains) {
    const ftn_domain_addr a(ftn_addr{1, 2, 3, 0}, "FidoNet");
    const ftn_domain_addr b(ftn_addr{1, 2, 3, 0}, "fidonet");
    const ftn_domain_addr c(ftn_addr{1, 2, 3, 0}, "othernet");
    const ftn_domain_addr e(ftn_addr{1, 2, 3, 0}, "");
    EXPECT_EQ(a.compare(b), 0);
    EXPECT_EQ(a.compare(c), -5);
    EXPECT_EQ(c.compare(a), 5);
    EXPECT_EQ(a.compare(c, true), 0);
    EXPECT_EQ(e.compare(a), -5);
    EXPECT_EQ(a.compare(ftn_domain_addr(ftn_addr{1, 2, 4, 0}, "zz")), -3);  // parts decide first

    // The starred net carries down to node and point, so this pattern takes any address in zone 1,
    // and its "*" domain takes any domain.
    const ftn_domain_addr any("1:*@*");
    EXPECT_TRUE(c.match(any));
    EXPECT_TRUE(a.match(b));
    EXPECT_FALSE(a.match(c));
    EXPECT_TRUE(e.match(ftn_domain_addr(ftn_addr{1, 2, 3, 0}, "")));
    EXPECT_FALSE(a.match(e));  // an empty pattern domain is not a wildcard
    // The domains agree, but node 4 against 3 is enough to refuse the match.
    EXPECT_FALSE(ftn_domain_addr(ftn_addr{1, 2, 4, 0}, "FidoNet").match(b));
}

// assign_parts() changes the numbers and keeps the domain; assign() replaces both. Building from a
// plain ftn_addr starts with an empty domain.
TEST(FtnDomainAddr, AssignKeepsOrReplacesDomain) {
    ftn_domain_addr d(ftn_addr{1, 2, 3, 4}, "fidonet");
    d.assign_parts(ftn_addr{5, 6, 7, 8});
    EXPECT_EQ(d, (ftn_addr{5, 6, 7, 8}));
    EXPECT_EQ(d.domain, "fidonet");
    d.assign(ftn_addr{1, 1, 1, 1}, "other");
    EXPECT_EQ(d.domain, "other");
    ftn_domain_addr copy(d);
    EXPECT_EQ(copy.compare(d), 0);
    EXPECT_EQ(copy.domain, "other");
    ftn_domain_addr from_addr(ftn_addr{1, 2, 3, 0});
    EXPECT_EQ(from_addr.domain, "");
}

}  // namespace

namespace {

using Bytes = std::vector<std::uint8_t>;

// An address is stored as four 16-bit words, low byte first, in the order zone, net, node, point.
// The domain form adds a 32-bit length without the terminator, the text and a zero byte: "fido"
// takes 8 + 4 + 4 + 1 = 17 bytes, an empty domain 13. Changing this layout makes stored records
// unreadable.
TEST(FtnAddrStored, BytesAndRoundTrip) {
    vbytes::ByteWriter w;
    ftn_addr{1, 100, 200, 3}.save(w);
    EXPECT_EQ(w.data(), (Bytes{1, 0, 100, 0, 200, 0, 3, 0}));

    vbytes::ByteWriter wd;
    ftn_domain_addr(ftn_addr{W, 0x1234, 0, 0}, "fido").save(wd);
    ftn_domain_addr(ftn_addr{}, "").save(wd);
    EXPECT_EQ(wd.data(),
              (Bytes{0xFE, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 4, 0, 0, 0, 'f', 'i', 'd', 'o', 0,  //
                     0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0}));

    vbytes::ByteReader r(wd.data());
    // The second address starts with old contents to show that loading an empty domain clears the
    // previous one.
    ftn_domain_addr a, b(ftn_addr{9, 9, 9, 9}, "old");
    ASSERT_TRUE(a.load(r));
    ASSERT_TRUE(b.load(r));
    EXPECT_EQ(a, (ftn_addr{W, 0x1234, 0, 0}));
    EXPECT_EQ(a.domain, "fido");
    EXPECT_EQ(b, ftn_addr{});
    EXPECT_EQ(b.domain, "");
    // Two records of different length must use up the data exactly; a wrong step in the first
    // would shift the second.
    EXPECT_EQ(r.remaining(), 0u);
}

// Stored records come from files: a short record or a bad length fails the
// reader and leaves the address untouched.
TEST(FtnAddrStored, DamagedRecordsFail) {
    vbytes::ByteWriter w;
    ftn_domain_addr(ftn_addr{1, 2, 3, 4}, "fidonet").save(w);
    const Bytes good = w.data();
    // The full record has 8 + 4 + 7 + 1 = 20 bytes, so lengths 0 to 19 cut it within each field.
    // To leave the target untouched, load() may only assign once everything has been read.
    for (std::size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        vbytes::ByteReader r(good.data(), len);
        ftn_domain_addr d(ftn_addr{7, 7, 7, 7}, "keep");
        EXPECT_FALSE(d.load(r));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(d, (ftn_addr{7, 7, 7, 7}));
        EXPECT_EQ(d.domain, "keep");
        // A plain address needs just the first 8 bytes, so it fails only on the shorter cuts.
        if (len < 8) {
            vbytes::ByteReader r2(good.data(), len);
            ftn_addr p{7, 7, 7, 7};
            EXPECT_FALSE(p.load(r2));
            EXPECT_EQ(p, (ftn_addr{7, 7, 7, 7}));
        }
    }
    // The second length is 0x7FFFFFFF: adding one for the terminator in signed 32-bit arithmetic
    // would overflow, so a bounds check must not begin with that sum.
    const Bytes bad_lengths[] = {
        {1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0},       // negative
        {1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},  // far past the end
        {1, 0, 2, 0, 3, 0, 4, 0, 2, 0, 0, 0, 'a', 'b'},            // terminator missing
    };
    for (const auto& b : bad_lengths) {
        vbytes::ByteReader r(b);
        ftn_domain_addr d(ftn_addr{7, 7, 7, 7}, "keep");
        EXPECT_FALSE(d.load(r));
        EXPECT_EQ(d.domain, "keep");
    }
}

}  // namespace

namespace {

// The vstring overloads follow the same rules as the other forms. Room 5 cuts the domain to
// "fido", and the form without a domain argument returns an empty text.
TEST(FtnAddrVstring, ParseAndPrintForms) {
    ftn_addr a{7, 7, 7, 7};
    vstring dom("old");
    EXPECT_STREQ(a.reset_parse(vstring("1:100/200.3@fidonet"), dom, 5), "fido");
    EXPECT_EQ(a, (ftn_addr{1, 100, 200, 3}));
    // Only the address is reset here. The parts become 0:2/3, but the domain survives because the
    // text says nothing about it.
    a.reset_parse(vstring("2/3"), dom, 5);  // no zone, no domain: kept
    EXPECT_STREQ(dom.c_str(), "fido");
    EXPECT_STREQ(a.reset_parse(vstring("1:2/3")), "");

    a.parse_vstring(vstring(".9"));
    EXPECT_EQ(a, (ftn_addr{1, 2, 3, 9}));
    // With a domain and a lone number the number is the node: zone 1 and net 2 stay, and the old
    // point 9 is cleared.
    EXPECT_STREQ(a.parse_vstring(vstring("zz#4"), dom), "zz");
    EXPECT_EQ(a, (ftn_addr{1, 2, 4, 0}));

    vstring out("junk");
    EXPECT_STREQ(a.make_vstring(out).c_str(), "1:2/4");
    EXPECT_STREQ(a.make_vstring_domain(out, vstring("fidonet"), 2).c_str(), "1:2/4@fidonet");
    // A zero address still writes its result, so the text from the previous call is replaced by an
    // empty one.
    EXPECT_STREQ(ftn_addr{}.make_vstring(out).c_str(), "");

    ftn_domain_addr d(vstring("*"));
    EXPECT_EQ(d.domain, "*");
    d.set(vstring("3:4/5@net"));
    EXPECT_EQ(d, (ftn_addr{3, 4, 5, 0}));
    EXPECT_EQ(d.domain, "net");
}

}  // namespace

namespace {

// Reads a whole file back and leaves it at the start, so the caller can load from it at once.
// Flushing and seeking are required when a stream turns from writing to reading.
std::vector<std::uint8_t> file_bytes(vfile& f) {
    f.fflush();
    f.fseek(0, SEEK_SET);
    std::vector<std::uint8_t> out;
    // The character is held in an int so that a stored 0xFF byte is not mistaken for EOF.
    for (int c; (c = f.fgetc()) != EOF;) out.push_back(static_cast<std::uint8_t>(c));
    f.fseek(0, SEEK_SET);
    return out;
}

// The file form is byte for byte the record form, and damaged files fail
// through the file's status with the address left alone.
TEST(FtnAddrStored, ThroughAFile) {
    const ftn_domain_addr src(ftn_addr{2, 5020, 1, 7}, "fidonet");
    vbytes::ByteWriter w;
    ftn_addr{1, 2, 3, 4}.save(w);
    src.save(w);

    vfile f(std::tmpfile());
    ASSERT_TRUE(f.isopen());
    ftn_addr{1, 2, 3, 4}.save(f);
    ASSERT_TRUE(src.save(f).okay());
    const auto bytes = file_bytes(f);
    EXPECT_EQ(bytes, w.data());

    ftn_addr p;
    ftn_domain_addr d;
    // Loads must follow the order of the saves, as nothing in the file marks where one record ends
    // and the next begins.
    ASSERT_TRUE(p.load(f).okay());
    ASSERT_TRUE(d.load(f).okay());
    EXPECT_EQ(p, (ftn_addr{1, 2, 3, 4}));
    EXPECT_EQ(d.compare(src), 0);
    EXPECT_EQ(d.domain, "fidonet");

    // Cut the domain record (after the plain address) short at each field.
    const std::size_t record = bytes.size() - 8;
    for (std::size_t len : {std::size_t{3}, std::size_t{10}, record - 1}) {
        SCOPED_TRACE(len);
        vfile t(std::tmpfile());
        t.fwrite(bytes.data() + 8, 1, len);
        t.fseek(0, SEEK_SET);
        ftn_domain_addr keep(ftn_addr{7, 7, 7, 7}, "keep");
        EXPECT_FALSE(keep.load(t).okay());
        EXPECT_EQ(keep, (ftn_addr{7, 7, 7, 7}));
        EXPECT_EQ(keep.domain, "keep");
    }

    // The length field reads as -1 here, which must fail through the file's status like a short
    // file does.
    vfile neg(std::tmpfile());
    const std::uint8_t negative[] = {1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    neg.fwrite(negative, 1, sizeof negative);
    neg.fseek(0, SEEK_SET);
    ftn_domain_addr keep(ftn_addr{7, 7, 7, 7}, "keep");
    EXPECT_FALSE(keep.load(neg).okay());
    EXPECT_EQ(keep.domain, "keep");
}

}  // namespace
