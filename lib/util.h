// Small utilities: configuration switch words, Microsoft Binary Format
// singles, number helpers, the mouse placeholder and the time-slice release.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The value of a configuration switch word: digits give their number; an
// empty word, Y..., T... and ON give 1; AL.../AS... 2; other A... 3; M... 4;
// everything else 0.
int parse_switch_value(std::string_view word);

// Percentage of total that part leaves, rounded half up; 100 for total 0.
long calc_percent(long total, long part);
// The smallest multiple of b above a (the next tab stop); a itself when b is
// not positive.
long next_multiple(long a, long b);

// Hexadecimal digits after leading blanks, up to the first other character.
unsigned long hex_to_long(std::string_view text);
int hex_to_int(std::string_view text);

// The value as binary digits, most significant first, without leading zeros
// but with at least min_digits digits (0 gives all 32).
std::string to_binary_string(std::uint32_t value, int min_digits);

// Microsoft Binary Format single (exponent byte on top, bias 128, implied
// leading one, sign ignored) to an unsigned integer, truncating; values at or
// above 2^32 give 0xFFFFFFFF.
std::uint32_t msbin_to_long(std::uint32_t value);
// The inverse: exact up to 2^24; larger values lose their low bits.
std::uint32_t long_to_msbin(std::uint32_t value);

struct name_value {
    const char* name;
    int value;
};
// Looks a name up without regard to case; true and the value when found.
bool lookup_name_value(std::string_view name, int& out, std::span<const name_value> table);

// The number at the start of a text (leading blanks and a sign allowed); it
// saturates instead of overflowing.
long atoi_text(std::string_view text);
std::string ultoa_static(unsigned long n);

// A mouse whose device operations are placeholders: no mouse in this build.
class mouse {
  public:
    mouse() { reset(); }
    ~mouse() { reset(); }
    bool present() const { return present_; }
    int level() const { return level_; }
    int set_level(int n);
    void hide_pointer() {}
    void show_pointer() {}
    void get_position(int& row, int& col) const {
        row = row_;
        col = col_;
    }
    void set_text_pointer(unsigned screen_mask, unsigned cursor_mask) {}
    void menu_hook() {}
    void pick_hook() {}

  private:
    void reset();
    bool present_ = false;
    int level_ = 0;
    int flag_ = 1;
    int row_ = 0, col_ = 0, buttons_ = 0, state_ = 0;
};
extern mouse the_mouse;

// The multitasking host that wants the time slice given back while the
// program polls for keys. Linux needs no such courtesy: nothing is detected.
struct multitasker {
    int detected = 0;
    std::string name;
};
extern multitasker the_multitasker;
void release_timeslice(const multitasker& m);
