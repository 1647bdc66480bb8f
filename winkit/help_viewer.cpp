/*
 * Shows pages of a help file in a window and lets the user follow references between topics. The
 * settings, the category stack and the last topic found are globals, while the references of the
 * page on screen sit in a list that is emptied before another page is drawn. The help key runs
 * help_key_handler, which picks a category, looks it up through find_topic and hands the file to
 * help_show. The file position is the link between these steps: the finders and help_page_skip
 * leave it at text to be shown, and help_show reads on from there. Following a reference is
 * another search, by title instead of by number.
 */
#include "winkit/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file.h"
#include "lib/str_util.h"
#include "winkit/key_wait.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

help_definition help_def;
help_index_record help_current_topic;

int help_define(const char* file_name, vkey key, int window_attr, int text_attr, int item_attr,
                int selected_item_attr, help_callback callback) {
    int rc = WERR_NONE;
    if (file_name) {
        // A changed hot key is released first, or the old one would still open help. The same key
        // is simply bound again by the next call.
        if (help_def.defined && help_def.key != 0 && help_def.key != key)
            kbd_set_onkey(help_def.key, nullptr, 0);
        if (kbd_set_onkey(key, help_key_handler, 0) != 0) {
            rc = WERR_ALLOC;
        } else {
            help_def.defined = true;
        }
        help_def.file_name = file_name;
    } else if (!help_def.defined) {
        rc = WERR_NOHELP;
    } else {
        if (help_def.key != 0) kbd_set_onkey(help_def.key, nullptr, 0);
        help_def.defined = false;
        help_def.file_name.clear();
    }
    help_def.key = key;
    help_def.window_attr = window_attr;
    help_def.text_attr = text_attr;
    help_def.item_attr = item_attr;
    help_def.selected_item_attr = selected_item_attr;
    help_def.callback = callback;
    return win_set_error(rc);
}

// The values are just stored: a help window that is already open keeps its place, and the next
// press of the help key uses the new ones.
int help_set_window(int row1, int col1, int row2, int col2, int box_type, int title_flag) {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    help_def.row1 = row1;
    help_def.col1 = col1;
    help_def.row2 = row2;
    help_def.col2 = col2;
    help_def.box_type = box_type;
    help_def.title_flag = title_flag;
    return win_set_error(WERR_NONE);
}

// The category goes both to the global state and to the active window's record. With no active
// window, just the global value changes.
int help_set_category(int category) {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    winsys.help_category = category;
    if (win_record* w = win_active()) w->help_category = category;
    return win_set_error(WERR_NONE);
}

int help_push(int category) {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    // stack_top is the index of the newest entry, -1 when empty. With room for 20 entries, index
    // 19 means full, so the increment below cannot leave the array.
    if (help_def.stack_top >= kHelpStackSize - 1) return win_set_error(WERR_HELPFULL);
    help_def.stack[++help_def.stack_top] = category;
    return win_set_error(WERR_NONE);
}

int help_push_current() {
    return help_push(winsys.help_category);
}

// The new category is set even when the stack is full, and the push error is then the one
// reported. In that case nothing was saved, so a later help_pop_category would fetch an older
// entry.
int help_push_category(int category) {
    int rc = help_push_current();
    int rc2 = help_set_category(category);
    return win_set_error(rc != WERR_NONE ? rc : rc2);
}

int help_pop_category() {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    if (help_def.stack_top < 0) return win_set_error(WERR_HELPEMPTY);
    return help_set_category(help_def.stack[help_def.stack_top--]);
}

int help_current_category() {
    return winsys.help_category;
}

// ---- showing help -------------------------------------------------------------------

namespace {

constexpr vkey kKeyEsc = 0x011B;
constexpr vkey kKeyEnter = 0x1C0D;
constexpr vkey kKeyPgUp = 0x4900;
constexpr vkey kKeyPgDn = 0x5100;
constexpr vkey kKeyHome = 0x4700;
constexpr vkey kKeyEnd = 0x4F00;
constexpr vkey kKeyUp = 0x4800;
constexpr vkey kKeyDown = 0x5000;
constexpr vkey kKeyLeft = 0x4B00;
constexpr vkey kKeyRight = 0x4D00;

// One line of the help file; a longer line continues as the next one.
constexpr int kHelpLineRoom = 80;

// Row and column count from 0 inside the window's border. The text is both what is shown and the
// title searched for when the reference is chosen.
struct help_ref {
    int row = 0, col = 0;
    std::string text;
};

// The cross references of the page on screen.
std::vector<help_ref> page_refs;

// The mark must be given in upper case, since only the line's characters are converted. A line
// shorter than the mark fails at its terminating zero, so nothing is read beyond it.
bool starts_with_nocase(const char* line, const char* mark) {
    for (; *mark; ++line, ++mark)
        if (std::toupper(static_cast<unsigned char>(*line)) != *mark) return false;
    return true;
}

// Reads the next line without trailing blanks and control characters; false at the end.
bool read_line(vfile& file, std::string& out) {
    char buf[kHelpLineRoom];
    if (!file.fgets(buf, sizeof buf)) return false;
    out = buf;
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
    return true;
}

void say(const std::string& text) {
    if (win_record* w = win_active()) w->text_attr = help_def.text_attr;
    win_puts_tty(text);
}

// The result is false in all cases, so a finder can return it directly as its own.
bool help_not_found(const std::string& name) {
    say("\nHelp category not found:  " + name + "\nPress a key to continue.");
    kbd_flush_get_key();
    return false;
}

// Reads index records until pick says yes or the index ends.
template <typename Pick>
bool find_topic(vfile& file, Pick pick) {
    // The file begins with a text line marked "*I"; the binary index records follow it directly,
    // so the line must be read before the loop. On success the file stands at the topic's text and
    // help_current_topic holds its record. On failure the record is unchanged but the file
    // position has moved, so the caller has to seek before reading on.
    std::string line;
    if (file.fseek(0, SEEK_SET) != 0 || !read_line(file, line) ||
        !starts_with_nocase(line.c_str(), "*I"))
        return false;
    const long long size = file.filelength();
    for (;;) {
        help_index_record rec;
        std::uint32_t id = 0, offset = 0;
        file.read32(id);
        if (!file.okay()) return false;
        if (file.fread(rec.name, 1, kHelpTitleSize) != static_cast<std::size_t>(kHelpTitleSize))
            return false;
        // The terminator is forced, so a title has at most 27 characters and a longer reference
        // text can never match one.
        rec.name[kHelpTitleSize - 1] = '\0';
        file.read32(offset);
        if (!file.okay()) return false;
        rec.id = static_cast<std::int32_t>(id);
        rec.offset = static_cast<std::int32_t>(offset);
        // A stored offset of 0xFFFFFFFF becomes -1 through the cast and ends the index. It is
        // tested before pick, so the end record cannot be taken for a topic.
        if (rec.offset == -1) return false;
        if (!pick(rec)) continue;
        // An offset outside the file is a damaged index, not a topic.
        if (rec.offset < 0 || rec.offset > size) return false;
        if (file.fseek(rec.offset, SEEK_SET) != 0) return false;
        help_current_topic = rec;
        return true;
    }
}

// Called after the page's lines are written, because whether more pages follow is known only once
// the closing mark has been read. A window without a border gets no frame, title or key hints.
void draw_frame(int page, bool more_pages) {
    win_record* w = win_active();
    if (!w || !w->border) return;
    const int attr = help_def.window_attr;
    vid_draw_box(w->row1, w->col1, w->row2, w->col2, w->box_type, attr, -1);
    const int width = w->col2 - w->col1 + 1;
    std::string name = std::string(" ") + help_current_topic.name + " ";
    if (static_cast<int>(name.size()) > width - 2)
        name.resize(static_cast<std::size_t>(std::max(0, width - 2)));
    win_border_text(name, false, 1, attr);
    const std::string_view help_text = " Help ";
    // The label ends just before the right corner: columns 8 to 71 give a width of 64, so the six
    // characters start at 64 - 1 - 6 = 57 and end at 62.
    win_border_text(help_text, false, width - 1 - static_cast<int>(help_text.size()), attr);
    std::string_view pages;
    if (page > 0 && more_pages)
        pages = " PgUp/PgDn ";
    else if (page > 0)
        pages = " PgUp ";
    else if (more_pages)
        pages = " PgDn ";
    if (!pages.empty())
        win_border_text(pages, true, width - 1 - static_cast<int>(pages.size()), attr);
    win_border_text(" ESC ", true, 1, attr);
}

// Writes a help line at row; text between single carets becomes a reference.
void write_line(const std::string& line, int row) {
    // For "See ^Index^ now", "See " is printed at column 0, the first caret records column 4,
    // "Index" is printed there, and the second caret stores the reference {row, 4, "Index"}. The
    // rest follows at column 9. The column counts printed characters, not positions in the line,
    // because the carets are not shown.
    int col = 0;
    std::string piece;
    bool in_ref = false;
    int ref_col = 0;
    std::string ref_text;
    auto flush = [&]() {
        if (piece.empty()) return;
        win_print(row, col, help_def.text_attr, piece);
        col += static_cast<int>(piece.size());
        if (in_ref) ref_text += piece;
        piece.clear();
    };
    auto close_ref = [&]() {
        // A page keeps at most 30 references; more are shown as plain text.
        if (!ref_text.empty() && static_cast<int>(page_refs.size()) < kHelpMaxRefs)
            page_refs.push_back({row, ref_col, ref_text});
        ref_text.clear();
        in_ref = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '^') {
            piece += line[i];
            continue;
        }
        // A doubled caret stands for one printed caret, inside a reference too. It has to be
        // tested before the single caret, or it would open and close an empty reference.
        if (i + 1 < line.size() && line[i + 1] == '^') {
            piece += '^';
            ++i;
            continue;
        }
        // The pending text must be written before the state changes: flush adds it to the
        // reference only while in_ref is set, and it moves col to where a new reference starts.
        flush();
        if (in_ref) {
            close_ref();
        } else {
            in_ref = true;
            ref_col = col;
        }
    }
    flush();
    if (in_ref) close_ref();  // a reference left open ends with its line
}

void draw_ref(std::size_t i, bool selected) {
    const help_ref& r = page_refs[i];
    win_print(r.row, r.col, selected ? help_def.selected_item_attr : help_def.item_attr, r.text);
}

// The nearest reference on another row in direction dir (wrapping), by the
// distance of the centres on that row.
std::size_t ref_vertical(std::size_t cur, int dir) {
    const help_ref& c = page_refs[cur];
    // Twice the centre, which avoids halves. From column 10, length 4 (24), a reference at column
    // 8, length 6 (22) is 2 away and one at column 14, length 2 (30) is 6 away, so the first is
    // chosen.
    const int centre = c.col * 2 + static_cast<int>(c.text.size());
    auto search = [&](int from_row) -> long {
        long best = -1;
        int best_row = 0, best_dist = 0;
        for (std::size_t i = 0; i < page_refs.size(); ++i) {
            const help_ref& r = page_refs[i];
            if (dir > 0 ? r.row <= from_row : r.row >= from_row) continue;
            const int dist = std::abs(r.col * 2 + static_cast<int>(r.text.size()) - centre);
            const bool nearer_row = dir > 0 ? r.row < best_row : r.row > best_row;
            if (best < 0 || nearer_row || (r.row == best_row && dist < best_dist)) {
                best = static_cast<long>(i);
                best_row = r.row;
                best_dist = dist;
            }
        }
        return best;
    };
    long found = search(c.row);
    // Nothing lies further in that direction, so the search starts again from beyond the opposite
    // edge: downwards it finds the top row, upwards the bottom one. When the page has a single row
    // of references, this finds the current one again at distance 0.
    if (found < 0) found = search(dir > 0 ? -1 : 0x7FFF);
    return found < 0 ? cur : static_cast<std::size_t>(found);
}

// The references of the page as a selection over the help window. Returns the
// index chosen with Enter or a hot key, or -1 with the key that ended it in key.
int run_refs(vkey& key) {
    // Needs at least one reference on the page, which help_show checks. The order by row and
    // column serves Home, End, Left and Right; cur itself stays an index into page_refs.
    std::vector<std::size_t> order(page_refs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        return page_refs[a].row != page_refs[b].row ? page_refs[a].row < page_refs[b].row
                                                    : page_refs[a].col < page_refs[b].col;
    });
    for (std::size_t i = 0; i < page_refs.size(); ++i) draw_ref(i, false);
    std::size_t cur = 0;
    draw_ref(cur, true);
    auto move_to = [&](std::size_t next) {
        draw_ref(cur, false);
        cur = next;
        draw_ref(cur, true);
    };
    auto pos_in_order = [&]() {
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), cur) - order.begin());
    };
    for (;;) {
        if (win_record* w = win_active())
            vid_set_cursor(w->row1 + w->border + page_refs[cur].row,
                           w->col1 + w->border + page_refs[cur].col);
        const vkey k = kbd_get_key(0);
        switch (k) {
            case kKeyEnter:
                return static_cast<int>(cur);
            case kKeyHome:
                move_to(order.front());
                continue;
            case kKeyEnd:
                move_to(order.back());
                continue;
            case kKeyLeft:
                // Adding size - 1 steps back without going below zero in unsigned arithmetic: with
                // three references, position 0 gives (0 + 2) % 3 = 2, the last one.
                move_to(order[(pos_in_order() + order.size() - 1) % order.size()]);
                continue;
            case kKeyRight:
                move_to(order[(pos_in_order() + 1) % order.size()]);
                continue;
            case kKeyUp:
                move_to(ref_vertical(cur, -1));
                continue;
            case kKeyDown:
                move_to(ref_vertical(cur, 1));
                continue;
            default:
                break;
        }
        // The low byte is the typed character. It is 0 for keys such as PgDn (0x5100), which
        // therefore skip the letter search and end the selection. Esc has a nonzero low byte and
        // must be excluded by name.
        const unsigned char ch = static_cast<unsigned char>(k & 0xFF);
        if (ch != 0 && k != kKeyEsc && k != kKeyEmptyRecord) {
            // The next reference after the current one whose first letter is the key's.
            for (std::size_t step = 1; step <= page_refs.size(); ++step) {
                const std::size_t i = (cur + step) % page_refs.size();
                if (std::toupper(static_cast<unsigned char>(page_refs[i].text[0])) ==
                    std::toupper(ch)) {
                    move_to(i);
                    return static_cast<int>(i);
                }
            }
            // A character that starts no reference is ignored and does not end help.
            continue;
        }
        draw_ref(cur, false);
        key = k;
        return -1;
    }
}

}  // namespace

bool help_find_topic_by_id(vfile& file, int category) {
    if (find_topic(file, [category](const help_index_record& r) { return r.id == category; }))
        return true;
    return help_not_found(std::to_string(category));
}

bool help_find_topic_by_name(vfile& file, const char* name) {
    const std::string_view want = name ? name : "";
    if (find_topic(file, [want](const help_index_record& r) { return equal_nocase(r.name, want); }))
        return true;
    return help_not_found(std::string(want));
}

// Counts the "*P" lines passed and remembers where the page after the latest one begins. A topic
// with one such line has pages 0 and 1; asked for page 5, the function meets the end, seeks back
// to the start of page 1 and returns 1.
int help_page_skip(vfile& file, long long topic_start, int n) {
    file.fseek(topic_start, SEEK_SET);
    if (n <= 0) return 0;
    int page = 0;
    long long page_start = topic_start;
    std::string line;
    for (;;) {
        if (!read_line(file, line) || starts_with_nocase(line.c_str(), "*E")) {
            file.fseek(page_start, SEEK_SET);
            return page;
        }
        if (starts_with_nocase(line.c_str(), "*P")) {
            ++page;
            page_start = file.ftell();
            if (page >= n) return page;
        }
    }
}

// The file must stand at the topic's text on entry; that position is kept as the base for paging.
// The outer loop writes lines until a page or topic mark or the end of the file, then draws the
// frame and waits for a key. Paging and following a reference reposition the file, clear the
// window and return to reading lines.
void help_show(vfile& file) {
    long long topic_start = file.ftell();
    int page = 0, row = 0;
    if (win_record* w = win_active()) w->text_attr = help_def.text_attr;
    page_refs.clear();
    std::string line;
    for (;;) {
        // A failed read leaves the previous text in line, so the marks count only together with
        // got.
        const bool got = read_line(file, line);
        const bool page_end = starts_with_nocase(line.c_str(), "*P");
        if (got && !page_end && !starts_with_nocase(line.c_str(), "*E")) {
            write_line(line, row);
            ++row;
            continue;
        }
        // A file that ends inside a topic ends its last page.
        const bool more_pages = got && page_end;
        draw_frame(page, more_pages);
        vkey key = 0;
        if (!page_refs.empty()) {
            const int chosen = run_refs(key);
            if (chosen >= 0) {
                const std::string name = page_refs[static_cast<std::size_t>(chosen)].text;
                // A "not found" message goes below the page rather than over it.
                if (win_record* w = win_active())
                    win_goto(std::min(row, std::max(0, w->interior_rows() - 1)), 0);
                // The search moves the file to the index and beyond. If the title is missing, the
                // position is put back to the current topic, which is then shown from its first
                // page.
                if (help_find_topic_by_name(file, name.c_str()))
                    topic_start = file.ftell();
                else
                    file.fseek(topic_start, SEEK_SET);
                win_clear(help_def.text_attr);
                page = row = 0;
                page_refs.clear();
                continue;
            }
            page_refs.clear();
        }
        for (;;) {
            // A key that ended the reference selection is handled here first; a new one is read
            // only when there is none.
            if (key == 0) key = kbd_get_key(0);
            if (key == kKeyEsc || key == kKeyEmptyRecord) {
                kbd_clear_stuffed();
                return;
            }
            if (key == kKeyPgUp || key == kKeyPgDn) {
                // May be -1 or past the last page. help_page_skip limits both and returns the page
                // really reached, which becomes the new page number.
                const int want = key == kKeyPgUp ? page - 1 : page + 1;
                // The same page is read again when it does not change, so that its
                // references stay selectable.
                page = help_page_skip(file, topic_start, want);
                win_clear(help_def.text_attr);
                row = 0;
                kbd_clear_stuffed();
                break;
            }
            if (key == 0) continue;
            // A key with no meaning here closes help and is handed back to the keyboard. Clearing
            // has to come first, or it would discard the key just put back.
            kbd_clear_stuffed();
            kbd_stuff_key(key);
            return;
        }
    }
}

// The hot-key list is swapped for an empty one while help is open, so the help key cannot start a
// second help window inside the first. Each way out must call finish exactly once: it gives the
// saved list back by moving it, and restores the cursor and the category.
void help_key_handler() {
    const int saved_category = winsys.help_category;
    kbd_onkey_list old_list = kbd_swap_onkey_list({});
    const bool was_hidden = vid_cursor_hidden();
    vid_hide_cursor();
    auto finish = [&]() {
        if (!was_hidden) vid_show_cursor();
        kbd_swap_onkey_list(std::move(old_list));
        winsys.help_category = saved_category;
    };
    // A result of 0 means no window was opened, so this path restores the state but closes
    // nothing.
    if (win_open(help_def.row1, help_def.col1, help_def.row2, help_def.col2, help_def.box_type,
                 help_def.window_attr, help_def.window_attr) == 0) {
        finish();
        return;
    }
    if (help_def.title_flag) win_title("[ Help ]", 2, help_def.window_attr);
    if (help_def.callback) help_def.callback();

    // The category is the one saved on entry, so a change made by the callback has no effect on
    // the topic shown.
    int category = saved_category;
    // Without a current category, the newest nonzero entry on the stack is used, and the stack
    // itself is left alone. With 5 and then 0 pushed, the 0 is passed over and topic 5 is shown.
    for (int i = help_def.stack_top; category == 0 && i >= 0; --i) category = help_def.stack[i];
    if (category == 0) {
        say("\nNo help category defined.\nPress a key to continue.");
        kbd_flush_get_key();
    } else {
        vfile file(help_def.file_name, "rb", VSH_DENYNO);
        if (!file.isopen()) {
            say("\nHelp file not found:  " + help_def.file_name + "\nPress a key to continue.");
            kbd_flush_get_key();
        } else {
            // The finder leaves the file at the topic's text, where help_show begins. If it fails,
            // it has already shown its message and waited for a key.
            if (help_find_topic_by_id(file, category)) help_show(file);
            file.fclose();
        }
    }
    win_close();
    finish();
}
