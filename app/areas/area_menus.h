// The larger menus: the area screen's scan, heat, zap, catch-up and drop
// menus, the writer's carbon-copy, save and editing menus, and the reader's
// pull-down main menu.
#pragma once

#include <cstddef>
#include <cstdint>

class vmenu;
struct MessageRecord;

// Area-action menus at row 1, column 2. Items 100, 101, 102 and 112 (last);
// the full form adds the scan items. Results: 1 all, 2 marked, 3 current,
// 4 matching, 5 unscanned, 6 QWK export, 7 QWK import, 8 SOUP export,
// 9 SOUP import, 10 a scan list (made current), 11 group, 99 nothing.
int AskAreaAction(vmenu& menu, const char* prompt, const char* item1, const char* item2,
                  const char* item3, bool full, const char* last_item, int help);
int AskScanAreas(vmenu& menu, bool personal);
int AskHeatAreas(vmenu& menu);
int AskZapAreas(vmenu& menu);
int AskDropMarks(vmenu& menu);
int AskCatchupAreas(vmenu& menu);
// The area screen's scan, heat, zap, drop and catch-up questions, told apart
// by their title: 1 all, 2 the mark set, 3 the current area, 99 nothing.
int AskAreasByTitle(const char* title, bool scan_menu);

// The scan list (index into the area list's scan lists) that the last
// answer 10 chose; -1 before any.
extern int CurrentScanList;

// Writer action codes.
namespace WriterAction {
inline constexpr int Keep = 0, Save = 114, View = 116, Edit = 512, Drop = 2048;
}

// 1 when Process was chosen, else 0. Esc does not leave the top level.
// `copies`, when not 0, is named in the question's title.
int AskCarbonCopy(vmenu& menu, MessageRecord& msg, std::size_t copies = 0);
// 114 save, 512 continue editing, 116 view, 2048 drop.
int AskSaveMsg(vmenu& menu, MessageRecord& msg);
// Before the text is edited: 512 edit, 0 save without editing, 2048 drop.
int EditHeaderMenu(vmenu& menu, int writer_mode, MessageRecord& msg);

// Routines of the writer, the views and the pick lists that the writer's
// menus run; each may stay null, then its item does nothing.
struct WriterMenuHooks {
    void (*change_attrs)(MessageRecord& msg) = nullptr;
    void (*rot13)(MessageRecord& msg) = nullptr;
    void (*repaint_body)(MessageRecord& msg) = nullptr;
    void (*repaint_header)(MessageRecord& msg) = nullptr;
    // Pick lists of taglines and origins: true when the user chose one; it is
    // then the current area's tagline or origin setting.
    bool (*change_tagline)() = nullptr;
    bool (*change_origin)() = nullptr;
    // Template pick list: the chosen template's index, -1 when none.
    int (*change_template)() = nullptr;
    // The message's origin field from the area's origin setting.
    void (*make_origin)(MessageRecord& msg) = nullptr;
    // The header entry; false when the user aborted it.
    bool (*edit_header)(MessageRecord& msg, int writer_mode) = nullptr;
    void (*make_file_list)(MessageRecord& msg) = nullptr;
    void (*run_save_util)(int utility, MessageRecord& msg) = nullptr;
};
extern WriterMenuHooks writer_menu_hooks;
// Installs the body repaint, the origin, the file list and the save tools.
void InstallWriterMenuHooks();

// Reader's main menu: the reader command id of the chosen item, or -1.
int ReadMainMenu(vmenu& menu);
