// The larger menus: area actions, save menu, header menu, main menu.
#include "app/areas/area_menus.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/areas/area_sort.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/qwk_settings.h"
#include "app/config/random_lines.h"
#include "app/reader/view.h"
#include "app/text/control_lines.h"
#include "app/tools/shell_utils.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/write/attach_request.h"
#include "lib/memory.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

// Builds the menus for area actions, carbon copies, saving, header editing and the main bar, runs
// them, and turns the chosen tag into a result for the caller. Each menu is filled between begin
// and end, run, and its tag mapped, so a tag changed in one half must be changed in the other.
// Work on the message goes through writer_menu_hooks, whose members are tested before each call;
// InstallWriterMenuHooks sets some of them. The save and header menus loop, so a choice that only
// alters the message leads back to the menu.
WriterMenuHooks writer_menu_hooks;
// Index into Areas.scan_lists.pairs, stored by AskAreaAction just before it returns 10. Its other
// results leave the former value in place.
int CurrentScanList = -1;

namespace {

constexpr int kMenuColourSet = 9;
// Scan list number i gets the tag 1000 + i, well above the fixed tags that end at 112, so the two
// ranges cannot meet.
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

// One of the two directories is enough to offer the SOUP items.
bool soup_configured() {
    return cfg && (!cfg->screen.soup_in_dir.empty() || !cfg->screen.soup_out_dir.empty());
}

// A packet item with its Import and Export sub-menu.
void add_packet_item(vmenu& menu, int tag, const char* text, const char* title, int import_tag,
                     int export_tag) {
    menu.add_item(tag, text);
    menu.set_title(title, menu_colour(3), 2);
    menu.begin(ML_LIST);
    menu.add_item_flags(import_tag, L(330), MI_ENDTREE);
    menu.add_item_flags(export_tag, L(331), MI_ENDTREE);
    menu.set_selected(import_tag);
    menu.end();
}

}  // namespace

// Returns 1 to 3 for the three items, 4, 5 and 11 for the extra ones of the full menu, 6 and 7 for
// QWK export and import, 8 and 9 for SOUP export and import, 10 for a scan list, and 99 for the
// last item or no choice.
int AskAreaAction(vmenu& menu, const char* prompt, const char* item1, const char* item2,
                  const char* item3, bool full, const char* last_item, int help) {
    SetupQuestionMenu(menu, 1, 2, prompt, help);
    menu.begin(ML_LIST);
    menu.add_item(100, item1);
    menu.add_item(101, item2);
    menu.add_item(102, item3);
    if (full) {
        menu.add_item(103, L(72));
        menu.add_item(104, L(73));
        menu.add_item(105, L(325));
        const auto& lists = Areas.scan_lists.pairs;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            // A list named "Friends" is added as "FFriends".
            const std::string& name = lists[i].first;
            // The name's first letter doubles as its hot key, so all of it shows.
            menu.add_item(kScanListTag + static_cast<int>(i),
                          name.empty() ? std::string("  ") : name.substr(0, 1) + name);
        }
        if (qwk_configured()) add_packet_item(menu, 106, L(327), L(326), 107, 108);
        // The tags run the other way round from the QWK pair: here import is 111 and export 110.
        // The switch below allows for that.
        if (soup_configured()) add_packet_item(menu, 109, L(329), L(328), 111, 110);
    }
    menu.add_item(kLastAreaItem, last_item);
    // The short menu opens on its third item. The full one opens on its first, or on 103 while a
    // sort search text is set.
    menu.set_selected(full ? (AreaSortSearchText.empty() ? 100 : 103) : 102);
    menu.end();
    const int tag = menu.run();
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
    // The lower bound is tested first, so the subtraction cannot go negative before it is made
    // unsigned. Tag 1002 picks list 2.
    if (tag >= kScanListTag &&
        static_cast<std::size_t>(tag - kScanListTag) < Areas.scan_lists.pairs.size()) {
        CurrentScanList = tag - kScanListTag;
        return 10;
    }
    return 99;
}

// The personal form differs only in its prompt; items, help and results are the same.
int AskScanAreas(vmenu& menu, bool personal) {
    return AskAreaAction(menu, L(personal ? 332 : 68), L(69), L(70), L(71), true, L(74), 2002);
}

// This and the three functions after it use the short menu, so their results are limited to 1, 2,
// 3 and 99.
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

namespace {

constexpr int kListColourSet = 11;
// The same number as kScanListTag does no harm, as the two kinds of item are never in one menu.
constexpr int kSaveUtilTag = 1000;

// The message of the running save or carbon-copy menu, for its Change
// Attributes item.
MessageRecord* menu_message = nullptr;

bool quit_requested() {
    return the_keyboard.quit_request != 0;
}

bool taglines_configured() {
    return cfg && !cfg->ident.taglines.empty();
}

// Null when there is no current area, so callers test the result before using it.
AreaSettings* area_settings() {
    return CurrentArea ? CurrentArea->settings : nullptr;
}

// A setting that may name a file of random lines ("@file"), expanded and cut.
std::string expand_setting(const std::string& setting, std::size_t width) {
    std::string text;
    if (!setting.empty() && setting[0] == '@') {
        // The name after the "@" is the file to draw from. When no line can be had the result is
        // empty, not the setting's own text.
        if (!GetRandomLine(text, width, std::string_view(setting).substr(1))) text.clear();
    } else {
        text = setting.substr(0, width);
    }
    return text;
}

template <std::size_t N>
void copy_field(char (&field)[N], std::string_view text) {
    // Cuts the text to leave room for the NUL, which string::copy does not write itself.
    const std::size_t n = std::min(text.size(), N - 1);
    text.copy(field, n);
    field[n] = '\0';
}

// The first line with the flag gets the text, trailing blanks stripped.
void replace_line(MessageRecord& msg, std::uint32_t flag, std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A message without such a line stays as it is; no line is added.
    for (LineRecord* l = msg.lines; l; l = l->next) {
        if (!(l->flags & flag)) continue;
        char* copy = DBG_STRDUP(text.c_str());
        // The old text is released through the line, so this has to come before the pointer is
        // overwritten.
        FreeLineText(l);
        l->text = copy;
        return;
    }
}

void repaint_body(MessageRecord& msg) {
    if (writer_menu_hooks.repaint_body) writer_menu_hooks.repaint_body(msg);
}
void repaint_header(MessageRecord& msg) {
    if (writer_menu_hooks.repaint_header) writer_menu_hooks.repaint_header(msg);
}

// Menu actions take no argument, so the message reaches this one through menu_message, which is
// null when none of those menus is running.
void change_attrs_of_menu_message() {
    if (menu_message && writer_menu_hooks.change_attrs)
        writer_menu_hooks.change_attrs(*menu_message);
}

// The utility number of a pair: four bytes, little-endian; -1 when the entry is short.
long save_util_number(const VSaveUtil& utils, int pair) {
    // The entries come in twos: the even one holds the number, the odd one after it the menu text.
    // Pair 3 uses entries 6 and 7.
    const int entry = 2 * pair;
    if (entry + 1 >= utils.entries() || utils.offset(entry + 1) - utils.offset(entry) < 4)
        return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(utils.get(entry));
    // The bytes 2C 01 00 00 give 300. The top byte is made unsigned first, as a value of 128 or
    // more shifted by 24 would leave the range of int.
    return static_cast<long>(b[0] | (b[1] << 8) | (b[2] << 16) |
                             (static_cast<std::uint32_t>(b[3]) << 24));
}

// A configured text shown whole: its first letter doubles as its hot key.
std::string whole_text(const std::string& text) {
    return text.empty() ? std::string("  ") : text.substr(0, 1) + text;
}

// The text goes through msg.tagline first, so the visible line shows it as cut to that field. With
// the lead character "." and the tagline "Hello" the line becomes "... Hello", since replace_line
// strips the closing blank.
void new_tagline(MessageRecord& msg) {
    const AreaSettings* a = area_settings();
    if (!a) return;
    const std::string tag = expand_setting(a->tagline, 256);
    copy_field(msg.tagline, tag);
    const char lead = a->tagline_lead;
    replace_line(msg, LINE_TAGLINE, std::string(3, lead) + " " + msg.tagline + " ");
    repaint_body(msg);
}

void new_origin(MessageRecord& msg) {
    // The hook fills msg.origin, from which the line below is built. Without a hook the line is
    // rebuilt from the origin the message already has.
    if (writer_menu_hooks.make_origin) writer_menu_hooks.make_origin(msg);
    replace_line(msg, LINE_ORIGIN, std::string(" * Origin: ") + msg.origin + " ");
    repaint_body(msg);
}

}  // namespace

// Returns 1 for the first item and 0 for any other outcome. The copy-list format is not part of
// the result: its sub-menu writes it straight into the configuration.
int AskCarbonCopy(vmenu& menu, MessageRecord& msg, std::size_t copies) {
    menu_message = &msg;
    std::string title = L(134);
    // Trailing blanks go first so that the colon follows the word: " CC " with two copies becomes
    // " CC: 2 copies ".
    if (copies) {
        while (!title.empty() && title.back() == ' ') title.pop_back();
        title += ": " + std::to_string(copies) + (copies == 1 ? " copy " : " copies ");
    }
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, title.c_str(), 4004);
    menu.set_esc(false);
    menu.begin(ML_LIST);
    menu.add_item(100, L(135));
    menu.add_item(101, L(136));
    menu.add_item_action(102, L(137), change_attrs_of_menu_message, 0);
    menu.add_item(103, L(138));
    menu.set_title(L(139), menu_colour(3), 2);
    menu.begin(ML_LIST);
    // Item i has the tag 104 + i and stores the i-th value here, so tag 104 stores 4 and tag 108
    // stores 0. The preselection below is the same table read backwards and must change with it.
    static constexpr int kFormats[] = {4, 3, 2, 1, 0};  // Keep, Names, Visible, Hidden, Remove
    for (int i = 0; i < 5; ++i) {
        const int format = kFormats[i];
        // The value is captured by copy because the action runs inside menu.run, when the loop
        // variable is long gone.
        menu.add_item_action(
            104 + i, L(140 + static_cast<std::size_t>(i)),
            [format] {
                if (cfg) cfg->editor_kw.copy_list_mode = format;
            },
            MI_RETURN);
    }
    const int now = cfg ? cfg->editor_kw.copy_list_mode : 3;
    menu.set_selected(now >= 4 ? 104 : now == 3 ? 105 : now == 2 ? 106 : now == 1 ? 107 : 108);
    // Closes the format sub-menu; the selection set next belongs to the outer menu again.
    menu.end();
    menu.set_selected(100);
    menu.end();
    const int tag = menu.run();
    // Cleared as soon as the menu is done, so that the pointer does not outlive the caller's
    // message.
    menu_message = nullptr;
    return tag == 100 ? 1 : 0;
}

// With the SaveChoice flag off it answers Save without asking. Otherwise the menu comes back until
// the user saves, edits, views or confirms dropping; the other choices work on the message and go
// round again.
int AskSaveMsg(vmenu& menu, MessageRecord& msg) {
    if (editor_settings && !editor_settings->flag(EditorSettings::SaveChoice))
        return WriterAction::Save;
    for (;;) {
        menu_message = &msg;
        // The warning marks appear from 81 percent on; exactly 80 still shows none.
        const int pct = static_cast<int>(msg.quote_percent);
        SetStatusLineF(L(111), pct, pct > 80 ? "!!!" : "");
        char title[80];
        // The language text serves as the format and must ask for exactly one int. This is done
        // anew each round, since a choice may have changed the line count.
        std::snprintf(title, sizeof title, L(112), static_cast<int>(msg.line_count));
        SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, title, 4008);
        menu.begin(ML_LIST);
        menu.add_item(100, L(113));
        menu.add_item(101, L(114));
        menu.add_item(102, L(115));
        menu.add_item(103, L(116));
        menu.add_item_action(104, L(117), change_attrs_of_menu_message, 0);
        if (taglines_configured()) menu.add_item(105, L(323));
        menu.add_item(106, L(118));
        menu.add_item(107, L(119));
        menu.add_item(108, L(324));
        // Counts pairs, not entries, and also bounds the tag test after the switch.
        const int utils = editor_settings ? editor_settings->save_utils.count() : 0;
        for (int i = 0; i < utils; ++i)
            menu.add_item(kSaveUtilTag + i, whole_text(editor_settings->save_utils.get(2 * i + 1)));
        menu.set_selected(100);
        menu.end();
        const int tag = menu.run();
        menu_message = nullptr;
        switch (tag) {
            case 100:
                return WriterAction::Save;
            case 102:
                return WriterAction::Edit;
            case 107:
                return WriterAction::View;
            case 103:
                if (writer_menu_hooks.rot13) writer_menu_hooks.rot13(msg);
                repaint_body(msg);
                continue;
            case 105:
                // new_tagline reads the text from the current area's settings, so the hook must
                // have stored the new choice there before it returns true.
                if (writer_menu_hooks.change_tagline && writer_menu_hooks.change_tagline())
                    new_tagline(msg);
                continue;
            case 106:
                if (writer_menu_hooks.change_origin && writer_menu_hooks.change_origin())
                    new_origin(msg);
                continue;
            case 108:
                if (writer_menu_hooks.edit_header) writer_menu_hooks.edit_header(msg, 512);
                continue;
            default:
                break;
        }
        if (tag >= kSaveUtilTag && tag < kSaveUtilTag + utils) {
            // An entry too short to hold a number gives -1 and runs nothing, but the body is
            // repainted all the same.
            const long number = save_util_number(editor_settings->save_utils, tag - kSaveUtilTag);
            if (writer_menu_hooks.run_save_util && number >= 0)
                writer_menu_hooks.run_save_util(static_cast<int>(number), msg);
            repaint_body(msg);
            continue;
        }
        // No, or Esc: drop only when the user confirms it.
        vmenu drop;
        if (AskDropMsg(drop)) return WriterAction::Drop;
    }
}

// The outer loop covers the header entry and the menu, the inner one shows the menu again after a
// change. The result is Edit, Keep for saving as it stands, or Drop.
int EditHeaderMenu(vmenu& menu, int writer_mode, MessageRecord& msg) {
    repaint_header(msg);
    // header_first is a bit mask over the writer modes: 256 has bit 1, 512 bit 2, 103 bit 8 and
    // all others bit 4. A value of 5 therefore puts the header entry first for mode 256 and for
    // the modes not named here.
    const int bit = writer_mode == 256 ? 1 : writer_mode == 512 ? 2 : writer_mode == 103 ? 8 : 4;
    const bool header_first = editor_settings && (editor_settings->header_first & bit) != 0;
    const char* external = editor_settings ? editor_settings->external_editor() : "";
    const bool has_external = external && *external;
    for (;;) {
        SetStatusLine(L(123));
        if (header_first) {
            // A missing hook counts as a finished entry, so the menu still comes up.
            const bool done =
                !writer_menu_hooks.edit_header || writer_menu_hooks.edit_header(msg, writer_mode);
            if (!done || quit_requested()) return WriterAction::Drop;
        }
        const bool builtin = !editor_settings || editor_settings->flag(EditorSettings::Builtin);
        // Item 101 exists only when an external editor is set, so without one the selection falls
        // back to the built-in editor even if its flag is off.
        const int opens_on = builtin || !has_external ? 100 : 101;
        int tag = opens_on;
        for (;;) {
            // With the ExitMenu flag off no menu is shown, and the tag keeps its opening value,
            // which leads straight to the preferred editor.
            if (editor_settings && !editor_settings->flag(EditorSettings::ExitMenu)) break;
            // Starts from an empty menu each time, because the same object still holds the items
            // of the last round or of the yes-no question.
            menu = vmenu();
            menu.set_border(ColourSlot(kListColourSet, 0), ColourSlot(kListColourSet, 2));
            menu.set_colors(ColourSlot(kListColourSet, 1), ColourSlot(kListColourSet, 5),
                            ColourSlot(kListColourSet, 6), ColourSlot(kListColourSet, 4),
                            !cfg || cfg->switches[Sw::WindowShadows] ? ColourSlot(13, 8) : -1);
            menu.set_title(L(124), ColourSlot(kListColourSet, 3), 2);
            menu.set_position(kQuestionRow, kQuestionCol, 0, 0);
            menu.set_item_flags(0);
            menu.set_help(4006);
            menu.begin(ML_LIST);
            menu.add_item(100, L(125));
            if (has_external) menu.add_item(101, L(126));
            menu.add_item(102, L(127));
            menu.add_item(103, L(128));
            menu.add_item(104, L(129));
            if (taglines_configured()) menu.add_item(105, L(333));
            menu.add_item(106, L(130));
            menu.add_item(107, L(131));
            menu.set_selected(opens_on);
            menu.end();
            tag = menu.run();
            AreaSettings* a = area_settings();
            // Tags 103 to 106 and a declined empty save reach the end of the loop and show the
            // menu again; the other tags leave it.
            if (tag == 103) {
                if (writer_menu_hooks.change_attrs) writer_menu_hooks.change_attrs(msg);
                // Made after the attributes were changed, so that the list is built for the
                // message as it now stands.
                if (writer_menu_hooks.make_file_list) writer_menu_hooks.make_file_list(msg);
                repaint_header(msg);
            } else if (tag == 104) {
                const int chosen =
                    writer_menu_hooks.change_template ? writer_menu_hooks.change_template() : -1;
                // Without a hook the choice is -1 and fails this test. The template is stored in
                // the area's settings and not in the message.
                if (a && cfg && chosen >= 0 &&
                    static_cast<std::size_t>(chosen) < cfg->editor_kw.templates.size())
                    a->template_file =
                        cfg->editor_kw.templates[static_cast<std::size_t>(chosen)].file;
            } else if (tag == 105) {
                if (a && writer_menu_hooks.change_tagline && writer_menu_hooks.change_tagline()) {
                    // The expanded text replaces the setting itself, so an "@file" entry is
                    // settled to the one line drawn and later uses in this area see the same text.
                    // The save menu's new_tagline leaves the setting alone.
                    a->tagline = expand_setting(a->tagline, 76);
                    copy_field(msg.tagline, a->tagline);
                }
            } else if (tag == 106) {
                if (a && writer_menu_hooks.change_origin && writer_menu_hooks.change_origin()) {
                    a->origin = expand_setting(a->origin, 64);
                    copy_field(msg.origin, a->origin);
                }
            } else if (tag == 102 && writer_mode != 512 && writer_mode != 103 &&
                       writer_mode != 102 &&
                       !AskYesNo(menu, kQuestionRow, kQuestionCol, "Save a message with no text? ",
                                 "Y Yes, save it empty ", "N No, back to the menu ", 4006, false)) {
                // Nothing was typed yet: a stray Save must not post a bare tearline.
            } else {
                // Save arrives here once confirmed, or without the question in modes 512, 103 and
                // 102.
                break;
            }
            SetStatusLine(L(123));
        }
        // Goes on with the outer loop, not the inner one. Without a header entry to return to, Esc
        // falls through to the switch and drops the message.
        if (tag == -1 && header_first) continue;  // Esc: the header entry again
        repaint_header(msg);
        if (quit_requested()) return WriterAction::Drop;
        switch (tag) {
            case 100:
                // The choice is kept in the settings, so the menu opens on the same editor next
                // time.
                if (editor_settings) editor_settings->set_flag(EditorSettings::Builtin, true);
                return WriterAction::Edit;
            case 101:
                if (editor_settings) editor_settings->set_flag(EditorSettings::Builtin, false);
                return WriterAction::Edit;
            case 102:
                return WriterAction::Keep;
            // Takes in the last menu item as well as Esc when the header entry did not come first.
            default:
                return WriterAction::Drop;
        }
    }
}

// Returns the tag of a chosen command, or -1 when the tag lies below 0xFE00. The bar's own items,
// the help entries and leaving the menu thus all look like no choice to the caller.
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
        {104,
         "H Help ",
         {{kGeneral, "G General "}, {kSeparator, "----------"}, {kAbout, "A About   "}}},
    };
    // Without a configuration the shadow is on; -1 is passed when the switch is off.
    const int shadow = !cfg || cfg->switches[Sw::WindowShadows] ? ColourSlot(13, 8) : -1;

    menu = vmenu();
    menu.set_border(5, menu_colour(2));
    menu.set_colors(menu_colour(1), menu_colour(5), menu_colour(6), menu_colour(4), -1);
    menu.set_position(6, 0, platform::screen_cols(), 1);
    menu.set_help(9999);
    menu.set_item_flags(MI_ENDTREE);
    menu.begin(ML_BAR);
    for (const Pull& p : bar) {
        menu.add_item(p.tag, p.text);
        // Set for each pull-down before its begin, because the bar was given another border and no
        // shadow.
        menu.set_border(menu_colour(0), menu_colour(2));
        menu.set_colors(menu_colour(1), menu_colour(5), menu_colour(6), menu_colour(4), shadow);
        menu.begin(ML_LIST | ML_PULLDOWN);
        for (const Entry& e : p.items) {
            if (e.tag == kSeparator) {
                // Disabled so that the rule can be seen but not chosen.
                menu.add_item_flags(e.tag, std::string(" ") + e.text, MI_DISABLED);
                continue;
            }
            menu.add_item(e.tag, e.text);
            // This entry only opens a sub-menu. Its own tag is below the limit, while the two
            // replies inside it carry tags that are returned.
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

// Sets the hooks for repainting the body, making the origin, making the file list and running a
// save utility; the others keep whatever they hold. It must run before the menus if these four are
// to have any effect.
void InstallWriterMenuHooks() {
    writer_menu_hooks.repaint_body = [](MessageRecord& msg) {
        if (!body_view.is_open()) return;
        // Passes the current first line back in, so the view stays at the same place after the
        // text was changed.
        body_view.use(CurrentArea, &msg, body_view.first_line());
        body_view.paint();
    };
    writer_menu_hooks.make_origin = [](MessageRecord& msg) {
        const AreaSettings* a = CurrentArea ? CurrentArea->settings : nullptr;
        if (!a) return;
        // Emptied before MakeOrigin runs. The return above comes first, so without area settings
        // the message keeps its former origin.
        msg.origin[0] = 0;
        MakeOrigin(msg, a->origin, CurrentTearlineSettings().network, CurrentCtrlSettings());
    };
    writer_menu_hooks.make_file_list = [](MessageRecord& msg) { MakeFileList(msg, msg.subject); };
    writer_menu_hooks.run_save_util = [](int n, MessageRecord& msg) { RunExternUtil(msg, n); };
}

// The area screen names its question by the default title it shows.
int AskAreasByTitle(const char* title, bool scan_menu) {
    // A null title becomes an empty text, since a view must not be made from a null pointer.
    const std::string_view t = title ? title : "";
    // A title matches either as the language text or as the built-in English one, so both kinds of
    // caller are understood.
    auto is = [t](std::size_t slot, const char* builtin) { return t == L(slot) || t == builtin; };
    vmenu m;
    // For the scan menu an unknown title is no failure: anything but the personal title gets the
    // ordinary scan question.
    if (scan_menu) return AskScanAreas(m, is(332, " Scan PM "));
    if (is(75, " Heat Areas ")) return AskHeatAreas(m);
    if (is(80, " Zap Areas ")) return AskZapAreas(m);
    if (is(385, " Drop Msg Marks ")) return AskDropMarks(m);
    if (is(390, " Catch-Up Areas ")) return AskCatchupAreas(m);
    // An unknown title gives the same 99 as a menu left without a choice.
    return 99;
}
