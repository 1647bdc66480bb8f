/*
 * Checks how the reader marks messages, through the mark menu and by calling the range, thread and
 * search functions directly. The fixtures build an area of stored messages, put the reader on a
 * position and compare the resulting marks as a string of positions. Marks and bookmarks hold
 * message numbers while the tables speak of positions, so helpers translate through msgno_list.
 * Menu answers are stuffed as keys before the command runs.
 */
#include "app/reader/marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/reader/reader.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/sound_events.h"
#include "msgbase/message.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "support/stored_msgs.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace fs = std::filesystem;

namespace {

class MarksTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        menu_free_all();
        ResetQuestionMenus();
        reader.msg = &msg_;
    }
    void TearDown() override {
        menu_free_all();
        ReaderEnvTest::TearDown();
    }

    // Some callers ignore the returned pointer and go on through CurrentArea, so MakeStoredArea
    // has to leave the new area current.
    Area* MakeArea(const std::vector<StoredMsg>& msgs) {
        return MakeStoredArea(root_ / "MARKS", next_id_++, msgs);
    }
    // n plain messages.
    Area* MakePlainArea(int n) {
        std::vector<StoredMsg> msgs(static_cast<std::size_t>(n), {"Some Body", "test", "Hello"});
        return MakeArea(msgs);
    }
    // MarkMatching gets only the area and so starts from lastread_index, while MarkReplyThread is
    // handed msg_; setting both keeps them on the same message.
    void At(std::uint32_t pos) {
        CurrentArea->driver().lastread_index = pos;
        LoadMsgHeader(*CurrentArea, msg_, CurrentArea->msgno_list.at(pos));
    }
    // The marks as positions, e.g. "1 3 4".
    static std::string Marks() {
        std::string s;
        for (std::uint32_t n : CurrentArea->marks.numbers()) {
            if (!s.empty()) s += ' ';
            s += std::to_string(CurrentArea->msgno_list.position_of(n));
        }
        return s;
    }
    // Replaces the marks rather than adding to them, so an empty list clears them.
    static void MarkPositions(std::initializer_list<std::uint32_t> positions) {
        CurrentArea->marks.reset();
        for (std::uint32_t p : positions) CurrentArea->marks.insert(CurrentArea->msgno_list.at(p));
    }

    MessageRecord msg_;
};

// 'n' and 'o' leave out the current message: from 4 of 10 they mark 5 to 10 and 1 to 3. 'm'
// includes both ends in either direction, so bookmark 7 and current 9 give 7 8 9 beside the
// earlier mark 1. 'g' inverts 2 5 into the other eight but leaves an empty set empty.
TEST_F(MarksTest, MenuAnswersMarkTheirMessages) {
    Area* a = MakePlainArea(10);
    const struct {
        char key;
        std::uint32_t current, bookmark;
        std::vector<std::uint32_t> before;
        const char* after;
    } cases[] = {
        {'n', 4, 0, {}, "5 6 7 8 9 10"},
        {'n', 10, 0, {2}, "2"},  // nothing after the last
        {'o', 4, 0, {7}, "1 2 3 7"},
        {'o', 1, 0, {}, ""},  // nothing before the first
        {'m', 4, 10, {}, "4 5 6 7 8 9 10"},
        {'m', 9, 7, {1, 8}, "1 7 8 9"},
        {'a', 3, 0, {5}, "1 2 3 4 5 6 7 8 9 10"},
        {'u', 3, 0, {2, 5}, ""},
        {'g', 3, 0, {2, 5}, "1 3 4 6 7 8 9 10"},
        {'g', 3, 0, {}, ""},
        {'q', 3, 0, {2}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + " at " + std::to_string(c.current));
        MarkPositions({});
        for (std::uint32_t p : c.before) a->marks.insert(a->msgno_list.at(p));
        a->bookmark = a->msgno_list.at(c.bookmark);
        At(c.current);
        // A key left over from the previous row would otherwise answer the menu first.
        kbd_clear_stuffed();
        kbd_stuff_key(static_cast<vkey>(c.key));
        ReadMarkMsgs();
        EXPECT_EQ(Marks(), c.after);
        EXPECT_EQ(a->driver().lastread_index, c.current);
        EXPECT_EQ(reader.redisplay, 1);
    }
}

TEST_F(MarksTest, ARangeNeedsTheBookmarkedMessageInTheArea) {
    Area* a = MakePlainArea(4);
    At(2);
    // These are message numbers, not positions, and neither belongs to one of the area's four
    // messages.
    for (std::uint32_t bookmark : {0u, 99u}) {
        a->bookmark = bookmark;
        beeps = 0;
        MarkMsgRange(*a);
        EXPECT_EQ(Marks(), "");
        EXPECT_EQ(beeps, 1);
    }
}

TEST_F(MarksTest, MarkedReadingEndsWhenTheMarksGo) {
    Area* a = MakePlainArea(5);
    const struct {
        char key;
        std::vector<std::uint32_t> before;
        int reading_after;
    } cases[] = {
        {'u', {2, 4}, 0},
        {'g', {1, 2, 3, 4, 5}, 0},  // every message was marked: none is now
        {'g', {2}, 0},              // inverted marks are not what was being read
        {'n', {2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        MarkPositions({});
        for (std::uint32_t p : c.before) a->marks.insert(a->msgno_list.at(p));
        At(2);
        // Set again because a row that ends marked reading leaves it at 0. With only 2 marked, 'g'
        // turns the marks into 1 3 4 5, yet the mode still ends.
        reader.marked_read = 1;
        kbd_clear_stuffed();
        kbd_stuff_key(static_cast<vkey>(c.key));
        DispatchReaderCommand(ReaderCmd::MarkMsgs);
        EXPECT_EQ(reader.marked_read, c.reading_after);
    }
}

// Thread: 1 <- 2 <- 3 (linked both ways), 4 answers 1 but 1 does not list
// it, 5 stands alone; 6 and 7 answer each other; 8 answers itself; 9 answers
// a message the area does not hold.
class ThreadTest : public MarksTest {
  protected:
    void SetUp() override {
        MarksTest::SetUp();
        // The last two fields are the message answered and the first reply, with 0 for none.
        MakeArea({
            {"A", "root", "r", 0, 2},
            {"B", "re", "r", 1, 3},
            {"C", "re", "r", 2, 0},
            {"D", "re", "r", 1, 0},
            {"E", "alone", "r", 0, 0},
            {"F", "loop", "r", 7, 7},
            {"G", "loop", "r", 6, 6},
            {"H", "self", "r", 8, 8},
            {"I", "lost", "r", 99, 0},
        });
    }
};

// From 4 the walk goes up to 1 and down through 2 and 3. From 1, 2 or 3 it does not find 4, since
// only 4's own link joins them. 6 and 7 point at each other, so the walk must end at a message it
// has already met.
TEST_F(ThreadTest, TheWholeThreadIsMarkedAndLoopsEnd) {
    const struct {
        std::uint32_t current;
        const char* marks;
    } cases[] = {
        {3, "1 2 3"}, {2, "1 2 3"}, {1, "1 2 3"}, {4, "1 2 3 4"}, {5, "5"},
        {6, "6 7"},   {7, "6 7"},   {8, "8"},     {9, "9"},
    };
    for (const auto& c : cases) {
        MarkPositions({});
        At(c.current);
        MarkReplyThread(*CurrentArea, msg_);
        EXPECT_EQ(Marks(), c.marks) << c.current;
    }
    // Through the menu, adding to marks already there.
    MarkPositions({5});
    At(2);
    kbd_stuff_key(static_cast<vkey>('r'));
    ReadMarkMsgs();
    EXPECT_EQ(Marks(), "1 2 3 5");
}

class SearchMarksTest : public MarksTest {
  protected:
    void SetUp() override {
        MarksTest::SetUp();
        MakeArea({
            {"Alice", "gardening", "tomatoes and beans"},
            {"Bob", "cars", "engines"},
            {"Carol", "tomato soup", "recipe"},
            {"Sysop Person", "news", "nothing here"},
            {"Dave", "more cars", "a tomato plant"},
            {"Sysop Person", "again", "bye"},
        });
    }
};

// Mode 15 also looks into the message text and mode 7 does not, so "tomato" finds 1 3 5 or just 3.
// The current message is included; a leading minus searches backwards, so from 3 it gives 3 and 1.
// An exclamation mark selects the messages that do not match, and an empty text marks nothing.
TEST_F(SearchMarksTest, MatchingMarksFromTheCurrentMessageInTheSearchDirection) {
    const struct {
        const char* text;
        int mode;
        std::uint32_t current;
        const char* marks;
    } cases[] = {
        {"tomato", 15, 1, "1 3 5"},
        {"tomato", 7, 1, "3"},
        {"tomato", 15, 2, "3 5"},
        {"-tomato", 15, 3, "1 3"},
        {"-tomato", 15, 1, "1"},
        {"!tomato", 15, 1, "2 4 6"},
        {"cars | alice", 7, 1, "1 2 5"},
        {"<sysop & :again", 7, 1, "6"},
        {"", 15, 1, ""},
    };
    for (const auto& c : cases) {
        MarkPositions({});
        At(c.current);
        MarkMatching(*CurrentArea, c.text, c.mode);
        EXPECT_EQ(Marks(), c.marks) << c.text << " from " << c.current;
    }
}

TEST_F(SearchMarksTest, EscStopsTheSearchAndKeepsWhatItFound) {
    At(1);
    // Other keys are dropped and the search goes on; Esc before position 4.
    for (vkey k : {vkey('x'), vkey('y'), vkey('z'), kEsc}) kbd_stuff_key(k);
    // One stuffed key is used up per message, so x, y and z go with 1 to 3. Without Esc the marks
    // would also take in 4, 5 and 6. The return value counts the two found, and the failure sound
    // comes in spite of them.
    EXPECT_EQ(MarkMatching(*CurrentArea, "tomato | sysop", 15), 2u);
    EXPECT_EQ(Marks(), "1 3");
    EXPECT_FALSE(kbd_has_stuffed());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), SoundEv::SearchFailed);
}

TEST_F(SearchMarksTest, PersonalMailAndTypedTexts) {
    CurrentArea->settings->user_name = "Sysop Person";
    At(1);
    kbd_stuff_key(static_cast<vkey>('y'));
    ReadMarkMsgs();
    EXPECT_EQ(Marks(), "4 6");

    // A name searched as a phrase: the same words elsewhere do not count.
    MarkPositions({});
    CurrentArea->settings->user_name = "Person Sysop";
    kbd_stuff_key(static_cast<vkey>('y'));
    ReadMarkMsgs();
    EXPECT_EQ(Marks(), "");

    // Typed texts: header only, then header and text; the text is offered again.
    const struct {
        char key;
        const char* typed;
        const char* marks;
    } cases[] = {
        {'h', "tomato\r", "3"},
        {'t', "\r", "1 3 5"},
        {'t', "\x1b", ""},
    };
    // The order of the rows matters: the bare Enter in the second one accepts the "tomato" typed
    // in the first. The menu key is stuffed, while the search text comes from the terminal input.
    for (const auto& c : cases) {
        MarkPositions({});
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_stuff_key(static_cast<vkey>(c.key));
        platform::term_in_inject(c.typed);
        ReadMarkMsgs();
        EXPECT_EQ(Marks(), c.marks) << c.key;
    }
}

}  // namespace
