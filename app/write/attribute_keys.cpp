// The attribute editor and the attribute keys.
#include "app/write/attribute_keys.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/line_model.h"
#include "app/text/text_utils.h"
#include "app/ui/screen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr vkey kAltF1 = 0x6800;
constexpr int kTextSubj = 163, kTextFile = 164, kTextPrompt = 180;
constexpr int kTextHelpTitle = 145, kTextHelpFirst = 146, kTextHelpLast = 160,
              kTextHelpBottom = 351;
constexpr int kHelpCategory = 1004;

// The key, the bit it toggles (word 0 unless in word 1), the bits it clears
// when the bit becomes set.
struct AttrKey {
    vkey key;
    int word;
    std::uint32_t bit;
    std::uint32_t clears;
};

// Alt-S, Alt-4, Alt-A, Alt-H and Alt-Z have rules of their own below.
constexpr AttrKey kKeys[] = {
    {0x1900, 0, w0::PVT, 0},                  // Alt-P
    {0x2E00, 0, w0::CRA, w0::HLD},            // Alt-C
    {0x1300, 0, w0::RCV, 0},                  // Alt-R
    {0x1F00, 0, w0::SNT, 0},                  // Alt-S
    {0x1E00, 0, w0::ATT, w0::URQ | w0::FRQ},  // Alt-A
    {0x2400, 0, w0::TRS, 0},                  // Alt-J
    {0x1800, 0, w0::ORP, 0},                  // Alt-O
    {0x2500, 0, w0::KS, w0::AS},              // Alt-K
    {0x1100, 0, w0::LOC, w0::TRS},            // Alt-W
    {0x2300, 0, w0::HLD, w0::CRA},            // Alt-H
    {0x2100, 0, w0::FRQ, w0::ATT | w0::URQ},  // Alt-F
    {0x3200, 0, w0::RRQ, 0},                  // Alt-M
    {0x3100, 0, w0::RRC, 0},                  // Alt-N
    {0x1000, 0, w0::ARQ, 0},                  // Alt-Q
    {0x1600, 0, w0::URQ, w0::ATT | w0::FRQ},  // Alt-U
    {0x3000, 0, w0::AS, w0::KS},              // Alt-B
    {0x2000, 0, w0::DIR, w0::ZON | w0::HUB},  // Alt-D
    {0x2200, 0, w0::ZON, w0::DIR | w0::HUB},  // Alt-G
    {0x2F00, 0, w0::HUB, w0::DIR | w0::ZON},  // Alt-V
    {0x1700, 0, w0::IMM, w0::HLD},            // Alt-I
    {0x2D00, 0, w0::XMA, 0},                  // Alt-X
    {0x1200, 0, w0::KFS, w0::TFS},            // Alt-E
    {0x1400, 0, w0::TFS, w0::KFS},            // Alt-T
    {0x2600, 0, w0::LOK, 0},                  // Alt-L
    {0x1500, 0, w0::CFM, 0},                  // Alt-Y
    {0x7800, 0, w0::RSV, 0},                  // Alt-1
    {0x7900, 0, w0::GRP, 0},                  // Alt-2
    {0x7B00, 1, w1::SCN, 0},                  // Alt-4
    {0x2C00, 0, 0, 0},                        // Alt-Z
};

// One set of state serves the whole file, because the on-key handler takes no argument and must
// find its message here. SetAttrKeys fills in msg, installed and saved; AttrHelpWindow keeps the
// two window handles. A help_window of -1 means closed, and saved holds the caller's handlers only
// while installed is true.
struct AttrKeyState {
    MessageRecord* msg = nullptr;
    int help_window = -1;
    int help_previous = 0;
    bool installed = false;
    kbd_onkey_list saved;
};
AttrKeyState attr_state;

// Without a loaded configuration an attach brings no extra attributes along.
ftn_attr AttachAttrs() {
    return cfg ? cfg->editor_kw.attr_attach : ftn_attr{};
}

// Every key in kKeys and Alt-F1 lead here, so the handler reads the node that fired to learn which
// key it was. Alt-F1 is dealt with before the message check, so the help window toggles even when
// no message is set. The header is redrawn only when ApplyAttrKey accepted the key.
void AttrKeyHandler() {
    const kbd_onkey* node = kbd_current_onkey();
    if (!node) return;
    if (node->key == kAltF1) {
        AttrHelpWindow(-1);
        return;
    }
    if (!attr_state.msg) return;
    if (ApplyAttrKey(attr_state.msg->attr, node->key, AttachAttrs())) ShowMsgAttrs(*attr_state.msg);
}

}  // namespace

// Works on the two attribute words in a fixed order: toggle the key's bit, clear its rivals if it
// became set, then apply the side rules. Example: Alt-F on a message with ATT sets FRQ and clears
// ATT and URQ; a second Alt-F clears FRQ but does not bring ATT back.
bool ApplyAttrKey(ftn_attr& a, vkey key, const ftn_attr& attach) {
    const AttrKey* k = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [key](const AttrKey& e) { return e.key == key; });
    if (k == std::end(kKeys)) return false;
    std::uint32_t& w = a.word[0];
    std::uint32_t& x = a.word[1];
    // Alt-Z wipes both words. Its table row has no bit and exists so that the lookup succeeds and
    // SetAttrKeys installs the key.
    if (k->key == 0x2C00) {
        a.word[0] = a.word[1] = 0;
        return true;
    }
    std::uint32_t& word = k->word ? x : w;
    word ^= k->bit;
    // Tested after the toggle, so clears and the rules below see the new state of the bit, not the
    // old one.
    const bool now_set = (word & k->bit) != 0;
    if (now_set) word &= ~k->clears;
    // IMM goes whether HLD was just set or just removed, which the clears column cannot express
    // because it acts only on setting. The word test is needed here and below, since the same bit
    // value in word 1 is a different attribute.
    if (k->bit == w0::HLD && !k->word) w &= ~w0::IMM;
    // Setting ATT adds the configured attach attributes, with word 1 limited to the bits in
    // w1::named. Removing ATT later leaves those additions in place.
    if (k->bit == w0::ATT && !k->word && now_set)
        w |= attach.word[0], x |= attach.word[1] & w1::named;
    // Sent and scanned go together; taking them away makes the message local and unsent again.
    if (!k->word && k->bit == w0::SNT) {
        if (now_set) {
            w &= ~w0::UNS;
            x |= w1::SCN;
        } else {
            w |= w0::UNS | w0::LOC;
            x &= ~w1::SCN;
        }
    } else if (k->word && k->bit == w1::SCN) {
        // The mirror of the SNT rule, so either key leaves the pair in the same state: setting SCN
        // also sets SNT and drops UNS, while clearing it drops SNT and sets UNS and LOC.
        if (now_set) {
            w = (w | w0::SNT) & ~w0::UNS;
        } else {
            w = (w & ~w0::SNT) | w0::UNS | w0::LOC;
        }
    }
    return true;
}

// Does nothing when the header window is not there. The window that was active on entry is
// selected again at the end, so an editor working in it is not disturbed.
void ShowMsgAttrs(const MessageRecord& msg) {
    const int window = header_view.window();
    if (window <= 0 || !win_find(window)) return;
    // Printed straight into the header window's place: the header editor's form
    // lies over that window and would put its own copy of the rows back.
    const int previous = win_active_handle();
    if (previous != window) win_select(window);
    const win_record* w = win_active();
    const int width = w ? w->interior_cols() : 0;
    int column = cfg ? cfg->reader.node_field.pos : 44;
    // A negative position counts from the right edge: -36 in a window 80 columns wide gives column
    // 44. The clamp then keeps width - column from going below zero, which the cast to size_t
    // would turn into a huge length.
    if (column < 0) column += width;
    column = std::clamp(column, 0, width);
    std::string text = msg.attr.make_string();
    // Padding with blanks to the edge wipes what is left of a longer attribute text; a text that
    // is too long is cut there.
    text.resize(static_cast<std::size_t>(width - column), ' ');
    const int colour = header_view.window_colour;
    win_print(1, column, colour, text);
    const bool files = (msg.attr.word[0] & (w0::ATT | w0::FRQ | w0::URQ)) != 0;
    win_print(4, 0, colour, LanguageText(files ? kTextFile : kTextSubj));
    if (previous > 0 && previous != window) win_select(previous);
}

bool AttrHelpWindowOpen() {
    return attr_state.help_window > 0;
}

void AttrHelpWindow(int mode) {
    if (mode < 0) mode = AttrHelpWindowOpen() ? 0 : 1;
    if (mode == 0) {
        if (!AttrHelpWindowOpen()) return;
        // The window may already be gone by other means, so it is looked up before closing.
        // win_close takes no handle, hence the activation first; the stored handle is reset in
        // either case.
        if (win_find(attr_state.help_window)) {
            win_activate(attr_state.help_window);
            win_close();
        }
        attr_state.help_window = -1;
        if (attr_state.help_previous > 0 && win_find(attr_state.help_previous))
            win_activate(attr_state.help_previous);
        return;
    }
    if (AttrHelpWindowOpen()) return;
    // Remembered so that the window in use gets the focus back, both right after the help is drawn
    // and again when it closes.
    attr_state.help_previous = win_active_handle();
    const std::size_t title_len = std::strlen(LanguageText(kTextHelpTitle));
    const std::size_t line_len = std::strlen(LanguageText(kTextHelpFirst));
    // The right edge is counted from column 0 and includes both frame columns: a longest text of
    // 30 characters gives 31, so columns 0 to 31 with 30 inside. Only the title and the first help
    // line are measured.
    const int right = static_cast<int>(std::max(title_len, line_len)) + 1;
    // Slot 0 of the help colour set is used as the frame type, not as a colour; a value outside 0
    // to 7 falls back to 0.
    const int frame = ColourSlot(ColourSetNo::Help, 0);
    const int handle = win_open(6, 0, 22, right, frame >= 0 && frame <= 7 ? frame : 0,
                                ColourSlot(ColourSetNo::Help, 2), ColourSlot(ColourSetNo::Help, 1));
    if (handle <= 0) return;
    attr_state.help_window = handle;
    win_title(LanguageText(kTextHelpTitle), 2, ColourSlot(ColourSetNo::Help, 3));
    if (const char* bottom = LanguageText(kTextHelpBottom); bottom && *bottom)
        win_title(bottom, 6, ColourSlot(ColourSetNo::Help, 3));
    AddShadow();
    // Texts 146 to 160 fill rows 0 to 14, which are the rows inside a frame from 6 to 22. A change
    // to the text range needs a matching window height.
    for (int t = kTextHelpFirst; t <= kTextHelpLast; ++t)
        win_print(t - kTextHelpFirst, 0, ColourSlot(ColourSetNo::Help, 1), LanguageText(t));
    if (attr_state.help_previous > 0 && win_find(attr_state.help_previous))
        win_activate(attr_state.help_previous);
}

void SetAttrKeys(int mode, MessageRecord* msg) {
    if (mode == 0) {
        AttrHelpWindow(0);
        // The check makes a second closing call harmless: the saved list is swapped back once and
        // not replaced by an empty one.
        if (attr_state.installed) {
            kbd_swap_onkey_list(std::move(attr_state.saved));
            attr_state.saved.clear();
            attr_state.installed = false;
        }
        attr_state.msg = nullptr;
        return;
    }
    attr_state.msg = msg;
    if (mode == 2 || (editor_settings && editor_settings->flag(EditorSettings::AttrWindow)))
        AttrHelpWindow(1);
    // With the keys already on, a further call changes the message and may open the help, but must
    // not swap again: that would save this file's own handlers over the caller's.
    if (attr_state.installed) return;
    // Swapping in an empty list turns off all the caller's on-key handlers until mode 0; the help
    // key alone is put back below.
    attr_state.saved = kbd_swap_onkey_list({});
    attr_state.installed = true;
    for (const AttrKey& k : kKeys) kbd_set_onkey(k.key, AttrKeyHandler, 0);
    kbd_set_onkey(kAltF1, AttrKeyHandler, 0);
    // The help key keeps working while the attribute keys are on.
    for (const kbd_onkey& node : attr_state.saved)
        if (node.handler == help_key_handler) kbd_set_onkey(node.key, help_key_handler, 0);
}

MessageRecord* AttrKeysMessage() {
    return attr_state.installed ? attr_state.msg : nullptr;
}

void ChangeAttrs(MessageRecord& msg) {
    SetAttrKeys(2, &msg);
    SetStatusLine(LanguageText(kTextPrompt));
    help_push_category(kHelpCategory);
    // The key that ends the wait is dropped. Attribute keys are served by AttrKeyHandler, so the
    // keys must be installed before this call and removed after it.
    kbd_get_key(0);
    help_pop_category();
    SetAttrKeys(0, &msg);
}

bool RebuildAttrEditText(MessageRecord& msg) {
    // The lines shown are laid out for the screen, a quote wider than it taken
    // together with the quote lines below it: the lines the text is rebuilt
    // from are made from the text as stored and keep every line end of it.
    if (msg.text && *msg.text) TextToLines(msg, msg.wrap_width > 0 ? msg.wrap_width : 79, 0, true);
    if (cfg) {
        const std::string& local = cfg->editor_kw.xlat_local;
        // The target character set is the message's own if it has one, then the area's export set,
        // then the general export set from the configuration.
        std::string target = msg.charset;
        if (target.empty() && CurrentArea && CurrentArea->settings)
            target = CurrentArea->settings->xlat_export;
        if (target.empty()) target = cfg->editor_kw.xlat_export;
        LoadCharsetTable(local, target);
    }
    // Control lines are made before LinesToText, since the raw text is built from the line list
    // and would otherwise lack them.
    MakeCtrlLines(512, msg, true);
    LinesToText(msg);
    return msg.text != nullptr;
}
