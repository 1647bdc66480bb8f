// Message marks and the marking menu.
#include "app/reader/marks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/reader/search.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "lib/function_track.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace {

constexpr vkey kEsc = 0x011B;
constexpr int kMarkingHelp = 3009;
constexpr std::size_t kMarkingTextMax = 128;
// The most messages the bulk walk looks at between two looks at the keyboard.
constexpr std::uint32_t kWalkBatch = 8192;

// Language entries.
constexpr std::size_t kWait = 96, kEnterMarkingString = 262, kSearchingMsg = 263;

// The last marking text typed, offered again by the next marking search.
std::string& MarkingText() {
    static std::string text;
    return text;
}

std::uint32_t CurrentPos(const Area& area) {
    return area.lastread_index();
}

// Reply links use 0 for none, and a link may name a message that is not in this area's list.
bool InArea(const Area& area, std::uint32_t msgno) {
    return msgno != 0 && area.msgno_list.position_of(msgno) != 0;
}

// Appends the numbers at positions from..to of the area's list to the marks.
void MarkPositions(Area& area, std::uint32_t from, std::uint32_t to) {
    // Positions are 1-based and both ends count; a start of 0 becomes 1, an end past the list is
    // cut, and from above to adds nothing. Some numbers may be marked already, so the marks are
    // sorted and compacted once after the whole run.
    const std::uint32_t count = area.msgno_list.count();
    if (to > count) to = count;
    for (std::uint32_t p = from ? from : 1; p <= to; ++p) area.marks.append(area.msgno_list.at(p));
    area.marks.sort();
    area.marks.compact();
}

// The user's name as one quoted phrase of the search text.
std::string QuotedName(std::string_view name) {
    // Quotes and backslashes inside the name are escaped, so they can't end the phrase early: A"B
    // becomes "A\"B".
    std::string s = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    s += '"';
    return s;
}

// The area's own user name wins over the first configured one; the result is empty when there is
// neither.
std::string AreaUserName(const Area& area) {
    if (area.settings && !area.settings->user_name.empty()) return area.settings->user_name;
    if (cfg && !cfg->ident.users.empty()) return cfg->ident.users.front().name;
    return std::string();
}

}  // namespace

void ReadMarkMsgs() {
    if (!CurrentArea || CurrentArea->msgno_list.empty() || !reader.msg) return;
    MarkMsgs(*reader.msg);
}

void MarkMsgs(MessageRecord& msg) {
    track_function("MarkMsgs");
    Area* area = CurrentArea;
    vmenu menu;
    // Without an area the answer is -1, which falls to the default branch, so the cases below may
    // use the area pointer unchecked.
    const int answer = area ? AskMarkWhat(menu) : -1;
    switch (answer) {
        case 100:
        case 101:
        case 102:
            MarkBySearch(answer);
            break;
        case 103:
            MarkReplyThread(*area, msg);
            break;
        case 104:
            MarkNewMsgs(*area);
            break;
        case 105:
            MarkOldMsgs(*area);
            break;
        case 106:
            MarkAllMsgs(*area);
            break;
        case 107:
            UnmarkAllMsgs(*area);
            break;
        case 108:
            MarkMsgRange(*area);
            break;
        case 109:
            ToggleAllMarks(*area);
            break;
        default:
            break;
    }
    // The same message stays on screen, with its mark sign brought up to date.
    reader.redisplay = 1;
    track_function(nullptr);
}

// 100 looks for the user's own name and 101 for a typed text, both in headers only; 102 takes a
// typed text through header and body. Cancelling the input leaves the marks as they were.
void MarkBySearch(int answer) {
    if (!CurrentArea) return;
    Area& area = *CurrentArea;
    std::string text;
    if (answer == 100) {
        text = QuotedName(AreaUserName(area));
    } else {
        std::string& buffer = MarkingText();
        if (!InputString(buffer, static_cast<int>(kMarkingTextMax),
                         LanguageText(kEnterMarkingString), kMarkingHelp))
            return;
        text = buffer;
    }
    MarkMatching(area, text, answer == 102 ? kSearchHeaderAndText : kSearchHeaderOnly);
}

// Walks from the current message, which is included, to the end of the list in the search's
// direction. Hits are added to the existing marks. The result counts every hit, also those already
// marked.
std::uint32_t MarkMatching(Area& area, std::string_view text, int mode) {
    vireon_search_manager search;
    search.parse_spec(text, mode);
    auto scratch = std::make_unique<MessageRecord>();
    const std::uint32_t count = area.msgno_list.count();
    const int total = static_cast<int>(std::min<std::uint32_t>(count, 0x7FFFFFFF));
    ShowProgress(kProgressOpen, ColourSlot(kColourSetInfo, 1), 0, total, " Advanced Marking ");
    const int width = ReaderTextWidth();
    std::uint32_t marked = 0;
    std::uint32_t pos = CurrentPos(area);
    // Without a current position the walk starts at the end that lets it cover the whole list.
    if (pos == 0) pos = search.direction > 0 ? 1 : count;
    ProgressPace pace;
    const int step = search.direction > 0 ? 1 : -1;
    while (pos >= 1 && pos <= count) {
        // Escape stops the walk, but the marks made so far stay.
        if (kbd_key_available() != 0 && kbd_get_key(0) == kEsc) {
            RaiseReaderEvent(SoundEv::SearchFailed);
            break;
        }
        if (pace.due()) {
            char status[128];
            std::snprintf(status, sizeof status, LanguageText(kSearchingMsg), pos, count, marked);
            SetStatusLine(status);
            ShowProgress(kProgressUpdate, ColourSlot(kColourSetInfo, 1), static_cast<int>(pos),
                         total, nullptr);
        }
        // Only a message whose stored text may hold a hit is loaded and split
        // into lines.
        if (!SeekCandidate(area, search, pos, step, kWalkBatch)) continue;
        const std::uint32_t msgno = area.msgno_list.at(pos);
        // Stepped before loading, so a message that fails to load is passed over instead of being
        // tried forever. Going down from 1 gives 0, which ends the loop.
        pos = step > 0 ? pos + 1 : pos - 1;
        if (!LoadMsgText(area, *scratch, msgno, width, kLoadRaw)) continue;
        // A quick test on the unwrapped text spares most of the line splitting. An inverted search
        // skips it and takes the full match, whose result is turned round below.
        int hit = search.invert || search.may_match_unwrapped(*scratch);
        if (hit) {
            MakeLoadedLines(*scratch, width);
            hit = search.match_msg(*scratch, 0, 1);
        }
        if (search.invert) hit = !hit;
        if (hit) {
            area.marks.insert(msgno);
            ++marked;
        }
    }
    ShowProgress(kProgressClose, 0, 0, 0, nullptr);
    return marked;
}

// Climbs the reply links to the top of the thread, then walks down through all replies from there,
// marking on the way. If 10 answers 7 and 7 has the replies 8 and 10, starting at 10 marks 10 and
// 7 on the way up, then 8 on the way down.
void MarkReplyThread(Area& area, const MessageRecord& msg) {
    ShowInfoWindow(LanguageText(kWait));
    auto scratch = std::make_unique<MessageRecord>();
    // Reply links are written by other programs too and may run in a loop:
    // every walk remembers what it has seen.
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t top = msg.msgno;
    if (msg.msgno) {
        area.marks.insert(msg.msgno);
        seen.insert(msg.msgno);
    }
    std::uint32_t up = msg.replyto;
    while (InArea(area, up) && seen.insert(up).second) {
        area.marks.insert(up);
        top = up;
        // A message whose header can't be read keeps its mark and becomes the top.
        if (!LoadMsgHeader(area, *scratch, up)) break;
        up = scratch->replyto;
    }

    // Separate from seen: the messages passed on the way up must still be expanded, or their other
    // replies would be missed.
    std::unordered_set<std::uint32_t> expanded;
    std::vector<std::uint32_t> stack;
    if (InArea(area, top)) stack.push_back(top);
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        if (!expanded.insert(n).second || !LoadMsgHeader(area, *scratch, n)) continue;
        // Collected before the next header load, which reuses scratch and its reply list.
        std::vector<std::uint32_t> children;
        for (std::uint32_t r : scratch->replies)
            if (InArea(area, r)) {
                area.marks.insert(r);
                if (!expanded.count(r)) children.push_back(r);
            }
        // Pushed last first, so that the first reply is walked first.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    area.marks.sort();
    area.marks.compact();
    ShowInfoWindow(nullptr);
}

void MarkNewMsgs(Area& area) {
    // The current message is not included; on the last message the range is empty, and with
    // position 0 everything is marked.
    MarkPositions(area, CurrentPos(area) + 1, area.msgno_list.count());
}

void MarkOldMsgs(Area& area) {
    const std::uint32_t cur = CurrentPos(area);
    // The test also keeps cur - 1 from wrapping round at 0, which would mark the whole list.
    if (cur > 1) MarkPositions(area, 1, cur - 1);
}

void MarkAllMsgs(Area& area) {
    area.marks = area.msgno_list;
}

void UnmarkAllMsgs(Area& area) {
    area.marks.reset();
    reader.marked_read = 0;
}

void MarkMsgRange(Area& area) {
    const std::uint32_t b = area.bookmark ? area.msgno_list.position_of(area.bookmark) : 0;
    const std::uint32_t c = CurrentPos(area);
    if (b == 0 || c == 0) {
        ReaderCannotAct();
        return;
    }
    // Either end may come first and both are marked: bookmark at 12 and current message at 5 mark
    // 5 to 12.
    MarkPositions(area, std::min(b, c), std::max(b, c));
}

void ToggleAllMarks(Area& area) {
    // The old marks are moved aside and the new ones built from the area's list, so a mark on a
    // number no longer in the list disappears. With no marks to start from, none are set.
    VTag old = std::move(area.marks);
    area.marks.reset();
    reader.marked_read = 0;
    if (old.empty()) return;
    for (std::uint32_t n : area.msgno_list.numbers())
        if (!old.position_of(n)) area.marks.append(n);
}
