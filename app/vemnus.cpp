/*
 * Builds the area-action menus and the reader's menu bar, runs them and turns the chosen tag into
 * a result. The area questions differ only in texts and help number and share AskAreaAction, which
 * returns an action code from 1 to 11, or 99 when nothing usable was chosen. Code 10 comes with a
 * second result in the global CurrentScanList. ReadMainMenu needs no such table, since its command
 * tags are themselves the return values. The three writer questions return constants.
 */
#include "app/vemnus.h"

#include <string>

#include "app/vcalsort.h"
#include "app/vcalst.h"
#include "app/vclang.h"
#include "app/veglob.h"
#include "app/vemenu.h"
#include "app/vemsgs.h"
#include "app/veqwks.h"
#include "app/vescrn.h"
#include "platform/pscreen.h"
#include "vall/vwinmenu.h"

WriterMenuHooks writer_menu_hooks;
// Index into Areas.scan_lists.pairs, -1 until a list is first chosen. Other choices leave the old
// index in place, so it belongs to the answer only when AskAreaAction has just returned 10.
int CurrentScanList = -1;

namespace {

constexpr int kMenuColourSet = 9;
// List tags start well above the fixed tags 100 to 112, so the two ranges cannot meet however many
// lists are configured.
constexpr int kLastAreaItem = 112, kScanListTag = 1000;

const char* L(std::size_t slot) {
    return LanguageText(slot);
}

int menu_colour(int slot) {
    return ColourSlot(kMenuColourSet, slot);
}

bool qwk_configured() {
    return qwk_config && !qwk_config->import_path().empty();
}

// One directory, inbound or outbound, is enough to offer the packet item.
bool soup_configured() {
    return cfg && (!cfg->screen.soup_in_dir.empty() || !cfg->screen.soup_out_dir.empty());
}

// A packet item with its Import and Export sub-menu.
void add_packet_item(vmenu& menu, int tag, const char* text, const char* title, int import_tag,
                     int export_tag) {
    // The calls depend on their order: the item comes first, then the title and begin for the
    // sub-menu under it, and end returns to the outer list.
    menu.add_item(tag, text);
    menu.set_title(title, menu_colour(3), 2);
    menu.begin(ML_LIST);
    menu.add_item_flags(import_tag, L(330), MI_ENDTREE);
    menu.add_item_flags(export_tag, L(331), MI_ENDTREE);
    menu.set_selected(import_tag);
    menu.end();
}

}  // namespace

int AskAreaAction(vmenu& menu, const char* prompt, const char* item1, const char* item2,
                  const char* item3, bool full, const char* last_item, int help) {
    SetupQuestionMenu(menu, 1, 2, prompt, help);
    menu.begin(ML_LIST);
    menu.add_item(100, item1);
    menu.add_item(101, item2);
    menu.add_item(102, item3);
    // The short form stops at three actions and the closing item; only AskScanAreas asks for the
    // full one.
    if (full) {
        menu.add_item(103, L(72));
        menu.add_item(104, L(73));
        menu.add_item(105, L(325));
        const auto& lists = Areas.scan_lists.pairs;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const std::string& name = lists[i].first;
            // The name's first letter doubles as its hot key, so all of it shows.
            menu.add_item(kScanListTag + static_cast<int>(i),
                          name.empty() ? std::string("  ") : name.substr(0, 1) + name);
        }
        // Import and export tags are passed in that order, so the second packet item gives 111 for
        // import and 110 for export.
        if (qwk_configured()) add_packet_item(menu, 106, L(327), L(326), 107, 108);
        if (soup_configured()) add_packet_item(menu, 109, L(329), L(328), 111, 110);
    }
    menu.add_item(kLastAreaItem, last_item);
    // In the full menu the bar starts on 103 when an area search text is set and on 100 otherwise;
    // the short menu starts on its third item.
    menu.set_selected(full ? (AreaSortSearchText.empty() ? 100 : 103) : 102);
    menu.end();
    const int tag = menu.run();
    // Codes do not follow tag order: imports 107 and 111 become 7 and 9, exports 108 and 110
    // become 6 and 8. The packet items 106 and 109 and the closing item 112 have no case and end
    // as 99.
    switch (tag) {
        case 100:
            return 1;
        case 101:
            return 2;
        case 102:
            return 3;
        case 103:
            return 4;
        case 104:
            return 5;
        case 105:
            return 11;
        case 107:
            return 7;
        case 108:
            return 6;
        case 111:
            return 9;
        case 110:
            return 8;
        default:
            break;
    }
    // The lower bound is tested first, because a negative tag would turn into a huge index in the
    // cast. With three lists, tag 1002 stores index 2 and returns 10, while 1003 returns 99.
    if (tag >= kScanListTag &&
        static_cast<std::size_t>(tag - kScanListTag) < Areas.scan_lists.pairs.size()) {
        CurrentScanList = tag - kScanListTag;
        return 10;
    }
    return 99;
}

// The personal flag changes the prompt only; items and result codes are the same for both scans.
int AskScanAreas(vmenu& menu, bool personal) {
    return AskAreaAction(menu, L(personal ? 332 : 68), L(69), L(70), L(71), true, L(74), 2002);
}

int AskHeatAreas(vmenu& menu) {
    return AskAreaAction(menu, L(75), L(76), L(77), L(78), false, L(79), 2004);
}

int AskZapAreas(vmenu& menu) {
    return AskAreaAction(menu, L(80), L(81), L(82), L(83), false, L(84), 2005);
}

int AskDropMarks(vmenu& menu) {
    return AskAreaAction(menu, L(385), L(386), L(387), L(388), false, L(389), 2007);
}

int AskCatchupAreas(vmenu& menu) {
    return AskAreaAction(menu, L(390), L(391), L(392), L(393), false, L(394), 2008);
}

int AskCarbonCopy(vmenu&, MessageRecord&) {
    return 0;
}

int AskSaveMsg(vmenu&, MessageRecord&) {
    return WriterAction::Save;
}

int EditHeaderMenu(vmenu&, int, MessageRecord&) {
    return WriterAction::Drop;
}

int ReadMainMenu(vmenu& menu) {
    struct Entry {
        int tag;
        const char* text;
    };
    struct Pull {
        int tag;
        const char* text;
        std::initializer_list<Entry> items;
    };
    // Tags below 0xFE00 are the bar's own items and the help entries.
    constexpr int kOtherArea = 1075, kGeneral = 1076, kSeparator = 1077, kAbout = 1078;
    // A tag from 0xFE00 up reaches the caller unchanged, so a new command needs a tag in that
    // range; 100 to 104 and 1075 to 1078 only name menu entries and come back as -1.
    const Pull bar[] = {
        {100, "M Main ", {{0xFF50, "S Shell to OS "}, {0xFF78, "Q Quit Vireon "}}},
        {101,
         "E Edit ",
         {{0xFF77, "E Enter new msg     "},
          {0xFF7A, "Q Quote-reply       "},
          {0xFF4C, "C Comment-reply     "},
          {kOtherArea, "O Other area reply >"}}},
        {102,
         "C Change ",
         {{0xFF47, "O Origin    "},
          {0xFF4A, "U Username  "},
          {0xFF42, "A Aka       "},
          {0xFF43, "M Msg attrs "},
          {0xFF49, "T Template  "}}},
        {103,
         "U Util ",
         {{0xFF4D, "C Copy/Move/Forward     "},
          {0xFF6B, "L List messages         "},
          {0xFF91, "W Write to disk/printer "},
          {0xFF53, "F File request          "}}},
        {104, "H Help ", {{kGeneral, "G General "}, {kSeparator, "----------"}, {kAbout, "A About   "}}},
    };
    // A missing configuration counts as shadows on; -1 stands for no shadow.
    const int shadow =
        !cfg || cfg->switches[Sw::WindowShadows] ? ColourSlot(13, 8) : -1;

    // Assigning a new menu drops whatever the caller's object held from an earlier run.
    menu = vmenu();
    menu.set_border(5, menu_colour(2));
    menu.set_colors(menu_colour(1), menu_colour(5), menu_colour(6), menu_colour(4), -1);
    menu.set_position(6, 0, platform::screen_cols(), 1);
    menu.set_help(9999);
    menu.set_item_flags(MI_ENDTREE);
    menu.begin(ML_BAR);
    for (const Pull& p : bar) {
        menu.add_item(p.tag, p.text);
        // Border and colours are set again for each pull-down, as the bar has its own border and
        // no shadow.
        menu.set_border(menu_colour(0), menu_colour(2));
        menu.set_colors(menu_colour(1), menu_colour(5), menu_colour(6), menu_colour(4), shadow);
        menu.begin(ML_LIST | ML_PULLDOWN);
        for (const Entry& e : p.items) {
            // The separator is added disabled so that it cannot be chosen, and the continue keeps
            // it from being added a second time as a normal item.
            if (e.tag == kSeparator) {
                menu.add_item_flags(e.tag, std::string(" ") + e.text, MI_DISABLED);
                continue;
            }
            menu.add_item(e.tag, e.text);
            // This sub-menu has to be opened before the next item is added, so that it hangs under
            // the entry just made.
            if (e.tag == kOtherArea) {
                menu.set_title(" Other Area ", menu_colour(3), 2);
                menu.begin(ML_LIST);
                menu.add_item(0xFF6E, "Q Quote-reply   ");
                menu.add_item(0xFF6D, "C Comment-reply ");
                menu.end();
            }
        }
        menu.end();
    }
    menu.end();
    const int tag = menu.run();
    return tag >= 0xFE00 ? tag : -1;
}
