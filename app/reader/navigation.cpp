// Reader navigation: next and previous message and area.
#include "app/reader/navigation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/reader/reader.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "lib/date.h"
#include "lib/vstring.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/form.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/pickers.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

using w1 = ftn_attr::w1;

// Positions run from 1 to MsgCount(), and 0 stands for before the first message. The result is a
// reference, so the commands below move the reader by assigning to it. CurrentArea must be set,
// which is why they test it first.
std::uint32_t& Lastread() {
    return CurrentArea->lastread_index();
}

std::uint32_t MsgCount() {
    return CurrentArea->msgno_list.count();
}

// Turns a message number into a position. Number 0 means no link and gives 0 without a search;
// callers take 0 as "not in this area".
std::uint32_t PositionOf(std::uint32_t msgno) {
    return msgno ? CurrentArea->msgno_list.position_of(msgno) : 0;
}

bool Switch(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

bool RealNumbers() {
    return Switch(Sw::ShowRealMsgNo);
}

void HexOff(Area& area) {
    area.cfg().attr.word[1] &= ~w1::HEX;
}

// The list the marked-read and personal-read modes walk.
const VTag& ModeList() {
    return reader.personal_read ? CurrentArea->pm_list : CurrentArea->marks;
}

bool InListMode() {
    return reader.marked_read || reader.personal_read;
}

// Callers take 1 as a wish for the area picker and 2 as one for the next area with unread mail.
// With other answers the reader stays where it is.
int AskGoOn() {
    if (reader_services.ask_next_area) return reader_services.ask_next_area();
    vmenu menu;
    return AskNextArea(menu);
}

// The area's group settings made current, and the message list opened at
// once when the area asks for it.
void EnterSettings(Area& area) {
    ApplyGroupSettings(area, 0);
    // Keys already queued go first: with some waiting, the list is not opened.
    if (area.settings && area.settings->list_on_entry && !kbd_has_stuffed())
        kbd_stuff_key(ReaderCmd::MsgList);
}

// Position (or real number) text of a link for the entry line and the
// replies picker; empty when the linked message is not in the area.
std::string LinkText(std::uint32_t msgno) {
    // Real numbers are not checked against the area, so link 0 would come out as "0" here. Callers
    // test the link itself before using the text.
    if (RealNumbers()) return std::to_string(msgno);
    const std::uint32_t pos = PositionOf(msgno);
    return pos ? std::to_string(pos) : std::string();
}

}  // namespace

// Returning 0 for "no step" is unambiguous because a step back stops at position 1. With 5
// messages, +1 from 4 gives 5; from 5 it gives 0 and the position stays 5.
std::uint32_t StepMsgIndex(int direction) {
    if (!CurrentArea) return 0;
    std::uint32_t& pos = Lastread();
    if (direction > 0) {
        if (pos < MsgCount()) return ++pos;
    } else if (pos > 1) {
        return --pos;
    }
    return 0;
}

// Works by binary search on the message numbers, so the list must be in ascending order. The
// current message need not be in it: with 10, 20 and 30 listed and message 15 current, forward
// goes to 20 and backward to 10.
int NextMarkedMsg(int direction, const MessageRecord& msg) {
    if (!CurrentArea) return 0;
    const VTag& list = ModeList();
    if (list.empty()) return 0;
    const auto numbers = list.numbers();
    const std::uint32_t cur = msg.msgno;
    std::uint32_t target = 0;
    int moved = 1;
    if (direction > 0) {
        if (cur == numbers.back()) {
            target = cur;
            moved = 0;
        } else {
            auto it = std::upper_bound(numbers.begin(), numbers.end(), cur);
            // Past the last entry there is nothing greater, so the last entry itself is taken:
            // from 35 with 10, 20, 30 listed, forward lands on 30 and still counts as a move.
            target = it == numbers.end() ? numbers.back() : *it;
        }
    } else {
        if (cur == numbers.front()) {
            target = cur;
            moved = 0;
        } else {
            auto it = std::lower_bound(numbers.begin(), numbers.end(), cur);
            target = it == numbers.begin() ? numbers.front() : *(it - 1);
        }
    }
    // Written even when nothing moved, which puts the position on the list's end entry.
    Lastread() = PositionOf(target);
    return moved;
}

void GotoNextPrevMsg() {
    if (!CurrentArea) return;
    if (InListMode()) {
        // In a list mode the ends of the list, not of the area, decide when to ask about another
        // area.
        if (NextMarkedMsg(reader.direction, *reader.msg)) return;
        switch (AskGoOn()) {
            case 1:
                ChangeArea(0);
                break;
            case 2:
                ChangeArea(1);
                break;
            default:
                reader.redisplay = 1;
        }
        return;
    }
    if (StepMsgIndex(reader.direction)) return;
    const int answer = AskGoOn();
    // Declined: the loaded message is shown again and the position stays.
    if (answer != 1 && answer != 2) {
        reader.redisplay = 1;
        return;
    }
    // Leaving backwards from the first message: the area counts as unread.
    if (reader.direction < 0 && Lastread() == 1) Lastread() = 0;
    ChangeArea(answer == 2 ? 1 : 0);
}

void ReadGotoNextMsg() {
    reader.direction = +1;
    GotoNextPrevMsg();
}

void ReadGotoPrevMsg() {
    reader.direction = -1;
    GotoNextPrevMsg();
}

// With the read mode's list emptied meanwhile, first and last act on the
// whole area.
void ReadGotoFirstMsg() {
    if (!CurrentArea) return;
    // The direction outlives the command: skipping a twit goes on the same way, so from the first
    // message it must lead forward.
    reader.direction = +1;
    if (InListMode() && !ModeList().empty())
        Lastread() = PositionOf(ModeList().numbers().front());
    else
        Lastread() = MsgCount() ? 1 : 0;
}

void ReadGotoLastMsg() {
    if (!CurrentArea) return;
    // Backward from here on, so that skipping a twit at the end leads into the area. An empty area
    // gives position 0 through MsgCount().
    reader.direction = -1;
    if (InListMode() && !ModeList().empty())
        Lastread() = PositionOf(ModeList().numbers().back());
    else
        Lastread() = MsgCount();
}

void ReadGotoBookmark() {
    if (!CurrentArea) return;
    Area& a = *CurrentArea;
    // The bookmark holds a message number, not a position, and is looked up before it is
    // overwritten below.
    const std::uint32_t pos = PositionOf(a.bookmark);
    if (!pos) {
        ReaderCannotAct();
        return;
    }
    // Bookmark and current message change places, so the same command given again leads back. With
    // the bookmark at 12 and message 40 current, the reader goes to 12 and the bookmark becomes
    // 40.
    a.bookmark = reader.msg->msgno;
    Lastread() = pos;
}

namespace {

void GotoLink(std::uint32_t msgno, int direction) {
    if (!CurrentArea) return;
    reader.direction = direction;
    // A link of 0 and a link to a message not in this area both give 0 and end in the beep.
    const std::uint32_t pos = PositionOf(msgno);
    if (!pos) {
        ReaderCannotAct();
        return;
    }
    Lastread() = pos;
}

}  // namespace

void ReadGotoReply() {
    GotoLink(reader.msg->replies[0], +1);
}

void ReadGotoReplyNext() {
    GotoLink(reader.msg->nextreply, +1);
}

void ReadGotoReplyTo() {
    GotoLink(reader.msg->replyto, -1);
}

// Gathers the reply links that lead to messages present in the area. None beeps, a single one is
// followed at once, and with more the user picks from a list.
void ReadGotoReplies() {
    if (!CurrentArea) return;
    Area& a = *CurrentArea;
    const MessageRecord& msg = *reader.msg;
    reader.direction = +1;

    struct Entry {
        std::uint32_t pos;
        char unread, link;
        std::string number, name, address, date;
    };
    std::vector<Entry> entries;
    std::vector<std::uint32_t> links(std::begin(msg.replies), std::end(msg.replies));
    // Must stay the last element: the loop below tells this link from the replies by its index and
    // shows it with '*' instead of '+'.
    links.push_back(msg.nextreply);
    const bool email = (a.cfg().type & (kTypeEmail | kTypeNews)) != 0;
    const int date_width = cfg ? std::max(0, static_cast<int>(cfg->reader.date_field.width)) : 20;
    auto scratch = std::make_unique<MessageRecord>();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::uint32_t pos = PositionOf(links[i]);
        if (!pos) continue;
        // With this setting at 1 the text is loaded too, wrapped to the body's width; otherwise
        // the header is enough for the list.
        if (cfg && cfg->reader.reply_list_read == 1)
            LoadMsgText(a, *scratch, links[i], body_view.text_width(), 0);
        else
            LoadMsgHeader(a, *scratch, links[i]);
        Entry e;
        e.pos = pos;
        // The unread sign depends on the switch because the reader updates the read count only
        // while that switch is on.
        e.unread = (scratch->timesread == 0 && Switch(Sw::TimesRead)) ? '\x10' : ' ';
        e.link = i + 1 == links.size() ? '*' : '+';
        e.number = LinkText(links[i]);
        e.name = scratch->from;
        if (!email && scratch->orig.net) {
            e.address = " (" + scratch->orig.make_string(scratch->orig_domain, 2) + ") ";
        }
        if (scratch->written) {
            char buf[80];
            const std::size_t n =
                format_time(buf, sizeof buf, LanguageText(311), time_to_tm(scratch->written));
            // A date longer than the configured field is cut to it; a negative width was raised to
            // 0 above and leaves the date empty.
            e.date.assign(buf, std::min<std::size_t>(n, static_cast<std::size_t>(date_width)));
        }
        entries.push_back(std::move(e));
    }
    if (entries.empty()) {
        ReaderCannotAct();
        return;
    }
    if (entries.size() == 1) {
        Lastread() = entries.front().pos;
        return;
    }
    // The widest value of each column sets its width, so that the rows line up.
    std::size_t wn = 0, wa = 0, wd = 0, wname = 0;
    for (const Entry& e : entries) {
        wn = std::max(wn, e.number.size());
        wa = std::max(wa, e.address.size());
        wd = std::max(wd, e.date.size());
        wname = std::max(wname, e.name.size());
    }
    // The row format takes 12 columns besides its four fields; 16 leaves a few more free. On 80
    // columns with widths 3, 0 and 20 for number, address and date, 41 remain: a name of 60 is cut
    // to 41, while one of 20 keeps a column of 20. The clamp keeps at least one column when room
    // is negative.
    const long room =
        static_cast<long>(platform::screen_cols()) - static_cast<long>(wn + wa + wd + 16);
    wname =
        static_cast<std::size_t>(std::clamp<long>(room, 1, static_cast<long>(wname ? wname : 1)));
    std::vector<std::string> lines;
    int initial = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        char buf[512];
        std::snprintf(buf, sizeof buf, "%c %c %*s : %-*.*s  %-*s  %-*s ", e.unread, e.link,
                      static_cast<int>(wn), e.number.c_str(), static_cast<int>(wname),
                      static_cast<int>(wname), e.name.c_str(), static_cast<int>(wa),
                      e.address.c_str(), static_cast<int>(wd), e.date.c_str());
        lines.emplace_back(buf);
        // The bar starts on the first unread reply, or on the first row when none is unread.
        if (initial < 0 && e.unread != ' ') initial = static_cast<int>(i);
    }
    // At least one row, even on a very low screen; on 25 rows at most 15 entries show at a time.
    const int rows =
        std::max(1, std::min(static_cast<int>(lines.size()), platform::screen_rows() - 10));
    // A copy, because the picker's own hint replaces the status line and the old text is put back
    // afterwards.
    const std::string old_status = ScreenState.status_text;
    SetStatusLine(LanguageText(320));
    help_push_category(3015);
    const int title_attr = ColourSlot(ColourSetNo::Area, 3);
    const int chosen = pick_string(
        6, 0, 6 + rows + 1, -1, ColourSlot(ColourSetNo::Area, 0), ColourSlot(ColourSetNo::Area, 1),
        ColourSlot(ColourSetNo::Area, 2), ColourSlot(ColourSetNo::Area, 4), lines,
        initial < 0 ? 0 : initial, [title_attr] { win_title(LanguageText(319), 2, title_attr); });
    help_pop_category();
    SetStatusLine(old_status);
    // Nothing chosen: the position is untouched and the same message is shown again.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= entries.size()) {
        reader.redisplay = 1;
        return;
    }
    Lastread() = entries[static_cast<std::size_t>(chosen)].pos;
}

namespace {

void GotoUnread(int direction) {
    if (!CurrentArea) return;
    Area& a = *CurrentArea;
    reader.direction = direction;
    ShowInfoWindow(LanguageText(96));
    auto scratch = std::make_unique<MessageRecord>();
    const std::uint32_t count = MsgCount();
    std::uint32_t found = 0;
    // Walks a local position, starting with the neighbour of the current message, and leaves the
    // area's own position alone until a hit. With position 4 of 6, forward tries 5 and then 6. A
    // header that fails to load is passed over.
    for (std::uint32_t p = Lastread(); found == 0;) {
        if (direction > 0) {
            if (p >= count) break;
            ++p;
        } else {
            if (p <= 1) break;
            --p;
        }
        if (a.LoadHeader(*scratch, a.msgno_list.at(p)) && scratch->timesread == 0) found = p;
    }
    ShowInfoWindow(nullptr);
    if (!found) {
        ReaderCannotAct();
        return;
    }
    Lastread() = found;
}

}  // namespace

void ReadGotoNextUnread() {
    GotoUnread(+1);
}

void ReadGotoPrevUnread() {
    GotoUnread(-1);
}

// Builds one line with the entry gap, the message count and the links of the current message, then
// reads a number into the gap.
void ReadGotoMsgno() {
    if (!CurrentArea || MsgCount() == 0) {
        ReaderCannotAct();
        return;
    }
    const MessageRecord& msg = *reader.msg;
    const std::uint32_t count = MsgCount();
    const bool real = RealNumbers();
    // A typed digit becomes the first character of the entry.
    if (reader.last_command < 0xFE00 && !kbd_has_stuffed()) kbd_stuff_key(reader.last_command);

    char head[64];
    // Blank, five characters of label and colon fill columns 0 to 6, and seven blanks follow. The
    // entry field placed at column 8 below falls into that gap, so the two must change together.
    std::snprintf(head, sizeof head, " %-5.5s:       %s %u", LanguageText(real ? 227 : 226),
                  LanguageText(316), count);
    std::string line = head;
    if (const std::string t = LinkText(msg.replyto); msg.replyto && !t.empty()) line += " -" + t;
    bool first = true;
    for (std::uint32_t r : msg.replies) {
        // Link 0 is dropped before LinkText, which would show it as "0" with real numbers. The '+'
        // stands before the first shown reply only.
        const std::string t = r ? LinkText(r) : std::string();
        if (t.empty()) continue;
        line += std::string(" ") + (first ? "+" : "") + t;
        first = false;
    }
    if (const std::string t = LinkText(msg.nextreply); msg.nextreply && !t.empty())
        line += " *" + t;

    // Remembered so that the window active before the entry can be selected again once it closes.
    const int previous = win_active_handle();
    const int cols = platform::screen_cols();
    // The message lister shows no header: the entry gets a window of its own.
    const bool in_header = header_view.is_open() && !ListerRunning;
    vwindow win;
    int attr = header_view.window_colour;
    int row = 0;
    if (in_header) {
        // Over the header's message line, in its colours.
        if (win.open(header_view.row + 1, header_view.col, header_view.row + 1,
                     header_view.col + header_view.width - 1, 5, attr, attr) != WERR_NONE)
            return;
    } else {
        const int width = std::min(cols, static_cast<int>(line.size()) + 2);
        const int top = DialogRow();
        attr = ColourSlot(kColourSetAsk, 1);
        if (win.open(top, 0, top + 2, width - 1, ColourSlot(kColourSetAsk, 0),
                     ColourSlot(kColourSetAsk, 2), attr) != WERR_NONE)
            return;
        win_title(LanguageText(366), 2, ColourSlot(kColourSetAsk, 3));
        AddShadow();
    }
    win_print_padded(row, 0, attr, line,
                     in_header ? header_view.width : static_cast<int>(line.size()));
    vstring text;
    int accepted = 0;
    {
        // The form is built on win, so the inner block ends it before win is closed.
        vwinput2 form(win);
        form.setup(attr, attr, ColourSlot(kColourSetAsk, 5), ' ', 1);
        form.add_field(0, row, 8, 5, &text, 21, kCaseNone, kFieldEntered);
        vid_show_cursor();
        accepted = form.run(3007);
        vid_hide_cursor();
    }
    win.close();
    if (previous > 0) win_select(previous);
    if (!accepted) return;

    // Text that is not a number gives 0, which the range test at the end refuses.
    long n = std::strtol(text.c_str(), nullptr, 10);
    // A real number becomes a position first; one not in the area becomes 0 and nothing moves.
    if (real && n > 0) n = static_cast<long>(PositionOf(static_cast<std::uint32_t>(n)));
    // Negative input is added to the count: of 50 messages, -1 leads to 49 and -49 to 1, while -50
    // stays negative and is refused.
    if (n < 0 && static_cast<long>(count) + n > 0) n += static_cast<long>(count);
    if (n >= 1 && n <= static_cast<long>(count)) Lastread() = static_cast<std::uint32_t>(n);
}

// Personal mail comes first: marks are toggled only in an area whose personal list is empty.
// Switching a mode on moves to a neighbouring entry when the current message is not in the list;
// switching it off leaves the position alone.
void ReadToggleMarkedRead() {
    if (!CurrentArea) return;
    Area& a = *CurrentArea;
    const MessageRecord& msg = *reader.msg;
    if (!a.pm_list.empty()) {
        reader.personal_read = !reader.personal_read;
        if (reader.personal_read && !a.pm_list.position_of(msg.msgno))
            NextMarkedMsg(reader.direction, msg);
        return;
    }
    if (!a.marks.empty()) {
        reader.marked_read = !reader.marked_read;
        if (reader.marked_read && !a.marks.position_of(msg.msgno))
            NextMarkedMsg(reader.direction, msg);
        return;
    }
    // Both lists are empty: a leftover marked mode ends, otherwise the message is just shown
    // again.
    if (reader.marked_read)
        reader.marked_read = 0;
    else
        reader.redisplay = 1;
}

// Closes the area, settles on the id of the one to read next and makes it current. It does not
// open it; that is left to the area loop, which area_changed brings back.
void ChangeArea(int next_unread) {
    if (CurrentArea) {
        HexOff(*CurrentArea);
        if (CurrentArea->is_open()) CurrentArea->Close();
    }
    // The present area is the default, so leaving the picker without a choice enters the same area
    // again.
    std::uint32_t id = CurrentAreaId;
    if (next_unread) {
        const long start = Areas.IndexById(CurrentAreaId);
        const long n = static_cast<long>(Areas.count());
        bool found = false;
        // Goes once round the list from the area after this one: with 5 areas and index 3 current
        // it tries 4, 0, 1, 2 and stops on reaching 3 again.
        for (long step = 1; n > 0 && step <= n && !found; ++step) {
            const long i = ((start < 0 ? 0 : start) + step) % n;
            if (i == start) break;
            const Area* a = Areas.at(static_cast<std::size_t>(i));
            if (!a->is_separator() && a->last_unread != 0) {
                id = a->cfg().areano;
                found = true;
            }
        }
        // No other area has unread mail, so the user picks one.
        if (!found) {
            std::uint32_t at = CurrentAreaId;
            const long r = PickArea(LanguageText(183), 0, at);
            if (r >= 0) id = static_cast<std::uint32_t>(r);
        }
    } else {
        std::uint32_t at = CurrentAreaId;
        const long r = PickArea(LanguageText(183), 0, at);
        if (r >= 0) id = static_cast<std::uint32_t>(r);
    }
    // Sorting can move areas to other indexes; that is why the choice is kept as an id and looked
    // up only afterwards.
    Areas.Sort(nullptr);
    reader.area_changed = 1;
    // The program may have been told to quit meanwhile; then no new area is made current.
    if (the_keyboard.quit_request) {
        ReadQuitNow();
        reader.leave = reader.area_changed = 1;
        return;
    }
    if (Areas.SetCurrentById(id) < 0 || !CurrentArea) return;
    reader.home_area_id = CurrentAreaId;
    StartOpts.start_area = std::string(CurrentArea->echo_id()).substr(0, kStartAreaRoom);
    EnterSettings(*CurrentArea);
}

void ReadNewArea() {
    ChangeArea(0);
}

namespace {

// Unlike ChangeArea this opens the new area itself and does not set area_changed. The message loop
// sees another CurrentArea and loads from it without going back to the area loop.
void StepArea(int direction) {
    if (!CurrentArea) return;
    HexOff(*CurrentArea);
    if (CurrentArea->is_open()) CurrentArea->Close();
    const long n = static_cast<long>(Areas.count());
    const long cur = Areas.IndexById(CurrentAreaId);
    long i = cur + direction;
    while (i >= 0 && i < n && Areas.at(static_cast<std::size_t>(i))->is_separator()) i += direction;
    // Beyond either end of the list no area is chosen, and the one just closed is opened again
    // below.
    if (i >= 0 && i < n) {
        SetCurrentArea(Areas, static_cast<std::size_t>(i));
        reader.home_area_id = CurrentAreaId;
    } else if (cur + direction >= 0 && cur + direction < n) {
        // Only separators lie that way.
        RaiseReaderEvent(ReaderEvent::EndOfMsgs);
    }
    Area& a = *CurrentArea;
    a.Open();
    ApplyGroupSettings(a, 0);
    // Cleared before the toggle below, which would otherwise switch personal reading off in an
    // area with personal mail.
    reader.marked_read = reader.personal_read = 0;
    a.bookmark = a.msgno_list.at(a.lastread_index());
    if (!a.pm_list.empty()) ReadToggleMarkedRead();
}

}  // namespace

void ReadGotoNextArea() {
    StepArea(+1);
}

void ReadGotoPrevArea() {
    StepArea(-1);
}
