/*
 * Wraps text in an OSC 52 escape sequence, base64-encoded, and sends it to the current terminal
 * target. That target is standard output unless another one was installed, and nothing is sent
 * when it is not a terminal. The installed pointer is not owned, so the object must outlive its
 * use or be replaced with null first.
 */
#include "platform/pclip.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

class stdout_terminal : public terminal_out {
  public:
    bool is_terminal() override { return isatty(STDOUT_FILENO) == 1; }
    bool write(std::string_view bytes) override {
        // A write may take only part of the bytes, so the loop goes on with the rest. An
        // interrupted call is repeated, and a result of 0 counts as failure rather than looping
        // forever.
        while (!bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
};

terminal_out* installed = nullptr;

std::string base64(std::string_view in) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                           static_cast<unsigned char>(in[i + 1]) << 8 |
                           static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits and are marked with '=':
    // "M" becomes "TQ==".
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

void set_terminal_out(terminal_out* out) {
    installed = out;
}

terminal_out& current_terminal_out() {
    static stdout_terminal standard;
    return installed ? *installed : standard;
}

std::string osc52_sequence(std::string_view utf8_text) {
    return "\x1b]52;c;" + base64(utf8_text) + "\x07";
}

int clip_write_text(std::string_view utf8_text) {
    terminal_out& out = current_terminal_out();
    if (!out.is_terminal()) return 0;
    if (!out.write(osc52_sequence(utf8_text))) return 0;
    return utf8_text.empty() ? 0 : 1;
}

}  // namespace platform
