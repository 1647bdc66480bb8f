// The message lister.
#include "app/reader/lister.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/config/switches.h"
#include "app/reader/navigation.h"
#include "app/reader/reader.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "ftn/attributes.h"
#include "lib/date.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/pickers.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr int kListSet = 11;
constexpr vkey kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800, kDown = 0x5000;

// Bits of ListEntry::flags, set when a message is loaded into its row and read back when the row
// is painted. The unsent and unread bits pick the colours of the whole line, the two user bits
// highlight a name, and the last pair highlight the two marker columns.
enum EntryFlag : std::uint8_t {
    kFromUser = 1,
    kToUser = 2,
    kBookmark = 4,
    kMarked = 8,
    kUnread = 0x10,
    kUnsent = 0x20,
};

// What one row needs to be painted without reading the message again; the record it was taken from
// is reused for the next row. marks[0] is the bookmark sign, marks[1] the mark sign.
struct ListEntry {
    std::uint32_t msgno = 0;
    std::uint8_t flags = 0;
    char marks[2] = {' ', ' '};
    std::string from, to, subject;
    std::uint32_t written = 0, arrived = 0, received = 0;
};

bool Switch(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

int Colour(int slot) {
    return ColourSlot(kListSet, slot);
}

// Bounded by the field size, so a record field that fills its array without a terminator is still
// read within its limits.
std::string Cut(const char* text, std::size_t room) {
    return std::string(text, strnlen(text, room));
}

// State of one run of the list. st holds the bar: current is a 0-based index, while area positions
// are 1-based, hence the +1 at the calls. lay_out sizes the page, position picks the bar row and
// redraws, fill loads a row, paint_line draws it, and handle_key decides whether the list goes on.
// page must match the rows from first_index() on.
struct Lister {
    Area* area = nullptr;
    MessageRecord scratch;
    std::vector<ListEntry> page;  // one entry per page row, and one more
    browse_state st;
    int window = 0;
    int top = 1, height = 0;
    bool header_view_on = false;
    bool headers_only = true;
    bool hide_to = false;
    int date_column = 0;
    ListerColumns cols;
    // 1-based, 0 for none. MsgBrowser turns it back into a message number when the list is left
    // without a choice, since keys in the list may have moved the bookmark meanwhile.
    std::uint32_t bookmark_at_entry = 0;  // a position
    bool chose = false;
    // The screen layout generation these sizes were made for; single lines are not painted while
    // it differs from the current one.
    int layout = 0;

    std::uint32_t count() const { return area->msgno_list.count(); }
    bool positions() const { return !Switch(Sw::ShowRealMsgNo); }

    // height counts the border, so height - 3 is the index of the last inner row. On 25 rows
    // without the header view, height is 23, the inner rows are 0 to 20 and page gets 22 entries.
    // The page comes out blank, so position or draw_page has to follow before a row is used.
    void lay_out() {
        const int rows = platform::screen_rows();
        top = header_view_on ? 6 : 1;
        height = std::max(3, header_view_on ? rows - 7 : rows - 2);
        cols = ListerColumnWidths(platform::screen_cols(), date_column != 0);
        const unsigned page_rows = static_cast<unsigned>(height - 3);
        // A list shorter than the window stops the bar at its last message instead of the last
        // row.
        st.max_bar_row = std::min(page_rows, st.max_index);
        if (st.bar_row > st.max_bar_row) st.bar_row = st.max_bar_row;
        page.assign(static_cast<std::size_t>(height - 1), ListEntry{});
        layout = ScreenLayoutGeneration;
    }

    // position is 1-based. The entry is cleared first, so a position without a message leaves a
    // blank row with no flags from the message shown there before.
    void fill(ListEntry& e, std::uint32_t position) {
        e = ListEntry{};
        e.msgno = area->msgno_list.at(position);
        if (!e.msgno) return;
        if (area->bookmark == e.msgno) {
            e.marks[0] = 0x11;
            e.flags |= kBookmark;
        }
        if (area->marks.position_of(e.msgno)) {
            e.marks[1] = 0x10;
            e.flags |= kMarked;
        }
        MessageRecord& m = scratch;
        // Loading headers alone is the cheaper way; the other branch reads the full message for
        // each row, which is why draw_page shows a wait window then.
        if (headers_only)
            LoadMsgListHeader(*area, m, e.msgno, platform::screen_cols());
        else
            LoadMsgText(*area, m, e.msgno, platform::screen_cols(), 0);
        e.from = m.from_display[0] ? Cut(m.from_display, sizeof m.from_display)
                                   : Cut(m.from, sizeof m.from);
        e.to = m.to_display[0] ? Cut(m.to_display, sizeof m.to_display) : Cut(m.to, sizeof m.to);
        if (e.from.size() > 55) e.from.resize(55);
        if (e.to.size() > 55) e.to.resize(55);
        e.subject = Cut(m.subject, 127);
        if (ListerIsUserName(e.from)) {
            e.flags |= kFromUser;
            m.attr.word[1] |= w1::FMU;
        }
        const char* inet = area->settings ? area->settings->own_inet_addr.c_str() : "";
        // The addressee may also match the area's own internet address; the sender is compared
        // with the user names only.
        if (ListerIsUserName(e.to) || (inet[0] && equal_nocase(e.to, inet))) {
            e.flags |= kToUser;
            m.attr.word[1] |= w1::TOU;
        }
        // With this switch on, a local message counts as the user's own, whatever name its sender
        // field holds.
        if (Switch(Sw::LocalIsMine) && (m.attr.word[0] & w0::LOC)) e.flags |= kFromUser;
        if (Switch(Sw::TimesRead) && m.timesread == 0) e.flags |= kUnread;
        // A message that is already received or is deleted no longer counts as unsent.
        if ((m.attr.word[0] & w0::UNS) && !(m.attr.word[0] & w0::RCV) &&
            !(m.attr.word[1] & w1::DEL))
            e.flags |= kUnsent;
        e.written = m.written;
        e.arrived = m.arrived;
        e.received = m.received;
    }

    std::uint32_t entry_time(const ListEntry& e) const {
        return date_column == 1 ? e.written : date_column == 2 ? e.arrived : e.received;
    }

    // The number takes columns 0 to 4, the two signs 5 and 6, the sender starts at 7. Hiding the
    // addressee gives its width and its separating blank to the subject, so the line keeps its
    // length: with widths 22/22/24 the subject becomes 24 + 22 + 1 = 47 wide.
    std::string line_text(const ListEntry& e, std::uint32_t position) const {
        char number[16];
        std::snprintf(number, sizeof number, "%5lu",
                      static_cast<unsigned long>(positions() ? position : e.msgno));
        const int tw = hide_to ? 0 : cols.to;
        const int sw = hide_to ? cols.subject + cols.to + 1 : cols.subject;
        const std::string date = date_column ? ListerDateText(entry_time(e)) : std::string();
        char text[512];
        std::snprintf(text, sizeof text, "%-5.5s%c%c%-*.*s %-*.*s%s%-*.*s %s", number, e.marks[0],
                      e.marks[1], cols.from, cols.from, e.from.c_str(), tw, tw, e.to.c_str(),
                      hide_to ? "" : " ", sw, sw, e.subject.c_str(), date.c_str());
        return text;
    }

    // The 0-based index of the message on the top row: current 50 with the bar on row 17 gives 33.
    // The min keeps the unsigned subtraction from wrapping when the bar row exceeds the index.
    unsigned first_index() const { return st.current - std::min(st.bar_row, st.current); }

    // Paints from the stored entry, loading nothing. The whole line goes out in one colour first
    // and the highlighted parts are printed over it, so the fixed columns here must agree with
    // line_text.
    void paint_line(unsigned row, bool bar) {
        if (row >= page.size()) return;
        const ListEntry& e = page[row];
        const std::uint32_t position = first_index() + row + 1;
        int attr = Colour(1), high = Colour(5);
        // On the bar both colours are the same, so the signs and the user's names do not stand out
        // there. Below it, unsent wins over unread when an entry has both flags.
        if (bar) {
            attr = high = Colour(4);
        } else if (e.flags & kUnsent) {
            attr = Colour(6);
            high = Colour(7);
        } else if (e.flags & kUnread) {
            attr = Colour(8);
            high = Colour(9);
        }
        const int r = static_cast<int>(row);
        const int width = win_active() ? win_active()->interior_cols() : 0;
        win_print_padded(r, 0, attr, line_text(e, position), width);
        if (e.flags & (kBookmark | kMarked)) {
            win_put_char(r, 5, high, static_cast<unsigned char>(e.marks[0]));
            win_put_char(r, 6, high, static_cast<unsigned char>(e.marks[1]));
        }
        if (e.flags & kFromUser)
            win_print_padded(r, 7, high, e.from.substr(0, cols.from), cols.from);
        // Seven columns before the sender plus the blank after it make the addressee start at
        // cols.from + 8.
        if ((e.flags & kToUser) && !hide_to)
            win_print_padded(r, cols.from + 8, high, e.to.substr(0, cols.to), cols.to);
    }

    // The titles sit on the border, which starts one column left of the inside, so each name title
    // is one higher than its column in line_text: the sender's is 8 for column 7.
    void draw_titles() {
        if (window <= 0) return;
        const int t = Colour(3);
        win_border_text(LanguageText(positions() ? 226 : 227), false, 3, t);
        win_border_text(LanguageText(228), false, 8, t);
        if (!hide_to) win_border_text(LanguageText(229), false, cols.from + 9, t);
        const int subj_col = hide_to ? cols.from + 9 : cols.from + cols.to + 10;
        win_border_text(LanguageText(230), false, subj_col, t);
        if (date_column) {
            const int width = hide_to ? cols.subject + cols.to + 1 : cols.subject;
            // Columns 1 to 3 take entries 359 to 361; entry 358 itself is the text ListerDateText
            // shows for a missing date.
            win_border_text(LanguageText(static_cast<std::size_t>(358 + date_column)), false,
                            subj_col + width + 1, t);
        }
    }

    // Reloads every visible row and then paints them, so it also picks up marks and a bookmark
    // changed elsewhere. Loading is finished before painting starts, and the list window is
    // selected again after the wait window, because the painting goes to the active window.
    void draw_page() {
        const bool wait = !headers_only;
        if (wait) ShowInfoWindow(LanguageText(96));
        const unsigned first = first_index();
        unsigned shown = 0;
        for (unsigned i = 0; i < page.size() && i <= st.max_bar_row; ++i) {
            if (first + i > st.max_index) break;
            fill(page[i], first + i + 1);
            ++shown;
        }
        if (wait) ShowInfoWindow(nullptr);
        if (window > 0) win_select(window);
        for (unsigned i = 0; i < shown; ++i) paint_line(i, i == st.bar_row && st.bar_flag);
        win_record* w = win_active();
        if (!w) return;
        const int rows = w->interior_rows(), width = w->interior_cols();
        int r = static_cast<int>(shown);
        // When messages end above the bottom of the window, one row is filled with a box character
        // as a closing line and the rows below are blanked, clearing what an earlier page left
        // there.
        if (r < rows) {
            const int type = w->box_type >= 0 && w->box_type < 8 ? w->box_type : 0;
            win_put_repeat(r, 0, Colour(2), box_set(type)[1], width);
            for (++r; r < rows; ++r) win_put_repeat(r, 0, Colour(1), ' ', width);
        }
    }

    // The bar row for the current index by the configured bar-position code.
    void position() {
        const unsigned L = st.max_bar_row, C = st.current;
        const unsigned A = st.max_index - st.current;
        // Tries to put the bar on row t. C messages lie before the current one, A after it, and L
        // is the last bar row. Too near the start, the bar takes row C so that the page begins
        // with the first message. Near the end, with L 20, t 10, C 50 and A 3, the bar goes to row
        // 17: the top row shows index 33 and the last row index 53, the final message.
        auto by = [&](unsigned t) {
            if (t >= C)
                st.bar_row = C;
            else if (t < A)
                st.bar_row = t;
            else
                st.bar_row = L - std::min(A, L);
        };
        switch (cfg ? cfg->reader.list_cursor : 0) {
            case 0:
                by(L / 2);
                break;
            case 1:
                by(L / 4);
                break;
            case -1:
                by((L / 4) * 3);
                break;
            case 2:
                // Puts the current message on the top row, unless so few follow that the page
                // would not be filled.
                st.bar_row = A > L ? 0 : L - A;
                break;
            case -2:
                st.bar_row = L;
                break;
            default:
                break;
        }
        // Needed for the bottom-row setting and for an unknown setting, which keeps the old row:
        // the bar can't stand lower than there are messages above it.
        st.bar_row = std::min({st.bar_row, st.current, L});
        draw_page();
    }

    void open_window() {
        const int cols_now = platform::screen_cols();
        window = win_open(top, 0, top + height - 1, cols_now - 1, Colour(0), Colour(2), Colour(1),
                          Colour(12));
        draw_titles();
    }

    // Moves the entries by one row and loads only the one message that comes into view. Downwards
    // with bar row 3, entries a b c d and a spare become b c d, spare, a; the spare slot at row 3
    // is then filled. st must already describe the new current message, since its index is the one
    // loaded. The new row is not painted here.
    void scroll(int dir) {
        if (page.empty()) return;
        if (dir == 1) {
            std::rotate(page.begin(), page.begin() + 1, page.end());
            fill(page[st.bar_row], st.current + 1);
            win_scroll(1, 1);
        } else {
            std::rotate(page.rbegin(), page.rbegin() + 1, page.rend());
            fill(page[0], st.current + 1);
            win_scroll(1, 0);
        }
    }

    void after_move() {
        if (header_view_on && reader.msg && header_view.is_open()) {
            // Loads into the reader's own record, so with the header view on that record follows
            // the bar. Painting the header may leave another window active, hence the selection
            // after it.
            LoadMsgText(*area, *reader.msg, page[st.bar_row].msgno, platform::screen_cols(), 0);
            header_view.use(area, reader.msg);
            header_view.paint();
            if (window > 0) win_select(window);
        }
        if (Switch(Sw::MsgListShowSubj)) {
            const std::string& s = page[st.bar_row].subject;
            win_title(s.empty() ? std::string_view(" ") : std::string_view(s), 6, Colour(3));
        }
        if (Switch(Sw::MsgListScrollBar))
            win_border_scrollbar(2, static_cast<int>(st.max_index) + 1,
                                 static_cast<int>(st.max_index), static_cast<int>(st.current), 0);
        const unsigned n = count();
        const char* format = LanguageText(231);
        // The format comes from the language texts and goes straight to snprintf. One that does
        // not agree with the expected arguments is replaced by the built-in text.
        if (!LanguageFormatAgrees(231, format)) format = LanguageDefaults()[231].text;
        char text[160];
        // Position, total and messages still to come: index 4 of 20 messages gives 5, 20 and 15.
        std::snprintf(text, sizeof text, format, st.current + 1, n, n - st.current - 1);
        SetStatusLine(text);
    }

    // The screen changed its size: a new window for the new size, the
    // columns laid out for the new width.
    void relayout() {
        if (window > 0) win_delete(window);
        window = 0;
        lay_out();
        open_window();
        position();
        // draw_page shows the bar only while st.bar_flag is set, so it is painted here in any
        // case.
        paint_line(st.bar_row, true);
        after_move();
    }
    // The screen beneath (the reader) is laid out again first.
    ScreenRelayoutFn outer_relayout = nullptr;

    int handle_key(vkey* key);
};

// The relayout hook takes no arguments, so this is how it finds the list now running. MsgBrowser
// saves and restores the previous value, which lets one list run inside another.
Lister* running_lister = nullptr;

void RelayoutLister() {
    if (!running_lister) return;
    if (running_lister->outer_relayout) running_lister->outer_relayout();
    running_lister->relayout();
}

// Returns 1 to stay in the list and 0 to end it; chose then tells whether the message under the
// bar counts as picked. Movement commands are turned into plain cursor keys, written back through
// keyp with a return of 1, so the moving itself is not done here.
int Lister::handle_key(vkey* keyp) {
    const vkey raw = *keyp;
    vkey k = raw;
    if (k == kKeyIdleTick) {
        KeyWaitIdle(0xFF1B);
        return 1;
    }
    k = ListerKeyCommand(k);
    const std::uint32_t msgno = page[st.bar_row].msgno;
    switch (k) {
        case 0xFF10:
            return 0;
        case 0xFF11: {
            const int answer = ListerAskQuit();
            return answer ? 0 : 1;
        }
        case 0xFF12:
            ListerDosShell();
            if (window > 0) win_select(window);
            return 1;
        case 0xFF13: {
            const std::uint32_t pos =
                area->bookmark ? area->msgno_list.position_of(area->bookmark) : 0;
            // No bookmark, or one whose message is not in the list, leaves both the bar and the
            // bookmark alone.
            if (!pos) {
                ReaderCannotAct();
                return 1;
            }
            // Swaps the bar and the bookmark. pos was looked up before this line overwrites the
            // bookmark. With the bar at 12 and the bookmark at 40, the bar goes to 40 and the
            // bookmark to 12, so the same key leads back.
            area->bookmark = msgno;
            st.current = pos - 1;
            position();
            return 1;
        }
        case 0xFF14:
            *keyp = kHome;
            return 1;
        case 0xFF15:
            *keyp = kEnd;
            return 1;
        case 0xFF16:
            *keyp = kDown;
            return 1;
        case 0xFF17:
            *keyp = kUp;
            return 1;
        case 0xFF19: {
            const std::uint32_t saved = area->lastread_index();
            // The marking functions take the current message from the last-read position, so it is
            // lent the bar's position for the call and put back afterwards. Marks may then have
            // changed on any row, hence the full redraw.
            area->lastread_index() = st.current + 1;
            if (const ReaderCommandEntry* e = FindReaderCommand(ReaderCmd::MarkMsgs); e && e->run)
                e->run();
            else
                ReaderCannotAct();
            area->lastread_index() = saved;
            if (window > 0) win_select(window);
            draw_page();
            return 1;
        }
        case 0xFF1B:
            the_keyboard.quit_request = 1;
            return 0;
        case 0xFF1C:
            chose = true;
            return 0;
        case 0xFF1D: {
            // Pressed on the bookmarked message, the key clears the bookmark. At most two messages
            // change their sign, the old and the new one, so only their entries are updated and
            // nothing is loaded. The bar's own row is updated but not painted here.
            const std::uint32_t old = area->bookmark;
            area->bookmark = old == msgno ? 0 : msgno;
            const unsigned first = first_index();
            for (unsigned i = 0; i < page.size() && i <= st.max_bar_row; ++i) {
                if (first + i > st.max_index) break;
                ListEntry& e = page[i];
                if (e.msgno != old && e.msgno != msgno) continue;
                const bool on = area->bookmark == e.msgno;
                e.marks[0] = on ? 0x11 : ' ';
                e.flags =
                    static_cast<std::uint8_t>(on ? e.flags | kBookmark : e.flags & ~kBookmark);
                if (i != st.bar_row) paint_line(i, false);
            }
            return 1;
        }
        case 0xFF1E:
            date_column = (date_column + 1) % 4;
            if (area->settings) area->settings->list_date_column = date_column;
            date_column = ListerDateColumn(*area);
            // Column widths and titles depend on the date column, so the window is built anew
            // rather than repainted.
            relayout();
            return 1;
        case 0xFF1F: {
            if (area->marks.position_of(msgno))
                area->marks.remove(msgno);
            else
                area->marks.insert(msgno);
            ListEntry& e = page[st.bar_row];
            // Asks the marks again, so the sign shows what is really stored.
            const bool on = area->marks.position_of(msgno) != 0;
            e.marks[1] = on ? 0x10 : ' ';
            e.flags = static_cast<std::uint8_t>(on ? e.flags | kMarked : e.flags & ~kMarked);
            // Steps to the next message, so that repeated presses mark a run; on the last message
            // the bar stays.
            if (st.current < st.max_index) *keyp = kDown;
            return 1;
        }
        case 0xFF20:
            hide_to = !hide_to;
            if (area->settings) area->settings->list_wide_subject = hide_to;
            relayout();
            return 1;
        case ReaderCmd::GotoMsgno: {
            const std::uint32_t before = area->lastread_index();
            area->lastread_index() = st.current + 1;
            // Digits arrive here as the goto command, so the key really pressed is passed on and
            // the digit is not lost.
            reader.last_command = raw < 0xFE00 ? raw : ReaderCmd::GotoMsgno;
            ReadGotoMsgno();
            const std::uint32_t now = area->lastread_index();
            // The jump works on the last-read position. The list takes over the result for its bar
            // only and restores the area's value; ReadMsgList sets it once a message is chosen.
            area->lastread_index() = before;
            if (window > 0) win_select(window);
            if (now >= 1 && now != st.current + 1) {
                st.current = now - 1;
                position();
            }
            return 1;
        }
        case ReaderCmd::MsgList:
            position();
            return 1;
        case 0xFFA3:
            return 1;
        default:
            break;
    }
    if (k < 0xFE80 && PlayKeyMacro(static_cast<std::uint16_t>(k), KeySet::MsgList)) return 1;
    // The key is not the list's own: it is queued for the reader and the list ends on the message
    // under the bar. For the new-area command the list counts as left without a choice, so the
    // position stays and the old bookmark returns.
    if (!kbd_has_stuffed()) kbd_stuff_key(k);
    chose = k != ReaderCmd::NewArea;
    return 0;
}

}  // namespace

bool ListerIsUserName(std::string_view name) {
    if (!cfg || name.empty()) return false;
    for (const ConfigUser& u : cfg->ident.users)
        if (!u.name.empty() && equal_nocase(u.name, name)) return true;
    return false;
}

int ListerAskQuit() {
    int answer = 0;
    if (toggle_services.ask_quit) {
        answer = toggle_services.ask_quit() ? kQuitAnswer : 0;
    } else {
        vmenu menu;
        answer = AskQuit(menu);
    }
    // Stored for a refusal too, so answering no clears a quit request that was pending.
    the_keyboard.quit_request = answer;
    return answer;
}

void ListerDosShell() {
    if (const ReaderCommandEntry* e = FindReaderCommand(ReaderCmd::DosShell); e && e->run)
        e->run();
    else
        ReaderCannotAct();
}

// The order decides: a digit bound in the list's key set runs that command instead of the jump,
// and a list macro hides the reader's command for the same key. The macro key comes back unchanged
// so that handle_key can play it.
vkey ListerKeyCommand(vkey k) {
    if (k >= 0xFE80) return k;
    if (const std::uint16_t c = KeySetCommand(k, KeySet::MsgList)) return c;
    const unsigned ch = k & 0xFF;
    if (ch >= '0' && ch <= '9') return ReaderCmd::GotoMsgno;
    if (IsKeyMacro(static_cast<std::uint16_t>(k), KeySet::MsgList)) return k;
    const std::uint16_t r = KeySetCommand(k, KeySet::Reader);
    return r ? r : k;
}

// The subject also gets what the division by three leaves over. For 132 columns without a date,
// extra is 52, so sender and addressee grow by 17 to 39 each and the subject by 18 to 42.
ListerColumns ListerColumnWidths(int screen_cols, bool date_column) {
    ListerColumns c = date_column ? ListerColumns{19, 19, 20} : ListerColumns{22, 22, 24};
    const int extra = std::max(0, screen_cols - 80);
    c.from += extra / 3;
    c.to += extra / 3;
    c.subject += extra - 2 * (extra / 3);
    return c;
}

int ListerDateColumn(Area& area) {
    int d =
        area.settings ? area.settings->list_date_column : (cfg ? cfg->reader.list_date_column : 0);
    if (d < 0 || d > 3) d = 0;
    const std::uint32_t f = area.format();
    // A date the base lacks falls back to the written date, not to no column: 3 becomes 1 for
    // Ezycom, while 2 stays.
    if ((d == 2 || d == 3) && (f == kFmtHudson || f == kFmtVire || f == kFmtPcb)) d = 1;
    if (d == 3 && (f == kFmtEzycom || f == kFmtFts1 || f == kFmtOpus)) d = 1;
    if (area.settings) area.settings->list_date_column = d;
    return d;
}

std::string ListerDateText(std::uint32_t seconds) {
    char text[32];
    if (seconds == 0) {
        std::snprintf(text, sizeof text, "%-10.10s", LanguageText(358));
    } else {
        const std::tm t = time_to_tm(seconds);
        // Keeps the language index within the twelve month entries, 14 to 25.
        const int month = std::clamp(t.tm_mon, 0, 11);
        std::snprintf(text, sizeof text, "%02d %s %02d", t.tm_mday,
                      LanguageText(static_cast<std::size_t>(14 + month)), t.tm_year % 100);
        // Formats from a copy, because snprintf must not read from the buffer it writes to.
        std::snprintf(text, sizeof text, "%-10.10s", std::string(text).c_str());
    }
    return text;
}

// Sets up the state, installs it as the running list, lets browse_list drive it through the
// callbacks and takes it down again. The message count is read once, at the start.
std::uint32_t MsgBrowser(MessageRecord& msg) {
    if (!CurrentArea) return 0;
    Area& area = *CurrentArea;
    const std::uint32_t n = area.msgno_list.count();
    if (n == 0) return 0;
    auto lister = std::make_unique<Lister>();
    Lister& l = *lister;
    l.area = &area;
    const AreaSettings* s = area.settings;
    l.header_view_on = s ? s->list_show_header != 0 : cfg && cfg->reader.list_show_header;
    l.headers_only = s ? s->list_headers_only != 0 : !cfg || cfg->reader.list_headers_only;
    l.hide_to = s ? s->list_wide_subject != 0 : cfg && cfg->reader.list_wide_subject;
    l.date_column = ListerDateColumn(area);
    l.st.min_index = 0;
    l.st.max_index = n - 1;
    l.st.help_category = 3010;
    l.st.wrap = Switch(Sw::ListWrap) ? 1 : 0;
    // The bar starts on the record's message, else at the last-read position.
    std::uint32_t start = msg.msgno ? area.msgno_list.position_of(msg.msgno) : 0;
    // A last-read position of 0 starts the bar on the first message, one past the end on the last.
    if (!start) start = std::clamp<std::uint32_t>(area.lastread_index(), 1, n);
    l.st.current = start - 1;
    l.bookmark_at_entry = area.bookmark ? area.msgno_list.position_of(area.bookmark) : 0;
    // Must come before browse_list, whose callbacks use the page, the column widths and the last
    // bar row.
    l.lay_out();

    const bool was_running = ListerRunning;
    ListerRunning = true;
    Lister* const outer = running_lister;
    const ScreenRelayoutFn outer_relayout = screen_relayout;
    running_lister = &l;
    l.outer_relayout = outer_relayout;
    // From here a change of screen size reaches this list, which first passes it to the hook saved
    // above. The hook points at a local object, so it has to be put back before this function
    // returns.
    screen_relayout = RelayoutLister;

    browse_ops ops;
    ops.open = [&](browse_state&) {
        l.open_window();
        l.position();
    };
    ops.close = [&](browse_state&) {
        // The window may already be gone, so it is looked up before it is selected and closed.
        if (l.window > 0 && win_find(l.window)) {
            win_select(l.window);
            win_close();
        }
        l.window = 0;
    };
    ops.after_bar = [&](browse_state&) { l.after_move(); };
    ops.draw_line = [&](browse_state& st) {
        // After a size change the window and widths belong to the old screen until relayout has
        // run.
        if (l.layout != ScreenLayoutGeneration) return;
        l.paint_line(st.bar_row, st.bar_flag != 0);
    };
    ops.draw_page = [&](browse_state&) { l.draw_page(); };
    ops.scroll = [&](browse_state&, int dir) { l.scroll(dir); };
    ops.handle_key = [&](browse_state&, vkey* key) { return l.handle_key(key); };
    browse_list(l.st, ops);

    running_lister = outer;
    screen_relayout = outer_relayout;
    ListerRunning = was_running;
    ResetMsg(l.scratch);
    if (!l.chose) {
        // Left without a choice: the bookmark the list started with comes back.
        area.bookmark = l.bookmark_at_entry ? area.msgno_list.at(l.bookmark_at_entry) : 0;
        return 0;
    }
    return l.st.current + 1;
}

void ReadMsgList() {
    // An empty area has nothing to list: the reader stays as it was.
    if (!CurrentArea || !reader.msg || CurrentArea->msgno_list.count() == 0) {
        reader.redisplay = 1;
        return;
    }
    Area& area = *CurrentArea;
    const std::uint32_t pos = MsgBrowser(*reader.msg);
    if (pos) area.lastread_index() = pos;
    // Marks can be changed in the list. Reading on through personal or marked messages ends when
    // its list is empty.
    if (area.pm_list.empty()) reader.personal_read = 0;
    if (area.marks.empty()) reader.marked_read = 0;
    // Comes last, after the chosen position is stored.
    if (the_keyboard.quit_request) ReadQuitNow();
}
