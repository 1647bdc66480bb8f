// Feeding fuzz input to a nodelist index reader: the input becomes the
// reader's files in a scratch directory of this process (the first
// 2 * (files - 1) bytes give the sizes of all files but the last, 16 bits
// little-endian each), then the reader searches and walks them. Every entry it
// loads must carry terminated texts.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "ftn/nodelist.h"

namespace nodelist_fuzz {

inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("vrn_nodelist_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
        return d;
    }();
    return dir;
}

inline void split(std::initializer_list<const char*> names, const std::uint8_t* data,
                  std::size_t size) {
    const auto& dir = scratch_dir();
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e);
    const std::size_t heads = 2 * (names.size() - 1);
    std::size_t at = std::min(heads, size);
    std::size_t i = 0;
    for (const char* name : names) {
        std::size_t n = size - at;
        if (i + 1 < names.size()) {
            const std::size_t want =
                2 * i + 1 < size ? data[2 * i] | (std::size_t{data[2 * i + 1]} << 8) : 0;
            n = std::min(n, want);
        }
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
        at += n;
        ++i;
    }
}

template <std::size_t N>
void check(const char (&text)[N]) {
    if (strnlen(text, N) >= N) std::abort();
}

inline void check(const ftn_nodelist_entry& e) {
    check(e.address_text);
    check(e.sysop);
    check(e.status);
    check(e.name);
    check(e.location);
    check(e.phone);
    check(e.baud);
    check(e.flags);
}

// Searches by name and address, walks a stretch both ways and to the ends.
inline void exercise(ftn_nodelist_index_base& idx) {
    if (!idx.open()) return;
    for (const char* name : {"john smith", "", "zz", "a"}) {
        idx.find_name(name);
        check(idx.entry);
        for (int i = 0; i < 64 && idx.next(); ++i) check(idx.entry);
        idx.push_position();
        for (int i = 0; i < 64 && idx.previous(); ++i) check(idx.entry);
        idx.pop_position();
        check(idx.entry);
        idx.index_name();
        idx.nodelist_name();
    }
    for (const ftn_addr& a : {ftn_addr(2, 280, 1, 0), ftn_addr(1, 1, 1, 1)}) {
        idx.find_address(a);
        check(idx.entry);
        idx.next();
        idx.previous();
    }
    idx.first();
    idx.last();
    check(idx.entry);
    idx.close();
}

}  // namespace nodelist_fuzz
