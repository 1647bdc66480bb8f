#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/pickers.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

constexpr const char* kF12Seq = "\x1b[24~";
constexpr vkey kF12Key = 0x8600;

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < platform::screen_rows(); ++r) {
        std::string s;
        for (int c = 0; c < platform::screen_cols(); ++c)
            s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        rows.push_back(s);
    }
    return rows;
}

// Where a text stands on a captured screen: {row, col}, or {-1, -1}.
std::pair<int, int> find_text(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (const auto c = rows[r].find(text); c != std::string::npos)
            return {static_cast<int>(r), static_cast<int>(c)};
    return {-1, -1};
}

// F12 while a menu or pick list runs: the first press changes the terminal's
// size (taken at the next key wait), the second takes a picture.
struct Resizer {
    static inline int presses = 0;
    static inline int rows = 0, cols = 0;
    static inline std::vector<std::string> seen;
    static void on_f12() {
        if (++presses == 1)
            platform::screen_set_device_size(rows, cols);
        else
            seen = screen_rows();
    }
};

class KitResize : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        menu_free_all();
        win_close_all();
        // A screen of dots, so that what a window gives back can be seen.
        vid_fill_box(0, 0, 24, 79, '.', 0x07);
        Resizer::presses = 0;
        Resizer::seen.clear();
        kbd_set_onkey(kF12Key, Resizer::on_f12, 0);
    }
    void TearDown() override {
        kbd_free_onkey_list();
        kbd_clear_stuffed();
        menu_free_all();
        win_close_all();
        platform::term_in_reset();
        platform::screen_use_headless(25, 80);
    }
    // Runs a fruit menu whose window's top-left corner is at (row, col)
    // through a change of size to rows x cols.
    static void run_menu(int row, int col, int rows, int cols) {
        Resizer::rows = rows;
        Resizer::cols = cols;
        vmenu m;
        m.set_border(0, 0x1F);
        m.set_colors(0x17, 0x1E, 0x18, 0x70, -1);
        m.set_position(row, col, 0, 0);
        m.begin(ML_LIST);
        m.add_item(1, "AApple");
        m.add_item(2, "BBanana");
        m.add_item(3, "CCherry");
        m.end();
        platform::term_in_inject(std::string(kF12Seq) + kF12Seq);  // then Esc
        m.run();
    }
};

TEST(KitFit, RectanglesComeBackInsideTheScreen) {
    const struct {
        const char* what;
        win_rect r;
        int from_rows, from_cols, rows, cols;
        win_rect want;
    } cases[] = {
        {"fits: stays", {2, 10, 6, 20}, 25, 80, 12, 40, {2, 10, 6, 20}},
        {"past the right and bottom: moved in, off the last row",
         {18, 60, 22, 70},
         25,
         80,
         12,
         40,
         {6, 29, 10, 39}},
        {"centred: centred again", {10, 36, 14, 43}, 25, 80, 40, 120, {17, 56, 21, 63}},
        {"larger than the screen: cut", {0, 0, 24, 79}, 25, 80, 10, 30, {0, 0, 9, 29}},
        {"on the last row: may keep it", {20, 0, 24, 9}, 25, 80, 12, 40, {7, 0, 11, 9}},
    };
    for (const auto& c : cases) {
        const win_rect got = win_fit_rect(c.r, c.from_rows, c.from_cols, c.rows, c.cols);
        EXPECT_EQ(got.row1, c.want.row1) << c.what;
        EXPECT_EQ(got.col1, c.want.col1) << c.what;
        EXPECT_EQ(got.row2, c.want.row2) << c.what;
        EXPECT_EQ(got.col2, c.want.col2) << c.what;
    }
}

TEST_F(KitResize, MenuComesBackInsideTheNewScreen) {
    const struct {
        const char* what;
        int row, col, rows, cols;
        int want_row, want_col;  // of the window's top-left corner
    } cases[] = {
        {"stays where it fits", 2, 10, 12, 40, 2, 10},
        {"moved back inside the smaller screen", 18, 60, 12, 40, 6, 32},
        {"re-centred in the larger screen", 10, 36, 40, 120, 17, 56},
    };
    for (const auto& c : cases) {
        SetUp();
        run_menu(c.row, c.col, c.rows, c.cols);
        const auto& s = Resizer::seen;
        ASSERT_EQ(s.size(), static_cast<std::size_t>(c.rows)) << c.what;
        const auto [r, col] = find_text(s, "Banana");
        EXPECT_EQ(r, c.want_row + 2) << c.what;
        EXPECT_EQ(col, c.want_col + 1) << c.what;
        EXPECT_EQ(find_text(s, "Apple").first, c.want_row + 1) << c.what;
        EXPECT_EQ(find_text(s, "Cherry").first, c.want_row + 3) << c.what;
        // One menu on the screen, and nothing of it on the last row.
        int count = 0;
        for (const std::string& line : s) count += line.find("Banana") != std::string::npos;
        EXPECT_EQ(count, 1) << c.what;
        EXPECT_EQ(s[static_cast<std::size_t>(c.rows - 1)].find_first_not_of(". "),
                  std::string::npos)
            << c.what << ": last row '" << s[static_cast<std::size_t>(c.rows - 1)] << "'";
        if (c.row < c.rows - 1 && c.col + 2 < c.cols && c.row != c.want_row) {
            EXPECT_EQ(s[static_cast<std::size_t>(c.row + 1)][static_cast<std::size_t>(c.col + 1)],
                      '.')
                << c.what << ": the old window's place is given back";
        }
        TearDown();
    }
}

TEST_F(KitResize, PickListComesBackInsideAndKeepsItsChoice) {
    Resizer::rows = 12;
    Resizer::cols = 40;
    std::vector<std::string> items;
    for (int i = 0; i < 30; ++i) items.push_back("Item " + std::to_string(i));
    // A list in the lower right of 80x25: 30 items in a window 20 rows high.
    // F12 (resize), Down, F12 (picture), Enter.
    platform::term_in_inject(std::string(kF12Seq) + "\x1b[B" + kF12Seq + "\r");
    const int chosen = pick_string(3, 50, 22, 70, 0, 0x1F, 0x17, 0x70, items, 5);
    EXPECT_EQ(chosen, 6);
    const auto& s = Resizer::seen;
    ASSERT_EQ(s.size(), 12u);
    // The window is cut to the rows above the last one and moved inside the width.
    const auto [r, c] = find_text(s, "Item 6");
    ASSERT_GE(r, 1);
    EXPECT_LE(r, 9);
    EXPECT_GE(c, 20);
    EXPECT_LE(c + 6, 39);
    EXPECT_EQ(s[11].find_first_not_of(". "), std::string::npos) << "last row: '" << s[11] << "'";
    for (const std::string& line : s) EXPECT_EQ(line.size(), 40u);
}

}  // namespace
