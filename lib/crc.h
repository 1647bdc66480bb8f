// Checksums (CRC-16/CCITT, CRC-32), the keyword hash, the Squish user-name hash
// and the splitter that cuts a keyword and its value off a configuration line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vcrc_detail {
constexpr std::array<uint16_t, 256> make_crc16_table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        t[i] = static_cast<uint16_t>(crc);
    }
    return t;
}
constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
}  // namespace vcrc_detail

// CRC-16 table of polynomial 0x1021, MSB first (entry i = CRC of byte i in the high byte).
inline constexpr std::array<uint16_t, 256> crc16_table = vcrc_detail::make_crc16_table();

// CRC-16 of a text from seed; each byte (ASCII upper-cased when upper is set) is
// XORed in after the table step. An empty text returns the seed.
constexpr uint16_t crc16_string(std::string_view text, bool upper, uint16_t seed) {
    unsigned crc = seed;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(upper ? vcrc_detail::ascii_upper(ch) : ch);
        crc = ((crc << 8) ^ crc16_table[(crc >> 8) & 0xFF] ^ c) & 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

// Keyword hash of one word as it stands (no splitting); usable for constant tables.
constexpr uint16_t keyword_hash(std::string_view word) {
    return crc16_string(word, true, 0);
}

// Reflected CRC-32 table of polynomial 0xEDB88320 (IEEE 802.3).
extern const std::array<uint32_t, 256> crc32_table;

// CRC-32 of a text from seed (ASCII upper-cased when upper is set). No final
// inversion: callers pass 0 or 0xFFFFFFFF and invert where their format wants it.
uint32_t crc32_string(std::string_view text, bool upper, uint32_t seed);

// crc32_string without case folding over raw bytes (fast path for large buffers).
uint32_t crc32_bytes(const void* data, size_t size, uint32_t seed);

// 31-bit name hash of the Squish index (ASCII lower-cased when lower is set).
uint32_t string_hash(std::string_view text, bool lower);

// Cuts the next keyword and its value off line, in place. On return keyword
// points at the terminated keyword and line at the terminated value (comment
// after an unquoted ';' and trailing blanks removed). With equals, "NAME=value"
// splits at the '='. A null line leaves both pointing at a static empty text.
void next_key_value(char*& keyword, char*& line, bool equals);

// next_key_value without '=' splitting.
void get_keyword(char*& keyword, char*& line);

// get_keyword, then the keyword hash (CRC-16 of the upper-cased keyword, seed 0).
uint16_t keyword_crc16(char*& keyword, char*& line);
