// The text screen: one buffer of cells (character byte low, attribute byte high)
// that the video layer writes and reads, shown by a back end. The headless back end
// only keeps the buffer (tests); the terminal back end draws, at each flush, only
// the cells that changed since the last one, composing the terminal's sequences
// from its terminfo entry and sending them in one write. Nothing else in the
// program writes to the terminal.
//
// Terminal modes: opening the terminal saves the terminal's modes; the first
// flush takes the alternate screen; closing gives both back. The keyboard's raw
// mode is switched on after screen_open_terminal and off before screen_close.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using screen_cell = std::uint16_t;
inline constexpr screen_cell kBlankCell = 0x0720;

// --- back ends -------------------------------------------------------------

// Drops any terminal and keeps only a buffer of rows x cols blank cells, cursor at
// 0,0, normal cursor, default palette. The state before any call is headless 80x25.
void screen_use_headless(int rows = 25, int cols = 80);

// Headless only: what the "terminal" now measures; taken at the next poll.
void screen_set_device_size(int rows, int cols);

struct TerminalOptions {
    int out_fd = 1;              // where the drawing goes
    const char* term = nullptr;  // terminal type, nullptr = $TERM
    int rows = 0, cols = 0;      // size to assume when the device cannot report one
};

// Takes the terminal: alternate screen, colours, an empty screen redrawn from the
// buffer at the next flush. False (and still headless) when the terminal type is
// unknown or cannot address the cursor.
bool screen_open_terminal(const TerminalOptions& options = {});

// Gives the terminal back as it was found (idempotent; also run at normal exit).
// The buffer stays, headless. The error exit calls this before ending the program.
void screen_close();

bool screen_is_terminal();

// True when the terminal shows the program on a page of its own (the alternate
// screen) that screen_close leaves: what is drawn just before closing is never
// seen there.
bool screen_page_left_at_close();

// For a crash handler (async-signal-safe): attributes off, the cursor shown and
// the alternate screen left, once.
void screen_emergency_restore();

// While a child program runs: the terminal is given back, then taken again and
// fully redrawn.
void screen_suspend();
void screen_resume();

// --- key-wait service --------------------------------------------------------

// Draws what changed since the last flush (nothing for the headless back end).
void screen_flush();

// Takes a new device size: the buffer keeps its top-left contents, new cells are
// blank, the cursor is kept inside, the resize handler runs and the next flush
// redraws everything. True when the size changed.
bool screen_poll_resize();

// Both of the above, in that order: what the keyboard calls before it waits.
void screen_sync();

using ScreenResizeFn = void (*)(int rows, int cols);
void screen_set_resize_handler(ScreenResizeFn fn);

// --- the buffer ----------------------------------------------------------------

int screen_rows();
int screen_cols();

// Outside the screen a read gives a blank and a write does nothing.
screen_cell screen_read(int row, int col);
void screen_write(int row, int col, screen_cell cell);

// The same for n cells of one row from col rightwards, as n calls for one
// cell each would do (n of 0 or less: none).
void screen_read_span(int row, int col, screen_cell* out, int n);
void screen_write_span(int row, int col, const screen_cell* cells, int n);
void screen_fill_span(int row, int col, screen_cell cell, int n);

// --- cursor, colours, mode -------------------------------------------------------

void screen_set_cursor(int row, int col);
void screen_get_cursor(int& row, int& col);

// Cursor lines of a character cell (0 = top). end 0 hides the cursor; a shape that
// covers most of the cell shows as a block, else as the terminal's normal cursor.
void screen_set_cursor_shape(int start, int end);
void screen_get_cursor_shape(int& start, int& end);

// Attribute bit 7: bright background when on, blink (ignored) when off.
void screen_set_bright_background(bool on);
bool screen_bright_background();

// Kept in the state; the palette also reaches terminals that can redefine colours.
void screen_set_border(int colour);
int screen_border();
void screen_set_palette(const int (&registers)[16]);
void screen_get_palette(int (&registers)[16]);

// A request for a number of rows is recorded only: the terminal decides the size.
void screen_set_requested_rows(int rows);
int screen_requested_rows();

// False for a terminal without colours (monochrome display).
bool screen_has_colour();

// The terminal bell.
void screen_bell();

// --- the system --------------------------------------------------------------

// Kernel release as major and minor numbers (e.g. 6 and 1).
void os_version(int& major, int& minor);

}  // namespace platform
