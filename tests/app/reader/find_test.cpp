/*
 * Searches small stored areas with typed expressions and checks where each search stops and what
 * it leaves behind. FindString walks from the current area's lastread_index to the next match: a
 * hit moves the index and the message record there, while a miss or Esc leaves the index where it
 * began. Tests therefore set the position with At before a search and read it with Pos afterwards.
 * The last two go through the prompting commands and the body view that colours the found line.
 */
#include "app/reader/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/marks.h"
#include "app/reader/reader.h"
#include "app/reader/search.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "support/stored_msgs.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"

namespace {

class FindTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        reader.msg = &msg_;
        // The expected positions rest on this order: "needle" is in the body of 1, 4 and 5 and in
        // the subject of 3, while "hay" is in 2, 3, 5 and 6. Adding or rewording a message shifts
        // them.
        MakeStoredArea(root_ / "FIND", next_id_++,
                       {
                           {"Alice", "first", "a needle here"},
                           {"Bob", "second", "hay only"},
                           {"Carol", "needle in subject", "hay"},
                           {"Flamer", "flame war", "needle again"},
                           {"Dave", "fifth", "more hay\rthe needle\rend"},
                           {"Eve", "sixth", "hay"},
                       });
    }
    void At(std::uint32_t pos) {
        CurrentArea->driver().lastread_index = pos;
        LoadMsgHeader(*CurrentArea, msg_, CurrentArea->msgno_list.at(pos));
    }
    static std::uint32_t Pos() { return CurrentArea->driver().lastread_index; }
    static bool Raised(std::uint16_t id) {
        return std::find(events.begin(), events.end(), id) != events.end();
    }
    // Each row ends in a newline, so on an 80-column screen the cell at row r, column c has index
    // r * 81 + c, which the body view test divides back. Only the character byte is kept.
    std::string Screen() const {
        std::string s;
        for (int r = 0; r < platform::screen_rows(); ++r) {
            for (int c = 0; c < platform::screen_cols(); ++c)
                s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
            s += '\n';
        }
        return s;
    }

    MessageRecord msg_;
};

TEST_F(FindTest, EachFindMovesToTheNextHitAndStopsAtTheEnd) {
    // Mode 7 leaves the body out: from 3, mode 15 stops at 4 on its text, while mode 7 finds
    // nothing. A leading "-" walks backwards, and "!" wants a message without the term, so from 2
    // it passes 3, whose body is "hay", and stops at 4. Terms joined by "&" may lie in different
    // fields, as the subject and body of 3 show.
    const struct {
        const char* text;
        int mode;
        std::uint32_t from;
        int found;
        std::uint32_t pos;
    } cases[] = {
        {"needle", 15, 1, 1, 3},  // the message it starts on never counts
        {"needle", 15, 3, 1, 4},
        {"needle", 15, 5, 0, 5},  // none after: back where it started
        {"needle", 7, 1, 1, 3},
        {"needle", 7, 3, 0, 3},
        {"-needle", 15, 5, 1, 4},
        {"-needle", 15, 3, 1, 1},
        {"-needle", 15, 1, 0, 1},
        {"!hay", 15, 2, 1, 4},
        {"bob | eve", 7, 2, 1, 6},
        {"", 15, 1, 0, 1},
        // Terms joined by "and" and "or", a wildcard, a pattern holding a blank.
        {"needle & hay", 15, 1, 1, 3},
        {"zzz | hay", 15, 1, 1, 2},
        {"?w*ne?dle*", 15, 1, 1, 3},
        {"\"the needle\"", 15, 1, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
        At(c.from);
        events.clear();
        EXPECT_EQ(FindString(msg_, c.text, c.mode), c.found);
        EXPECT_EQ(Pos(), c.pos);
        if (c.found) {
            EXPECT_EQ(msg_.msgno, CurrentArea->msgno_list.at(c.pos));
            EXPECT_TRUE(Raised(SoundEv::SearchSuccess));
        } else {
            EXPECT_TRUE(Raised(SoundEv::SearchFailed));
            EXPECT_TRUE(Raised(SoundEv::WaitSound));  // before the notice
        }
        EXPECT_EQ(ScreenState.progress_window, -1);
        EXPECT_EQ(ScreenState.info_window, -1);
    }
}

TEST_F(FindTest, HitsAreMarkedOnTheFoundMessage) {
    At(4);
    ASSERT_EQ(FindString(msg_, "needle | more", 15), 1);
    EXPECT_EQ(Pos(), 5u);
    // The match is in the body alone, and 8 is the bit that mode 15 has and mode 7 lacks.
    EXPECT_EQ(msg_.search_hits, 8u);
    std::string flagged;
    for (const LineRecord* l = msg_.lines; l; l = l->next)
        if (l->flags & LINE_SEARCHHIT) flagged += std::string(l->text) + "|";
    EXPECT_EQ(flagged, "more hay|the needle|");  // the full run marks every term's hits
}

// The stored text is looked at before the lines are made: a hit that only the
// line model makes (a decoding, a translated escape) is still found, and
// marked on its line.
TEST_F(FindTest, AHitTheLineModelMakesIsFound) {
    // In quoted-printable, =65 is "e", so the stored text of message 2 does not contain "needle"
    // until it is decoded. The literal is split after "\x01" because the C of "Content" is a hex
    // digit and would be read into the escape.
    MakeStoredArea(root_ / "MADE", next_id_++,
                   {
                       {"Alice", "start", "nothing"},
                       {"Bob", "encoded",
                        "\x01"
                        "Content-Transfer-Encoding: quoted-printable\rne=65dle"},
                       {"Carol", "plain", "a needle"},
                   });
    At(1);
    ASSERT_EQ(FindString(msg_, "needle", 15), 1);
    EXPECT_EQ(Pos(), 2u);
    std::string flagged;
    for (const LineRecord* l = msg_.lines; l; l = l->next)
        if (l->flags & LINE_SEARCHHIT) flagged += std::string(l->text) + "|";
    EXPECT_EQ(flagged, "needle|");
    EXPECT_EQ(FindString(msg_, "needle", 15), 1);
    EXPECT_EQ(Pos(), 3u);
    CurrentArea->marks.reset();
    CurrentArea->driver().lastread_index = 1;
    EXPECT_EQ(MarkMatching(*CurrentArea, "needle", 15), 2u);
    EXPECT_EQ(FindString(msg_, "!nothing", 15), 1);  // an inverted search skips nothing
    EXPECT_EQ(Pos(), 2u);
}

// The progress is drawn when the search starts and then only as the clock
// moves on: with the clock standing still it shows the first message.
TEST_F(FindTest, TheProgressFollowsTheClockNotEachMessage) {
    platform::use_manual_clock({1000000, 0});
    At(1);
    EXPECT_EQ(FindString(msg_, "needle", 15), 1);
    EXPECT_EQ(Pos(), 3u);
    EXPECT_EQ(ScreenState.status_text, "Reading Msg 1 of 6");
    // The clock is shared by the whole process, so later tests would otherwise run with it
    // standing still. EXPECT goes on after a failure, so this line is still reached.
    platform::use_real_clock();
}

TEST_F(FindTest, KeysDuringTheSearch) {
    // Another key is swallowed and the search goes on.
    At(1);
    // Queued before the search starts, the key is waiting when the search looks at the keyboard.
    kbd_stuff_key(static_cast<vkey>('x'));
    EXPECT_EQ(FindString(msg_, "needle", 15), 1);
    EXPECT_EQ(Pos(), 3u);
    EXPECT_FALSE(kbd_has_stuffed());
    // Esc stops it where it started, without the end notice.
    At(1);
    events.clear();
    kbd_stuff_key(kEsc);
    EXPECT_EQ(FindString(msg_, "needle", 15), 0);
    EXPECT_EQ(Pos(), 1u);
    EXPECT_TRUE(Raised(SoundEv::SearchFailed));
    EXPECT_FALSE(Raised(SoundEv::WaitSound));
}

TEST_F(FindTest, MessagesTheReaderWouldSkipAreNotFound) {
    // Message 4 alone has such a subject: from 3, TWIT_SKIP passes over it to 5, while TWIT_BLANK
    // still lets it be found.
    rec_.reader.twit_subjects = {"flame"};
    for (int mode : {TWIT_SKIP, TWIT_BLANK}) {
        CurrentArea->settings->twit_action = mode;
        At(3);
        EXPECT_EQ(FindString(msg_, "needle", 15), 1);
        EXPECT_EQ(Pos(), mode == TWIT_SKIP ? 5u : 4u) << mode;
    }
}

// Each row starts where the one before it stopped. ReadFindHeader stays on 4 because neither 5 nor
// 6 has "needle" in a header field, and Esc changes neither the position nor the stored text.
TEST_F(FindTest, TheCommandAsksOffersTheTextAgainAndShowsTheHit) {
    const struct {
        void (*command)();
        const char* typed;
        std::uint32_t pos;
        int redisplay;
    } cases[] = {
        {ReadFindAll, "needle\r", 3, 1},
        {ReadFindAll, "\r", 4, 1},  // the last text, offered again
        {ReadFindHeader, "\r", 4, 0},
        {ReadFindAll, "\x1b", 4, 0},
    };
    At(1);
    for (const auto& c : cases) {
        platform::term_in_reset();
        kbd_clear_stuffed();
        platform::term_in_inject(c.typed);
        // Preset to the opposite of the expected value, so the check passes only if the command
        // writes the flag itself.
        reader.redisplay = 1 - c.redisplay;
        c.command();
        EXPECT_EQ(Pos(), c.pos) << c.typed;
        EXPECT_EQ(reader.redisplay, c.redisplay) << c.typed;
        EXPECT_EQ(CurrentArea->settings->search_text, "needle");
        if (c.redisplay) {
            EXPECT_EQ(msg_.msgno, CurrentArea->msgno_list.at(c.pos));
        }
    }
}

TEST_F(FindTest, TheBodyViewShowsTheFoundLineHighlighted) {
    At(4);
    ASSERT_EQ(FindString(msg_, "needle", 15), 1);
    body_view.row = 6;
    body_view.col = 0;
    body_view.width = 80;
    body_view.height = 18;
    body_view.box_type = 5;
    body_view.window_colour = 0x07;
    body_view.highlight_colour = 0x0E;
    body_view.open();
    body_view.use(CurrentArea, &msg_, 0);
    body_view.paint();
    const std::string screen = Screen();
    const std::size_t at = screen.find("the needle");
    ASSERT_NE(at, std::string::npos) << screen;
    const int row = static_cast<int>(at / 81), col = static_cast<int>(at % 81);
    EXPECT_EQ(vid_read_cell(row, col) >> 8 & 0xFF, 0x0E);
    // A line of the same message without a hit keeps the plain colour, so the highlight goes by
    // line, not by message.
    const std::size_t other = screen.find("more hay");
    ASSERT_NE(other, std::string::npos);
    EXPECT_EQ(vid_read_cell(static_cast<int>(other / 81), static_cast<int>(other % 81)) >> 8 & 0xFF,
              0x07);
    body_view.close();
}

}  // namespace
