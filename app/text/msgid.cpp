// Internet message ids as MSGID and REPLY lines.
#include "app/text/msgid.h"

#include <cstdio>

#include "lib/crc.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/str_util.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A counter this close to the clock walks with it: the rule of older serial
// files, which took the time itself.
constexpr std::uint32_t kNearClock = 0x40000000u;
constexpr std::uint32_t kAwayFromClock = 0x80000000u;

bool NearClock(std::uint32_t serial, std::uint32_t now) {
    return serial - now < kNearClock || now - serial < kNearClock;
}

// The last serial this process handed out.
std::uint32_t LastSerial = 0;

}  // namespace

std::uint32_t SerialAfter(std::uint32_t file_last, std::uint32_t process_last, std::uint32_t now) {
    std::uint32_t last = 0;
    for (const std::uint32_t c : {file_last, process_last}) {
        if (c == 0 || NearClock(c, now)) continue;
        // Of two counters the one further on (a file put back from a copy is behind).
        if (last == 0 || static_cast<std::int32_t>(c - last) > 0) last = c;
    }
    std::uint32_t next = last ? last + 1 : now + kAwayFromClock;
    if (last && next == 0) next = 1;  // the counter wraps past 0, which no serial takes
    if (NearClock(next, now)) next = now + kAwayFromClock;
    return next ? next : 1;
}

std::uint32_t NextMsgSerial(const std::string& serial_file, std::uint32_t now) {
    auto in_memory = [now] { return LastSerial = SerialAfter(0, LastSerial, now); };
    if (serial_file.empty()) return in_memory();
    vfile f(serial_file, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO);
    if (f.status() != 0) return in_memory();
    // Another copy may hold the lock for the moment of its own update.
    bool locked = false;
    for (int i = 0; i < 200 && !(locked = f.lock(0, 1) == 0); ++i) sleep_ms(10);
    if (!locked) return in_memory();
    std::uint8_t b[4] = {};
    f.lseek(0, SEEK_SET);
    std::uint32_t last = 0;
    if (f.read(b, 4) == 4)
        last = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    const std::uint32_t serial = SerialAfter(last, LastSerial, now);
    LastSerial = serial;
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(serial >> (8 * i));
    f.lseek(0, SEEK_SET);
    f.write(b, 4);
    f.unlock(0, 1);
    return serial;
}

std::string ConvertMessageId(std::string_view id, std::string_view echo_id,
                             std::string_view keyword) {
    std::string out = "\x01";
    out.append(keyword);
    out += ": ";
    constexpr std::string_view kEncoded = "<MSGID_";
    if (id.size() >= kEncoded.size() && equal_nocase(id.substr(0, kEncoded.size()), kEncoded)) {
        std::string_view rest = id.substr(kEncoded.size());
        rest = rest.substr(0, rest.find('@'));
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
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
    const bool quote = id.find(' ') != std::string_view::npos;
    if (quote) out += '"';
    for (char c : id) {
        if (quote && c == '"') out += '"';
        out += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    if (quote) out += '"';
    std::uint32_t crc = crc32_string(id, false, 0xFFFFFFFFu);
    crc = crc32_string(echo_id, true, crc) ^ 0xFFFFFFFFu;
    char serial[16];
    std::snprintf(serial, sizeof serial, " %08x", static_cast<unsigned>(crc));
    out += serial;
    return out;
}
