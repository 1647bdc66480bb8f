#include "app/write/setting_picks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area_menus.h"
#include "app/areas/area_screen.h"
#include "app/config/editor_keywords.h"
#include "app/config/language.h"
#include "app/start/startup.h"
#include "app/ui/questions.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "tests/support/program_wiring.h"
#include "winkit/video.h"
#include "winkit/video_init.h"

namespace fs = std::filesystem;

namespace {

std::string PicksScreenRow(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// What F12 finds on the screen while a list runs, one entry per press.
struct PicksShot {
    std::vector<std::string> rows;
    int row1 = -1, col1 = -1, row2 = -1, col2 = -1;  // the active window
};
std::vector<PicksShot>& Shots() {
    static std::vector<PicksShot> shots;
    return shots;
}
void PicksTakeShot() {
    PicksShot s;
    for (int r = 0; r < platform::screen_rows(); ++r) s.rows.push_back(PicksScreenRow(r));
    if (const win_record* w = win_active()) {
        s.row1 = w->row1;
        s.col1 = w->col1;
        s.row2 = w->row2;
        s.col2 = w->col2;
    }
    Shots().push_back(s);
}
bool ShotHas(const PicksShot& s, const std::string& text) {
    for (const std::string& r : s.rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

// F11 makes the terminal 15 rows by 60 columns, as a resize would.
void ShrinkScreen() {
    platform::screen_set_resize_handler(ScreenResized);
    platform::screen_set_device_size(15, 60);
    platform::screen_poll_resize();
    platform::screen_set_resize_handler([](int, int) { vid_update_info(); });
}

void PicksStuff(std::initializer_list<vkey> keys) {
    for (vkey k : keys) kbd_stuff_key(k);
}

class PickListTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("NET", "Netmail", (root_ / "net" / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeNet;
        a->cfg().aka = {1, 1, 1, 0};
        area_ = a.get();
        Areas.Append(std::move(a));
        CurrentArea = area_;
        ApplyGroupSettings(*area_, 0);
        CurrentTaglineIndex = 0;
        CurrentUserIndex = 0;
        Shots().clear();
        kbd_set_onkey(kF12, PicksTakeShot, kF12);
        kbd_set_onkey(kF11, ShrinkScreen, kF11);
    }
    void TearDown() override {
        kbd_free_onkey_list();
        // Picking a tagline moves the current one; F11's resize lays the
        // screen out again.
        CurrentTaglineIndex = 0;
        platform::screen_set_resize_handler(nullptr);
        AreaListColumns = saved_columns_;
        LayoutRows = saved_layout_[0];
        LayoutColumns = saved_layout_[1];
        ReaderEnvTest::TearDown();
    }
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    AreaSettings& Settings() { return *area_->settings; }
    Area* area_ = nullptr;
    AreaColumns saved_columns_ = AreaListColumns;
    int saved_layout_[2] = {LayoutRows, LayoutColumns};
};

TEST_F(PickListTest, TaglineListFilesAreOfferedLineByLine) {
    rec_.ident.taglines = {"First tag", "@tags.txt", "@missing.txt"};
    WriteFile("tags.txt", "Line one\r\n   Line two   \r\nLong " + std::string(300, 'x') + " end\n");
    struct Case {
        std::vector<vkey> keys;
        int result;
        std::string tagline;  // empty: unchanged
        std::size_t index;
    };
    const Case cases[] = {
        // A plain entry becomes the tagline and the current entry.
        {{kEnter}, 1, "First tag", 0},
        // A line of the file: the text without its surrounding blanks; the
        // current entry stays.
        {{kDown, kEnter, kDown, kEnter}, 1, "   Line two", 0},
        // Esc in the file's list changes nothing.
        {{kDown, kEnter, kEsc}, 0, "", 0},
        // A line longer than the room is one entry, cut to the tagline's room.
        {{kDown, kEnter, kEnd, kEnter}, 1, "Long " + std::string(70, 'x'), 0},
        // A missing file: the notice until a key, nothing changes.
        {{kEnd, kEnter, kF12}, 0, "", 0},
    };
    for (const Case& c : cases) {
        Settings().tagline = "old";
        CurrentTaglineIndex = 0;
        Shots().clear();
        for (vkey k : c.keys) kbd_stuff_key(k);
        EXPECT_EQ(ChangeTagline(), c.result) << c.keys.size();
        EXPECT_EQ(Settings().tagline, c.tagline.empty() ? "old" : c.tagline);
        EXPECT_EQ(CurrentTaglineIndex, c.index);
        EXPECT_FALSE(kbd_has_stuffed());
    }
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(ShotHas(Shots()[0], LanguageText(354)));

    // The lists as shown: entries between blanks, file entries by file name.
    PicksStuff({kF12, kDown, kEnter, kF12, kEsc});
    Shots().clear();
    ChangeTagline();
    ASSERT_EQ(Shots().size(), 2u);
    EXPECT_EQ(Shots()[0].rows[7].substr(1, 11), " First tag ");
    EXPECT_EQ(Shots()[0].rows[8].substr(1, 12), " [tags.txt] ");
    EXPECT_TRUE(ShotHas(Shots()[0], "Taglines"));
    EXPECT_EQ(Shots()[1].rows[7].substr(1, 10), " Line one ");
    EXPECT_TRUE(ShotHas(Shots()[1], "Taglines  [tags.txt]"));
    // The long line is cut to the screen, and only that line holds its end.
    EXPECT_EQ(Shots()[1].rows[9].substr(1, 76), " Long " + std::string(70, 'x'));
    EXPECT_FALSE(ShotHas(Shots()[1], " end"));
}

TEST_F(PickListTest, EmptyListsShowTheirNoticeAndChangeNothing) {
    rec_.ident.akas = {{{1, 1, 1, 0}, "fidonet", 0}};
    rec_.editor_kw.xlat_tables = {{"CP850", "IBMPC", "a"}};
    const struct {
        const char* name;
        int (*run)();
        std::size_t notice;
    } cases[] = {
        {"tagline", ChangeTagline, 354},
        {"origin", ChangeOrigin, 284},
        {"template", ChangeTemplate, 287},
        {"aka",
         [] {
             ChangeAka();
             return 0;
         },
         286},
        {"username",
         [] {
             ChangeUsername();
             return 0;
         },
         285},
        {"charset", ChangeXlatImport, 357},
    };
    for (const auto& c : cases) {
        Settings().address = {1, 1, 1, 0};
        Shots().clear();
        PicksStuff({kF12});
        const int r = c.run();
        EXPECT_EQ(r, std::string(c.name) == "template" ? -1 : (std::string(c.name) == "charset"))
            << c.name;
        ASSERT_EQ(Shots().size(), 1u) << c.name;
        EXPECT_TRUE(ShotHas(Shots()[0], LanguageText(c.notice))) << c.name;
        EXPECT_EQ(Settings().address, ftn_addr(1, 1, 1, 0)) << c.name;
    }
}

TEST_F(PickListTest, UserNamesBringTheirAddressWhenItIsOwn) {
    rec_.ident.akas = {{{1, 1, 1, 0}, "", 0}, {{2, 5020, 100, 5}, "", 0}};
    ConfigUser a{"Ann Own", {2, 5020, 100, 5}}, b{"Bob Else", {3, 3, 3, 0}};
    rec_.ident.users = {a, b};
    struct Case {
        std::vector<vkey> keys;
        std::size_t index;
        const char* name;
        ftn_addr address;
    };
    const Case cases[] = {
        {{kEnter}, 0, "Ann Own", {2, 5020, 100, 5}},
        {{kDown, kEnter}, 1, "Bob Else", {1, 1, 1, 0}},
        {{kDown, kEsc}, 0, "old", {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        Settings().address = {1, 1, 1, 0};
        Settings().user_name = "old";
        CurrentUserIndex = 0;
        for (vkey k : c.keys) kbd_stuff_key(k);
        ChangeUsername();
        EXPECT_EQ(CurrentUserIndex, c.index) << c.name;
        EXPECT_EQ(Settings().user_name, c.name);
        EXPECT_EQ(Settings().address, c.address) << c.name;
    }
    // The AKA list starts on the area's address and sets the four parts only.
    Settings().domain = "fido";
    PicksStuff({kDown, kEnter});
    ChangeAka();
    EXPECT_EQ(Settings().address, ftn_addr(2, 5020, 100, 5));
    EXPECT_EQ(Settings().domain, "fido");
}

TEST_F(PickListTest, ImportCharsetsListOnlyPairsIntoTheLocalSet) {
    rec_.editor_kw.xlat_tables = {
        {"CP850", "IBMPC", "a"}, {"LATIN-1", "IBMPC", "b"}, {"IBMPC", "LATIN-1", "c"}};
    const std::vector<std::string> shown = ImportCharsetStrings();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "   CP850 -> IBMPC ");
    EXPECT_EQ(shown[1], " LATIN-1 -> IBMPC ");
    // The list starts on the area's import set; a choice sets the source name.
    Settings().xlat_import = "LATIN-1";
    PicksStuff({kF12, kEnter});
    Shots().clear();
    EXPECT_EQ(ChangeXlatImport(), 1);
    EXPECT_EQ(Settings().xlat_import, "LATIN-1");
    PicksStuff({kDown, kEnter});  // from the last entry Down stays put without wrap
    EXPECT_EQ(ChangeXlatImport(), 1);
    EXPECT_EQ(Settings().xlat_import, "LATIN-1");
    PicksStuff({kEnd, kDown, kEnter});
    rec_.switches[Sw::ListWrap] = 1;
    EXPECT_EQ(ChangeXlatImport(), 1);
    EXPECT_EQ(Settings().xlat_import, "CP850");
    // The import question reaches the same list.
    const ProgramWiring wired;
    ASSERT_NE(question_hooks.pick_import_charset, nullptr);
    PicksStuff({kEsc});
    EXPECT_EQ(question_hooks.pick_import_charset(), 1);
}

TEST_F(PickListTest, TemplatesSetTheFileAndTheCurrentEntry) {
    TemplateEntry t1{"one.tpl", "First", {}}, t2{"two.tpl", "Second", {2, 2, 2, 0}};
    rec_.editor_kw.templates = {t1, t2};
    rec_.editor_kw.template_current = 0;
    PicksStuff({kF12, kDown, kEnter});
    Shots().clear();
    EXPECT_EQ(ChangeTemplate(), 1);
    EXPECT_EQ(Settings().template_file, "two.tpl");
    EXPECT_EQ(rec_.editor_kw.template_current, 1);
    ASSERT_EQ(Shots().size(), 1u);
    char want[80];
    std::snprintf(want, sizeof want, " %-45s %s ", "Second", "2:2/2");
    EXPECT_TRUE(ShotHas(Shots()[0], want));
    PicksStuff({kEsc});
    EXPECT_EQ(ChangeTemplate(), -1);
    EXPECT_EQ(rec_.editor_kw.template_current, 1);
}

TEST_F(PickListTest, AListFollowsTheScreenWhenItShrinks) {
    for (int i = 0; i < 30; ++i)
        rec_.ident.taglines.push_back("Tagline number " + std::to_string(i));
    // On 25 rows at most 15 entries show; the bar starts on the current one.
    CurrentTaglineIndex = 20;
    PicksStuff({kF12, kF11, kF12, kDown, kF12, kEnter});
    Shots().clear();
    EXPECT_EQ(ChangeTagline(), 1);
    EXPECT_EQ(Settings().tagline, "Tagline number 21");
    ASSERT_EQ(Shots().size(), 3u);
    const PicksShot& before = Shots()[0];
    EXPECT_EQ(before.row1, 6);
    EXPECT_EQ(before.row2, 6 + 15 + 1);
    EXPECT_TRUE(ShotHas(before, " Tagline number 20 "));
    for (const PicksShot* s : {&Shots()[1], &Shots()[2]}) {
        // The window lies on the smaller screen, the status line kept free.
        ASSERT_EQ(s->rows.size(), 15u);
        EXPECT_GE(s->row1, 0);
        EXPECT_LE(s->row2, 13);
        EXPECT_LE(s->col2, 59);
        EXPECT_GT(s->row2 - s->row1, 1);
    }
    EXPECT_TRUE(ShotHas(Shots()[1], " Tagline number 20 "));
    EXPECT_TRUE(ShotHas(Shots()[2], " Tagline number 21 "));

    // A list file's lines over the tagline list: both follow, the lines on top.
    platform::screen_use_headless(25, 80);
    rec_.ident.taglines.push_back("@tags.txt");
    WriteFile("tags.txt", "From the file\n");
    PicksStuff({kEnd, kEnter, kF11, kF12, kEnter});
    Shots().clear();
    EXPECT_EQ(ChangeTagline(), 1);
    EXPECT_EQ(Settings().tagline, "From the file");
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(ShotHas(Shots()[0], " From the file "));
    EXPECT_LE(Shots()[0].row2, 13);
    platform::screen_use_headless(25, 80);
}

}  // namespace
