/*
 * Three ways to let the user choose from a list. pick_string opens a window, lays the strings out
 * as a grid and runs its own key loop until Enter or Esc; its layout is kept in pick_layout and
 * redrawn after each key. browse_list draws nothing itself: it moves the positions in a
 * browse_state and calls the caller's callbacks to draw, scroll and handle other keys. pick_file
 * lists one directory at a time through pick_string and goes round again whenever a directory is
 * chosen. pick_tag_char is shared by the tagging keys and the letter search.
 */
#include "winkit/pickers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "lib/dir_list.h"
#include "lib/str_util.h"
#include "platform/ppath.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/search.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// 0 turns tagging off. Otherwise the first character of each string is the tag position and is
// overwritten, so callers must leave it free.
unsigned char pick_tag_char = 0;

namespace {

constexpr vkey kEsc = 0x011B, kEnter = 0x1C0D, kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800,
               kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00, kPgUp = 0x4900, kPgDn = 0x5100,
               kCtrlUp = 0x8D00, kCtrlDown = 0x9100;

// --- pick_string -------------------------------------------------------------

struct pick_layout {
    int count = 0, last = 0, current = 0;
    // first is the item in the top left cell and must be a multiple of per_row, or the rows of the
    // page and those from row_of would not agree.
    int first = 0, last_visible = 0;
    int per_row = 1, page = 1;
    int width = 0;
    int interior_width = 0, rows = 0;
    // Cells left over in a row, the share of them put before and after each column, and half of
    // what that division leaves.
    int spare = 0, gap = 0, margin = 0;
    int normal = 0, bar = 0;

    int row_of(int i) const { return i / per_row; }

    // Scrolls by whole rows so that the current item is on the page.
    void show_current() {
        // With per_row 4, rows 5, first 0 and current 23, the item is in row 5, just below the
        // page, so first becomes 4 and the page holds items 4 to 23.
        const int r = row_of(current);
        const int first_row = row_of(first);
        if (r < first_row)
            first = r * per_row;
        else if (r >= first_row + rows)
            first = (r - rows + 1) * per_row;
        last_visible = std::min(last, first + page - 1);
    }
};

void draw_grid(const pick_layout& p, const std::vector<std::string>& strings) {
    // Clears the gaps and the cells after the last item, which the loop below does not touch.
    win_fill(0, 0, p.rows - 1, p.interior_width - 1, ' ', p.normal);
    for (int i = p.first; i <= p.last_visible; ++i) {
        const int k = i - p.first;
        const int c = k % p.per_row;
        const int row = k / p.per_row;
        const int col = c * p.width + (c + 1) * p.gap + p.margin;
        // A window shrunk by a screen change can have cells narrower than the string.
        const std::string_view s = std::string_view(strings[i]).substr(0, p.width);
        win_print_padded(row, col, i == p.current ? p.bar : p.normal, s, p.width);
    }
    const int k = p.current - p.first;
    // Leaves the cursor on the bar's cell, by the same column formula as in the loop.
    win_goto(k / p.per_row, (k % p.per_row) * p.width + (k % p.per_row + 1) * p.gap + p.margin);
}

// These keys are kept from the letter search even while tagging is off; pick_string then just
// ignores them.
bool is_tag_key(vkey key) {
    switch (key) {
        case 0x5200:
        case 0x0D2B:
        case 0x4E2B:  // Ins, '+'
        case 0x5300:
        case 0x0C2D:
        case 0x4A2D:  // Del, '-'
        case 0x3920:  // Space
        case 0x092A:
        case 0x372A:  // '*'
        case 0x352F:  // '/'
            return true;
        default:
            return false;
    }
}

// Returns true when the bar moves down afterwards.
bool apply_tag_key(vkey key, std::vector<std::string>& strings, int current) {
    const unsigned char tag = pick_tag_char;
    // Writes over the first character and never lengthens a string, so an empty one cannot be
    // tagged.
    auto set = [&](std::string& s, bool on) {
        if (!s.empty()) s[0] = static_cast<char>(on ? tag : ' ');
    };
    std::string& cur = strings[current];
    switch (key) {
        case 0x5200:
        case 0x0D2B:
        case 0x4E2B:
            set(cur, true);
            return true;
        case 0x5300:
        case 0x0C2D:
        case 0x4A2D:
            set(cur, false);
            return true;
        // Space flips the tag: any first character other than the tag counts as untagged.
        case 0x3920:
            set(cur, cur.empty() || static_cast<unsigned char>(cur[0]) != tag);
            return true;
        case 0x092A:
        case 0x372A:
            // Changes every string, not just the visible ones; the false result leaves the bar
            // where it is.
            for (auto& s : strings) set(s, true);
            return false;
        case 0x352F:
            for (auto& s : strings) set(s, false);
            return false;
        default:
            return false;
    }
}

// Needs at least one string, which pick_string makes sure of before it reads a key.
int first_letter_search(const std::vector<std::string>& strings, int current, unsigned char ch) {
    // Tag positions hold the tag or a blank; the search looks past them.
    const bool tagged = pick_tag_char != 0 || (!strings[0].empty() && strings[0][0] == ' ');
    const std::size_t at = tagged ? 1 : 0;
    const int n = static_cast<int>(strings.size());
    const int want = nat_toupper(ch);
    // Starts after the current item and wraps, so repeating a letter walks through its matches.
    // With 5 strings and current 3 the order is 4, 0, 1, 2, 3; the current item comes last.
    for (int k = 1; k <= n; ++k) {
        const int i = (current + k) % n;
        const std::string& s = strings[i];
        // Strings too short to have a character at that position are passed over.
        if (s.size() > at && nat_toupper(static_cast<unsigned char>(s[at])) == want) return i;
    }
    return -1;
}

}  // namespace

// Returns the index of the chosen string, or -1 when nothing was chosen. Tags are written straight
// into the caller's strings, and stay there after Esc too.
int pick_string(int top, int left, int bottom, int right, int frame_type, int border_color,
                int window_color, int bar_color, std::vector<std::string>& strings, int initial,
                const pick_title_fn& title) {
    // An empty list has nothing that Enter could return.
    if (strings.empty()) {
        win_set_error(WERR_NOSELECTABLE);
        return -1;
    }
    pick_layout p;
    p.count = static_cast<int>(strings.size());
    p.last = p.count - 1;
    for (const auto& s : strings) p.width = std::max(p.width, static_cast<int>(s.size()));
    // Frame type 5 takes up no border cells; the other types take one on each side.
    const int b = frame_type == 5 ? 0 : 1;
    // Fits the window to the longest string: left 10, width 20 and a border give right 31 and an
    // interior of 20.
    if (right == -1) right = left + 2 * b + p.width - 1;
    p.interior_width = right - left - 2 * b + 1;
    p.rows = bottom - top - 2 * b + 1;
    // Checked only at opening; after a screen change lay_out narrows the cells instead.
    if (p.interior_width < p.width) {
        win_set_error(WERR_TOOLONG);
        return -1;
    }
    int handle =
        win_open(top, left, bottom, right, frame_type, border_color, window_color, border_color);
    if (handle == 0) return -1;
    // Called once the window is open, and again each time it is replaced.
    if (title) title();

    // p.width may shrink with the window, so the full width is kept here to be restored when the
    // window grows.
    const int longest = p.width;
    // The grid for the window's present interior.
    auto lay_out = [&](int interior_width, int rows) {
        p.interior_width = interior_width;
        p.width = std::min(longest, interior_width);
        p.rows = std::max(rows, 1);
        // Each column needs its width plus 2, and 2 cells are set aside. An interior of 40 and
        // width 10 give 38 / 12 = 3 columns, 10 spare cells, a gap of 2 and a margin of 1, so the
        // columns start at 3, 15 and 27.
        p.per_row = std::max(1, (p.interior_width - 2) / (p.width + 2));
        p.spare = p.interior_width - p.width * p.per_row;
        p.gap = p.spare / (p.per_row + 1);
        p.margin = (p.spare % (p.per_row + 1)) / 2;
        p.page = p.per_row * p.rows;
    };
    lay_out(p.interior_width, p.rows);
    p.normal = window_color;
    p.bar = bar_color;
    // An initial index out of range falls back to the first string.
    p.current = (initial >= 0 && initial <= p.last) ? initial : 0;
    p.first = 0;
    p.show_current();
    draw_grid(p, strings);

    // A change of the screen's size: the window is put back inside the screen
    // and the grid laid out for what it holds then.
    const win_rect placed{top, left, bottom, right};
    // The screen size that the original rectangle belongs to. Each change is worked out from this
    // pair, not from the last result, so repeated changes do not add up.
    const int from_rows = platform::screen_rows(), from_cols = platform::screen_cols();
    // Declared after everything its callback captures by reference, so it is destroyed before them
    // on every return.
    win_resize_follower follow([&](bool beneath_redrawn) {
        if (!win_find(handle)) return;
        const win_rect r = win_fit_rect(placed, from_rows, from_cols, platform::screen_rows(),
                                        platform::screen_cols());
        // The replacement may have another handle, so the captured one is updated for the next
        // change.
        handle = win_replace(handle, r, beneath_redrawn);
        if (handle == 0) return;
        if (title) title();
        lay_out(r.col2 - r.col1 - 2 * b + 1, r.row2 - r.row1 - 2 * b + 1);
        // The number of columns may have changed, so first is rounded down to the start of a row:
        // first 8 with 3 columns becomes 6.
        p.first = (p.first / p.per_row) * p.per_row;
        p.show_current();
        draw_grid(p, strings);
    });

    for (;;) {
        vkey key = kbd_get_key(0);
        // Tagging moves the bar down at once rather than through a stuffed Down, which
        // would queue behind keys already stuffed.
        if (is_tag_key(key)) {
            // Tagging or untagging all strings also ends here: the grid is redrawn and the bar
            // does not move.
            if (pick_tag_char == 0 || !apply_tag_key(key, strings, p.current)) {
                draw_grid(p, strings);
                continue;
            }
            key = kDown;
        }
        if (key == kEnter) {
            win_close();
            // Set after win_close, so that this is the code the caller finds.
            win_set_error(WERR_NONE);
            return p.current;
        }
        if (key == kEsc) {
            // With esc_leaves_menu off, Esc is ignored and only Enter ends the choice.
            if (!winsys.esc_leaves_menu) continue;
            win_close();
            win_set_error(WERR_ESCAPE);
            return -1;
        }
        // Kept to tell a move of the bar from a scroll of the page alone.
        const int before_current = p.current, before_first = p.first;
        switch (key) {
            case kLeft:
                if (p.current > 0) --p.current;
                break;
            case kRight:
                if (p.current < p.last) ++p.current;
                break;
            case kUp:
                if (p.current >= p.per_row) p.current -= p.per_row;
                break;
            // If the next row is too short to have an item under the bar, the page scrolls by one
            // row instead. With 7 items, 3 per row, 2 rows and the bar on item 4, first goes from
            // 0 to 3 and item 6 comes into view.
            case kDown:
                if (p.current + p.per_row <= p.last)
                    p.current += p.per_row;
                else if (p.rows > 1 && p.row_of(p.current) == p.row_of(p.first) + p.rows - 1 &&
                         p.last_visible < p.last)
                    p.first += p.per_row;  // the page scrolls; the bar has no item below to go to
                break;
            // The first press goes to the top left item, the next one back a page; first stays a
            // multiple of per_row because page is one.
            case kPgUp:
                if (p.current != p.first) {
                    p.current = p.first;
                } else if (p.first > 0) {
                    p.first = std::max(0, p.first - p.page);
                    p.current = p.first;
                }
                break;
            case kPgDn:
                if (p.current != p.last_visible) {
                    p.current = p.last_visible;
                } else if (p.last_visible < p.last) {
                    // Keeps the bar's cell on the new page if it can. With 8 items, 3 per row and
                    // 2 rows, going on from item 5 gives 11, one row back gives 8, and the clamp
                    // gives 7.
                    const int offset = p.current - p.first;
                    p.first += p.page;
                    p.current = p.first + offset;
                    if (p.current > p.last) p.current -= p.per_row;
                    // last_visible was below last, so the new first is at most last and the
                    // clamp's bounds are in order.
                    p.current = std::clamp(p.current, p.first, p.last);
                }
                break;
            case kHome:
                p.current = 0;
                break;
            case kEnd:
                p.current = p.last;
                break;
            case kCtrlUp:
            case kCtrlDown:
                break;
            default:
                // The low byte is the key's character, 0 for keys that have none; a letter without
                // a match leaves the bar alone.
                if ((key & 0xFF) != 0) {
                    const int hit = first_letter_search(strings, p.current, key & 0xFF);
                    if (hit >= 0) p.current = hit;
                }
                break;
        }
        if (p.first == before_first || p.current != before_current) p.show_current();
        // Needed even when show_current was skipped, since first may have moved by a row.
        p.last_visible = std::min(p.last, p.first + p.page - 1);
        draw_grid(p, strings);
    }
}

// --- browse_list ---------------------------------------------------------------

int browse_list(browse_state& s, const browse_ops& ops) {
    // Must be called before current or bar_row changes, so that the callback still sees the line
    // the bar is leaving.
    auto unbar = [&] {
        s.bar_flag = 0;
        if (ops.draw_line) ops.draw_line(s);
    };
    auto page = [&] {
        if (ops.draw_page) ops.draw_page(s);
    };
    if (ops.open) ops.open(s);
    // Remembered so that only a push that succeeded is popped.
    const bool pushed = s.help_category != 0 && help_push_category(s.help_category) == WERR_NONE;
    int go_on = 1;
    while (go_on) {
        // Every key comes back to here, so the cases below only take the bar off or redraw the
        // page; the bar itself is drawn in this one place.
        win_goto(static_cast<int>(s.bar_row), 0);
        s.bar_flag = 1;
        if (ops.draw_line) ops.draw_line(s);
        s.bar_flag = 0;
        if (ops.after_bar) ops.after_bar(s);
        vkey key = kbd_get_key(1);
        while (key == kKeyIdleTick) {
            // The handler gets a copy, and both its return value and any replacement key are
            // dropped, so a tick can neither end the loop nor inject a key.
            vkey tick = key;
            if (ops.handle_key) ops.handle_key(s, &tick);
            key = kbd_get_key(1);
        }
        // Runs again when a key turns into another one: wrapping makes Up into End and Down into
        // Home, and handle_key may put in its own.
        while (key != 0 && go_on) {
            const vkey k = key;
            key = 0;
            // precursor runs before the positions change, and again for a movement key that
            // replaced another. Ctrl+Up and Ctrl+Down do not call it.
            switch (k) {
                case kHome:
                case kUp:
                case kPgUp:
                case kEnd:
                case kDown:
                case kPgDn:
                    if (ops.precursor) ops.precursor(s);
                    break;
                default:
                    break;
            }
            const unsigned R = s.max_bar_row;
            switch (k) {
                case kUp:
                    s.direction = -1;
                    if (s.bar_row > 0 && s.current > s.min_index) {
                        unbar();
                        --s.bar_row;
                        --s.current;
                    } else if (s.current > s.min_index) {
                        // On row 0 bar_row stays and the contents scroll; the uncovered line is
                        // drawn with the bar at the top of the loop.
                        unbar();
                        --s.current;
                        if (ops.scroll) ops.scroll(s, 0);
                    } else if (s.wrap) {
                        key = kEnd;
                    }
                    break;
                case kDown:
                    s.direction = 1;
                    if (s.bar_row < R && s.current < s.max_index) {
                        unbar();
                        ++s.bar_row;
                        ++s.current;
                    } else if (s.bar_row >= R && s.current < s.max_index) {
                        unbar();
                        ++s.current;
                        if (ops.scroll) ops.scroll(s, 1);
                    } else if (s.wrap) {
                        key = kHome;
                    }
                    break;
                case kPgUp:
                    s.direction = -1;
                    // First goes to the top row of the page without a redraw; only from there does
                    // it turn back a page.
                    if (s.bar_row > 0) {
                        unbar();
                        s.current -= std::min(s.bar_row, s.current - s.min_index);
                        s.bar_row = 0;
                    } else if (s.current > s.min_index) {
                        // Moves R items, one less than the R + 1 rows, so one line stays in view:
                        // with R 9, item 20 gives way to item 11 on the top row.
                        s.current -= std::min(s.current - s.min_index, R);
                        page();
                    }
                    break;
                case kPgDn:
                    s.direction = 1;
                    if (s.bar_row < R) {
                        // The bar is on the last item above the bottom row of a longer list, so
                        // the page is pulled down to fill the window.
                        if (s.current == s.max_index && R < s.max_index) {
                            s.bar_row = R;
                            // The cases after this one move the bar within the page: to the last
                            // item if the list ends there, otherwise to the bottom row.
                            page();
                        } else if (s.current + R - s.bar_row >= s.max_index) {
                            unbar();
                            s.bar_row += s.max_index - s.current;
                            s.current = s.max_index;
                        } else {
                            unbar();
                            s.current += R - s.bar_row;
                            s.bar_row = R;
                        }
                    } else if (s.current < s.max_index) {
                        // Either way the old bottom item becomes the top one. With R 9 and the bar
                        // on item 19, a list ending at 24 gives bar_row 5 and current 24; a longer
                        // one gives current 28 on row 9.
                        if (s.max_index < s.current + R) {
                            s.bar_row = s.max_index - s.current;
                            s.current = s.max_index;
                        } else {
                            s.current += R;
                        }
                        page();
                    }
                    break;
                case kHome:
                    s.direction = -1;
                    if (s.current > s.min_index) {
                        // The right side is the index on the top row. If the first item is above
                        // it, the page must be redrawn; otherwise only the bar moves.
                        if (s.min_index < s.current - std::min(s.bar_row, s.current)) {
                            s.current = s.min_index;
                            s.bar_row = 0;
                            page();
                        } else {
                            unbar();
                            s.bar_row -= std::min(s.bar_row, s.current - s.min_index);
                            s.current = s.min_index;
                        }
                    }
                    break;
                case kEnd:
                    s.direction = 1;
                    if (s.current < s.max_index) {
                        // The left side is the index on the bottom row, so this holds when the
                        // last item is already in the window.
                        if (s.current + R - s.bar_row >= s.max_index) {
                            unbar();
                            s.bar_row += s.max_index - s.current;
                            s.current = s.max_index;
                        } else {
                            // With R 9, current 5 and max_index 30 the bar goes to row 9 and the
                            // page starts at item 21.
                            s.bar_row = std::min(s.max_index - s.current, R);
                            s.current = s.max_index;
                            page();
                        }
                    } else if (s.bar_row < R && R < s.max_index) {
                        s.bar_row = R;
                        page();
                    }
                    break;
                case kCtrlUp:
                    s.direction = -1;
                    // current equals bar_row when item 0 is on the top row, and then there is
                    // nothing left to roll in.
                    if (s.current != s.bar_row && s.current > s.min_index) {
                        --s.current;
                        page();
                    }
                    break;
                case kCtrlDown:
                    s.direction = 1;
                    // bar_row is kept, so the list rolls under the bar until its last item is
                    // there, even with free rows below.
                    if (s.current < s.max_index) {
                        ++s.current;
                        page();
                    }
                    break;
                default: {
                    vkey replaced = k;
                    // Without a handler, any key not dealt with above ends the browse. A 0 from
                    // the handler ends it too, even if it replaced the key.
                    go_on = ops.handle_key ? ops.handle_key(s, &replaced) : 0;
                    // A key left as it was counts as consumed, or it would come back forever.
                    if (replaced != k) key = replaced;
                    break;
                }
            }
        }
    }
    if (pushed) help_pop_category();
    if (ops.close) ops.close(s);
    return s.result;
}

// --- pick_file -------------------------------------------------------------------

namespace {

// "/a/b/../c/./" -> "/a/c/"; always ends with a separator.
std::string normalise_dir(std::string_view path) {
    std::vector<std::string> parts;
    // Decides what a leading .. means: at the root it is dropped, in a relative path it is kept.
    const bool absolute = !path.empty() && path.front() == '/';
    std::size_t i = 0;
    // The bound includes path.size() so that the last part is handled too; i then becomes size + 1
    // and the loop ends.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // Works on the text alone, without asking the file system. "a/../../b" drops a, keeps
            // the second .. and gives "../b/"; "/../x" gives "/x/".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.emplace_back("..");
        } else {
            parts.emplace_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (const auto& p : parts) out += p + "/";
    // A relative path that cancels out, such as "a/..", becomes the current directory rather than
    // an empty string.
    if (out.empty()) out = "./";
    return out;
}

std::string current_directory() {
    std::string d = ppath::current_dir();
    // The caller adds its own separator. A lone "/" is kept, and the doubled separator that
    // results disappears in normalise_dir.
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = nat_tolower(static_cast<unsigned char>(a[i]));
        const int y = nat_tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name is the start of the other, the shorter comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool list_before(const std::string& a, const std::string& b, bool case_sensitive) {
    // A trailing slash marks a directory; pick_file adds it when it builds the list.
    const bool da = !a.empty() && a.back() == '/';
    const bool db = !b.empty() && b.back() == '/';
    if (da != db) return da;
    // The mark is left out of the comparison. Otherwise "a/" would come after "a-b/", because '-'
    // sorts before '/'.
    const std::string_view na = std::string_view(a).substr(0, a.size() - (da ? 1 : 0));
    const std::string_view nb = std::string_view(b).substr(0, b.size() - (db ? 1 : 0));
    if (!case_sensitive)
        if (int c = compare_nocase(na, nb); c != 0) return c < 0;
    // Also settles names that differ only in case, so the order does not depend on how the
    // directory was read.
    return na < nb;
}

}  // namespace

// Returns result filled with the full path, or null if the directory does not open, nothing is
// listed, the choice is cancelled or the path does not fit.
const char* pick_file(int top, int left, int bottom, int right, int frame_type, int border_color,
                      int window_color, int bar_color, int show_path,
                      std::string_view path_and_mask, char* result, std::size_t room,
                      const pick_title_fn& title, int case_sensitive) {
    std::string spec(path_and_mask);
    std::replace(spec.begin(), spec.end(), '\\', '/');
    const std::size_t cut = spec.rfind('/');
    std::string dir = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? spec : spec.substr(cut + 1);
    if (mask.empty()) mask.push_back('*');
    // The directory is followed by name rather than by changing the process's
    // current directory, so nothing else sees it move.
    if (dir.empty() || dir.front() != '/') dir = current_directory() + "/" + dir;
    dir = normalise_dir(dir);

    // Each round lists one directory; choosing a directory changes dir and starts the next round.
    for (;;) {
        vdirectory d;
        if (!d.open(dir)) return nullptr;
        std::vector<std::string> list;
        list.reserve(100);
        while (d.read()) {
            const std::string name = d.name();
            if (name == ".") continue;
            // Directories are listed whatever the mask says, or the user could not move through
            // the tree. A ".." entry is kept and leads upwards.
            if (d.is_dir())
                list.push_back(name + "/");
            else if (wildcard_match(name, mask, case_sensitive == 0))
                list.push_back(name);
        }
        d.close();
        std::sort(list.begin(), list.end(), [&](const std::string& a, const std::string& b) {
            return list_before(a, b, case_sensitive != 0);
        });
        if (list.empty()) return nullptr;

        // Reads dir by reference, so the title shows the directory of the present round, also when
        // pick_string calls it again after a screen change.
        const pick_title_fn title_fn = [&] {
            if (show_path) win_title(" " + dir + mask + " ", 2, border_color);
            if (title) title();
        };
        const int chosen = pick_string(top, left, bottom, right, frame_type, border_color,
                                       window_color, bar_color, list, 0, title_fn);
        if (chosen < 0) return nullptr;
        const std::string& name = list[static_cast<std::size_t>(chosen)];
        if (name.back() == '/') {
            // The name still has its slash, so "/a/b/" with "../" becomes "/a/".
            dir = normalise_dir(dir + name);
            continue;
        }
        const std::string full = dir + name;
        // room counts the terminating zero: "/a/x.c" has 6 characters and needs 7. A path that
        // does not fit is refused, not cut short.
        if (!result || full.size() + 1 > room) return nullptr;
        std::memcpy(result, full.c_str(), full.size() + 1);
        return result;
    }
}
