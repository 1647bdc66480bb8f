// The reader's two message views: the header view on the top six rows (area
// line, message line with links and attributes, sender, addressee, subject and
// a closing line) and the body view below it, which shows the message's
// display index a window-full at a time, scrolls it and draws its scroll bar.
// One static instance of each serves the reader, the writer and the lists.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/message.h"

class Area;

class HeaderView {
  public:
    HeaderView() = default;
    ~HeaderView();
    HeaderView(const HeaderView&) = delete;
    HeaderView& operator=(const HeaderView&) = delete;

    // Opens the window at the stored rectangle (no scroll bar).
    void open();
    // Stores the area and the message; draws nothing.
    void use(Area* area, MessageRecord* msg);
    // Draws all six rows.
    void paint();
    // Closes the window when it is open.
    void close();

    bool is_open() const { return open_ != 0; }
    int window() const { return window_; }
    Area* area() const { return area_; }
    MessageRecord* message() const { return msg_; }

    // Geometry and colours; the reader sets them before open. -1 as a colour
    // is the window's own attribute.
    int row = 0, col = 0, width = 80, height = 6, box_type = 5;
    int border_colour = 126, window_colour = 113, title_colour = 116, highlight_colour = 116,
        sender_colour = 113, addressee_colour = 113, subject_colour = 113;
    // Local messages are shown with the sender highlighted.
    int highlight_local = 0;

  private:
    int open_ = 0;
    Area* area_ = nullptr;
    MessageRecord* msg_ = nullptr;
    int window_ = 0;
};

class BodyView {
  public:
    BodyView() = default;
    ~BodyView();
    BodyView(const BodyView&) = delete;
    BodyView& operator=(const BodyView&) = delete;

    void open();
    // Sets the area, the message and the first line shown (a search hit in
    // the text overrides it); draws nothing.
    void use(Area* area, MessageRecord* msg, int first);
    // Paints every row and the scroll bar.
    void paint();
    // Each returns 1 when it moved and painted, 0 when it did nothing.
    int top(int force);
    int bottom();
    int page_up();
    int page_down();
    int line_up();
    int line_down();
    // Page down while more text follows.
    int more();
    void close();

    bool is_open() const { return open_ != 0; }
    int window() const { return window_; }
    int first_line() const { return first_; }
    int last_line() const { return last_; }
    int more_below() const { return more_below_; }
    int text_width() const { return text_width_; }
    int scrollbar_shown() const { return scrollbar_shown_; }
    // Number of display lines of the current message.
    int line_count() const;

    // Geometry and colours; the reader sets them before open.
    int row = 6, col = 0, width = 80, height = 18, box_type = 5;
    int border_colour = 126, window_colour = 112, scrollbar_colour = 120, highlight_colour = 79;

  private:
    void paint_line(int row_in_window, const LineRecord* line);
    void draw_scrollbar();
    bool select();

    int open_ = 0;
    int text_width_ = 80;
    int scrollbar_shown_ = 0;
    LineRecord blank_{};
    int first_ = 0, last_ = 0, more_below_ = 0;
    Area* area_ = nullptr;
    MessageRecord* msg_ = nullptr;
    int window_ = 0;
};

extern HeaderView header_view;
extern BodyView body_view;

// The header's texts, shared with the written-out header: the area line's
// left part (board, description, address) and right part (echo id, with the
// message's own when it names one), and the message line's number or
// position with the reply links.
std::string HeaderAreaLeft(const Area& area);
std::string HeaderAreaRight(const Area& area, const MessageRecord& m);
std::string HeaderMsgNumbers(const Area* area, const MessageRecord& m);
