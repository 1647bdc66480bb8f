// Internet message ids as MSGID and REPLY lines.
#include "app/vemsgid.h"

#include <cstdio>

#include "vall/vcrc.h"
#include "vall/vstrutil.h"

namespace {

// Gives 0 to 15 for either letter case and -1 for any other character, which lets the caller test
// and convert with one function.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string ConvertMessageId(std::string_view id, std::string_view echo_id,
                             std::string_view keyword) {
    std::string out = "\x01";
    out.append(keyword);
    out += ": ";
    constexpr std::string_view kEncoded = "<MSGID_";
    // The prefix matches in either case. This branch returns without a serial, since the decoded
    // text is the whole value.
    if (id.size() >= kEncoded.size() && equal_nocase(id.substr(0, kEncoded.size()), kEncoded)) {
        std::string_view rest = id.substr(kEncoded.size());
        // Without an '@', find yields npos and the full rest is kept.
        rest = rest.substr(0, rest.find('@'));
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            // "=40" gives 4 * 16 + 0 = 64, an '@'. An '=' without two hex digits after it is
            // copied as it stands.
            if (c == '=' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 &&
                HexDigit(rest[i + 2]) >= 0) {
                const int b = HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]);
                // A control byte would end or forge a control line.
                out += b < 0x20 ? '_' : static_cast<char>(b);
                i += 2;
            } else if (c == '_') {
                out += ' ';
            } else {
                out += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
            }
        }
        return out;
    }
    // An id with a space is quoted and its inner quotes doubled, so a "b becomes "a ""b".
    const bool quote = id.find(' ') != std::string_view::npos;
    if (quote) out += '"';
    for (char c : id) {
        if (quote && c == '"') out += '"';
        out += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    if (quote) out += '"';
    // The sum runs over the unaltered id and continues over the echo id; the final inversion comes
    // once, after both.
    std::uint32_t crc = crc32_string(id, false, 0xFFFFFFFFu);
    crc = crc32_string(echo_id, true, crc) ^ 0xFFFFFFFFu;
    char serial[16];
    std::snprintf(serial, sizeof serial, " %08x", static_cast<unsigned>(crc));
    out += serial;
    return out;
}
