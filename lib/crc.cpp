/*
 * Computes CRC-32 values and a name hash, and splits configuration lines in place. crc32_bytes
 * sends the bulk of a large buffer through crc32_folded where the processor allows it and the rest
 * through crc32_sliced; both take and return the plain CRC register, so one continues where the
 * other stopped. The table code shares crc32_slices, which is built at compile time. The splitter
 * writes terminators into the caller's text and returns pointers into it, so that text must be
 * writable and must outlive them.
 */
#include "lib/crc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::array<std::array<uint32_t, 256>, 8> make_crc32_slices() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        t[0][i] = crc;
    }
    // Entry t[k][i] is the register after byte i and k zero bytes. This lets the effect of a byte
    // be looked up at once, however many of the eight bytes still follow it.
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr auto crc32_slices = make_crc32_slices();

// Control characters count as blanks, but the terminator does not, which stops the skipping loops
// at the end of the text. The cast keeps bytes above 127 from looking negative.
inline bool is_blank(char c) {
    return c != 0 && static_cast<unsigned char>(c) <= 32;
}

// Writable on purpose: if a caller passes the returned line back in, the splitter stores its
// closing 0 here.
char empty_text[1] = {0};

}  // namespace

const std::array<uint32_t, 256> crc32_table = crc32_slices[0];

uint32_t crc32_string(std::string_view text, bool upper, uint32_t seed) {
    // Only folding needs the byte-by-byte loop, since each character is changed before it enters
    // the CRC. Both ways give the same result for a text without lower-case letters.
    if (!upper) return crc32_bytes(text.data(), text.size(), seed);
    uint32_t crc = seed;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(vcrc_detail::ascii_upper(ch));
        crc = (crc >> 8) ^ crc32_slices[0][(crc ^ c) & 0xFF];
    }
    return crc;
}

namespace {

uint32_t crc32_sliced(const unsigned char* p, size_t size, uint32_t crc) {
    // Slicing-by-8: eight table look-ups per 8 input bytes.
    while (size >= 8) {
        // Building the words with shifts makes the result independent of byte order and alignment.
        // The old register only affects the first four bytes, so it enters lo alone.
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                             uint32_t(p[3]) << 24);
        uint32_t hi =
            uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        // The first byte has seven more behind it and uses slice 7; the last has none and uses
        // slice 0.
        crc = crc32_slices[7][lo & 0xFF] ^ crc32_slices[6][(lo >> 8) & 0xFF] ^
              crc32_slices[5][(lo >> 16) & 0xFF] ^ crc32_slices[4][lo >> 24] ^
              crc32_slices[3][hi & 0xFF] ^ crc32_slices[2][(hi >> 8) & 0xFF] ^
              crc32_slices[1][(hi >> 16) & 0xFF] ^ crc32_slices[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--) crc = (crc >> 8) ^ crc32_slices[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if defined(__x86_64__) || defined(__i386__)
// Folding with carry-less multiplication: four 16-byte lanes are carried
// forward 64 bytes at a time by multiplying with x^(512+-32) and x^(512+32)
// mod P, folded into one, reduced to 64 and then 32 bits (Barrett). The
// constants are those powers of x mod P, bit-reflected like the CRC. Takes a
// whole number of 16-byte blocks, at least 64 bytes.
#define VRN_CLMUL __attribute__((target("pclmul,sse4.1")))

VRN_CLMUL inline __m128i load(const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x * k: the low half with the first constant, the high half with the second.
VRN_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

VRN_CLMUL uint32_t crc32_folded(const unsigned char* p, size_t size, uint32_t crc) {
    const __m128i k1k2 = _mm_setr_epi32(0x54442bd4, 0x00000001, 0xc6e41596, 0x00000001);
    const __m128i k3k4 = _mm_setr_epi32(0x751997d0, 0x00000001, 0xccaa009e, 0x00000000);
    const __m128i k5k0 = _mm_setr_epi32(0x63cd6124, 0x00000001, 0x00000000, 0x00000000);
    const __m128i poly = _mm_setr_epi32(0xdb710641, 0x00000001, 0xf7011641, 0x00000001);
    // XORing the register into the first four bytes is how the seed enters; from here on it is
    // carried along as data.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    // The lanes are joined from the earliest to the latest, each step moving the sum 16 bytes
    // forward. Another order would weight the blocks wrongly.
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5k0, 0x00),
                      _mm_srli_si128(x, 4));
    // 64 bits to 32.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

bool clmul_usable() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return yes;
}
#endif

}  // namespace

uint32_t crc32_bytes(const void* data, size_t size, uint32_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__) || defined(__i386__)
    // The folding code loads four blocks at once, hence the minimum of 64. Its size is rounded
    // down to a multiple of 16: of 100 bytes, 96 are folded and the last 4 go through the tables
    // with the folded result as their seed.
    if (size >= 64 && clmul_usable()) {
        const size_t whole = size & ~size_t{15};
        return crc32_sliced(p + whole, size - whole, crc32_folded(p, whole, seed));
    }
#endif
    return crc32_sliced(p, size, seed);
}

uint32_t string_hash(std::string_view text, bool lower) {
    uint32_t h = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (lower && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h << 4) + c;
        uint32_t g = h & 0xF0000000u;
        // The top four bits are also mixed into bits 4 to 7. They are not cleared here: the next
        // shift pushes them out, and the final mask removes bit 31 after the last character.
        if (g) h |= g >> 24;
    }
    return h & 0x7FFFFFFFu;
}

void next_key_value(char*& keyword, char*& line, bool equals) {
    if (!line) {
        keyword = line = empty_text;
        return;
    }
    char* p = line;
    while (is_blank(*p)) ++p;

    char* start = p;
    // It stays null when the text ends first, also inside an unclosed quote or parenthesis;
    // everything up to the end is then the keyword.
    char* end = nullptr;  // the character that ended the keyword, if any
    bool plain = false;
    if (*p == '"' || *p == '\'') {
        char q = *p;
        start = ++p;
        while (*p && !(*p == q && p[-1] != '\\')) ++p;
        if (*p) end = p;
    } else if (*p == '(') {
        start = ++p;
        while (*p && *p != ')') ++p;
        if (*p) end = p;
    } else {
        plain = true;
        while (*p && !is_blank(*p) && !(equals && *p == '=')) ++p;
        if (*p) end = p;
    }

    char* value;
    if (end) {
        bool was_eq = *end == '=';
        *end = 0;
        if (plain) {
            // A keyword written with a comma directly behind it loses the comma.
            for (char* c = end; c > start && c[-1] == ','; --c) c[-1] = 0;
        }
        value = end + 1;
        while (is_blank(*value)) ++value;
        // Handles "NAME = value", where a blank ended the keyword and the "=" is still ahead.
        // After "NAME=" it must not run, or a value that itself begins with "=" would lose that
        // character.
        if (equals && !was_eq && *value == '=') {
            ++value;
            while (is_blank(*value)) ++value;
        }
    } else {
        value = p;  // keyword ran to the end of the text: empty value
    }

    // Comment: the first ';' outside a double-quoted section.
    bool quoted = false;
    char* v = value;
    for (; *v; ++v) {
        // The first character of the value has nothing of the value before it, so only later
        // quotes can be escaped by a backslash.
        if (*v == '"' && (v == value || v[-1] != '\\'))
            quoted = !quoted;
        else if (*v == ';' && !quoted) {
            *v = 0;
            break;
        }
    }
    while (v > value && static_cast<unsigned char>(v[-1]) <= 32) *--v = 0;

    // In the keyword, \" becomes ".
    char* w = start;
    // w never gets ahead of r, so the text can be shortened in place. The value lies behind the
    // keyword's old end and is not touched.
    for (char* r = start; *r; ++r) {
        if (*r == '\\' && r[1] == '"') ++r;
        *w++ = *r;
    }
    *w = 0;

    keyword = start;
    line = value;
}

void get_keyword(char*& keyword, char*& line) {
    next_key_value(keyword, line, false);
}

uint16_t keyword_crc16(char*& keyword, char*& line) {
    // The hash is taken after the split, so it covers the bare keyword without quotes or value and
    // equals keyword_hash of the same word.
    get_keyword(keyword, line);
    return crc16_string(keyword, true, 0);
}
