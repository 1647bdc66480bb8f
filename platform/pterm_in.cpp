#include "platform/pterm_in.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/pcp437.h"
#include "platform/plocale.h"
#include "platform/ptime.h"

namespace platform {

namespace {

constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kCtrlEnter = 0x1C0A;
constexpr std::uint16_t kAltEnter = 0x1C00;
constexpr std::uint16_t kBackspace = 0x0E08;
constexpr std::uint16_t kCtrlBackspace = 0x0E7F;
constexpr std::uint16_t kAltBackspace = 0x0E00;
constexpr std::uint16_t kTab = 0x0F09;
constexpr std::uint16_t kShiftTab = 0x0F00;
constexpr std::uint16_t kCtrlTab = 0x9400;
constexpr std::uint16_t kAltTab = 0xA500;
constexpr std::uint16_t kAltEsc = 0x0100;
constexpr std::uint16_t kCtrlAt = 0x0300;  // Ctrl-@ / Ctrl-Space: character 0

// Longest escape sequence kept; a longer one is junk and is dropped whole.
constexpr std::size_t kMaxSequence = 64;

struct mods {
    bool shift = false, alt = false, ctrl = false;
    std::uint8_t state() const {
        return static_cast<std::uint8_t>((shift ? kShiftLeft : 0) | (ctrl ? kShiftCtrl : 0) |
                                         (alt ? kShiftAlt : 0));
    }
};

// xterm's modifier parameter: 1 + bits (1 Shift, 2 Alt, 4 Ctrl); lock and
// further modifier bits of the CSI u protocol are ignored.
mods mods_from_param(long p) {
    mods m;
    if (p < 2) return m;
    long bits = p - 1;
    m.shift = bits & 1;
    m.alt = bits & 2;
    m.ctrl = bits & 4;
    return m;
}

// Scan codes of the US keyboard's letter keys, A to Z.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The unshifted character on the same US key, for Alt with a shifted character.
char unshifted(char c) {
    static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
    static constexpr std::string_view plain = "1234567890-=[];'`\\,./";
    if (auto p = shifted.find(c); p != std::string_view::npos) return plain[p];
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The Alt form of an ASCII key, 0 when the keyboard has none.
std::uint16_t alt_code(unsigned char c) {
    switch (c) {
        case 0x0D:
            return kAltEnter;
        case 0x08:
        case 0x7F:
            return kAltBackspace;
        case 0x09:
            return kAltTab;
        case 0x1B:
            return kAltEsc;
        case ' ':
            return 0x3920;
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1A) c = static_cast<unsigned char>('a' + c - 1);
    char u = unshifted(static_cast<char>(c));
    if (u >= 'a' && u <= 'z') return static_cast<std::uint16_t>(kLetterScan[u - 'a'] << 8);
    if (u >= '1' && u <= '9') return static_cast<std::uint16_t>((0x78 + (u - '1')) << 8);
    static constexpr std::string_view punct = "0-=[];'`\\,./";
    static constexpr std::uint8_t punct_scan[] = {0x81, 0x82, 0x83, 0x1A, 0x1B, 0x27,
                                                  0x28, 0x29, 0x2B, 0x33, 0x34, 0x35};
    if (auto i = punct.find(u); i != std::string_view::npos)
        return static_cast<std::uint16_t>(punct_scan[i] << 8);
    return 0;
}

// The plain key of a single byte typed without a sequence.
term_key byte_key(unsigned char c) {
    switch (c) {
        case 0x0D:
            return {kEnter, 0};
        case 0x09:
            return {kTab, 0};
        // ^H and DEL: whichever the terminal sends for Backspace; a terminal that
        // sends ^H cannot tell it from Ctrl-H, so both are the plain key.
        case 0x08:
        case 0x7F:
            return {kBackspace, 0};
        case 0x1B:
            return {kEsc, 0};
        case 0x00:
            return {kCtrlAt, kShiftCtrl};
        default:
            break;
    }
    if (c < 0x20) return {c, kShiftCtrl};
    return {c, 0};
}

enum class edit_key { home, up, pgup, left, right, end, down, pgdn, ins, del, begin };

// Plain, Ctrl and Alt scan codes of the cursor block (grey keys).
constexpr std::uint8_t kEditScan[11][3] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}, {0x4C, 0x8F, 0x4C}};

term_key edit_code(edit_key k, mods m) {
    const auto& row = kEditScan[static_cast<int>(k)];
    std::uint8_t scan = m.alt ? row[2] : m.ctrl ? row[1] : row[0];
    return {static_cast<std::uint16_t>(scan << 8), m.state()};
}

// F1-F12: plain, Shift, Ctrl and Alt forms.
term_key fkey_code(int n, mods m) {
    int scan;
    if (n <= 10)
        scan = (m.alt ? 0x67 : m.ctrl ? 0x5D : m.shift ? 0x53 : 0x3A) + n;
    else
        scan = (m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85) + (n - 11);
    return {static_cast<std::uint16_t>(scan << 8), m.state()};
}

// A character key with modifiers, as the CSI u and modifyOtherKeys forms report
// it (code is the Unicode character of the key).
std::optional<term_key> char_code(long code, mods m, codepage_map_fn map) {
    std::uint8_t st = m.state();
    switch (code) {
        case 13:
            return term_key{m.alt ? kAltEnter : m.ctrl ? kCtrlEnter : kEnter, st};
        case 9:
            return term_key{m.alt ? kAltTab : m.ctrl ? kCtrlTab : m.shift ? kShiftTab : kTab, st};
        case 8:
        case 127:
            return term_key{m.alt ? kAltBackspace : m.ctrl ? kCtrlBackspace : kBackspace, st};
        case 27:
            return term_key{m.alt ? kAltEsc : kEsc, st};
        default:
            break;
    }
    if (code <= 0 || code > 0x10FFFF) return std::nullopt;
    if (code < 128) {
        auto c = static_cast<unsigned char>(code);
        if (m.alt) {
            std::uint16_t a = alt_code(c);
            if (a == 0) return std::nullopt;
            return term_key{a, st};
        }
        if (m.ctrl) {
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
            if (c == ' ' || c == '2' || c == '@') return term_key{kCtrlAt, st};
            if (c == '6') c = '^';
            if (c == '-') c = '_';
            if (c >= '@' && c <= '_') return term_key{static_cast<std::uint16_t>(c & 0x1F), st};
            return term_key{c, st};
        }
        if (m.shift && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c < 0x20) return byte_key(c);
        return term_key{c, st};
    }
    // Private-use characters are the protocol's own codes for keys it reports
    // only in modes we never ask for.
    if (code >= 0xE000 && code <= 0xF8FF) return std::nullopt;
    int b = map ? map(static_cast<char32_t>(code)) : -1;
    if (b < 128 || b > 255) return term_key{kRefusedChar, st, static_cast<char32_t>(code)};
    return term_key{static_cast<std::uint16_t>(b), st};
}

// Parameters of a CSI sequence: numbers separated by ";", each possibly with
// ":" sub-parameters of which the first is kept. Missing ones read as -1.
std::vector<long> parse_params(std::string_view s) {
    std::vector<long> out;
    long cur = -1;
    bool sub = false;
    for (char c : s) {
        if (c == ';') {
            out.push_back(cur);
            cur = -1;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            if (cur < 0) cur = 0;
            if (cur < 10000000) cur = cur * 10 + (c - '0');
        }
    }
    out.push_back(cur);
    return out;
}

long param(const std::vector<long>& p, std::size_t i, long dflt) {
    return i < p.size() && p[i] >= 0 ? p[i] : dflt;
}

std::optional<term_key> cursor_final(char f, mods m) {
    switch (f) {
        case 'A':
            return edit_code(edit_key::up, m);
        case 'B':
            return edit_code(edit_key::down, m);
        case 'C':
            return edit_code(edit_key::right, m);
        case 'D':
            return edit_code(edit_key::left, m);
        case 'H':
            return edit_code(edit_key::home, m);
        case 'F':
            return edit_code(edit_key::end, m);
        case 'E':
            return edit_code(edit_key::begin, m);
        case 'P':
            return fkey_code(1, m);
        case 'Q':
            return fkey_code(2, m);
        case 'R':
            return fkey_code(3, m);
        case 'S':
            return fkey_code(4, m);
        default:
            return std::nullopt;
    }
}

std::optional<term_key> csi_key(std::string_view body, char final, codepage_map_fn map) {
    // Private markers (mouse reports, protocol answers) and intermediates are
    // never keys.
    if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?'))
        return std::nullopt;
    for (char c : body)
        if (static_cast<unsigned char>(c) < 0x30) return std::nullopt;
    auto p = parse_params(body);
    if (final == '~') {
        long n = param(p, 0, -1);
        mods m = mods_from_param(param(p, 1, 1));
        switch (n) {
            case 27:
                return char_code(param(p, 2, -1), m, map);
            case 1:
            case 7:
                return edit_code(edit_key::home, m);
            case 2:
                return edit_code(edit_key::ins, m);
            case 3:
                return edit_code(edit_key::del, m);
            case 4:
            case 8:
                return edit_code(edit_key::end, m);
            case 5:
                return edit_code(edit_key::pgup, m);
            case 6:
                return edit_code(edit_key::pgdn, m);
            case 11:
            case 12:
            case 13:
            case 14:
            case 15:
                return fkey_code(int(n - 10), m);
            case 17:
            case 18:
            case 19:
            case 20:
            case 21:
                return fkey_code(int(n - 11), m);
            case 23:
            case 24:
                return fkey_code(int(n - 12), m);
            default:
                return std::nullopt;
        }
    }
    if (final == 'u') return char_code(param(p, 0, -1), mods_from_param(param(p, 1, 1)), map);
    if (final == 'Z') return term_key{kShiftTab, kShiftLeft};
    return cursor_final(final, mods_from_param(param(p, 1, 1)));
}

std::optional<term_key> ss3_key(std::string_view body, char final) {
    auto p = parse_params(body);
    // "ESC O 5 P" (old xterm) and "ESC O 1 ; 5 P" both carry the modifier last.
    mods m = mods_from_param(body.empty() ? 1 : p.back() < 0 ? 1 : p.back());
    if (auto k = cursor_final(final, m)) return k;
    if (final == 'M') return term_key{kEnter, m.state()};
    if (final >= 'p' && final <= 'y')
        return term_key{static_cast<std::uint16_t>('0' + final - 'p'), 0};
    static constexpr std::string_view pad_final = "jklmnoX";
    static constexpr std::string_view pad_char = "*+,-./=";
    if (auto i = pad_final.find(final); i != std::string_view::npos)
        return term_key{static_cast<unsigned char>(pad_char[i]), 0};
    return std::nullopt;
}

// Length of the UTF-8 sequence a lead byte starts, 0 when it cannot start one.
std::size_t utf8_length(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

enum class parse_status { complete, incomplete };

struct parse_result {
    parse_status status = parse_status::complete;
    std::size_t used = 0;
    std::optional<term_key> key;
    bool overlong = false;  // a sequence past the length limit: skip to its end
};

// One UTF-8 character at s[0]: the code point, or -1 for an invalid sequence
// (which uses one byte).
parse_result parse_utf8(std::string_view s, long& cp) {
    auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = utf8_length(b0);
    cp = -1;
    if (n == 0) return {parse_status::complete, 1, {}};
    long v = b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return {parse_status::incomplete, 0, {}};
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {parse_status::complete, i, {}};
        v = (v << 6) | (b & 0x3F);
    }
    bool overlong = (n == 3 && v < 0x800) || (n == 4 && v < 0x10000);
    if (overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return {parse_status::complete, n, {}};
    cp = v;
    return {parse_status::complete, n, {}};
}

// One character of a single-byte set at s[0].
parse_result parse_single_byte(std::string_view s, const char32_t* high, long& cp) {
    const auto b = static_cast<unsigned char>(s[0]);
    cp = b < 0x80 ? b : high[b - 0x80] ? static_cast<long>(high[b - 0x80]) : -1;
    return {parse_status::complete, 1, {}};
}

parse_result parse_one(std::string_view s, codepage_map_fn map, const char32_t* high) {
    auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 >= 0x80) {
        long cp;
        auto r = high ? parse_single_byte(s, high, cp) : parse_utf8(s, cp);
        if (r.status == parse_status::complete && cp >= 0) r.key = char_code(cp, {}, map);
        return r;
    }
    if (b0 != 0x1B) return {parse_status::complete, 1, byte_key(b0)};
    if (s.size() < 2) return {parse_status::incomplete, 0, {}};
    auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == '[' || b1 == 'O') {
        std::size_t i = 2;
        // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
        if (b1 == '[' && s.size() > 2 && s[2] == '[') {
            if (s.size() < 4) return {parse_status::incomplete, 0, {}};
            char f = s[3];
            if (f >= 'A' && f <= 'E')
                return {parse_status::complete, 4, fkey_code(f - 'A' + 1, {})};
            return {parse_status::complete, 4, {}};
        }
        for (; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x40 && c <= 0x7E) {
                std::string_view body = s.substr(2, i - 2);
                auto key = b1 == '[' ? csi_key(body, static_cast<char>(c), map)
                                     : ss3_key(body, static_cast<char>(c));
                return {parse_status::complete, i + 1, key};
            }
            // A byte that cannot be inside a sequence ends a broken one; the byte
            // itself is read again as input.
            if (c < 0x20 || c > 0x7E) return {parse_status::complete, i, {}};
            if (i + 1 >= kMaxSequence) return {parse_status::complete, i + 1, {}, true};
        }
        return {parse_status::incomplete, 0, {}};
    }
    if (b1 == 0x1B) return {parse_status::complete, 1, term_key{kEsc, 0}};
    if (b1 >= 0x80) {
        // Alt with a character above 127: the character, Alt in the shift state.
        long cp;
        auto r = high ? parse_single_byte(s.substr(1), high, cp) : parse_utf8(s.substr(1), cp);
        if (r.status == parse_status::incomplete) return r;
        parse_result out{parse_status::complete, r.used + 1, {}};
        if (cp >= 0) {
            out.key = char_code(cp, {}, map);
            if (out.key) out.key->shift |= kShiftAlt;
        }
        return out;
    }
    std::uint16_t a = alt_code(b1);
    std::uint8_t st = static_cast<std::uint8_t>(
        kShiftAlt | (b1 < 0x20 && b1 != 0x0D && b1 != 0x09 && b1 != 0x08 ? kShiftCtrl : 0));
    if (a == 0) return {parse_status::complete, 2, {}};
    return {parse_status::complete, 2, term_key{a, st}};
}

}  // namespace

// --- decoder -----------------------------------------------------------------

term_key_decoder::term_key_decoder() : map_(unicode_to_screen) {}

void term_key_decoder::feed(std::string_view bytes) {
    pending_.append(bytes);
    decode();
}

void term_key_decoder::emit(std::uint16_t code, std::uint8_t shift, char32_t refused) {
    ready_.push_back({code, shift, refused});
    // What can be kept of a refused character: its stand-in, typed as it is.
    if (code != kRefusedChar || shift != 0) return;
    for (const char c : transliteration(refused))
        ready_.push_back({static_cast<std::uint16_t>(static_cast<unsigned char>(c)), 0, 0});
}

void term_key_decoder::decode() {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        if (discarding_) {
            auto c = static_cast<unsigned char>(pending_[pos]);
            if (c >= 0x20 && c <= 0x7E) ++pos;
            if (c < 0x20 || c >= 0x40) discarding_ = false;
            continue;
        }
        auto r = parse_one(std::string_view(pending_).substr(pos), map_, input_set_);
        if (r.status == parse_status::incomplete) break;
        if (r.key) emit(r.key->code, r.key->shift, r.key->refused);
        discarding_ = r.overlong;
        pos += r.used;
    }
    pending_.erase(0, pos);
}

bool term_key_decoder::next(term_key& out) {
    if (ready_.empty()) return false;
    out = ready_.front();
    ready_.pop_front();
    return true;
}

bool term_key_decoder::peek(term_key& out) const {
    if (ready_.empty()) return false;
    out = ready_.front();
    return true;
}

void term_key_decoder::expire() {
    if (pending_.empty()) return;
    if (pending_.size() == 1 && pending_[0] == '\x1b') {
        emit(kEsc, 0);
    } else if (pending_.size() == 2 && pending_[0] == '\x1b' &&
               (pending_[1] == '[' || pending_[1] == 'O')) {
        emit(alt_code(static_cast<unsigned char>(pending_[1])), kShiftAlt);
    }
    pending_.clear();
}

void term_key_decoder::clear() {
    discarding_ = false;
    pending_.clear();
    ready_.clear();
}

// --- the terminal --------------------------------------------------------------

namespace {

// Switch modifyOtherKeys to level 2 and push the CSI u "disambiguate" flags;
// terminals that know neither ignore both.
constexpr std::string_view kProtocolsOn = "\x1b[>4;2m\x1b[>1u";
constexpr std::string_view kProtocolsOff = "\x1b[<u\x1b[>4m";

struct terminal_state {
    int fd = -1;
    termios saved{};
    bool raw = false;
    bool exit_registered = false;
    unsigned escape_delay_ms = 50;
    term_key_decoder decoder;
    // When the oldest pending partial sequence began (real time, not the
    // test clock: it measures the terminal's own pause).
    std::chrono::steady_clock::time_point partial_since{};
    bool partial_timing = false;
    bool closed = false;  // end of input or a hang-up: reads behave as headless
    term_in_dry_fn dry_hook = nullptr;
    std::uint64_t waits = 0;  // calls of term_in_wait_input
};

terminal_state& term() {
    static terminal_state t;
    return t;
}

void write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What a signal handler needs to give the terminal back (and a stop handler to
// take it again), kept where it can read it without locks: the descriptor in
// raw mode (-1 when none), its own modes and the raw ones.
volatile sig_atomic_t g_raw_fd = -1;
termios g_saved_modes{};
termios g_raw_modes{};

void enter_raw(terminal_state& t) {
    termios tio = t.saved;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tio.c_cflag |= CS8;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(t.fd, TCSANOW, &tio);
    write_all(t.fd, kProtocolsOn);
    t.raw = true;
    g_raw_fd = -1;
    g_saved_modes = t.saved;
    g_raw_modes = tio;
    g_raw_fd = t.fd;
}

void leave_raw(terminal_state& t) {
    if (!t.raw) return;
    g_raw_fd = -1;
    write_all(t.fd, kProtocolsOff);
    tcsetattr(t.fd, TCSANOW, &t.saved);
    t.raw = false;
}

void note_partial(terminal_state& t) {
    if (!t.decoder.partial()) {
        t.partial_timing = false;
    } else if (!t.partial_timing) {
        t.partial_timing = true;
        t.partial_since = std::chrono::steady_clock::now();
    }
}

enum class fill_result { data, quiet, closed };

// Reads what the terminal has, waiting up to wait_ms. Quiet: nothing came
// (time-out or a signal); closed: the input ended or failed for good.
fill_result fill(terminal_state& t, int wait_ms) {
    if (t.closed) return fill_result::closed;
    pollfd pfd{t.fd, POLLIN, 0};
    int r = ::poll(&pfd, 1, wait_ms);
    if (r < 0) return errno == EINTR ? fill_result::quiet : (t.closed = true, fill_result::closed);
    if (r == 0) return fill_result::quiet;
    char buf[256];
    ssize_t n = ::read(t.fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return fill_result::quiet;
    if (n <= 0) {
        t.closed = true;
        return fill_result::closed;
    }
    t.decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    note_partial(t);
    return fill_result::data;
}

// Gives up on a partial sequence once the terminal has been quiet for the
// escape delay since it began.
void expire_if_due(terminal_state& t) {
    if (!t.decoder.partial()) return;
    if (t.fd >= 0 && !t.closed) {
        auto waited = std::chrono::steady_clock::now() - t.partial_since;
        if (t.partial_timing && waited < std::chrono::milliseconds(t.escape_delay_ms)) return;
    }
    t.decoder.expire();
    t.partial_timing = false;
}

int ms_left(std::chrono::steady_clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

bool term_in_open(int fd) {
    auto& t = term();
    if (t.fd >= 0) return true;
    termios tio{};
    if (!::isatty(fd) || tcgetattr(fd, &tio) != 0) return false;
    t.fd = fd;
    t.saved = tio;
    t.decoder.set_input_set(locale_single_byte_set());
    enter_raw(t);
    if (!t.exit_registered) {
        t.exit_registered = true;
        std::atexit(term_in_close);
    }
    return true;
}

void term_in_close() {
    auto& t = term();
    if (t.fd < 0) return;
    leave_raw(t);
    t.fd = -1;
    t.closed = false;
}

bool term_in_is_open() {
    return term().fd >= 0;
}

void term_in_emergency_restore() {
    const int fd = g_raw_fd;
    if (fd < 0) return;
    g_raw_fd = -1;
    // write and tcsetattr are async-signal-safe; a short write is not retried.
    [[maybe_unused]] const ssize_t n = ::write(fd, kProtocolsOff.data(), kProtocolsOff.size());
    ::tcsetattr(fd, TCSANOW, &g_saved_modes);
}

void term_in_stop_give_back() {
    const int fd = g_raw_fd;
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, kProtocolsOff.data(), kProtocolsOff.size());
    ::tcsetattr(fd, TCSANOW, &g_saved_modes);
}

void term_in_stop_take_again() {
    const int fd = g_raw_fd;
    if (fd < 0) return;
    ::tcsetattr(fd, TCSANOW, &g_raw_modes);
    [[maybe_unused]] const ssize_t n = ::write(fd, kProtocolsOn.data(), kProtocolsOn.size());
}

void term_in_set_raw() {
    auto& t = term();
    if (t.fd >= 0) enter_raw(t);
}

void term_in_suspend() {
    leave_raw(term());
}

void term_in_inject(std::string_view bytes) {
    auto& t = term();
    t.decoder.feed(bytes);
    note_partial(t);
}

bool term_in_peek_key(term_key& out) {
    auto& t = term();
    if (t.decoder.peek(out)) return true;
    if (t.fd >= 0) {
        while (fill(t, 0) == fill_result::data) {
        }
    }
    expire_if_due(t);
    return t.decoder.peek(out);
}

bool term_in_read_key(term_key& out, int wait_ms) {
    auto& t = term();
    if (t.decoder.next(out)) return true;
    if (t.fd < 0 || t.closed) {
        expire_if_due(t);
        if (t.decoder.next(out)) return true;
        if (wait_ms < 0) {
            if (t.dry_hook) t.dry_hook();
            out = {kEsc, 0};
            return true;
        }
        return false;
    }
    // Waits for "forever" come back after a second so that the caller can redraw.
    int budget = wait_ms < 0 ? 1000 : wait_ms;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget);
    for (;;) {
        // The rest of a cut sequence is worth its short wait even past the budget.
        int wait = t.decoder.partial()
                       ? ms_left(t.partial_since + std::chrono::milliseconds(t.escape_delay_ms))
                       : ms_left(until);
        fill_result r = fill(t, wait);
        if (r != fill_result::data) expire_if_due(t);
        if (t.decoder.next(out)) return true;
        if (r == fill_result::closed) return term_in_read_key(out, wait_ms);
        if (r == fill_result::data || t.decoder.partial()) continue;
        if (wait > 0 && ms_left(until) > 0 && wait_ms >= 0) continue;
        return false;
    }
}

void term_in_wait_input(unsigned ms) {
    auto& t = term();
    ++t.waits;
    if (t.fd < 0 || t.closed) {
        sleep_ms(ms);
        return;
    }
    // A key decoded already waits for nothing; the rest of a cut sequence
    // only until its escape delay runs out.
    term_key ready;
    if (t.decoder.peek(ready)) return;
    int wait = static_cast<int>(std::min(ms, 60000u));
    if (t.decoder.partial())
        wait = std::min(
            wait, ms_left(t.partial_since + std::chrono::milliseconds(t.escape_delay_ms)) + 1);
    pollfd pfd{t.fd, POLLIN, 0};
    ::poll(&pfd, 1, wait);
}

std::uint64_t term_in_wait_count() {
    return term().waits;
}

void term_in_set_escape_delay(unsigned ms) {
    term().escape_delay_ms = ms;
}

void term_in_set_codepage_map(codepage_map_fn map) {
    term().decoder.set_codepage_map(map);
}

void term_in_set_dry_hook(term_in_dry_fn fn) {
    term().dry_hook = fn;
}

void term_in_reset() {
    auto& t = term();
    t.decoder.clear();
    t.partial_timing = false;
}

}  // namespace platform
