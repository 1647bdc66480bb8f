/*
 * Searches a text for a fixed byte string by filtering start positions on the literal's first and
 * last byte and comparing the middle only where both fit. init prepares the literal and both cases
 * of its end bytes; find reads that state without changing it. With SSE2 and at least sixteen
 * starts, sixteen are tested per step, otherwise a byte loop applies the same test. Both go
 * upward, so the lowest match is returned.
 */
#include "vall/vlitfind.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

void literal_finder::init(std::string_view literal, bool fold) {
    fold_ = fold;
    lit_.assign(literal);
    if (fold)
        for (auto& c : lit_) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    // front() and back() need a byte to read. The end bytes keep their former values, but find
    // returns 0 before it would read them.
    if (lit_.empty()) return;
    const auto f = static_cast<unsigned char>(lit_.front());
    const auto l = static_cast<unsigned char>(lit_.back());
    first_[0] = f;
    first_[1] = fold ? upper(f) : f;
    last_[0] = l;
    last_[1] = fold ? upper(l) : l;
}

// True when the literal's bytes between its first and last equal those at `at`
// (the candidate's start).
bool literal_finder::equal_rest(const unsigned char* at) const {
    const std::size_t n = lit_.size();
    // The caller has matched both end bytes, so nothing is left to compare; with n == 1, n - 2
    // would also wrap around.
    if (n <= 2) return true;
    const auto* lit = reinterpret_cast<const unsigned char*>(lit_.data());
    if (!fold_) return std::memcmp(at + 1, lit + 1, n - 2) == 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (lower(at[i]) != lit[i]) return false;
    return true;
}

std::size_t literal_finder::find(std::string_view text) const {
    const std::size_t n = lit_.size();
    if (n == 0) return 0;
    if (text.size() < n) return std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    // A single byte value to look for, as with "7" even when folding; a folded "a" has two and
    // takes the filter below.
    if (n == 1 && first_[0] == first_[1]) {
        const void* at = std::memchr(s, first_[0], text.size());
        return at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - s)
                  : std::string_view::npos;
    }
    // Candidates are the positions whose first and last bytes both fit; only
    // those are compared whole.
    const std::size_t end = text.size() - n + 1;  // candidate starts are below this
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(last_[0]));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_[1]));
    auto block = [&](std::size_t at) -> std::size_t {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        // Loaded n - 1 further on, so bit k of both compares speaks of start at + k. With 20 bytes
        // of text and n = 5, end is 16 and this reads bytes 4 to 19, the text's last.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + n - 1));
        const __m128i fa = _mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1));
        const __m128i lb = _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(fa, lb)));
        while (mask != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (equal_rest(s + at + bit)) return at + bit;
            mask &= mask - 1;
        }
        return std::string_view::npos;
    };
    if (end >= 16) {
        // With end = 20 this covers starts 0 to 15, then block(4) takes 4 to 19 without reading
        // past the text.
        for (; i + 16 <= end; i += 16)
            if (const std::size_t at = block(i); at != std::string_view::npos) return at;
        // The last starts in one more block that overlaps starts already
        // looked at (none of them matched).
        return i == end ? std::string_view::npos : block(end - 16);
    }
#endif
    for (; i < end; ++i) {
        const unsigned char a = s[i];
        const unsigned char b = s[i + n - 1];
        if ((a == first_[0] || a == first_[1]) && (b == last_[0] || b == last_[1]) &&
            equal_rest(s + i))
            return i;
    }
    return std::string_view::npos;
}
