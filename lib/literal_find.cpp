#include "lib/literal_find.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VRN_LITFIND_X86 1
#endif

namespace {

unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// How common a byte is in message text, higher for more common: the scan
// keys on two of the literal's rarer bytes so that few positions need a full
// compare. English letter order; bytes of other character sets count as a
// middling letter.
int commonness(unsigned char c) {
    constexpr std::string_view kLetters = "etaoinshrdlcumwfgypbvkjxqz";
    if (c == ' ') return 300;
    const std::size_t at = kLetters.find(static_cast<char>(lower(c)));
    if (at != std::string_view::npos) {
        const int r = 260 - 10 * static_cast<int>(at);
        return c >= 'a' ? r : r / 4;
    }
    if (c >= '0' && c <= '9') return 60;
    if (c >= 0x80) return 120;
    if (c == '.' || c == ',' || c == '\n' || c == '-' || c == '\'') return 100;
    if (c < 0x20 || c == 0x7F) return 5;
    return 40;
}

}  // namespace

void literal_finder::init(std::string_view literal, bool fold) {
    init(literal, fold ? &ascii_case_fold() : nullptr);
}

void literal_finder::init(std::string_view literal, const case_fold* letters) {
    fold_ = letters != nullptr;
    lit_.assign(literal);
    if (letters) {
        lower_ = letters->lower_table();
        for (auto& c : lit_) c = static_cast<char>(lower_[static_cast<unsigned char>(c)]);
    }
    if (lit_.empty()) return;
    auto spread = [&](unsigned char c) -> unsigned char {
        return letters ? letters->spread(c) : 0;
    };
    const auto f = static_cast<unsigned char>(lit_.front());
    const auto l = static_cast<unsigned char>(lit_.back());
    first_or_ = spread(f);
    first_ = f | first_or_;
    last_or_ = spread(l);
    last_ = l | last_or_;
    loose_ends_ = __builtin_popcount(first_or_) > 1 || __builtin_popcount(last_or_) > 1;

    // The rarest byte, and the rarest of those at least half the literal
    // away from it: bytes near each other tend to come together (in words
    // the literal shares with others). A letter of another script is the
    // less rare the more bytes its key lets through.
    const std::size_t n = lit_.size();
    auto weight = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(lit_[i]);
        if (c >= 0x80) return (commonness(c) * (fold_ ? 2 : 1)) << __builtin_popcount(spread(c));
        return fold_ ? commonness(c) + commonness(upper(c)) : commonness(c);
    };
    std::size_t rare = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (weight(i) < weight(rare)) rare = i;
    const std::size_t apart = n / 2 > 1 ? n / 2 : 1;
    std::size_t other = rare;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t gap = i > rare ? i - rare : rare - i;
        if (gap >= apart && (other == rare || weight(i) < weight(other))) other = i;
    }
    key_at_[0] = rare < other ? rare : other;
    key_at_[1] = rare < other ? other : rare;
    for (int k = 0; k < 2; ++k) {
        const auto c = static_cast<unsigned char>(lit_[key_at_[k]]);
        key_or_[k] = spread(c);
        key_[k] = c | key_or_[k];
    }
    has_nul_ = lit_.find('\0') != std::string::npos;
#if defined(VRN_LITFIND_X86)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    avx2_ = avx2;
#endif
}

// True when the literal's bytes between its first and last equal those at `at`
// (the candidate's start); the first and last too where their masks let
// other bytes through.
bool literal_finder::equal_rest(const unsigned char* at) const {
    const std::size_t n = lit_.size();
    const auto* lit = reinterpret_cast<const unsigned char*>(lit_.data());
    if (!loose_ends_) {
        if (n <= 2) return true;
        if (!fold_) return std::memcmp(at + 1, lit + 1, n - 2) == 0;
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (lower_[at[i]] != lit[i]) return false;
        return true;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (lower_[at[i]] != lit[i]) return false;
    return true;
}

std::size_t literal_finder::find(std::string_view text) const {
    const std::size_t n = lit_.size();
    if (n == 0) return 0;
    if (text.size() < n) return std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (n == 1 && first_or_ == 0) {
        const void* at = std::memchr(s, first_, text.size());
        return at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - s)
                  : std::string_view::npos;
    }
    // Candidates are the positions whose first and last bytes both fit; only
    // those are compared whole.
    const std::size_t end = text.size() - n + 1;  // candidate starts are below this
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i fk = _mm_set1_epi8(static_cast<char>(first_));
    const __m128i fo = _mm_set1_epi8(static_cast<char>(first_or_));
    const __m128i lk = _mm_set1_epi8(static_cast<char>(last_));
    const __m128i lo = _mm_set1_epi8(static_cast<char>(last_or_));
    auto block = [&](std::size_t at) -> std::size_t {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + n - 1));
        const __m128i fa = _mm_cmpeq_epi8(_mm_or_si128(a, fo), fk);
        const __m128i lb = _mm_cmpeq_epi8(_mm_or_si128(b, lo), lk);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(fa, lb)));
        while (mask != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (equal_rest(s + at + bit)) return at + bit;
            mask &= mask - 1;
        }
        return std::string_view::npos;
    };
    if (end >= 16) {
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
        if ((a | first_or_) == first_ && (b | last_or_) == last_ && equal_rest(s + i)) return i;
    }
    return std::string_view::npos;
}

// The scan of a NUL-ended text. Each step takes one aligned block of the text
// (an aligned load never crosses into the next page, so reading past the NUL
// is safe) and marks in it the NUL bytes and the positions e where the second
// key byte fits and the first key fits at e - d, d the keys' distance. That
// second load is unaligned and starts d bytes earlier: it stays in the text's
// pages except perhaps at the first block, which is checked once. The bytes
// read outside the text never decide anything; the address sanitizer is told
// not to watch these loads.

namespace {

// What settle decides for one block, besides an offset: read the next block.
constexpr std::size_t kReadOn = std::string_view::npos - 1;

// Bits at and above k of a 64-bit mask (none from 64).
std::uint64_t from_bit(std::uintptr_t k) {
    return k >= 64 ? 0 : ~std::uint64_t{0} << k;
}

}  // namespace

// True when the literal starts at start. The bytes before seen_end are in
// the text; the rest are compared one by one, so the compare stops at the
// NUL (which no byte of the literal equals).
bool literal_finder::equal_at(const unsigned char* start, const unsigned char* seen_end) const {
    const auto* lit = reinterpret_cast<const unsigned char*>(lit_.data());
    const std::size_t n = lit_.size();
    std::size_t i = 0;
    if (!fold_) {
        const auto seen = static_cast<std::size_t>(seen_end - start);
        i = seen < n ? seen : n;
        if (std::memcmp(start, lit, i) != 0) return false;
        for (; i < n; ++i)
            if (start[i] != lit[i]) return false;
        return true;
    }
    for (; i < n; ++i)
        if (lower_[start[i]] != lit[i]) return false;
    return true;
}

// The block at blk (of text s) marked nul and keys, bit i for byte blk[i]:
// the literal's offset, npos when the text ends in the block without it, or
// kReadOn. Marks before the text's start are dropped here.
std::size_t literal_finder::settle(const unsigned char* s, const unsigned char* blk,
                                   std::uint64_t nul, std::uint64_t keys) const {
    const auto at = reinterpret_cast<std::uintptr_t>(blk);
    const auto start = reinterpret_cast<std::uintptr_t>(s);
    if (at < start) nul &= from_bit(start - at);
    // A key position e is a candidate from the text's start plus the
    // second key's offset, and before the NUL.
    const std::uintptr_t keys_from = start + key_at_[1];
    if (at < keys_from) keys &= from_bit(keys_from - at);
    if (nul != 0) keys &= (nul & (~nul + 1)) - 1;
    for (; keys != 0; keys &= keys - 1) {
        const unsigned char* e = blk + __builtin_ctzll(keys);
        if (equal_at(e - key_at_[1], e + 1)) return static_cast<std::size_t>(e - s) - key_at_[1];
    }
    return nul != 0 ? std::string_view::npos : kReadOn;
}

#if defined(VRN_LITFIND_X86)

#define VRN_LITFIND_SCAN __attribute__((no_sanitize_address))

namespace {

// Whether the first block's unaligned load, d bytes before the aligned
// block of width w that holds s, starts in an earlier page than s.
bool early_page(const unsigned char* s, std::size_t d, std::uintptr_t w) {
    constexpr std::uintptr_t kPage = 4096;
    const auto at = reinterpret_cast<std::uintptr_t>(s);
    return ((at & ~(w - 1)) - d) / kPage != at / kPage;
}

}  // namespace

VRN_LITFIND_SCAN std::size_t literal_finder::scan_sse2(const unsigned char* s) const {
    const std::size_t d = key_at_[1] - key_at_[0];
    if (early_page(s, d, 16)) return find(std::string_view(reinterpret_cast<const char*>(s)));
    const auto* blk = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(s) &
                                                             ~std::uintptr_t{15});
    // The first block's bytes before the text are no NUL of it.
    auto nul_from = static_cast<std::uint32_t>(from_bit(static_cast<std::size_t>(s - blk)));
    // The keys are set again after each settle (a call), so that the loop
    // keeps them in registers.
    for (;; blk += 16) {
        const __m128i k0 = _mm_set1_epi8(static_cast<char>(key_[0]));
        const __m128i o0 = _mm_set1_epi8(static_cast<char>(key_or_[0]));
        const __m128i k1 = _mm_set1_epi8(static_cast<char>(key_[1]));
        const __m128i o1 = _mm_set1_epi8(static_cast<char>(key_or_[1]));
        std::uint32_t nul = 0, keys = 0;
        for (;; blk += 16) {
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(blk));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk - d));
            const __m128i fit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, o0), k0),
                                              _mm_cmpeq_epi8(_mm_or_si128(b, o1), k1));
            nul = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128())));
            keys = static_cast<std::uint32_t>(_mm_movemask_epi8(fit));
            if (keys != 0) break;
            if ((nul & nul_from) != 0) return std::string_view::npos;
            nul_from = ~std::uint32_t{0};
        }
        if (const std::size_t r = settle(s, blk, nul, keys); r != kReadOn) return r;
        nul_from = ~std::uint32_t{0};
    }
}

__attribute__((target("avx2"))) VRN_LITFIND_SCAN std::size_t literal_finder::scan_avx2(
    const unsigned char* s) const {
    const std::size_t d = key_at_[1] - key_at_[0];
    if (early_page(s, d, 32)) return find(std::string_view(reinterpret_cast<const char*>(s)));
    const auto* blk = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(s) &
                                                             ~std::uintptr_t{31});
    // The first block's bytes before the text are no NUL of it.
    auto nul_from = static_cast<std::uint32_t>(from_bit(static_cast<std::size_t>(s - blk)));
    // The keys are set again after each settle (a call), so that the loop
    // keeps them in registers.
    for (;; blk += 32) {
        const __m256i k0 = _mm256_set1_epi8(static_cast<char>(key_[0]));
        const __m256i o0 = _mm256_set1_epi8(static_cast<char>(key_or_[0]));
        const __m256i k1 = _mm256_set1_epi8(static_cast<char>(key_[1]));
        const __m256i o1 = _mm256_set1_epi8(static_cast<char>(key_or_[1]));
        std::uint32_t nul = 0, keys = 0;
        for (;; blk += 32) {
            const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(blk));
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk - d));
            const __m256i fit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, o0), k0),
                                                 _mm256_cmpeq_epi8(_mm256_or_si256(b, o1), k1));
            nul = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_setzero_si256())));
            keys = static_cast<std::uint32_t>(_mm256_movemask_epi8(fit));
            if (keys != 0) break;
            if ((nul & nul_from) != 0) return std::string_view::npos;
            nul_from = ~std::uint32_t{0};
        }
        if (const std::size_t r = settle(s, blk, nul, keys); r != kReadOn) return r;
        nul_from = ~std::uint32_t{0};
    }
}

#endif

std::size_t literal_finder::find(const char* text) const {
    if (lit_.empty()) return 0;
    if (has_nul_) return std::string_view::npos;
#if defined(VRN_LITFIND_X86)
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    return avx2_ ? scan_avx2(s) : scan_sse2(s);
#else
    return find(std::string_view(text));
#endif
}
