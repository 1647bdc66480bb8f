// The base of every scrolling list with a selection bar. A subclass says how many
// items there are (min and max index), draws one item on one window row, tells
// which items may carry the bar and handles the keys that do not move the bar; the
// base keeps the bar and scroll positions, runs the key loop and moves the bar.
#pragma once

#include <cstdint>

#include "winkit/keyboard.h"

class vwinpick {
  public:
    vwinpick() = default;
    vwinpick(const vwinpick&) = delete;
    vwinpick& operator=(const vwinpick&) = delete;

    // Slots 0 to 8, in this order.
    virtual void open();
    virtual void close();
    virtual void precursor();
    virtual void after_move();
    virtual void print_line(unsigned index, unsigned row, int bar) = 0;
    // direction 0 moves the contents down (room at the top), 1 up.
    virtual void scroll(int direction);
    // Keys that are not movement keys, and the idle tick; 0 ends the loop.
    virtual int handle_key();
    virtual int is_selectable(unsigned index);
    virtual ~vwinpick() = default;

    int run();
    int dispatch_key();

    void move_up();
    void move_down();
    void page_up();
    void page_down();
    void move_home();
    void move_end();
    void roll_up();
    void roll_down();

    void display_line(int bar);
    void display_bar();
    void display_page();
    // mode -2 bottom row, 2 top row, 1 / 0 / -1 a quarter, half, three quarters down.
    void position_bar(int mode);

    vkey key = 0;
    int go_on = 0;
    int top_row = 0, left_col = 0;
    int rows = 0, columns = 0;
    int frame_type = 0;
    int border_color = 0;
    int window_color = 0;
    int title_color = 0, bar_color = 0, color2 = 0, color3 = 0, scrollbar_color = 0;
    const char* title = nullptr;
    int help_category = 0;
    unsigned max_index = 0;
    unsigned min_index = 0;
    unsigned max_bar_row = 0;
    unsigned current = 0;
    unsigned bar_row = 0;
    int aborted = 0;
    int wrap = 0;
    int direction = 0;

  private:
    void move_up_from(bool bounce);
    void move_down_from(bool bounce);
    bool any_selectable();
};
