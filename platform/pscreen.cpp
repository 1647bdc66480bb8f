#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "platform/pscreen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

#include "platform/pcp437.h"
#include "platform/pterm_in.h"

namespace platform {

namespace {

struct ScreenState {
    int rows = 25, cols = 80;
    std::vector<screen_cell> cells = std::vector<screen_cell>(25 * 80, kBlankCell);
    int cur_row = 0, cur_col = 0;
    int cur_start = 11, cur_end = 12;
    bool bright_bg = false;
    int border = 0;
    int palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    bool palette_changed = false;
    int requested_rows = 0;
    int device_rows = 25, device_cols = 80;  // headless "terminal" size
    ScreenResizeFn on_resize = nullptr;
};

// Built before the static objects of the program's other files and taken
// down after them, so that any of them may use the screen; a plain object,
// so that reaching it costs no check whether it is built yet.
[[gnu::init_priority(101)]] ScreenState g_screen;

inline ScreenState& st() {
    return g_screen;
}

// The part of n cells from row, col on that lies on the screen: false when
// none does, else the first column, the count and how many cells before it
// lie left of the screen.
bool clip_span(const ScreenState& s, int row, int col, int n, int& first, int& count, int& skip) {
    if (row < 0 || row >= s.rows || n <= 0) return false;
    const long from = std::max<long>(col, 0);
    const long to = std::min<long>(static_cast<long>(col) + n, s.cols);
    if (from >= to) return false;
    first = static_cast<int>(from);
    count = static_cast<int>(to - from);
    skip = static_cast<int>(from - col);
    return true;
}

void resize_buffer(int rows, int cols) {
    ScreenState& s = st();
    std::vector<screen_cell> cells(static_cast<std::size_t>(rows) * cols, kBlankCell);
    for (int r = 0; r < rows && r < s.rows; ++r)
        for (int c = 0; c < cols && c < s.cols; ++c)
            cells[static_cast<std::size_t>(r) * cols + c] =
                s.cells[static_cast<std::size_t>(r) * s.cols + c];
    s.cells.swap(cells);
    s.rows = rows;
    s.cols = cols;
    if (s.cur_row >= rows) s.cur_row = rows - 1;
    if (s.cur_col >= cols) s.cur_col = cols - 1;
}

// 0 hidden, 1 normal, 2 block.
int cursor_mode() {
    const ScreenState& s = st();
    if (s.cur_end == 0) return 0;
    return (s.cur_start <= 2 && s.cur_end - s.cur_start >= 5) ? 2 : 1;
}

// PC colour order (blue first) to curses colour order (red first).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What a crash handler writes to give the screen back (attributes off, cursor
// shown, the alternate screen left), made when the terminal is taken; the
// descriptor is -1 while the program does not hold the screen.
volatile sig_atomic_t g_restore_fd = -1;
char g_restore[256];
std::size_t g_restore_len = 0;

void keep_restore_sequence(int fd) {
    g_restore_fd = -1;
    g_restore_len = 0;
    for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
        const char* v = tigetstr(const_cast<char*>(cap));
        if (!v || v == reinterpret_cast<const char*>(-1)) continue;
        const std::size_t n = std::strlen(v);
        if (g_restore_len + n > sizeof g_restore) break;
        std::memcpy(g_restore + g_restore_len, v, n);
        g_restore_len += n;
    }
    g_restore_fd = fd;
}

class Terminal {
  public:
    ~Terminal() { shut(); }

    bool open(const TerminalOptions& o) {
        if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        out_fd_ = o.out_fd;
        int ofd = fcntl(o.out_fd, F_DUPFD_CLOEXEC, 3);
        int ifd = fcntl(o.in_fd, F_DUPFD_CLOEXEC, 3);
        if (ofd < 0 || ifd < 0) {
            if (ofd >= 0) close(ofd);
            if (ifd >= 0) close(ifd);
            return false;
        }
        out_ = fdopen(ofd, "w");
        in_ = fdopen(ifd, "r");
        if (!out_ || !in_) {
            if (out_)
                std::fclose(out_);
            else
                close(ofd);
            if (in_)
                std::fclose(in_);
            else
                close(ifd);
            out_ = in_ = nullptr;
            return false;
        }
        // Curses keeps the modes it finds as the ones to give back (on
        // suspend and at the end): the terminal's own, not the key reader's.
        const bool reader_raw = term_in_is_open();
        if (reader_raw) term_in_suspend();
        scr_ = newterm(o.term, out_, in_);
        if (reader_raw) term_in_set_raw();
        if (!scr_) {
            std::fclose(out_);
            std::fclose(in_);
            out_ = in_ = nullptr;
            return false;
        }
        set_term(scr_);
        // The key reader keeps the terminal raw (Ctrl-Z, Ctrl-C and Ctrl-\ are
        // keys, not signals); curses restores its own program mode whenever it
        // draws again, so that mode has to be raw as well.
        raw();
        typeahead(-1);  // never look at the keyboard: it belongs to the key reader
        leaveok(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        idlok(stdscr, FALSE);
        if (has_colors()) {
            start_color();
            colours_ = COLORS >= 16 ? 16 : 8;
            max_pairs_ = COLOR_PAIRS;
        }
        assumed_rows_ = o.rows;
        assumed_cols_ = o.cols;
        int rows = 0, cols = 0;
        if (size(rows, cols) && (rows != LINES || cols != COLS)) resizeterm(rows, cols);
        std::fill(std::begin(pair_), std::end(pair_), -1);
        make_glyphs();
        full_ = true;
        own_page_ = has_string("smcup") && has_string("rmcup");
        keep_restore_sequence(fileno(out_));
        return true;
    }

    void shut() {
        if (!scr_) return;
        g_restore_fd = -1;
        set_term(scr_);
        if (!isendwin()) {
            curs_set(1);
            endwin();
        }
        delscreen(scr_);
        scr_ = nullptr;
        std::fclose(out_);
        std::fclose(in_);
        out_ = in_ = nullptr;
    }

    bool size(int& rows, int& cols) const {
        struct winsize ws {};
        if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            rows = ws.ws_row;
            cols = ws.ws_col;
            return true;
        }
        if (assumed_rows_ > 0 && assumed_cols_ > 0) {
            rows = assumed_rows_;
            cols = assumed_cols_;
            return true;
        }
        return false;
    }

    void resized(int rows, int cols) {
        set_term(scr_);
        resizeterm(rows, cols);
        full_ = true;
    }

    void suspend() {
        if (!scr_ || suspended_) return;
        g_restore_fd = -1;
        set_term(scr_);
        curs_set(1);
        endwin();
        suspended_ = true;
    }

    void resume() {
        if (!scr_ || !suspended_) return;
        suspended_ = false;
        full_ = true;
        g_restore_fd = fileno(out_);
    }

    bool has_colour() const { return colours_ > 0; }
    bool own_page() const { return own_page_; }

    void bell() {
        if (!scr_ || suspended_) return;
        set_term(scr_);
        beep();
    }

    // Returns true when something was sent.
    bool draw() {
        if (!scr_ || suspended_) return false;
        set_term(scr_);
        const ScreenState& s = st();
        const std::size_t n = s.cells.size();
        if (shown_.size() != n || shown_rows_ != s.rows || shown_cols_ != s.cols) full_ = true;
        if (full_) {
            shown_.assign(n, 0);
            shown_rows_ = s.rows;
            shown_cols_ = s.cols;
            clearok(curscr, TRUE);
        }
        if (s.palette_changed) apply_palette();
        if (s.bright_bg != shown_bright_) {
            shown_bright_ = s.bright_bg;
            forget_looks();
            // Attribute bit 7 changes meaning: every cell that has it is drawn again.
            for (std::size_t i = 0; i < n; ++i)
                if (s.cells[i] & 0x8000) shown_[i] = static_cast<screen_cell>(~s.cells[i]);
        }
        if (screen_codepage() != glyph_page_) make_glyphs();
        bool changed = full_;
        const int rows = std::min(s.rows, LINES), cols = std::min(s.cols, COLS);
        if (row_.size() < static_cast<std::size_t>(cols)) row_.resize(cols);
        for (int r = 0; r < rows; ++r) {
            const screen_cell* want = s.cells.data() + static_cast<std::size_t>(r) * s.cols;
            screen_cell* have = shown_.data() + static_cast<std::size_t>(r) * s.cols;
            // One call a row, from its first changed cell to its last: the cells
            // between that did not change are put back as they are, and curses
            // sends nothing for them.
            int first = 0, last = cols - 1;
            if (!full_) {
                while (first < cols && have[first] == want[first]) ++first;
                if (first == cols) continue;
                while (have[last] == want[last]) --last;
            }
            for (int c = first; c <= last; ++c) {
                row_[c - first] = look(want[c]);
                have[c] = want[c];
            }
            // The bottom-right cell too: this call does not move the cursor, so
            // nothing scrolls.
            mvwadd_wchnstr(stdscr, r, first, row_.data(), last - first + 1);
            changed = true;
        }
        full_ = false;
        const int mode = cursor_mode();
        if (mode != shown_mode_) {
            curs_set(mode);
            shown_mode_ = mode;
            changed = true;
        }
        if (s.cur_row != shown_cur_row_ || s.cur_col != shown_cur_col_) changed = true;
        if (!changed) return false;
        shown_cur_row_ = s.cur_row;
        shown_cur_col_ = s.cur_col;
        wmove(stdscr, std::min(s.cur_row, LINES - 1), std::min(s.cur_col, COLS - 1));
        wrefresh(stdscr);
        return true;
    }

  private:
    static bool has_string(const char* cap) {
        const char* v = tigetstr(const_cast<char*>(cap));
        return v && v != reinterpret_cast<const char*>(-1) && *v;
    }

    short pair_for(short fg, short bg) {
        const int key = bg * 16 + fg;
        if (pair_[key] >= 0) return pair_[key];
        if (next_pair_ >= max_pairs_) return 0;
        const short p = static_cast<short>(next_pair_++);
        init_pair(p, fg, bg);
        pair_[key] = p;
        return p;
    }

    // What a screen byte shows: the code page's character where the terminal
    // shows it in one column, else its ASCII stand-in. Decided once for each byte
    // value, again when the code page changes.
    void make_glyphs() {
        glyph_page_ = screen_codepage();
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t u = screen_to_unicode(byte);
            glyph_[b] = utf8_ && wcwidth(static_cast<wchar_t>(u)) == 1
                            ? static_cast<wchar_t>(u)
                            : static_cast<wchar_t>(cp437_ascii_fallback(byte));
        }
    }

    // The curses attributes and colour pair of an attribute byte, made when the
    // byte is first drawn: a blank with them, the character put in per cell.
    void forget_looks() { std::fill(std::begin(look_made_), std::end(look_made_), false); }

    const cchar_t& attr_look(unsigned attr) {
        if (look_made_[attr]) return look_[attr];
        attr_t a = A_NORMAL;
        short pair = 0;
        int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        if ((attr & 0x80) && st().bright_bg) bg |= 8;
        if (colours_ >= 16) {
            pair = pair_for(static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)),
                            static_cast<short>(kPcToCurses[bg & 7] + (bg & 8)));
        } else if (colours_ > 0) {
            if (fg & 8) a |= A_BOLD;
            pair = pair_for(kPcToCurses[fg & 7], kPcToCurses[bg & 7]);
        } else {
            if (fg & 8) a |= A_BOLD;
            if (bg != 0 && (fg & 7) == 0) a |= A_REVERSE;
        }
        const wchar_t blank[2] = {L' ', 0};
        setcchar(&look_[attr], blank, a, pair, nullptr);
        look_made_[attr] = true;
        return look_[attr];
    }

    // A cell as curses keeps it; ncurses' cchar_t holds the character in chars[].
    cchar_t look(screen_cell cell) {
        cchar_t cc = attr_look(cell >> 8);
        cc.chars[0] = glyph_[cell & 0xFF];
        return cc;
    }

    void apply_palette() {
        if (!can_change_color() || colours_ < 16) return;
        const ScreenState& s = st();
        for (int i = 0; i < 16; ++i) {
            const int v = s.palette[i];
            auto level = [v](int hi, int lo) {
                return static_cast<short>(((v >> hi & 1) * 2 + (v >> lo & 1)) * 1000 / 3);
            };
            init_color(static_cast<short>(kPcToCurses[i & 7] + (i & 8)), level(2, 5), level(1, 4),
                       level(0, 3));
        }
    }

    SCREEN* scr_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    int out_fd_ = 1;
    bool utf8_ = false;
    bool own_page_ = false;
    bool suspended_ = false;
    bool full_ = true;
    bool shown_bright_ = false;
    int colours_ = 0;
    int max_pairs_ = 0;
    int next_pair_ = 1;
    short pair_[256];
    wchar_t glyph_[256] = {};
    int glyph_page_ = 0;
    cchar_t look_[256];
    bool look_made_[256] = {};
    std::vector<cchar_t> row_;
    int assumed_rows_ = 0, assumed_cols_ = 0;
    std::vector<screen_cell> shown_;
    int shown_rows_ = 0, shown_cols_ = 0;
    int shown_mode_ = -1;
    int shown_cur_row_ = -1, shown_cur_col_ = -1;
};

std::unique_ptr<Terminal>& terminal() {
    static std::unique_ptr<Terminal> t;
    return t;
}

void close_at_exit() {
    screen_close();
}

}  // namespace

void screen_use_headless(int rows, int cols) {
    screen_close();
    ScreenState& s = st();
    ScreenResizeFn handler = s.on_resize;
    s = ScreenState{};
    s.on_resize = handler;
    if (rows < 1) rows = 1;
    if (cols < 1) cols = 1;
    s.rows = s.device_rows = rows;
    s.cols = s.device_cols = cols;
    s.cells.assign(static_cast<std::size_t>(rows) * cols, kBlankCell);
    if (handler) handler(rows, cols);
}

void screen_set_device_size(int rows, int cols) {
    if (rows < 1 || cols < 1) return;
    st().device_rows = rows;
    st().device_cols = cols;
}

bool screen_open_terminal(const TerminalOptions& options) {
    screen_close();
    auto t = std::make_unique<Terminal>();
    if (!t->open(options)) return false;
    terminal() = std::move(t);
    static bool registered = false;
    if (!registered) registered = std::atexit(close_at_exit) == 0;
    int rows = 0, cols = 0;
    if (terminal()->size(rows, cols)) {
        st().device_rows = rows;
        st().device_cols = cols;
        if (rows != st().rows || cols != st().cols) {
            resize_buffer(rows, cols);
            if (st().on_resize) st().on_resize(rows, cols);
        }
    }
    return true;
}

void screen_close() {
    if (terminal()) {
        terminal()->shut();
        terminal().reset();
    }
    st().device_rows = st().rows;
    st().device_cols = st().cols;
}

void screen_emergency_restore() {
    const int fd = g_restore_fd;
    if (fd < 0) return;
    g_restore_fd = -1;
    [[maybe_unused]] const ssize_t n = ::write(fd, g_restore, g_restore_len);
}

bool screen_is_terminal() {
    return terminal() != nullptr;
}

bool screen_page_left_at_close() {
    return terminal() && terminal()->own_page();
}

void screen_suspend() {
    if (terminal()) terminal()->suspend();
}

void screen_resume() {
    if (!terminal()) return;
    terminal()->resume();
    screen_poll_resize();
    screen_flush();
}

void screen_flush() {
    if (terminal()) terminal()->draw();
    st().palette_changed = false;
}

bool screen_poll_resize() {
    ScreenState& s = st();
    int rows = s.device_rows, cols = s.device_cols;
    if (terminal() && !terminal()->size(rows, cols)) return false;
    if (rows == s.rows && cols == s.cols) return false;
    s.device_rows = rows;
    s.device_cols = cols;
    resize_buffer(rows, cols);
    if (terminal()) terminal()->resized(rows, cols);
    if (s.on_resize) s.on_resize(rows, cols);
    return true;
}

void screen_sync() {
    screen_poll_resize();
    screen_flush();
}

void screen_set_resize_handler(ScreenResizeFn fn) {
    st().on_resize = fn;
}

int screen_rows() {
    return st().rows;
}
int screen_cols() {
    return st().cols;
}

screen_cell screen_read(int row, int col) {
    const ScreenState& s = st();
    if (row < 0 || col < 0 || row >= s.rows || col >= s.cols) return kBlankCell;
    return s.cells[static_cast<std::size_t>(row) * s.cols + col];
}

void screen_write(int row, int col, screen_cell cell) {
    ScreenState& s = st();
    if (row < 0 || col < 0 || row >= s.rows || col >= s.cols) return;
    s.cells[static_cast<std::size_t>(row) * s.cols + col] = cell;
}

void screen_read_span(int row, int col, screen_cell* out, int n) {
    const ScreenState& s = st();
    int first = 0, count = 0, skip = 0;
    if (!clip_span(s, row, col, n, first, count, skip)) {
        if (n > 0) std::fill_n(out, n, kBlankCell);
        return;
    }
    std::fill_n(out, skip, kBlankCell);
    std::copy_n(s.cells.data() + static_cast<std::size_t>(row) * s.cols + first, count, out + skip);
    std::fill(out + skip + count, out + n, kBlankCell);
}

void screen_write_span(int row, int col, const screen_cell* cells, int n) {
    ScreenState& s = st();
    int first = 0, count = 0, skip = 0;
    if (!clip_span(s, row, col, n, first, count, skip)) return;
    std::copy_n(cells + skip, count,
                s.cells.data() + static_cast<std::size_t>(row) * s.cols + first);
}

void screen_fill_span(int row, int col, screen_cell cell, int n) {
    ScreenState& s = st();
    int first = 0, count = 0, skip = 0;
    if (!clip_span(s, row, col, n, first, count, skip)) return;
    std::fill_n(s.cells.data() + static_cast<std::size_t>(row) * s.cols + first, count, cell);
}

void screen_set_cursor(int row, int col) {
    ScreenState& s = st();
    s.cur_row = std::clamp(row, 0, s.rows - 1);
    s.cur_col = std::clamp(col, 0, s.cols - 1);
}

void screen_get_cursor(int& row, int& col) {
    row = st().cur_row;
    col = st().cur_col;
}

void screen_set_cursor_shape(int start, int end) {
    st().cur_start = start;
    st().cur_end = end;
}

void screen_get_cursor_shape(int& start, int& end) {
    start = st().cur_start;
    end = st().cur_end;
}

void screen_set_bright_background(bool on) {
    st().bright_bg = on;
}
bool screen_bright_background() {
    return st().bright_bg;
}

void screen_set_border(int colour) {
    st().border = colour;
}
int screen_border() {
    return st().border;
}

void screen_set_palette(const int (&registers)[16]) {
    ScreenState& s = st();
    for (int i = 0; i < 16; ++i) {
        if (s.palette[i] != registers[i]) s.palette_changed = true;
        s.palette[i] = registers[i];
    }
}

void screen_get_palette(int (&registers)[16]) {
    for (int i = 0; i < 16; ++i) registers[i] = st().palette[i];
}

void screen_set_requested_rows(int rows) {
    st().requested_rows = rows;
}
int screen_requested_rows() {
    return st().requested_rows;
}

bool screen_has_colour() {
    return !terminal() || terminal()->has_colour();
}

void screen_bell() {
    if (terminal()) terminal()->bell();
}

void os_version(int& major, int& minor) {
    major = minor = 0;
    struct utsname u {};
    if (uname(&u) != 0) return;
    std::sscanf(u.release, "%d.%d", &major, &minor);
}

}  // namespace platform
