// The search of a sorted key-binding table and the order of the whole table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A key-binding record: key, command, key set.
struct KeyTableEntry {
    std::uint16_t key = 0;
    std::uint16_t command = 0;
    std::int32_t key_set = 0;
};

// The command bound to the key in a table of one key set sorted by key; when
// the key is not there and carries a character, the character alone is looked
// up. 0 when neither is bound. Works on any record with `key` and `command`.
template <class Rec>
std::uint16_t SearchKeyTable(std::uint16_t key, std::span<const Rec> table) {
    auto find = [&](std::uint16_t k) -> const Rec* {
        std::size_t lo = 0, hi = table.size();
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            std::uint16_t m = static_cast<std::uint16_t>(table[mid].key);
            if (m == k) return &table[mid];
            if (m < k)
                lo = mid + 1;
            else
                hi = mid;
        }
        return nullptr;
    };
    if (const Rec* r = find(key)) return static_cast<std::uint16_t>(r->command);
    const std::uint16_t ch = key & 0xFF;
    if (ch != 0 && ch != key)
        if (const Rec* r = find(ch)) return static_cast<std::uint16_t>(r->command);
    return 0;
}
inline std::uint16_t SearchKeyTable(std::uint16_t key, std::span<const KeyTableEntry> table) {
    return SearchKeyTable<KeyTableEntry>(key, table);
}

// Order of the whole binding table: key set ascending (signed), then key
// ascending (unsigned). Negative, 0 or positive.
template <class Rec>
int CompareKeyBindings(const Rec& a, const Rec& b) {
    const auto sa = static_cast<std::int32_t>(a.key_set), sb = static_cast<std::int32_t>(b.key_set);
    if (sa != sb) return sa < sb ? -1 : 1;
    const auto ka = static_cast<std::uint16_t>(a.key), kb = static_cast<std::uint16_t>(b.key);
    if (ka != kb) return ka < kb ? -1 : 1;
    return 0;
}
