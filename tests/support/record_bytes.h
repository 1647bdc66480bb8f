// Binary records for tests that build or check fixed-layout files: whole files
// as byte vectors, little-endian fields read at an offset, and Put, which lays
// a record down field by field from its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace testsupport {

using bytes = std::vector<std::uint8_t>;

inline bytes slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Writes the file, making its directory first.
inline void spit(const std::filesystem::path& p, const bytes& b) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline std::uint16_t u16_at(const bytes& b, std::size_t off) {
    return static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
}
inline std::uint32_t u32_at(const bytes& b, std::size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t{b[off + 3]} << 24;
}

// Little-endian bytes laid down field by field.
struct Put {
    bytes b;
    Put& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Put& u16(std::uint16_t v) {
        return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
    }
    Put& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    // The text in a zero-filled field of `width` bytes.
    Put& text(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? s[i] : 0);
        return *this;
    }
    // A length byte and the text in a field of `width` bytes.
    Put& pascal(std::string_view s, std::size_t width) {
        u8(static_cast<std::uint8_t>(s.size()));
        for (std::size_t i = 1; i < width; ++i) b.push_back(i - 1 < s.size() ? s[i - 1] : 0);
        return *this;
    }
};

}  // namespace testsupport
