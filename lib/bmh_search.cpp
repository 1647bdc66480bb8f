/*
 * Finds a pattern by testing the text byte under the pattern's last character first and jumping
 * ahead by a table when it differs. build_table prepares the jumps and scan uses them; the object
 * and the record form share both and differ in where the pattern is kept and which marker stands
 * for the last character. The pattern must be prepared with the same marker and case setting that
 * scan is given.
 */
#include "lib/bmh_search.h"

#include <climits>

namespace {

unsigned char up(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
unsigned char low(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Fills skip and returns the shift after a failed candidate. pat is already
// upper-cased when ignoring case.
template <typename Skip>
int build_table(const unsigned char* pat, int n, bool ignore_case, Skip& skip, int last_mark) {
    // A byte that is not in the pattern lets the whole pattern move past it. Refilling all 256
    // entries also clears what an earlier pattern left.
    for (int c = 0; c < 256; ++c) skip[c] = n;
    for (int j = 0; j < n; ++j) {
        // Later positions overwrite earlier ones, leaving the smallest distance to the end. For
        // "ABCAB", A gets 1, C gets 2 and other bytes keep 5.
        skip[pat[j]] = n - j - 1;
        // Both cases get the entry, so scan can index the table with the text byte unfolded.
        if (ignore_case) skip[low(pat[j])] = n - j - 1;
    }
    unsigned char last = pat[n - 1];
    // The last character's distance would be 0, which could not advance the scan; the marker,
    // larger than a real distance, sends scan to the full comparison instead.
    skip[last] = last_mark;
    if (ignore_case) skip[low(last)] = last_mark;
    // The distance to the previous occurrence of the last character is the furthest move that
    // cannot miss a match: 3 for "ABCAB".
    for (int j = n - 2; j >= 0; --j)
        if (pat[j] == last) return n - j - 1;
    return n;
}

// Scans text for the pattern; returns the index of the match start or -1.
template <typename Skip>
long scan(const unsigned char* text, std::size_t size, const unsigned char* pat, int n,
          bool ignore_case, const Skip& skip, int last_mark, int shift) {
    // This also rejects an empty pattern, for which no table was built.
    if (n <= 0 || size < static_cast<std::size_t>(n)) return -1;
    // pos is the text index under the pattern's last character. With "ABCAB" in "CCCABCAB", pos 4
    // fails at the third comparison, shift 3 leads to pos 7, and the match starts at 7 - 4 = 3.
    std::size_t pos = static_cast<std::size_t>(n - 1);
    while (pos < size) {
        int s = skip[text[pos]];
        if (s != last_mark) {
            pos += static_cast<std::size_t>(s);
            continue;
        }
        int j = n - 2;
        // For a one-character pattern at pos 0 this wraps around, but j is then -1 and t is not
        // used.
        std::size_t t = pos - 1;
        while (j >= 0) {
            unsigned char c = ignore_case ? up(text[t]) : text[t];
            if (c != pat[j]) break;
            --j;
            --t;
        }
        if (j < 0) return static_cast<long>(pos - static_cast<std::size_t>(n - 1));
        pos += static_cast<std::size_t>(shift);
    }
    return -1;
}

}  // namespace

void vbmh::init(std::string_view pattern, bool ignore_case) {
    ignore_case_ = ignore_case;
    pattern_.assign(pattern);
    if (ignore_case)
        for (auto& c : pattern_) c = static_cast<char>(up(static_cast<unsigned char>(c)));
    shift_ = 0;
    // build_table reads the last character, so an empty pattern must stop here.
    if (pattern_.empty()) return;
    shift_ = build_table(reinterpret_cast<const unsigned char*>(pattern_.data()),
                         static_cast<int>(pattern_.size()), ignore_case, skip_, INT_MAX);
}

bool vbmh::find(std::string_view text) const {
    return scan(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                reinterpret_cast<const unsigned char*>(pattern_.data()),
                static_cast<int>(pattern_.size()), ignore_case_, skip_, INT_MAX, shift_) >= 0;
}

void bmh_record_init(std::string_view pattern, bmh_record& record, bool ignore_case) {
    // A cut pattern matches on its first 64 characters alone.
    if (pattern.size() > static_cast<std::size_t>(kBmhRecordMaxPattern))
        pattern = pattern.substr(0, kBmhRecordMaxPattern);
    record.length = static_cast<int>(pattern.size());
    record.ignore_case = ignore_case;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        auto c = static_cast<unsigned char>(pattern[i]);
        record.pattern[i] = static_cast<char>(ignore_case ? up(c) : c);
    }
    record.pattern[pattern.size()] = '\0';
    record.shift = 0;
    if (record.length == 0) return;
    record.shift = build_table(reinterpret_cast<const unsigned char*>(record.pattern),
                               record.length, ignore_case, record.skip, kBmhRecordLastChar);
}

const char* bmh_record_find(const char* text, std::size_t length, const bmh_record& record) {
    if (!text) return nullptr;
    // The length bounds the search, so zero bytes in the text do not end it.
    long at = scan(reinterpret_cast<const unsigned char*>(text), length,
                   reinterpret_cast<const unsigned char*>(record.pattern), record.length,
                   record.ignore_case, record.skip, kBmhRecordLastChar, record.shift);
    return at < 0 ? nullptr : text + at;
}
