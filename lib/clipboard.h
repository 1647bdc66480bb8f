// The system clipboard: plain text is written to it; reading is not offered.
#pragma once

#include <cstddef>
#include <string_view>

class vclipboard {
  public:
    vclipboard() = default;
    // Hands the text (screen code-page bytes) to the clipboard. True when the
    // data was set; 0 for an empty text (which still empties the clipboard)
    // and where there is no terminal to pass it on.
    int write_text(std::string_view text);
    // Reading the clipboard is not offered: nothing to open or read.
    int open_read() { return 0; }
    const char* read_line(char* buffer, std::size_t size) { return nullptr; }
    void close() {}
};
