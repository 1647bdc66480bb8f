// The reader's find commands.
#include "app/reader/find.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/reader/search.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "lib/function_track.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

namespace {

constexpr vkey kEsc = 0x011B;
constexpr int kFindHelp = 3006;
constexpr int kSearchTextMax = 128;
constexpr int kNoMoreWaitMs = 5000;
// The most messages the bulk walk looks at between two looks at the keyboard.
constexpr std::uint32_t kWalkBatch = 8192;

// Language entries.
constexpr std::size_t kReadingMsg = 88, kEnterFindAll = 181, kEnterFindHeader = 182;

int ProgressColour() {
    return ColourSlot(kColourSetInfo, 1);
}

// Waits only as long as it must: a key already waiting is taken and closes the window at once,
// otherwise the wait lasts at most 5000 ms, and only with terminal input open. The flush comes
// first so that the window is on screen before the wait.
void NoMoreMatches() {
    RaiseReaderEvent(SoundEv::WaitSound);
    ShowInfoWindow(" No more matches found ");
    if (ScreenState.info_window > 0) win_activate(ScreenState.info_window);
    platform::screen_flush();
    if (kbd_key_available() != 0)
        kbd_get_key(0);
    else if (platform::term_in_is_open())
        kbd_wait_key(kNoMoreWaitMs);
    ShowInfoWindow(nullptr);
}

// Asks for the text, offering the area's last one, and lets FindString do the walk; its result
// decides whether the reader redisplays. Does nothing without an open area, messages in it and a
// loaded message.
void AskAndFind(int mode) {
    Area* area = CurrentArea;
    if (!area || area->msgno_list.empty() || !reader.msg) return;
    reader.scroll_top = 0;
    area->cfg().attr.word[1] &= ~ftn_attr::w1::HEX;
    std::string text = area->settings ? area->settings->search_text : std::string();
    const std::size_t title = mode == kSearchHeaderAndText ? kEnterFindAll : kEnterFindHeader;
    if (!InputString(text, kSearchTextMax, LanguageText(title), kFindHelp)) {
        reader.redisplay = 0;
        return;
    }
    // Only the remembered copy is cut to kSearchText - 1 characters; the search below uses the
    // full input.
    if (area->settings) area->settings->search_text = text.substr(0, AreaSettings::kSearchText - 1);
    reader.redisplay = FindString(*reader.msg, text, mode) ? 1 : 0;
}

}  // namespace

void ReadFindAll() {
    AskAndFind(kSearchHeaderAndText);
}

void ReadFindHeader() {
    AskAndFind(kSearchHeaderOnly);
}

// Walks from the lastread position in the search's direction. Returns 1 with the hit loaded in
// `msg` and lastread on it, or 0 with lastread back where it began.
int FindString(MessageRecord& msg, std::string_view text, int mode) {
    track_scope traced("FindString");
    Area* area = CurrentArea;
    if (!area) return 0;
    vireon_search_manager search;
    search.parse_spec(text, mode);
    // A reference, so each step of the walk moves the area's own lastread position; that is why
    // every failing exit goes through give_up.
    std::uint32_t& pos = area->lastread_index();
    const std::uint32_t start_pos = pos;
    const std::uint32_t start_no = area->msgno_list.at(start_pos);
    const std::uint32_t count = area->msgno_list.count();
    const int total = static_cast<int>(std::min<std::uint32_t>(count, 0x7FFFFFFF));
    ShowProgress(kProgressOpen, ProgressColour(), static_cast<int>(start_pos), total,
                 " Advanced Search ");
    const int width = ReaderTextWidth();
    auto give_up = [&] {
        RaiseReaderEvent(SoundEv::SearchFailed);
        pos = start_pos;
        ShowProgress(kProgressClose, 0, 0, 0, nullptr);
    };
    // Positions count from 1, so 0 means there is no current message to start from.
    if (pos == 0 || pos > count) {
        give_up();
        NoMoreMatches();
        return 0;
    }
    ProgressPace pace;
    const int step = search.direction < 0 ? -1 : 1;
    for (;;) {
        if (pace.due()) {
            char status[128];
            std::snprintf(status, sizeof status, LanguageText(kReadingMsg), pos, count);
            SetStatusLine(status);
            ShowProgress(kProgressUpdate, ProgressColour(), static_cast<int>(pos), total, nullptr);
        }
        // The stored texts are looked at first, many at a time: only a
        // message that may hold a hit is loaded, split into lines and matched
        // line by line.
        std::uint32_t at = pos;
        const bool candidate = SeekCandidate(*area, search, at, step, kWalkBatch, start_no);
        // `at` may come back past either end of the list; `pos` takes only valid positions because
        // it indexes the list below.
        if (at >= 1 && at <= count) pos = at;
        if (candidate) {
            const std::uint32_t number = area->msgno_list.at(pos);
            // The check on the unwrapped text saves splitting lines for a message without a hit.
            // An inverted search skips it, since there a message without a hit is the one wanted.
            if (LoadMsgText(*area, msg, number, width, kLoadRaw) &&
                (search.invert || search.may_match_unwrapped(msg))) {
                MakeLoadedLines(msg, width);
                int found = search.match_msg(msg, 0, 1);
                // The full run leaves every term's hits for the views.
                if (found) search.match_msg(msg, 0, 0);
                if (search.invert) found = !found;
                bool by_addressee = false, by_subject = false;
                // A match for which CheckTwit gives 3 is passed over and the walk goes on.
                if (found && CheckTwit(msg, by_addressee, by_subject) != 3) {
                    RaiseReaderEvent(SoundEv::SearchSuccess);
                    ShowProgress(kProgressClose, 0, 0, 0, nullptr);
                    return 1;
                }
            }
            // May step just outside the list: with 10 messages, 10 goes to 11 forwards and 1 goes
            // to 0 backwards. The range test below catches both.
            at = step > 0 ? pos + 1 : pos - 1;
        }
        // Any key other than Esc is swallowed and the walk continues. Esc ends it without the "no
        // more matches" window.
        if (kbd_key_available() != 0 && kbd_get_key(0) == kEsc) {
            give_up();
            return 0;
        }
        if (at < 1 || at > count) {
            give_up();
            NoMoreMatches();
            return 0;
        }
        pos = at;
    }
}

void FindCleanup() {}
