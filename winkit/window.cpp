/*
 * Keeps a stack of overlapping text windows on top of the video calls. The front of winsys.active
 * is the active window, and each record owns the screen cells that lay beneath it and beneath its
 * shadow when it was drawn. Closing, hiding and sliding put those cells back, which is right only
 * for the front window; win_activate therefore raises a lower one by exchanging cells with the
 * windows above it. Hidden windows wait in a second list, with their own contents in place of the
 * cells beneath. Most calls leave their result in winsys.last_error.
 */
#include "winkit/window.h"

#include <algorithm>
#include <cstdlib>

#include "winkit/video_init.h"

win_system winsys;

namespace {

using WinList = std::vector<std::unique_ptr<win_record>>;

// Position of a handle in a list, or -1.
int index_in(const WinList& list, int handle) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->handle == handle) return static_cast<int>(i);
    return -1;
}

// Takes screen coordinates, which must lie inside w since nothing is checked here. The result is a
// reference so that exchange_cell can replace the saved cell.
vcell& image_cell(win_record& w, int row, int col) {
    vid_saved_rect& img = *w.saved_image;
    return img.cells[static_cast<std::size_t>(row - w.row1) * img.cols + (col - w.col1)];
}

// Calls fn(row, col, index) for every shadow cell in the order they are saved.
template <typename Fn>
void for_each_shadow_cell(const win_record& w, Fn fn) {
    // The two-column strip at the right comes first, row by row, then the bottom row. For a window
    // at rows 2 to 5 and columns 10 to 20, indexes 0 to 5 are rows 3 to 5 in columns 21 and 22,
    // and 6 to 16 are row 6 in columns 12 to 22. win_record::shadow_index computes the same
    // numbers, so the two must change together.
    int i = 0;
    for (int r = w.row1 + 1; r <= w.row2; ++r) {
        fn(r, w.col2 + 1, i++);
        fn(r, w.col2 + 2, i++);
    }
    for (int c = w.col1 + 2; c <= w.col2 + 2; ++c) fn(w.row2 + 1, c, i++);
}

// Saves the cells as they are, then shows their characters in attr. The window must have no shadow
// yet, or the darkened cells would be saved as the original ones.
void draw_shadow(win_record& w, int attr) {
    w.saved_shadow.assign(static_cast<std::size_t>(w.row2 - w.row1) * 2 + (w.col2 - w.col1 + 1), 0);
    for_each_shadow_cell(w, [&](int r, int c, int i) {
        const vcell under = vid_read_cell(r, c);
        w.saved_shadow[i] = under;
        // Only the right strip is written here; the bottom row is saved now and drawn below.
        if (r <= w.row2) vid_write_cell(r, c, make_vcell(under & 0xFF, attr));
    });
    // The bottom row goes out in one piece through the line buffer.
    const int n = w.col2 - w.col1 + 1;
    std::vector<vcell>& line = vvid.vid_line_cells;
    if (line.size() < static_cast<std::size_t>(n)) line.resize(n);
    const std::size_t first = static_cast<std::size_t>(w.row2 - w.row1) * 2;
    for (int i = 0; i < n; ++i) line[i] = make_vcell(w.saved_shadow[first + i] & 0xFF, attr);
    vid_write_cells(w.row2 + 1, w.col1 + 2, std::span<const vcell>(line.data(), n));
    w.has_shadow = true;
    w.shadow_attr = attr;
}

// Leaves shadow_attr as it was, so the attribute outlives the shadow.
void remove_shadow(win_record& w) {
    if (!w.has_shadow) return;
    for_each_shadow_cell(w, [&](int r, int c, int i) { vid_write_cell(r, c, w.saved_shadow[i]); });
    w.saved_shadow.clear();
    w.has_shadow = false;
}

// What happens when w becomes the active window by a list change.
void took_front(win_record& w) {
    // A window with category 0 leaves the current help category in force.
    if (w.help_category != 0) winsys.help_category = w.help_category;
    vid_set_cursor(w.cursor_row, w.cursor_col);
}

void new_front_after_removal() {
    if (!winsys.active.empty()) took_front(*winsys.active.front());
}

}  // namespace

// The reverse of for_each_shadow_cell: the place of a screen cell in saved_shadow, or -1 when the
// shadow does not touch it. For the window at rows 2 to 5 and columns 10 to 20, row 4 column 22
// gives (4 - 2 - 1) * 2 + 1 = 3.
int win_record::shadow_index(int row, int col) const {
    if (!has_shadow) return -1;
    if (row >= row1 + 1 && row <= row2 && (col == col2 + 1 || col == col2 + 2))
        return (row - row1 - 1) * 2 + (col - col2 - 1);
    if (row == row2 + 1 && col >= col1 + 2 && col <= col2 + 2)
        return (row2 - row1) * 2 + (col - col1 - 2);
    return -1;
}

int win_set_error(int code) {
    winsys.last_error = code;
    // Handing the code back lets callers record and return it in one statement.
    return code;
}

win_record* win_active() {
    return winsys.active.empty() ? nullptr : winsys.active.front().get();
}

// Returns the new handle, or 0 with the reason in last_error.
int win_open(int row1, int col1, int row2, int col2, int box_type, int border_attr, int window_attr,
             int scrollbar_attr, int lower_right_attr) {
    if (box_type < 0 || box_type > 7) {
        win_set_error(WERR_BOXTYPE);
        return 0;
    }
    // Type 5 is the one without a border, so its text area starts at the corner itself.
    const int l = box_type == 5 ? 0 : 1;
    // A window may reach past the right or bottom edge (clipped), never above or left.
    if (row1 < 0 || col1 < 0 || row2 - l < row1 || col2 - l < col1 || row2 > 0xFFFE ||
        col2 > 0xFFFE) {
        win_set_error(WERR_COORDS);
        return 0;
    }
    auto w = std::make_unique<win_record>();
    // Must come before any drawing, since these are the cells win_close puts back.
    w->saved_image = vid_save_rect(row1, col1, row2, col2);
    w->row1 = row1;
    w->col1 = col1;
    w->row2 = row2;
    w->col2 = col2;
    w->box_type = box_type;
    w->border = l;
    w->border_attr = border_attr;
    w->window_attr = window_attr;
    w->scrollbar_attr = scrollbar_attr;
    w->lower_right_attr = lower_right_attr;
    w->text_attr = window_attr;
    w->cursor_row = row1 + l;
    w->cursor_col = col1 + l;
    // With no_draw set the window is still saved, listed and counted; only the drawing is left
    // out.
    if (!winsys.no_draw) {
        if (l) vid_draw_box(row1, col1, row2, col2, box_type, border_attr, lower_right_attr);
        vid_fill_box(row1 + l, col1 + l, row2 - l, col2 - l, winsys.fill_char, window_attr);
    }
    w->handle = ++winsys.handle_counter;
    const int handle = w->handle;
    winsys.active.insert(winsys.active.begin(), std::move(w));
    ++winsys.open_count;
    // Works on the front window, so it has to follow the insertion. It records a result of its
    // own, which the next line replaces.
    win_goto(0, 0);
    win_set_error(WERR_NONE);
    return handle;
}

// Gives an open window new corners without changing its place in the list. Nothing is put back at
// the old place: the cells beneath are read afresh, so the screen must already show what belongs
// under the window. Overlapping windows have to be done from the lowest up, or a lower one would
// save the cells of a higher one.
int win_reshape(int handle, int row1, int col1, int row2, int col2) {
    const int i = index_in(winsys.active, handle);
    if (i < 0) return win_set_error(WERR_NOTFOUND);
    win_record& w = *winsys.active[static_cast<std::size_t>(i)];
    if (row1 < 0 || col1 < 0 || row2 - w.border < row1 || col2 - w.border < col1 || row2 > 0xFFFE ||
        col2 > 0xFFFE)
        return win_set_error(WERR_COORDS);
    // The old shadow's cells belong to the old screen: nothing to give back.
    w.saved_shadow.clear();
    w.has_shadow = false;
    // Here -1 stands for no shadow; the caller turns it on again if it is wanted.
    w.shadow_attr = -1;
    w.row1 = row1;
    w.col1 = col1;
    w.row2 = row2;
    w.col2 = col2;
    w.saved_image = vid_save_rect(row1, col1, row2, col2);
    w.cursor_row = row1 + w.border;
    w.cursor_col = col1 + w.border;
    if (!winsys.no_draw) {
        if (w.border)
            vid_draw_box(row1, col1, row2, col2, w.box_type, w.border_attr, w.lower_right_attr);
        vid_fill_box(row1 + w.border, col1 + w.border, row2 - w.border, col2 - w.border,
                     winsys.fill_char, w.window_attr);
    }
    return win_set_error(WERR_NONE);
}

int win_close() {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    remove_shadow(*w);
    vid_restore_rect(*w->saved_image);
    // Frees the record, so this has to follow the two calls that read its saved cells.
    winsys.active.erase(winsys.active.begin());
    --winsys.open_count;
    new_front_after_removal();
    return win_set_error(WERR_NONE);
}

int win_close_all() {
    while (!winsys.active.empty()) win_close();
    // Hidden windows are not touched.
    return win_set_error(WERR_NONE);
}

int win_hide() {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // The window's contents must be read before the cells beneath are put back over them. From
    // here until win_unhide, saved_image holds the window itself.
    vid_rect_ptr own = vid_save_rect(w->row1, w->col1, w->row2, w->col2);
    if (w->has_shadow) {
        const int attr = w->shadow_attr;
        remove_shadow(*w);
        w->shadow_attr = attr;
    } else {
        // An attribute may remain from a shadow that was switched off; without this, win_unhide
        // would draw that shadow again.
        w->shadow_attr = -1;
    }
    vid_restore_rect(*w->saved_image);
    w->saved_image = std::move(own);
    winsys.hidden.insert(winsys.hidden.begin(), std::move(winsys.active.front()));
    winsys.active.erase(winsys.active.begin());
    --winsys.open_count;
    new_front_after_removal();
    return win_set_error(WERR_NONE);
}

int win_unhide(int handle) {
    if (winsys.hidden.empty()) return win_set_error(WERR_NOHIDDEN);
    // Handle 0 means the window hidden last, as win_hide inserts at the front.
    const int i = handle == 0 ? 0 : index_in(winsys.hidden, handle);
    if (i < 0)
        return win_set_error(index_in(winsys.active, handle) >= 0 ? WERR_NOTHIDDEN : WERR_NOTFOUND);
    std::unique_ptr<win_record> w = std::move(winsys.hidden[i]);
    winsys.hidden.erase(winsys.hidden.begin() + i);
    // The exchange of win_hide in reverse: first keep what is on the screen now, then show the
    // window's own cells.
    vid_rect_ptr beneath = vid_save_rect(w->row1, w->col1, w->row2, w->col2);
    vid_restore_rect(*w->saved_image);
    w->saved_image = std::move(beneath);
    // Moving the pointer into the list does not move the record, so this reference stays valid.
    win_record& ref = *w;
    winsys.active.insert(winsys.active.begin(), std::move(w));
    ++winsys.open_count;
    if (ref.shadow_attr != -1) draw_shadow(ref, ref.shadow_attr);
    took_front(ref);
    return win_set_error(WERR_NONE);
}

// Forgets a window without touching the screen: its cells stay visible and those saved beneath it
// are lost. Handle 0 means the active window. Hidden windows can be deleted too, and are not part
// of open_count.
int win_delete(int handle) {
    if (handle == 0) {
        if (winsys.active.empty()) return win_set_error(WERR_NOTFOUND);
        handle = winsys.active.front()->handle;
    }
    if (int i = index_in(winsys.active, handle); i >= 0) {
        winsys.active.erase(winsys.active.begin() + i);
        --winsys.open_count;
        if (i == 0 && !winsys.active.empty() && winsys.active.front()->help_category != 0)
            winsys.help_category = winsys.active.front()->help_category;
        return win_set_error(WERR_NONE);
    }
    if (int i = index_in(winsys.hidden, handle); i >= 0) {
        winsys.hidden.erase(winsys.hidden.begin() + i);
        return win_set_error(WERR_NONE);
    }
    return win_set_error(WERR_NOTFOUND);
}

// Changes the order only and redraws nothing; win_activate also brings the window's cells to the
// top.
int win_select(int handle) {
    const int i = index_in(winsys.active, handle);
    if (i < 0) return win_set_error(WERR_NOTFOUND);
    if (i == 0) return win_set_error(WERR_NONE);
    std::unique_ptr<win_record> w = std::move(winsys.active[i]);
    winsys.active.erase(winsys.active.begin() + i);
    winsys.active.insert(winsys.active.begin(), std::move(w));
    took_front(*winsys.active.front());
    return win_set_error(WERR_NONE);
}

namespace {

// Puts the cell of raised window w at (row, col) on the screen; slot is w's value for
// the cell, in its saved image or (w_shadow) its saved shadow. k is w's list index.
void exchange_cell(int k, int row, int col, vcell& wslot, bool w_shadow) {
    WinList& list = winsys.active;
    // Looks for the nearest window above w that covers or shadows the cell. Its slot holds what w
    // shows there, because it was saved with w directly beneath. If there is none, w is already
    // visible here.
    int x = -1;
    bool x_shadow = false;
    for (int j = k - 1; j >= 0; --j) {
        if (list[j]->rect_covers(row, col)) {
            x = j;
            break;
        }
        if (list[j]->shadow_index(row, col) >= 0) {
            x = j;
            x_shadow = true;
            break;
        }
    }
    if (x < 0) return;
    win_record& X = *list[x];
    vcell& xslot = x_shadow ? X.saved_shadow[X.shadow_index(row, col)] : image_cell(X, row, col);
    // With 1 beneath w, 2 in w and 3 in X on top, the slots start as w 1 and X 2 while the screen
    // shows 3. Afterwards X holds 1, w holds 3 and the screen shows 2.
    const vcell screen = vid_read_cell(row, col);
    const vcell wv = wslot, xv = xslot;
    vcell shown = xv;
    // A shadow changes colours, not text: the attribute comes from the shadow, the character from
    // what is on the screen now. Where either shadow is involved, the next line also keeps the top
    // attribute bit of the screen. Saved 0x0841 over screen 0x9F42 first gives 0x0842, then
    // 0x8842.
    if (w_shadow) shown = static_cast<vcell>((xv & 0xFF00) | (screen & 0x00FF));
    if (w_shadow || x_shadow) shown = static_cast<vcell>((shown & 0x7FFF) | (screen & 0x8000));
    xslot = wv;
    vcell wnew = screen;
    if (x_shadow) {
        // What lies beneath w is now darkened by X's shadow, unless a window above X
        // covers the cell: then w lies directly on that one.
        const vcell dark = make_vcell(wv & 0xFF, X.shadow_attr);
        wnew = dark;
        for (int j = x - 1; j >= 0; --j) {
            win_record& Z = *list[j];
            if (Z.rect_covers(row, col)) {
                image_cell(Z, row, col) = dark;
                wnew = screen;
                break;
            }
            // Shadows lying above X saved this cell as well, so their copies must follow the
            // change.
            if (int si = Z.shadow_index(row, col); si >= 0) Z.saved_shadow[si] = dark;
        }
    }
    wslot = wnew;
    vid_write_cell(row, col, shown);
}

}  // namespace

int win_activate(int handle) {
    if (winsys.active.empty()) return win_set_error(WERR_NOACTIVE);
    const int k = index_in(winsys.active, handle);
    if (k < 0) return win_set_error(WERR_NOTFOUND);
    if (k > 0) {
        win_record& w = *winsys.active[k];
        // The list is reordered only after both loops, because exchange_cell finds the windows
        // above w by its old index k.
        for (int r = w.row1; r <= w.row2; ++r)
            for (int c = w.col1; c <= w.col2; ++c)
                exchange_cell(k, r, c, image_cell(w, r, c), false);
        if (w.has_shadow)
            for_each_shadow_cell(
                w, [&](int r, int c, int i) { exchange_cell(k, r, c, w.saved_shadow[i], true); });
        std::unique_ptr<win_record> p = std::move(winsys.active[k]);
        winsys.active.erase(winsys.active.begin() + k);
        winsys.active.insert(winsys.active.begin(), std::move(p));
    }
    took_front(*winsys.active.front());
    return win_set_error(WERR_NONE);
}

// Searches open and hidden windows alike and leaves last_error alone.
win_record* win_find(int handle) {
    if (int i = index_in(winsys.active, handle); i >= 0) return winsys.active[i].get();
    if (int i = index_in(winsys.hidden, handle); i >= 0) return winsys.hidden[i].get();
    return nullptr;
}

int win_active_handle() {
    win_record* w = win_active();
    if (!w) {
        win_set_error(WERR_NOACTIVE);
        return 0;
    }
    win_set_error(WERR_NONE);
    return w->handle;
}

// True means outside, or no window at all. Positions count from 0 inside the border: a bordered
// window at rows 2 to 5 allows rows 0 and 1, as 5 - 2 - 2 = 1.
bool win_check_coords(int row, int col) {
    const win_record* w = win_active();
    if (!w) return true;
    return row < 0 || col < 0 || row > w->row2 - w->row1 - 2 * w->border ||
           col > w->col2 - w->col1 - 2 * w->border;
}

bool win_check_rect(int row1, int col1, int row2, int col2) {
    return win_check_coords(row1, col1) || win_check_coords(row2, col2);
}

int win_goto(int row, int col) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (win_check_coords(row, col)) return win_set_error(WERR_COORDS);
    // The record keeps screen coordinates, so took_front can put the cursor back without
    // converting them.
    w->cursor_row = w->row1 + w->border + row;
    w->cursor_col = w->col1 + w->border + col;
    vid_set_cursor(w->cursor_row, w->cursor_col);
    return win_set_error(WERR_NONE);
}

int win_get_cursor(int& row, int& col) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    int r = 0, c = 0;
    // Asks the screen and not the record, so the result can lie outside the window, even below 0,
    // when the cursor was moved by other means.
    vid_get_cursor(r, c);
    row = r - w->row1 - w->border;
    col = c - w->col1 - w->border;
    return win_set_error(WERR_NONE);
}

int win_shadow_on(int attr) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // A window that already has a shadow keeps it with its old attribute.
    if (!w->has_shadow) {
        int r = 0, c = 0;
        vid_get_cursor(r, c);
        draw_shadow(*w, attr);
        vid_set_cursor(r, c);
    }
    return win_set_error(WERR_NONE);
}

int win_shadow_off() {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    remove_shadow(*w);
    return win_set_error(WERR_NONE);
}

int win_slide(int direction) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    // Directions are 0 down, 1 up, 2 left and 3 right, one cell at a time.
    static constexpr int kRow[4] = {1, -1, 0, 0}, kCol[4] = {0, 0, -1, 1};
    if (direction < 0 || direction > 3) return win_set_error(WERR_COORDS);
    const int dr = kRow[direction], dc = kCol[direction];
    // Cells above or left of the screen cannot be kept: refuse to move there.
    if (w->row1 + dr < 0 || w->col1 + dc < 0) return win_set_error(WERR_COORDS);
    const bool shadow = w->has_shadow;
    const int shadow_attr = w->shadow_attr;
    // The shadow goes first, or its darkened cells would be saved as what lies beneath the new
    // place.
    remove_shadow(*w);
    vid_rect_ptr own = vid_save_rect(w->row1, w->col1, w->row2, w->col2);
    const int nr1 = w->row1 + dr, nc1 = w->col1 + dc, nr2 = w->row2 + dr, nc2 = w->col2 + dc;
    vid_rect_ptr beneath = vid_save_rect(nr1, nc1, nr2, nc2);
    // Where old and new place overlap, the screen still shows the window itself, so the true cells
    // come from the old image. Moving columns 10 to 20 one to the right takes 11 to 20 from that
    // image and only 21 from the screen.
    for (int r = nr1; r <= nr2; ++r)
        for (int c = nc1; c <= nc2; ++c)
            if (w->rect_covers(r, c))
                beneath->cells[static_cast<std::size_t>(r - nr1) * beneath->cols + (c - nc1)] =
                    image_cell(*w, r, c);
    // Gives back the strip the window leaves, column 10 in that move. The record must still hold
    // the old corners here, as image_cell counts from them.
    for (int r = w->row1; r <= w->row2; ++r)
        for (int c = w->col1; c <= w->col2; ++c)
            if (!(r >= nr1 && r <= nr2 && c >= nc1 && c <= nc2))
                vid_write_cell(r, c, image_cell(*w, r, c));
    vid_restore_rect(*own, nr1, nc1, nr2, nc2);
    w->saved_image = std::move(beneath);
    w->row1 = nr1;
    w->col1 = nc1;
    w->row2 = nr2;
    w->col2 = nc2;
    w->cursor_row += dr;
    w->cursor_col += dc;
    if (shadow) draw_shadow(*w, shadow_attr);
    return win_set_error(WERR_NONE);
}

int win_move(int row, int col) {
    win_record* w = win_active();
    if (!w) return win_set_error(WERR_NOACTIVE);
    if (row < 0 || col < 0) return win_set_error(WERR_COORDS);
    const bool shadow = w->has_shadow;
    const int shadow_attr = w->shadow_attr;
    // Taken off once for the whole way, so the single steps do not each draw and remove it.
    remove_shadow(*w);
    int rc = WERR_NONE;
    while (rc == WERR_NONE && w->col1 > col) rc = win_slide(2);
    while (rc == WERR_NONE && w->col1 < col) rc = win_slide(3);
    while (rc == WERR_NONE && w->row1 > row) rc = win_slide(1);
    while (rc == WERR_NONE && w->row1 < row) rc = win_slide(0);
    // Also runs when a step was refused, so the window keeps its shadow wherever it stopped.
    if (shadow) draw_shadow(*w, shadow_attr);
    return win_set_error(rc);
}

namespace {
std::vector<win_resize_follower*>& followers() {
    // Built on first use, so a follower that is itself a static object can register whatever the
    // order of initialisation.
    static std::vector<win_resize_follower*> list;
    return list;
}
}  // namespace

win_resize_follower::win_resize_follower(replace_fn fn) : replace(std::move(fn)) {
    // The list holds the plain address, which the destructor takes out again.
    followers().push_back(this);
}

win_resize_follower::~win_resize_follower() {
    auto& list = followers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void win_follow_resize(bool beneath_redrawn) {
    // A follower may end (and leave the list) while the others run.
    const std::vector<win_resize_follower*> now = followers();
    for (win_resize_follower* f : now) {
        const auto& list = followers();
        // The address is looked up in the live list before it is used, so a follower destroyed by
        // an earlier one is skipped. Followers added during the run are not called this time.
        if (std::find(list.begin(), list.end(), f) == list.end()) continue;
        if (f->replace) f->replace(beneath_redrawn);
    }
}

// A centred rectangle is centred again on the new size; another one keeps its position and moves
// or shrinks only as far as needed. Columns 20 to 59 of 80 become 40 to 79 of 120, while columns 5
// to 30 of 80 become 0 to 19 of 20.
win_rect win_fit_rect(win_rect r, int from_rows, int from_cols, int rows, int cols) {
    // One direction: first..last within 0..limit, on a screen that was from cells.
    auto fit = [](int& first, int& last, int from, int limit) {
        const int n = std::min(last - first + 1, limit + 1);
        // A difference of one still counts as centred, since an odd remainder cannot be split
        // evenly. A rectangle reaching past an edge does not count.
        const int before = first, after = from - 1 - last;
        if (before >= 0 && after >= 0 && std::abs(before - after) <= 1)
            first = (limit + 1 - n) / 2;
        else
            first = std::clamp(first, 0, limit + 1 - n);
        last = first + n - 1;
    };
    // At least one cell each way keeps the upper bound of the clamp from falling below 0.
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    // A rectangle that stayed clear of the last row keeps clear of it, by fitting as if that row
    // did not exist. Rows 2 to 21 of 25 are centred within 24, so on 30 rows they become 4 to 23,
    // centred within 29.
    const bool off_last_row = r.row2 < from_rows - 1 && rows > 2;
    fit(r.row1, r.row2, off_last_row ? from_rows - 1 : from_rows,
        off_last_row ? rows - 2 : rows - 1);
    fit(r.col1, r.col2, from_cols, cols - 1);
    return r;
}
