/*
 * Checks how single message lines are recognised as kludges or headers and what they leave in a
 * line record and a message record. Literal lines go into KludgeLookup, which returns a code,
 * marks the LineRecord when one is passed, and writes values into the MessageRecord when the store
 * argument is 1. Feed runs a list of lines over one record, so results build up in the order
 * given, while calls with store 0 look at classification. KludgeFind and JoinContinuationLines are
 * also called directly, for the offset of a value and for the joining of continued lines.
 */
#include "msgbase/header_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Leaves out the Internet mask, so the table can show that "Date:" and "X-Anything:" drop to code
// 1 without it.
constexpr std::uint32_t kFtn = kludge_mask::core | kludge_mask::extended | kludge_mask::other;

// Runs each text through the lookup (store on) in order, as one message's lines.
std::vector<std::uint32_t> Feed(MessageRecord& msg, std::vector<std::string> texts,
                                std::uint32_t masks = kludge_mask::all) {
    // The record is the caller's and is not reset here, so a second Feed on the same message adds
    // to or replaces what the first one stored.
    std::vector<std::uint32_t> codes;
    for (const std::string& t : texts)
        codes.push_back(KludgeLookup(msg, nullptr, t.c_str(), 1, masks));
    return codes;
}

TEST(KludgeTable, KeywordsFindTheirCodes) {
    struct Case {
        const char* text;
        std::uint32_t masks;
        std::uint32_t code;
        const char* value;
    };
    // Low codes are general outcomes: 0 is no keyword, 1 is an unknown name with a colon, and 3 is
    // an X- or Resent- header under the Internet mask. The mask is part of the case, as
    // "X-Anything: y" gives 3 with rfc but 1 with kFtn.
    const Case cases[] = {
        {"MSGID: 1:2/3 5a6b7c8d", kludge_mask::all, KC_MSGID, "1:2/3 5a6b7c8d"},
        {"Via 1:2/3 @20260101", kludge_mask::all, KC_VIA, "1:2/3 @20260101"},
        {"VIA: 1:2/3", kludge_mask::all, KC_VIA, "1:2/3"},
        {"pid: X 1", kludge_mask::all, 1, nullptr},  // PID is case-sensitive
        {"PID: X 1", kludge_mask::all, KC_PID, "X 1"},
        {"Date: Mon, 1 Jan 2024", kFtn, 1, nullptr},  // headers only with the Internet mask
        {"Date: Mon, 1 Jan 2024", kludge_mask::all, KC_DATE, "Mon, 1 Jan 2024"},
        {"RFC-Date: Mon, 1 Jan 2024", kludge_mask::all, KC_DATE, "Mon, 1 Jan 2024"},
        {"RFC: something", kludge_mask::all, 0x8012, "something"},
        {"subject: hi", kludge_mask::rfc, KC_SUBJECT, "hi"},
        {"Subject hi", kludge_mask::rfc, 0, nullptr},  // a header needs its colon
        {"From someone Mon Jan 1", kludge_mask::rfc, KC_FROM_SEPARATOR, "someone Mon Jan 1"},
        {"Message-ID: <a@b>", kludge_mask::rfc, KC_MESSAGE_ID, "<a@b>"},
        {"Mailing-List: x", kludge_mask::rfc, KC_MAILING_LIST, "x"},
        {"X-Anything: y", kludge_mask::rfc, 3, nullptr},
        {"Resent-From: y", kludge_mask::rfc, 3, nullptr},
        {"X-Anything: y", kFtn, 1, nullptr},
        {"Foo: y", kludge_mask::rfc, 1, nullptr},
        {"just words", kludge_mask::rfc, 0, nullptr},
        {"EOT", kludge_mask::all, 0x8005, ""},
        {"TZUTC: 0100", kludge_mask::all, 0x801A, "0100"},
        {"", kludge_mask::all, 0, nullptr},
        {":", kludge_mask::all, 1, nullptr},
    };
    for (const Case& c : cases) {
        // Fresh records for each case keep a flag set by one line from showing up in the next.
        MessageRecord msg;
        LineRecord line;
        EXPECT_EQ(KludgeLookup(msg, &line, c.text, 0, c.masks), c.code) << c.text;
        // Codes 0 and 1 must leave the line as ordinary text; from 2 up it is flagged as a kludge.
        EXPECT_EQ((line.flags & LINE_KLUDGE) != 0, c.code >= 2) << c.text;
        // A null value skips the offset check, while the empty string for "EOT" demands that the
        // offset land on the terminator. For "PID: X 1" the offset is 5, past the colon and the
        // blank.
        if (c.value) {
            const kludge_key k = KludgeFind(c.text, c.masks);
            EXPECT_EQ(std::string(c.text + k.value), c.value) << c.text;
        }
    }
}

TEST(KludgeTable, ConfiguredExtraNamesAreKnown) {
    // Static storage lets the lambda return the address without capturing anything.
    static const std::vector<std::string> names = {"MYKLUDGE"};
    kludge_hooks.extra_names = [] { return &names; };
    MessageRecord msg;
    EXPECT_EQ(KludgeLookup(msg, nullptr, "mykludge: 1", 0, kludge_mask::all), 2u);
    // The name matches as a prefix and without regard to case, unlike the built-in PID, so a
    // longer word also gives 2.
    EXPECT_EQ(KludgeLookup(msg, nullptr, "MYKLUDGEX 1", 0, kludge_mask::all), 2u);
    EXPECT_EQ(KludgeLookup(msg, nullptr, "OTHER 1", 0, kludge_mask::all), 0u);
    // The hook is global; left set, it would change lookups in tests that run later in the same
    // process.
    kludge_hooks.extra_names = nullptr;
}

TEST(KludgeTable, AddressLinesFillTheRecord) {
    MessageRecord msg;
    // INTL names the destination first and the origin second. FMPT and TOPT come before it, so the
    // points 5 and 7 must survive when INTL writes the addresses.
    Feed(msg, {"FMPT 5", "TOPT 7", "INTL 2:5020/1 1:234/56", "MSGID: 1:234/56.5@fidonet 1a2b3c4d"});
    EXPECT_EQ(msg.orig, ftn_addr(1, 234, 56, 5));  // INTL keeps the FMPT point
    EXPECT_EQ(msg.dest, ftn_addr(2, 5020, 1, 7));
    EXPECT_EQ(msg.msgid_addr, ftn_addr(1, 234, 56, 5));
    EXPECT_STREQ(msg.orig_domain, "fidonet");
    EXPECT_STREQ(msg.msgid, "1:234/56.5@fidonet 1a2b3c4d");

    MessageRecord d;
    // The pairs are destination domain and address, then origin domain and address.
    Feed(d, {"DOMAIN fidonet 2:5020/1 othernet 99:1/2"});
    EXPECT_STREQ(d.dest_domain, "fidonet");
    EXPECT_STREQ(d.orig_domain, "othernet");
    EXPECT_EQ(d.dest, ftn_addr(2, 5020, 1, 0));
    EXPECT_EQ(d.orig, ftn_addr(99, 1, 2, 0));

    MessageRecord m;
    Feed(m, {"MSGTO 3:4/5.6@net"});
    EXPECT_EQ(m.dest, ftn_addr(3, 4, 5, 6));
    EXPECT_STREQ(m.dest_domain, "net");

    MessageRecord id;  // an id that is no address leaves the address alone
    Feed(id, {"MSGID: <abc@example.org> 71bbed36"});
    EXPECT_EQ(id.msgid_addr, ftn_addr());
    EXPECT_STREQ(id.orig_domain, "");
}

TEST(KludgeTable, ValueLinesAreStored) {
    MessageRecord msg;
    Feed(msg, {"ENCLFILE: c:\\files\\a.zip", "FLAGS DIR IMM", "FWDFROM Joe", "FWDORIG 1:2/3",
               "FWDTO Ann", "FWDDEST 4:5/6.7", "FWDSUBJ old subject", "FWDAREA TEST.ECHO",
               "FWDMSGID 1:2/3 abcd", "REPLY: 1:2/3 0badf00d", "REPLYTO 2:3/4 UUCP",
               "REPLYADDR a@b.example", "GIF: picture1x", "I51", "PID: OtherProg 1"});
    // ENCLFILE has no field of its own here; its value lands in the subject.
    EXPECT_STREQ(msg.subject, "c:\\files\\a.zip");
    EXPECT_TRUE(msg.attr.word[0] & ftn_attr::w0::DIR);
    EXPECT_TRUE(msg.attr.word[0] & ftn_attr::w0::IMM);
    EXPECT_STREQ(msg.fwdfrom, "Joe");
    EXPECT_EQ(msg.fwdorig, ftn_addr(1, 2, 3, 0));
    EXPECT_STREQ(msg.fwdto, "Ann");
    EXPECT_EQ(msg.fwddest, ftn_addr(4, 5, 6, 7));
    EXPECT_STREQ(msg.fwdsubj, "old subject");
    EXPECT_STREQ(msg.fwdarea, "TEST.ECHO");
    EXPECT_STREQ(msg.fwdmsgid, "1:2/3 abcd");
    EXPECT_STREQ(msg.reply, "1:2/3 0badf00d");
    EXPECT_STREQ(msg.replyto_kludge, "2:3/4 UUCP");
    EXPECT_STREQ(msg.replyaddr, "a@b.example");
    EXPECT_STREQ(msg.gif, "picture1");  // eight characters
    EXPECT_EQ(msg.i51_seen, 1u);
    EXPECT_STREQ(msg.pid, "OtherProg 1");
    EXPECT_FALSE(msg.own_program);
    // The same record is used again, so own_program has to change from false to true on the new
    // PID.
    Feed(msg, {"PID: vrn2 1.2.3"});
    EXPECT_TRUE(msg.own_program);

    // I51 is marked even while values are not stored.
    MessageRecord quiet;
    KludgeLookup(quiet, nullptr, "I51", 0, kludge_mask::all);
    EXPECT_EQ(quiet.i51_seen, 1u);
    EXPECT_STREQ(quiet.pid, "");
}

TEST(KludgeTable, LineKindsAndContinuations) {
    LineRecord a, b, c;
    char ta[] = "MSGID: 1:2/3", tb[] = "abcdef", tc[] = "next";
    a.text = ta, b.text = tb, c.text = tc;
    a.next = &b, b.prev = &a, b.next = &c, c.prev = &b;
    // The flag on a line says that the following one belongs to it. Only a carries it, so joining
    // takes in b and stops before c.
    a.flags = LINE_CONTINUED;
    MessageRecord msg;
    EXPECT_EQ(KludgeLookup(msg, &a, a.text, 1, kludge_mask::all), KC_MSGID);
    EXPECT_EQ(a.kludge, static_cast<std::uint32_t>(KLUDGE_MSGID));
    EXPECT_STREQ(msg.msgid, "1:2/3 abcdef");  // joined with a blank, the next line left out
    std::string out = "untouched";
    // With no continuation to join, the function returns false and must not touch the output.
    EXPECT_FALSE(JoinContinuationLines(&c, "x", true, out));
    EXPECT_EQ(out, "untouched");
    // The result starts from the value passed in, not from the text of a, and the false argument
    // joins without a blank.
    EXPECT_TRUE(JoinContinuationLines(&a, "1:2/3", false, out));
    EXPECT_EQ(out, "1:2/3abcdef");

    struct Kind {
        const char* text;
        std::uint32_t kind;
    };
    // The kind is coarser than the code: CHRS and I51 share one. DOMAIN gets kind 0 although its
    // values are stored.
    const Kind kinds[] = {{"INTL 1:2/3 1:2/4", KLUDGE_INTL},
                          {"CHRS: LATIN-1 2", KLUDGE_CHARSET},
                          {"CHRC: x", 0},
                          {"I51", KLUDGE_CHARSET},
                          {"FWDTO x", KLUDGE_FWD},
                          {"PATH: 1/1", KLUDGE_PATH},
                          {"SEEN-BY: 1/1", KLUDGE_SEENBY},
                          {"GIF: x", KLUDGE_GIF},
                          {"REPLYTO x", KLUDGE_REPLYTO},
                          {"REPLYADDR x", KLUDGE_REPLYADDR},
                          {"DOMAIN a b c d", 0},
                          {"TID: x", 0}};
    for (const Kind& k : kinds) {
        LineRecord l;
        MessageRecord m;
        KludgeLookup(m, &l, k.text, 0, kludge_mask::all);
        EXPECT_EQ(l.kludge, k.kind) << k.text;
    }
}

TEST(KludgeTable, BadValuesStayInTheirFields) {
    // Longer than any field tested below and free of blanks, so it counts as one word even where a
    // line is split into words.
    const std::string longv(5000, '7');
    MessageRecord msg;
    // Missing, half-given and out-of-range values are mixed with overlong ones. "MSGID:" with no
    // value comes before the long one, so the long one decides the final length.
    Feed(msg, {"INTL", "INTL 1:2/3", "FMPT", "FMPT 999999", "TOPT abc", "MSGID:", "MSGID: " + longv,
               "REPLY: " + longv, "PID: " + longv, "FWDFROM " + longv, "FWDAREA " + longv,
               "ENCLFILE: " + longv, "REPLYADDR " + longv, "GIF: " + longv, "DOMAIN " + longv,
               "MSGTO", "MSGTO nonsense", "FLAGS"});
    // The sizes are the longest text each field holds. Building a std::string reads up to the
    // terminator, so an exact 200 shows both the cut and the closing null.
    EXPECT_EQ(std::string(msg.msgid).size(), 200u);
    EXPECT_EQ(std::string(msg.reply).size(), 200u);
    EXPECT_EQ(std::string(msg.pid).size(), 79u);
    EXPECT_EQ(std::string(msg.fwdfrom).size(), 127u);
    EXPECT_EQ(std::string(msg.fwdarea).size(), 80u);
    EXPECT_EQ(std::string(msg.subject).size(), 1300u);
    EXPECT_EQ(std::string(msg.dest_domain).size(), 40u);
    // Neither "FMPT 999999" nor "TOPT abc" may leave a partial or wrapped number in the point.
    EXPECT_EQ(msg.orig.point, 0u);
    EXPECT_EQ(msg.dest.point, 0u);
}

}  // namespace
