#include "winkit/help_viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

struct Topic {
    int id;
    std::string title;
    std::vector<std::string> lines;  // between the *B and the *E line
};

void put32(std::string& out, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

// A compiled help file: "*I", the index records and the end record, a blank
// separator, then each topic from its *B line to its *E line.
std::string compile_help(const std::vector<Topic>& topics) {
    std::string out = "*I\r\n";
    out.append(36 * (topics.size() + 1), '\0');
    out += "\r\n\r\n";
    for (std::size_t t = 0; t < topics.size(); ++t) {
        out += "*B " + std::to_string(topics[t].id) + "," + topics[t].title + "\r\n";
        const std::size_t rec = 4 + 36 * t;
        put32(out, rec, topics[t].id);
        out.replace(rec + 4, topics[t].title.size(), topics[t].title);
        put32(out, rec + 32, static_cast<std::int32_t>(out.size()));
        for (const auto& l : topics[t].lines) out += l + "\r\n";
        out += "*E\r\n";
    }
    put32(out, 4 + 36 * topics.size() + 32, -1);
    return out;
}

// Screen rows captured each time a key is read while help is up.
std::vector<std::vector<std::string>> shots;
std::vector<std::vector<int>> shot_attrs;

kbd_action capture(vkey) {
    std::vector<std::string> rows;
    std::vector<int> attrs;
    for (int r = 0; r < platform::screen_rows(); ++r) {
        std::string s;
        for (int c = 0; c < platform::screen_cols(); ++c) {
            vcell v = vid_read_cell(r, c);
            s += static_cast<char>(v & 0xFF);
            attrs.push_back(v >> 8);
        }
        rows.push_back(s);
    }
    shots.push_back(rows);
    shot_attrs.push_back(attrs);
    return {};
}

// The help window: rows 2-12, columns 5-60; its interior starts at (3, 6).
constexpr int kHelpTop = 3, kHelpLeft = 6;
// Five of these make a page of 35 references, more than a page keeps.
const std::string kSevenRefs = "^Keys^ ^Keys^ ^Keys^ ^Keys^ ^Keys^ ^Keys^ ^Keys^ ";
constexpr int kWinAttr = 0x1F, kTextAttr = 0x17, kItemAttr = 0x1E, kSelAttr = 0x71;

class HelpViewer : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        shots.clear();
        shot_attrs.clear();
        saved_link = kbd_menu;
        kbd_menu.find_hotkey = capture;
        path = ::testing::TempDir() + "vwinhlp1_" + std::to_string(::getpid()) + ".hlp";
        write(compile_help({
            {10, "Main", {"Welcome to help.", "See ^Keys^ or ^Colours^ now; ^^ is a caret."}},
            {20, "Keys", {"All about keys."}},
            {30, "Colours", {"All about colours.", "Back to ^main^."}},
            {40, "Pages", {"page one", "*P", "page two", "*P", "page three"}},
            {50, "Lost", {"Go ^Nowhere^."}},
            {500, "Stacked", {"From the stack."}},
            {60, "Crowded", std::vector<std::string>(5, kSevenRefs)},
        }));
        ASSERT_EQ(help_define(path.c_str(), kF1, kWinAttr, kTextAttr, kItemAttr, kSelAttr, nullptr),
                  0);
        ASSERT_EQ(help_set_window(2, 5, 12, 60, 0, 1), 0);
    }
    void TearDown() override {
        if (help_def.defined) help_define(nullptr, 0, 0, 0, 0, 0, nullptr);
        help_def = help_definition{};
        winsys.help_category = 0;
        kbd_menu = saved_link;
        kbd_clear_stuffed();
        platform::term_in_reset();
        win_close_all();
        std::remove(path.c_str());
    }
    void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static void show(int category, std::initializer_list<vkey> keys) {
        help_set_category(category);
        for (vkey k : keys) kbd_stuff_key(k);
        help_key_handler();
    }
    static std::string row_text(std::size_t shot, int row, int col, int n) {
        return shots.at(shot)
            .at(static_cast<std::size_t>(row))
            .substr(static_cast<std::size_t>(col), static_cast<std::size_t>(n));
    }
    static int attr(std::size_t shot, int row, int col) {
        return shot_attrs.at(shot).at(static_cast<std::size_t>(row * 80 + col));
    }
    kbd_menu_link saved_link;
    std::string path;
};

TEST_F(HelpViewer, ShowsATopicWithItsReferencesAndFollowsThem) {
    const vcell before = vid_read_cell(kHelpTop, kHelpLeft);
    show(10, {kRight, kEnter, kEnter, kEsc});
    ASSERT_EQ(shots.size(), 4u);
    // The page: carets gone, a double caret shown as one, the frame texts.
    EXPECT_EQ(row_text(0, kHelpTop, kHelpLeft, 16), "Welcome to help.");
    EXPECT_EQ(row_text(0, kHelpTop + 1, kHelpLeft, 38), "See Keys or Colours now; ^ is a caret.");
    EXPECT_EQ(row_text(0, 2, 5, 8), "\xDA Main \xC4");
    EXPECT_EQ(row_text(0, 2, 54, 7), " Help \xBF");
    EXPECT_EQ(row_text(0, 12, 5, 6), "\xC0 ESC ");
    EXPECT_EQ(row_text(0, 12, 50, 10),
              "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");  // one page only
    // The first reference is selected; the others are drawn as items; plain text stays.
    EXPECT_EQ(attr(0, kHelpTop + 1, kHelpLeft + 4), kSelAttr);
    EXPECT_EQ(attr(0, kHelpTop + 1, kHelpLeft + 12), kItemAttr);
    EXPECT_EQ(attr(0, kHelpTop + 1, kHelpLeft + 0), kTextAttr);
    // Right moved to the second reference; Enter followed it.
    EXPECT_EQ(attr(1, kHelpTop + 1, kHelpLeft + 12), kSelAttr);
    EXPECT_EQ(attr(1, kHelpTop + 1, kHelpLeft + 4), kItemAttr);
    EXPECT_EQ(row_text(2, kHelpTop, kHelpLeft, 18), "All about colours.");
    EXPECT_EQ(row_text(2, 2, 5, 11), "\xDA Colours \xC4");
    EXPECT_EQ(row_text(2, kHelpTop + 1, 5, 40).find("Welcome"), std::string::npos);
    // "main" leads back to "Main" whatever the case.
    EXPECT_EQ(row_text(3, kHelpTop, kHelpLeft, 16), "Welcome to help.");
    // Closing restores the screen and the category.
    EXPECT_EQ(vid_read_cell(kHelpTop, kHelpLeft), before);
    EXPECT_EQ(help_current_category(), 10);
    EXPECT_EQ(win_active(), nullptr);
}

TEST_F(HelpViewer, APageKeepsThirtyReferencesAndShowsTheRestAsText) {
    show(60, {kEnter, kEsc});
    ASSERT_EQ(shots.size(), 2u);
    // Reference k stands on row k / 7, column 5 * (k % 7) of the page.
    const struct {
        int ref;
        int attr;
    } cases[] = {
        {0, kSelAttr},   {1, kItemAttr},  {28, kItemAttr},
        {29, kItemAttr}, {30, kTextAttr}, {34, kTextAttr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr(0, kHelpTop + c.ref / 7, kHelpLeft + 5 * (c.ref % 7)), c.attr) << c.ref;
    EXPECT_EQ(row_text(0, kHelpTop + 4, kHelpLeft + 30, 4), "Keys");
    EXPECT_EQ(row_text(1, kHelpTop, kHelpLeft, 15), "All about keys.");
}

TEST_F(HelpViewer, AReferenceIsChosenByItsFirstLetter) {
    show(10, {'c', kEsc});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(row_text(1, kHelpTop, kHelpLeft, 18), "All about colours.");
}

TEST_F(HelpViewer, AReferenceToAMissingTopicSaysSoAndStays) {
    show(50, {kEnter, 'x', kEsc});
    ASSERT_EQ(shots.size(), 3u);
    // The message stands below the page text, which stays readable.
    EXPECT_EQ(row_text(1, kHelpTop, kHelpLeft, 12), "Go Nowhere. ");
    EXPECT_EQ(row_text(1, kHelpTop + 2, kHelpLeft, 33), "Help category not found:  Nowhere");
    EXPECT_EQ(row_text(2, kHelpTop, kHelpLeft, 12), "Go Nowhere. ");
}

TEST_F(HelpViewer, PagesMoveWithPgUpAndPgDnAndStopAtTheEnds) {
    // Typed, not stuffed: a page change drops stuffed keys.
    platform::term_in_inject("\x1b[5~\x1b[6~\x1b[6~\x1b[6~\x1b[5~");
    show(40, {});
    const struct {
        const char* line;
        const char* bottom;  // the text before the bottom-right corner
    } expect[] = {
        {"page one  ", "\xC4\xC4\xC4\xC4\xC4 PgDn "},  // PgUp on page 0 changes nothing
        {"page one  ", "\xC4\xC4\xC4\xC4\xC4 PgDn "},
        {"page two  ", " PgUp/PgDn "},
        {"page three", "\xC4\xC4\xC4\xC4\xC4 PgUp "},
        {"page three", "\xC4\xC4\xC4\xC4\xC4 PgUp "},  // PgDn on the last page stays
        {"page two  ", " PgUp/PgDn "},
    };
    ASSERT_EQ(shots.size(), std::size(expect));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row_text(i, kHelpTop, kHelpLeft, 10), expect[i].line);
        EXPECT_EQ(row_text(i, 12, 49, 11), expect[i].bottom);
        EXPECT_EQ(row_text(i, kHelpTop + 1, kHelpLeft, 5), "     ");  // one page at a time
    }
}

TEST_F(HelpViewer, AnotherKeyClosesHelpAndReachesTheProgram) {
    help_set_category(20);
    kbd_stuff_key(kF1);
    kbd_stuff_key(kF2);
    kbd_stuff_key('z');
    EXPECT_EQ(kbd_get_key(0), kF2);  // help ran on F1 and handed F2 on
    ASSERT_GE(shots.size(), 1u);
    EXPECT_EQ(row_text(0, kHelpTop, kHelpLeft, 15), "All about keys.");
    EXPECT_FALSE(kbd_has_stuffed());  // keys stuffed before help are dropped with it
    EXPECT_EQ(win_active(), nullptr);
}

TEST_F(HelpViewer, CategoryZeroTakesTheNearestStackedCategory) {
    ASSERT_EQ(help_push(500), 0);
    ASSERT_EQ(help_push(0), 0);
    show(0, {kEsc});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(row_text(0, kHelpTop, kHelpLeft, 15), "From the stack.");
    EXPECT_EQ(help_current_category(), 0);
}

TEST_F(HelpViewer, FailuresAreReportedInTheWindow) {
    const struct {
        int category;
        std::string file;  // empty: the good file
        const char* first_line;
        const char* second_line;
    } cases[] = {
        {77, "", "Help category not found:  77", "Press a key to continue."},
        {0, "", "No help category defined.", "Press a key to continue."},
        {10, "/nonexistent/dir/help.hlp", "Help file not found:  /nonexistent/dir/help.hlp",
         "Press a key to continue."},
        {10, "bad index", "Help category not found:  10", "Press a key to continue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        shots.clear();
        std::string name = path;
        if (c.file == "bad index") {
            name = path + ".bad";
            std::ofstream(name, std::ios::binary) << "XX\r\n" << std::string(40, '\0');
        } else if (!c.file.empty()) {
            name = c.file;
        }
        help_def.file_name = name;
        show(c.category, {'k'});
        ASSERT_EQ(shots.size(), 1u);
        // The text starts with a line feed: the message stands on the second row.
        EXPECT_EQ(row_text(0, kHelpTop + 1, kHelpLeft,
                           static_cast<int>(std::string(c.first_line).size())),
                  c.first_line);
        EXPECT_EQ(row_text(0, kHelpTop + 2, kHelpLeft, 24), c.second_line);
        EXPECT_EQ(win_active(), nullptr);
        if (c.file == "bad index") std::remove(name.c_str());
    }
}

TEST_F(HelpViewer, CategoryApiErrors) {
    // Stack full after 20 entries; empty after popping them all.
    help_set_category(7);
    for (int i = 0; i < kHelpStackSize; ++i) ASSERT_EQ(help_push(i + 1), 0);
    EXPECT_EQ(help_push_current(), WERR_HELPFULL);
    for (int i = kHelpStackSize; i >= 1; --i) {
        ASSERT_EQ(help_pop_category(), 0);
        EXPECT_EQ(help_current_category(), i);
    }
    EXPECT_EQ(help_pop_category(), WERR_HELPEMPTY);
    EXPECT_EQ(help_current_category(), 1);  // unchanged
    EXPECT_EQ(help_push_category(33), 0);
    EXPECT_EQ(help_current_category(), 33);
    EXPECT_EQ(help_pop_category(), 0);
    EXPECT_EQ(help_current_category(), 1);

    // Undefining removes the key's binding; then every call reports no help.
    ASSERT_EQ(help_define(nullptr, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(kbd_set_onkey(kF1, nullptr, 0), 2);
    EXPECT_EQ(help_define(nullptr, 0, 0, 0, 0, 0, nullptr), WERR_NOHELP);
    EXPECT_EQ(help_set_window(0, 0, 10, 10, 0, 0), WERR_NOHELP);
    EXPECT_EQ(help_set_category(5), WERR_NOHELP);
    EXPECT_EQ(help_push(5), WERR_NOHELP);
    EXPECT_EQ(help_pop_category(), WERR_NOHELP);
}

}  // namespace
