/*
 * Moves a selection bar through a list that may be longer than its window, redrawing the whole
 * page only when a move needs it. run reads the keys, and dispatch_key turns each into a move or
 * hands it to handle_key. The item on row 0 is not stored: it is current - bar_row, so changing
 * one field without the other scrolls the list. Line moves first redraw the old line without the
 * bar, then change both fields; page moves set them and call display_page.
 */
#include "winkit/pick_list.h"

#include <algorithm>

#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

constexpr vkey kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kEnd = 0x4F00, kDown = 0x5000,
               kPgDn = 0x5100, kCtrlUp = 0x8D00, kCtrlDown = 0x9100;

}  // namespace

void vwinpick::open() {
    display_page();
}
void vwinpick::close() {}
void vwinpick::precursor() {}
void vwinpick::after_move() {}
void vwinpick::scroll(int dir) {
    win_scroll(1, dir == 1 ? 1 : 0);
}
// With this default, a key that is not a movement key ends run, because dispatch_key takes the 0
// as its go_on.
int vwinpick::handle_key() {
    return 0;
}
int vwinpick::is_selectable(unsigned) {
    return 1;
}

bool vwinpick::any_selectable() {
    for (unsigned i = min_index; i <= max_index; ++i) {
        if (is_selectable(i)) return true;
        if (i == max_index) break;  // max_index may be the largest unsigned
    }
    return false;
}

int vwinpick::run() {
    open();
    // The pop after the loop depends on this flag, so a refused push is not followed by a pop of
    // someone else's category.
    const bool pushed = help_category != 0 && help_push_category(help_category) == WERR_NONE;
    // The starting item may be a heading that cannot carry the bar; move_down looks below it and,
    // at the end of the list, bounces back up.
    if (!is_selectable(current)) move_down();
    do {
        after_move();
        go_on = 1;
        vkey k = kbd_get_key(1);
        // An idle tick reaches handle_key through the key field, but its return value is dropped,
        // so a tick cannot end the loop.
        while (k == kKeyIdleTick) {
            key = k;
            handle_key();
            k = kbd_get_key(1);
        }
        key = k;
        go_on = dispatch_key();
    } while (go_on);
    if (pushed) help_pop_category();
    close();
    return 0;
}

int vwinpick::dispatch_key() {
    go_on = 1;
    switch (key) {
        case kHome:
            precursor();
            move_home();
            break;
        case kUp:
            precursor();
            move_up();
            break;
        case kPgUp:
            precursor();
            page_up();
            break;
        case kEnd:
            precursor();
            move_end();
            break;
        case kDown:
            precursor();
            move_down();
            break;
        case kPgDn:
            precursor();
            page_down();
            break;
        case kCtrlUp:
            precursor();
            roll_up();
            break;
        case kCtrlDown:
            precursor();
            roll_down();
            break;
        default:
            go_on = handle_key();
            break;
    }
    return go_on;
}

void vwinpick::move_up() {
    move_up_from(true);
}
void vwinpick::move_down() {
    move_down_from(true);
}

// bounce: at the end of the list, an unselectable item sends the bar back the
// other way, once (a list with nothing selectable must not ping-pong forever).
void vwinpick::move_up_from(bool bounce) {
    for (;;) {
        if (current > min_index) {
            // Must come before the fields change, since display_line draws current at bar_row.
            // After a skipped item it also draws the line that a scroll has just uncovered.
            display_line(0);
            // On row 0 the bar stays where it is and the contents move down under it instead.
            if (bar_row > 0)
                --bar_row;
            else
                scroll(0);
            --current;
            if (is_selectable(current)) {
                display_bar();
                break;
            }
            continue;
        }
        if (wrap)
            move_end();
        else if (bounce && !is_selectable(current))
            move_down_from(false);
        break;
    }
    // Set last, because move_end and move_down_from leave their own direction behind.
    direction = -1;
}

void vwinpick::move_down_from(bool bounce) {
    for (;;) {
        if (current < max_index) {
            display_line(0);
            ++current;
            if (bar_row < max_bar_row)
                ++bar_row;
            else
                scroll(1);
            // The loop steps over unselectable items one row at a time, so the window scrolls
            // along with them and headings are not lost from view.
            if (is_selectable(current)) {
                display_bar();
                break;
            }
            continue;
        }
        if (wrap)
            move_home();
        else if (bounce && !is_selectable(current))
            move_up_from(false);
        break;
    }
    direction = 1;
}

void vwinpick::page_up() {
    // The index on row 0; the test keeps the unsigned subtraction from wrapping.
    const unsigned top = bar_row <= current ? current - bar_row : 0;
    unsigned b = top;
    while (b < current && !is_selectable(b)) ++b;
    // A selectable item above the bar is already on the page, so only two lines are redrawn.
    if (b < current) {
        display_line(0);
        current = b;
        bar_row = b - top;
        display_bar();
    } else if (top > min_index) {
        // Goes back max_bar_row items, one less than the window holds, so one line stays in view.
        // With max_bar_row 9 and the bar on row 0 at item 20, the new page is 11 to 20.
        current -= std::min(current - min_index, max_bar_row);
        bar_row = 0;
        display_page();
        if (!is_selectable(current)) move_down();
    }
    // Overrides the direction that move_down may have set.
    direction = -1;
}

void vwinpick::page_down() {
    const unsigned top = bar_row <= current ? current - bar_row : 0;
    unsigned e = std::min(max_index, top + max_bar_row);
    while (e > current && !is_selectable(e)) --e;
    if (e > current) {
        display_line(0);
        bar_row = e - top;
        current = e;
        display_bar();
    } else if (max_index > current) {
        // Makes the old bottom line the new top one: with top 0 and max_bar_row 9, item 18 lands
        // on row 9 and the page shows 9 to 18.
        const unsigned n = top + 2 * max_bar_row;
        if (n > max_index) {
            // The bar stays inside the window even when it was above the bottom row.
            bar_row = std::min(max_index - current, max_bar_row);
            current = max_index;
        } else {
            current = n;
            bar_row = max_bar_row;
        }
        display_page();
    }
    if (!is_selectable(current)) move_up();
    direction = 1;
}

void vwinpick::move_home() {
    direction = -1;
    unsigned h = min_index;
    // Finds the first selectable item; if there is none, the bar stays put.
    while (!is_selectable(h)) {
        if (h >= max_index) return;
        ++h;
    }
    if (h < current) {
        // Here item 0 is already on row 0, so each item's row equals its index and the bar can
        // move without a page redraw.
        if (current <= bar_row) {
            display_line(0);
            bar_row = h;
            current = h;
            display_bar();
        } else {
            // Keeps leading headings visible: if items 0 and 1 are headings, the bar goes to row 2
            // and the page still starts at item 0.
            bar_row = std::min(h, max_bar_row);
            current = h;
            display_page();
        }
    }
}

void vwinpick::move_end() {
    direction = 1;
    unsigned e = max_index;
    while (!is_selectable(e)) {
        if (e <= min_index) return;
        --e;
    }
    // Signed, because the row computed below can come out negative.
    const long long R = max_bar_row;
    if (e > current) {
        // True when the last item is already in the window.
        if (max_index <= current + max_bar_row - bar_row) {
            display_line(0);
            bar_row += e - current;
            current = e;
            display_bar();
        } else {
            // Leaves room for unselectable items after e. With max_bar_row 9, max_index 30, e 28
            // and current 5, the row is 9 - 2 = 7, so the page shows 21 to 30.
            const long long row =
                std::min<long long>(R, max_index - current) - (long long)(max_index - e);
            bar_row = static_cast<unsigned>(std::max<long long>(row, 0));
            current = e;
            display_page();
        }
    } else if (bar_row < max_bar_row && max_bar_row < max_index) {
        // The last item comes to the bottom row.
        const long long row = R + (long long)e - (long long)max_index;
        bar_row = static_cast<unsigned>(std::max<long long>(row, 0));
        current = e;
        display_page();
    }
}

void vwinpick::roll_up() {
    direction = -1;
    const unsigned old = current;
    for (;;) {
        const unsigned top = bar_row <= current ? current - bar_row : 0;
        if (top > min_index) {
            // bar_row stays as it is, so the list rolls by one line under a bar that keeps its
            // row.
            --current;
            if (is_selectable(current)) break;
            continue;
        }
        // The top of the list is reached on an unselectable item, so the bar itself goes down to
        // the next selectable one.
        if (!is_selectable(current)) {
            unsigned c = current;
            while (c < max_index && !is_selectable(c)) ++c;
            if (is_selectable(c)) {
                bar_row = std::min(bar_row + (c - current), max_bar_row);
                current = c;
            }
        }
        break;
    }
    if (current != old) display_page();
}

void vwinpick::roll_down() {
    direction = 1;
    const unsigned old = current;
    for (;;) {
        // Rolls on until the last item is under the bar, even if that leaves free rows below it.
        if (current < max_index) {
            ++current;
            if (is_selectable(current)) break;
            continue;
        }
        if (!is_selectable(current)) {
            unsigned c = current;
            while (c > min_index && !is_selectable(c)) --c;
            if (is_selectable(c)) current = c;
        }
        break;
    }
    if (current != old) display_page();
}

void vwinpick::display_line(int bar) {
    print_line(current, bar_row, bar);
}

void vwinpick::display_bar() {
    win_goto(static_cast<int>(bar_row), 0);
    display_line(1);
}

void vwinpick::display_page() {
    // The bar never stands below its item's own row from the top of the list.
    if (bar_row > current) bar_row = current;
    const unsigned top = current - bar_row;
    int i = 0;
    for (; static_cast<unsigned>(i) <= max_bar_row && top + static_cast<unsigned>(i) <= max_index;
         ++i)
        print_line(top + i, static_cast<unsigned>(i), static_cast<unsigned>(i) == bar_row ? 1 : 0);
    // The first free row gets a line of the box set's second character and the rest are blanked.
    // With 10 rows and items 0 to 3, that is row 4, then rows 5 to 9.
    if (i < rows) {
        const int type = frame_type >= 0 && frame_type < 8 ? frame_type : 0;
        win_put_repeat(i, 0, border_color, box_set(type)[1], columns);
        for (++i; i < rows; ++i) win_put_repeat(i, 0, window_color, ' ', columns);
    }
    win_goto(static_cast<int>(bar_row), 0);
}

void vwinpick::position_bar(int mode) {
    const unsigned R = max_bar_row;
    const unsigned a = max_index >= current ? max_index - current : 0;
    // The whole list fits, so it starts at item 0 whatever the mode.
    if (R >= max_index) {
        bar_row = current;
    } else if (mode == -2) {
        bar_row = R;
    } else if (mode == 2) {
        // With max_bar_row 9 and two items after current, the bar goes to row 7, so the last item
        // fills the bottom row.
        bar_row = R < a ? 0 : R - a;
    } else {
        // For max_bar_row 20 the target row is 5, 10 or 15. It never exceeds R, so R - a below,
        // reached only when t is at least a, cannot wrap.
        const unsigned t = mode == 1 ? R / 4 : mode == -1 ? (R / 4) * 3 : R / 2;
        if (t >= current)
            bar_row = current;
        else if (t < a)
            bar_row = t;
        else
            bar_row = R - a;
    }
    display_page();
}
