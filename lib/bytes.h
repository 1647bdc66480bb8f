// Field-by-field little-endian reading and writing of file records, with bounds.
// A read past the end, or a write past a fixed room, sets the failure flag, yields
// zeros and moves nothing further; test ok() once after a whole record.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vbytes {

class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    ByteReader(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data), size) {}

    bool ok() const { return !failed_; }
    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }

    // Moves to an absolute offset; past the end fails. A failed reader stays
    // where it stopped.
    bool seek(std::size_t pos) {
        if (failed_ || pos > data_.size()) return fail();
        pos_ = pos;
        return true;
    }
    bool skip(std::size_t n) {
        if (failed_ || n > remaining()) return fail();
        pos_ += n;
        return true;
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // The next n bytes as they stand (empty on failure, and after one).
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (failed_ || n > remaining()) {
            fail();
            return {};
        }
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    // Copies n bytes into out (zeros on failure).
    bool copy(void* out, std::size_t n) {
        auto s = bytes(n);
        if (s.size() != n) {
            std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, s.data(), n);
        return true;
    }

    // A fixed text field of `width` bytes: the text up to the first zero byte.
    std::string text(std::size_t width) {
        auto s = bytes(width);
        std::size_t n = 0;
        while (n < s.size() && s[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(s.data()), n);
    }
    // A blank-padded fixed field: trailing blanks (and zeros) removed.
    std::string text_blank(std::size_t width) {
        std::string t = text(width);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    // A length-prefixed (Pascal) text in a field of 1 + `width` bytes; a length byte
    // larger than the field is cut to the field.
    std::string pascal_text(std::size_t width) {
        std::size_t len = u8();
        auto s = bytes(width);
        if (len > s.size()) len = s.size();
        return std::string(reinterpret_cast<const char*>(s.data()), len);
    }

  private:
    bool fail() {
        failed_ = true;
        return false;
    }
    std::uint64_t take(std::size_t n) {
        if (failed_ || n > remaining()) {
            fail();
            return 0;
        }
        std::uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load where the machine's order is the stored one.
            std::memcpy(&v, data_.data() + pos_, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        }
        pos_ += n;
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Writes into a growing vector, or into a fixed room when built over a span.
class ByteWriter {
  public:
    ByteWriter() : out_(&own_) {}
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(&out) {}
    explicit ByteWriter(std::span<std::uint8_t> room) : out_(&own_), room_(room), fixed_(true) {}
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    bool ok() const { return !failed_; }
    std::size_t size() const { return fixed_ ? pos_ : out_->size(); }
    // The bytes written (the vector form; empty for a fixed room).
    const std::vector<std::uint8_t>& data() const { return *out_; }

    ByteWriter& u8(std::uint8_t v) { return put(v, 1); }
    ByteWriter& u16(std::uint16_t v) { return put(v, 2); }
    ByteWriter& u32(std::uint32_t v) { return put(v, 4); }
    ByteWriter& u64(std::uint64_t v) { return put(v, 8); }
    ByteWriter& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
    ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }

    ByteWriter& bytes(std::span<const std::uint8_t> b) {
        if (!reserve(b.size())) return *this;
        for (auto c : b) emit(c);
        return *this;
    }
    ByteWriter& bytes(const void* p, std::size_t n) {
        return bytes(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(p), n));
    }
    ByteWriter& fill(std::uint8_t c, std::size_t n) {
        if (!reserve(n)) return *this;
        for (std::size_t i = 0; i < n; ++i) emit(c);
        return *this;
    }
    // A fixed text field of `width` bytes: at most width - 1 characters, always
    // terminated, the rest zeros.
    ByteWriter& text(std::string_view s, std::size_t width) {
        if (width == 0) return *this;
        if (s.size() > width - 1) s = s.substr(0, width - 1);
        if (!reserve(width)) return *this;
        if (fixed_) {
            // Headers are written field by field: a copy, not a byte at a time.
            std::uint8_t* at = room_.data() + pos_;
            if (!s.empty()) std::memcpy(at, s.data(), s.size());
            std::memset(at + s.size(), 0, width - s.size());
            pos_ += width;
            return *this;
        }
        for (char c : s) emit(static_cast<std::uint8_t>(c));
        for (std::size_t i = s.size(); i < width; ++i) emit(0);
        return *this;
    }
    // A blank-padded field of `width` bytes with no terminator.
    ByteWriter& text_blank(std::string_view s, std::size_t width) {
        if (s.size() > width) s = s.substr(0, width);
        if (!reserve(width)) return *this;
        for (char c : s) emit(static_cast<std::uint8_t>(c));
        for (std::size_t i = s.size(); i < width; ++i) emit(' ');
        return *this;
    }
    // A length byte and a field of `width` bytes (the text cut to the field and to 255).
    ByteWriter& pascal_text(std::string_view s, std::size_t width) {
        std::size_t n = std::min<std::size_t>({s.size(), width, 255});
        if (!reserve(1 + width)) return *this;
        emit(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i) emit(static_cast<std::uint8_t>(s[i]));
        for (std::size_t i = n; i < width; ++i) emit(0);
        return *this;
    }

  private:
    bool reserve(std::size_t n) {
        if (failed_) return false;
        if (fixed_ && n > room_.size() - pos_) {
            failed_ = true;
            return false;
        }
        return true;
    }
    void emit(std::uint8_t c) {
        if (fixed_)
            room_[pos_++] = c;
        else
            out_->push_back(c);
    }
    ByteWriter& put(std::uint64_t v, std::size_t n) {
        if (!reserve(n)) return *this;
        for (std::size_t i = 0; i < n; ++i) emit(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>* out_ = nullptr;
    std::span<std::uint8_t> room_;
    std::size_t pos_ = 0;
    bool fixed_ = false;
    bool failed_ = false;
};

}  // namespace vbytes
