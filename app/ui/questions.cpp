// Question menus: yes/no questions and small choices.
#include "app/ui/questions.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "msgbase/message.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/video.h"

// Puts small choices to the user through a menu object the caller owns and turns the chosen item's
// tag into the code the caller acts on. A question first prepares the menu with SetupQuestionMenu,
// then calls begin, adds its items in display order and hands over to finish, which picks the
// opening item, ends the item list and runs the menu. Warnings stay on screen beside the menu for
// as long as an InfoWindow object lives. The static variables carry earlier answers from one call
// to the next, so repeated questions can open on the last choice, until ResetQuestionMenus
// restores the start values.
QuestionMenuHooks question_hooks;

namespace {

constexpr vkey kLeft = 0x4B00, kRight = 0x4D00;
// Colour set of the menus: 0 frame type, 1 items and window, 2 border,
// 3 title, 4 selection bar, 5 hot key, 6 disabled item.
constexpr int kMenuColourSet = 9;
constexpr int kShadowColourSet = 13, kShadowSlot = 8;

// Remembered answers of the run.
constexpr int kCopyMoveStart = 102, kWriteToStart = 100, kMarkWhatStart = 100, kMarkedStart = 100;
// Holds an item tag, not the code AskCopyMoveForward returns. The two ranges overlap: tag 102 is
// forward, while return code 102 is copy.
int last_copy_move = kCopyMoveStart;
int last_write_to = kWriteToStart;
// Flipped by item 103 of AskWriteTo while its menu is open. Esc does not undo the flip, so the
// next call starts with the new setting.
bool write_header = true;
int last_mark_what = kMarkWhatStart;
int last_marked = kMarkedStart;

const char* L(std::size_t slot) {
    return LanguageText(slot);
}

int menu_colour(int slot) {
    return ColourSlot(kMenuColourSet, slot);
}

// Without a configuration the shadows count as on, so questions asked before one exists still get
// them.
bool shadows_on() {
    return !cfg || cfg->switches[Sw::WindowShadows] != 0;
}

// A yes/no question at the questions' usual place.
bool yes_no(vmenu& menu, std::size_t prompt, std::size_t yes, std::size_t no, int help,
            bool default_yes) {
    return AskYesNo(menu, kQuestionRow, kQuestionCol, L(prompt), L(yes), L(no), help, default_yes);
}

// Runs a menu built by the caller between begin and end.
int finish(vmenu& menu, int opens_on) {
    // opens_on must be the tag of an item already added. The items belong between the caller's
    // begin and the end called here.
    menu.set_selected(opens_on);
    menu.end();
    return menu.run();
}

// Ties the warning window to a scope: the menu's answer is computed before the destructor runs, so
// the warning stays up until the user has chosen. A null text opens nothing, and then closes
// nothing either, which leaves a window shown by someone else alone.
struct InfoWindow {
    explicit InfoWindow(const char* text) : shown(text != nullptr) {
        if (shown) ShowInfoWindow(text);
    }
    ~InfoWindow() {
        if (shown) ShowInfoWindow(nullptr);
    }
    bool shown;
};

// The first character of an item text: its hot key.
vkey hot_key_of(const char* text) {
    // The cast through unsigned char keeps a letter above 127 from turning into a negative key
    // code. A null or empty text gives 0.
    return static_cast<vkey>(static_cast<unsigned char>(text && *text ? *text : 0));
}

}  // namespace

void SetupQuestionMenu(vmenu& menu, int row, int col, const char* prompt, int help) {
    // The caller's menu object is reused from question to question, so it is replaced by a fresh
    // one. Otherwise the items and settings of the previous question would carry over.
    menu = vmenu();
    menu.set_border(menu_colour(0), menu_colour(2));
    menu.set_colors(menu_colour(1), menu_colour(5), menu_colour(6), menu_colour(4),
                    shadows_on() ? ColourSlot(kShadowColourSet, kShadowSlot) : -1);
    menu.set_title(prompt, menu_colour(3), 2);
    menu.set_position(row, col, 0, 0);
    menu.set_item_flags(MI_RETURN);
    menu.set_help(help);
}

bool AskYesNo(vmenu& menu, int row, int col, const char* prompt, const char* yes_text,
              const char* no_text, int help, bool default_yes) {
    HandleEvent(SoundEv::Question);
    SetupQuestionMenu(menu, row, col, prompt, help);
    menu.begin(ML_LIST);
    menu.add_item(100, yes_text);
    menu.add_item(101, no_text);
    // Anything other than tag 100 counts as no, so leaving with Esc (-1) gives false even when the
    // menu opened on yes.
    return finish(menu, default_yes ? 100 : 101) == 100;
}

int AskQuit(vmenu& menu) {
    // Uses its own place at row 1, column 2. The answer is a bit value (0x800 or 0), not a truth
    // value.
    return AskYesNo(menu, 1, 2, L(280), L(281), L(282), 1002, true) ? kQuitAnswer : 0;
}

bool AskReallyExit(vmenu& menu) {
    InfoWindow info(L(321));
    return yes_no(menu, 322, 281, 282, 1002, true);
}

bool AskWriteReadOnly(vmenu& menu) {
    InfoWindow info(L(207));
    // With this setting there is nothing to choose: the notice stays until a key is pressed or
    // 10000 ms have passed, the answer is no, and the menu is not touched.
    if (cfg && cfg->areas.area_protection == 2) {
        kbd_wait_key(10000);
        return false;
    }
    return yes_no(menu, 208, 209, 210, 4002, true);
}

bool AskSaveAsNew(vmenu& menu, const char* echo_id, std::uint32_t msgno) {
    // The size leaves ample room: 5 characters before the number, up to 10 digits, 14 for the
    // words between, at most 60 of the echo name and a closing blank make 90 plus the terminator.
    char text[160];
    std::snprintf(text, sizeof text, " Msg %lu is gone from %.60s ",
                  static_cast<unsigned long>(msgno), echo_id ? echo_id : "");
    InfoWindow info(text);
    // Yes comes first: the text typed is kept unless the user drops it.
    return AskYesNo(menu, kQuestionRow, kQuestionCol, " Save it as a new msg? ",
                    "Y       Yes, save it as new.", "N       No, drop the changes.", 3001, true);
}

bool AskChangeMsg(vmenu& menu, const char* warning) {
    // A null warning is allowed; the question then appears without a window above it.
    InfoWindow info(warning);
    return yes_no(menu, 212, 213, 214, 3001, true);
}

bool AskDeleteOriginal(vmenu& menu) {
    return yes_no(menu, 102, 103, 104, 4001, true);
}

bool AskDropMsg(vmenu& menu) {
    // Opens on No unless configured otherwise: a stray Enter must not lose a message.
    const bool yes_first = cfg && cfg->switches[Sw::AskDropDefault] != 0;
    return yes_no(menu, 105, 106, 107, 1001, yes_first);
}

bool AskZonegate(vmenu& menu) {
    return yes_no(menu, 108, 109, 110, 4003, true);
}

bool AskFwdKludges(vmenu& menu) {
    return yes_no(menu, 223, 224, 225, 4009, true);
}

bool AskHonorReceipt(vmenu& menu) {
    InfoWindow info(L(337));
    return yes_no(menu, 334, 335, 336, 3014, true);
}

int AskFileExists(vmenu& menu) {
    HandleEvent(SoundEv::Question);
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(266), 1003);
    menu.begin(ML_LIST);
    menu.add_item(100, L(267));
    menu.add_item(101, L(268));
    menu.add_item(102, L(269));
    // Tags 100 and 101 become 0 and 1. Item 102 and Esc share the default, so the caller cannot
    // tell re-enter from a cancelled menu.
    switch (finish(menu, 100)) {
        case 100:
            return 0;
        case 101:
            return 1;
        default:
            return -1;
    }
}

int AskDeleteMsg(vmenu& menu, bool offer_dont_ask, const MessageRecord& msg) {
    HandleEvent(SoundEv::Question);
    const std::uint32_t w0 = msg.attr.word[0];
    const char* warning = nullptr;
    // A locked message gets its own warning, whether or not it was sent. The second warning needs
    // UNS set and RCV clear, so a received message does not raise it. With neither case the text
    // stays null and no window opens.
    if (w0 & ftn_attr::w0::LOK)
        warning = L(271);
    else if ((w0 & ftn_attr::w0::UNS) && !(w0 & ftn_attr::w0::RCV))
        warning = L(270);
    InfoWindow info(warning);
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(215), 3002);
    menu.begin(ML_LIST);
    menu.add_item(100, L(216));
    menu.add_item(101, L(217));
    // Since tag 102 exists only when offered, the result 2 cannot come back to a caller that did
    // not ask for it.
    if (offer_dont_ask) menu.add_item(102, L(218));
    switch (finish(menu, 100)) {
        case 100:
            return 1;
        case 102:
            return 2;
        default:
            return 0;
    }
}

int AskNextArea(vmenu& menu) {
    HandleEvent(SoundEv::EndOfMsgs);
    const char* yes = L(220);
    const char* no = L(221);
    // Each answer leaves its own letter stuffed, so that its arrow key (the
    // accelerator) chooses it like the letter would.
    auto stuffer = [](vkey letter) {
        // The letter is captured by value because the action runs later, inside the menu. It is
        // stuffed only when no other key is waiting there, so keys already queued are not mixed
        // with it.
        return [letter] {
            if (!kbd_has_stuffed()) kbd_stuff_key(letter);
        };
    };
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(219), 3004);
    menu.begin(ML_LIST);
    // The tags are the reverse of AskYesNo: 101 is yes and 100 is no. The switch at the end relies
    // on this.
    menu.add_item_full(101, yes, MI_RETURN, stuffer(hot_key_of(yes)), kRight);
    menu.add_item_full(100, no, MI_RETURN, stuffer(hot_key_of(no)), kLeft);
    menu.add_item(102, L(222));
    const int tag = finish(menu, 101);
    if (tag == 100 || tag == 101) {
        // The letter the chosen item's action left behind.
        const vkey letter = hot_key_of(tag == 101 ? yes : no);
        // Takes the letter out again, or the next key read after the menu would get it as a
        // keystroke. It goes only when it is at the front and matches the chosen item; other
        // waiting keys stay queued.
        if (!the_keyboard.stuffed.empty() && the_keyboard.stuffed.front() == letter)
            the_keyboard.stuffed.pop_front();
    }
    switch (tag) {
        case 101:
            return 1;
        case 102:
            return 2;
        default:
            return 0;
    }
}

int AskCopyMoveForward(vmenu& menu) {
    SetStatusLine(L(232));
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(233), 3005);
    menu.begin(ML_LIST);
    menu.add_item(102, L(234));
    menu.add_item(101, L(235));
    menu.add_item(100, L(236));
    menu.add_item(103, L(237));
    const int tag = finish(menu, last_copy_move);
    switch (tag) {
        case 100:
        case 101:
        case 102:
            last_copy_move = tag;
            // Translates the tag into the caller's code: 100 gives 102 (copy), 101 gives 108
            // (move) and 102 gives 103 (forward).
            return tag == 100 ? 102 : tag == 101 ? 108 : 103;
        default:
            // Quit and Esc are not remembered. The next question opens on its first item again.
            last_copy_move = kCopyMoveStart;
            return -1;
    }
}

int AskMarkedOrCurrent(vmenu& menu, const char* prompt) {
    // Without a current area the count is 0, and the question still works.
    const long marked = CurrentArea ? static_cast<long>(CurrentArea->marks.count()) : 0;
    SetStatusLineF("%li %s %s", marked, L(marked == 1 ? 239 : 238), L(240));
    int opens_on = 100;
    // A missing configuration behaves like ByMarks, which lands in the default branch: with 3
    // marked messages the menu opens on 100 (marked), with none on 101 (current).
    switch (cfg ? cfg->reader.marked_default : MarkedChoice::ByMarks) {
        case MarkedChoice::Marked:
            opens_on = 100;
            break;
        case MarkedChoice::Current:
            opens_on = 101;
            break;
        case MarkedChoice::Previous:
            opens_on = last_marked;
            break;
        default:
            opens_on = marked > 0 ? 100 : 101;
            break;
    }
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, prompt, 3003);
    menu.begin(ML_LIST);
    menu.add_item(100, L(241));
    menu.add_item(101, L(242));
    menu.add_item(102, L(243));
    const int tag = finish(menu, opens_on);
    // Quit (102) is remembered like the two real choices; Esc falls back to the start value. This
    // matters only when the configuration asks for the previous answer.
    last_marked = tag >= 100 && tag <= 102 ? tag : kMarkedStart;
    switch (tag) {
        case 100:
            return 1;
        case 101:
            return 0;
        default:
            return -1;
    }
}

int AskWriteTo(vmenu& menu) {
    SetStatusLine(L(244));
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(245), 3011);
    menu.begin(ML_LIST);
    menu.add_item(100, L(246));
    menu.add_item(101, L(247));
    menu.add_item(102, L(381));
    menu.add_item_action(
        103, L(write_header ? 380 : 379),
        [] {
            // Runs while the menu stays open, as the item carries no return flag: the switch is
            // flipped and the item's text is replaced in place.
            write_header = !write_header;
            if (menu_item* it = menu_find_item(103)) {
                // The first character of an item text is its hot key and is left out of the text
                // stored here. The empty case is tested because substr(1) on an empty view throws.
                const std::string_view text = L(write_header ? 380 : 379);
                it->text = std::string(text.empty() ? text : text.substr(1));
            }
            menu_set_current(103);  // shows the item again with its new text
        },
        0);
    menu.add_item(104, L(248));
    const int tag = finish(menu, last_write_to);
    // Bit 8 is added to the target: printer (2) without a header gives 10. It is read after the
    // menu has run, so a flip made during this question counts.
    const int no_header = write_header ? 0 : 8;
    switch (tag) {
        case 100:
        case 101:
        case 102:
            last_write_to = tag;
            return (tag == 100 ? 1 : tag == 101 ? 2 : 4) | no_header;
        default:
            last_write_to = kWriteToStart;
            return -1;
    }
}

int AskImport(vmenu& menu) {
    // Picking a character set makes sense only with more than one table to choose from, so the
    // item is left out otherwise.
    const bool charsets = cfg && cfg->editor_kw.xlat_tables.size() > 1;
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(41), 5003);
    menu.begin(ML_LIST);
    menu.add_item(100, L(42));
    menu.add_item(101, L(43));
    menu.add_item(102, L(44));
    menu.add_item(103, L(45));
    if (charsets)
        menu.add_item_action(
            105, L(47),
            [] {
                if (question_hooks.pick_import_charset) question_hooks.pick_import_charset();
                // Back to the first item after the pick, so that Enter then goes on with the text
                // import.
                menu_set_current(100);
            },
            0);
    menu.add_item(106, L(48));
    vid_hide_cursor();
    const int tag = finish(menu, 100);
    vid_show_cursor();
    // Tags map to 0 to 3 and 6; for instance 106 gives 6. The character-set item keeps the menu
    // open, so 5 is not among the answers. Esc gives -101, which no item can produce.
    return tag < 0 ? -101 : tag - 100;
}

int AskMarkWhat(vmenu& menu) {
    SetStatusLine(L(249));
    SetupQuestionMenu(menu, kQuestionRow, kQuestionCol, L(250), 3008);
    menu.begin(ML_LIST);
    // Tags 100 to 110 take the consecutive language slots 251 to 261, so the order of those texts
    // decides what a tag means to the caller.
    for (int i = 0; i <= 10; ++i) menu.add_item(100 + i, L(251 + static_cast<std::size_t>(i)));
    const int tag = finish(menu, last_mark_what);
    // Unlike the other remembered questions, Esc leaves the last choice as it was.
    if (tag < 100 || tag > 110) return -1;
    last_mark_what = tag;
    return tag;
}

void ResetQuestionMenus() {
    // A newly added remembered answer needs its start value here as well, or it survives the
    // reset.
    last_copy_move = kCopyMoveStart;
    last_write_to = kWriteToStart;
    write_header = true;
    last_mark_what = kMarkWhatStart;
    last_marked = kMarkedStart;
}
