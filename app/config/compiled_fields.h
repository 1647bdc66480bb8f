// Field-by-field storage of the settings in the compiled configuration.
//
// Every settings record offers
//     template <class Io> void io(Io& io) { io(field_a); io(field_b); ... }
// listing each field once. The same list writes the record (CfgOut) and reads
// it back (CfgIn), so the two can never disagree. Nothing is copied to or from
// the file as raw memory: integers are little-endian, texts and tables carry
// their lengths, and every length read is checked against what remains.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/bytes.h"

class CfgOut {
  public:
    explicit CfgOut(std::vector<std::uint8_t>& out) : w_(out) {}
    bool ok() const { return w_.ok(); }

    template <class T>
    CfgOut& operator()(const T& v) {
        put(v);
        return *this;
    }

  private:
    template <class T>
    void put(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            w_.u8(v ? 1 : 0);
        } else if constexpr (std::is_enum_v<T>) {
            put(static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::is_integral_v<T>) {
            if constexpr (sizeof(T) == 1)
                w_.u8(static_cast<std::uint8_t>(v));
            else if constexpr (sizeof(T) == 2)
                w_.u16(static_cast<std::uint16_t>(v));
            else if constexpr (sizeof(T) == 4)
                w_.u32(static_cast<std::uint32_t>(v));
            else
                w_.u64(static_cast<std::uint64_t>(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
            w_.u32(static_cast<std::uint32_t>(v.size()));
            w_.bytes(v.data(), v.size());
        } else if constexpr (is_std_array<T>::value) {
            for (const auto& e : v) put(e);
        } else if constexpr (is_vector<T>::value) {
            w_.u32(static_cast<std::uint32_t>(v.size()));
            for (const auto& e : v) put(e);
        } else {
            // A record: it lists its own fields.
            const_cast<T&>(v).io(*this);
        }
    }

    template <class T>
    struct is_vector : std::false_type {};
    template <class T, class A>
    struct is_vector<std::vector<T, A>> : std::true_type {};
    template <class T>
    struct is_std_array : std::false_type {};
    template <class T, std::size_t N>
    struct is_std_array<std::array<T, N>> : std::true_type {};

    vbytes::ByteWriter w_;
};

class CfgIn {
  public:
    explicit CfgIn(vbytes::ByteReader& r) : r_(r) {}
    bool ok() const { return r_.ok() && !bad_; }
    std::size_t remaining() const { return r_.remaining(); }

    template <class T>
    CfgIn& operator()(T& v) {
        if (ok()) get(v);
        return *this;
    }

    // The next n bytes, checked once; null, and the input failed, when they
    // are not all there.
    const std::uint8_t* take(std::size_t n) {
        if (!ok()) return nullptr;
        auto s = r_.bytes(n);
        return r_.ok() ? s.data() : nullptr;
    }

  private:
    template <class T>
    void get(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            v = r_.u8() != 0;
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> u{};
            get(u);
            v = static_cast<T>(u);
        } else if constexpr (std::is_integral_v<T>) {
            if constexpr (sizeof(T) == 1)
                v = static_cast<T>(r_.u8());
            else if constexpr (sizeof(T) == 2)
                v = static_cast<T>(r_.u16());
            else if constexpr (sizeof(T) == 4)
                v = static_cast<T>(r_.u32());
            else
                v = static_cast<T>(r_.u64());
        } else if constexpr (std::is_same_v<T, std::string> ||
                             std::is_same_v<T, std::string_view>) {
            // A view points into the bytes being read and lives only as long.
            std::uint32_t n = r_.u32();
            if (!r_.ok() || n > r_.remaining()) {
                bad_ = true;
                return;
            }
            auto s = r_.bytes(n);
            v = T(reinterpret_cast<const char*>(s.data()), s.size());
        } else if constexpr (is_std_array<T>::value) {
            for (auto& e : v) get(e);
        } else if constexpr (is_vector<T>::value) {
            std::uint32_t n = r_.u32();
            // Every element takes at least one byte, so a count larger than
            // what is left cannot be right.
            if (!r_.ok() || n > r_.remaining()) {
                bad_ = true;
                return;
            }
            v.clear();
            v.resize(n);
            for (auto& e : v) {
                if (!ok()) return;
                get(e);
            }
        } else {
            v.io(*this);
        }
    }

    template <class T>
    struct is_vector : std::false_type {};
    template <class T, class A>
    struct is_vector<std::vector<T, A>> : std::true_type {};
    template <class T>
    struct is_std_array : std::false_type {};
    template <class T, std::size_t N>
    struct is_std_array<std::array<T, N>> : std::true_type {};

    vbytes::ByteReader& r_;
    bool bad_ = false;
};

// A record of integer fields only, read with one check of its size instead of
// one per field: CfgFieldBytes counts what its field list takes, CfgIn::take
// checks that much is there, and CfgFixedIn reads the fields from it as CfgIn
// would, one by one.
class CfgFieldBytes {
  public:
    std::size_t size() const { return n_; }

    template <class T>
    CfgFieldBytes& operator()(const T&) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integer fields only");
        n_ += sizeof(T);
        return *this;
    }

  private:
    std::size_t n_ = 0;
};

class CfgFixedIn {
  public:
    // p: the bytes CfgIn::take gave for the record's CfgFieldBytes size.
    explicit CfgFixedIn(const std::uint8_t* p) : p_(p) {}

    template <class T>
    CfgFixedIn& operator()(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            v = *p_++ != 0;
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> u{};
            (*this)(u);
            v = static_cast<T>(u);
        } else {
            static_assert(std::is_integral_v<T>, "integer fields only");
            vbytes::ByteReader r(p_, sizeof(T));
            if constexpr (sizeof(T) == 1)
                v = static_cast<T>(r.u8());
            else if constexpr (sizeof(T) == 2)
                v = static_cast<T>(r.u16());
            else if constexpr (sizeof(T) == 4)
                v = static_cast<T>(r.u32());
            else
                v = static_cast<T>(r.u64());
            p_ += sizeof(T);
        }
        return *this;
    }

  private:
    const std::uint8_t* p_;
};
