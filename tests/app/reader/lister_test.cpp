/*
 * Runs the message list on injected keys and checks the message it returns, the marks and bookmark
 * it leaves, and the text it draws. The picture has to be taken while the list is running, so
 * tests send a Backspace that finds no bookmark: the resulting beep calls a hook that stores all
 * screen rows. When the injected keys run out, the list ends as it does on Esc and returns 0.
 * Column widths, date choice and date text are also checked directly, without a running list.
 */
#include "app/reader/lister.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "app/ui/screen.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/reader_env.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

std::string ListerScreenRow(int r) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
    return s;
}

std::vector<std::string> ListerScreenRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < platform::screen_rows(); ++r) rows.push_back(ListerScreenRow(r));
    return rows;
}

// Keys as a terminal sends them.
constexpr const char* kDownSeq = "\x1b[B";
constexpr const char* kEndSeq = "\x1b[F";
constexpr const char* kProbe = "\x08";  // Backspace: goto bookmark, which beeps without one

// What the video layer does on its own when the size changes.
void KitResizeHandler(int, int) {
    vid_update_info();
    win_follow_resize(false);
}

// With written left at 0 the message has no date, which ListerDateText shows as "n/a".
struct MsgSpec {
    const char* from;
    const char* to;
    const char* subject;
    std::uint32_t written = 0;
};

class ListerTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        OpenStatusWindow();
        reader.msg = &msg_;
        screens.clear();
        // The lambda captures nothing, so what it uses has to be static. The rows are stored
        // before on_probe runs, so on_probe sees the count with the present picture included and
        // may change the screen without spoiling it.
        reader_services.error_beep = [] {
            ++beeps;
            screens.push_back(ListerScreenRows());
            if (on_probe) on_probe();
        };
        on_probe = nullptr;
    }
    void TearDown() override {
        on_probe = nullptr;
        // The global reader must not keep a pointer to msg_, which is destroyed with the fixture.
        reader.msg = nullptr;
        ResetMsg(msg_);
        ReaderEnvTest::TearDown();
    }

    // A *.MSG area holding the messages, open and current.
    Area* MakeArea(const std::vector<MsgSpec>& msgs) {
        const fs::path dir = root_ / "list";
        fs::create_directories(dir);
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("LIST", "List area", (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        Area* p = a.get();
        // The list takes ownership here; p was fetched before the move and stays usable until
        // Areas is cleared.
        Areas.Append(std::move(a));
        p->Open();
        for (const MsgSpec& s : msgs) {
            MessageRecord m;
            CopyField(m.from, s.from);
            CopyField(m.to, s.to);
            CopyField(m.subject, s.subject);
            m.written = s.written;
            const char text[] = "Hello\r";
            // sizeof text counts the closing NUL, so 7 bytes are stored for the 6 characters.
            std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
            p->NewMsgno(m);
            p->driver().save_msg(SAVE_NEW, m);
        }
        SetCurrentArea(Areas, Areas.count() - 1);
        CurrentArea = p;
        if (p->settings) {
            // The column positions expected by the tests assume these values; a test that wants a
            // date or a wide subject changes them after this.
            p->settings->list_date_column = 0;
            p->settings->list_wide_subject = 0;
            p->settings->list_show_header = 0;
            p->settings->list_headers_only = 1;
        }
        return p;
    }
    static std::vector<MsgSpec> Three() {
        return {{"Alice", "Bob", "First"}, {"Carol", "Dave", "Second"}, {"Erin", "Frank", "Third"}};
    }
    std::uint32_t Run(const std::string& keys, std::uint32_t start_msgno = 1) {
        platform::term_in_inject(keys);
        msg_.msgno = start_msgno;
        return MsgBrowser(msg_);
    }

    static inline std::vector<std::vector<std::string>> screens;
    static inline void (*on_probe)() = nullptr;
    MessageRecord msg_;
};

// Sender and addressee each get a third of the columns beyond 80, rounded down, and the subject
// takes the rest: 132 leaves 52, so 17, 17 and 18 are added to 22, 22 and 24. A date takes ten
// columns from the three together (68 becomes 58), and below 80 the widths stop shrinking.
TEST(ListerLayout, ColumnWidthsShareTheColumnsBeyond80) {
    const struct {
        int cols;
        bool date;
        ListerColumns want;
    } cases[] = {
        {80, false, {22, 22, 24}}, {80, true, {19, 19, 20}},  {132, false, {39, 39, 42}},
        {100, true, {25, 25, 28}}, {60, false, {22, 22, 24}},
    };
    for (const auto& c : cases) {
        const ListerColumns got = ListerColumnWidths(c.cols, c.date);
        EXPECT_EQ(got.from, c.want.from) << c.cols << " " << c.date;
        EXPECT_EQ(got.to, c.want.to) << c.cols << " " << c.date;
        EXPECT_EQ(got.subject, c.want.subject) << c.cols << " " << c.date;
    }
}

// A configured date that the format does not offer falls back to 1, while 0, no date column, stays
// 0.
TEST(ListerLayout, DateColumnFollowsWhatTheBaseStores) {
    const struct {
        std::uint32_t format;
        int configured, want;
    } cases[] = {
        {kFmtHudson, 3, 1}, {kFmtHudson, 2, 1}, {kFmtVire, 2, 1},   {kFmtPcb, 3, 1},
        {kFmtFts1, 3, 1},   {kFmtFts1, 2, 2},   {kFmtEzycom, 3, 1}, {kFmtEzycom, 2, 2},
        {kFmtJam, 3, 3},    {kFmtSquish, 2, 2}, {kFmtHudson, 0, 0},
    };
    for (const auto& c : cases) {
        auto a = AreaList::NewArea(c.format);
        AreaSettings s;
        s.list_date_column = c.configured;
        a->settings = &s;
        EXPECT_EQ(ListerDateColumn(*a), c.want) << c.format << " " << c.configured;
        EXPECT_EQ(s.list_date_column, c.want) << "the area keeps the choice";
        // The area only borrows s, which is declared after it and so destroyed first; the pointer
        // must be gone by then.
        a->settings = nullptr;
    }
}

TEST(ListerLayout, DateTextIsTenCharacters) {
    EXPECT_EQ(ListerDateText(0), "n/a       ");
    // 2024-03-05 12:00:00
    EXPECT_EQ(ListerDateText(1709640000), "05 Mar 24 ");
}

TEST_F(ListerTest, FewMessagesShowABorderLineUnderTheLastAndBlankRowsBelow) {
    MakeArea(Three());
    EXPECT_EQ(Run(kProbe), 0u);
    ASSERT_EQ(screens.size(), 1u);
    const auto& s = screens[0];
    // Titles in the top border: Msg at 3, From at 8, To at 31, Subj at 54.
    EXPECT_EQ(s[1].substr(3, 3), "Msg");
    EXPECT_EQ(s[1].substr(8, 4), "From");
    EXPECT_EQ(s[1].substr(31, 2), "To");
    EXPECT_EQ(s[1].substr(54, 4), "Subj");
    char want[128];
    // The widths add up to the 78 columns inside the frame: 5 + 2 + 22 + 1 + 22 + 1 + 24 + 1. They
    // also give the title positions, as "To" is at 8 + 22 + 1 = 31.
    std::snprintf(want, sizeof want, "%-5.5s  %-22.22s %-22.22s %-24.24s ", "    2", "Carol",
                  "Dave", "Second");
    EXPECT_EQ(s[3].substr(1, 78), want);
    EXPECT_EQ(s[2].substr(1, 11), "    1  Alic");
    EXPECT_EQ(s[4].substr(1, 10), "    3  Eri");
    // Below the last entry a line of the frame's horizontal character, then blanks.
    const unsigned char h = static_cast<unsigned char>(s[1][2]);
    EXPECT_EQ(s[5].substr(1, 78), std::string(78, static_cast<char>(h)));
    EXPECT_EQ(s[6].substr(1, 78), std::string(78, ' '));
    EXPECT_EQ(s[22].substr(1, 78), std::string(78, ' '));
    // The status line counts from the bar.
    EXPECT_NE(s[24].find("Lister - Msg 1 of 3 (2 left)"), std::string::npos) << s[24];
}

TEST_F(ListerTest, KeysOfTheList) {
    const struct {
        const char* name;
        std::string keys;
        std::uint32_t result;
        std::vector<std::uint32_t> marks;
    } cases[] = {
        {"Enter picks the message under the bar", std::string(kDownSeq) + "\r", 2, {}},
        {"Esc leaves without a choice", std::string(kDownSeq), 0, {}},
        {"Space marks and moves down", " \r", 2, {1}},
        {"Space on the last message leaves the bar there", std::string(kEndSeq) + " \r", 3, {3}},
        {"Space twice unmarks", " " + std::string("\x1b[A") + " \r", 2, {}},
    };
    for (const auto& c : cases) {
        Area* a = MakeArea(Three());
        EXPECT_EQ(Run(c.keys), c.result) << c.name;
        std::vector<std::uint32_t> marks;
        for (std::uint32_t n : a->marks.numbers()) marks.push_back(a->msgno_list.position_of(n));
        EXPECT_EQ(marks, c.marks) << c.name << " (positions)";
        // Every case reuses the same directory, so the files must go or the next area would also
        // hold the old messages. CurrentArea is cleared because its area is destroyed with the
        // list.
        a->Close();
        Areas.Clear();
        CurrentArea = nullptr;
        fs::remove_all(root_ / "list");
    }
}

TEST_F(ListerTest, EscRestoresTheBookmarkTabMoved) {
    Area* a = MakeArea(Three());
    const std::uint32_t first = a->msgno_list.at(1), second = a->msgno_list.at(2);
    a->bookmark = first;
    // Down, Tab: the bookmark moves to the second message, then Esc.
    EXPECT_EQ(Run(std::string(kDownSeq) + "\t"), 0u);
    EXPECT_EQ(a->bookmark, first) << "Esc gives back the bookmark of the start";

    EXPECT_EQ(Run(std::string(kDownSeq) + "\t\r"), 2u);
    EXPECT_EQ(a->bookmark, second) << "a choice keeps the new bookmark";
    // Tab on the bookmarked message clears it.
    EXPECT_EQ(Run(std::string(kDownSeq) + "\t\r"), 2u);
    EXPECT_EQ(a->bookmark, 0u);
}

// With a bookmark set, the key that serves elsewhere as the probe makes no beep.
TEST_F(ListerTest, GotoBookmarkSwapsBarAndBookmark) {
    Area* a = MakeArea(Three());
    a->bookmark = a->msgno_list.at(3);
    // Backspace: the bar goes to the third message, the bookmark to the first.
    EXPECT_EQ(Run("\x08\r"), 3u);
    EXPECT_EQ(a->bookmark, a->msgno_list.at(1));
    EXPECT_EQ(beeps, 0);
}

TEST_F(ListerTest, AReaderKeyEndsTheListOnTheMessageForTheReader) {
    MakeArea(Three());
    // Alt-R is the reader's reply key: the list ends on message 2 and the
    // reply command waits for the reader.
    EXPECT_EQ(Run(std::string(kDownSeq) + "\x1br"), 2u);
    ASSERT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(kbd_get_key(0), ReaderCmd::Reply);
    kbd_clear_stuffed();

    // The area picker's key leaves without a choice.
    EXPECT_EQ(Run(std::string(kDownSeq) + "\x1b"
                                          "a"),
              0u);
    ASSERT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(kbd_get_key(0), ReaderCmd::NewArea);
    kbd_clear_stuffed();
}

TEST_F(ListerTest, ReadMsgListMakesThePickedMessageCurrent) {
    Area* a = MakeArea(Three());
    a->driver().lastread_index = 1;
    platform::term_in_inject(std::string(kEndSeq) + "\r");
    ReadMsgList();
    EXPECT_EQ(a->driver().lastread_index, 3u);
    platform::term_in_inject(kDownSeq);  // then Esc: the position stays
    ReadMsgList();
    EXPECT_EQ(a->driver().lastread_index, 3u);
}

TEST_F(ListerTest, HiddenAddresseeGivesItsColumnToTheSubject) {
    Area* a =
        MakeArea({{"Alice", "Bob", "A subject long enough to run past the addressee column"}});
    a->settings->list_wide_subject = 1;
    Run(kProbe);
    ASSERT_EQ(screens.size(), 1u);
    const std::string line = screens[0][2].substr(1, 78);
    char want[128];
    // The subject gains the addressee's 22 columns and the blank between them: 22 + 1 + 24 = 47.
    // The 54-character text is cut there.
    std::snprintf(want, sizeof want, "%-5.5s  %-22.22s %-47.47s ", "    1", "Alice",
                  "A subject long enough to run past the addressee column");
    EXPECT_EQ(line, want);
    EXPECT_EQ(screens[0][1].substr(31, 4), "Subj");
}

TEST_F(ListerTest, DateColumnKeyAddsTheColumnAndItsTitle) {
    Area* a = MakeArea({{"Alice", "Bob", "Dated", 1709640000}});
    // Ctrl-D: written dates.
    Run(std::string("\x04") + kProbe);
    ASSERT_EQ(screens.size(), 1u);
    // With the date shown, the columns start at 8, 28, 48 and 69, because the first three are 19,
    // 19 and 20 wide.
    EXPECT_EQ(screens[0][1].substr(69, 7), "Written");
    EXPECT_EQ(screens[0][2].substr(69, 10), "05 Mar 24 ");
    EXPECT_EQ(screens[0][1].substr(28, 2), "To");
    EXPECT_EQ(a->settings->list_date_column, 1);
}

TEST_F(ListerTest, ColumnsFollowAChangeOfTheScreenSize) {
    MakeArea(Three());
    platform::screen_set_resize_handler(ScreenResized);
    // The first probe enlarges the screen while the list is running, so the second one shows the
    // list redrawn at 30 by 120.
    on_probe = [] {
        if (screens.size() == 1) platform::screen_set_device_size(30, 120);
    };
    Run(std::string(kProbe) + kProbe);
    // The old size and handler come back before the ASSERT lines, which leave the test on failure
    // and would hand the large screen to the next one. The poll comes first, so that ScreenResized
    // still handles the change back.
    platform::screen_set_device_size(25, 80);
    platform::screen_poll_resize();
    platform::screen_set_resize_handler(KitResizeHandler);
    ASSERT_EQ(screens.size(), 2u);
    const auto& s = screens[1];
    ASSERT_EQ(s.size(), 30u);
    ASSERT_EQ(s[1].size(), 120u);
    // 40 more columns: sender and addressee 13 more each, the subject 14.
    EXPECT_EQ(s[1].substr(8, 4), "From");
    EXPECT_EQ(s[1].substr(44, 2), "To");
    EXPECT_EQ(s[1].substr(80, 4), "Subj");
    EXPECT_EQ(s[2].substr(1, 11), "    1  Alic");
    EXPECT_EQ(s[3].substr(44, 4), "Dave");
    // The frame reaches the new right edge and ends on the row above the status line.
    EXPECT_NE(s[1][119], ' ');
    EXPECT_NE(s[28][0], ' ');
    EXPECT_NE(s[28][119], ' ');
    EXPECT_EQ(s[28][10], s[1][60]) << "a frame line at the bottom";
    EXPECT_NE(s[28].find("First"), std::string::npos) << "the subject under the bar in the frame";
    // Row 24 held the status line on the 25-row screen, so blanks here show that nothing of the
    // old picture is left.
    for (int r = 24; r < 28; ++r) EXPECT_EQ(s[r].substr(1, 118), std::string(118, ' ')) << r;
}

}  // namespace
