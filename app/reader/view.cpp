// The header view and the body view of the reader.
#include "app/reader/view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/ui/screen.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// Draws the reader's message in two windows: a header of six fixed rows and a body that shows a
// slice of the message's display lines. Each view is opened, given an area and a message with
// use(), and then painted; it keeps only pointers to them and draws from these each time. The
// body's slice is held in first_, last_ and more_below_, which change together in each movement.
// Page moves repaint all rows, while line moves scroll the window and draw one row. Painting
// selects the view's window and then gives the active place back.
HeaderView header_view;
BodyView body_view;

namespace {

// Closes a view's window when it is still there and marks the view closed.
void CloseViewWindow(int& open, int& window) {
    if (!open) return;
    if (win_find(window)) {
        // win_close() takes no handle, so the view's window has to be the active one before the
        // call.
        if (win_active_handle() != window) win_select(window);
        win_close();
    }
    // Cleared even when the window was already gone, so a second close returns at once and open()
    // can start again.
    open = 0;
    window = 0;
}

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Language entries of the views.
constexpr int kTextFrom = 161, kTextTo = 162, kTextSubj = 163, kTextFile = 164, kTextVia = 179,
              kTextMsg = 226, kTextDate = 311, kTextOf = 316, kTextNotAvail = 358;

// Gives exactly width characters, cut or padded with blanks; a negative width counts as 0. The
// padding wipes what a longer text left in the field.
std::string Fit(std::string s, int width) {
    if (width < 0) width = 0;
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
}

// Makes the window the active one for drawing and puts the old one back after.
class Selected {
  public:
    explicit Selected(int handle) : previous_(win_active_handle()), handle_(handle) {
        if (previous_ != handle_) win_select(handle_);
    }
    ~Selected() {
        // The earlier window may have been closed in the meantime, so it is looked up again before
        // it is selected.
        if (previous_ > 0 && previous_ != handle_ && win_find(previous_)) win_select(previous_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

  private:
    int previous_, handle_;
};

int ResolveColour(int window, int colour) {
    // A colour of -1 stands for the window's own colour; 0x07 is used when that window no longer
    // exists.
    if (colour != -1) return colour;
    const win_record* w = win_find(window);
    return w ? w->window_attr : 0x07;
}

bool IsMailOrNews(const Area* area) {
    return area && (area->cfg().type & (kTypeEmail | kTypeNews)) != 0;
}

// The three column settings, resolved against the row width and kept in order.
struct Columns {
    int name = 8, addr = 44, date = 60, date_size = 20;
};
Columns HeaderColumns(int width) {
    Columns c;
    if (cfg) {
        c.name = cfg->reader.name_field.pos;
        c.addr = cfg->reader.node_field.pos;
        c.date = cfg->reader.date_field.pos;
        c.date_size = cfg->reader.date_field.width;
    }
    for (int* v : {&c.name, &c.addr, &c.date}) {
        // A negative setting counts from the right edge: in a row 80 wide, -20 becomes column 60.
        // The clamp then holds it within 0 to width.
        if (*v < 0) *v += width;
        *v = std::clamp(*v, 0, width);
    }
    if (c.date_size < 0) c.date_size += width;
    // Ordered columns keep the field widths, which are differences between them, from going
    // negative. With name 30 and addr 20, addr becomes 30 and the name field is 0 wide.
    c.addr = std::max(c.addr, c.name);
    c.date = std::max(c.date, c.addr);
    return c;
}

std::string DateText(std::uint32_t seconds, int date_size) {
    // A time of 0 means that there is no date; the caller pads the empty text to blanks.
    if (!seconds || date_size <= 0) return {};
    // The extra byte leaves room for the terminating zero; the resize below then cuts the buffer
    // to the characters written.
    std::string buf(static_cast<std::size_t>(date_size) + 1, '\0');
    const std::tm t = time_to_tm(seconds);
    const std::size_t n = format_time(buf.data(), buf.size(), LanguageText(kTextDate), t);
    buf.resize(std::min(n, static_cast<std::size_t>(date_size)));
    return buf;
}

std::string AreaAddressText(const Area& area) {
    const AreaSettings* s = area.settings;
    // Mail and news areas show an internet address, the others a network address. In both cases
    // the area's settings come first.
    if (IsMailOrNews(&area)) {
        if (s) return s->own_inet_addr;
        return cfg ? cfg->ident.own_inet_addr : std::string();
    }
    if (s) return s->address.make_string(s->domain, 2);
    return area.cfg().aka.make_string();
}

unsigned char HorizontalBoxChar() {
    int set = ColourSlot(ColourSetNo::Header, 0);
    // A set number outside 0 to 7 falls back to set 0 before it is used for the lookup.
    if (set < 0 || set > 7) set = 0;
    return box_set(set)[kBoxTop];
}

// The two static views close their windows before the window kit's own
// globals are destroyed at exit; their destructors then find nothing open.
void CloseStaticViewsAtExit() {
    // The static is initialised once, so however often the views are opened only one exit handler
    // is registered.
    static const bool registered = std::atexit([] {
                                       header_view.close();
                                       body_view.close();
                                   }) == 0;
    (void)registered;
}

}  // namespace

// --- header view ------------------------------------------------------------------

HeaderView::~HeaderView() {
    close();
}

void HeaderView::open() {
    if (open_) return;
    const int h = win_open(row, col, row + height - 1, col + width - 1, box_type, border_colour,
                           window_colour);
    // After a failed open the view stays closed, and paint() returns without drawing.
    if (h <= 0) return;
    window_ = h;
    open_ = 1;
    CloseStaticViewsAtExit();
}

void HeaderView::use(Area* area, MessageRecord* msg) {
    // Only the pointers are kept, so both objects must stay valid for as long as the view may
    // paint. Either may be null.
    area_ = area;
    msg_ = msg;
}

void HeaderView::close() {
    CloseViewWindow(open_, window_);
}

void HeaderView::paint() {
    if (!open_ || !win_find(window_)) return;
    Selected sel(window_);
    const win_record* w = win_find(window_);
    const int wid = w->interior_cols();
    const auto colour = [&](int c) { return ResolveColour(window_, c); };
    // Stands in when no message is set, so that the rows are still drawn, with empty fields.
    static MessageRecord empty_msg;
    const MessageRecord& m = msg_ ? *msg_ : empty_msg;
    const Area* area = area_;
    const Columns cols = HeaderColumns(wid);
    const int name_width = cols.addr - cols.name;
    const int addr_width = cols.date - cols.addr;
    const int date_width = wid - cols.date;
    const unsigned char hline = HorizontalBoxChar();
    const bool mailnews = IsMailOrNews(area);

    // Row 0: the area line.
    win_put_repeat(0, 0, colour(border_colour), hline, wid);
    if (area) {
        const std::string left = HeaderAreaLeft(*area);
        const std::string right = HeaderAreaRight(*area, m);
        if (wid > 2) {
            win_print(0, 1, colour(title_colour),
                      left.substr(0, static_cast<std::size_t>(wid - 2)));
            // Right-aligned with one column left free: 20 characters in a width of 80 start at
            // column 59 and end at 78. Drawn second, this text covers the end of a long
            // description on the left.
            const int at = std::max(1, wid - 1 - static_cast<int>(right.size()));
            win_print(0, at, colour(title_colour),
                      right.substr(0, static_cast<std::size_t>(wid - 1 - at)));
        }
    }

    // Row 1: the message line.
    {
        std::string line = HeaderMsgNumbers(area, m);

        std::string attrs = m.attr.make_string();
        // The attributes get at most the space from the address column to the edge, 36 characters
        // for a width of 80 and an address column of 44.
        const int attr_room = std::max(0, wid - cols.addr);
        if (static_cast<int>(attrs.size()) > attr_room)
            attrs.resize(static_cast<std::size_t>(attr_room));
        const int label_width = 8;
        // Short numbers are padded so that the attributes begin in the address column: with name 8
        // and addr 44 the text is filled to 8 + 36 = 44 characters.
        if (static_cast<int>(line.size()) - label_width <= name_width) {
            line = Fit(std::move(line), label_width + name_width);
        } else {
            if (static_cast<int>(line.size() + attrs.size()) > wid) {
                // Longer numbers push the attributes to the right, and when the row is full the
                // numbers give way. A width of 80 with 10 attribute characters keeps 69, and the
                // blank added below fills the row.
                const int keep = std::max(0, wid - static_cast<int>(attrs.size()) - 1);
                line.resize(std::min(line.size(), static_cast<std::size_t>(keep)));
                line = TrimRight(std::move(line));
            }
            line += ' ';
        }
        line += attrs;
        win_print(1, 0, colour(window_colour), Fit(std::move(line), wid));
        // The bookmark and mark signs overwrite columns 5 and 7 of the message line, so they must
        // be drawn after it.
        if (area && m.msgno) {
            if (area->bookmark == m.msgno && wid > 5)
                win_put_char(1, 5, colour(highlight_colour), 0x11);
            if (area->marks.position_of(m.msgno) && wid > 7)
                win_put_char(1, 7, colour(highlight_colour), 0x10);
        }
    }

    // Rows 2 and 3: sender and addressee.
    struct Party {
        int row, label;
        const char *rfc, *display, *inet, *name;
        bool hit;
        int colour;
        std::uint32_t date;
    };
    // A local message highlights its sender only. The bits of search_hits pick the other
    // highlights: 1 sender, 2 addressee, 4 subject, and 8 the body, which BodyView::use() reads.
    const bool local_hl = highlight_local && (m.attr.word[0] & w0::LOC);
    const Party parties[2] = {
        {2, kTextFrom, m.rfc_from, m.from_display, m.inet_from, m.from,
         (m.search_hits & 1) || (m.attr.word[1] & w1::FMU) || local_hl, sender_colour, m.written},
        {3, kTextTo, m.rfc_to, m.to_display, m.inet_to, m.to,
         (m.search_hits & 2) || (m.attr.word[1] & w1::TOU), addressee_colour, m.arrived},
    };
    for (const Party& p : parties) {
        win_print_padded(p.row, 0, colour(window_colour), LanguageText(p.label), cols.name);
        const bool rfc = p.rfc[0] != 0;
        std::string name;
        // With RFC data the name reads as display name and address in angle brackets, or as the
        // address alone; otherwise the display name is preferred to the plain name.
        if (rfc && p.display[0])
            name = std::string(p.display) + " <" + p.inet + ">";
        else if (rfc && p.inet[0])
            name = p.inet;
        else
            name = p.display[0] ? p.display : p.name;
        // Mail, news and RFC names may run on through the address column up to the date.
        const int field = (mailnews || rfc) ? cols.date - cols.name : name_width;
        win_print(p.row, cols.name, colour(p.hit ? highlight_colour : p.colour),
                  Fit(std::move(name), field));
        // An RFC party with neither display name nor internet address still gets its network
        // address, drawn over the blank tail of the wide name field.
        if (!mailnews && (!rfc || (!p.display[0] && !p.inet[0]))) {
            std::string addr;
            if (p.row == 2) {
                addr = m.orig.make_string(m.orig_domain, 2);
            } else if (area && (area->cfg().type & kTypeNet) && m.dest.net) {
                addr = m.dest.make_string(m.dest_domain, 2);
                // When the stored destination differs from the shown one in net or node, it is
                // added after the address as the system the message goes via.
                if (m.dest_stored.net &&
                    (m.dest_stored.net != m.dest.net || m.dest_stored.node != m.dest.node))
                    addr += format_string(" %s %u/%u", LanguageText(kTextVia),
                                          static_cast<unsigned>(m.dest_stored.net),
                                          static_cast<unsigned>(m.dest_stored.node));
            }
            win_print(p.row, cols.addr, colour(p.colour), Fit(std::move(addr), addr_width));
        }
        if (date_width > 0)
            win_print(p.row, cols.date, colour(p.colour),
                      Fit(DateText(p.date, cols.date_size), date_width));
    }

    // Row 4: the subject.
    const bool files = (m.attr.word[0] & (w0::ATT | w0::FRQ | w0::URQ)) != 0;
    const std::string label = LanguageText(files ? kTextFile : kTextSubj);
    // Row 5 uses this width too, to put each file size under its name in the subject.
    const int label_width = std::min(wid, static_cast<int>(label.size()));
    win_print(4, 0, colour(window_colour), label.substr(0, static_cast<std::size_t>(label_width)));
    {
        std::string subj(m.subject, strnlen(m.subject, 199));
        if (wid > label_width)
            win_print(4, label_width,
                      colour((m.search_hits & 4) ? highlight_colour : subject_colour),
                      Fit(std::move(subj), wid - label_width));
    }

    // Row 5: the closing line, with file and message sizes.
    win_put_repeat(5, 0, colour(border_colour), hline, wid);
    const int attach_mode = cfg ? cfg->reader.attach_size : 0;
    if ((m.attr.word[0] & w0::ATT) && (attach_mode == 1 || attach_mode == 2)) {
        const std::string_view subj(m.subject, strnlen(m.subject, sizeof m.subject));
        std::size_t p = 0;
        // Each blank-separated word of the subject is taken as one file name; start is kept
        // because it gives the column for the size.
        while (p < subj.size()) {
            while (p < subj.size() && subj[p] == ' ') ++p;
            if (p >= subj.size()) break;
            const std::size_t start = p;
            while (p < subj.size() && subj[p] != ' ') ++p;
            std::string word(subj.substr(start, p - start));
            // A leading ^ is not part of the path; a word that is nothing else is skipped.
            if (!word.empty() && word[0] == '^') word.erase(0, 1);
            if (word.empty()) continue;
            // A drive letter, a double backslash or a leading slash marks a full path. Any other
            // name is appended directly to the attach directory, with no separator put between.
            const bool full =
                (word.size() > 1 && word[1] == ':') || word.rfind("\\\\", 0) == 0 || word[0] == '/';
            std::string path =
                full ? word : (cfg ? cfg->editor_kw.attach_dir : std::string()) + word;
            std::replace(path.begin(), path.end(), '\\', '/');
            const long long size = file_size(path);
            // Kilobytes are rounded to the nearest: 1535 bytes show as 1k, 1536 as 2k. A negative
            // size means that the file was not found and shows a text instead.
            std::string text;
            if (size < 0)
                text = format_string(" %s ", LanguageText(kTextNotAvail));
            else if (attach_mode == 1)
                text = format_string(" %lli ", size);
            else
                text = format_string(" %llik ", (size + 512) / 1024);
            const int at = label_width + static_cast<int>(start);
            if (at < wid)
                win_print(5, at, colour(title_colour),
                          text.substr(0, static_cast<std::size_t>(wid - at)));
        }
    }
    const int size_mode = cfg ? cfg->reader.msg_size : 0;
    // The text being edited has no size yet.
    if (size_mode != 0 && !EditorActive && m.text && m.text[0]) {
        const std::size_t len = StoredTextSize(m);
        // Mode 2 shows rounded kilobytes, mode 3 the number of lines, and any other non-zero mode
        // the size in bytes.
        std::string text;
        if (size_mode == 2)
            text = format_string("%uk", static_cast<unsigned>((len + 512) / 1024));
        else if (size_mode == 3)
            text = format_string("%u", static_cast<unsigned>(m.line_count));
        else
            text = format_string("%u", static_cast<unsigned>(len));
        if (wid > 1)
            win_print(5, 1, colour(title_colour),
                      text.substr(0, static_cast<std::size_t>(wid - 1)));
        if (m.gif[0]) {
            const std::string gif = format_string("[GIF:%s]", m.gif);
            // Right-aligned and drawn last, so on a narrow row it covers the sizes already there.
            const int at = std::max(0, wid - 1 - static_cast<int>(gif.size()));
            win_print(5, at, colour(title_colour),
                      gif.substr(0, static_cast<std::size_t>(wid - 1 - at)));
        }
    }
}

// --- body view --------------------------------------------------------------------

BodyView::~BodyView() {
    close();
}

void BodyView::open() {
    if (open_) return;
    const int h = win_open(row, col, row + height - 1, col + width - 1, box_type, border_colour,
                           window_colour, scrollbar_colour);
    if (h <= 0) return;
    window_ = h;
    open_ = 1;
    CloseStaticViewsAtExit();
    static char empty_text[1] = {0};
    // Rows below the end of the text are drawn with this record. Its text points to a static
    // buffer, so the pointer stays valid as long as the view does.
    blank_ = LineRecord{};
    blank_.colour = static_cast<std::uint8_t>(ResolveColour(window_, window_colour));
    blank_.text = empty_text;
    const bool bar = cfg && cfg->switches[Sw::ReaderScrollBar];
    // A first value only; use() sets the width again once it knows whether the message needs a
    // scroll bar.
    text_width_ = bar ? width - 1 : width;
}

void BodyView::close() {
    CloseViewWindow(open_, window_);
}

int BodyView::line_count() const {
    // Without a display array the count is 0 whatever the record says, which keeps the loops here
    // from indexing it.
    return msg_ && msg_->display ? static_cast<int>(msg_->line_count) : 0;
}

void BodyView::use(Area* area, MessageRecord* msg, int first) {
    area_ = area;
    msg_ = msg;
    const int count = line_count();
    if (msg_ && (msg_->search_hits & 8)) {
        for (int i = 0; i < count; ++i)
            if (msg_->display[i]->flags & LINE_SEARCHHIT) {
                first = i - height / 3;
                if (first < 0)
                    first = 0;
                else if (first + height - 1 >= count)
                    first = count - height;
                break;
            }
    }
    // An empty message gives -1 here, and so does a short one with a hit near its end give a
    // negative value; the next line brings both to 0.
    if (first > count - 1) first = count - 1;
    if (first < 0) first = 0;
    first_ = first;
    // May lie past the last line of the text; paint() fills such rows with blank_.
    last_ = first_ + height - 1;
    more_below_ = last_ < count - 1;
    const bool bar = cfg && cfg->switches[Sw::ReaderScrollBar];
    // The bar appears only when the text is longer than the window, and then costs the text one
    // column.
    scrollbar_shown_ = bar && count > height;
    text_width_ = scrollbar_shown_ ? width - 1 : width;
    if (win_record* w = win_find(window_))
        w->scrollbar_attr = scrollbar_shown_ ? scrollbar_colour : -1;
}

// Unlike Selected, leaves the view's window active; false when the view is closed or its window is
// gone.
bool BodyView::select() {
    if (!open_ || !win_find(window_)) return false;
    if (win_active_handle() != window_) win_select(window_);
    return true;
}

void BodyView::paint_line(int row_in_window, const LineRecord* line) {
    const win_record* w = win_find(window_);
    if (!w || !line) return;
    // A search hit overrides the line's own colour.
    const int colour =
        (line->flags & LINE_SEARCHHIT) ? ResolveColour(window_, highlight_colour) : line->colour;
    // The vid_ calls take screen positions, so the window's corner and border are added to the row
    // and column.
    const int r = w->row1 + w->border + row_in_window;
    const int c = w->col1 + w->border;
    const std::string_view text(line->text ? line->text : "");
    vid_puts_padded(r, c, colour, text, text_width_);
    if (cfg && cfg->switches[Sw::StyleCodes] && !text.empty()) {
        // Style codes give their segments their own colours over the plain line;
        // the draw stays inside the text width.
        struct Ctx {
            int right;
        } ctx{c + text_width_};
        DrawStyledLine(
            text.substr(0, static_cast<std::size_t>(std::max(0, text_width_))), r, c,
            cfg->hide_style_markers, colour,
            [](void* p, int rr, int cc, int attr, std::string_view t) {
                // Segments are clipped at the right edge of the text, so a styled line cannot run
                // into the scroll bar's column.
                const int room = static_cast<Ctx*>(p)->right - cc;
                if (room <= 0) return;
                vid_puts(rr, cc, attr, t.substr(0, static_cast<std::size_t>(room)));
            },
            &ctx);
    }
}

void BodyView::draw_scrollbar() {
    // The switch is read again because it can be turned off after use() decided to show the bar.
    if (!scrollbar_shown_ || !(cfg && cfg->switches[Sw::ReaderScrollBar])) return;
    if (!select()) return;
    win_border_scrollbar(2, line_count(), line_count() - height, first_, 0);
}

void BodyView::paint() {
    if (!open_ || !win_find(window_)) return;
    Selected sel(window_);
    const int count = line_count();
    for (int r = 0; r < height; ++r) {
        const int i = first_ + r;
        // The blank record is chosen by index before display is touched, which also covers a view
        // with no message.
        paint_line(r, i < count ? msg_->display[i] : &blank_);
    }
    draw_scrollbar();
}

int BodyView::top(int force) {
    const int count = line_count();
    // Text that fits needs no move and reports 0, unless force asks for a repaint from the first
    // line anyway.
    if (!force && height >= count) return 0;
    first_ = 0;
    last_ = height - 1;
    more_below_ = last_ < count - 1;
    paint();
    return 1;
}

int BodyView::bottom() {
    const int count = line_count();
    if (height >= count) return 0;
    // Puts the last line on the last row, so this page is full, unlike the last one reached by
    // page_down().
    first_ = count - height;
    last_ = first_ + height - 1;
    more_below_ = 0;
    paint();
    return 1;
}

int BodyView::page_up() {
    const int count = line_count();
    if (height >= count || first_ == 0) return 0;
    first_ = std::max(0, first_ - (height - 1));
    last_ = first_ + height - 1;
    more_below_ = last_ < count - 1;
    paint();
    return 1;
}

int BodyView::page_down() {
    const int count = line_count();
    if (height >= count || !more_below_ || last_ >= count - 1) return 0;
    // Also keeps one line, but may pass the end. With 50 lines and 20 rows the tops are 0, 19 and
    // 38; the last page shows 12 lines and 8 blank rows.
    last_ += height - 1;
    if (last_ >= count - 1) more_below_ = 0;
    first_ = last_ - height + 1;
    paint();
    return 1;
}

int BodyView::line_up() {
    const int count = line_count();
    if (height >= count || first_ == 0 || !open_ || !win_find(window_)) return 0;
    Selected sel(window_);
    // Scrolling frees the top row, so only the line that comes into view has to be drawn.
    win_scroll(1, 0);
    --first_;
    --last_;
    paint_line(0, msg_->display[first_]);
    more_below_ = last_ < count - 1;
    draw_scrollbar();
    return 1;
}

int BodyView::line_down() {
    const int count = line_count();
    if (height >= count || last_ >= count - 1 || !open_ || !win_find(window_)) return 0;
    Selected sel(window_);
    // The opposite direction frees the bottom row, which takes the new last line; the test above
    // makes sure that this line exists.
    win_scroll(1, 1);
    ++first_;
    ++last_;
    paint_line(height - 1, msg_->display[last_]);
    more_below_ = last_ < count - 1;
    draw_scrollbar();
    return 1;
}

int BodyView::more() {
    // Returns 0 once the end has been shown, so the caller can tell that there is nothing left to
    // page through.
    return more_below_ ? page_down() : 0;
}

std::string HeaderAreaLeft(const Area& area) {
    const int board_mode = cfg ? cfg->reader.area_number : 1;
    const std::uint32_t board = area.cfg().board;
    const std::string desc(area.description());
    // Mode 2 puts the area number in front even when it is 0, mode 1 only when it is not 0, and
    // other modes leave it out.
    std::string left = (board_mode == 2 || (board_mode == 1 && board != 0))
                           ? format_string(" [%u] %s ", static_cast<unsigned>(board), desc.c_str())
                           : format_string(" %s ", desc.c_str());
    // The description's trailing blanks are trimmed so that exactly one blank stands before the
    // address.
    return TrimRight(std::move(left)) + " (" + AreaAddressText(area) + ") ";
}

std::string HeaderAreaRight(const Area& area, const MessageRecord& m) {
    const std::string echo(area.echo_id());
    return m.echo_id ? format_string(" %s (%s) ", echo.c_str(), m.echo_id)
                     : format_string(" %s ", echo.c_str());
}

std::string HeaderMsgNumbers(const Area* area, const MessageRecord& m) {
    const bool real = cfg && cfg->switches[Sw::ShowRealMsgNo];
    const bool fresh = (m.attr.word[1] & w1::NWM) != 0;
    // A message with the NWM flag is counted on top of the stored ones: in an area of 120, both
    // its position and the total show 121.
    const std::uint32_t count = (area ? area->msgno_list.count() : 0) + (fresh ? 1 : 0);
    const char* label = LanguageText(kTextMsg);
    std::string line;
    auto link = [&](std::uint32_t n) -> std::uint32_t {
        if (!n) return 0;
        // Without real numbers a link is shown as its position in the area's list. A linked
        // message that is not in the list gives 0 and is left out by the tests below.
        return real ? n : (area ? area->msgno_list.position_of(n) : 0);
    };
    if (real) {
        line = format_string(" %-5.5s: #%lu [%u]", label, static_cast<unsigned long>(m.msgno),
                             static_cast<unsigned>(count));
    } else {
        const std::uint32_t pos =
            fresh ? count : (area ? area->msgno_list.position_of(m.msgno) : 0);
        line = format_string(" %-5.5s: %u %s %u", label, static_cast<unsigned>(pos),
                             LanguageText(kTextOf), static_cast<unsigned>(count));
    }
    if (std::uint32_t n = link(m.replyto))
        line += format_string(" -%lu", static_cast<unsigned long>(n));
    // Only the first reply that is shown gets the plus sign, even when earlier slots were empty or
    // left out.
    bool first_reply = true;
    for (std::uint32_t r : m.replies)
        if (std::uint32_t n = link(r)) {
            line += format_string(first_reply ? " +%lu" : " %lu", static_cast<unsigned long>(n));
            first_reply = false;
        }
    if (std::uint32_t n = link(m.nextreply))
        line += format_string(" *%lu", static_cast<unsigned long>(n));
    return line;
}
