// Menus: a tree of levels (a horizontal bar or a vertical list, with nested
// levels and pull-downs under a bar) run with cursor keys, first-letter hot keys
// and Enter, returning the tag of the chosen item. The engine (menu_*) keeps the
// tree; `vmenu` is the builder the application uses. Results are win_error codes,
// also kept as the window system's last error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "winkit/keyboard.h"
#include "winkit/window.h"

using menu_action = std::function<void()>;

// Item flags.
inline constexpr int MI_OPENS = 1;        // opens its sub-menu on Down or Enter (pull-down)
inline constexpr int MI_DISABLED = 2;     // never selected
inline constexpr int MI_RETURN = 4;       // returns its tag once its sub-menu or action finished
inline constexpr int MI_ENDTREE = 8;      // choosing it ends every open level
inline constexpr int MI_CLOSEFIRST = 16;  // the window closes before the action runs

// Level flags.
inline constexpr int ML_BAR = 1;         // Left and Right move in reading order
inline constexpr int ML_LIST = 2;        // Up and Down move between rows
inline constexpr int ML_PULLDOWN = 8;    // under a bar: Left and Right end the level
inline constexpr int ML_HOTSELECT = 16;  // a hot key only selects its item
inline constexpr int ML_REMEMBER = 32;   // opens again on the item last current

// What a pull-down level returns besides tags.
inline constexpr int MENU_LEFT = 0x7FFE;
inline constexpr int MENU_RIGHT = 0x7FFF;
inline constexpr int MENU_ENDTREE = 0x7FFD;

struct menu_record;

struct menu_item {
    std::unique_ptr<menu_record> sub_menu;
    std::string text;
    menu_action action;
    vkey global_hotkey = 0;
    int tag = 0;
    int help_category = 0;
    int row = 0, col = 0;
    unsigned char hotkey_char = 0;
    int flags = 0;
};

struct menu_record {
    menu_record* parent = nullptr;
    std::vector<std::unique_ptr<menu_item>> items;  // in the order of adding
    menu_item* current_item = nullptr;
    int initial_tag = -1;
    bool uses_existing_window = false;
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    int box_type = 0, border_attr = 0, window_attr = 0;
    int flags = 0;
    int item_width = 0;
    int text_offset = 0;
    int normal_attr = 0, hotkey_attr = 0, disabled_attr = 0, selected_attr = 0;
    std::string title;
    int title_position = 2, title_attr = 0;
    int shadow_attr = -1;
    int item_count = 0;
    int window_handle = 0;  // while it runs with a window of its own
};

// The tag of the item chosen in the last outermost run (-1 none).
extern int menu_result_tag;

// A menu nests at most this many levels; menu_begin refuses a deeper one (WERR_MENULEVEL).
inline constexpr int kMenuMaxLevels = 10;

int menu_begin(int row1, int col1, int row2, int col2, int box_type, int border_attr,
               int window_attr, int flags);
int menu_begin_in_window();
int menu_add_item(int row, int col, std::string_view text, unsigned char hotkey_char, int tag,
                  int flags, menu_action action = {}, vkey global_hotkey = 0,
                  int help_category = 0);
int menu_end(int initial_tag, int flags, int item_width, int text_offset, int normal_attr,
             int hotkey_attr, int disabled_attr, int selected_attr);
// Runs the current level: the chosen tag, -1 (see the last error), or a movement code.
int menu_run();
// The item with the tag in the current tree; null with the last error 16 or 3.
menu_item* menu_find_item(int tag);
// From inside an item's action: the level goes on with that item.
int menu_set_current(int tag);

// The level being defined (title, shadow) and the current level; null when none.
menu_record* menu_defining();
menu_record* menu_current();
// Frees every menu tree (tests, and the exit path).
void menu_free_all();

class vmenu {
  public:
    vmenu();

    void set_border(int box_type, int border_attr);
    void set_colors(int window, int hotkey, int disabled, int selected, int shadow);
    void set_title(const char* text, int attr, int position);
    void set_title_text(const char* text);
    void set_position(int row, int col, int width, int height);
    void set_help(int category);
    void set_item_flags(int flags);
    void set_selected(int tag);
    int begin(int flags);
    int end();
    int add_item(int tag, std::string_view text);
    int add_item_flags(int tag, std::string_view text, int flags);
    int add_item_action(int tag, std::string_view text, menu_action action, int flags);
    int add_item_full(int tag, std::string_view text, int flags, menu_action action,
                      vkey global_hotkey);
    int run();

    int result() const { return result_; }
    int last_error() const { return last_error_; }
    void set_esc(bool leaves) { esc_flag_ = leaves; }

  private:
    struct level_state {
        int initial_tag = -1;
        int flags = 0;
        int row = 0, col = 0;
        int last_item_len = 0;
        int next_row = 0, next_col = 0;
        std::vector<unsigned char> hotkeys;  // taken hot-key characters, upper-cased
    };
    static constexpr int kMaxLevels = 10;

    int box_type_ = 0, border_attr_ = 0;
    int colors_[5] = {0, 0, 0, 0, -1};
    std::string title_;
    bool has_title_ = false;
    int title_position_ = 2, title_attr_ = 0;
    int help_category_ = -1;
    int row_ = 0, col_ = 0, width_ = 0, height_ = 0;
    int item_flags_ = 0;
    bool esc_flag_ = true;
    int result_ = -1;
    int last_error_ = 0;
    int level_ = -1;
    level_state levels_[kMaxLevels];
};
