// Context help: a compiled help file bound to a hot key, a current help category
// with a stack of saved ones, and the help window that shows the category's topic
// page by page with cross references that lead to other topics.
#pragma once

#include <cstdint>
#include <string>

#include "winkit/keyboard.h"

inline constexpr int kHelpStackSize = 20;
inline constexpr int kHelpMaxRefs = 30;
// Index records of the compiled help file: id, 28-byte title, offset.
inline constexpr int kHelpIndexRecordSize = 36;
inline constexpr int kHelpTitleSize = 28;
// Tag of the first cross reference of a page in the reference menu.
inline constexpr int kHelpRefTagBase = 200;

using help_callback = void (*)();

struct help_definition {
    int stack[kHelpStackSize] = {};
    int stack_top = -1;
    std::string file_name;
    vkey key = 0;
    int window_attr = 0;
    int text_attr = 0;
    int item_attr = 0;
    int selected_item_attr = 0;
    int row1 = 3, col1 = 8, row2 = 21, col2 = 71;
    int box_type = 0;
    int title_flag = 1;
    help_callback callback = nullptr;
    bool defined = false;
};

// The one help definition of the program.
extern help_definition help_def;

// With a file name, binds the help window to key (error 2 when that fails); with
// nullptr, removes help (error 20 when none was defined). Results are win_error codes.
int help_define(const char* file_name, vkey key, int window_attr, int text_attr, int item_attr,
                int selected_item_attr, help_callback callback);
int help_set_window(int row1, int col1, int row2, int col2, int box_type, int title_flag);
int help_set_category(int category);
int help_push_current();
int help_push(int category);
int help_push_category(int category);
int help_pop_category();
// The current category (0 = none).
int help_current_category();

// The help key's handler: shows the help window for the current category.
void help_key_handler();

class vfile;

// The index record of the topic found last (its title is shown in the frame).
struct help_index_record {
    std::int32_t id = 0;
    char name[kHelpTitleSize] = {};
    std::int32_t offset = -1;
};
extern help_index_record help_current_topic;

// Position the open help file at the topic's text. When the topic is missing
// (or the file has no index), the help window says so and waits for a key.
bool help_find_topic_by_id(vfile& file, int category);
bool help_find_topic_by_name(vfile& file, const char* name);
// From the topic start, passes n pages; the file is left at the start of the
// page reached, which is returned (0 when n <= 0; the last page when fewer exist).
int help_page_skip(vfile& file, long long topic_start, int n);
// Shows the topic at the file position page by page until a key ends help.
void help_show(vfile& file);
