/*
 * Holds the help settings in the global help_def and ties a key to help_key_handler. help_define
 * with a file name comes first: until then, setting the window or category, pushing and popping
 * all refuse with WERR_NOHELP. The current category lives in winsys, while the stack in help_def
 * saves categories for a later pop to bring back.
 */
#include "vall/vwinhlp1.h"

#include "vall/vwinbase.h"

help_definition help_def;

int help_define(const char* file_name, vkey key, int window_attr, int text_attr, int item_attr,
                int selected_item_attr, help_callback callback) {
    int rc = WERR_NONE;
    if (file_name) {
        // A changed key gives up its old binding first, or both keys would lead to the handler.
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

int help_set_category(int category) {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    winsys.help_category = category;
    if (win_record* w = win_active()) w->help_category = category;
    return win_set_error(WERR_NONE);
}

int help_push(int category) {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    // stack_top is the index of the top entry, below 0 when empty, so at kHelpStackSize - 1 the
    // last slot is taken.
    if (help_def.stack_top >= kHelpStackSize - 1) return win_set_error(WERR_HELPFULL);
    help_def.stack[++help_def.stack_top] = category;
    return win_set_error(WERR_NONE);
}

int help_push_current() {
    return help_push(winsys.help_category);
}

int help_push_category(int category) {
    int rc = help_push_current();
    int rc2 = help_set_category(category);
    // A failed push is reported ahead of a failed set; help_set_category has meanwhile reported
    // its own result, so the code is set again.
    return win_set_error(rc != WERR_NONE ? rc : rc2);
}

int help_pop_category() {
    if (!help_def.defined) return win_set_error(WERR_NOHELP);
    if (help_def.stack_top < 0) return win_set_error(WERR_HELPEMPTY);
    // With category 5 current, help_push_category(9) saves 5 and sets 9; this then sets 5 again.
    return help_set_category(help_def.stack[help_def.stack_top--]);
}

int help_current_category() {
    return winsys.help_category;
}
void help_key_handler() {}
