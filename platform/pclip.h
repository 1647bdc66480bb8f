// The system clipboard, written (never read) through the terminal with the
// OSC 52 sequence, which tmux and most terminal emulators pass on.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where control sequences for the terminal go. The default is standard
// output, a terminal only when isatty says so; tests install their own.
class terminal_out {
  public:
    virtual ~terminal_out() = default;
    virtual bool is_terminal() = 0;
    virtual bool write(std::string_view bytes) = 0;
};
// Installs a target (null restores standard output).
void set_terminal_out(terminal_out* out);
terminal_out& current_terminal_out();

// ESC ] 52 ; c ; <base64 of the UTF-8 text> BEL
std::string osc52_sequence(std::string_view utf8_text);

// Sets the clipboard to the text; an empty text clears it. Returns 1 when a
// non-empty text was handed to the terminal, 0 otherwise (no terminal, a
// failed write, or an empty text).
int clip_write_text(std::string_view utf8_text);

}  // namespace platform
