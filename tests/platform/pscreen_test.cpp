#include "platform/pscreen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

#include "platform/pcp437.h"
#include "support/test_terminal.h"

namespace {

using testsupport::TestTerminal;

// A terminal whose output lands in memory.
class TerminalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        out_ = memfd_create("screen", MFD_CLOEXEC);
        in_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(out_, 0);
        platform::screen_use_headless(25, 80);
        options_ = TestTerminal(out_, in_);
        ASSERT_TRUE(platform::screen_open_terminal(options_));
    }
    void TearDown() override {
        platform::screen_use_headless(25, 80);
        close(out_);
        close(in_);
    }
    // Everything written since the last call.
    std::string take() {
        std::string s;
        const off_t end = lseek(out_, 0, SEEK_END);
        s.resize(static_cast<std::size_t>(end - pos_));
        if (!s.empty()) {
            EXPECT_EQ(pread(out_, s.data(), s.size(), pos_), end - pos_);
        }
        pos_ = end;
        return s;
    }

    int out_ = -1, in_ = -1;
    off_t pos_ = 0;
    platform::TerminalOptions options_;
};

TEST_F(TerminalOutput, DrawsUnicodeFramesOnTheAlternateScreenAndGivesItBack) {
    EXPECT_TRUE(platform::screen_is_terminal());
    platform::screen_write(0, 0, 0x17C9);
    platform::screen_write(0, 1, 0x17CD);
    platform::screen_write(0, 2, 0x1701);
    platform::screen_flush();
    const std::string first = take();
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);  // alternate screen
    EXPECT_NE(first.find("\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA"), std::string::npos);
    platform::screen_close();
    EXPECT_FALSE(platform::screen_is_terminal());
    EXPECT_NE(take().find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(platform::screen_read(0, 0), 0x17C9);  // the buffer stays
}

TEST_F(TerminalOutput, OnlyChangedCellsAreSent) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) platform::screen_write(r, c, 0x1E00 | ('a' + (r + c) % 26));
    platform::screen_flush();
    const std::size_t full = take().size();
    platform::screen_flush();
    EXPECT_EQ(take().size(), 0u);  // nothing changed, nothing sent
    platform::screen_write(12, 40, 0x4F58);
    platform::screen_flush();
    const std::string one = take();
    EXPECT_NE(one.find('X'), std::string::npos);
    EXPECT_LT(one.size() * 20, full);
}

TEST_F(TerminalOutput, ColoursUseSixteenForegroundsAndBrightBackgrounds) {
    platform::screen_write(1, 1, 0x9C41);  // light red on blue, bit 7 set
    platform::screen_set_bright_background(true);
    platform::screen_flush();
    const std::string s = take();
    // Light red is colour 9, a bright blue background colour 12.
    EXPECT_NE(s.find("91"), std::string::npos) << s;
    EXPECT_NE(s.find("104"), std::string::npos) << s;
}

// What curses holds for a cell of the screen: its character, attributes and colours.
struct Held {
    wchar_t ch;
    attr_t attrs;
    short fg, bg;
    bool operator==(const Held&) const = default;
};

Held held(int row, int col) {
    cchar_t cc;
    wchar_t text[CCHARW_MAX + 1] = {};
    Held h{};
    short pair = 0;
    EXPECT_EQ(mvwin_wch(stdscr, row, col, &cc), OK);
    getcchar(&cc, text, &h.attrs, &pair, nullptr);
    h.attrs &= ~A_COLOR;
    pair_content(pair, &h.fg, &h.bg);
    h.ch = text[0];
    return h;
}

std::vector<Held> held_screen() {
    std::vector<Held> all;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) all.push_back(held(r, c));
    return all;
}

TEST_F(TerminalOutput, ChangedCellsLeaveTheScreenAsAFullRedrawWould) {
    // Each step changes the buffer and flushes; what curses then holds must be
    // what a fresh terminal makes of the whole buffer.
    static constexpr auto fill = [](int salt) {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                platform::screen_write(
                    r, c,
                    static_cast<platform::screen_cell>(((r * 7 + c * 3 + salt) % 256) << 8 |
                                                       ((r * 80 + c + salt) % 256)));
    };
    auto scatter = [] {
        for (int c : {0, 5, 6, 40, 79}) platform::screen_write(3, c, 0x4E00 | ('a' + c % 26));
        platform::screen_write(24, 79, 0x1FC9);
        platform::screen_write(10, 0, 0x9C41);
    };
    // A run of cells whose attribute changes every cell, amid unchanged ones.
    auto stripes = [] {
        for (int c = 20; c < 60; ++c)
            platform::screen_write(
                7, c,
                static_cast<platform::screen_cell>((c % 2 ? 0x1F : 0xE4) << 8 | ('A' + c % 26)));
    };
    const struct {
        const char* what;
        void (*step)();
        bool bright;
    } steps[] = {
        {"first draw", [] {}, false},           {"whole screen changed", [] { fill(1); }, false},
        {"scattered cells", +scatter, false},   {"a row of changing attributes", +stripes, false},
        {"bright backgrounds on", [] {}, true}, {"bright backgrounds off", [] {}, false},
    };
    fill(0);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        platform::screen_set_bright_background(s.bright);
        platform::screen_flush();
        const std::vector<Held> drawn = held_screen();
        // A terminal taken afresh draws every cell from nothing.
        platform::screen_close();
        ASSERT_TRUE(platform::screen_open_terminal(options_));
        platform::screen_flush();
        EXPECT_TRUE(drawn == held_screen());
    }
}

TEST(TerminalGlyphs, EveryByteShowsAsItsCharacterOrItsStandIn) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const char* old_all = std::getenv("LC_ALL");
    const std::string saved_all = old_all ? old_all : "";
    const struct {
        const char* locale;
        int codepage;
        unsigned char byte;
        wchar_t shown;
    } cases[] = {
        {"C.UTF-8", 437, 0xC9, L'\u2554'},
        {"C.UTF-8", 437, 0x01, L'\u263A'},
        {"C.UTF-8", 437, 0x80, L'\u00C7'},
        {"C.UTF-8", 866, 0x80, L'\u0410'},
        {"C", 437, 0xC9, L'+'},
        {"C", 437, 0x80, L'C'},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.locale) + " cp" + std::to_string(k.codepage));
        // The terminal takes the locale it is opened in.
        setenv("LC_ALL", k.locale, 1);
        ASSERT_NE(std::setlocale(LC_CTYPE, k.locale), nullptr);
        const bool utf8 = std::string(k.locale) != "C";
        const int out = memfd_create("screen", MFD_CLOEXEC);
        ASSERT_GE(out, 0);
        platform::screen_use_headless(25, 80);
        ASSERT_TRUE(platform::screen_open_terminal(TestTerminal(out, in)));
        platform::screen_flush();
        // The code page may change while the terminal is open.
        ASSERT_TRUE(platform::set_screen_codepage(k.codepage));
        for (int b = 0; b < 256; ++b)
            platform::screen_write(b / 64, b % 64, static_cast<platform::screen_cell>(0x0700 | b));
        platform::screen_flush();
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t u = platform::screen_to_unicode(byte);
            const wchar_t want = utf8 && wcwidth(static_cast<wchar_t>(u)) == 1
                                     ? static_cast<wchar_t>(u)
                                     : static_cast<wchar_t>(platform::cp437_ascii_fallback(byte));
            ASSERT_EQ(held(b / 64, b % 64).ch, want) << "byte " << b;
        }
        EXPECT_EQ(held(k.byte / 64, k.byte % 64).ch, k.shown);
        platform::set_screen_codepage(437);
        platform::screen_use_headless(25, 80);
        close(out);
    }
    if (old_all)
        setenv("LC_ALL", saved_all.c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
    close(in);
}

TEST(HeadlessScreen, WritesOutsideAreDroppedAndResizeKeepsContents) {
    platform::screen_use_headless(3, 4);
    platform::screen_write(0, 4, 0x0741);
    platform::screen_write(3, 0, 0x0741);
    platform::screen_write(-1, -1, 0x0741);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(platform::screen_read(r, c), platform::kBlankCell);
    platform::screen_write(2, 3, 0x0742);
    platform::screen_set_cursor(2, 3);
    platform::screen_set_device_size(2, 2);
    EXPECT_TRUE(platform::screen_poll_resize());
    int r = 0, c = 0;
    platform::screen_get_cursor(r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    platform::screen_set_device_size(3, 4);
    platform::screen_sync();
    EXPECT_EQ(platform::screen_read(2, 3), platform::kBlankCell);  // cut off by the shrink
    platform::screen_use_headless(25, 80);
}

// A run of cells is clipped exactly as the same cells one at a time are: a
// row above or below the screen, columns left of it, past its right edge,
// across both edges, no cells at all, and counts whose end does not fit an int.
TEST(HeadlessScreen, RunsOfCellsAreClippedAsSingleCellsAre) {
    constexpr int kRows = 3, kCols = 5;
    const struct {
        int row, col, n;
    } cases[] = {
        {1, 0, 5},
        {1, 1, 3},
        {0, -2, 4},
        {2, -7, 3},
        {1, 3, 9},
        {1, 5, 2},
        {1, 9, 1},
        {1, -2, 9},
        {-1, 0, 5},
        {3, 0, 5},
        {-9, -9, 20},
        {1, 2, 0},
        {1, 2, -4},
        {1, -9, 0},
        {1, 4, 1},
        {2, -1, 1},
        {1, 2, INT_MAX},
        {1, INT_MAX, 3},
        {1, INT_MIN, INT_MAX},
    };
    const auto paint = [] {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                platform::screen_write(r, c,
                                       static_cast<platform::screen_cell>(0x0100 + r * 16 + c));
    };
    const auto shot = [] {
        std::vector<platform::screen_cell> v;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) v.push_back(platform::screen_read(r, c));
        return v;
    };
    // The one-cell calls; none past 64 cells is on a screen this narrow.
    const auto one_by_one = [](int row, int col, int n, auto fn) {
        for (long k = 0; k < std::min(n, 64) && col + k <= INT_MAX; ++k)
            fn(row, static_cast<int>(col + k), static_cast<int>(k));
    };
    std::vector<platform::screen_cell> source(64);
    for (std::size_t k = 0; k < source.size(); ++k)
        source[k] = static_cast<platform::screen_cell>(0x4100 + k);
    platform::screen_use_headless(kRows, kCols);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " col " << c.col << " n " << c.n);
        paint();
        one_by_one(c.row, c.col, c.n,
                   [&](int r, int col, int k) { platform::screen_write(r, col, source[k]); });
        const auto written = shot();
        paint();
        platform::screen_write_span(c.row, c.col, source.data(), std::min(c.n, 64));
        EXPECT_EQ(shot(), written);

        paint();
        one_by_one(c.row, c.col, c.n,
                   [](int r, int col, int) { platform::screen_write(r, col, 0x1F2A); });
        const auto filled = shot();
        paint();
        platform::screen_fill_span(c.row, c.col, 0x1F2A, c.n);
        EXPECT_EQ(shot(), filled);

        if (c.n > 64) continue;
        paint();
        std::vector<platform::screen_cell> got(std::max(c.n, 0) + 2, 0x5555), want = got;
        // Cells past the last column an int can name are outside too.
        std::fill_n(want.begin(), std::max(c.n, 0), platform::kBlankCell);
        one_by_one(c.row, c.col, c.n,
                   [&](int r, int col, int k) { want[k] = platform::screen_read(r, col); });
        platform::screen_read_span(c.row, c.col, got.data(), c.n);
        EXPECT_EQ(got, want);  // and nothing past the n cells
    }
    platform::screen_use_headless(25, 80);
}

}  // namespace
