/*
 * Makes text printable: control characters and malformed bytes become a backslash, an x and two
 * hex digits, while other characters pass through unchanged. Each turn of the main loop consumes
 * one byte or one whole UTF-8 sequence, so the position always advances.
 */
#include "lib/visible_text.h"

namespace {

void escape(std::string& out, unsigned char b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// Length of the well-formed UTF-8 sequence at `i` (2 to 4), or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // Some lead bytes narrow the range of the second byte: E0 and F0 would otherwise admit
        // overlong forms, ED surrogates, and F4 values above U+10FFFF.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, so after a nonzero result the
    // caller may read text[i + 1].
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

}  // namespace

std::string visible_text(std::string_view text, bool single_byte) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            escape(out, b);
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (single_byte) {
            if (b <= 0x9F)
                escape(out, b);
            else
                out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = utf8_length(text, i); n == 0) {
            // Only this byte is consumed and the next ones are judged anew: ED A0 80 ends as three
            // escapes.
            escape(out, b);
            ++i;
        } else if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control written in UTF-8.
            escape(out, b);
            escape(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}
