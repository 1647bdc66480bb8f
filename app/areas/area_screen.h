// The area selection screen: the list of every message area, one line per
// area in the configured columns, with type-to-search, mark sets, scans and
// the catch-up, heat, zap and mark-dropping commands. The reader calls
// PickArea whenever the user is to choose an area.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Routines of other parts of the program the screen reaches; each may stay
// null, then a safe default acts (no question answers "nothing").
struct AreaScreenHooks {
    // The exit question; non-zero on yes. Null: the program's exit question.
    int (*ask_quit)() = nullptr;
    void (*shell_escape)() = nullptr;
    void (*touch_netmail)() = nullptr;
    // The scan question (scan_menu set: answers 1-11 or 99) and the heat, zap,
    // catch-up and drop questions (1 all, 2 the mark set, 3 the current
    // area, 99 nothing). Null answers 99.
    int (*ask_areas)(const char* title, bool scan_menu) = nullptr;
    void (*sound_event)(const char* event_name) = nullptr;
};
extern AreaScreenHooks area_screen_hooks;

// Commands of the area-list key set.
namespace AreaCmd {
inline constexpr std::uint16_t Leave = 0xFEA0, ExitAsk = 0xFEA1, BoardNumbers = 0xFEA2,
                               MarkAllRead = 0xFEA3, Shell = 0xFEA4, ClearMsgMarks = 0xFEA5,
                               First = 0xFEA6, Last = 0xFEA7, Next = 0xFEA8, Previous = 0xFEA9,
                               SetHighwater = 0xFEAA, JumpNextMarked = 0xFEAC,
                               FindNextMatch = 0xFEAD, QuitAtOnce = 0xFEB0, Scan = 0xFEB1,
                               ScanPersonal = 0xFEB2, Choose = 0xFEB3, PickMarkSet = 0xFEB4,
                               StopSound = 0xFEB5, ToggleMark = 0xFEB6, TouchNetmail = 0xFEB7,
                               WriteLastread = 0xFEB8, ResetHighwater = 0xFEB9, Nothing = 0xFFA0;
}

// Position and width of each column letter A-Z of the area list (width 0:
// not shown, position -1), worked out from the column format for a screen
// of the given width.
struct AreaColumnLayout {
    std::array<int, 26> pos{};
    std::array<int, 26> width{};
    int at(char letter) const { return pos[static_cast<std::size_t>(letter - 'A')]; }
    int wide(char letter) const { return width[static_cast<std::size_t>(letter - 'A')]; }
};
AreaColumnLayout MakeAreaColumns(std::string_view format, int screen_cols);

// Area-list columns, in the order A M D C P U N E G: start and width.
struct AreaColumns {
    std::array<int, 9> start{};
    std::array<int, 9> width{};
};
// The columns start-up and a change of the screen's size lay out.
extern AreaColumns AreaListColumns;

// Lays the area list out: the configured column format (letters, each with
// an optional width), the screen width, the longest echo id, the configured
// echo-id width (0 none, negative added to the longest) and the group width.
AreaColumns LayoutAreaColumns(std::string_view format, int columns, int echo_id_len,
                              int id_width_cfg, int group_width);

// Runs the screen. Returns the chosen area's number; -1 when the user left
// without choosing (then area_id receives the area under the bar) or while
// the quit request is set. area_id gives the area the bar starts on. Esc
// leaves a picker below the top row, or one asked to (`esc_leaves`), without
// choosing; on the full-screen list it is the exit question.
long PickArea(const char* title, int top_row, std::uint32_t& area_id, bool esc_leaves = false);

// True while PickArea runs.
bool AreaPickerRunning();
// The exit handler's call while the screen runs: its windows go without
// restoring what lay under them.
void DropAreaPickerWindows();
// Redraws the running screen's page with the bar and its status line.
void RedrawAreaPicker();

// Asks the running screen to leave at once; nothing when it does not run.
void LeaveAreaPicker();
// Builds the running screen's list again (areas added or sorted) and centres the bar.
void RebuildAreaPicker();
