/*
 * Checks the search in three stages: how a typed text is parsed into terms, how those terms match
 * a message, and how the dialog handles its fields. parse_spec must run before match_msg, since it
 * fills the items that matching evaluates. match_msg returns the result but also writes
 * search_hits into the message and flags the lines that were hit, so the tests use fresh messages
 * or refill them where old flags would disturb. The dialog tests work on a headless screen with
 * stuffed keys.
 */
#include "app/reader/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/message.h"
#include "platform/pcp437.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/window.h"

namespace {

// Parts a term searches, as letters in the order of the switches: f from,
// t to, s subject, b body, g tagline, e tearline, o origin, i signature, k control.
std::string Parts(const search_item& t) {
    // A letter's place is the index into the options, so the string needs as many letters as there
    // are parts and in the same order.
    static const char kLetters[] = "ftsbgeoik";
    std::string s;
    for (int p = 0; p < kSearchPartCount; ++p)
        if (t.options[static_cast<std::size_t>(p)]) s += kLetters[p];
    return s;
}

// The defaults describe a plain term without options, so a row names just what differs. A logic of
// 1 joins a term to the next by "or", 0 by "and".
struct ParsedTerm {
    std::string pattern;
    std::string parts;
    int logic = 1;
    int negate = 0;
    int kind = kSearchPlain;
    int case_sensitive = 0;
    int fuzzy_degree = 1;
};

// Mode is a set of bits for the parts searched by default: 0 for none, 7 for from, to and subject,
// 15 for these and the body. A direction of -1 means backward.
struct GrammarCase {
    const char* text;
    int mode;
    int direction;
    int invert;
    std::vector<ParsedTerm> terms;
};

// A header switch replaces the default header parts but leaves the body of mode 15: "<from" in
// mode 15 searches from and body, and ":subj" in mode 7 the subject alone. The connector belongs
// to the term before it, so "a & b | c" gives a the logic 0 and b the logic 1.
TEST(SearchGrammar, TextsBecomeTheirTerms) {
    const std::string fths = "ftsb", fts = "fts";
    const GrammarCase cases[] = {
        // Blanks outside quotes join the words; quotes and "\" keep them.
        {"two words", 15, 1, 0, {{"twowords", fths}}},
        {"'two words'", 15, 1, 0, {{"two words", fths}}},
        {": 'two words'", 15, 1, 0, {{"two words", "sb"}}},
        {"\"two words\"", 7, 1, 0, {{"two words", fts}}},
        {"two\\ words", 7, 1, 0, {{"two words", fts}}},
        {"\"a \\\" q\" more", 7, 1, 0, {{"a \" qmore", fts}}},
        {"\"x|y&z\"", 7, 1, 0, {{"x|y&z", fts}}},
        {"\"open", 7, 1, 0, {{"open", fts}}},
        {"end\\", 7, 1, 0, {{"end", fts}}},
        // Direction.
        {"-back", 7, -1, 0, {{"back", fts}}},
        {"+-dash", 7, 1, 0, {{"-dash", fts}}},
        {"+forth", 7, 1, 0, {{"forth", fts}}},
        // "!" at the very start inverts; after a blank it negates the first term.
        {"!abc", 15, 1, 1, {{"abc", fths}}},
        {" !abc", 15, 1, 0, {{"abc", fths, 1, 1}}},
        {"-!abc", 7, -1, 1, {{"abc", fts}}},
        // Part switches.
        {":subj", 7, 1, 0, {{"subj", "s"}}},
        {"<from", 15, 1, 0, {{"from", "fb"}}},
        {"#'x", 15, 1, 0, {{"x", fths}}},  // mode 15 always searches the body
        {"#x", 0, 1, 0, {{"x", "b"}}},
        {"x", 0, 1, 0, {{"x", ""}}},
        {".tag", 0, 1, 0, {{"tag", "g"}}},
        {"_%*@x", 0, 1, 0, {{"x", "eoik"}}},
        {"<>:'x", 7, 1, 0, {{"x", "ft"}}},
        {">^>^x", 7, 1, 0, {{"x", fts}}},  // toggled twice: off, so all three
        {"<'^x", 0, 1, 0, {{"x", ""}}},    // "^" after the value is passed over
        // Kinds, case and fuzzy degree.
        {"?f2fuzz", 7, 1, 0, {{"fuzz", fts, 1, 0, kSearchFuzzy, 0, 2}}},
        {"?Rre.x", 7, 1, 0, {{"re.x", fts, 1, 0, kSearchRegex}}},
        {"?wa*b", 7, 1, 0, {{"a*b", fts, 1, 0, kSearchWildcard}}},
        {"?xabc", 7, 1, 0, {{"abc", fts}}},  // the letter is consumed anyway
        {"=Case", 7, 1, 0, {{"Case", fts, 1, 0, kSearchPlain, 1}}},
        {"?", 7, 1, 0, {}},
        // Connectors.
        {"a|b|c", 7, 1, 0, {{"a", fts}, {"b", fts}, {"c", fts}}},
        {"a & b | c", 7, 1, 0, {{"a", fts, 0}, {"b", fts}, {"c", fts}}},
        {"a&", 7, 1, 0, {{"a", fts, 0}}},
        {"a|", 7, 1, 0, {{"a", fts}}},
        {"&a", 7, 1, 0, {{"a", fts}}},
        {"a && b", 7, 1, 0, {{"a", fts, 0}, {"b", fts}}},
        // Global options go to every term; a term's own options to it alone.
        {":a | <b", 0, 1, 0, {{"a", "s"}, {"b", "fs"}}},
        {"a & ?r b.c", 7, 1, 0, {{"a", fts, 0}, {"b.c", fts, 1, 0, kSearchRegex}}},
        {"a | !b", 7, 1, 0, {{"a", fts}, {"b", fts, 1, 1}}},
        {"a<b", 7, 1, 0, {{"a<b", fts}}},  // options count only at a term's start
        // Nothing to search for.
        {"", 7, 1, 0, {}},
        {"   ", 7, 1, 0, {}},
        {"-", 7, -1, 0, {}},
        {"!", 7, 1, 1, {}},
        {"& |", 7, 1, 0, {}},
    };
    for (const GrammarCase& c : cases) {
        vireon_search_manager m;
        m.parse_spec(c.text, c.mode);
        SCOPED_TRACE(std::string("text [") + c.text + "] mode " + std::to_string(c.mode));
        EXPECT_EQ(m.direction, c.direction);
        EXPECT_EQ(m.invert, c.invert);
        // The loop below indexes the items by the expected count, so a different number of terms
        // has to stop the test here.
        ASSERT_EQ(m.items.size(), c.terms.size());
        for (std::size_t i = 0; i < c.terms.size(); ++i) {
            const search_item& t = m.items[i];
            const ParsedTerm& w = c.terms[i];
            EXPECT_EQ(std::string(t.pattern.c_str()), w.pattern) << i;
            EXPECT_EQ(Parts(t), w.parts) << i;
            // The last term has nothing to be joined to, so its logic is compared only where 0 is
            // expected, as for the dangling connector in "a&".
            if (i + 1 < c.terms.size() || w.logic == 0) {
                EXPECT_EQ(t.logic, w.logic) << i;
            }
            EXPECT_EQ(t.negate, w.negate) << i;
            EXPECT_EQ(t.kind, w.kind) << i;
            EXPECT_EQ(t.case_sensitive, w.case_sensitive) << i;
            EXPECT_EQ(t.fuzzy_degree, w.fuzzy_degree) << i;
        }
    }
}

TEST(SearchGrammar, ALongTermIsKeptWholeAndMatchesOnlyWhole) {
    // The term is 259 characters long. If the pattern were cut at 255, the first subject below
    // would match, as it begins with the same 255 letters.
    const std::string head(255, 'a');
    const std::string term = head + "TAIL";
    vireon_search_manager m;
    m.parse_spec("'" + term + "'", 7);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(std::string(m.items[0].pattern.c_str()), term);

    MessageRecord msg;
    CopyField(msg.subject, head + "xxxx");  // holds the first 255 characters only
    EXPECT_EQ(m.match_msg(msg, 0, 1), 0);
    // The leading "x" shows that the term is found inside the subject as well as at its start. The
    // subject field has to hold all 260 characters for this to match.
    CopyField(msg.subject, "x" + term);
    EXPECT_EQ(m.match_msg(msg, 0, 1), 1);
}

// A message with every kind of line; the lines in the order given.
class MatchTest : public ::testing::Test {
  protected:
    struct Line {
        const char* text;
        std::uint32_t flags;
    };
    // The order matters, because Flagged names lines by their index here: "02" means that the two
    // lines with "hello" were hit.
    static constexpr Line kLines[] = {
        {"hello world", 0},
        {"> quoted text", LINE_QUOTE},
        {"another hello", 0},
        {"... tagged line", LINE_TAGLINE},
        {"--- tearing", LINE_TEAR},
        {" * Origin: some place", LINE_ORIGIN},
        {"\x01MSGID: 1:2/3 abcd", LINE_HIDDEN | LINE_KLUDGE},
        {"SEEN-BY: 1/2", LINE_KLUDGE},
        {"-- my signature", LINE_SIGNATURE},
    };
    void Fill(MessageRecord& m, bool with_lines = true) {
        // Refilling relies on the reset leaving no lines behind, as the first new line becomes the
        // head of the list only when there is none yet. It also drops the hit flags of an earlier
        // match.
        ResetMsg(m);
        CopyField(m.from, "Alice Author");
        CopyField(m.to, "Bob Reader");
        CopyField(m.cc, "Carol Copy");
        CopyField(m.bcc, "Dave Blind");
        CopyField(m.subject, "Meeting notes");
        if (!with_lines) return;
        LineRecord* last = nullptr;
        for (const Line& l : kLines) {
            // Passing the line before and keeping the one returned builds the chain in order,
            // starting from null.
            last = AppendLineRecord(last, l.text);
            // The flags are added to those the new line already has, not put in their place.
            last->flags |= l.flags;
            if (!m.lines) m.lines = last;
        }
    }
    // The flagged lines, by their index.
    static std::string Flagged(const MessageRecord& m) {
        std::string s;
        int i = 0;
        for (const LineRecord* l = m.lines; l; l = l->next, ++i)
            if (l->flags & LINE_SEARCHHIT) s += static_cast<char>('0' + i);
        return s;
    }
};

// Terms joined by "&" form a group, and one matching group is enough. For "nobody & alice | notes"
// the first group fails and the second matches, so the result is 1. The hits still collect from
// both, 1 for alice and 4 for notes, which makes 5.
TEST_F(MatchTest, PartsHitsAndTheLogicOfTheTerms) {
    const struct {
        const char* text;
        int mode;
        int match;
        // One bit for each kind of place: 1 from, 2 to, 4 subject, 8 body, 0x10 tagline, 0x20
        // tearline, 0x40 origin, 0x80 control line, 0x100 signature. Copies and blind copies count
        // as "to". A negated term records its hit too, so " !alice" fails to match yet leaves 1.
        std::uint32_t hits;  // after the full run
        const char* lines;   // flagged after the full run
    } cases[] = {
        {"alice", 7, 1, 1, ""},
        {"bob", 7, 1, 2, ""},
        {"carol", 7, 1, 2, ""},
        {"blind", 7, 1, 2, ""},
        {"notes", 7, 1, 4, ""},
        {"hello", 7, 0, 0, ""},
        {"hello", 15, 1, 8, "02"},
        {"quoted", 15, 1, 8, "1"},
        {"tagged", 15, 0, 0, ""},  // taglines are no body text
        {".tagged", 0, 1, 0x10, "3"},
        {"_tearing", 0, 1, 0x20, "4"},
        {"*place", 0, 1, 0x40, "5"},
        {"%msgid", 0, 1, 0x80, "6"},
        {"%seen-by", 0, 1, 0x80, "7"},
        {"@signature", 0, 1, 0x100, "8"},
        {"#.line", 0, 1, 0x10, "3"},
        {"#.hello", 0, 1, 8, "02"},
        {"=ALICE", 7, 0, 0, ""},
        {"=Alice", 7, 1, 1, ""},
        // a & b | c
        {"alice & nobody", 15, 0, 1, ""},
        {"nobody | bob", 15, 1, 2, ""},
        {"nobody & alice | notes", 15, 1, 5, ""},
        {"alice & nobody | nothing", 15, 0, 1, ""},
        {"x1 | x2 | hello", 15, 1, 8, "02"},
        {"alice & bob & notes", 7, 1, 7, ""},
        {" !nobody", 7, 1, 0, ""},
        {" !alice", 7, 0, 1, ""},
        {"alice&", 7, 1, 1, ""},
        {"?wbob*", 7, 1, 2, ""},
        {"?r^mee.ing", 7, 1, 4, ""},
        {"?f1Meating", 7, 1, 4, ""},
        {"", 15, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text [") + c.text + "] mode " + std::to_string(c.mode));
        vireon_search_manager m;
        m.parse_spec(c.text, c.mode);
        // Two messages are needed because matching writes its hits into the message, and the full
        // run must not start from what the quick one left.
        MessageRecord quick, full;
        Fill(quick);
        Fill(full);
        // With the last argument 1 the run stops once the result is settled. Its hits may be
        // incomplete, so only the return value is compared here.
        EXPECT_EQ(m.match_msg(quick, 0, 1), c.match);
        EXPECT_EQ(m.match_msg(full, 0, 0), c.match);
        EXPECT_EQ(full.search_hits, c.hits);
        EXPECT_EQ(Flagged(full), c.lines);
    }
}

TEST_F(MatchTest, TheRfcSenderReplacesTheStoredName) {
    vireon_search_manager m;
    m.parse_spec("<alice", 0);
    MessageRecord msg;
    Fill(msg);
    // The stored name is still "Alice Author", so a miss shows that the address is searched in its
    // place. Once that field is empty, the name counts again.
    CopyField(msg.rfc_from, "ally@example.org");
    EXPECT_EQ(m.match_msg(msg, 0, 1), 0);
    CopyField(msg.rfc_from, "");
    CopyField(msg.from_display, "Alice Display");
    EXPECT_EQ(m.match_msg(msg, 0, 1), 1);
    EXPECT_EQ(msg.search_hits, 1u);
}

// "alice" settles the "or" at once, so the quick run leaves 1. The full run adds 8 for the body,
// which gives 9, and flags both lines with "hello".
TEST_F(MatchTest, ShortCircuitStopsEarlyTheFullRunLeavesEveryHit) {
    vireon_search_manager m;
    m.parse_spec("alice | hello", 15);
    MessageRecord msg;
    Fill(msg);
    EXPECT_EQ(m.match_msg(msg, 0, 1), 1);
    EXPECT_EQ(msg.search_hits, 1u);  // the second term never ran
    EXPECT_EQ(Flagged(msg), "");
    EXPECT_EQ(m.match_msg(msg, 0, 0), 1);
    EXPECT_EQ(msg.search_hits, 9u);
    EXPECT_EQ(Flagged(msg), "02");
    EXPECT_EQ(m.items[0].score, 1);
    EXPECT_EQ(m.items[1].score, 1);

    // Each term stops at its first hit.
    vireon_search_manager first;
    first.parse_spec("#hello", 0);
    // The message still carries the flags of the run before, which would otherwise be counted as
    // hits of this one.
    Fill(msg);
    EXPECT_EQ(first.match_msg(msg, 1, 0), 1);
    EXPECT_EQ(Flagged(msg), "0");
}

// A message whose text has not been split into lines must neither match in the body nor fail on
// the null list. "hello | notes" still matches through the subject.
TEST_F(MatchTest, WithoutLinesOnlyTheHeaderCanMatch) {
    MessageRecord msg;
    Fill(msg, false);
    const struct {
        const char* text;
        int match;
    } cases[] = {{"hello", 0}, {"alice", 1}, {"hello | notes", 1}, {"#%.hello", 0}};
    for (const auto& c : cases) {
        vireon_search_manager m;
        m.parse_spec(c.text, 15);
        EXPECT_EQ(m.match_msg(msg, 0, 1), c.match) << c.text;
        EXPECT_EQ(m.match_msg(msg, 0, 0), c.match) << c.text;
    }
}

// A search without case typed on a screen of another code page finds the
// page's letters in either case, in every kind of term, in the header and
// in the text.
TEST_F(MatchTest, WithoutCaseTheScreensLettersFoldToo) {
    // The patterns differ in case from the stored texts, so a match needs folding beyond ASCII.
    // "=надежда" asks for the exact case and fails on the capital letter of the header. In
    // "ünicode & grüße" one term is met in the subject and the other in the text.
    const struct {
        int page;
        const char* header;  // UTF-8, as the screen shows it
        const char* line;
        const char* search;
        int match;
    } cases[] = {
        {866, "Надежда", "ВЕРА И ЛЮБОВЬ", "надежда", 1},
        {866, "Надежда", "ВЕРА И ЛЮБОВЬ", "?w'*любовь'", 1},
        {866, "Надежда", "ВЕРА И ЛЮБОВЬ", "?f0\"вера и\"", 1},
        {866, "Надежда", "ВЕРА И ЛЮБОВЬ", "?r^НАД[е]ж", 1},
        {866, "Надежда", "ВЕРА И ЛЮБОВЬ", "=надежда", 0},
        {437, "Ünicode", "GRÜßE", "ünicode & grüße", 1},
        {437, "Ünicode", "GRÜßE", "?rgrü.e", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " on " + std::to_string(c.page));
        // The page has to be set before any text is converted, since the conversion asks for the
        // codes of the current screen page.
        ASSERT_TRUE(platform::set_screen_codepage(c.page));
        // The screen's bytes of a UTF-8 text (2-byte characters and ASCII).
        const auto local = [](std::string_view utf8) {
            std::string out;
            for (std::size_t i = 0; i < utf8.size(); ++i) {
                auto ch = static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
                // Joins the five low bits of the first byte with the six of the second: D0 9D
                // becomes 0x400 | 0x1D = 0x41D, the letter "Н". The extra step of i consumes the
                // second byte.
                if (ch >= 0x80)
                    ch = (ch & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
                const int b = platform::unicode_to_screen(ch);
                // A negative result means that the page has no such character, in which case the
                // row would not test what it shows.
                EXPECT_GE(b, 0) << utf8;
                out += static_cast<char>(b);
            }
            return out;
        };
        MessageRecord msg;
        Fill(msg);
        CopyField(msg.subject, local(c.header));
        AppendLineRecord(msg.lines, local(c.line).c_str());
        vireon_search_manager m;
        m.parse_spec(local(c.search), kSearchHeaderAndText);
        EXPECT_EQ(m.match_msg(msg, 0, 1), c.match);
    }
    // The page is global, so the tests that follow get 437 back.
    platform::set_screen_codepage(437);
}

// What is returned is the text left after the options. "?f12abc" gives up both digits of the
// degree, while a blank or a "'" ends the run and stays in the rest: "^'^<" leaves "'^<".
TEST(SearchOptions, TheRunEndsAtTheFirstOtherCharacter) {
    const struct {
        const char* text;
        const char* rest;
    } cases[] = {
        {"#x", "x"},     {"?", ""},      {"?f12abc", "abc"}, {"^<^", ""},
        {"^'^<", "'^<"}, {" <x", " <x"}, {"?f", ""},
    };
    for (const auto& c : cases) {
        search_item t;
        EXPECT_EQ(parse_search_options(t, c.text), c.rest) << c.text;
    }
    search_item t;
    // The number is far too large for an int, and the check makes sure that it does not end up
    // negative or zero.
    parse_search_options(t, "?f99999999999x");  // a huge degree stays bounded
    EXPECT_GT(t.fuzzy_degree, 0);
}

}  // namespace

namespace {

// Windows, menus and stuffed keys are global, so they are cleared before and after each test. The
// old windows are closed before the screen is replaced.
class SearchDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        menu_free_all();
    }
    void TearDown() override {
        kbd_clear_stuffed();
        menu_free_all();
        win_close_all();
    }
};

TEST_F(SearchDialogTest, PickListsFillTheSettingsButNotTheOptions) {
    constexpr vkey kEsc = 0x011B;
    const struct {
        int id;
        const char* start;
        vkey key;
        const char* after;
        // True for the two fields without a pick list, where the key must still be waiting
        // afterwards. For field 2 the list takes the key but leaves the text as it was, as Esc
        // does for field 100.
        bool key_left;  // no list: the key is not read
    } cases[] = {
        {100, "Forward", 'b', "Backward", false},
        {101, "New", 'u', "Unread", false},
        {102, "Read", 'd', "Delete", false},
        {103, "Current", 't', "Tagged", false},
        {1, "1,2", 'o', "or", false},
        {4, "2,2", 'a', "and", false},
        {2, "1,3", 'r', "1,3", false},
        {100, "Forward", kEsc, "Forward", false},
        {0, "1,1", 'x', "1,1", true},
        {104, "C:\\X", 'x', "C:\\X", true},
    };
    for (const auto& c : cases) {
        vwindow window;
        ASSERT_EQ(window.open(1, 1, 20, 77, 0, 0x19, 0x17), WERR_NONE);
        search_mgr_form form(window);
        form.setup(0x17, 0x1F, 0x1E, 176, 1);
        // The field is given the address of this string, so the string has to live as long as the
        // form is used.
        vstring text(c.start);
        form.add_field(c.id, 2, 1, 20, &text, 60, kCaseNone, kFieldEntered);
        form.show_fields();
        // validate works on the current field, so the form has to be moved there first.
        form.goto_field(c.id);
        // The cases that leave their key unread would otherwise pass it on to the next list.
        kbd_clear_stuffed();
        kbd_stuff_key(c.key);
        // The field is accepted in all these cases, including the one where the list is left with
        // Esc.
        EXPECT_EQ(form.validate(), 1) << c.id;
        EXPECT_EQ(form.current->text, c.after) << c.id;
        EXPECT_EQ(kbd_has_stuffed(), c.key_left) << c.id;
    }
}

TEST_F(SearchDialogTest, TheDialogClosesWithNothingSearched) {
    const int before = win_active_handle();
    // Into the Direction field, its list, Backward; then Esc ends the dialog.
    for (vkey k : {vkey(0x7500), vkey(0x0F00), vkey(0x0F00), vkey(0x0F00), vkey(0x0F00),
                   vkey(0x0F00), vkey(0x1C0D), vkey('b'), vkey(0x011B)})
        kbd_stuff_key(k);
    ReadSearchManager();
    // An empty queue shows that the dialog took the whole sequence, up to the final Esc. The
    // unchanged active window shows that it closed what it had opened.
    EXPECT_FALSE(kbd_has_stuffed());
    EXPECT_EQ(win_active_handle(), before);
}

}  // namespace
