#include "platform/pscreen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pcp437.h"
#include "platform/plocale.h"
#include "platform/pterm_in.h"

// The terminfo layer only: its capability macros (lines, bell, ...) come last,
// after every header that might use such names.
#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif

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

// PC colour order (blue first) to the terminal's colour order (red first).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminfo string as the terminal is to receive it: padding ("$<5>", "$<100/>")
// is for terminals that need delays, which a pseudo-terminal or a modern console
// never does.
std::string unpadded(const char* s) {
    std::string out;
    if (!s) return out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            while (*q && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.' || *q == '*' ||
                          *q == '/'))
                ++q;
            if (*q == '>') {
                p = q;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// A string capability of the current terminfo entry; empty when it has none.
std::string cap(const char* name) {
    const char* v = tigetstr(name);
    if (!v || v == reinterpret_cast<const char*>(-1)) return {};
    return unpadded(v);
}

// What a crash handler writes to give the screen back (attributes off, cursor
// shown, the alternate screen left), made when the terminal is opened; the
// descriptor is -1 while the program does not hold the screen.
volatile sig_atomic_t g_restore_fd = -1;
char g_restore[256];
std::size_t g_restore_len = 0;

void keep_restore_sequence(const std::string& text) {
    g_restore_fd = -1;
    g_restore_len = std::min(text.size(), sizeof g_restore);
    std::memcpy(g_restore, text.data(), g_restore_len);
}

// A stop signal from outside (kill -TSTP: the raw keyboard makes Ctrl-Z a key)
// while the screen holds the terminal: the handler gives the terminal back as
// the crash handler does, with the terminal's colours and the modes found at
// the open too, stops the process, and on continuing has the keyboard raw again
// and asks the next flush to take the terminal afresh. It is there only while
// the screen holds the terminal, and only where nobody else handles the signal.
termios g_open_modes{};
volatile sig_atomic_t g_open_modes_kept = 0;
char g_colours_back[128];
std::size_t g_colours_back_len = 0;
volatile sig_atomic_t g_colours_changed = 0;
volatile sig_atomic_t g_take_again = 0;
volatile sig_atomic_t g_stops_deferred = 0;
volatile sig_atomic_t g_stop_pending = 0;
bool g_catching_stops = false;

void on_stop(int);

void set_stop_action(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    ::sigaction(SIGTSTP, &sa, nullptr);
}

void on_stop(int) {
    if (g_stops_deferred) {
        g_stop_pending = 1;
        return;
    }
    const int saved_errno = errno;
    term_in_stop_give_back();
    const int fd = g_restore_fd;
    if (fd >= 0) {
        ssize_t n = 0;
        if (g_colours_changed) n = ::write(fd, g_colours_back, g_colours_back_len);
        n = ::write(fd, g_restore, g_restore_len);
        static_cast<void>(n);
        if (g_open_modes_kept) ::tcsetattr(fd, TCSANOW, &g_open_modes);
    }
    // The stop itself, as it would have come without us.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    set_stop_action(SIG_DFL);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Continued (or the stop was dropped, as it is in an orphaned process
    // group). Another stop waits until this handler has returned.
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    set_stop_action(on_stop);
    term_in_stop_take_again();
    if (fd >= 0) g_take_again = 1;
    errno = saved_errno;
}

void catch_stops() {
    if (g_catching_stops) return;
    struct sigaction old {};
    if (::sigaction(SIGTSTP, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
        old.sa_handler != SIG_DFL)
        return;
    set_stop_action(on_stop);
    g_catching_stops = true;
}

void release_stops() {
    if (!g_catching_stops) return;
    g_catching_stops = false;
    set_stop_action(SIG_DFL);
}

// A stop waits while the screen composes and sends a flush or gives the
// terminal back: it never comes between bytes of a sequence, nor between the
// output and the screen's idea of what the terminal shows. The handler only
// notes it then, and it is raised again at the end (a flag, not a signal mask:
// no system calls in each flush).
class StopsDeferred {
  public:
    StopsDeferred() : before_(g_stops_deferred) {
        g_stops_deferred = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~StopsDeferred() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_stops_deferred = before_;
        if (!before_ && g_stop_pending) {
            g_stop_pending = 0;
            ::raise(SIGTSTP);
        }
    }
    StopsDeferred(const StopsDeferred&) = delete;
    StopsDeferred& operator=(const StopsDeferred&) = delete;

  private:
    const sig_atomic_t before_;
};

// Sends all of text. A signal or a full pipe only delays it; a terminal that
// is gone (or stays full for seconds) ends the attempt. False when not all of
// it went out.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 2000) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

// A resize interrupts the key wait (its poll), so the new size is drawn at once.
void on_winch(int) {}

class Terminal {
  public:
    ~Terminal() { shut(); }

    bool open(const TerminalOptions& o) {
        utf8_ = locale_codeset() == "UTF-8";
        locale_set_ = utf8_ ? nullptr : locale_single_byte_set();
        fd_ = o.out_fd;
        TERMINAL* before = cur_term;
        int err = 0;
        if (setupterm(o.term, fd_, &err) != 0) {
            set_curterm(before);
            return false;
        }
        info_ = cur_term;
        cup_ = cap("cup");
        if (cup_.empty()) {
            del_curterm(info_);
            info_ = nullptr;
            set_curterm(before);
            return false;
        }
        look_up_capabilities();

        // The modes to give back at the end are the terminal's own, not the
        // key reader's raw ones.
        const bool reader_raw = term_in_is_open();
        if (reader_raw) term_in_suspend();
        modes_saved_ = tcgetattr(fd_, &modes_) == 0;
        if (reader_raw) term_in_set_raw();
        g_open_modes_kept = 0;
        if (modes_saved_) g_open_modes = modes_;
        g_open_modes_kept = modes_saved_;

        struct sigaction old {};
        if (sigaction(SIGWINCH, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction sa {};
            sa.sa_handler = on_winch;
            sigemptyset(&sa.sa_mask);
            sigaction(SIGWINCH, &sa, nullptr);
        }

        assumed_rows_ = o.rows;
        assumed_cols_ = o.cols;
        forget_looks();
        make_glyphs();
        full_ = true;
        taken_ = false;
        keep_restore_sequence(sgr0_ + cnorm_ + rmcup_);
        g_colours_changed = 0;
        g_colours_back_len = std::min(oc_.size(), sizeof g_colours_back);
        std::memcpy(g_colours_back, oc_.data(), g_colours_back_len);
        return true;
    }

    void shut() {
        if (!info_) return;
        hand_over();
        if (cur_term == info_)
            del_curterm(info_);
        else {
            TERMINAL* other = cur_term;
            set_curterm(info_);
            del_curterm(info_);
            set_curterm(other);
        }
        info_ = nullptr;
    }

    bool size(int& rows, int& cols) const {
        struct winsize ws {};
        if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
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

    void resized(int, int) { full_ = true; }

    void suspend() {
        if (!info_ || suspended_) return;
        hand_over();
        suspended_ = true;
    }

    void resume() {
        if (!info_ || !suspended_) return;
        suspended_ = false;
        full_ = true;
    }

    bool has_colour() const { return colours_ > 0; }
    bool own_page() const { return !smcup_.empty() && !rmcup_.empty(); }

    void ring() {
        if (!info_ || suspended_) return;
        const std::string& s = bel_.empty() ? flash_ : bel_;
        write_all(fd_, s.data(), s.size());
    }

    // Returns true when something was sent.
    bool draw() {
        if (!info_ || suspended_) return false;
        const StopsDeferred held;
        if (g_take_again) {
            // The process was stopped and continued: the terminal is the
            // user's until it is taken again.
            g_take_again = 0;
            if (taken_) {
                taken_ = false;
                full_ = true;
                palette_sent_ = false;
                shown_mode_ = -1;
                shown_cur_row_ = shown_cur_col_ = -1;
            }
        }
        const ScreenState& s = st();
        const std::size_t n = s.cells.size();
        out_.clear();
        if (shown_.size() != n || shown_rows_ != s.rows || shown_cols_ != s.cols) full_ = true;
        if (full_) {
            shown_.assign(n, 0);
            shown_rows_ = s.rows;
            shown_cols_ = s.cols;
            take(s.rows);
        }
        if (s.palette_changed || (full_ && palette_set_)) apply_palette();
        if (s.bright_bg != shown_bright_) {
            shown_bright_ = s.bright_bg;
            forget_looks();
            // Attribute bit 7 changes meaning: every cell that has it is drawn again.
            for (std::size_t i = 0; i < n; ++i)
                if (s.cells[i] & 0x8000) shown_[i] = static_cast<screen_cell>(~s.cells[i]);
        }
        if (screen_codepage() != glyph_page_) make_glyphs();
        const int rows = s.rows, cols = s.cols;
        for (int r = 0; r < rows; ++r) {
            const screen_cell* want = s.cells.data() + static_cast<std::size_t>(r) * cols;
            screen_cell* have = shown_.data() + static_cast<std::size_t>(r) * cols;
            if (!full_ &&
                std::memcmp(have, want, sizeof *want * static_cast<std::size_t>(cols)) == 0)
                continue;  // most rows, most of the time
            for (int c = 0; c < cols; ++c) {
                if (have[c] == want[c] && !full_) continue;
                bridge(want, r, c);
                put(r, c, want[c], r == rows - 1 && c == cols - 1);
                have[c] = want[c];
            }
        }
        full_ = false;
        const int mode = cursor_mode();
        const bool moved = s.cur_row != shown_cur_row_ || s.cur_col != shown_cur_col_;
        if (out_.empty() && mode == shown_mode_ && !moved) return false;
        shown_cur_row_ = s.cur_row;
        shown_cur_col_ = s.cur_col;
        move_to(std::min(s.cur_row, rows - 1), std::min(s.cur_col, cols - 1));
        if (mode != shown_mode_) {
            out_ += mode == 0 ? civis_ : mode == 2 && !cvvis_.empty() ? cvvis_ : cnorm_;
            shown_mode_ = mode;
        }
        send();
        return true;
    }

  private:
    void look_up_capabilities() {
        smcup_ = cap("smcup");
        rmcup_ = cap("rmcup");
        if (smcup_.empty() || rmcup_.empty()) smcup_.clear(), rmcup_.clear();
        csr_ = cap("csr");
        sgr0_ = cap("sgr0");
        clear_ = cap("clear");
        el_ = cap("el");
        smam_ = cap("smam");
        rmam_ = cap("rmam");
        civis_ = cap("civis");
        cnorm_ = cap("cnorm");
        cvvis_ = cap("cvvis");
        bel_ = cap("bel");
        flash_ = cap("flash");
        bold_ = cap("bold");
        rev_ = cap("rev");
        setaf_ = cap("setaf");
        setab_ = cap("setab");
        initc_ = cap("initc");
        oc_ = cap("oc");
        auto_margins_ = tigetflag("am") > 0;
        late_wrap_ = tigetflag("xenl") > 0;
        move_in_attrs_ = tigetflag("msgr") > 0;
        const int colours = tigetnum("colors");
        colours_ = setaf_.empty() || setab_.empty() ? 0 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
        can_change_ = tigetflag("ccc") > 0 && !initc_.empty() && colours_ >= 16;
        // The usual "ESC [ row ; col H" is written without going through tiparm.
        ansi_cup_ = param(cup_, 0, 0) == "\x1b[1;1H" && param(cup_, 12, 34) == "\x1b[13;35H";
    }

    std::string param(const std::string& fmt, long a, long b = 0, long c = 0, long d = 0) const {
        set_curterm(info_);
        return unpadded(tiparm(fmt.c_str(), a, b, c, d));
    }

    // Clears the screen for a full drawing; the first time (and after a
    // suspension) the terminal is taken first: its own page, no scrolling
    // region, automatic margins as expected.
    void take(int rows) {
        if (!taken_) {
            out_ += smcup_;
            if (!csr_.empty()) out_ += param(csr_, 0, rows - 1);
            out_ += smam_;
            taken_ = true;
            g_restore_fd = fd_;
            catch_stops();
        }
        out_ += sgr0_;
        pen_ = -1;
        if (!clear_.empty()) {
            out_ += clear_;
            at_row_ = at_col_ = 0;
        } else {
            at_row_ = at_col_ = -1;
        }
        shown_mode_ = -1;
    }

    // The terminal back with the modes found at the open; a stop waits until
    // both are done.
    void hand_over() {
        const StopsDeferred held;
        give_back();
        if (modes_saved_) tcsetattr(fd_, TCSANOW, &modes_);
    }

    // The terminal as it was before taking it: attributes and colours back,
    // the cursor shown on an empty bottom line (where a terminal without a
    // page of its own for us goes on), the user's own page.
    void give_back() {
        g_restore_fd = -1;
        if (!taken_) return;
        release_stops();
        out_.clear();
        out_ += sgr0_;
        if (palette_sent_) out_ += oc_;
        palette_sent_ = false;
        g_colours_changed = 0;
        if (shown_rows_ > 0) {
            at_row_ = at_col_ = -1;
            move_to(shown_rows_ - 1, 0);
            out_ += el_;
        }
        out_ += cnorm_;
        out_ += rmcup_;
        send();
        taken_ = false;
        full_ = true;
        shown_mode_ = -1;
        shown_cur_row_ = shown_cur_col_ = -1;
    }

    void send() {
        if (!write_all(fd_, out_.data(), out_.size())) full_ = true;  // redraw next time
        out_.clear();
    }

    void move_to(int row, int col) {
        if (row == at_row_ && col == at_col_) return;
        if (!move_in_attrs_ && pen_ >= 0) {
            out_ += sgr0_;
            pen_ = -1;
        }
        if (ansi_cup_) {
            char buf[32];
            const int len = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
            out_.append(buf, static_cast<std::size_t>(len));
        } else {
            out_ += param(cup_, row, col);
        }
        at_row_ = row;
        at_col_ = col;
    }

    // Unchanged cells between the cursor and the next changed one on its row:
    // when they have the attribute the terminal draws with and take fewer bytes
    // than a cursor move, they are sent again instead of moving over them.
    void bridge(const screen_cell* want, int row, int col) {
        if (row != at_row_ || at_col_ < 0 || at_col_ >= col || pen_ < 0) return;
        constexpr std::size_t kMoveBytes = 6;  // the shortest "ESC [ r ; c H"
        std::size_t bytes = 0;
        for (int c = at_col_; c < col; ++c) {
            if ((want[c] >> 8) != pen_) return;
            bytes += glyph_len_[want[c] & 0xFF];
            if (bytes > kMoveBytes) return;
        }
        for (int c = at_col_; c < col; ++c)
            out_.append(glyph_[want[c] & 0xFF], glyph_len_[want[c] & 0xFF]);
        at_col_ = col;
    }

    // One cell. The bottom-right one must not make the terminal scroll: it is
    // written with automatic margins off, or (on a terminal that cannot switch
    // them but wraps only at the next character) as it is; a terminal that
    // would scroll at once leaves it out.
    void put(int row, int col, screen_cell cell, bool last_cell) {
        bool margins_off = false;
        if (last_cell && auto_margins_) {
            if (!rmam_.empty() && !smam_.empty())
                margins_off = true;
            else if (!late_wrap_)
                return;
        }
        move_to(row, col);
        const unsigned attr = cell >> 8;
        if (static_cast<int>(attr) != pen_) {
            out_ += look(attr);
            pen_ = static_cast<int>(attr);
        }
        if (margins_off) out_ += rmam_;
        const std::uint8_t b = cell & 0xFF;
        out_.append(glyph_[b], glyph_len_[b]);
        if (margins_off) out_ += smam_;
        // Past the last column the terminal's cursor is in no known place.
        if (col + 1 < shown_cols_) {
            at_col_ = col + 1;
        } else {
            at_row_ = at_col_ = -1;
        }
    }

    // What a screen byte shows: the code page's character where the terminal
    // shows it in one column (a UTF-8 terminal; one in a single-byte locale
    // where its set holds the character), else its ASCII stand-in. Decided once
    // for each byte value, again when the code page changes.
    void make_glyphs() {
        glyph_page_ = screen_codepage();
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t u = screen_to_unicode(byte);
            std::size_t len = 0;
            if (utf8_ && glyph_is_narrow(u)) len = utf8_encode(u, glyph_[b], sizeof glyph_[b]);
            if (locale_set_ && u >= 0xA0) {
                const char32_t* hit = std::find(locale_set_, locale_set_ + 128, u);
                if (hit != locale_set_ + 128) {
                    glyph_[b][0] = static_cast<char>(128 + (hit - locale_set_));
                    len = 1;
                }
            }
            if (len == 0) {
                // Bytes below 128 keep their 437 form on every page.
                glyph_[b][0] = b < 128 ? cp437_ascii_fallback(byte) : ascii_stand_in(u);
                len = 1;
            }
            glyph_len_[b] = static_cast<std::uint8_t>(len);
        }
    }

    // The whole sequence that sets an attribute byte's look from any other:
    // attributes off, then bold, reverse and colours. Made when the byte is
    // first drawn, again when bit 7 changes meaning.
    void forget_looks() { std::fill(std::begin(look_made_), std::end(look_made_), false); }

    const std::string& look(unsigned attr) {
        std::string& s = look_[attr];
        if (look_made_[attr]) return s;
        s = sgr0_;
        int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        if ((attr & 0x80) && st().bright_bg) bg |= 8;
        if (colours_ >= 16) {
            s += param(setaf_, kPcToAnsi[fg & 7] + (fg & 8));
            s += param(setab_, kPcToAnsi[bg & 7] + (bg & 8));
        } else if (colours_ > 0) {
            if (fg & 8) s += bold_;
            s += param(setaf_, kPcToAnsi[fg & 7]);
            s += param(setab_, kPcToAnsi[bg & 7]);
        } else {
            if (fg & 8) s += bold_;
            if (bg != 0 && (fg & 7) == 0) s += rev_;
        }
        look_made_[attr] = true;
        return s;
    }

    void apply_palette() {
        if (!can_change_) return;
        const ScreenState& s = st();
        for (int i = 0; i < 16; ++i) {
            const int v = s.palette[i];
            auto level = [v](int hi, int lo) {
                return ((v >> hi & 1) * 2 + (v >> lo & 1)) * 1000 / 3;
            };
            out_ +=
                param(initc_, kPcToAnsi[i & 7] + (i & 8), level(2, 5), level(1, 4), level(0, 3));
        }
        palette_set_ = palette_sent_ = true;
        g_colours_changed = 1;
    }

    TERMINAL* info_ = nullptr;
    int fd_ = -1;
    termios modes_{};
    bool modes_saved_ = false;
    bool utf8_ = false;
    const char32_t* locale_set_ = nullptr;  // the locale's single-byte set, when not UTF-8

    std::string cup_, smcup_, rmcup_, csr_, sgr0_, clear_, el_, smam_, rmam_, civis_, cnorm_,
        cvvis_, bel_, flash_, bold_, rev_, setaf_, setab_, initc_, oc_;
    bool auto_margins_ = false, late_wrap_ = false, move_in_attrs_ = false, ansi_cup_ = false;
    bool can_change_ = false;
    int colours_ = 0;

    bool taken_ = false;  // the terminal's page and modes are ours
    bool suspended_ = false;
    bool full_ = true;
    bool shown_bright_ = false;
    bool palette_set_ = false;   // the palette was changed at least once
    bool palette_sent_ = false;  // the terminal's colours differ from its own
    char glyph_[256][4] = {};
    std::uint8_t glyph_len_[256] = {};
    int glyph_page_ = 0;
    std::string look_[256];
    bool look_made_[256] = {};
    std::string out_;                // what one flush sends, in one write
    int at_row_ = -1, at_col_ = -1;  // the terminal's cursor, -1 when not known
    int pen_ = -1;                   // the attribute byte the terminal draws with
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
    if (terminal()) terminal()->ring();
}

void os_version(int& major, int& minor) {
    major = minor = 0;
    struct utsname u {};
    if (uname(&u) != 0) return;
    std::sscanf(u.release, "%d.%d", &major, &minor);
}

}  // namespace platform
