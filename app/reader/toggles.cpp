// Reader toggles: view switches, attributes, quit.
#include "app/reader/toggles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

ToggleServices toggle_services;

namespace {

using w1 = ftn_attr::w1;

constexpr vkey kEnter = 0x1C0D, kEsc = 0x011B;
constexpr int kStepWaitMs = 3000;

// Language entries of the info windows.
constexpr int kTwitBlanked = 300, kTwitSkipped = 301, kTwitIgnored = 302, kTwitDisplayed = 303,
              kTwitKilled = 304, kStylesDisabled = 305, kStylesEnabled = 306, kStylesStripped = 307;

void ErrorBeepAndKeep() {
    if (toggle_services.error_beep)
        toggle_services.error_beep();
    else
        ErrorBeep();
    reader.redisplay = 1;
}

// Null both without a current area and for an area without settings of its own, so the callers
// need only one test before they fall back to the configuration.
AreaSettings* Settings() {
    return CurrentArea ? CurrentArea->settings : nullptr;
}

// The current area's view switches: its own settings while it has them,
// else the configuration's defaults (which the line model then reads too).
std::int32_t* ShowHidden() {
    // The pointer leads to the stored value itself. Inverting it through the configuration
    // therefore changes the default for every area that has no settings of its own.
    if (AreaSettings* s = Settings()) return &s->show_hidden;
    return cfg ? &cfg->reader.show_hidden : nullptr;
}
std::int32_t* ShowControl() {
    if (AreaSettings* s = Settings()) return &s->show_control;
    return cfg ? &cfg->reader.show_control : nullptr;
}
std::int32_t* ShowQuotes() {
    if (AreaSettings* s = Settings()) return &s->show_quotes;
    return cfg ? &cfg->reader.show_quotes : nullptr;
}
std::int32_t* TwitModeSetting() {
    if (AreaSettings* s = Settings()) return &s->twit_action;
    return cfg ? &cfg->reader.twit_action : nullptr;
}

// Any non-zero value becomes 0 and 0 becomes 1; a null pointer, given when there is neither area
// settings nor configuration, changes nothing.
void Invert(std::int32_t* v) {
    if (v) *v = !*v;
}

// The display index again with the area's switches, from the top.
void RebuildIndex() {
    if (reader.msg) {
        // Reduces a switch to 0 or 1, and passes -1 when there is no place to read it from.
        auto value = [](std::int32_t* v) { return v ? (*v ? 1 : 0) : -1; };
        MakeLineIndex(*reader.msg, value(ShowHidden()), value(ShowControl()), value(ShowQuotes()));
    }
    // Hiding or showing lines shifts the line numbers, so the old scroll position would point to
    // other text.
    reader.scroll_top = 0;
    reader.redisplay = 1;
}

void HexOff() {
    if (CurrentArea) CurrentArea->cfg().attr.word[1] &= ~w1::HEX;
}

void RepaintHeader() {
    // The view is handed the present area and message again before it paints, since it draws from
    // the pointers it was last given.
    header_view.use(CurrentArea, reader.msg);
    header_view.paint();
}

int WrapWidth() {
    if (!cfg) return 79;
    // The scroll bar takes one column from the text: a margin of 80 wraps at 79 while the bar is
    // switched on.
    return cfg->reader.margin - (cfg->switches[Sw::ReaderScrollBar] ? 1 : 0);
}

// Shows each state's text in turn, advancing at every key but Enter and Esc;
// Enter or the time-out ends with the shown state, Esc with none.
template <class Step>
bool CycleStates(Step step) {
    vkey key = 0;
    do {
        // The step runs before the first text is shown, so opening the window already moves one
        // state on from the current setting.
        ShowInfoWindow(LanguageText(static_cast<std::size_t>(step())));
        // A result of 0 means that the wait ran out; it ends the loop and counts as accepting the
        // shown state.
        key = kbd_wait_key(kStepWaitMs);
    } while (key != 0 && key != kEnter && key != kEsc);
    ShowInfoWindow(nullptr);
    return key != kEsc;
}

// Only these six header fields decide whether the attribute editor changed something; a difference
// in any other field counts as no change and is not saved.
bool SameHeader(const MessageFields& a, const MessageFields& b) {
    return a.attr.equals(b.attr) && std::strcmp(a.from, b.from) == 0 &&
           std::strcmp(a.to, b.to) == 0 && std::strcmp(a.subject, b.subject) == 0 &&
           a.orig == b.orig && a.dest == b.dest;
}

}  // namespace

void ReadToggleHidden() {
    Invert(ShowHidden());
    RebuildIndex();
}

void ReadToggleKludges() {
    Invert(ShowControl());
    RebuildIndex();
}

void ReadToggleHiddenKludges() {
    Invert(ShowHidden());
    Invert(ShowControl());
    RebuildIndex();
}

void ReadToggleQuotes() {
    Invert(ShowQuotes());
    RebuildIndex();
}

void ReadToggleRot13() {
    if (!CurrentArea || CurrentArea->msgno_list.empty() || !reader.msg) return;
    // ROT13 is its own inverse, as 13 + 13 makes the full 26 letters, so the same call encodes and
    // decodes while the flag records which form is shown.
    reader.msg->attr.word[1] ^= w1::ROT;
    toggle_services.rot13(*reader.msg);
    reader.redisplay = 1;
}

void ReadToggleHexdump() {
    if (!CurrentArea) {
        ErrorBeepAndKeep();
        return;
    }
    // The flag lives in the area's configuration and not in the message, so it stays on for the
    // messages that follow until it is toggled or cleared by HexOff().
    std::uint32_t& word = CurrentArea->cfg().attr.word[1];
    word ^= w1::HEX;
    // Style codes of a hex dump's character column are noise; stripped again
    // once the dump is off.
    if (cfg) cfg->hide_style_markers = (word & w1::HEX) ? 0 : 1;
}

void ReadToggleScrollBar() {
    if (cfg) cfg->switches[Sw::ReaderScrollBar] = !cfg->switches[Sw::ReaderScrollBar];
}

void ReadToggleRealMsgno() {
    if (cfg) cfg->switches[Sw::ShowRealMsgNo] = !cfg->switches[Sw::ShowRealMsgNo];
    RepaintHeader();
    reader.redisplay = 1;
}

void ReadDecreaseMargin() {
    // On 80 columns the limit is 80 / 3 = 26: a margin of 27 still drops to 26, and at 26 the
    // command beeps.
    if (cfg && platform::screen_cols() / 3 < cfg->reader.margin)
        --cfg->reader.margin;
    else
        ErrorBeepAndKeep();
}

void ReadIncreaseMargin() {
    // The margin can grow up to the full screen width, but not past it.
    if (cfg && cfg->reader.margin < platform::screen_cols())
        ++cfg->reader.margin;
    else
        ErrorBeepAndKeep();
}

void ReadToggleStyles() {
    if (!cfg) return;
    // Packs two switches into one number: bit 0 is the style codes, bit 1 the hiding of their
    // markers. With both on, the state is 3.
    int state = 2 * (cfg->hide_style_markers ? 1 : 0) + (cfg->switches[Sw::StyleCodes] ? 1 : 0);
    const bool keep = CycleStates([&] {
        // The cycle runs 1, 3, 0 and back to 1. State 2, markers hidden with styles off, is not
        // part of it and goes on to 1 like state 0.
        switch (state) {
            case 1:
                state = 3;
                return kStylesStripped;
            case 3:
                state = 0;
                return kStylesDisabled;
            default:
                state = 1;
                return kStylesEnabled;
        }
    });
    // The steps changed only the local state, so after Esc both switches still have their old
    // values.
    if (keep) {
        cfg->switches[Sw::StyleCodes] = state & 1;
        cfg->hide_style_markers = (state >> 1) & 1;
    }
}

void ReadToggleTwits() {
    std::int32_t* mode = TwitModeSetting();
    if (!mode) return;
    const bool keep = CycleStates([&] {
        // Each step writes the new mode at once, in the order blank, skip, ignore, kill, display
        // and back to blank; an unknown value also goes to blank.
        switch (*mode) {
            case TWIT_BLANK:
                *mode = TWIT_SKIP;
                return kTwitSkipped;
            case TWIT_SKIP:
                *mode = TWIT_IGNORE;
                return kTwitIgnored;
            case TWIT_IGNORE:
                *mode = TWIT_KILL;
                return kTwitKilled;
            case TWIT_KILL:
                *mode = TWIT_DISPLAY;
                return kTwitDisplayed;
            default:
                *mode = TWIT_BLANK;
                return kTwitBlanked;
        }
    });
    if (cfg) {
        if (keep)
            cfg->reader.twit_action = *mode;
        else
            *mode = cfg->reader.twit_action;
    }
}

void ReadToggleMark() {
    // A message number of 0 is refused, as the mark list holds message numbers and 0 would name no
    // message.
    if (!CurrentArea || !reader.msg || !reader.msg->msgno) {
        ErrorBeepAndKeep();
        return;
    }
    VTag& marks = CurrentArea->marks;
    if (marks.position_of(reader.msg->msgno))
        marks.remove(reader.msg->msgno);
    else
        marks.insert(reader.msg->msgno);
    RepaintHeader();
    reader.redisplay = 1;
}

void ReadToggleBookmark() {
    if (!CurrentArea || !reader.msg || !reader.msg->msgno) {
        ErrorBeepAndKeep();
        return;
    }
    std::uint32_t& mark = CurrentArea->bookmark;
    // An area holds one bookmark, with 0 for none. With the bookmark on 12, the command clears it
    // on message 12 and moves it to 15 on message 15.
    mark = (mark == reader.msg->msgno) ? 0 : reader.msg->msgno;
    RepaintHeader();
    reader.redisplay = 1;
}

void ReadChangeAttrs() {
    MessageRecord* msg = reader.msg;
    Area* area = CurrentArea;
    if (!area || !msg || !msg->msgno) {
        ErrorBeepAndKeep();
        return;
    }
    // The lines of a hex dump must not reach rebuild_text(), which makes the stored text from the
    // message's lines, so the message is first loaded again as plain text.
    if (area->cfg().attr.word[1] & w1::HEX) {
        HexOff();
        const std::uint32_t msgno = msg->msgno;
        if (!LoadMsgText(*area, *msg, msgno, WrapWidth(), 0)) {
            ErrorBeepAndKeep();
            return;
        }
    }
    // The copy shares the record's owned blocks; it is only compared, never freed.
    const MessageFields before = msg->fields();
    toggle_services.change_attrs(*msg);
    // Without a change the command ends here, before any question is asked or the base is touched.
    if (SameHeader(before, msg->fields())) return;
    // An area set read-only, or a base opened read-only, takes the change only
    // when the user says so; refused, the message is shown again as stored.
    const std::uint32_t msgno = msg->msgno;
    if (AreaAsksBeforeWriting(*area)) {
        bool write = false;
        if (toggle_services.ask_write_read_only) {
            write = toggle_services.ask_write_read_only();
        } else {
            vmenu menu;
            write = AskWriteReadOnly(menu);
        }
        if (!write) {
            LoadMsgText(*area, *msg, msgno, WrapWidth(), 0);
            reader.redisplay = 1;
            return;
        }
    }
    // Done only once writing is agreed to, because the save below needs raw text that matches the
    // edited header.
    if (!toggle_services.rebuild_text(*msg)) {
        ErrorBeepAndKeep();
        return;
    }
    bool saved = false;
    try {
        // A base file that cannot be written fails this change only.
        RefusableWrite refusable;
        saved = area->SaveEditedMsg(before, *msg);
    } catch (const WriteRefused&) {
        // The guard above is gone by the time this handler runs, so Resume() needs one of its own.
        // A second refusal is swallowed; saved is still false and the user is told below.
        try {
            RefusableWrite refusable;
            area->Resume();
        } catch (const WriteRefused&) {
        }
    }
    if (saved) return;
    char text[300];
    std::snprintf(text, sizeof text, " Attributes NOT changed - %s keeps the msg as it was ",
                  std::string(area->echo_id()).c_str());
    TellUntilKey(text);
    // Replaces the edited fields in memory with the stored ones, so the reader does not go on
    // showing a change that was not saved.
    LoadMsgText(*area, *msg, msgno, WrapWidth(), 0);
    reader.redisplay = 1;
}

void ReadQuitNow() {
    HexOff();
    // Both flags are set together here and in ReadAskExit().
    reader.leave = 1;
    reader.area_changed = 1;
}

void ReadAskExit() {
    HexOff();
    int answer = 0;
    if (toggle_services.ask_quit) {
        answer = toggle_services.ask_quit();
    } else {
        vmenu menu;
        answer = AskQuit(menu);
    }
    // Any non-zero answer becomes 1. A no writes 0 to both flags, so it also withdraws a request
    // to leave that was already set.
    const int yes = answer != 0;
    reader.leave = yes;
    reader.area_changed = yes;
}

void ReadNoOp() {}

// Unlike ReadNoOp(), asks for the message to be drawn again.
void ReadIgnore() {
    reader.redisplay = 1;
}
