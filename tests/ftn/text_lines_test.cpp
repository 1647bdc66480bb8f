/*
 * Tests the line list that takes a message text apart: split cuts the text into lines and appends
 * them, then classify gives each line a type by its prefix and its place among the others. The
 * tests compare all texts or all types of a list at once, so a lost or extra line shows up too.
 */
#include "ftn/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const msg_line_list& l) {
    std::vector<std::string> out;
    for (const auto& x : l.lines()) out.emplace_back(x.text);
    return out;
}
std::vector<int> types(const msg_line_list& l) {
    std::vector<int> out;
    for (const auto& x : l.lines()) out.push_back(x.type);
    return out;
}

}  // namespace

TEST(MsgLineList, SplitSkipsLineFeedsAndZerosAtLineStart) {
    msg_line_list l;
    // The line feed after the first return is skipped, so the second return ends an empty line.
    // The last line counts although no return closes it.
    EXPECT_EQ(l.split(std::string_view("hello\r\n\rworld", 13)), 3);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"hello", "", "world"}));

    msg_line_list z;
    // The length is given because the text holds zeros, at which a plain C string would end.
    z.split(std::string_view("a\r\0\0b\rc\nd\r", 10));
    // A line feed inside a line stays; only those at a line start go.
    EXPECT_EQ(texts(z), (std::vector<std::string>{"a", "b", "c\nd"}));
}

TEST(MsgLineList, Byte0x8DAtALineStartIsKept) {
    // CP866's capital En: "Нет" and "На" stay whole, at the text's start too.
    msg_line_list l;
    // The byte is the soft carriage return of older message editors, so a splitter might be
    // tempted to drop it. Two real returns in a row still give an empty line.
    l.split("\x8D\xA5\xE2\r\x8D\xA0\r\r\x8D\r");
    EXPECT_EQ(texts(l), (std::vector<std::string>{"\x8D\xA5\xE2", "\x8D\xA0", "", "\x8D"}));
}

TEST(MsgLineList, SplitAppendsAndOwnsItsCopy) {
    msg_line_list l;
    {
        std::string t = "first\r";
        // The source is overwritten and then destroyed, so a list that only pointed into it would
        // show the wrong text below.
        l.split(t);
        t.assign("XXXXXX");
    }
    // The return value counts all lines of the list, not just those added by this call.
    EXPECT_EQ(l.split("second"), 2);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"first", "second"}));
}

TEST(MsgLineList, ClassifiesAWholeEchomailMessage) {
    // Some literals are broken right after \x01 because a hex escape takes in every hex digit that
    // follows: in front of FMPT, CHARSET, CHRS or FLAGS it would swallow the first letters.
    const std::string msg =
        "AREA:TEST\r"
        "\x01INTL 2:5020/1 2:5020/2\r\x01"
        "FMPT 3\r\x01TOPT 4\r"
        "\x01MSGID: 2:5020/2.3 1234abcd\r\x01REPLY: 2:5020/1 0badf00d\r\x01PID: X 1\r"
        "\x01"
        "CHARSET: CP866\r\x01"
        "CHRS: CP866 2\r\x01VIA: 2:5020/1 @20250101\r"
        "\x01"
        "FLAGS DIR\r\x01TZUTC: 0300\r"
        "Hello\r"
        "AREA:NOTFIRST\r"
        "SEEN-BY: quoted above origin\r"
        "--- old tear\r"
        " * Origin: quoted origin (1:2/3)\r"
        "---\r"
        " * Origin: real (2:5020/2.3)\r"
        "SEEN-BY: 5020/1 2\r\x01SEEN-BY: 5020/3\r\x01PATH: 5020/1\r";
    msg_line_list l;
    l.split(msg);
    const std::size_t bytes = l.classify();
    // Only the lower tearline and the lower origin get their types; the quoted ones above stay
    // text. The same goes for SEEN-BY, which counts only behind the origin, and for AREA, which
    // counts only at the head of the text.
    EXPECT_EQ(types(l),
              (std::vector<int>{
                  JLT_AREA,   JLT_INTL,    JLT_FMPT,          JLT_TOPT, JLT_MSGID, JLT_REPLY,
                  JLT_PID,    JLT_CHARSET, JLT_CHRS,          JLT_VIA,  JLT_FLAGS, JLT_OTHER_KLUDGE,
                  JLT_TEXT,   JLT_TEXT,    JLT_TEXT,          JLT_TEXT, JLT_TEXT,  JLT_TEAR,
                  JLT_ORIGIN, JLT_SEENBY,  JLT_SEENBY_KLUDGE, JLT_PATH}));
    std::size_t expect = 0;
    // The byte count covers each visible line plus one for its return. The comparison relies on
    // the order of the type constants, where AREA, text, tearline and origin come up to JLT_ORIGIN
    // and control lines and SEEN-BY after it.
    for (const auto& x : l.lines())
        if (x.type <= JLT_ORIGIN) expect += x.text.size() + 1;
    EXPECT_EQ(bytes, expect);
    EXPECT_EQ(bytes, std::string("AREA:TEST\rHello\rAREA:NOTFIRST\rSEEN-BY: quoted above origin\r"
                                 "--- old tear\r * Origin: quoted origin (1:2/3)\r---\r"
                                 " * Origin: real (2:5020/2.3)\r")
                         .size());
}

TEST(MsgLineList, ContextRulesForTearOriginSeenByAndArea) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> want;
    };
    // What a line is depends on its neighbours as well as its prefix. A tearline is three dashes
    // followed by a blank or the line end, so "----" and "--" are text. Control lines do not count
    // as text, so AREA may follow them, but a second AREA or one after a text line is plain text.
    const Case cases[] = {
        {"two tearlines: only the lower counts",
         "---\rtext\r--- x\r",
         {JLT_TEXT, JLT_TEXT, JLT_TEAR}},
        {"tearline prefix needs a blank", "----\r--\r--- \r", {JLT_TEXT, JLT_TEXT, JLT_TEAR}},
        {"origin above a tearline is text", " * Origin: a\r---\r", {JLT_TEXT, JLT_TEAR}},
        {"only the lowest origin", " * Origin: a\r * Origin: b\r", {JLT_TEXT, JLT_ORIGIN}},
        {"SEEN-BY above the origin is text",
         "SEEN-BY: 1/1\r * Origin: b\rSEEN-BY: 1/2\r",
         {JLT_TEXT, JLT_ORIGIN, JLT_SEENBY}},
        {"prefixes are case-sensitive",
         "seen-by: 1/1\rarea:X\r\x01msgid: x\r",
         {JLT_TEXT, JLT_TEXT, JLT_OTHER_KLUDGE}},
        {"AREA after a control line still first text",
         "\x01PID: x\rAREA:A\rAREA:B\r",
         {JLT_PID, JLT_AREA, JLT_TEXT}},
        {"AREA after text is text", "hi\rAREA:A\r", {JLT_TEXT, JLT_TEXT}},
    };
    for (const auto& c : cases) {
        msg_line_list l;
        l.split(c.text);
        l.classify();
        EXPECT_EQ(types(l), c.want) << c.name;
    }
}
