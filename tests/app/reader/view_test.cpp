/*
 * Paints a message header and a message body onto a headless screen of 25 by 80 and compares the
 * resulting cells, characters and colours, with rows worked out by hand. The fixture owns a
 * configuration, one area and one message; a test fills these, opens a view, hands it the area and
 * message with use() and calls paint(). The header takes rows 0 to 5 and the body rows 6 to 23,
 * and the scrolling numbers below follow from those 18 body rows. The globals cfg and CurrentArea
 * point into the fixture while a test runs and get their old values back afterwards.
 */
#include "app/reader/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/run_state.h"
#include "app/text/line_model.h"
#include "platform/pscreen.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr std::uint32_t kWritten = 1773500966;  // 14 Mar 2026 15:09:26
constexpr std::uint32_t kArrived = 1773561600;  // 15 Mar 2026 08:00:00
constexpr char kHline = static_cast<char>(0xC4);

// The low byte of a cell is its character; the colour above it is left to AttrAt. The string has
// one char per column, so an index into it is a screen column, and a comparison with 80 characters
// covers the whole row.
std::string ViewRowText(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}
// A cell of 0x4E41 gives 0x4E, which can be compared directly with an attribute such as
// highlight_colour.
int AttrAt(int row, int col) {
    return vid_read_cell(row, col) >> 8;
}
// Works both ways: a shorter string is filled with blanks, a longer one is cut to n. The echomail
// test needs the cut for a sender address that is wider than its field.
std::string Pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

class ViewTest : public ::testing::Test {
  protected:
    // Windows left open by an earlier test are closed before the screen is replaced under them.
    // The column widths are then fitted to 80, and the row layouts expected below rest on that.
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        saved_cfg_ = cfg;
        cfg = &rec_;
        AdjustReaderWidths(rec_.reader, 80);
        saved_area_ = CurrentArea;
        area_ = AreaList::NewArea(kFmtFts1);
        // The area borrows settings_ through a plain pointer. A test may set it to null to see an
        // area without settings.
        area_->settings = &settings_;
        CurrentArea = area_.get();
    }
    // The views are closed first, while their windows and the configuration they draw with still
    // exist. cfg and CurrentArea point at members of the fixture, so they have to be put back
    // before it is destroyed.
    void TearDown() override {
        header_.close();
        body_.close();
        win_close_all();
        // Members are destroyed in reverse order of declaration, settings_ before area_, so
        // without this line the area would be left with a dangling pointer.
        area_->settings = nullptr;
        CurrentArea = saved_area_;
        cfg = saved_cfg_;
    }

    // Numbers are appended to the area's list and replace nothing, so a second call in one test
    // would extend it. A message's place in this list, counted from 1, is what the header shows as
    // "3 of 4".
    void SetArea(const char* echo, const char* desc, std::uint32_t type, std::uint32_t board,
                 std::vector<std::uint32_t> numbers) {
        area_->set_texts(echo, desc, "");
        area_->cfg().type = type;
        area_->cfg().board = board;
        for (std::uint32_t n : numbers) area_->msgno_list.append(n);
    }
    // Keeps the order a view needs: window, data, drawing. Some tests call this again while the
    // header is still open, so open() has to accept that.
    void PaintHeader() {
        header_.open();
        header_.use(area_.get(), &msg_);
        header_.paint();
    }
    // A message of `count` lines "Line 0" ... with a search hit on line `hit` (-1 none).
    void MakeBody(int count, int hit = -1) {
        ResetMsg(msg_);
        LineRecord* last = nullptr;
        for (int i = 0; i < count; ++i) {
            // Handing the last record back in hangs the new one behind it; null starts a chain,
            // whose first record becomes msg_.lines. The line colour 0x07 differs from the 112 of
            // blank rows, so a colour check can tell the two apart.
            last = AppendLineRecord(last, "Line " + std::to_string(i));
            last->colour = 0x07;
            if (i == hit) last->flags |= LINE_SEARCHHIT;
            if (!msg_.lines) msg_.lines = last;
        }
        // A hit is noted twice, on its line and on the message, and the two have to agree.
        if (hit >= 0) msg_.search_hits = 8;
        // The index describes the chain as it stands, so it is built after the last line has been
        // appended.
        MakeLineIndex(msg_, 1, 1, 1);
    }
    // The value of first is a wish: use() may choose another top line, as it does for a search hit
    // or an empty message.
    void OpenBody(int first = 0) {
        body_.open();
        body_.use(area_.get(), &msg_, first);
        body_.paint();
    }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    Area* saved_area_ = nullptr;
    std::unique_ptr<Area> area_;
    AreaSettings settings_;
    MessageRecord msg_;
    HeaderView header_;
    BodyView body_;
};

// The area holds 10 to 13, so message 12 is the third of four. Links 11 and 13 are in the area, 14
// and 15 are not. With real numbers the four links appear as they are; with positions 11 becomes
// 2, 13 becomes 4 and the other two drop out.
TEST_F(ViewTest, NetmailHeaderRows) {
    SetArea("NETMAIL", "Netmail", kTypeNet, 0, {10, 11, 12, 13});
    settings_.address = ftn_addr(2, 280, 1, 0);
    settings_.domain = "fidonet";
    msg_.msgno = 12;
    msg_.replyto = 11;
    msg_.replies[0] = 13;
    msg_.replies[1] = 15;  // no longer in the area
    msg_.nextreply = 14;
    msg_.attr.word[0] = w0::PVT | w0::LOC;
    CopyField(msg_.from, "Joe Sender");
    msg_.orig = ftn_addr(2, 280, 5, 0);
    CopyField(msg_.to, "Jane Doe");
    msg_.dest = ftn_addr(1, 2, 3, 0);
    msg_.dest_stored = ftn_addr(0, 2, 4, 0);  // routed through 2/4
    CopyField(msg_.subject, "Hello there");
    msg_.written = kWritten;
    msg_.arrived = kArrived;
    const char text[] = "Hi Jane\rBye\r";
    // sizeof counts the terminating NUL, so 13 bytes are copied, while the closing line reports
    // the 12 bytes of the text itself.
    std::memcpy(SetMsgText(msg_, sizeof text), text, sizeof text);
    area_->bookmark = 12;
    area_->marks.insert(12);
    rec_.switches[Sw::ShowRealMsgNo] = 1;
    PaintHeader();

    const std::string r0 = ViewRowText(0);
    EXPECT_EQ(r0[0], kHline);
    EXPECT_EQ(r0[79], kHline);
    EXPECT_EQ(r0.substr(1, 27), " Netmail (2:280/1@fidonet) ");
    EXPECT_EQ(r0[28], kHline);
    // The echo name is set against the right edge: with its blanks it is 9 wide and ends in column
    // 78, which leaves one line character in the corner.
    EXPECT_EQ(r0.substr(69, 10), kHline + std::string(" NETMAIL "));

    const std::string attrs = msg_.attr.make_string();
    std::string r1 = ViewRowText(1);
    EXPECT_EQ(r1.substr(44, attrs.size()), attrs);
    EXPECT_EQ(r1[5], '\x11');  // bookmark
    EXPECT_EQ(r1[7], '\x10');  // marked
    // The marks stand on either side of the colon in column 6, in cells that are blank otherwise.
    // Once checked they are blanked, so that the left 44 columns can be compared as one text; the
    // attributes start right behind it.
    r1[5] = r1[7] = ' ';
    EXPECT_EQ(r1.substr(0, 44), Pad(" Msg  : #12 [4] -11 +13 15 *14", 44));

    // The fields add up to the full row: 8 columns for the label, 36 for the name, 16 for the
    // address and 20 for the date. Row 2 carries the time of writing, row 3 the time of arrival.
    EXPECT_EQ(ViewRowText(2), " From : " + Pad("Joe Sender", 36) + Pad("2:280/5", 16) +
                                  Pad("14 Mar 26  15:09:26", 20));
    EXPECT_EQ(ViewRowText(3), " To   : " + Pad("Jane Doe", 36) + Pad("1:2/3 via 2/4", 16) +
                                  Pad("15 Mar 26  08:00:00", 20));
    EXPECT_EQ(ViewRowText(4), Pad(" Subj : Hello there", 80));
    // The closing line carries the text size in bytes.
    EXPECT_EQ(ViewRowText(5), kHline + std::string("12") + std::string(77, kHline));

    // Positions instead of numbers: links not in the area are left out.
    rec_.switches[Sw::ShowRealMsgNo] = 0;
    // Painting again is enough after a switch has changed, because the setting is read while
    // drawing and not kept from open() or use().
    header_.paint();
    r1 = ViewRowText(1);
    r1[5] = r1[7] = ' ';
    EXPECT_EQ(r1.substr(0, 44), Pad(" Msg  : 3 of 4 -2 +4", 44));
}

TEST_F(ViewTest, EchomailHeaderShowsBoardAreaLineAndNoDestination) {
    SetArea("LOCAL.ECHO", "Local chat", kTypeEcho, 5, {1, 2});
    // Without settings the area's address is taken from cfg().aka, and the title shows it without
    // a domain.
    area_->settings = nullptr;
    area_->cfg().aka = ftn_addr(2, 280, 1, 0);
    msg_.msgno = 2;
    msg_.echo_id = "OTHER.ECHO";
    CopyField(msg_.from, "Ann");
    msg_.orig = ftn_addr(2, 280, 9, 3);
    CopyField(msg_.orig_domain, "fidonet");
    CopyField(msg_.to, "All");
    msg_.dest = ftn_addr(2, 280, 1, 0);
    msg_.attr.word[1] = w1::FMU;  // from the user: sender highlighted
    msg_.search_hits = 4;         // found in the subject
    CopyField(msg_.subject, "News");
    header_.highlight_colour = 0x4E;
    PaintHeader();

    const std::string r0 = ViewRowText(0);
    EXPECT_EQ(r0.substr(1, 30), " [5] Local chat (2:280/1) " + std::string(4, kHline));
    EXPECT_EQ(r0.substr(54, 25), " LOCAL.ECHO (OTHER.ECHO) ");
    // The address is 17 characters long and its field 16, so Pad cuts the expected text just as
    // the screen does, and the last letter of the domain is lost.
    EXPECT_EQ(ViewRowText(2).substr(8, 52), Pad("Ann", 36) + Pad("2:280/9.3@fidonet", 16));
    EXPECT_EQ(AttrAt(2, 8), 0x4E);
    // The highlight covers the name alone: the address field, from column 44, keeps the normal
    // 113.
    EXPECT_EQ(AttrAt(2, 44), 113);
    EXPECT_EQ(ViewRowText(3).substr(8, 52), Pad("All", 52));
    EXPECT_EQ(AttrAt(3, 8), 113);
    EXPECT_EQ(AttrAt(4, 8), 0x4E);
    // No text: no size on the closing line.
    EXPECT_EQ(ViewRowText(5), std::string(80, kHline));
}

// FidoNet addresses are set for the area, the sender and the recipient, so their absence from the
// rows is not for lack of data. The sender and recipient texts run across the name and address
// fields as one, 36 + 16 = 52 columns.
TEST_F(ViewTest, EmailHeaderUsesInternetAddresses) {
    SetArea("MAIL", "E-mail", kTypeEmail, 0, {7});
    settings_.own_inet_addr = "me@example.org";
    settings_.address = ftn_addr(2, 280, 1, 0);
    msg_.msgno = 7;
    CopyField(msg_.from, "John Doe");
    CopyField(msg_.rfc_from, "John Doe <john@example.com>");
    CopyField(msg_.from_display, "John Doe");
    CopyField(msg_.inet_from, "john@example.com");
    msg_.orig = ftn_addr(2, 280, 5, 0);
    CopyField(msg_.to, "UUCP");
    CopyField(msg_.rfc_to, "me@example.org");
    CopyField(msg_.inet_to, "me@example.org");
    msg_.dest = ftn_addr(2, 280, 2, 0);
    PaintHeader();

    EXPECT_NE(ViewRowText(0).find(" E-mail (me@example.org) "), std::string::npos);
    EXPECT_EQ(ViewRowText(0).find("2:280"), std::string::npos);
    EXPECT_EQ(ViewRowText(2).substr(8, 52), Pad("John Doe <john@example.com>", 52));
    EXPECT_EQ(ViewRowText(3).substr(8, 52), Pad("me@example.org", 52));
}

TEST_F(ViewTest, GatewayedSenderInAFidoArea) {
    SetArea("NETMAIL", "Netmail", kTypeNet, 0, {1});
    struct Case {
        const char *display, *inet, *row;
    } cases[] = {
        // Names from the gateway take both fields; the FidoNet address gives way.
        {"Joe", "joe@example.com", "Joe <joe@example.com>"},
        {"", "joe@example.com", "joe@example.com"},
        // Without them the from name and the origin address are shown as usual.
        {"", "", "Joe Gate                            2:280/5"},
    };
    for (const Case& c : cases) {
        ResetMsg(msg_);
        msg_.msgno = 1;
        CopyField(msg_.from, "Joe Gate");
        // Filled in for each round, so the last case shows that this field by itself does not
        // displace the FidoNet name and address.
        CopyField(msg_.rfc_from, "joe@example.com");
        CopyField(msg_.from_display, c.display);
        CopyField(msg_.inet_from, c.inet);
        msg_.orig = ftn_addr(2, 280, 5, 0);
        PaintHeader();
        EXPECT_EQ(ViewRowText(2).substr(8, 52), Pad(c.row, 52)) << c.row;
    }
}

// A size starts in the column where its file name starts one row above: 8 for "^a.txt" and 15 for
// "gone.txt". The caret is shown with the subject but is not part of the name that is looked up.
TEST_F(ViewTest, FileAttachSizesOnTheClosingLine) {
    const auto dir = std::filesystem::temp_directory_path() / "veview_attach";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file has its full 1234
    // bytes when the header asks for its size.
    std::ofstream(dir / "a.txt") << std::string(1234, 'x');
    rec_.editor_kw.attach_dir = dir.string() + "/";
    rec_.reader.attach_size = 1;
    rec_.reader.msg_size = 0;
    SetArea("NETMAIL", "Netmail", kTypeNet, 0, {1});
    msg_.msgno = 1;
    msg_.attr.word[0] = w0::ATT;
    CopyField(msg_.subject, "^a.txt gone.txt");
    PaintHeader();
    EXPECT_EQ(ViewRowText(4).substr(0, 23), " File : ^a.txt gone.txt");
    const std::string r5 = ViewRowText(5);
    EXPECT_EQ(r5.substr(8, 6), " 1234 ");
    EXPECT_EQ(r5.substr(15, 5), " n/a ");

    // Mode 1 shows bytes, mode 2 kilobytes: 1234 / 1024 is about 1.2 and appears as 1k.
    rec_.reader.attach_size = 2;
    header_.paint();
    EXPECT_EQ(ViewRowText(5).substr(8, 4), " 1k ");
    std::filesystem::remove_all(dir);
}

// Five lines take rows 6 to 10, so no scroll bar is needed and the text gets all 80 columns. The
// rows below are painted in colour 112, edge to edge, and the scrolling calls report 0 because
// nothing moves.
TEST_F(ViewTest, ShortMessageDoesNotScrollAndShowsBlankRows) {
    MakeBody(5);
    OpenBody();
    EXPECT_EQ(body_.scrollbar_shown(), 0);
    EXPECT_EQ(body_.text_width(), 80);
    EXPECT_EQ(ViewRowText(6), Pad("Line 0", 80));
    EXPECT_EQ(ViewRowText(10), Pad("Line 4", 80));
    for (int r = 11; r < 24; ++r) {
        EXPECT_EQ(ViewRowText(r), std::string(80, ' '));
        EXPECT_EQ(AttrAt(r, 0), 112);
        EXPECT_EQ(AttrAt(r, 79), 112);
    }
    EXPECT_EQ(body_.page_down(), 0);
    EXPECT_EQ(body_.page_up(), 0);
    EXPECT_EQ(body_.line_down(), 0);
    EXPECT_EQ(body_.line_up(), 0);
    EXPECT_EQ(body_.bottom(), 0);
    EXPECT_EQ(body_.more(), 0);
    EXPECT_EQ(body_.top(0), 0);
    EXPECT_EQ(body_.top(1), 1);
    EXPECT_EQ(body_.first_line(), 0);
}

TEST_F(ViewTest, SearchHitOpensAThirdDown) {
    struct Case {
        int hit, count, expected_first;
    } cases[] = {{40, 100, 34}, {3, 100, 0}, {95, 100, 82}, {10, 12, 0}};
    for (const Case& c : cases) {
        MakeBody(c.count, c.hit);
        // The first rounds run before the body has been opened: use() settles the position without
        // a window.
        body_.use(area_.get(), &msg_, 50);  // the given first line gives way to the hit
        EXPECT_EQ(body_.first_line(), c.expected_first) << c.hit;
        EXPECT_EQ(body_.last_line(), c.expected_first + 17) << c.hit;
    }
    // The hit line is drawn in the highlight colour.
    MakeBody(100, 40);
    OpenBody();
    EXPECT_EQ(ViewRowText(6 + 6).substr(0, 8), "Line 40 ");
    EXPECT_EQ(AttrAt(12, 0), 79);
    EXPECT_EQ(AttrAt(11, 0), 0x07);
}

TEST_F(ViewTest, PagingKeepsOneLineAndLinesScroll) {
    MakeBody(50);
    OpenBody();
    EXPECT_EQ(body_.scrollbar_shown(), 1);
    EXPECT_EQ(body_.text_width(), 79);
    EXPECT_EQ(static_cast<unsigned char>(ViewRowText(6)[79]), 24);  // bar arrows
    EXPECT_EQ(static_cast<unsigned char>(ViewRowText(23)[79]), 25);

    // A page moves 17 lines, one less than the 18 rows, so the line at the bottom becomes the one
    // at the top: 0 to 17, then 17 to 34.
    ASSERT_EQ(body_.page_down(), 1);
    EXPECT_EQ(body_.first_line(), 17);
    EXPECT_EQ(body_.last_line(), 34);
    EXPECT_EQ(ViewRowText(6).substr(0, 79), Pad("Line 17", 79));
    EXPECT_EQ(ViewRowText(23).substr(0, 79), Pad("Line 34", 79));
    ASSERT_EQ(body_.page_up(), 1);
    EXPECT_EQ(body_.first_line(), 0);
    EXPECT_EQ(body_.last_line(), 17);
    EXPECT_EQ(body_.page_up(), 0);

    ASSERT_EQ(body_.line_down(), 1);
    EXPECT_EQ(ViewRowText(6).substr(0, 7), "Line 1 ");
    EXPECT_EQ(ViewRowText(23).substr(0, 8), "Line 18 ");
    ASSERT_EQ(body_.line_up(), 1);
    EXPECT_EQ(ViewRowText(6).substr(0, 7), "Line 0 ");
    EXPECT_EQ(ViewRowText(23).substr(0, 8), "Line 17 ");

    // Paging on runs into blank rows at the end, then stops.
    EXPECT_EQ(body_.more(), 1);
    EXPECT_EQ(body_.more(), 1);
    EXPECT_EQ(body_.first_line(), 34);
    EXPECT_EQ(body_.more_below(), 0);
    EXPECT_EQ(ViewRowText(21).substr(0, 8), "Line 49 ");
    EXPECT_EQ(ViewRowText(22).substr(0, 79), std::string(79, ' '));
    EXPECT_EQ(body_.more(), 0);
    EXPECT_EQ(body_.page_down(), 0);
    EXPECT_EQ(body_.line_down(), 0);

    // bottom() fills the screen instead, with its top line at 50 - 18 = 32. Coming from 34 it
    // moves up two lines and still returns 1, since the view moved.
    ASSERT_EQ(body_.bottom(), 1);
    EXPECT_EQ(body_.first_line(), 32);
    EXPECT_EQ(ViewRowText(23).substr(0, 8), "Line 49 ");
    ASSERT_EQ(body_.top(0), 1);
    EXPECT_EQ(body_.first_line(), 0);
    EXPECT_EQ(body_.more_below(), 1);
}

TEST_F(ViewTest, ClosingLineShowsTheMessageSizeAndGif) {
    SetArea("LOCAL.ECHO", "Local chat", kTypeEcho, 0, {1});
    msg_.msgno = 1;
    const std::string text(1600, 'x');
    std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
    // Set by hand, because this text is not broken into lines. Mode 3 shows this count; the other
    // two work from the 1600 bytes, where 1600 / 1024 is about 1.6 and appears as 2k.
    msg_.line_count = 21;
    CopyField(msg_.gif, "logo");
    struct Case {
        int mode;
        const char* size;
    } cases[] = {{1, "1600"}, {2, "2k"}, {3, "21"}};
    for (const Case& c : cases) {
        rec_.reader.msg_size = c.mode;
        PaintHeader();
        const std::string r5 = ViewRowText(5);
        // Taking in the line character behind the size proves that the number ends there.
        EXPECT_EQ(r5.substr(1, std::strlen(c.size) + 1), c.size + std::string(1, kHline));
        EXPECT_EQ(r5.substr(68, 12), kHline + std::string("[GIF:logo]") + kHline);
    }
    // Not while the internal editor has the message, and never the GIF alone.
    EditorActive = true;
    header_.paint();
    // Put back right after the paint, so that the global affects this one drawing and no later
    // test.
    EditorActive = false;
    EXPECT_EQ(ViewRowText(5), std::string(80, kHline));
}

// With the asterisks hidden the words close up: the b stands in column 4 and the n in column 9.
// With style codes off the markers are text again and the b moves to column 5 in the plain colour.
// The lines are not rebuilt in between, so the codes are handled while painting.
TEST_F(ViewTest, StyleCodesColourTheirWords) {
    rec_.switches[Sw::StyleCodes] = 1;
    rec_.hide_style_markers = 1;
    ResetMsg(msg_);
    msg_.lines = AppendLineRecord(nullptr, "say *bold* now");
    msg_.lines->colour = 0x07;
    MakeLineIndex(msg_, 1, 1, 1);
    OpenBody();
    EXPECT_EQ(ViewRowText(6).substr(0, 13), "say bold now ");
    EXPECT_EQ(AttrAt(6, 0), 0x07);
    EXPECT_NE(AttrAt(6, 4), 0x07);
    EXPECT_EQ(AttrAt(6, 9), 0x07);

    rec_.switches[Sw::StyleCodes] = 0;
    body_.paint();
    EXPECT_EQ(ViewRowText(6).substr(0, 15), "say *bold* now ");
    EXPECT_EQ(AttrAt(6, 5), 0x07);
}

// Texts no tosser should write still reach the screen: each is painted,
// scrolled to its end and back, and its first row shows its first bytes.
TEST_F(ViewTest, BrokenTextsAreShown) {
    SetArea("ECHO", "Echo", kTypeEcho, 0, {1});
    // The quoted-printable text is split after its first byte because a hex escape takes in the
    // hex digits that follow and would swallow the C of Content.
    const struct {
        const char* name;
        std::string text;
        const char* first_row;
    } cases[] = {
        {"no line ends", std::string(3000, 'a'), "aaaa"},
        {"one line of 10,000", "x" + std::string(9999, 'y') + "\r", "xyyy"},
        {"broken quoted-printable",
         "\x01"
         "Content-Transfer-Encoding: quoted-printable\rb=4 =ZZ=",
         "b=4 =ZZ="},
        {"control lines without a value", "\x01\r\x01MSGID:\r\x01:\rtext\r", "text"},
        {"control bytes", std::string("c\x02\x1B[2J\x07z\r"), "c"},
    };
    for (const auto& c : cases) {
        ResetMsg(msg_);
        std::memcpy(SetMsgText(msg_, c.text.size() + 1), c.text.c_str(), c.text.size() + 1);
        // 79 columns is the width left beside a scroll bar, which the longer texts need: 3000
        // characters make at least 38 lines for 18 rows.
        TextToLines(msg_, 79, 0);
        MakeLineIndex(msg_, 0, 0, 1);
        OpenBody();
        EXPECT_EQ(ViewRowText(6).substr(0, std::strlen(c.first_row)), c.first_row) << c.name;
        // The results are not checked, because the short texts have nowhere to scroll.
        body_.bottom();
        body_.top(1);
        EXPECT_EQ(ViewRowText(6).substr(0, std::strlen(c.first_row)), c.first_row) << c.name;
        // Closed before the next round resets the message that the view was given.
        body_.close();
    }
}

TEST_F(ViewTest, EmptyRecordAndClosedViewsDrawSafely) {
    // An area without messages: both views paint an empty record.
    SetArea("EMPTY", "Nothing here", kTypeEcho, 0, {});
    PaintHeader();
    EXPECT_EQ(ViewRowText(1).substr(0, 14), " Msg  : 0 of 0");
    OpenBody(3);
    EXPECT_EQ(body_.first_line(), 0);
    EXPECT_EQ(ViewRowText(6), std::string(80, ' '));
    EXPECT_EQ(body_.top(0), 0);

    // Views that are closed draw nothing and refuse to scroll.
    header_.close();
    body_.close();
    // Fifty lines would scroll in an open view, so the 0 from line_down() comes from the view
    // being closed. The missing active window shows that neither use() nor paint() opened one.
    MakeBody(50);
    body_.use(area_.get(), &msg_, 0);
    body_.paint();
    EXPECT_EQ(body_.line_down(), 0);
    EXPECT_EQ(win_active(), nullptr);
}

}  // namespace
