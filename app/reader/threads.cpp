// The thread list.
#include "app/reader/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/switches.h"
#include "app/reader/lister.h"
#include "app/reader/reader.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "ftn/attributes.h"
#include "ftn/msg_numbers.h"
#include "lib/str_util.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr int kListSet = 11;
// Raw key codes that handle_key maps itself to the commands for the next and previous thread,
// before the lister's own key table is asked.
constexpr vkey kCtrlPgDn = 0x7600, kCtrlPgUp = 0x8400;
// Line-drawing bytes for the tree: a branch where a later sibling follows, a corner for the last
// reply, a vertical where an ancestor's line runs on. They are above 127, hence the casts to char.
constexpr unsigned char kBranch = 195, kCorner = 192, kVertical = 179;

bool Switch(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

int Colour(int slot) {
    return ColourSlot(kListSet, slot);
}

// The tree walk: every message is entered once, so reply links that form a
// loop end where the loop closes.
struct ThreadWalk {
    // The walk only borrows these three, so it must not outlive the caller's list, loader and
    // result vector.
    const VTag& numbers;
    const ThreadLinkLoader& load;
    std::vector<ThreadEntry>& out;
    // Holds each number taken from the stack, even one that then fails to load or is not listed,
    // so no message is loaded twice in a walk.
    std::set<std::uint32_t> seen;
    // Holds just the numbers that reached the result. A reply is accepted only when its parent is
    // in here.
    std::set<std::uint32_t> listed;

    // Turns a link to a message outside the area's list into 0, the value used throughout for "no
    // link".
    std::uint32_t in_area(std::uint32_t n) const { return n && numbers.position_of(n) ? n : 0; }

    void AddThreadEntries(std::uint32_t number, std::uint32_t sibling) {
        // Depth-first with an explicit stack: a long chain of replies must not
        // exhaust the call stack.
        struct Step {
            std::uint32_t number, sibling;
        };
        std::vector<Step> stack{{number, sibling}};
        while (!stack.empty()) {
            const Step s = stack.back();
            stack.pop_back();
            // The number is marked as seen before its load, so a reply link back to it from its
            // own subtree is dropped here.
            if (!in_area(s.number) || !seen.insert(s.number).second) continue;
            std::uint32_t reply_to = 0;
            std::uint32_t replies[30] = {};
            if (!load(s.number, reply_to, replies)) continue;
            ThreadEntry e{s.number, in_area(reply_to), in_area(replies[0]), in_area(s.sibling)};
            // The first entry is the root and is taken whatever its own reply link says. A later
            // one needs a listed parent, which keeps each parent ahead of its replies;
            // DrawThreadPrefix depends on that order.
            if (out.empty() || (e.reply_to && listed.count(e.reply_to))) {
                out.push_back(e);
                listed.insert(e.number);
            }
            // The replies in slot order: pushed last to first.
            int last = 0;
            while (last < 30 && replies[last]) ++last;
            // The stack pops the last push first. For replies 5, 8, 9 it pushes 9 (sibling 0), 8
            // (sibling 9), 5 (sibling 8), so 5 and its whole subtree come out before 8.
            for (int i = last - 1; i >= 0; --i)
                stack.push_back({replies[i], i + 1 < last ? replies[i + 1] : 0});
        }
    }
};

}  // namespace

// Climbs the reply links from start to the root, then walks down from there. The result is empty
// when start is 0, is not in the area's list or cannot be loaded.
std::vector<ThreadEntry> BuildThreadEntries(std::uint32_t start, const VTag& numbers,
                                            const ThreadLinkLoader& load) {
    std::vector<ThreadEntry> out;
    if (!start || !numbers.position_of(start)) return out;
    // The climb to the top-most message in the area.
    std::uint32_t root = start, reply_to = 0;
    std::uint32_t replies[30] = {};
    if (!load(root, reply_to, replies)) return out;
    // Start counts as climbed already, so a loop of reply links ends the climb instead of running
    // for ever.
    std::set<std::uint32_t> climbed{start};
    // With 12 replying to 7 and 7 to 3, root goes from 12 to 7 to 3 and stops there, as 3 has no
    // parent. A parent outside the area also ends the climb.
    while (reply_to && numbers.position_of(reply_to) && climbed.insert(reply_to).second) {
        std::uint32_t up = 0;
        // A parent that cannot be loaded is not made the root; the thread then starts at the last
        // message that could be.
        if (!load(reply_to, up, replies)) break;
        root = reply_to;
        reply_to = up;
    }
    ThreadWalk walk{numbers, load, out, {}, {}};
    walk.AddThreadEntries(root, 0);
    return out;
}

// Builds the prefix from right to left, the entry's own mark first and its ancestors' after it,
// then reverses it. A last reply two levels deep, whose parent has a later sibling, gets blank,
// vertical, blank, corner, blank: two characters a level plus one. The root gets a single blank.
std::string DrawThreadPrefix(const std::vector<ThreadEntry>& entries, std::size_t index) {
    if (index == 0 || index >= entries.size()) return " ";
    std::string s;
    const ThreadEntry& e = entries[index];
    s.push_back(' ');
    s.push_back(static_cast<char>(e.next_sibling ? kBranch : kCorner));
    // A parent always stands before its replies: one backward pass meets
    // every ancestor in turn, up to (not including) the root.
    std::uint32_t up = e.reply_to;
    // The test runs before the decrement, so j goes from index - 1 down to 1. Entry 0, the root,
    // has no siblings to connect and gets no column.
    for (std::size_t j = index; j-- > 1 && up;) {
        if (entries[j].number != up) continue;
        s.push_back(' ');
        s.push_back(static_cast<char>(entries[j].next_sibling ? kVertical : ' '));
        up = entries[j].reply_to;
    }
    s.push_back(' ');
    std::reverse(s.begin(), s.end());
    return s;
}

VThreadlist::~VThreadlist() {
    ResetMsg(rec_);
    if (window_ > 0 && win_find(window_)) win_delete(window_);
}

// Works out the window size from the screen and clamps the bar. On 25 by 80 with the header shown,
// top_row is 6, rows 16 and columns 78; with its frame the window ends at row 23 and column 79,
// counted from 0.
void VThreadlist::LayOut() {
    const bool header = area && area->settings ? area->settings->list_show_header != 0
                                               : cfg && cfg->reader.list_show_header;
    top_row = header ? 6 : 1;
    left_col = 0;
    rows = std::max(1, platform::screen_rows() - top_row - 3);
    columns = std::max(20, platform::screen_cols() - 2);
    // With no entries size() - 1 would wrap round, and RunThreadList does call this before the
    // thread is built.
    if (!entries_.empty()) {
        max_bar_row =
            std::min(static_cast<unsigned>(entries_.size() - 1), static_cast<unsigned>(rows - 1));
        if (bar_row > max_bar_row) bar_row = max_bar_row;
        // The bar cannot stand lower than the number of entries above the current one, or rows
        // before the first entry would be needed.
        if (bar_row > current) bar_row = current;
    }
}

// Deletes the window first, since its size is fixed when it opens, then opens a new one and lets
// after_move restore title, scroll bar and status line.
void VThreadlist::Relayout() {
    if (window_ > 0 && win_find(window_)) win_delete(window_);
    window_ = 0;
    LayOut();
    open();
    after_move();
}

void VThreadlist::draw_headings() {
    const bool positions = !Switch(Sw::ShowRealMsgNo);
    win_border_text(LanguageText(positions ? 226 : 227), false, 3, 0x71);
    // Column 0 means no date; 1 to 3 pick the heading texts 359 to 361.
    if (date_column_)
        win_border_text(LanguageText(static_cast<std::size_t>(358 + date_column_)), false,
                        columns - 9, 0x71);
}

void VThreadlist::open() {
    window_ = win_open(top_row, left_col, top_row + rows + 1, left_col + columns + 1, frame_type,
                       border_color, 7, scrollbar_color);
    win_title(" Thread list ", 2, title_color);
    draw_headings();
    position_bar(cfg ? cfg->reader.list_cursor : 0);
}

void VThreadlist::close() {
    if (window_ > 0 && win_find(window_)) {
        // win_close is given no handle, so the list's window has to be selected first.
        win_select(window_);
        win_close();
    }
    window_ = 0;
    ResetMsg(rec_);
}

// Refreshes what depends on the current entry. It loads that message into rec_, which print_line
// and BuildThread also overwrite, so nothing may count on rec_ keeping its message between these
// calls.
void VThreadlist::after_move() {
    if (current >= entries_.size() || !area) return;
    const std::uint32_t n = entries_[current].number;
    const bool header = area->settings ? area->settings->list_show_header != 0
                                       : cfg && cfg->reader.list_show_header;
    if (header && header_view.is_open()) {
        LoadMsgText(*area, rec_, n, platform::screen_cols(), 0);
        header_view.use(area, &rec_);
        header_view.paint();
        // Painting the header pane may leave another window selected, and the title and scroll bar
        // below are meant for the list.
        if (window_ > 0) win_select(window_);
    } else if (Switch(Sw::MsgListShowSubj)) {
        LoadMsgListHeader(*area, rec_, n, platform::screen_cols());
    }
    if (Switch(Sw::MsgListShowSubj)) {
        // strnlen bounds the copy by the field size, so a subject that fills its field without a
        // terminator is not read past its end.
        title_text_.assign(rec_.subject, strnlen(rec_.subject, sizeof rec_.subject));
        win_title(title_text_.empty() ? std::string_view(" ") : std::string_view(title_text_), 6,
                  title_color);
    }
    if (Switch(Sw::MsgListScrollBar))
        win_border_scrollbar(2, static_cast<int>(entries_.size()), static_cast<int>(max_index),
                             static_cast<int>(current), 0);
    const unsigned count = static_cast<unsigned>(entries_.size());
    const char* format = LanguageText(231);
    // The text is used as a printf format with three numbers, so one whose conversions do not
    // agree is replaced by the built-in default. For the third of 10 entries the numbers are 3, 10
    // and 7.
    if (!LanguageFormatAgrees(231, format)) format = LanguageDefaults()[231].text;
    char text[160];
    std::snprintf(text, sizeof text, format, current + 1, count, count - current - 1);
    SetStatusLine(text);
}

// Prints the full row as background first, then the marks, tree prefix and name over it, so the
// order of the prints matters.
void VThreadlist::print_line(unsigned index, unsigned row, int bar) {
    if (index >= entries_.size() || !area) return;
    const ThreadEntry& e = entries_[index];
    LoadMsgListHeader(*area, rec_, e.number, platform::screen_cols());
    // Width left for prefix and name: 8 columns go to the number and marks and 10 more to a date.
    // With 78 columns that is 60 with a date and 70 without.
    const int w = std::max(1, columns - 18 + (date_column_ ? 0 : 10));
    const MessageRecord& m = rec_;
    int attr = Colour(1), high = Colour(5);
    // This state is tested before the times-read one, so a message that meets both takes colours 6
    // and 7.
    if ((m.attr.word[0] & w0::UNS) && !(m.attr.word[0] & w0::RCV) && !(m.attr.word[1] & w1::DEL)) {
        attr = Colour(6);
        high = Colour(7);
    } else if (Switch(Sw::TimesRead) && m.timesread == 0) {
        attr = Colour(8);
        high = Colour(9);
    }
    const int line_attr = bar ? bar_color : attr;
    const std::uint32_t shown =
        Switch(Sw::ShowRealMsgNo) ? e.number : area->msgno_list.position_of(e.number);
    char text[512];
    std::snprintf(text, sizeof text, "%6lu  %*c", static_cast<unsigned long>(shown), w, ' ');
    std::string line = text;
    if (date_column_) {
        const std::uint32_t t = date_column_ == 1   ? m.written
                                : date_column_ == 2 ? m.arrived
                                                    : m.received;
        line += ListerDateText(t);
    }
    const int r = static_cast<int>(row);
    win_print_padded(r, 0, line_attr, line, columns);
    const char marks[2] = {static_cast<char>(area->bookmark == e.number ? 0x11 : ' '),
                           static_cast<char>(area->marks.position_of(e.number) ? 0x10 : ' ')};
    win_print(r, 6, bar ? bar_color : high, std::string_view(marks, 2));
    std::string prefix = DrawThreadPrefix(entries_, index);
    // In a very deep thread the prefix is cut to the space there is, and no name is printed when
    // nothing remains.
    if (static_cast<int>(prefix.size()) > w) prefix.resize(static_cast<std::size_t>(w));
    win_print(r, 8, bar ? bar_color : Colour(1), prefix);
    if (static_cast<int>(prefix.size()) < w) {
        std::string name = m.from_display[0]
                               ? std::string(m.from_display, strnlen(m.from_display, 128))
                               : std::string(m.from, strnlen(m.from, 128));
        // Compared before the name is cut below, as a shortened name might no longer match.
        const bool own = ListerIsUserName(name);
        name.resize(std::min(name.size(), static_cast<std::size_t>(w) - prefix.size()));
        win_print(r, 8 + static_cast<int>(prefix.size()),
                  bar   ? bar_color
                  : own ? high
                        : attr,
                  name);
    }
}

// Rebuilds entries_ around msgno and puts the bar's entry on it; current stays 0, the root, if the
// walk did not list that message. Uses rows, so LayOut must have run before.
void VThreadlist::BuildThread(std::uint32_t msgno) {
    ShowInfoWindow(LanguageText(96));
    Area& a = *area;
    const ThreadLinkLoader load = [&](std::uint32_t n, std::uint32_t& reply_to,
                                      std::uint32_t* replies) {
        // The number check rejects a load that left some other message in rec_, whose links would
        // otherwise be entered under n.
        if (LoadMsgHeader(a, rec_, n) != 1 || rec_.msgno != n) return false;
        reply_to = rec_.replyto;
        // The target is the caller's array of 30 slots, so rec_.replies must not hold more than
        // that.
        std::copy(std::begin(rec_.replies), std::end(rec_.replies), replies);
        return true;
    };
    entries_ = BuildThreadEntries(msgno, a.msgno_list, load);
    ShowInfoWindow(nullptr);
    min_index = 0;
    max_index = entries_.empty() ? 0 : static_cast<unsigned>(entries_.size() - 1);
    current = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].number == msgno) current = static_cast<unsigned>(i);
    max_bar_row = std::min(max_index, static_cast<unsigned>(std::max(rows - 1, 0)));
    bar_row = std::min(bar_row, max_bar_row);
}

// Steps through the area's list to the nearest message outside the thread on show and builds its
// thread. This moves the reader's message and the last-read position at once, even if the user
// then aborts the list. At an end of the list it returns false and changes nothing.
bool VThreadlist::FindNextThread(bool forward) {
    if (!area || !reader.msg) return false;
    Area& a = *area;
    const std::uint32_t count = a.msgno_list.count();
    std::uint32_t pos = a.msgno_list.position_of(reader.msg->msgno);
    auto in_thread = [&](std::uint32_t n) {
        return std::any_of(entries_.begin(), entries_.end(),
                           [n](const ThreadEntry& e) { return e.number == n; });
    };
    while (forward ? pos < count : pos > 1) {
        pos = forward ? pos + 1 : pos - 1;
        const std::uint32_t n = a.msgno_list.at(pos);
        if (!n || in_thread(n)) continue;
        reader.msg->msgno = n;
        a.lastread_index() = pos;
        BuildThread(n);
        return true;
    }
    return false;
}

// Returns 1 to stay in the list and 0 to leave it. On leaving, chose or aborted tells
// RunThreadList whether to move the reader to the current entry.
int VThreadlist::handle_key() {
    const vkey raw = key;
    if (raw == kKeyIdleTick) {
        KeyWaitIdle(0xFF1B);
        return 1;
    }
    if (raw == kCtrlPgDn || raw == kCtrlPgUp) {
        key = raw == kCtrlPgDn ? 0xFF16 : 0xFF17;
    } else {
        key = ListerKeyCommand(raw);
    }
    switch (key) {
        case 0xFF16:
        case 0xFF17:
            if (FindNextThread(key == 0xFF16)) {
                // A lone message makes no tree to show, so the list ends as if that message had
                // been chosen.
                if (entries_.size() < 2) {
                    chose = true;
                    return 0;
                }
                // The new thread may be shorter than the old one, so the bar limits are worked out
                // again before the bar is placed.
                LayOut();
                position_bar(cfg ? cfg->reader.list_cursor : 0);
            }
            return 1;
        case 0xFF10:
            aborted = 1;
            return 0;
        case 0xFF11: {
            const int answer = ListerAskQuit();
            if (answer) aborted = 1;
            return answer ? 0 : 1;
        }
        case 0xFF12:
            ListerDosShell();
            if (window_ > 0) win_select(window_);
            return 1;
        case 0xFF14:
            move_home();
            return 1;
        case 0xFF15:
            move_end();
            return 1;
        case 0xFF1B:
            the_keyboard.quit_request = 1;
            aborted = 1;
            return 0;
        case 0xFF1C:
            chose = true;
            return 0;
        case 0xFF1E:
            // Cycles 0, 1, 2, 3 and back to 0. ListerDateColumn has the final say below, and the
            // window is rebuilt because heading and name width depend on the column.
            date_column_ = (date_column_ + 1) % 4;
            if (area->settings) area->settings->list_date_column = date_column_;
            date_column_ = ListerDateColumn(*area);
            Relayout();
            return 1;
        case 0xFF1F: {
            const std::uint32_t n = entries_[current].number;
            if (area->marks.position_of(n))
                area->marks.remove(n);
            else
                area->marks.insert(n);
            // Marking moves on to the next entry; on the last one there is no move to repaint the
            // row, so it is redrawn to show the mark.
            if (current < max_index)
                move_down();
            else
                display_bar();
            return 1;
        }
        case 0xFFA3:
            return 1;
        default:
            break;
    }
    if (key < 0xFE80 && PlayKeyMacro(static_cast<std::uint16_t>(key), KeySet::MsgList)) return 1;
    // A key the list does not handle closes it and is put back for the reader to act on, unless
    // other keys are already queued.
    if (!kbd_has_stuffed()) kbd_stuff_key(key);
    // A change of area leaves the current position alone; with other keys the reader first goes to
    // the selected message.
    if (key == ReaderCmd::NewArea)
        aborted = 1;
    else
        chose = true;
    return 0;
}

namespace {

// The relayout hook is a plain function without arguments, so it finds the running list through
// this pointer.
VThreadlist* running_thread_list = nullptr;
ScreenRelayoutFn thread_outer_relayout = nullptr;

// The screen beneath (the reader) first, then the list over it.
void RelayoutThreadList() {
    if (!running_thread_list) return;
    if (thread_outer_relayout) thread_outer_relayout();
    running_thread_list->Relayout();
}

}  // namespace

// Runs the list over the current area and, unless it was aborted, moves the last-read position to
// the chosen entry. A thread of fewer than two messages gives only a notice and counts as aborted.
void RunThreadList(VThreadlist& list) {
    if (!CurrentArea || !reader.msg) return;
    list.area = CurrentArea;
    list.frame_type = Colour(0);
    list.border_color = Colour(2);
    list.window_color = Colour(1);
    list.title_color = Colour(3);
    list.bar_color = Colour(4);
    list.color2 = Colour(5);
    list.scrollbar_color = Colour(12);
    list.help_category = 3016;
    list.wrap = Switch(Sw::ListWrap) ? 1 : 0;
    // Must come before BuildThread, which limits the bar by the number of rows.
    list.LayOut();
    list.BuildThread(reader.msg->msgno);
    if (list.entries().size() < 2) {
        // The key that ends the notice is left for the reader to act on.
        ShowInfoWindow(LanguageText(288));
        kbd_wait_available(5000);
        ShowInfoWindow(nullptr);
        list.aborted = 1;
        return;
    }
    // All three hooks are kept in locals and put back after run(), so a list started from within
    // another leaves the outer one's relayout chain intact.
    VThreadlist* const outer = running_thread_list;
    const ScreenRelayoutFn outer_relayout = screen_relayout;
    const ScreenRelayoutFn outer_beneath = thread_outer_relayout;
    running_thread_list = &list;
    thread_outer_relayout = outer_relayout;
    screen_relayout = RelayoutThreadList;
    list.run();
    running_thread_list = outer;
    thread_outer_relayout = outer_beneath;
    screen_relayout = outer_relayout;
    // When both flags are set, chose wins.
    if (list.aborted && !list.chose) return;
    if (list.current < list.entries().size()) {
        Area& a = *list.area;
        // The last-read index is a position, not a message number, so the number is looked up
        // again; 0 means it is not in the list and the index stays as it was.
        const std::uint32_t pos = a.msgno_list.position_of(list.entries()[list.current].number);
        if (pos) a.lastread_index() = pos;
    }
}

void ReadThreadList() {
    if (!CurrentArea || !reader.msg) {
        reader.redisplay = 1;
        return;
    }
    VThreadlist list;
    RunThreadList(list);
    // The list only notes a quit request and closes; it is carried out here, once the list has
    // finished.
    if (the_keyboard.quit_request) ReadQuitNow();
}
