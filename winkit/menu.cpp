#include "winkit/menu.h"

#include <algorithm>
#include <cstdlib>

#include "lib/str_util.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/window_out.h"

int menu_result_tag = -1;

namespace {

constexpr vkey kEsc = 0x011B, kEnter = 0x1C0D, kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800,
               kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00, kPgUp = 0x4900, kPgDn = 0x5100;

// Top-level menus, the newest first.
std::vector<std::unique_ptr<menu_record>> g_roots;
menu_record* g_current = nullptr;
menu_record* g_defining = nullptr;
int g_run_depth = 0;
menu_item* g_set_current_request = nullptr;

int set_error(int code) {
    return win_set_error(code);
}

int upper(unsigned char c) {
    return nat_toupper(c);
}

bool selectable(const menu_item& it) {
    return !(it.flags & MI_DISABLED);
}

menu_record* root_of(menu_record* m) {
    while (m && m->parent) m = m->parent;
    return m;
}

// --- global hot keys, reached through the keyboard -----------------------------

const menu_item* find_global(const menu_record& m, vkey key) {
    for (const auto& it : m.items) {
        if (it->global_hotkey == key) return it.get();
        if (it->sub_menu)
            if (const menu_item* hit = find_global(*it->sub_menu, key)) return hit;
    }
    return nullptr;
}

kbd_action hook_find_hotkey(vkey key) {
    if (key == 0) return {};
    for (const auto& r : g_roots)
        if (const menu_item* it = find_global(*r, key)) return it->action;
    return {};
}

void* hook_get_current() {
    return g_current;
}
void hook_set_current(void* m) {
    g_current = static_cast<menu_record*>(m);
}

// Installed at every definition, so a keyboard reset in between cannot lose them.
void install_hooks() {
    kbd_menu.find_hotkey = hook_find_hotkey;
    kbd_menu.get_current_menu = hook_get_current;
    kbd_menu.set_current_menu = hook_set_current;
}

// --- the help category around an item's action -----------------------------

struct help_scope {
    int saved = winsys.help_category;
    ~help_scope() { winsys.help_category = saved; }
};

// --- drawing -------------------------------------------------------------------

enum class draw_mode { normal, selected };

void draw_item(const menu_record& m, const menu_item& it, draw_mode mode) {
    const win_record* w = win_active();
    if (!w || it.row < 0 || it.col < 0 || it.row >= w->interior_rows()) return;
    const int len = static_cast<int>(it.text.size());
    const int width = m.item_width > 0 ? m.item_width : len + m.text_offset;
    const int room = std::min(width, w->interior_cols() - it.col);
    if (room <= 0) return;
    std::vector<vcell> cells(static_cast<std::size_t>(room));
    bool hot_done = false;
    for (int i = 0; i < room; ++i) {
        const int k = i - m.text_offset;
        const unsigned char ch = (k >= 0 && k < len) ? static_cast<unsigned char>(it.text[k]) : ' ';
        int attr = m.normal_attr;
        if (mode == draw_mode::selected) {
            attr = m.selected_attr;
        } else if (!selectable(it)) {
            attr = m.disabled_attr;
        } else if (!hot_done && k >= 0 && k < len && it.hotkey_char != 0 && ch == it.hotkey_char) {
            attr = m.hotkey_attr;
            hot_done = true;
        }
        cells[static_cast<std::size_t>(i)] = make_vcell(ch, attr);
    }
    win_write_cells(it.row, it.col, cells);
}

void select_item(menu_record& m, menu_item* it) {
    m.current_item = it;
    if (it->help_category > 0) help_set_category(it->help_category);
    draw_item(m, *it, draw_mode::selected);
}

void move_to(menu_record& m, menu_item* it) {
    if (!it) return;
    if (m.current_item && m.current_item != it) draw_item(m, *m.current_item, draw_mode::normal);
    select_item(m, it);
}

// --- moves ---------------------------------------------------------------------

enum class dir { first, last, next, prev, down, up };

int reading_key(const menu_record& m, const menu_item& it) {
    return it.row * (m.col2 - m.col1 + 1) + it.col;
}

menu_item* raw_first(const menu_record& m, bool last) {
    menu_item* best = nullptr;
    for (const auto& p : m.items) {
        menu_item* it = p.get();
        if (!best) {
            best = it;
            continue;
        }
        const bool better =
            last ? (it->row > best->row || (it->row == best->row && it->col > best->col))
                 : (it->row < best->row || (it->row == best->row && it->col < best->col));
        if (better) best = it;
    }
    return best;
}

menu_item* raw_step(const menu_record& m, const menu_item* from, dir d) {
    switch (d) {
        case dir::first:
            return raw_first(m, false);
        case dir::last:
            return raw_first(m, true);
        case dir::next:
        case dir::prev: {
            const int k = reading_key(m, *from);
            menu_item* best = nullptr;
            for (const auto& p : m.items) {
                const int pk = reading_key(m, *p);
                if (d == dir::next && pk > k && (!best || pk < reading_key(m, *best)))
                    best = p.get();
                if (d == dir::prev && pk < k && (!best || pk > reading_key(m, *best)))
                    best = p.get();
            }
            if (!best) best = raw_first(m, d == dir::prev);
            return best;
        }
        case dir::down:
        case dir::up: {
            const bool down = d == dir::down;
            const int centre = from->col + static_cast<int>(from->text.size()) / 2;
            for (int pass = 0; pass < 2; ++pass) {
                const int from_row = pass == 0 ? from->row : (down ? -1 : 255);
                int row = -1;
                for (const auto& p : m.items) {
                    const bool beyond = down ? p->row > from_row : p->row < from_row;
                    if (beyond && (row == -1 || (down ? p->row < row : p->row > row))) row = p->row;
                }
                if (row == -1) continue;
                menu_item* best = nullptr;
                int best_dist = 0;
                for (const auto& p : m.items) {
                    if (p->row != row) continue;
                    const int dist =
                        std::abs(p->col + static_cast<int>(p->text.size()) / 2 - centre);
                    if (!best || dist < best_dist) {
                        best = p.get();
                        best_dist = dist;
                    }
                }
                return best;
            }
            return nullptr;
        }
    }
    return nullptr;
}

// A move that passes over disabled items by moving on in the same direction.
menu_item* step(const menu_record& m, const menu_item* from, dir d) {
    menu_item* it = raw_step(m, from, d);
    dir onward = d == dir::first ? dir::next : d == dir::last ? dir::prev : d;
    for (std::size_t n = 0; it && !selectable(*it) && n < m.items.size(); ++n)
        it = raw_step(m, it, onward);
    return it && selectable(*it) ? it : nullptr;
}

// --- closing -------------------------------------------------------------------

void free_tree(menu_record* top) {
    auto pos = std::find_if(g_roots.begin(), g_roots.end(),
                            [top](const auto& p) { return p.get() == top; });
    if (pos == g_roots.end()) return;
    const bool was_current = root_of(g_current) == top;
    g_roots.erase(pos);
    if (was_current || !g_current) g_current = g_roots.empty() ? nullptr : g_roots.front().get();
}

void close_window(menu_record& m, int previous) {
    if (m.uses_existing_window || m.window_handle == 0) return;
    if (win_active_handle() != m.window_handle) win_activate(m.window_handle);
    if (win_active_handle() == m.window_handle) win_close();
    m.window_handle = 0;
    if (previous != 0 && win_find(previous) && win_active_handle() != previous)
        win_activate(previous);
}

// Closes the level; a top-level menu frees its whole tree (m is gone afterwards).
void close_level(menu_record& m, int previous) {
    close_window(m, previous);
    if (!m.parent) free_tree(&m);
}

void run_action(menu_record& m, const menu_item& it) {
    menu_action action = it.action;  // the action may end the tree it came from
    menu_record* saved_level = g_current;
    help_scope help;
    const int active = win_active_handle();
    action();
    if (active != 0 && win_find(active)) win_activate(active);
    g_current = saved_level;
}

struct depth_guard {
    depth_guard() { ++g_run_depth; }
    ~depth_guard() { --g_run_depth; }
};

}  // namespace

// --- definition --------------------------------------------------------------------

int menu_begin(int row1, int col1, int row2, int col2, int box_type, int border_attr,
               int window_attr, int flags) {
    install_hooks();
    if (winsys.menu_nesting2 < winsys.menu_nesting) return set_error(WERR_MENULEVEL);
    if (winsys.menu_nesting >= kMenuMaxLevels) return set_error(WERR_MENULEVEL);
    auto level = std::make_unique<menu_record>();
    level->row1 = row1;
    level->col1 = col1;
    level->row2 = row2;
    level->col2 = col2;
    level->box_type = box_type;
    level->border_attr = border_attr;
    level->window_attr = window_attr;
    level->normal_attr = window_attr;
    level->flags = flags;
    menu_record* made = level.get();
    if (winsys.menu_nesting == 0) {
        g_roots.insert(g_roots.begin(), std::move(level));
        g_current = made;
    } else {
        if (!g_defining || g_defining->items.empty()) return set_error(WERR_MENULEVEL);
        menu_item& under = *g_defining->items.back();
        if (under.sub_menu) return set_error(WERR_MENULEVEL);
        level->parent = g_defining;
        if (flags & ML_PULLDOWN) under.flags |= MI_OPENS;
        under.flags &= ~MI_RETURN;
        under.sub_menu = std::move(level);
    }
    g_defining = made;
    ++winsys.menu_nesting;
    return set_error(WERR_NONE);
}

int menu_begin_in_window() {
    const win_record* w = win_active();
    if (!w) return set_error(WERR_NOACTIVE);
    const int rc = menu_begin(w->row1, w->col1, w->row2, w->col2, w->box_type, w->border_attr,
                              w->window_attr, ML_LIST);
    if (rc == WERR_NONE) g_defining->uses_existing_window = true;
    return rc;
}

int menu_add_item(int row, int col, std::string_view text, unsigned char hotkey_char, int tag,
                  int flags, menu_action action, vkey global_hotkey, int help_category) {
    if (winsys.menu_nesting == 0 || !g_defining) return set_error(WERR_ITEMOUTSIDE);
    menu_record& m = *g_defining;
    auto it = std::make_unique<menu_item>();
    it->text = std::string(text);
    it->hotkey_char = hotkey_char;
    it->tag = tag;
    it->flags = flags;
    it->action = std::move(action);
    it->global_hotkey = global_hotkey;
    it->help_category = help_category;
    it->row = row;
    it->col = col;
    m.items.push_back(std::move(it));
    ++m.item_count;
    winsys.menu_nesting2 = winsys.menu_nesting;

    // The window grows to hold the item (its column included, so later bar items
    // are not cut off) and the title.
    const int l = m.box_type == 5 ? 0 : 1;
    const int need_w =
        std::max(col + static_cast<int>(text.size()), static_cast<int>(m.title.size()));
    const int have_w = m.col2 - m.col1 + 1 - 2 * l;
    if (have_w < need_w) m.col2 += need_w - have_w;
    int need_h = row + 1;
    if (m.flags & ML_LIST) need_h = std::max(need_h, m.item_count);
    const int have_h = m.row2 - m.row1 + 1 - 2 * l;
    if (have_h < need_h) m.row2 += need_h - have_h;
    return set_error(WERR_NONE);
}

int menu_end(int initial_tag, int flags, int item_width, int text_offset, int normal_attr,
             int hotkey_attr, int disabled_attr, int selected_attr) {
    if (winsys.menu_nesting == 0 || !g_defining || winsys.menu_nesting2 < winsys.menu_nesting ||
        g_defining->items.empty())
        return set_error(WERR_MENULEVEL);
    menu_record& m = *g_defining;
    const bool found = std::any_of(m.items.begin(), m.items.end(),
                                   [&](const auto& it) { return it->tag == initial_tag; });
    if (!found) return set_error(WERR_NOTAG);
    const int l = m.box_type == 5 ? 0 : 1;
    const int interior = m.col2 - m.col1 + 1 - 2 * l;
    m.initial_tag = initial_tag;
    m.flags = flags;
    m.item_width = std::min(item_width, std::max(interior, 0));
    m.text_offset = std::max(text_offset, 0);
    m.normal_attr = normal_attr;
    m.hotkey_attr = hotkey_attr;
    m.disabled_attr = disabled_attr;
    m.selected_attr = selected_attr;
    --winsys.menu_nesting;
    --winsys.menu_nesting2;
    g_defining = m.parent;
    return set_error(WERR_NONE);
}

menu_record* menu_defining() {
    return winsys.menu_nesting > 0 ? g_defining : nullptr;
}
menu_record* menu_current() {
    return g_current;
}

void menu_free_all() {
    g_roots.clear();
    g_current = nullptr;
    g_defining = nullptr;
    g_set_current_request = nullptr;
    winsys.menu_nesting = 0;
    winsys.menu_nesting2 = 0;
}

namespace {

menu_item* find_in(const menu_record& m, int tag) {
    for (const auto& it : m.items) {
        if (it->tag == tag) return it.get();
        if (it->sub_menu)
            if (menu_item* hit = find_in(*it->sub_menu, tag)) return hit;
    }
    return nullptr;
}

}  // namespace

menu_item* menu_find_item(int tag) {
    menu_record* top = root_of(g_current);
    if (!top) {
        set_error(WERR_NOMENU);
        return nullptr;
    }
    menu_item* it = find_in(*top, tag);
    set_error(it ? WERR_NONE : WERR_NOTFOUND);
    return it;
}

int menu_set_current(int tag) {
    if (!g_current) return set_error(WERR_NOMENU);
    for (const auto& it : g_current->items)
        if (it->tag == tag) {
            g_set_current_request = it.get();
            return set_error(WERR_NONE);
        }
    return set_error(WERR_NOTFOUND);
}

// --- running -----------------------------------------------------------------------

int menu_run() {
    if (!g_current) {
        set_error(WERR_NOMENU);
        return -1;
    }
    if (winsys.menu_nesting != 0 || winsys.menu_nesting2 != 0) {
        set_error(WERR_MENUOPEN);
        return -1;
    }
    if (g_run_depth == 0) menu_result_tag = -1;
    depth_guard depth;
    menu_record& m = *g_current;
    const int previous = win_active_handle();

    if (!m.uses_existing_window) {
        const int h =
            win_open(m.row1, m.col1, m.row2, m.col2, m.box_type, m.border_attr, m.window_attr);
        if (h == 0) {
            const int err = winsys.last_error;
            if (!m.parent) free_tree(&m);
            set_error(err);
            return -1;
        }
        m.window_handle = h;
        if (m.shadow_attr != -1) win_shadow_on(m.shadow_attr);
        if (!m.title.empty()) win_title(m.title, m.title_position, m.title_attr);
    }
    for (const auto& it : m.items) draw_item(m, *it, draw_mode::normal);
    if (std::none_of(m.items.begin(), m.items.end(),
                     [](const auto& it) { return selectable(*it); })) {
        close_level(m, previous);
        set_error(WERR_NOSELECTABLE);
        return -1;
    }

    menu_item* initial = nullptr;
    if ((m.flags & ML_REMEMBER) && m.current_item && selectable(*m.current_item))
        initial = m.current_item;
    if (!initial)
        for (const auto& it : m.items)
            if (it->tag == m.initial_tag && selectable(*it)) {
                initial = it.get();
                break;
            }
    if (!initial) initial = step(m, nullptr, dir::first);
    m.current_item = nullptr;
    select_item(m, initial);

    // A change of the screen's size puts the level's window back inside the screen.
    const int from_rows = platform::screen_rows(), from_cols = platform::screen_cols();
    win_resize_follower follow([&m, from_rows, from_cols](bool beneath_redrawn) {
        if (m.uses_existing_window || m.window_handle == 0 || !win_find(m.window_handle)) return;
        const win_rect r = win_fit_rect({m.row1, m.col1, m.row2, m.col2}, from_rows, from_cols,
                                        platform::screen_rows(), platform::screen_cols());
        m.window_handle = win_replace(m.window_handle, r, beneath_redrawn);
        if (m.window_handle == 0) return;
        for (const auto& it : m.items)
            draw_item(m, *it, it.get() == m.current_item ? draw_mode::selected : draw_mode::normal);
    });

    bool opening = false;
    menu_item* pending = nullptr;  // an item to choose without reading a key
    for (;;) {
        menu_item* chosen = pending;
        pending = nullptr;
        if (!chosen) {
            const vkey key = kbd_get_key(0);
            menu_item* cur = m.current_item;
            const unsigned char ch = static_cast<unsigned char>(key & 0xFF);
            if (key == kEsc) {
                if (!winsys.esc_leaves_menu && !m.parent) continue;
                draw_item(m, *cur, draw_mode::normal);
                close_level(m, previous);
                set_error(WERR_ESCAPE);
                return -1;
            } else if (key == kEnter) {
                chosen = cur;
            } else if (key == kHome) {
                move_to(m, step(m, cur, dir::first));
            } else if (key == kEnd) {
                move_to(m, step(m, cur, dir::last));
            } else if (key == kUp) {
                if (m.flags & (ML_LIST | ML_PULLDOWN)) move_to(m, step(m, cur, dir::up));
            } else if (key == kDown) {
                if (cur->flags & MI_OPENS)
                    chosen = cur;
                else if (m.flags & (ML_LIST | ML_PULLDOWN))
                    move_to(m, step(m, cur, dir::down));
            } else if (key == kLeft || key == kRight) {
                if (m.flags & ML_PULLDOWN) {
                    draw_item(m, *cur, draw_mode::normal);
                    close_level(m, previous);
                    set_error(WERR_NONE);
                    return key == kLeft ? MENU_LEFT : MENU_RIGHT;
                }
                if (m.flags & ML_BAR) {
                    menu_item* to = step(m, cur, key == kLeft ? dir::prev : dir::next);
                    move_to(m, to);
                    if (opening && to && to->sub_menu) chosen = to;
                }
            } else if (ch != 0) {
                menu_item* hit = nullptr;
                auto pos = std::find_if(m.items.begin(), m.items.end(),
                                        [cur](const auto& p) { return p.get() == cur; });
                const std::size_t start = pos == m.items.end() ? 0 : pos - m.items.begin();
                const std::size_t n = m.items.size();
                for (std::size_t k = 1; k <= n && !hit; ++k) {
                    menu_item* it = m.items[(start + k) % n].get();
                    if (selectable(*it) && it->hotkey_char != 0 &&
                        upper(it->hotkey_char) == upper(ch))
                        hit = it;
                }
                if (hit) {
                    move_to(m, hit);
                    if (!(m.flags & ML_HOTSELECT)) chosen = hit;
                }
            } else if (m.uses_existing_window) {
                // Over the help text: paging keys and other keys end the reference choice.
                if (key != kPgUp && key != kPgDn) kbd_stuff_key(key);
                draw_item(m, *cur, draw_mode::normal);
                close_level(m, previous);
                set_error(WERR_ESCAPE);
                return -1;
            }
        }
        if (!chosen) continue;

        // Choosing an item.
        menu_item& it = *chosen;
        if (it.flags & MI_OPENS) opening = true;
        move_to(m, &it);
        int sub_result = 0;
        const bool has_sub = static_cast<bool>(it.sub_menu);
        if (has_sub) {
            g_current = it.sub_menu.get();
            const bool pushed = help_push_current() == WERR_NONE;
            sub_result = menu_run();
            const int err = winsys.last_error;
            if (pushed) help_pop_category();
            g_current = &m;
            if (sub_result == -1 && err != WERR_NONE) {
                if (err != WERR_ESCAPE) {
                    close_level(m, previous);
                    set_error(err);
                    return -1;
                }
                // Esc in the sub-menu: this level goes on, whatever the item's flags.
                opening = false;
                continue;
            }
        }
        const int tag = it.tag;
        const int flags = it.flags;
        const bool has_action = static_cast<bool>(it.action);
        if ((flags & MI_CLOSEFIRST) && !m.uses_existing_window) close_window(m, previous);
        m.initial_tag = -1;
        g_set_current_request = nullptr;
        if (has_action) run_action(m, it);
        if (flags & MI_CLOSEFIRST) {
            menu_result_tag = tag;
            close_level(m, previous);
            set_error(WERR_NONE);
            return tag;
        }
        if (menu_item* req = g_set_current_request) {
            g_set_current_request = nullptr;
            if (selectable(*req)) {
                move_to(m, req);
                continue;
            }
        }
        if ((flags & MI_OPENS) && (sub_result == MENU_LEFT || sub_result == MENU_RIGHT)) {
            menu_item* to = step(m, &it, sub_result == MENU_LEFT ? dir::prev : dir::next);
            move_to(m, to);
            if (to && (to->flags & MI_OPENS)) pending = to;
            continue;
        }
        opening = false;
        if (sub_result == MENU_ENDTREE || (flags & MI_ENDTREE)) {
            if ((flags & MI_ENDTREE) && menu_result_tag == -1) menu_result_tag = tag;
            close_level(m, previous);
            set_error(WERR_NONE);
            return MENU_ENDTREE;
        }
        if ((!has_sub && !has_action) || (flags & MI_RETURN)) {
            menu_result_tag = tag;
            close_level(m, previous);
            set_error(WERR_NONE);
            return tag;
        }
    }
}

// --- the builder ---------------------------------------------------------------------

vmenu::vmenu() = default;

void vmenu::set_border(int box_type, int border_attr) {
    box_type_ = box_type;
    border_attr_ = border_attr;
}

void vmenu::set_colors(int window, int hotkey, int disabled, int selected, int shadow) {
    colors_[0] = window;
    colors_[1] = hotkey;
    colors_[2] = disabled;
    colors_[3] = selected;
    colors_[4] = shadow;
}

void vmenu::set_title(const char* text, int attr, int position) {
    set_title_text(text);
    title_attr_ = attr;
    title_position_ = position;
}

void vmenu::set_title_text(const char* text) {
    has_title_ = text != nullptr;
    title_ = text ? text : "";
}

void vmenu::set_position(int row, int col, int width, int height) {
    row_ = row;
    col_ = col;
    width_ = width;
    height_ = height;
}

void vmenu::set_help(int category) {
    help_category_ = category;
}
void vmenu::set_item_flags(int flags) {
    item_flags_ = flags;
}

void vmenu::set_selected(int tag) {
    if (level_ >= 0) levels_[level_].initial_tag = tag;
}

int vmenu::begin(int flags) {
    if (level_ + 1 >= kMaxLevels) return last_error_ = set_error(WERR_MENULEVEL);
    const level_state* parent = level_ >= 0 ? &levels_[level_] : nullptr;
    level_state next;
    next.initial_tag = -1;
    next.flags = flags | ML_REMEMBER;
    if (row_ >= 0)
        next.row = row_;
    else if (parent)
        next.row = (parent->flags & ML_BAR) ? parent->row + 1 : parent->row + parent->next_row;
    if (col_ >= 0)
        next.col = col_;
    else if (parent)
        next.col = (parent->flags & ML_BAR) ? parent->col : parent->col + 1;
    last_error_ = menu_begin(next.row, next.col, next.row + height_ - 1, next.col + width_ - 1,
                             box_type_, border_attr_, colors_[0], next.flags);
    if (last_error_ != WERR_NONE) return last_error_;
    if (menu_record* m = menu_defining()) {
        if (has_title_) {
            m->title = title_;
            m->title_position = title_position_;
            m->title_attr = title_attr_;
        }
        m->shadow_attr = colors_[4];
    }
    levels_[++level_] = std::move(next);
    width_ = height_ = 0;
    row_ = col_ = -1;
    return last_error_;
}

int vmenu::end() {
    if (level_ < 0) return last_error_ = set_error(WERR_MENULEVEL);
    level_state& lv = levels_[level_];
    last_error_ = menu_end(lv.initial_tag, lv.flags, (lv.flags & ML_LIST) ? 255 : 0, 0, colors_[0],
                           colors_[1], colors_[2], colors_[3]);
    if (last_error_ != WERR_NONE) return last_error_;
    --level_;
    if (level_ >= 0 && (levels_[level_].flags & ML_BAR))
        levels_[level_].col += levels_[level_].last_item_len;
    has_title_ = false;
    title_.clear();
    return last_error_;
}

int vmenu::add_item(int tag, std::string_view text) {
    return add_item_full(tag, text, item_flags_, {}, 0);
}

int vmenu::add_item_flags(int tag, std::string_view text, int flags) {
    return add_item_full(tag, text, flags, {}, 0);
}

int vmenu::add_item_action(int tag, std::string_view text, menu_action action, int flags) {
    return add_item_full(tag, text, flags, std::move(action), 0);
}

int vmenu::add_item_full(int tag, std::string_view text, int flags, menu_action action,
                         vkey global_hotkey) {
    if (level_ < 0) return last_error_ = set_error(WERR_ITEMOUTSIDE);
    level_state& lv = levels_[level_];
    if (lv.initial_tag == -1) lv.initial_tag = tag;
    unsigned char hot = text.empty() ? 0 : static_cast<unsigned char>(text.front());
    if (hot != 0) {
        const unsigned char key = static_cast<unsigned char>(upper(hot));
        if (std::find(lv.hotkeys.begin(), lv.hotkeys.end(), key) != lv.hotkeys.end())
            hot = 0;
        else
            lv.hotkeys.push_back(key);
    }
    const std::string_view shown = text.empty() ? text : text.substr(1);
    last_error_ = menu_add_item(lv.next_row, lv.next_col, shown, hot, tag, flags, std::move(action),
                                global_hotkey, help_category_);
    if (last_error_ != WERR_NONE) return last_error_;
    const int len = static_cast<int>(text.size());
    if (lv.flags & ML_BAR)
        lv.next_col += len;
    else
        lv.next_row += 1;
    lv.last_item_len = len;
    return last_error_;
}

int vmenu::run() {
    const bool saved = winsys.esc_leaves_menu;
    winsys.esc_leaves_menu = esc_flag_;
    menu_run();
    last_error_ = winsys.last_error;
    winsys.esc_leaves_menu = saved;
    result_ = menu_result_tag;
    return result_;
}
