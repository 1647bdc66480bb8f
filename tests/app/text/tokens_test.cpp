/*
 * Checks how ExpandTokens replaces @-tokens in a template. The fixture gives the two messages and
 * the context distinct values, so an expected string shows which of them a token read. Both tests
 * go through Expand and compare whole results, first for plain tokens, then for brace groups that
 * depend on name_relations.
 */
#include "app/text/tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GoogleTest builds a fresh fixture for each test, so name_relations changed in one cannot reach
// another.
struct Tokens : ::testing::Test {
    void SetUp() override {
        std::strcpy(src.from, "Joe Q. Sysop");
        std::strcpy(src.to, "Ann Other");
        src.orig = ftn_addr(2, 200, 100, 5);
        std::strcpy(src.orig_domain, "fidonet");
        src.dest = ftn_addr(1, 2, 3, 0);
        std::strcpy(src.subject, "Old subject");
        src.written = 1767608430;  // 05 Jan 2026 10:20:30
        std::strcpy(msg.to, "Bob Reader");
        std::strcpy(msg.subject, "New subject");
        msg.dest = ftn_addr(3, 4, 5, 6);
        ctx.cur_echo = "TEST.ECHO";
        ctx.cur_user = "Carl Current";
        ctx.cur_addr = "2:200/100";
        ctx.version = "3.0.1";
        ctx.build_date = "Mar  7 2026";
    }
    std::string Expand(std::string text, int mode = 0, std::size_t room = 4096) {
        return ExpandTokens(mode, text, msg, src, ctx, room);
    }
    MessageRecord msg, src;
    TokenContext ctx;
};

// In mode 0 the @o and @d tokens read src, while @t tokens and @subject read msg. A token needs no
// word end after it, hence "@onamex" gives the name plus "x", and "@@" yields a plain "@".
TEST_F(Tokens, ValuesOfTheMessagesTheAreaAndTheProgram) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"@oname wrote", "Joe Q. Sysop wrote"},
        {"@ONAME", "Joe Q. Sysop"},
        {"@onamex", "Joe Q. Sysopx"},
        {"@@oname", "@oname"},
        {"a@b.example", "a@b.example"},
        {"@ofname @olname", "Joe Sysop"},
        {"[@_oname]", "[Joe Q. Sysop                      ]"},
        {"@oaddr|@_oaddr|", "2:200/100.5@fidonet|2:200/100.5@fidonet|"},
        {"@daddr @dname @dfname @dlname", "1:2/3 Ann Other Ann Other"},
        {"@taddr @tname @tfname @tlname @pseudo", "3:4/5.6 Bob Reader Bob Reader Bob"},
        {"@cecho @caddr @cname @cfname @clname", "TEST.ECHO 2:200/100 Carl Current Carl Current"},
        {"@odate @otime", "05 Jan 26 10:20"},
        {"@version @ver @rev @pid @longpid @os2slash", "3.0.1 3.0.1 0307 VRN2 Vireon/2 /2"},
        {"@subject", "New subject"},
        {"line\nnext", "line\rnext"},
        {"@", "@"},
        {"@unknown @", "@unknown @"},
        {"@omessageid.", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
    EXPECT_EQ(Expand("@subject", 111), "Old subject");    // a reply names the answered one
    // A room of 8 leaves seven characters of text, "Joe Q. ".
    EXPECT_EQ(Expand("@oname @oname", 0, 8), "Joe Q. ");  // cut to the room
}

// For @oname, bit 2 picks the first text and bit 8 the second, which wins when both are set (10).
// With neither, the value stays and the groups vanish.
TEST_F(Tokens, BraceAlternativesFollowTheNameRelations) {
    const struct {
        std::uint32_t relations;
        const char* out;
    } cases[] = {{0, "Joe Q. Sysop!"}, {2, "first!"}, {8, "second!"}, {10, "second!"}};
    for (const auto& c : cases) {
        msg.name_relations = c.relations;
        EXPECT_EQ(Expand("@oname{first}{second}!"), c.out) << c.relations;
    }
    // The loop ends with 10, which would pick "x" below.
    msg.name_relations = 2;
    EXPECT_EQ(Expand("@oname{}{x}"), "Joe Q. Sysop");       // an empty text keeps the value
    EXPECT_EQ(Expand("@oname{open"), "Joe Q. Sysop{open");  // no closing brace: no group
    // @dname answers to bit 1 instead.
    msg.name_relations = 1;
    EXPECT_EQ(Expand("@dname{you}"), "you");
}

}  // namespace
