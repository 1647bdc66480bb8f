// Tests of quoted message lines (quote line, quote prefix, quote colour), the
// search of a sorted key-binding table, and the own-address helpers: the best
// own address for a destination, zone-gate addresses and prefix replacement.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ftn/address.h"

// --- quotes ----------------------------------------------------------------------------

// The quote characters of the current area besides '>' (empty or null: none).
// The area settings install it.
using AreaQuoteCharsFn = const char* (*)();
inline AreaQuoteCharsFn area_quote_chars = nullptr;

// 1 for '>' or one of the area's quote characters; 0 otherwise and for the terminator.
int IsQuoteChar(const char* p);
int IsQuoteLine(const char* line);
inline constexpr int kQuotePrefixRoom = 40;
// The quote prefix of the line (at most 40 characters) into out; its length,
// 0 for a line that is not a quote.
int GetQuotePrefix(const char* line, std::string& out);
// First quote colour for an odd number of quote characters in the prefix, else the second.
int GetQuoteColour(const char* line);

// --- key tables --------------------------------------------------------------------------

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

// --- own addresses ----------------------------------------------------------------------

// Replaces address by the own address best suited to write to dest; returns
// its index in the address list (-1, address unchanged, when there is none).
int MatchAka(ftn_addr& address, const ftn_addr& dest);
// Index of the own address equal to the address, -1 when none.
int AkaIndex(const ftn_addr& address);
// How many leading parts agree, 0 to 4 ("*" in the pattern agrees with anything).
int AddressMatchLevel(const ftn_addr& pattern, const ftn_addr& address);
// The zone gate Z:Z/D of the own zone Z for the destination zone D.
void MakeZonegateAddress(ftn_addr& out, const ftn_addr& own, const ftn_addr& dest);
// When text begins with prefix (no regard to case), the prefix becomes the
// replacement; the result holds at most 255 characters.
void ReplacePrefix(std::string& text, std::string_view prefix, std::string_view replacement);
