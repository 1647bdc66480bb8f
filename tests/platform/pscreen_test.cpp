/*
 * Draws through the platform screen calls and checks what a terminal would then show, by decoding
 * the bytes written into pages of cells. Session hands the screen one end of a socket and feeds
 * what arrives at the other end to a TermModel, which keeps the pages, a pen and a cursor. The
 * screen is shared by the whole process, so the tests follow one order: open, write cells, flush,
 * take the output, look at the model, and go back to a headless screen at the end. The last tests
 * open no terminal and check how the cell buffer clips and resizes.
 */
#include "platform/pscreen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pcp437.h"
#include "support/test_terminal.h"

namespace {

using testsupport::TestTerminal;

// One cell of a terminal's page as the model keeps it. Colours are the
// terminal's colour numbers, -1 for its default.
struct Cell {
    // The defaults are an erased cell, so Cell{} serves both to clear part of a page and to reset
    // the pen.
    char32_t ch = U' ';
    int fg = -1, bg = -1;
    bool bold = false, rev = false;
    bool operator==(const Cell&) const = default;
};

// A terminal of the xterm family (and the vt100 subset) as far as the screen
// uses it: the bytes written are decoded into pages of cells. A sequence it
// does not know fails the test. Auto margins are strict: a character in the
// last column moves the cursor to the next line, and on the bottom line that
// scrolls the page.
class TermModel {
  public:
    TermModel(int rows, int cols) : rows_(rows), cols_(cols), main_(Blank()), alt_(Blank()) {}

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    const std::vector<Cell>& page() const { return alternate ? alt_ : main_; }
    // Row by row without a bounds check: on 80 columns, row 2 column 3 is cell 2 * 80 + 3 = 163.
    const Cell& at(int r, int c) const { return page()[static_cast<std::size_t>(r) * cols_ + c]; }

    bool alternate = false, cursor_shown = true, auto_margins = true;
    int row = 0, col = 0;
    // Running totals that no sequence resets. A test that wants the count of one flush takes the
    // difference, as printed counts characters sent and not cells that changed.
    int printed = 0, scrolls = 0, bells = 0;
    // Where the cursor stood at the moment the alternate page was left, before the saved position
    // replaced it; -1 while that has not happened.
    int left_alternate_at_row = -1, left_alternate_at_col = -1;
    std::map<int, std::string> palette;  // colour number -> "rgb:RR/GG/BB"
    bool palette_reset = false;

    // The handlers move i past what they used. After unknown bytes the rest of the buffer is
    // dropped, since there is no telling where the unknown sequence ends. Nothing is carried over
    // to the next call, so a sequence has to arrive whole in one buffer.
    void feed(std::string_view b) {
        std::size_t i = 0;
        while (i < b.size()) {
            const std::size_t at = i;
            const auto c = static_cast<unsigned char>(b[i]);
            bool ok = true;
            if (c == 0x1B)
                ok = escape(b, i);
            else if (c == 0x07)
                ++bells, ++i;
            else if (c == 0x0F)  // shift in: the normal character set
                ++i;
            else if (c < 0x20 || c == 0x7F)
                ok = false;
            else
                ok = character(b, i);
            if (!ok) {
                ADD_FAILURE() << "unknown bytes at " << at << ": "
                              << ::testing::PrintToString(std::string(b.substr(at, 16)));
                return;
            }
        }
    }

  private:
    std::vector<Cell> Blank() const {
        return std::vector<Cell>(static_cast<std::size_t>(rows_) * cols_);
    }
    std::vector<Cell>& page_mut() { return alternate ? alt_ : main_; }

    // Splits "38;5;12" into 38, 5 and 12. An empty field counts as 0, so ";5" gives 0 and 5, but
    // an empty string gives no numbers at all, which lets the caller apply the default of each
    // sequence.
    static std::vector<int> numbers(std::string_view p) {
        std::vector<int> v;
        if (p.empty()) return v;
        std::size_t s = 0;
        while (true) {
            const std::size_t e = p.find(';', s);
            const std::string_view one = p.substr(s, e == std::string_view::npos ? e : e - s);
            v.push_back(one.empty() ? 0 : std::stoi(std::string(one)));
            if (e == std::string_view::npos) break;
            s = e + 1;
        }
        return v;
    }

    // Takes one sequence at i and moves i past it; false means the model does not know it. After
    // the character set and the palette strings come the "\x1b[" sequences: an optional "?",
    // digits and semicolons, then one final byte. "\x1b[6;8H" gives the numbers 6 and 8 and the
    // final H, which puts the cursor at row 5, column 7 counted from 0.
    bool escape(std::string_view b, std::size_t& i) {
        if (b.substr(i, 3) == "\x1b(B") {
            i += 3;
            return true;
        }
        if (b.substr(i, 2) == "\x1b]") return osc(b, i);
        if (b.substr(i, 2) != "\x1b[") return false;
        std::size_t j = i + 2;
        const bool priv = j < b.size() && b[j] == '?';
        if (priv) ++j;
        const std::size_t p0 = j;
        while (j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';')) ++j;
        // The buffer ended before the final byte: a sequence cut in two is a failure, not
        // something to wait for.
        if (j >= b.size()) return false;
        const std::string_view params = b.substr(p0, j - p0);
        const char fin = b[j];
        i = j + 1;
        const std::vector<int> n = numbers(params);
        if (priv) {
            if (fin != 'h' && fin != 'l') return false;
            const bool on = fin == 'h';
            // One sequence may set several modes: "?12;25h" passes over 12 and shows the cursor
            // for 25.
            for (int k : n) {
                if (k == 1049) {
                    // A second switch to the page already shown does nothing. Without this test it
                    // would blank what was drawn and overwrite the saved cursor with one from the
                    // alternate page.
                    if (on && !alternate) {
                        saved_row_ = row, saved_col_ = col;
                        alt_ = Blank();
                        alternate = true;
                    } else if (!on && alternate) {
                        // Has to be noted before the saved position overwrites row and col two
                        // lines down.
                        left_alternate_at_row = row, left_alternate_at_col = col;
                        alternate = false;
                        row = saved_row_, col = saved_col_;
                    }
                } else if (k == 25) {
                    cursor_shown = on;
                } else if (k == 7) {
                    auto_margins = on;
                } else if (k != 12) {  // 12: blinking, not kept
                    return false;
                }
            }
            return true;
        }
        switch (fin) {
            case 'H':
                if (n.size() > 2) return false;
                // The terminal counts from 1 and the model from 0. A missing number means 1, and
                // an explicit 0 would give -1, which is raised to 0. A position past the page
                // fails the test here, where a real terminal would quietly move it to the edge.
                row = (n.size() > 0 ? n[0] : 1) - 1;
                col = (n.size() > 1 ? n[1] : 1) - 1;
                if (row < 0) row = 0;
                if (col < 0) col = 0;
                return row < rows_ && col < cols_;
            // Erases from the cursor to the end of the page, or the whole page for 2, and leaves
            // the cursor where it is. Erased cells get the default colours and not the pen's
            // background, so an erase made with a coloured pen shows as default cells.
            case 'J': {
                auto& pg = page_mut();
                std::size_t from = 0;
                if (n.empty() || n[0] == 0)
                    from = static_cast<std::size_t>(row) * cols_ + col;
                else if (n[0] != 2)
                    return false;
                std::fill(pg.begin() + static_cast<std::ptrdiff_t>(from), pg.end(), Cell{});
                return true;
            }
            case 'K': {
                if (!n.empty() && n[0] != 0) return false;
                auto& pg = page_mut();
                const auto from = pg.begin() + static_cast<std::ptrdiff_t>(row) * cols_;
                std::fill(from + col, from + cols_, Cell{});
                return true;
            }
            case 'r':  // only ever the whole page
                if (n.size() != 2 || n[0] != 1 || n[1] != rows_) return false;
                // Setting the scrolling region sends the cursor home, so a position given before
                // it does not count.
                row = col = 0;
                return true;
            case 't':  // the title stack around the alternate page
                return params == "22;0;0" || params == "23;0;0";
            case 'm':
                return sgr(n);
            default:
                return false;
        }
    }

    // Changes the pen that character() stamps on the cells after it. Attributes add up until a
    // reset: from a fresh pen "1;31;44" gives bold, colour 1 on colour 4. The codes from 90 and
    // 100 are the bright half, so 91 is 90 + 1, colour 9. There is no code here to switch off bold
    // or reverse alone; a screen that sent one would fail.
    bool sgr(const std::vector<int>& n) {
        if (n.empty()) {
            pen_ = Cell{};
            return true;
        }
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            if (v == 0)
                pen_ = Cell{};
            else if (v == 1)
                pen_.bold = true;
            else if (v == 7)
                pen_.rev = true;
            else if (v >= 30 && v <= 37)
                pen_.fg = v - 30;
            else if (v >= 40 && v <= 47)
                pen_.bg = v - 40;
            else if (v >= 90 && v <= 97)
                pen_.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107)
                pen_.bg = v - 100 + 8;
            else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                (v == 38 ? pen_.fg : pen_.bg) = n[k + 2];
                // Steps over the 5 and the colour number, which would otherwise be read as
                // attributes of their own; the loop's own step then passes the last of the three.
                k += 2;
            } else
                return false;
        }
        return true;
    }

    // Reads a palette string, ended by BEL or by ESC and a backslash. "4;1;rgb:FF/00/00" stores
    // "rgb:FF/00/00" under colour 1, and a bare "104" forgets the stored colours and notes the
    // reset.
    bool osc(std::string_view b, std::size_t& i) {
        std::size_t end = b.find_first_of("\x07\x1b", i + 2);
        if (end == std::string_view::npos) return false;
        const std::string_view body = b.substr(i + 2, end - i - 2);
        // With the two-byte ending, end moves on to the backslash, so that the same end + 1 below
        // is the first byte after either form.
        if (b[end] == '\x1b') {
            if (b.substr(end, 2) != "\x1b\\") return false;
            ++end;
        }
        i = end + 1;
        if (body == "104") {
            palette.clear();
            palette_reset = true;
            return true;
        }
        if (body.substr(0, 2) != "4;") return false;
        const std::size_t semi = body.find(';', 2);
        if (semi == std::string_view::npos || body.substr(semi + 1, 4) != "rgb:") return false;
        palette[std::stoi(std::string(body.substr(2, semi - 2)))] =
            std::string(body.substr(semi + 1));
        return true;
    }

    // Decodes one UTF-8 character and puts it at the cursor with the pen's look. The lead byte
    // gives the length and the mask its payload: for E2 95 94 the length is 3, E2 & 0F is 2, and
    // adding six bits twice gives 0x95 and then 0x2554. Every character takes one column; wide and
    // combining ones are not modelled.
    bool character(std::string_view b, std::size_t& i) {
        const auto c0 = static_cast<unsigned char>(b[i]);
        std::size_t len = c0 < 0x80         ? 1
                          : (c0 >> 5) == 6  ? 2
                          : (c0 >> 4) == 14 ? 3
                          : (c0 >> 3) == 30 ? 4
                                            : 0;
        if (len == 0 || i + len > b.size()) return false;
        char32_t ch = len == 1 ? c0 : c0 & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto ck = static_cast<unsigned char>(b[i + k]);
            if ((ck & 0xC0) != 0x80) return false;
            ch = ch << 6 | (ck & 0x3F);
        }
        i += len;
        Cell cell = pen_;
        cell.ch = ch;
        page_mut()[static_cast<std::size_t>(row) * cols_ + col] = cell;
        ++printed;
        // In the last column with auto margins off the cursor stays put, and a further character
        // would overwrite that cell. With them on it wraps at once, so filling the bottom right
        // cell scrolls the page.
        if (col + 1 < cols_) {
            ++col;
        } else if (auto_margins) {
            col = 0;
            if (row + 1 < rows_) {
                ++row;
            } else {
                auto& pg = page_mut();
                // Moves all rows up by one. The ranges overlap, which std::copy allows here
                // because the destination starts before the source.
                std::copy(pg.begin() + cols_, pg.end(), pg.begin());
                std::fill(pg.end() - cols_, pg.end(), Cell{});
                ++scrolls;
            }
        }
        return true;
    }

    // Must stay declared before the pages: members are initialised in this order, and Blank()
    // needs both numbers to size main_ and alt_.
    int rows_, cols_;
    std::vector<Cell> main_, alt_;
    // One pen for both pages, kept between calls of feed(): a colour set in one write still holds
    // for the next, as on a terminal.
    Cell pen_;
    int saved_row_ = 0, saved_col_ = 0;
};

// The screen on a terminal of the given type whose output lands in a packet
// socket: each write the screen makes arrives as one packet, so the test sees
// how many there were. The writer does not block, so a flush the test forgets to
// take fails instead of hanging.
class Session {
  public:
    explicit Session(const char* type = "xterm-256color", int rows = 25, int cols = 80)
        : model(rows, cols) {
        int sv[2];
        // On failure both descriptors stay -1 and open() returns false, which the tests assert, so
        // a missing socket is not taken for silent output.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
        out_ = sv[0];
        peer_ = sv[1];
        // A redraw of the whole screen has to fit into one packet, because a non-blocking send
        // that finds no room fails. The kernel may grant less than is asked for.
        const int big = 1 << 20;
        setsockopt(out_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        fcntl(out_, F_SETFL, O_NONBLOCK);
        // Gives the buffer the terminal's size and blank cells before the terminal is opened, so
        // that nothing an earlier test drew is sent to this one.
        platform::screen_use_headless(rows, cols);
        options = TestTerminal(out_);
        options.term = type;
        options.rows = rows;
        options.cols = cols;
    }
    ~Session() {
        // Comes before the closes, so that whatever the screen does on leaving the terminal still
        // finds its descriptor open.
        platform::screen_use_headless(25, 80);
        if (out_ >= 0) close(out_);
        if (peer_ >= 0) close(peer_);
    }
    bool open() { return out_ >= 0 && platform::screen_open_terminal(options); }

    // What the screen wrote since the last call goes to the model; returns the
    // number of writes.
    int take() {
        int writes = 0;
        bytes.clear();
        // As large as the socket buffers asked for: a packet longer than the buffer given to recv
        // loses its tail, and the model would see a sequence cut short.
        std::vector<char> buf(1 << 20);
        while (true) {
            const ssize_t n = recv(peer_, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n < 0) break;
            ++writes;
            bytes.append(buf.data(), static_cast<std::size_t>(n));
            model.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        }
        return writes;
    }
    int flush() {
        platform::screen_flush();
        return take();
    }

    TermModel model;
    platform::TerminalOptions options;
    std::string bytes;  // the last take's

  private:
    int out_ = -1, peer_ = -1;
};

// Gives neighbouring cells different characters and attributes. Row 1, column 2 with salt 0 has
// attribute 7 + 6 = 13 and character 80 + 2 = 82, the cell 0x0D52. A salt one higher changes the
// character of every cell, so nothing can be skipped as unchanged.
void fill(int rows, int cols, int salt) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            platform::screen_write(
                r, c,
                static_cast<platform::screen_cell>(((r * 7 + c * 3 + salt) % 256) << 8 |
                                                   ((r * 80 + c + salt) % 256)));
}

class TerminalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        // Before the open, because the terminal takes the locale it is opened in.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        ASSERT_TRUE(term_.open());
    }
    Session term_;
};

TEST_F(TerminalOutput, DrawsUnicodeFramesOnTheAlternateScreenAndGivesItBack) {
    EXPECT_TRUE(platform::screen_is_terminal());
    // The high byte is the attribute and the low byte the code page 437 character. 0x17 is light
    // grey on PC blue. The PC has blue as 1 and red as 4 and the terminal has them the other way
    // round, so the model is expected to show 7 on 4.
    platform::screen_write(0, 0, 0x17C9);
    platform::screen_write(0, 1, 0x17CD);
    platform::screen_write(0, 2, 0x1701);
    platform::screen_set_cursor(5, 7);
    EXPECT_EQ(term_.flush(), 1);                                    // one write a flush
    EXPECT_NE(term_.bytes.find("\x1b[?1049h"), std::string::npos);  // alternate screen
    // The three characters in UTF-8 with nothing between them: adjacent cells of one look need no
    // cursor move and no colour change.
    EXPECT_NE(term_.bytes.find("\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA"), std::string::npos);
    const TermModel& m = term_.model;
    EXPECT_TRUE(m.alternate);
    EXPECT_EQ(m.at(0, 0), (Cell{U'\u2554', 7, 4}));
    EXPECT_EQ(m.at(0, 2), (Cell{U'\u263A', 7, 4}));
    EXPECT_EQ(m.row, 5);  // the cursor where the buffer has it
    EXPECT_EQ(m.col, 7);
    platform::screen_close();
    EXPECT_FALSE(platform::screen_is_terminal());
    EXPECT_EQ(term_.take(), 1);
    EXPECT_NE(term_.bytes.find("\x1b[?1049l"), std::string::npos);
    EXPECT_FALSE(m.alternate);
    EXPECT_TRUE(m.cursor_shown);
    EXPECT_TRUE(m.auto_margins);
    // The cursor was at 5, 7, so closing moves it to the start of the bottom line before it leaves
    // the page, and not after.
    EXPECT_EQ(m.left_alternate_at_row, 24);  // on the bottom line
    EXPECT_EQ(m.left_alternate_at_col, 0);
    EXPECT_EQ(platform::screen_read(0, 0), 0x17C9);  // the buffer stays
}

TEST_F(TerminalOutput, OnlyChangedCellsAreSent) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) platform::screen_write(r, c, 0x1E00 | ('a' + (r + c) % 26));
    EXPECT_EQ(term_.flush(), 1);
    const std::size_t full = term_.bytes.size();
    EXPECT_EQ(term_.flush(), 0);  // nothing changed, nothing sent
    EXPECT_EQ(term_.bytes.size(), 0u);
    platform::screen_write(12, 40, 0x4F58);
    platform::screen_write(12, 43, 0x4F59);
    // Columns 40 and 43 change, 41 and 42 do not. The count of 2 shows that the gap is crossed by
    // moving the cursor and not by printing the old cells again.
    const int before = term_.model.printed;
    EXPECT_EQ(term_.flush(), 1);
    EXPECT_EQ(term_.model.printed - before, 2);
    EXPECT_EQ(term_.model.at(12, 40), (Cell{U'X', 15, 1}));
    // 12 + 41 is 53, and 53 % 26 is 1, hence the b. Attribute 0x1E is PC yellow on PC blue, which
    // are the terminal's 11 and 4.
    EXPECT_EQ(term_.model.at(12, 41), (Cell{U'b', 11, 4}));  // skipped, as it was
    EXPECT_EQ(term_.model.at(12, 43), (Cell{U'Y', 15, 1}));
    EXPECT_LT(term_.bytes.size() * 20, full);
}

TEST(TerminalColours, EachTerminalTypeShowsTheAttributesItCan) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // 0x9C splits into 0xC, PC light red, and 0x9, which is bit 7 and PC blue. PC red is the
    // terminal's 1, with intensity 1 + 8 = 9; PC blue is its 4, or 4 + 8 = 12 when bit 7 counts as
    // a bright background.
    const struct {
        const char* type;
        unsigned attr;
        bool bright;
        Cell shown;
    } cases[] = {
        // 16 colours: light red on blue, bit 7 a bright blue background or ignored.
        {"xterm-256color", 0x9C, true, {U'A', 9, 12}},
        {"xterm-256color", 0x9C, false, {U'A', 9, 4}},
        {"xterm-256color", 0x70, false, {U'A', 0, 7}},
        // 8 colours: intensity is bold.
        {"xterm", 0x9C, true, {U'A', 1, 4, true}},
        {"xterm", 0x07, false, {U'A', 7, 0}},
        // No colours: intensity is bold, black on a background is reverse.
        {"vt100", 0x0F, false, {U'A', -1, -1, true}},
        {"vt100", 0x70, false, {U'A', -1, -1, false, true}},
        {"vt100", 0x1F, false, {U'A', -1, -1, true}},
        {"vt100", 0x07, false, {U'A', -1, -1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " attribute " + std::to_string(k.attr));
        Session term(k.type);
        ASSERT_TRUE(term.open());
        // An expected foreground of -1 marks a terminal without colours.
        EXPECT_EQ(platform::screen_has_colour(), k.shown.fg >= 0);
        // A cell of another look first: the one tested must not inherit from it.
        platform::screen_write(1, 0, 0x7F00 | 'B');
        platform::screen_write(1, 1, static_cast<platform::screen_cell>(k.attr << 8 | 'A'));
        platform::screen_set_bright_background(k.bright);
        term.flush();
        EXPECT_EQ(term.model.at(1, 1), k.shown);
        // The model takes "38;5;9" and "91" for the same colour, so the bytes are looked at as
        // well: the short codes 90 + 1 and 100 + 4 have to be there.
        if (k.attr == 0x9C && k.bright && k.shown.fg == 9) {
            // Light red is colour 9, a bright blue background colour 12.
            EXPECT_NE(term.bytes.find("91"), std::string::npos) << term.bytes;
            EXPECT_NE(term.bytes.find("104"), std::string::npos) << term.bytes;
        }
    }
}

TEST(TerminalColours, PaletteReachesTerminalsThatCanChangeColoursAndIsGivenBack) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Session term("xterm-256color");
    ASSERT_TRUE(term.open());
    // Indexed by PC colour. The low three bits are strong blue, green and red, the next three the
    // weak ones. Register 6 holds 20, binary 010100: strong red and weak green, so A9/54/00 is
    // expected. The 0x3F put into register 1 has all six bits set and gives FF/FF/FF.
    int regs[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    regs[1] = 0x3F;  // blue becomes white
    platform::screen_set_palette(regs);
    term.flush();
    EXPECT_EQ(term.model.palette[4], "rgb:FF/FF/FF");  // PC blue is the terminal's colour 4
    EXPECT_EQ(term.model.palette[3], "rgb:A9/54/00");  // PC brown, the terminal's yellow
    platform::screen_close();
    term.take();
    EXPECT_TRUE(term.model.palette_reset);
}

TEST(TerminalOutputModel, ChangedCellsLeaveTheScreenAsAFullRedrawWould) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Each step changes the buffer and flushes; what the terminal then shows must
    // be what a terminal taken afresh makes of the whole buffer.
    auto scatter = [] {
        // Neighbours, a lone cell and both ends of a row, then the bottom right corner, where a
        // plain write would scroll.
        for (int c : {0, 5, 6, 40, 79}) platform::screen_write(3, c, 0x4E00 | ('a' + c % 26));
        platform::screen_write(24, 79, 0x1FC9);
        platform::screen_write(10, 0, 0x9C41);
    };
    // A run of cells whose attribute changes every cell, amid unchanged ones.
    auto stripes = [] {
        for (int c = 20; c < 60; ++c)
            platform::screen_write(
                7, c,
                static_cast<platform::screen_cell>((c % 2 ? 0x1F : 0xE4) << 8 | ('A' + c % 26)));
    };
    // The steps build on one another, as the buffer is not cleared between them. A lambda without
    // captures converts to the plain function pointer kept here; the + in front of the named ones
    // makes that conversion explicit.
    const struct {
        const char* what;
        void (*step)();
        bool bright;
    } steps[] = {
        {"first draw", [] {}, false},
        {"whole screen changed", [] { fill(25, 80, 1); }, false},
        {"scattered cells", +scatter, false},
        {"a row of changing attributes", +stripes, false},
        {"bright backgrounds on", [] {}, true},
        {"bright backgrounds off", [] {}, false},
        {"a row of blanks",
         [] {
             for (int c = 0; c < 80; ++c) platform::screen_write(12, c, 0x0720);
         },
         false},
        // Short runs of unchanged blanks between them, of the same look.
        {"letters between unchanged blanks",
         [] {
             // Writes columns 0, 2, 6, 8, 12 and so on, which leaves gaps of one and three blanks
             // in turn.
             for (int c = 0; c < 80; c += 2 + c % 3)
                 platform::screen_write(12, c, 0x0700 | ('a' + c % 26));
         },
         false},
        {"cursor moved and hidden",
         [] {
             platform::screen_set_cursor(24, 79);
             platform::screen_set_cursor_shape(0, 0);
         },
         false},
    };
    for (const char* type : {"xterm-256color", "xterm", "vt100"}) {
        SCOPED_TRACE(type);
        Session term(type);
        ASSERT_TRUE(term.open());
        fill(25, 80, 0);
        for (const auto& s : steps) {
            SCOPED_TRACE(s.what);
            s.step();
            // In the two steps about bright backgrounds no cell changes, only the meaning of
            // attribute bit 7, and the flush must still send its one write.
            platform::screen_set_bright_background(s.bright);
            EXPECT_EQ(term.flush(), 1);
            // A copy, because the close and the reopening below go on feeding term.model.
            const TermModel drawn = term.model;
            EXPECT_EQ(drawn.scrolls, 0);
            // A terminal taken afresh draws every cell from nothing.
            platform::screen_close();
            // The bytes of the close are taken apart from the redraw, so that the flush below
            // brings in the new drawing.
            term.take();
            ASSERT_TRUE(platform::screen_open_terminal(term.options));
            term.flush();
            EXPECT_TRUE(drawn.page() == term.model.page());
            EXPECT_EQ(drawn.row, term.model.row);
            EXPECT_EQ(drawn.col, term.model.col);
            EXPECT_EQ(drawn.cursor_shown, term.model.cursor_shown);
        }
    }
}

TEST(TerminalOutputModel, TheBottomRightCellIsWrittenWithoutScrolling) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const char* type : {"xterm-256color", "vt100"}) {
        SCOPED_TRACE(type);
        Session term(type, 4, 10);
        ASSERT_TRUE(term.open());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 10; ++c)
                platform::screen_write(r, c,
                                       static_cast<platform::screen_cell>(0x0700 | ('a' + r)));
        platform::screen_write(3, 9, 0x0758);
        term.flush();  // the whole screen
        // The first flush reaches the corner at the end of a full drawing, this one by going
        // straight to it; both ways have to avoid the scroll. One scroll would move row 1 to the
        // top and show a b at 0, 0.
        platform::screen_write(3, 9, 0x0759);
        term.flush();  // only that cell
        EXPECT_EQ(term.model.scrolls, 0);
        EXPECT_EQ(term.model.at(0, 0).ch, U'a');
        EXPECT_EQ(term.model.at(3, 9).ch, U'Y');
        EXPECT_TRUE(term.model.auto_margins);  // switched back on after it
    }
}

TEST(TerminalOutputModel, WithoutAPageOfItsOwnTheDrawingStaysAboveAnEmptyBottomLine) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Session term("vt100", 4, 10);
    ASSERT_TRUE(term.open());
    EXPECT_FALSE(platform::screen_page_left_at_close());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            platform::screen_write(r, c, static_cast<platform::screen_cell>(0x7000 | ('a' + r)));
    platform::screen_set_cursor(1, 1);
    term.flush();
    platform::screen_close();
    term.take();
    EXPECT_EQ(term.model.row, 3);
    EXPECT_EQ(term.model.col, 0);
    for (int c = 0; c < 10; ++c) {
        // Row 2 still holds its c, so the page was not scrolled to make room; row 3 held d and was
        // cleared instead. Attribute 0x70 shows as reverse, since a vt100 has no colours.
        EXPECT_EQ(term.model.at(2, c), (Cell{U'c', -1, -1, false, true}));
        EXPECT_EQ(term.model.at(3, c), Cell{});
    }
}

// A pseudo-terminal whose size the test sets, for the screen to take.
struct Pty {
    // The test keeps the master end to read output and set the size; the screen gets the slave
    // end. Both stay -1 until opened, and the destructor closes what was opened.
    int master = -1, slave = -1;
    Pty(int rows, int cols) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Leaves slave at -1, which the test asserts against before it uses the pair.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name) slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        // As with the socket, a write that finds the buffer full then fails instead of hanging the
        // test.
        fcntl(slave, F_SETFL, O_NONBLOCK);
        termios tio{};
        tcgetattr(slave, &tio);
        // Raw mode switches off output processing, so the bytes reach the model as the screen
        // wrote them, without a carriage return added to a newline.
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        set_size(rows, cols);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void set_size(int rows, int cols) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        // Set on the master, the size is the one the slave end reports to the screen.
        ioctl(master, TIOCSWINSZ, &ws);
    }
    std::string output() const { return testsupport::DrainPty(master, 100); }
};

TEST(TerminalOutputModel, ResizeAndResumeRedrawEverything) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    {
        SCOPED_TRACE("resume");
        Session term;
        ASSERT_TRUE(term.open());
        fill(25, 80, 3);
        platform::screen_set_cursor(3, 4);
        term.flush();
        const TermModel before = term.model;
        platform::screen_suspend();
        EXPECT_EQ(term.take(), 1);
        EXPECT_FALSE(term.model.alternate);  // the user's own page while a child runs
        EXPECT_TRUE(term.model.cursor_shown);
        EXPECT_EQ(term.model.left_alternate_at_row, 24);
        EXPECT_EQ(term.model.left_alternate_at_col, 0);
        platform::screen_resume();
        // take() and not flush(): resuming has to redraw by itself.
        EXPECT_EQ(term.take(), 1);
        // A terminal that knew nothing before shows the whole screen from this alone.
        TermModel fresh(25, 80);
        // bytes holds the last take alone, which is the output of the resume. A redraw that left
        // out cells as already shown would leave blanks in this model.
        fresh.feed(term.bytes);
        EXPECT_TRUE(fresh.alternate);
        EXPECT_TRUE(fresh.page() == before.page());
        EXPECT_EQ(fresh.row, 3);
        EXPECT_EQ(fresh.col, 4);
    }
    {
        SCOPED_TRACE("resize");
        Pty pty(6, 20);
        ASSERT_GE(pty.slave, 0);
        platform::screen_use_headless(6, 20);
        platform::TerminalOptions o = TestTerminal(pty.slave);
        // With no size given the screen goes by the device, so that set_size() below has an
        // effect; Session gives fixed numbers instead.
        o.rows = o.cols = 0;
        ASSERT_TRUE(platform::screen_open_terminal(o));
        fill(6, 20, 5);
        platform::screen_flush();
        TermModel live(6, 20);
        live.feed(pty.output());
        // As many cells as before, in another shape.
        pty.set_size(10, 12);
        platform::screen_sync();
        // 6 * 20 and 10 * 12 are both 120, so a check of the number of cells alone would miss this
        // resize.
        ASSERT_EQ(platform::screen_rows(), 10);
        ASSERT_EQ(platform::screen_cols(), 12);
        TermModel fresh(10, 12);
        fresh.feed(pty.output());
        // The same buffer drawn by a terminal taken afresh at the new size.
        platform::screen_close();
        // Throws away what the close wrote, so that the model below is fed by the new opening
        // alone.
        pty.output();
        ASSERT_TRUE(platform::screen_open_terminal(o));
        platform::screen_flush();
        TermModel whole(10, 12);
        whole.feed(pty.output());
        EXPECT_TRUE(fresh.page() == whole.page());
        // The top left cell is in both shapes, so its contents have to survive the resize.
        EXPECT_EQ(fresh.at(0, 0), live.at(0, 0));
        // The screen leaves the pair before pty goes out of scope and closes both ends.
        platform::screen_use_headless(25, 80);
        pty.output();
    }
}

TEST(TerminalOpen, TypesThatCannotAddressTheCursorAreRefused) {
    // Writes to /dev/null succeed, so a refusal can only be due to the terminal type.
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    for (const char* type : {"dumb", "no-such-terminal-type"}) {
        SCOPED_TRACE(type);
        platform::TerminalOptions o = TestTerminal(out);
        o.term = type;
        EXPECT_FALSE(platform::screen_open_terminal(o));
        EXPECT_FALSE(platform::screen_is_terminal());
    }
    close(out);
}

TEST(TerminalOpen, AFailingTerminalNeitherHangsNorStopsTheProgram) {
    // Every write to /dev/full fails with ENOSPC, while opening it works. The loop changes a new
    // cell each time so that each flush has something to send. Nothing is asserted afterwards:
    // that the calls return is the result.
    const int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    platform::screen_use_headless(25, 80);
    ASSERT_TRUE(platform::screen_open_terminal(TestTerminal(out)));
    for (int i = 0; i < 3; ++i) {
        platform::screen_write(0, i, 0x0741);
        platform::screen_flush();
    }
    platform::screen_bell();
    platform::screen_close();
    platform::screen_use_headless(25, 80);
    close(out);
}

TEST(TerminalGlyphs, EveryByteShowsAsItsCharacterOrItsStandIn) {
    const char* old_all = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the string getenv returned. Below, old_all serves only
    // to tell whether the variable was set.
    const std::string saved_all = old_all ? old_all : "";
    // What a UTF-8 terminal shows in one column, asked of the C library.
    const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    ASSERT_TRUE(utf8_locale);
    const auto narrow = [&](char32_t u) {
        // uselocale changes the calling thread alone and is undone before returning, so the
        // process locale, which the test is about, stays as it was. Control characters have a
        // width of -1 and do not count as narrow.
        const locale_t before = uselocale(utf8_locale);
        const bool one = wcwidth(static_cast<wchar_t>(u)) == 1;
        uselocale(before);
        return one;
    };
    const struct {
        const char* locale;
        int codepage;
        unsigned char byte;
        char32_t shown;
        bool loaded;  // the program loaded the locale before; else only LC_ALL names it
    } cases[] = {
        {"C.UTF-8", 437, 0xC9, U'\u2554', true},
        {"C.UTF-8", 437, 0x01, U'\u263A', true},
        {"C.UTF-8", 437, 0x80, U'\u00C7', true},
        {"C.UTF-8", 866, 0x80, U'\u0410', true},
        {"C", 437, 0xC9, U'+', true},
        {"C", 437, 0x80, U'C', true},
        {"C.UTF-8", 437, 0xC9, U'\u2554', false},
        {"C.utf8", 866, 0x80, U'\u0410', false},
        {"de_DE.UTF-8@euro", 850, 0x82, U'\u00E9', false},
        {"C", 437, 0xC9, U'+', false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.locale) + " cp" + std::to_string(k.codepage) +
                     (k.loaded ? " loaded" : " named"));
        // The terminal takes the locale it is opened in.
        setenv("LC_ALL", k.locale, 1);
        // In the cases named but not loaded the process stays in "C", and LC_ALL is all there is
        // to tell the terminal's character set by.
        ASSERT_NE(std::setlocale(LC_CTYPE, k.loaded ? k.locale : "C"), nullptr);
        const bool utf8 = std::string(k.locale) != "C";
        Session term;
        ASSERT_TRUE(term.open());
        term.flush();
        // A locale the environment names as UTF-8 is not loaded to learn it.
        if (!k.loaded) EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
        // The code page may change while the terminal is open.
        ASSERT_TRUE(platform::set_screen_codepage(k.codepage));
        // Four rows of 64: byte 0xC9 is 201 = 3 * 64 + 9 and stands at row 3, column 9.
        for (int b = 0; b < 256; ++b)
            platform::screen_write(b / 64, b % 64, static_cast<platform::screen_cell>(0x0700 | b));
        term.flush();
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t u = platform::screen_to_unicode(byte);
            // Past ASCII the stand-in is the character's, never another letter.
            const char fallback =
                b < 128 ? platform::cp437_ascii_fallback(byte) : platform::ascii_stand_in(u);
            // A character that is not one column wide falls back even on a UTF-8 terminal, since
            // it would shift the cells after it. In "C" everything falls back: 0x80 in code page
            // 437 is U+00C7, expected as a plain C.
            const char32_t want = utf8 && narrow(u) ? u : static_cast<char32_t>(fallback);
            ASSERT_EQ(term.model.at(b / 64, b % 64).ch, want) << "byte " << b;
        }
        // The loop works out what it wants with the program's own tables; the fixed character from
        // the case checks one entry independently of them.
        EXPECT_EQ(term.model.at(k.byte / 64, k.byte % 64).ch, k.shown);
        // The next case opens its terminal with code page 437 again, so that its own change is
        // once more made while open.
        platform::set_screen_codepage(437);
    }
    freelocale(utf8_locale);
    if (old_all)
        setenv("LC_ALL", saved_all.c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
}

TEST(HeadlessScreen, WritesOutsideAreDroppedAndResizeKeepsContents) {
    platform::screen_use_headless(3, 4);
    // Taken as a plain offset, row 0 column 4 would be cell 4, which is row 1 column 0; the column
    // has to be checked by itself.
    platform::screen_write(0, 4, 0x0741);
    platform::screen_write(3, 0, 0x0741);
    platform::screen_write(-1, -1, 0x0741);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(platform::screen_read(r, c), platform::kBlankCell);
    platform::screen_write(2, 3, 0x0742);
    platform::screen_set_cursor(2, 3);
    platform::screen_set_device_size(2, 2);
    EXPECT_TRUE(platform::screen_poll_resize());
    int r = 0, c = 0;
    platform::screen_get_cursor(r, c);
    // The cursor was at 2, 3, outside the new 2 by 2 screen, and is pulled to its last row and
    // column.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    platform::screen_set_device_size(3, 4);
    platform::screen_sync();
    EXPECT_EQ(platform::screen_read(2, 3), platform::kBlankCell);  // cut off by the shrink
    platform::screen_use_headless(25, 80);
}

// A run of cells is clipped exactly as the same cells one at a time are: a
// row above or below the screen, columns left of it, past its right edge,
// across both edges, no cells at all, and counts whose end does not fit an int.
TEST(HeadlessScreen, RunsOfCellsAreClippedAsSingleCellsAre) {
    constexpr int kRows = 3, kCols = 5;
    const struct {
        int row, col, n;
    } cases[] = {
        {1, 0, 5},
        {1, 1, 3},
        {0, -2, 4},
        {2, -7, 3},
        {1, 3, 9},
        {1, 5, 2},
        {1, 9, 1},
        {1, -2, 9},
        {-1, 0, 5},
        {3, 0, 5},
        {-9, -9, 20},
        {1, 2, 0},
        {1, 2, -4},
        {1, -9, 0},
        {1, 4, 1},
        {2, -1, 1},
        {1, 2, INT_MAX},
        {1, INT_MAX, 3},
        {1, INT_MIN, INT_MAX},
    };
    const auto paint = [] {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                platform::screen_write(r, c,
                                       static_cast<platform::screen_cell>(0x0100 + r * 16 + c));
    };
    const auto shot = [] {
        std::vector<platform::screen_cell> v;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) v.push_back(platform::screen_read(r, c));
        return v;
    };
    // The one-cell calls; none past 64 cells is on a screen this narrow.
    const auto one_by_one = [](int row, int col, int n, auto fn) {
        // k is a long so that col + k does not overflow an int on 64-bit Linux: from column
        // INT_MAX only k = 0 is called. A count of 0 or less calls nothing. The run of INT_MAX
        // cells from INT_MIN ends at column -2, short of the screen, so stopping at 64 loses
        // nothing there.
        for (long k = 0; k < std::min(n, 64) && col + k <= INT_MAX; ++k)
            fn(row, static_cast<int>(col + k), static_cast<int>(k));
    };
    std::vector<platform::screen_cell> source(64);
    // The value tells the position in the run. A run from column -2 has to put 0x4102 into column
    // 0, so clipping on the left must also move the source on by two.
    for (std::size_t k = 0; k < source.size(); ++k)
        source[k] = static_cast<platform::screen_cell>(0x4100 + k);
    platform::screen_use_headless(kRows, kCols);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " col " << c.col << " n " << c.n);
        paint();
        one_by_one(c.row, c.col, c.n,
                   [&](int r, int col, int k) { platform::screen_write(r, col, source[k]); });
        const auto written = shot();
        paint();
        // Held to 64 because the source has no more cells; the fill below reads no source and gets
        // the count as it stands, INT_MAX included.
        platform::screen_write_span(c.row, c.col, source.data(), std::min(c.n, 64));
        EXPECT_EQ(shot(), written);

        paint();
        one_by_one(c.row, c.col, c.n,
                   [](int r, int col, int) { platform::screen_write(r, col, 0x1F2A); });
        const auto filled = shot();
        paint();
        platform::screen_fill_span(c.row, c.col, 0x1F2A, c.n);
        EXPECT_EQ(shot(), filled);

        // Reading needs a buffer of n cells, which is out of the question for the INT_MAX counts.
        if (c.n > 64) continue;
        paint();
        // The filler 0x5555 is in none of the cells drawn here. Two more of it after the n cells
        // show a read that runs too far, and a count of 0 or less must leave the filler alone.
        std::vector<platform::screen_cell> got(std::max(c.n, 0) + 2, 0x5555), want = got;
        // Cells past the last column an int can name are outside too.
        std::fill_n(want.begin(), std::max(c.n, 0), platform::kBlankCell);
        one_by_one(c.row, c.col, c.n,
                   [&](int r, int col, int k) { want[k] = platform::screen_read(r, col); });
        platform::screen_read_span(c.row, c.col, got.data(), c.n);
        EXPECT_EQ(got, want);  // and nothing past the n cells
    }
    platform::screen_use_headless(25, 80);
}

}  // namespace
