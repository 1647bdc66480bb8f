// The area selection screen.
#include "app/areas/area_screen.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_sort.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "lib/sound.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/pick_list.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// Runs the area list as a pick list and lays out its columns. PickArea sorts the areas, fills in a
// VPickArealist and runs it; keys reach handle_key, which turns them into commands or adds them to
// the search text. Whatever changes the order goes through resort_keep, which finds the current
// area again by echo id, because list indexes do not survive a sort. The search text is the global
// AreaSortSearchText, and running_picker names the innermost picker, so the free functions at the
// end can redraw, rebuild or leave it from outside. Windows are hidden between runs and kept in
// saved_windows.
AreaScreenHooks area_screen_hooks;

namespace {

constexpr vkey kEsc = 0x011B, kBackspace = 0x0E08;
constexpr std::size_t kSearchMax = 81;

// Fixed widths for MakeAreaColumns. 'D' falls to the default 0 because it gets the space that the
// others leave, and a letter without a width takes no column at all.
int col_width(char letter) {
    switch (letter) {
        case 'A':
            return 4;
        case 'C':
        case 'U':
            return 5;
        case 'M':
        case 'P':
        case 'N':
            return 1;
        case 'E':
            return cfg && cfg->areas.area_id_width > 0 ? cfg->areas.area_id_width : 20;
        case 'G':
            return 3;
        default:
            return 0;
    }
}

// Without a configuration every switch reads as off, so callers need no check of their own.
bool sw(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

int area_colour(int slot) {
    return ColourSlot(ColourSetNo::Area, slot);
}

// With `prefix` one position is tried, else each start where the needle still fits. An empty
// needle matches any text. The length test must come first, since the unsigned subtraction after
// it would wrap for a needle longer than the text.
bool contains_nocase(std::string_view hay, std::string_view needle, bool prefix) {
    auto eq = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    if (needle.size() > hay.size()) return false;
    const std::size_t last = prefix ? 0 : hay.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i)
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i), eq))
            return true;
    return false;
}

// The result is exactly `width` characters, cut or padded with blanks, so printing it also wipes
// what stood there before. A width of 0 or less gives an empty string.
std::string fit(std::string s, int width, bool right) {
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    if (s.size() > w) s.resize(w);
    if (right) return std::string(w - s.size(), ' ') + s;
    return s + std::string(w - s.size(), ' ');
}

// 1234567 -> "1,234,567".
std::string grouped(unsigned long n) {
    std::string digits = std::to_string(n), out;
    // A comma goes before a digit when the number of digits left, itself included, is a multiple
    // of three. With the seven digits of 1234567 that holds at i = 1 (six left) and i = 4 (three
    // left); i = 0 is left out so that 123456 gets no leading comma.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The last-read index can lie beyond the message count, and the unsigned difference would then
// wrap to a huge number; such an area counts as having 0 unread.
std::uint32_t unread_of(const Area& a) {
    const std::uint32_t lr = a.lastread_index();
    return a.msg_count > lr ? a.msg_count - lr : 0;
}

// A count in at most `room` columns, written into `buf`: its digits, else in
// thousands ("1000k") or millions ("12M"); "+" signs where not even that fits.
std::string_view CountInColumn(std::uint32_t n, std::size_t room, char (&buf)[16]) {
    // Writes over the start of `buf`, keeping space for the unit. The returned view points into
    // `buf`, so it holds only until the next write.
    auto write = [&buf](std::uint32_t v, std::string_view unit) {
        char* end = std::to_chars(buf, buf + sizeof buf - unit.size(), v).ptr;
        end = std::copy(unit.begin(), unit.end(), end);
        return std::string_view(buf, static_cast<std::size_t>(end - buf));
    };
    std::string_view text = write(n, "");
    if (text.size() <= room) return text;
    // Division cuts and does not round: 12345678 in 5 columns fails as "12345k" and becomes "12M",
    // while 1999 in 2 columns becomes "1k". The test for a quotient above 0 keeps 999 in 2 columns
    // from showing as "0k"; it ends as "++".
    for (const auto& [divisor, unit] : {std::pair{1000u, "k"}, std::pair{1000000u, "M"}}) {
        text = write(n / divisor, unit);
        if (n / divisor > 0 && text.size() <= room) return text;
    }
    const std::size_t signs = std::min(room, sizeof buf);
    std::fill_n(buf, signs, '+');
    return std::string_view(buf, signs);
}

// Without a hook the answer is 99, nothing chosen, which the callers treat like a cancelled menu.
int ask(const char* title, bool scan_menu) {
    return area_screen_hooks.ask_areas ? area_screen_hooks.ask_areas(title, scan_menu) : 99;
}

// The screen's own hook comes first, then the program-wide question, and the plain Y/N prompt is
// the last resort. There idle ticks are skipped, as they are not an answer, and any key other than
// y or Y means no.
int ask_quit() {
    if (area_screen_hooks.ask_quit) return area_screen_hooks.ask_quit();
    if (ask_really_exit) return ask_really_exit();
    ShowInfoWindow(" Really exit? (Y/N) ");
    vkey k = kbd_get_key(1);
    while (k == kKeyIdleTick) k = kbd_get_key(1);
    ShowInfoWindow(nullptr);
    const int ch = std::tolower(k & 0xFF);
    return ch == 'y';
}

class VPickArealist;
// The innermost picker, or null when none runs. PickArea puts the outer one back after a nested
// run, so this never outlives the object on PickArea's stack.
VPickArealist* running_picker = nullptr;

// The screen's windows between runs: one pair for the full-height layout,
// one for the layout below a top row.
struct SavedWindows {
    // Window handles, -1 when there is none. The three values after them record the layout the
    // windows were opened for; open_windows reuses the pair only if all three still match.
    int list = -1, header = -1;
    int top_row = -1, screen_rows = 0, screen_cols = 0;
};
// Indexed by `nested`: 0 for a picker at the top row, 1 for one below it. A nested picker
// therefore leaves the outer one's windows alone.
SavedWindows saved_windows[2];

// The base class calls back into these overrides while run() is active. handle_key returns 0 to
// end the run and 1 to go on, and `aborted` tells PickArea whether the run ended with a choice.
class VPickArealist : public vwinpick {
  public:
    void open() override;
    void close() override;
    // Called before commands that move the bar, so that a search typed so far does not go on from
    // the new place.
    void precursor() override { search_.clear(); }
    void after_move() override;
    void print_line(unsigned index, unsigned row, int bar) override;
    int handle_key() override;
    // Separators are shown but cannot be chosen; goto_target and the jump commands step over them
    // with this test.
    int is_selectable(unsigned index) override {
        const Area* a = Areas.at(index);
        return a && !a->is_separator();
    }
    ~VPickArealist() override { AreaSortSearchText.clear(); }

    // The areas' display numbers (separators have none) are counted as far
    // as they are asked for: the first page needs only its own.
    void build_numbers();
    // Gives the display number of a list entry, or 0 for a separator and for an index outside the
    // list.
    int number_at(std::size_t index);
    // Rows, columns and list columns for the screen's present size.
    void lay_out();
    // After a change of the screen's size: new windows, the page drawn again.
    void relayout();
    void centre();
    void jump_next_marked();
    void redraw() {
        display_page();
        after_move();
    }

    // A reference to the global and not a copy: clearing or extending either one changes both. All
    // pickers share it, so a nested picker's start and end also empty the outer one's search text.
    std::string& search_ = AreaSortSearchText;
    AreaColumnLayout cols;
    std::vector<int> numbers;
    // Entries of `numbers` below this index are filled in; those from it on are stale until
    // number_at reaches them. last_number is the highest number given out so far.
    std::size_t numbered = 0;
    int last_number = 0;
    int list_window = -1, header_window = -1;
    // How many characters the search text may have so that it still fits behind the title on the
    // header line.
    std::size_t search_room = kSearchMax;
    // Messages and areas found by a personal scan. The ScanPersonal command sets them to 0 before
    // scan() hands them to ScanAreas.
    std::uint32_t pm_count = 0, pm_areas = 0;
    bool pm_scan = false;
    bool nested = false;
    bool esc_leaves = false;  // Esc leaves without choosing, also at the top row
    int screen_cols = 80;

  private:
    void open_windows();
    void header_line();
    void search_key(vkey key);
    void goto_target(long target);
    void resort_keep(std::string_view echo);
    void for_selected(int answer, void (*act)(Area&, VPickArealist&));
    std::uint16_t unbound(vkey key);
    int choose();
    void scan(bool personal);
    void catch_up();
};

// Only resets the counting. It has to run after each change of the order or the number of areas,
// or number_at would go on giving out the old numbers.
void VPickArealist::build_numbers() {
    numbers.resize(Areas.count());
    numbered = 0;
    last_number = 0;
}

int VPickArealist::number_at(std::size_t index) {
    const std::size_t n = std::min(numbers.size(), Areas.count());
    // Counts on from where the last call stopped. A list of separator, area, area, separator, area
    // gets 0, 1, 2, 0, 3. The limit `n` uses the smaller of the two sizes, so a list that shrank
    // since build_numbers is not read past its end.
    for (; numbered <= index && numbered < n; ++numbered)
        numbers[numbered] = Areas.at(numbered)->is_separator() ? 0 : ++last_number;
    return index < numbered ? numbers[index] : 0;
}

// Puts the bar in the middle of the page, except near the ends, where the page stays full. With
// max_bar_row 20 and max_index 100, entry 5 goes to row 5, entry 50 to row 10 and entry 95 to row
// 15. `current` must not exceed max_index, as the unsigned difference would wrap. The page is
// drawn again in any case.
void VPickArealist::centre() {
    const unsigned R = max_bar_row;
    const unsigned after = max_index - current;
    if (current <= R / 2)
        bar_row = current;
    else if (after > R / 2)
        bar_row = R / 2;
    else if (after == 0)
        bar_row = R;
    else
        bar_row = R - after;
    display_page();
}

// Needs top_row and title to be set, and must run before open_windows, which takes its sizes from
// here.
void VPickArealist::lay_out() {
    const int scr_cols = platform::screen_cols(), scr_rows = platform::screen_rows();
    screen_cols = scr_cols;
    columns = scr_cols - 2;
    // The four rows are the header line, the two borders of the list and one row left free at the
    // bottom. A screen of 25 rows with top_row 0 gives 21 list rows. At least one row is kept on a
    // tiny screen.
    rows = std::max(1, scr_rows - top_row - 4);
    // The lowest row the bar can reach: the last row of the page, or the last area when the list
    // is shorter than the page.
    max_bar_row =
        static_cast<unsigned>(std::min<long>(rows - 1, static_cast<long>(Areas.count()) - 1));
    const long room =
        static_cast<long>(scr_cols) - static_cast<long>(std::string_view(title).size()) - 1;
    search_room =
        static_cast<std::size_t>(std::clamp<long>(room, 0, static_cast<long>(kSearchMax)));
    cols = MakeAreaColumns(cfg ? std::string_view(cfg->areas.area_columns) : "AM D CPUN E G ",
                           scr_cols);
    // Start-up laid the columns out with the configured widths and the
    // longest echo id; that layout holds once it exists.
    if (std::any_of(AreaListColumns.width.begin(), AreaListColumns.width.end(),
                    [](int w) { return w > 0; })) {
        // The letters stand in the order of the arrays that LayoutAreaColumns fills, whereas cols
        // is indexed by letter from 'A'. Changing the order in one place means changing it in the
        // other.
        static constexpr char kLetters[] = "AMDCPUNEG";
        cols.pos.fill(-1);
        cols.width.fill(0);
        for (std::size_t k = 0; k < 9; ++k) {
            if (AreaListColumns.width[k] <= 0) continue;
            const auto i = static_cast<std::size_t>(kLetters[k] - 'A');
            cols.pos[i] = AreaListColumns.start[k];
            cols.width[i] = AreaListColumns.width[k];
        }
    }
}

void VPickArealist::relayout() {
    // The old windows were drawn for the old size: dropped, not restored.
    SavedWindows& saved = saved_windows[nested ? 1 : 0];
    for (int h : {list_window, header_window, saved.list, saved.header})
        if (h > 0) win_delete(h);
    // With the saved handles back at -1, open_windows cannot take up the deleted windows and opens
    // new ones. lay_out has to come before it, as the new windows depend on the new rows and
    // columns.
    saved = SavedWindows{};
    list_window = header_window = -1;
    lay_out();
    open_windows();
    if (bar_row > max_bar_row) bar_row = max_bar_row;
    centre();
    after_move();
}

void VPickArealist::open_windows() {
    const int scr_rows = platform::screen_rows();
    SavedWindows& saved = saved_windows[nested ? 1 : 0];
    // win_unhide stands last in the chain because it acts on the screen: the header is brought
    // back only once its layout is known to fit.
    bool reuse = saved.header > 0 && saved.top_row == top_row && saved.screen_rows == scr_rows &&
                 saved.screen_cols == screen_cols && win_unhide(saved.header) == WERR_NONE;
    // The header is already visible here, so if the list window cannot be brought back the header
    // is closed again and both are opened anew.
    if (reuse && win_unhide(saved.list) != WERR_NONE) {
        win_activate(saved.header);
        win_close();
        saved.header = -1;
        reuse = false;
    }
    if (reuse) {
        header_window = saved.header;
        list_window = saved.list;
        win_activate(list_window);
        win_print_to(header_window, 0, 0, window_color, title ? title : "");
    } else {
        // Windows of another screen size or layout are of no more use.
        for (int h : {saved.list, saved.header})
            if (h > 0) win_delete(h);
        header_window =
            win_open(top_row, 0, top_row, screen_cols - 1, 5, window_color, window_color);
        win_print_to(header_window, 0, 0, window_color, title ? title : "");
        list_window =
            win_open(top_row + 1, 0, std::min(top_row + rows + 2, scr_rows - 1), screen_cols - 1,
                     frame_type, border_color, window_color, scrollbar_color);
        saved = SavedWindows{list_window, header_window, top_row, scr_rows, screen_cols};
    }
    // Border columns count from the window's edge, one more than the columns inside it. A
    // right-end heading closes with its column: "Msgs" over a column at 6 with width 6 starts at 6
    // + 6 + 1 - 4 = 9 and ends at 12, above inside column 11.
    auto heading = [&](char letter, int col, const char* text, bool right_end) {
        if (cols.wide(letter) <= 0) return;
        int c = col;
        if (right_end)
            c = cols.at(letter) + cols.wide(letter) + 1 -
                static_cast<int>(std::string_view(text).size());
        win_border_text(text, false, std::max(c, 0), title_color);
    };
    int a_col = cols.at('A') + 1;
    // With the mark column directly behind the number, the heading moves one to the right. For 'A'
    // at 0 with width 4 it then covers border columns 2 to 5, ending above the mark.
    if (cols.wide('M') > 0 && cols.at('M') == cols.at('A') + cols.wide('A')) ++a_col;
    heading('A', a_col, "Area", false);
    heading('D', cols.at('D') + 1, "Description", false);
    heading('C', 0, "Msgs", true);
    // Must follow the same setting as the 'U' column in print_line: unread messages in mode 1,
    // else the last-read index.
    heading('U', 0, cfg && cfg->areas.area_count_mode == 1 ? "New" : "Last", true);
    heading('E', cols.at('E') + 1, "EchoID", false);
    heading('G', cols.at('G') + 1, cols.wide('G') <= 2 ? "G" : "Grp", false);
}

void VPickArealist::open() {
    open_windows();
    const Area* here = Areas.at(current);
    // If the area to start on is not in the current mark set, the bar goes to the next marked one
    // instead. Both branches end in centre(), which draws the first page.
    if (sw(Sw::AreaListStartMarked) && !nested && here &&
        !here->in_mark_set(Areas.current_mark_set))
        jump_next_marked();
    else
        centre();
}

void VPickArealist::close() {
    // Kept hidden for the next run: the screen comes back without a redraw.
    for (int* h : {&list_window, &header_window}) {
        // win_hide names no window and works on the active one, hence the activation first. The
        // handles stay in saved_windows while the picker's own become -1, which makes header_line
        // do nothing from here on.
        if (*h > 0 && win_activate(*h) == WERR_NONE) win_hide();
        *h = -1;
    }
}

void VPickArealist::header_line() {
    if (header_window <= 0) return;
    std::string line = std::string(title ? title : "") + search_;
    // The line is padded to the full screen width, so a character removed from the search text
    // also disappears from the screen.
    win_print_to(header_window, 0, 0, window_color, fit(line, screen_cols, false));
}

void VPickArealist::after_move() {
    if (const Area* a = Areas.at(current)) {
        // The area's own personal mail, as far as it was looked for: before a
        // personal-mail scan of the area (Scan PM, or PERSONALSTARTSCAN) the count is "?".
        const std::string personal = (a->state & kStatePersonalScanned) || !a->pm_list.empty()
                                         ? std::to_string(a->pm_list.count())
                                         : std::string("?");
        char counts[96];
        std::snprintf(counts, sizeof counts, ": %u %s, %u %s, %s %s", a->msg_count,
                      a->msg_count == 1 ? "msg" : "msgs", unread_of(*a), "unread", personal.c_str(),
                      "personal");
        // A long echo id gives way, so that the counts are read whole.
        std::string echo(a->echo_id());
        const std::size_t room = StatusTextRoom(), need = std::strlen(counts);
        // Cut from the end by just the excess: with room for 60 characters and counts of 40, an
        // echo id of 30 is cut to 20. If the counts alone fill the line the echo id is dropped
        // entirely.
        if (echo.size() + need > room) echo.resize(room > need ? room - need : 0);
        SetStatusLine(echo + counts);
    }
    header_line();
    // The scroll bar call takes no window handle, so it is made only while the list window is the
    // active one; otherwise it would land on a window lying above the list.
    if (sw(Sw::AreaListScrollBar) && list_window > 0 && win_active_handle() == list_window)
        win_border_scrollbar(2, static_cast<int>(max_index) + 1, static_cast<int>(max_index),
                             static_cast<int>(current), 0);
}

void VPickArealist::print_line(unsigned index, unsigned row, int bar) {
    const Area* a = Areas.at(index);
    if (!a) return;
    const int width = screen_cols - 2;
    const int r = static_cast<int>(row);
    if (a->is_separator()) {
        // A separator's text starts where the descriptions do, or at the echo id column when there
        // is no description column. The clamp turns the -1 of a column that is not shown into 0.
        int s = cols.wide('D') > 0 ? cols.at('D') : cols.at('E');
        s = std::clamp(s, 0, width);
        const unsigned char line_ch = box_set(frame_type & 7)[kBoxTop];
        win_put_repeat(r, 0, border_color, line_ch, s);
        std::string desc(a->description());
        if (static_cast<int>(desc.size()) > width - s)
            desc.resize(static_cast<std::size_t>(width - s));
        win_print(r, s, title_color, desc);
        const int after = s + static_cast<int>(desc.size());
        if (after < width) win_put_repeat(r, after, border_color, line_ch, width - after);
        return;
    }
    std::string line(static_cast<std::size_t>(std::max(width, 0)), ' ');
    // Each column is blanked over its whole width, then gets its value cut to
    // that width, on the right end for the numbers.
    auto put = [&](char letter, std::string_view value, bool right) {
        const int w = cols.wide(letter), p = cols.at(letter);
        if (w <= 0 || p < 0 || p >= width) return;
        const auto room = static_cast<std::size_t>(std::min(w, width - p));
        const std::size_t n = std::min(value.size(), room);
        char* at = line.data() + p;
        std::fill_n(at, room, ' ');
        std::copy_n(value.data(), n, at + (right ? room - n : 0));
    };
    // A number's digits, shortened to what its column holds: a cut number
    // would read as another one. put() copies them before the next is made.
    char digits[16];
    auto number_for = [&](char letter, std::uint32_t n) {
        const int p = cols.at(letter);
        // The same limit that put() applies, including the cut at the right edge, so a number made
        // here is never shortened again by put().
        const int room = p < 0 ? 0 : std::min(cols.wide(letter), width - p);
        return CountInColumn(n, static_cast<std::size_t>(std::max(room, 0)), digits);
    };
    const bool scanned = (a->state & kStateScanned) != 0;
    const bool boards = sw(Sw::AreaListBoardNo);
    // Either the configured board number or the running display number; search_key reads typed
    // digits by the same switch, so what is shown is what can be typed.
    put('A',
        number_for('A', boards ? a->cfg().board : static_cast<std::uint32_t>(number_at(index))),
        true);
    const bool marked = a->in_mark_set(Areas.current_mark_set);
    put('M', marked ? "\x10" : " ", false);
    put('D', a->description(), false);
    // A base that is missing or cannot be read shows "n/a" rather than an empty area.
    const bool unavailable = a->unavailable();
    // Three states: "n/a" for a base that cannot be used, "-" for an area not scanned yet, else
    // the count. An area scanned and found empty thus shows 0, not "-".
    put('C', unavailable ? "n/a" : scanned ? number_for('C', a->msg_count) : "-", true);
    put('P', a->pm_list.count() > 0 ? "+" : " ", false);
    const bool unread_col = cfg && cfg->areas.area_count_mode == 1;
    put('U',
        unavailable ? "n/a"
        : scanned   ? number_for('U', unread_col ? unread_of(*a) : a->lastread_index())
                    : "-",
        true);
    put('N', (a->state & kStateUnreadChanged) ? "*" : " ", false);
    put('E', a->echo_id(), false);
    const std::uint32_t g = a->cfg().groupid;
    char group = 0;
    std::string_view gtext;
    // Group ids below 0x8000 are shown as a single character, those from 0x8000 up as the number
    // above that base: 0x8005 gives "5". Numbers need a column wider than 2, otherwise the field
    // stays blank; id 0 means no group and is blank too.
    if (g >= 0x8000u) {
        if (cols.wide('G') > 2) gtext = number_for('G', g - 0x8000u);
    } else if (g != 0) {
        group = static_cast<char>(g);
        gtext = std::string_view(&group, 1);
    }
    put('G', gtext, true);
    win_print(r, 0, bar ? bar_color : window_color, line);
    // The line was printed in one colour, so the mark is painted over it in its own. Under the bar
    // it keeps the bar's colour.
    if (marked && cols.wide('M') > 0 && cols.at('M') < width)
        win_put_char(r, cols.at('M'), bar ? bar_color : color3, 0x10);
}

void VPickArealist::resort_keep(std::string_view echo) {
    // Copied before the sort, so the name holds even if the caller's view points into data that
    // the sort moves.
    const std::string keep(echo);
    Areas.Sort(nullptr);
    build_numbers();
    const long i = Areas.IndexByEchoId(keep);
    // An echo id that is not found leaves `current` at its old index, now possibly another area.
    // bar_row is not adjusted here, so callers follow with centre().
    if (i >= 0) current = static_cast<unsigned>(i);
}

void VPickArealist::goto_target(long target) {
    const long n = static_cast<long>(Areas.count());
    if (target < 0 || n == 0) return;
    // A separator as target gives way to the next selectable entry, going round at the end of the
    // list. If there are none, the target stays as it was and the test after the loop returns
    // without moving.
    for (long k = 0; k < n; ++k) {
        const long i = (target + k) % n;
        if (is_selectable(static_cast<unsigned>(i))) {
            target = i;
            break;
        }
    }
    if (!is_selectable(static_cast<unsigned>(target))) return;
    // Index of the entry in the page's top row. With current 12 in bar row 4 it is 8, and with
    // max_bar_row 20 the targets 8 to 28 are already on the page.
    const long top = static_cast<long>(current) - static_cast<long>(bar_row);
    if (target >= top && target <= top + static_cast<long>(max_bar_row)) {
        // The old line must be repainted without the bar before `current` and bar_row change, as
        // both the erasing and the drawing work on the present position.
        display_line(0);
        bar_row = static_cast<unsigned>(target - top);
        current = static_cast<unsigned>(target);
        display_bar();
    } else {
        current = static_cast<unsigned>(target);
        centre();
    }
}

// A key without a command here may still carry a macro for the area list; the beep comes when
// there is none.
std::uint16_t VPickArealist::unbound(vkey key) {
    if (!PlayKeyMacro(key, KeySet::AreaList)) beep();
    return 1;
}

// Adds a key to the search text or takes one away, then moves to the best match. The full text is
// searched again for each key. Text that matches nothing stays in place and the bar does not move.
void VPickArealist::search_key(vkey key) {
    const unsigned char ch = key & 0xFF;
    if (search_.size() >= search_room && key != kBackspace) {
        unbound(key);
        return;
    }
    if (key != kBackspace && ch < 32) {
        unbound(key);
        return;
    }
    if (key == kBackspace) {
        if (!search_.empty()) search_.pop_back();
    } else {
        // Blanks become underscores, and letters are stored in upper case; the comparison ignores
        // case, so this affects the display alone.
        search_ += ch == ' ' ? '_' : static_cast<char>(std::toupper(ch));
    }
    header_line();
    const Area* here = Areas.at(current);
    const std::string here_echo = here ? std::string(here->echo_id()) : std::string();
    if (search_.empty()) {
        // With the text gone the list is sorted again without it, and the bar stays on the same
        // area at its new place.
        resort_keep(here_echo);
        centre();
        return;
    }
    long target = -1;
    std::size_t digits = 0;
    while (digits < search_.size() && std::isdigit(static_cast<unsigned char>(search_[digits])))
        ++digits;
    unsigned long n = 0;
    // At most nine digits are evaluated, so `n` stays at or below 999999999 and cannot overflow
    // however long the text is.
    for (std::size_t i = 0; i < digits && i < 9; ++i)
        n = n * 10 + static_cast<unsigned long>(search_[i] - '0');
    if (digits > 0 && n > 0) {
        // With board numbers shown, a lone digit or at least two leading digits name a board: "5"
        // and "12A" do, "5A" is searched as text. A board that is not found also falls through to
        // the text search.
        if (sw(Sw::AreaListBoardNo) && (search_.size() == 1 || digits >= 2)) {
            for (std::size_t i = 0; i < Areas.count() && target < 0; ++i)
                if (!Areas.at(i)->is_separator() && Areas.at(i)->cfg().board == n)
                    target = static_cast<long>(i);
        } else if (digits == search_.size() && n <= Areas.count()) {
            for (std::size_t i = 0; i < numbers.size() && target < 0; ++i)
                if (number_at(i) == static_cast<int>(n)) target = static_cast<long>(i);
            // A number made of digits alone can pass the test against the count and still belong
            // to no area, because separators are counted there but have no number. With ten
            // entries, two of them separators, "9" ends here.
            if (target < 0) return;
        }
    }
    if (target < 0) {
        // All areas are tried for a match at the start of the echo id before one inside it counts,
        // so a later area that begins with the text beats an earlier one that merely contains it.
        for (bool prefix : {true, false}) {
            for (std::size_t i = 0; i < Areas.count() && target < 0; ++i)
                if (!Areas.at(i)->is_separator() &&
                    contains_nocase(Areas.at(i)->echo_id(), search_, prefix))
                    target = static_cast<long>(i);
            if (target >= 0) break;
        }
        if (target < 0) return;
        // The sort can move both the current area and the match, so both are remembered by echo id
        // and looked up again afterwards.
        const std::string found(Areas.at(static_cast<std::size_t>(target))->echo_id());
        resort_keep(here_echo);
        target = Areas.IndexByEchoId(found);
        centre();  // the old bar row may not fit the new place of the area
    }
    goto_target(target);
}

void VPickArealist::jump_next_marked() {
    const std::size_t n = Areas.count();
    if (n == 0) return;
    long target = -1;
    const unsigned set = Areas.current_mark_set;
    std::size_t i = current % n;
    // Starts behind the current entry and goes round once, so the current one is tried last. If it
    // is the only marked area, the bar comes back to it.
    for (std::size_t k = 0; k < n; ++k) {
        if (++i == n) i = 0;
        const Area* a = Areas.at(i);
        if (a->in_mark_set(set) && !a->is_separator()) {
            target = static_cast<long>(i);
            break;
        }
    }
    // Without a marked area the bar just moves to the next entry. The loop after it skips
    // separators and is limited to n steps, so a list of nothing but separators still ends.
    if (target < 0) target = static_cast<long>((current + 1) % n);
    for (std::size_t k = 0; k < n && !is_selectable(static_cast<unsigned>(target)); ++k)
        target = (target + 1) % static_cast<long>(n);
    current = static_cast<unsigned>(target);
    centre();
}

// Ends the run on an area; on a separator it treats the key as unbound and the picker stays open.
int VPickArealist::choose() {
    if (is_selectable(current)) {
        precursor();
        return 0;
    }
    unbound(key);
    return 1;
}

// Answers 1, 2 and 3 are all areas, the current mark set and the current area. Others do nothing,
// among them 99. Separators are passed on as well, so each action tests for them itself.
void VPickArealist::for_selected(int answer, void (*act)(Area&, VPickArealist&)) {
    if (answer < 1 || answer > 3) return;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area& a = *Areas.at(i);
        const bool take = answer == 1 || (answer == 2 && a.in_mark_set(Areas.current_mark_set)) ||
                          (answer == 3 && i == current);
        if (take) act(a, *this);
    }
}

// Answers 6 to 9 run an import or export hook, the others go to ScanAreas. A nonzero result means
// that the list may have changed and is to be sorted and drawn again.
void VPickArealist::scan(bool personal) {
    const int answer = ask(personal ? " Scan PM " : " Scan Areas ", true);
    if (answer == 99 || answer <= 0) return;
    ShowInfoWindow(" Wait ");
    const std::string echo(Areas.at(current)->echo_id());
    int changed = 0;
    // A hook that is not installed counts as "nothing changed".
    auto run_hook = [](int (*fn)()) { return fn ? fn() : 0; };
    switch (answer) {
        case 7:
            changed = run_hook(area_hooks.import_qwk);
            break;
        case 6:
            changed = run_hook(area_hooks.export_qwk);
            break;
        case 9:
            changed = run_hook(area_hooks.import_soup);
            break;
        case 8:
            changed = run_hook(area_hooks.export_soup);
            break;
        default: {
            // Answer 10 scans the areas of the scan list the menu chose.
            const char* list_file = nullptr;
            const auto& lists = Areas.scan_lists.pairs;
            // The index is checked against the present lists; without a valid one list_file stays
            // null. The pointer goes into the list's own string, which must not change before
            // ScanAreas returns.
            if (answer == 10 && CurrentScanList >= 0 &&
                static_cast<std::size_t>(CurrentScanList) < lists.size())
                list_file = lists[static_cast<std::size_t>(CurrentScanList)].second.c_str();
            changed =
                ScanAreas(Areas, answer, current, personal, pm_count, pm_areas, list_file, search_);
            break;
        }
    }
    ShowInfoWindow(nullptr);
    // A scan may have sorted the list by the scan order: find the area again
    // before making it current.
    if (changed) resort_keep(echo);
    // Done even when nothing changed, since the hooks and the scan may leave another area current.
    SetCurrentArea(Areas, current);
    if (changed) centre();
    // The status line gives the area's counts as the scan left them.
    after_move();
    if (personal) {
        if (pm_count > 0)
            ShowInfoWindowF(" Found %u personal mail%s in %u area%s ", pm_count,
                            pm_count == 1 ? "" : "s", pm_areas, pm_areas == 1 ? "" : "s");
        else
            ShowInfoWindow(" No personal mail found ");
        // The result stays on top of the list until a key is pressed or ten
        // seconds pass.
        if (ScreenState.info_window > 0) win_activate(ScreenState.info_window);
        // The wait that follows would otherwise begin before the message is on the screen. A key
        // already waiting is read and ends the display at once; without terminal input there is no
        // wait.
        platform::screen_flush();
        if (kbd_key_available() != 0)
            kbd_get_key(0);
        else if (platform::term_in_is_open())
            kbd_wait_key(10000);
        ShowInfoWindow(nullptr);
    }
}

// Sets the last-read index of the selected areas to their last message and, when both switches are
// on, first marks the skipped messages as read.
void VPickArealist::catch_up() {
    const int answer = ask(" Catch-Up Areas ", false);
    for_selected(answer, [](Area& a, VPickArealist&) {
        if (a.is_separator()) return;
        const std::string echo(a.echo_id());
        SetStatusLineF("%s ...", echo.c_str());
        const long i = Areas.IndexByEchoId(echo);
        if (i >= 0) SetCurrentArea(Areas, static_cast<std::size_t>(i));
        a.Open();
        const std::uint32_t count = a.msgno_list.count();
        if (sw(Sw::TimesRead) && sw(Sw::CatchupRead)) {
            ShowInfoWindow(" Wait ");
            auto msg = std::make_unique<MessageRecord>();
            // Covers the positions behind the last-read one: with last read 10 and 13 messages, 11
            // to 13. It has to run before lastread_index() is set to the count, or the range would
            // be empty. Messages read before keep their number, as only a timesread of 0 is
            // changed.
            for (std::uint32_t p = a.lastread_index() + 1; p <= count; ++p)
                if (a.LoadHeader(*msg, a.msgno_list.at(p)) == 1 && msg->timesread == 0) {
                    msg->timesread = 1;
                    a.UpdateTimesRead(*msg);
                }
            ShowInfoWindow(nullptr);
        }
        // lastread_index() gives a reference, so this writes the area's own value. UpdateUnread
        // comes after it, and the area is still open at that point.
        a.lastread_index() = count;
        a.UpdateUnread();
        a.Close();
    });
    display_page();
}

int VPickArealist::handle_key() {
    if (key == kKeyIdleTick) {
        KeyWaitIdle(AreaCmd::QuitAtOnce);
        return 1;
    }
    vkey k = key;
    std::uint16_t cmd = 0;
    // Codes from 0xFE80 up are commands already and skip the key table. Esc is settled before the
    // lookup, since in a nested picker or with esc_leaves it always means leave, whatever the
    // table says.
    if (k < 0xFE80) {
        k = LowerListKey(k);
        cmd = (k == kEsc && (nested || esc_leaves))
                  ? AreaCmd::Leave
                  : KeySetCommand(k, KeySet::AreaList, KeyMatch::ExactOrChar);
    } else {
        cmd = static_cast<std::uint16_t>(k);
    }
    switch (cmd) {
        case AreaCmd::Leave:
            aborted = 1;
            return choose();
        case AreaCmd::ExitAsk:
            if (ask_quit()) {
                the_keyboard.quit_request = 1;
                // quit_request outlasts this picker: PickArea returns -1 at once while it is set,
                // so an outer loop cannot open the list again.
                aborted = 1;
                return 0;
            }
            return 1;
        case AreaCmd::BoardNumbers:
            if (cfg) cfg->switches[Sw::AreaListBoardNo] = !cfg->switches[Sw::AreaListBoardNo];
            display_page();
            return 1;
        case AreaCmd::MarkAllRead:
            catch_up();
            return 1;
        case AreaCmd::Shell:
            if (area_screen_hooks.shell_escape) area_screen_hooks.shell_escape();
            return 1;
        case AreaCmd::ClearMsgMarks: {
            unsigned long total = 0;
            // The total is shown while the question is open, so the user sees how many marks are
            // at stake; it covers all areas, whatever is then chosen.
            for (std::size_t i = 0; i < Areas.count(); ++i) total += Areas.at(i)->marks.count();
            ShowInfoWindowF(" %s Messages Are Marked ", grouped(total).c_str());
            const int answer = ask(" Drop Msg Marks ", false);
            ShowInfoWindow(nullptr);
            for_selected(answer, [](Area& a, VPickArealist&) {
                if (!a.is_separator()) a.marks.reset();
            });
            return 1;
        }
        case AreaCmd::First:
            precursor();
            move_home();
            return 1;
        case AreaCmd::Last:
            precursor();
            move_end();
            return 1;
        case AreaCmd::Next:
            precursor();
            move_down();
            return 1;
        case AreaCmd::Previous:
            precursor();
            move_up();
            return 1;
        case AreaCmd::SetHighwater:
        case AreaCmd::ResetHighwater: {
            const bool heat = cmd == AreaCmd::SetHighwater;
            const int answer = ask(heat ? " Heat Areas " : " Zap Areas ", false);
            // The unary plus turns each lambda into a plain function pointer. Without it the two
            // branches would have different types, and for_selected takes a pointer.
            auto act = heat ? +[](Area& a, VPickArealist&) {
                if (a.is_separator()) return;
                SetStatusLineF("%s %s", "Scanning Area:", std::string(a.echo_id()).c_str());
                a.UpdateHighwater();
            }
                            : +[](Area& a, VPickArealist&) {
                                  if (a.is_separator()) return;
                                  SetStatusLineF("%s %s", "Scanning Area:", std::string(a.echo_id()).c_str());
                                  a.ResetHighwater();
                              };
            for_selected(answer, act);
            return 1;
        }
        case AreaCmd::JumpNextMarked:
            precursor();
            jump_next_marked();
            return 1;
        case AreaCmd::FindNextMatch: {
            const std::size_t n = Areas.count();
            long target = -1;
            // Starts behind the current area and ends with it. The search text is kept, so
            // repeating the command steps through the matches; with an empty text every area
            // matches and the bar moves to the next one.
            for (std::size_t kk = 1; kk <= n && target < 0; ++kk) {
                const std::size_t i = (current + kk) % n;
                const Area* a = Areas.at(i);
                if (!a->is_separator() && (contains_nocase(a->echo_id(), search_, true) ||
                                           contains_nocase(a->echo_id(), search_, false)))
                    target = static_cast<long>(i);
            }
            if (target < 0) target = static_cast<long>((current + 1) % n);
            for (std::size_t kk = 0; kk < n && !is_selectable(static_cast<unsigned>(target)); ++kk)
                target = (target + 1) % static_cast<long>(n);
            current = static_cast<unsigned>(target);
            centre();
            return 1;
        }
        case AreaCmd::QuitAtOnce:
            the_keyboard.quit_request = 1;
            aborted = 1;
            precursor();
            return 0;
        case AreaCmd::Scan:
            scan(false);
            return 1;
        case AreaCmd::ScanPersonal:
            pm_count = pm_areas = 0;
            scan(true);
            return 1;
        case AreaCmd::Choose:
            return choose();
        case AreaCmd::PickMarkSet:
            PickMarkSet();
            return 1;
        case AreaCmd::StopSound:
            if (sound_device) sound_device->stop();
            return 1;
        case AreaCmd::ToggleMark:
            if (Area* a = Areas.at(current); a && !a->is_separator()) {
                // Flips membership in the current mark set and repaints the bar line before moving
                // down, so the new mark is visible on the line left behind and repeated presses
                // work down the list.
                a->set_mark_set(Areas.current_mark_set, !a->in_mark_set(Areas.current_mark_set));
                display_bar();
            }
            precursor();
            move_down();
            return 1;
        case AreaCmd::TouchNetmail:
            if (area_screen_hooks.touch_netmail) area_screen_hooks.touch_netmail();
            return 1;
        case AreaCmd::WriteLastread:
            ShowInfoWindow(" Wait ");
            Areas.WriteLastread();
            ShowInfoWindow(nullptr);
            return 1;
        case AreaCmd::Nothing:
            return 1;
        default:
            break;
    }
    // What the key table does not know becomes search text. The key goes on as it was typed, not
    // in the form LowerListKey made of it.
    if (cmd == 0 && k < 0xFE00) {
        search_key(key);
        return 1;
    }
    unbound(key);
    return 1;
}

}  // namespace

// The fallback layout, used until AreaListColumns is filled. Each blank in the format is one empty
// column; characters other than blanks and capital letters are ignored, and a repeated letter
// keeps its first place.
AreaColumnLayout MakeAreaColumns(std::string_view format, int screen_cols) {
    AreaColumnLayout l;
    l.pos.fill(-1);
    int p = 0, fixed = 0;
    for (char c : format)
        if (c >= 'A' && c <= 'Z' && c != 'D') fixed += col_width(c);
    const int gaps = static_cast<int>(std::count(format.begin(), format.end(), ' '));
    // The description takes what is left inside the two borders. For "AM D CPUN E G " on 80
    // columns with an echo id width of 20, the fixed columns need 40 and the blanks 5, so it gets
    // 80 - 2 - 40 - 5 = 33.
    const int d_width = std::max(0, screen_cols - 2 - fixed - gaps);
    for (char c : format) {
        if (c == ' ') {
            ++p;
            continue;
        }
        if (c < 'A' || c > 'Z') continue;
        const auto i = static_cast<std::size_t>(c - 'A');
        if (l.width[i] > 0) continue;
        const int w = c == 'D' ? d_width : col_width(c);
        if (w <= 0) continue;
        l.pos[i] = p;
        l.width[i] = w;
        p += w;
    }
    return l;
}

namespace {

// screen_relayout takes a plain function, so the picker to act on is found through running_picker.
void RelayoutAreaPicker() {
    if (running_picker) running_picker->relayout();
}

}  // namespace

// Returns the number of the chosen area, or -1 when the user left, no area exists or the program
// is quitting. On leaving, area_id receives the area the bar stood on; on a choice it is not
// changed, and the number is in the result alone.
long PickArea(const char* title, int top_row, std::uint32_t& area_id, bool esc_leaves) {
    if (the_keyboard.quit_request) return -1;
    if (Areas.count() == 0) return -1;
    // Every picker shows the areas in the order they have now (counts read
    // since the last sort may move them): the area list and the copy or
    // answer picker opened after it show one order and one numbering. A
    // picker opened over another leaves the order that one shows alone.
    if (!running_picker) {
        AreaSortSearchText.clear();
        Areas.Sort(nullptr);
    }
    if (area_screen_hooks.sound_event) area_screen_hooks.sound_event("Arealist");
    VPickArealist p;
    p.left_col = 0;
    p.top_row = top_row;
    p.title = title ? title : "";
    p.frame_type = area_colour(0);
    p.border_color = area_colour(1);
    p.window_color = area_colour(2);
    p.title_color = area_colour(3);
    p.bar_color = area_colour(4);
    p.color3 = area_colour(5);
    p.scrollbar_color = area_colour(6);
    p.help_category = 2000;
    // The count is above 0 after the test at the top, so the subtraction cannot wrap.
    p.max_index = static_cast<unsigned>(Areas.count() - 1);
    p.lay_out();
    const long start = Areas.IndexById(area_id);
    // An unknown area_id starts the bar on the first entry.
    p.current = start < 0 ? 0 : static_cast<unsigned>(start);
    p.wrap = sw(Sw::ListWrap) ? 1 : 0;
    p.nested = top_row != 0;
    p.esc_leaves = esc_leaves;
    AreaSortSearchText.clear();
    p.build_numbers();
    // Pickers can nest, so the outer picker and its relayout function are saved here and put back
    // after run(). Otherwise running_picker would point to `p` after it is gone.
    VPickArealist* const outer = running_picker;
    const ScreenRelayoutFn outer_relayout = screen_relayout;
    running_picker = &p;
    screen_relayout = RelayoutAreaPicker;
    p.run();
    running_picker = outer;
    screen_relayout = outer_relayout;
    const Area* a = Areas.at(p.current);
    if (!a) return -1;
    if (p.aborted) {
        area_id = a->cfg().areano;
        return -1;
    }
    return static_cast<long>(a->cfg().areano);
}

bool AreaPickerRunning() {
    return running_picker != nullptr;
}

// The windows of a running picker are in saved_windows too and go with the rest. Its own handles
// are set to -1 so that header_line and the scroll bar do not use deleted windows.
void DropAreaPickerWindows() {
    for (SavedWindows& saved : saved_windows) {
        for (int h : {saved.list, saved.header})
            if (h > 0) win_delete(h);
        saved = SavedWindows{};
    }
    if (running_picker) running_picker->list_window = running_picker->header_window = -1;
}

// Draws nothing while another window is active over the list, as the page would be painted there.
void RedrawAreaPicker() {
    if (running_picker && running_picker->list_window > 0 &&
        win_active_handle() == running_picker->list_window)
        running_picker->redraw();
}

// The picker is not ended from here: the command is queued as a key, and the picker leaves by its
// own QuitAtOnce case when it reads it.
void LeaveAreaPicker() {
    if (running_picker) kbd_stuff_key(AreaCmd::QuitAtOnce);
}

// To be called after areas were added or removed during a run. max_index and then `current` are
// corrected before centre(), which subtracts one from the other; an empty list gives 0 for both.
void RebuildAreaPicker() {
    if (!running_picker) return;
    running_picker->build_numbers();
    running_picker->max_index = Areas.count() ? static_cast<unsigned>(Areas.count() - 1) : 0;
    running_picker->current = std::min(running_picker->current, running_picker->max_index);
    running_picker->centre();
}

AreaColumns AreaListColumns;

// Works out start and width of the nine columns in two passes over the format: the first settles
// the widths, the second adds them up to the starts. Widths have to be final before the second
// pass.
AreaColumns LayoutAreaColumns(std::string_view format, int columns, int echo_id_len,
                              int id_width_cfg, int group_width) {
    AreaColumns c;
    if (id_width_cfg != 0) {
        if (id_width_cfg > 80) id_width_cfg = 80;
        // A positive setting is the width itself, at most 80, and a negative one shortens the
        // given length: 30 with -5 gives 25, never below 0. A setting of 0 keeps echo_id_len.
        echo_id_len = id_width_cfg < 0 ? std::max(0, echo_id_len + id_width_cfg) : id_width_cfg;
    }
    // In the order of the letters "AMDCPUNEG". The -1 marks the description width as open, to be
    // filled from the remaining space unless the format gives a number.
    c.width = {4, 1, -1, 6, 1, 6, 1, echo_id_len, group_width};
    std::array<bool, 9> present{};
    int separators = 0;
    auto col_of = [](char ch) {
        const char* p = std::strchr("AMDCPUNEG", ch);
        // strchr also finds the closing null character, so a null in the format must be ruled out
        // first or it would count as column 9.
        return ch && p ? static_cast<int>(p - "AMDCPUNEG") : -1;
    };
    // Calls `each` with every character in upper case and the number behind it, or -1 without one:
    // "d30" gives 'D' and 30. The number is held at 1000, so a long row of digits cannot overflow.
    auto walk = [&](auto each) {
        for (std::size_t i = 0; i < format.size();) {
            const char ch =
                static_cast<char>(std::toupper(static_cast<unsigned char>(format[i++])));
            int width = -1;
            if (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
                width = 0;
                while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                    width = std::min(width * 10 + (format[i++] - '0'), 1000);
            }
            each(ch, width);
        }
    };
    walk([&](char ch, int width) {
        const int k = col_of(ch);
        if (k >= 0) {
            present[k] = true;
            if (width >= 0) c.width[k] = width;
        } else if (!std::isalpha(static_cast<unsigned char>(ch))) {
            ++separators;
        }
    });
    for (int k = 0; k < 9; ++k)
        if (!present[k]) c.width[k] = 0;
    if (c.width[2] == -1) {
        // For "AM D CPUN E G " on 80 columns with an echo id width of 20 and a group width of 3,
        // there are 5 separators and 42 columns for the other letters, which leaves 80 - 2 - 5 -
        // 42 = 31. A screen too narrow gives 0, which hides the description.
        int rest = columns - 2 - separators;
        for (int k = 0; k < 9; ++k)
            if (k != 2) rest -= c.width[k];
        c.width[2] = std::max(0, rest);
    }
    int pos = 0;
    walk([&](char ch, int) {
        const int k = col_of(ch);
        if (k >= 0) {
            c.start[k] = pos;
            pos += c.width[k];
        } else {
            ++pos;
        }
    });
    return c;
}
