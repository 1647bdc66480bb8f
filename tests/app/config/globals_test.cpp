/*
 * Checks how the global settings objects are created, filled with defaults and deleted, what the
 * palette tables hold, and how a line with style markers is split into coloured pieces.
 * CreateGlobals picks some defaults from the start options and the video adapter, so tests set
 * those first and the base fixture restores them afterwards. The styled-line fixture builds on the
 * same globals, gives every style its own colour in cfg and passes DrawStyledLine a callback that
 * records its output. The tests can then compare lists of pieces without a screen.
 */
#include "app/config/globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start/startup.h"
#include "app/ui/exits.h"
#include "arealists/importer.h"
#include "ftn/area_groups.h"
#include "lib/exit_list.h"
#include "winkit/video_init.h"

namespace {

class Globals : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_opts_ = StartOpts;
        saved_adapter_ = vvid.adapter;
    }
    void TearDown() override {
        // Some tests delete the globals themselves and leave cfg null, so this only clears up
        // after the others.
        if (cfg) DeleteGlobals();
        StartOpts = saved_opts_;
        vvid.adapter = saved_adapter_;
    }
    StartupOptions saved_opts_;
    int saved_adapter_ = 0;
};

TEST_F(Globals, CreatedWithBuiltInDefaultsAndDeletedToNull) {
    EXPECT_EQ(cfg, nullptr);
    vvid.adapter = 0x800;
    CreateGlobals();
    ASSERT_NE(cfg, nullptr);
    ASSERT_NE(area_groups, nullptr);
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(area_groups->kinds(), 55);

    // A handful of representative values of each settings record.
    struct Case {
        const char* what;
        long long got;
        long long want;
    };
    // One table can hold settings of different integer types because each is widened to long long.
    // The share mode comes from StartOpts, which this test leaves untouched.
    const Case cases[] = {
        {"share mode from the command line", cfg->paths.share_mode, 0x40},
        {"switch CHRSKLUDGE on", cfg->switches[Sw::ChrsKludge], 1},
        {"switch INTERNETVIAGATE off", cfg->switches[Sw::InternetViaGate], 0},
        {"switch AKAPICKNET on", cfg->switches[Sw::AkaPickNet], 1},
        {"colour set 1 slot 1", cfg->colours.colour_sets[1][1], 0x1F},
        {"colour set 4 slot 5", cfg->colours.colour_sets[4][5], 0x8F},
        {"palette register 0 not configured", cfg->colours.palette_registers[0], -1},
        {"palette register 15 not configured", cfg->colours.palette_registers[15], -1},
        {"hide style markers", cfg->hide_style_markers, 1},
        {"group by letter", cfg->group_by_letter, 1},
        {"area count mode", cfg->areas.area_count_mode, 1},
        {"printer page lines", cfg->paths.printer_page_lines, 60},
        {"tagline append", cfg->ident.tagline_append, 1},
        {"time-out", cfg->screen.timeout, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(cfg->paths.log_name, "vireon.log");
    EXPECT_EQ(cfg->areas.area_order, "FYTUE");
    EXPECT_EQ(cfg->ident.tearline, "@longpid @version");
    EXPECT_TRUE(cfg->ident.robot_names.empty());  // only a text read adds the built-in names

    // The header carries the build stamps in their fixed forms.
    EXPECT_EQ(cfg->build_date, ProgramBuildDate());
    EXPECT_EQ(cfg->build_date.size(), ConfigRecord::kBuildDateWidth);
    EXPECT_EQ(cfg->build_time.size(), ConfigRecord::kBuildTimeWidth);

    DeleteGlobals();
    EXPECT_EQ(cfg, nullptr);
    EXPECT_EQ(area_groups, nullptr);
    EXPECT_EQ(importer, nullptr);
}

TEST_F(Globals, StartOptionsAndAdapterChooseTheirDefaults) {
    struct Case {
        int adapter;
        int share_option;
        const ColourSets* palette;
    };
    // The adapter alone decides the palette: 0x801 gives the mono one, 0x800 the normal one. The
    // last row makes sure that a share option of 0 is stored as 0 and not replaced by 0x40.
    const Case cases[] = {
        {0x800, 0x40, &kPaletteNormal},
        {0x801, 0x40, &kPaletteMono},
        {0x800, 0, &kPaletteNormal},
    };
    for (const auto& c : cases) {
        vvid.adapter = c.adapter;
        StartOpts.share_mode = c.share_option;
        CreateGlobals();
        EXPECT_EQ(cfg->colours.colour_sets, *c.palette) << "adapter " << c.adapter;
        EXPECT_EQ(cfg->paths.share_mode, c.share_option);
        // Deleted within the loop so that the next round chooses its defaults anew.
        DeleteGlobals();
    }
}

// Tests and the program may create and delete the globals more than once: a
// deletion must leave no exit routine behind that would delete them again.
TEST_F(Globals, DeletingThemWithdrawsTheirExitRoutine) {
    // Compares with the count found at the start and not with zero, since other code may have
    // registered routines too. A routine left behind would raise the count with each round.
    const int before = vatexit::pending_exit_routines();
    for (int round = 0; round < 3; ++round) {
        CreateGlobals();
        EXPECT_EQ(before + 1, vatexit::pending_exit_routines()) << round;
        DeleteGlobals();
        EXPECT_EQ(before, vatexit::pending_exit_routines()) << round;
    }
}

// The error exit deletes the globals once, through the exit routine (the
// sanitizers end the child otherwise, with another code).
TEST(GlobalsDeathTest, ErrorExitDeletesThemOnce) {
    // Runs in a child process, so the globals of the test program are not touched. The argument 14
    // comes out as exit status 34.
    EXPECT_EXIT(
        {
            CreateGlobals();
            ErrorExit(14);
        },
        testing::ExitedWithCode(34), "");
}

TEST(Palettes, FoundByNameWithoutCaseAndHoldTheirValues) {
    EXPECT_EQ(find_palette("normal"), &kPaletteNormal);
    EXPECT_EQ(find_palette("INTENSE"), &kPaletteIntense);
    EXPECT_EQ(find_palette("Mono"), &kPaletteMono);
    // The whole name must match: a leading part of one finds nothing.
    EXPECT_EQ(find_palette("Mon"), nullptr);
    EXPECT_EQ(find_palette(""), nullptr);

    struct Case {
        const ColourSets* palette;
        int set, slot, value;
    };
    const Case cases[] = {
        {&kPaletteNormal, 0, 0, 0x05},   {&kPaletteNormal, 7, 8, 0x02},
        {&kPaletteNormal, 14, 8, 0x0F},  {&kPaletteIntense, 0, 1, 0xF0},
        {&kPaletteIntense, 4, 13, 0x05}, {&kPaletteIntense, 12, 1, 0xF9},
        {&kPaletteMono, 1, 1, 0x70},     {&kPaletteMono, 9, 0, 0x03},
        {&kPaletteMono, 15, 13, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ((*c.palette)[c.set][c.slot], c.value) << c.set << "/" << c.slot;
}

TEST_F(Globals, DefaultListsGiveTheBuiltInRobotNamesInOrder) {
    CreateGlobals();
    // CreateGlobals leaves the robot names empty, so they can only come from this call. The
    // vectors are compared element by element, which makes the order count.
    SetDefaultLists();
    const std::vector<std::string> want = {"AreaFix", "AreaMgr", "FileFix", "AreaLink",
                                           "AllFix",  "Raid",    "GEcho"};
    EXPECT_EQ(cfg->ident.robot_names, want);
}

}  // namespace

namespace {

// One call of the drawing callback. The defaulted comparison lets whole vectors of pieces be
// compared, so a missing, extra or misplaced piece fails the test.
struct Drawn {
    int column;
    int attr;
    std::string text;
    bool operator==(const Drawn&) const = default;
};

// Matches the callback form of DrawStyledLine, with the context pointer carrying the vector to
// fill. The text is copied because a string_view does not own its characters.
void Record(void* context, int row, int column, int attribute, std::string_view text) {
    EXPECT_EQ(row, 3);
    static_cast<std::vector<Drawn>*>(context)->push_back({column, attribute, std::string(text)});
}

// googletest uses this to print pieces when a comparison fails. The stream goes back to decimal
// after the attribute, or the columns of later pieces would print in hex.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "{" << d.column << ", " << std::hex << d.attr << std::dec << ", \"" << d.text
              << "\"}";
}

class StyledLine : public Globals {
  protected:
    void SetUp() override {
        Globals::SetUp();
        CreateGlobals();
        // Distinct attributes: style index s draws in kStyle + s.
        for (int s = 1; s <= 15; ++s) {
            // Style s has slot s + 1 counted from set 12, with 14 slots to a set. Style 1 is set
            // 12 slot 2, style 12 is set 12 slot 13, and style 13 moves on to set 13 slot 0.
            const int slot = s + 1;
            cfg->colours.colour_sets[12 + slot / 14][slot % 14] = kStyle + s;
        }
    }
    // Draws on row 3, which Record expects, starting at column 10. A piece's column is therefore
    // 10 plus its offset in the drawn text.
    std::vector<Drawn> Draw(std::string_view text, int hide) {
        std::vector<Drawn> out;
        DrawStyledLine(text, 3, 10, hide, kPlain, Record, &out);
        return out;
    }
    static constexpr int kPlain = 0x07;
    // Lies above kPlain, so no style attribute can be mistaken for plain text.
    static constexpr int kStyle = 0x100;
};

TEST_F(StyledLine, PiecesWithMarkersHiddenKeepTheLineWidth) {
    struct Case {
        const char* text;
        std::vector<Drawn> want;
    };
    // Markers add up to the style index: * is 1, / is 2, _ is 4 and # is 8, so "_#" gives 12 and
    // all four give 15. Hidden markers pull the text left, and blanks at the end make up the
    // width: "a *bold* b" has ten characters, its pieces reach column 18 and two blanks fill up to
    // 20. Closing markers may come in either order, but they must be the same ones that opened the
    // piece.
    const Case cases[] = {
        {"a *bold* b",
         {{10, kPlain, "a "}, {12, kStyle + 1, "bold"}, {16, kPlain, " b"}, {18, kPlain, "  "}}},
        {"*/both/* x", {{10, kStyle + 3, "both"}, {14, kPlain, " x"}, {16, kPlain, "    "}}},
        {"*/both*/ x", {{10, kStyle + 3, "both"}, {14, kPlain, " x"}, {16, kPlain, "    "}}},
        {"*two words*", {{10, kStyle + 1, "two words"}, {19, kPlain, "  "}}},
        {"(_#x#_)",
         {{10, kPlain, "("}, {11, kStyle + 12, "x"}, {12, kPlain, ")"}, {13, kPlain, "    "}}},
        {"*_#x#_*", {{10, kStyle + 13, "x"}, {11, kPlain, "      "}}},
        {"*/_#x#_/*", {{10, kStyle + 15, "x"}, {11, kPlain, "        "}}},
        {"_a_ and #b#",
         {{10, kStyle + 4, "a"},
          {11, kPlain, " and "},
          {16, kStyle + 8, "b"},
          {17, kPlain, "    "}}},
        // Runs that form no piece stay plain.
        {"**no** x", {{10, kPlain, "**no** x"}}},
        {"a*no* x", {{10, kPlain, "a*no* x"}}},
        {"* no*", {{10, kPlain, "* no*"}}},
        {"*-no*", {{10, kPlain, "*-no*"}}},
        {"*no -*", {{10, kPlain, "*no -*"}}},
        {"*no/ x", {{10, kPlain, "*no/ x"}}},
        {"x *open and no close", {{10, kPlain, "x *open and no close"}}},
        {"end *", {{10, kPlain, "end *"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Draw(c.text, 1), c.want) << '"' << c.text << '"';
}

// With markers shown, plain text is not passed to the callback at all, and nothing shifts: "/y/"
// stands at offset 8 and is drawn at column 18.
TEST_F(StyledLine, MarkersShownDrawOnlyThePiecesWithTheirMarkers) {
    EXPECT_EQ(Draw("a *bold* b", 0), (std::vector<Drawn>{{12, kStyle + 1, "*bold*"}}));
    EXPECT_EQ(Draw("a*no* x", 0), std::vector<Drawn>{});
    EXPECT_EQ(Draw("*x* and /y/", 0),
              (std::vector<Drawn>{{10, kStyle + 1, "*x*"}, {18, kStyle + 2, "/y/"}}));
}

TEST_F(StyledLine, StopCharactersInsideKeepTheTextPlain) {
    // A stop character inside the markers turns the whole run into plain text, which is then drawn
    // as one piece with its markers, even when markers are to be hidden.
    cfg->screen.style_stop = ".";
    EXPECT_EQ(Draw("*a.b*", 1), (std::vector<Drawn>{{10, kPlain, "*a.b*"}}));
    // The last character of the styled text may be one.
    EXPECT_EQ(Draw("*ab.*", 1), (std::vector<Drawn>{{10, kStyle + 1, "ab."}, {13, kPlain, "  "}}));
}

}  // namespace
