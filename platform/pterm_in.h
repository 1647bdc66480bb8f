// Keyboard input from the terminal: raw mode, the keyboard protocols that let
// modified keys arrive distinctly, reading with a time-out, and the decoder that
// turns terminal byte sequences into 16-bit PC key codes (scan code high,
// character low, US keyboard scan codes).
//
// Ordinary characters come out with scan code 0 (digits, letters, punctuation,
// control characters and code-page bytes 128-255); the keyboard layer gives them
// the scan code of its table. Keys whose scan code says more than the character
// (Enter, Ctrl-Enter, Tab, Backspace, Esc, function, cursor and Alt keys) come
// out complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform {

// Shift-state bits of a key, as the keyboard's shift-state query reports them.
inline constexpr std::uint8_t kShiftRight = 1;
inline constexpr std::uint8_t kShiftLeft = 2;
inline constexpr std::uint8_t kShiftCtrl = 4;
inline constexpr std::uint8_t kShiftAlt = 8;

struct term_key {
    std::uint16_t code = 0;
    std::uint8_t shift = 0;  // the modifiers held with the key
    char32_t refused = 0;    // the character of a kRefusedChar key
};

// The key of a typed character that the screen's code page has no byte for:
// no PC key has this code, so the keyboard layer can say which character it
// was instead of losing it without a word. Where the character has an ASCII
// stand-in (transliteration()), the stand-in's characters follow it as keys.
inline constexpr std::uint16_t kRefusedChar = 0xFFFE;

// The code-page byte for a Unicode character, or -1 when the page has none.
using codepage_map_fn = int (*)(char32_t ch);

// Decodes bytes fed in any pieces. A sequence cut at a read boundary stays
// pending until its rest arrives or the reader gives up waiting (expire).
class term_key_decoder {
  public:
    term_key_decoder();

    void feed(std::string_view bytes);

    // Takes the next complete key; false when none is complete.
    bool next(term_key& out);
    bool peek(term_key& out) const;

    // True when bytes are held that may be the start of a longer sequence.
    bool partial() const { return !pending_.empty(); }

    // The rest of a pending sequence is not coming: a lone Esc becomes Esc, Esc
    // with "[" or "O" becomes Alt with that key, anything else is dropped.
    void expire();

    // Drops complete and pending input alike.
    void clear();

    // Incoming characters above 127 go through this map (code page 437 by
    // default); characters without a byte of 128-255 there become kRefusedChar,
    // followed by the keys of their stand-in where they have one.
    void set_codepage_map(codepage_map_fn map) { map_ = map; }

    // The terminal sends a single-byte set (bytes 128-255 as Unicode, 0 where
    // the set has none) instead of UTF-8; null: UTF-8.
    void set_input_set(const char32_t* high) { input_set_ = high; }

  private:
    void decode();
    void emit(std::uint16_t code, std::uint8_t shift, char32_t refused = 0);

    std::string pending_;
    bool discarding_ = false;  // inside an over-long sequence, dropped to its end
    std::deque<term_key> ready_;
    codepage_map_fn map_;
    const char32_t* input_set_ = nullptr;
};

// --- the terminal --------------------------------------------------------------

// Takes the terminal on fd: saves its modes, switches to raw input (signals,
// flow control and CR translation off, so Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z
// are keys and Enter is CR) and asks for the modifyOtherKeys and CSI u keyboard
// protocols. False when fd is not a terminal; input then stays headless.
// The keys of characters above 127 are read in the locale's set
// (locale_single_byte_set) where it is a single-byte one, else as UTF-8.
bool term_in_open(int fd = 0);

// Switches the protocols off and gives the modes back (idempotent; also run at
// normal exit).
void term_in_close();

bool term_in_is_open();

// For a crash handler (async-signal-safe): switches the protocols off and gives
// the modes back, once.
void term_in_emergency_restore();

// For a stop signal's handler (async-signal-safe, and without changing what the
// reader thinks it holds): before the process stops, the protocols off and the
// terminal's own modes; when it continues, the raw modes and the protocols
// again. Both do nothing while the reader does not hold the terminal raw.
void term_in_stop_give_back();
void term_in_stop_take_again();

// Raw input and the protocols again, after a child program had the terminal.
void term_in_set_raw();

// Before a child program: the terminal's own modes and no protocols.
void term_in_suspend();

// Bytes for the decoder as if typed (tests, and the headless run).
void term_in_inject(std::string_view bytes);

// Reads the next key. wait_ms 0 does not wait; > 0 waits up to that long;
// < 0 waits for a key but returns false after a signal or about a second, so
// that the caller can redraw. Without a terminal, a wait < 0 with no input left
// reads Esc, so that a key loop fed by a test or a closed input always ends.
bool term_in_read_key(term_key& out, int wait_ms);

// The next key without taking it, or false when none is complete now.
bool term_in_peek_key(term_key& out);

// Waits up to ms for input to arrive, a signal, or the end of the escape
// delay of a sequence cut short (sleeps without a terminal).
void term_in_wait_input(unsigned ms);
// How many waits term_in_wait_input made (tests count the key wait's wake-ups).
std::uint64_t term_in_wait_count();

// How long a lone Esc (or a cut sequence) waits for the rest; 50 ms default.
void term_in_set_escape_delay(unsigned ms);

void term_in_set_codepage_map(codepage_map_fn map);

// Drops injected and pending input (after tests).
void term_in_reset();

// Called each time a headless wait finds no input left and reads Esc instead:
// a test can fail there rather than spin in a loop that Esc never ends.
using term_in_dry_fn = void (*)();
void term_in_set_dry_hook(term_in_dry_fn fn);

}  // namespace platform
