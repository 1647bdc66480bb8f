// Sorting the area list by a sort specification.
#include "app/areas/area_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/pick_list.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

std::array<int, 256> AreaTypeOrder = [] {
    std::array<int, 256> t{};
    t[1] = 1;
    t[3] = 2;
    t[4] = 3;
    t[12] = 4;
    t[16] = 5;
    return t;
}();

void ResetAreaTypeOrder() {
    AreaTypeOrder.fill(0);
    AreaTypeOrder[1] = 1;
    AreaTypeOrder[3] = 2;
    AreaTypeOrder[4] = 3;
    AreaTypeOrder[12] = 4;
    AreaTypeOrder[16] = 5;
}

std::string AreaSortSearchText;

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// lower() on each byte of a word at once.
std::uint64_t lower_word(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
    const std::uint64_t low7 = w & ~high;
    // The high bit of each byte: its low seven bits are above 'Z', at least 'A'.
    const std::uint64_t above_z = low7 + ones * (0x7F - 'Z');
    const std::uint64_t from_a = low7 + ones * (0x80 - 'A');
    const std::uint64_t upper = (above_z ^ from_a) & ~w & high;
    return w | upper >> 2;
}

// How many of the first n bytes of a and b are alike, case aside. Names of
// one list share long beginnings: they are read a word at a time.
std::size_t shared_nocase(const char* a, const char* b, std::size_t n) {
    // Where the eight bytes from k differ first, 8 when they do not.
    const auto differ_at = [a, b](std::size_t k) -> std::size_t {
        std::uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x == y) return 8;
        const std::uint64_t differ = lower_word(x) ^ lower_word(y);
        if (differ == 0) return 8;
        // The first byte in memory.
        if constexpr (std::endian::native == std::endian::little)
            return static_cast<std::size_t>(std::countr_zero(differ)) / 8;
        else
            return static_cast<std::size_t>(std::countl_zero(differ)) / 8;
    };
    if (n < 8) {
        std::size_t k = 0;
        while (k < n && (a[k] == b[k] || lower(a[k]) == lower(b[k]))) ++k;
        return k;
    }
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8)
        if (const std::size_t d = differ_at(k); d < 8) return k + d;
    if (k == n) return n;
    // The last eight bytes: those before k are alike already, so the first
    // that differs is at k or after it.
    const std::size_t d = differ_at(n - 8);
    return d < 8 ? n - 8 + d : n;
}

int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t k = shared_nocase(a.data(), b.data(), n);
    if (k < n) {
        const auto x = static_cast<unsigned char>(lower(a[k]));
        const auto y = static_cast<unsigned char>(lower(b[k]));
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool contains_nocase(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > hay.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (compare_nocase(hay.substr(i, needle.size()), needle) == 0) return true;
    return false;
}

template <class T>
int cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// First-comes-first: -1 when only a has the property, 1 when only b has it.
int first_if(bool a, bool b) {
    return a == b ? 0 : (a ? -1 : 1);
}

std::uint32_t unread_of(const Area* a) {
    const std::uint32_t lastread = a->lastread_index();
    return a->msg_count > lastread ? a->msg_count - lastread : 0;
}

int type_rank(const Area* a) {
    return AreaTypeOrder[a->cfg().type & 0xFFu];
}

int compare_group(const Area* a, const Area* b, const Area* orig_a, const Area* orig_b,
                  std::string_view spec, std::size_t pos, bool descending) {
    const std::string_view before = spec.substr(0, pos);
    const bool t_before = before.find_first_of("Tt") != std::string_view::npos;
    const std::size_t first_t = spec.find_first_of("Tt");
    const bool t_after = first_t != std::string_view::npos && first_t > pos;

    auto value = [&](const Area* x) -> std::uint32_t {
        const std::uint32_t g = x->cfg().groupid;
        if (g != 0) return g;
        if (t_before && (descending ? !x->is_separator() : x->is_separator())) return 0;
        return 0xFFFFFFFFu;
    };
    const std::uint32_t ga = value(a), gb = value(b);
    if (ga == gb && (a->is_separator() || b->is_separator())) {
        if (t_after) {
            if (int r = cmp(type_rank(a), type_rank(b))) return r;
        }
        // Two separators of one group are equal: anything else breaks the
        // ordering the sort relies on.
        return first_if(orig_a->is_separator(), orig_b->is_separator());
    }
    return cmp(ga, gb);
}

// The criteria of a sort order without the group criterion, as read once:
// the letter, its direction and whether it ranks by a text. Unknown letters,
// and F without a search text, decide nothing and are left out.
struct Criterion {
    char what;
    bool descending;
    bool text;
};

std::vector<Criterion> read_order(std::string_view spec) {
    std::vector<Criterion> order;
    bool descending = false;
    for (const char c : spec) {
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        switch (up) {
            case '+':
            case '-':
                descending = up == '-';
                break;
            case 'D':
            case 'E':
            case 'Z':
                order.push_back({up, descending, true});
                break;
            case 'F':
                if (AreaSortSearchText.empty()) break;
                [[fallthrough]];
            case 'A':
            case 'B':
            case 'M':
            case 'O':
            case 'P':
            case 'T':
            case 'U':
            case 'X':
            case 'Y':
                order.push_back({up, descending, false});
                break;
            default:
                break;
        }
    }
    return order;
}

// The number of an area that numeric criterion `What` ranks by: smaller
// first, or larger first when descending.
template <char What>
std::uint64_t value_of(const Area* a, bool descending, unsigned mark_set) {
    if constexpr (What == 'A') {
        const ftn_addr& x = a->cfg().aka;
        return std::uint64_t{x.zone} << 48 | std::uint64_t{x.net} << 32 |
               std::uint64_t{x.node} << 16 | x.point;
    } else if constexpr (What == 'B') {
        return a->cfg().board;
    } else if constexpr (What == 'F') {
        return contains_nocase(a->echo_id(), AreaSortSearchText) ? 0 : 1;
    } else if constexpr (What == 'M') {
        return a->in_mark_set(mark_set) ? 0 : 1;
    } else if constexpr (What == 'O') {
        return static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(a->cfg().areano)) + 0x80000000LL);
    } else if constexpr (What == 'P') {
        return a->pm_list.count() > 0 ? 0 : 1;
    } else if constexpr (What == 'T') {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(type_rank(a)) + 0x80000000LL);
    } else if constexpr (What == 'U') {
        // Ascending, the areas without unread mail go last.
        const std::uint64_t u = unread_of(a);
        return descending || u != 0 ? u : std::uint64_t{1} << 32;
    } else if constexpr (What == 'X') {
        return a->cfg().msgbase;
    } else {
        static_assert(What == 'Y');
        return unread_of(a) > 0 ? 0 : 1;
    }
}

// Calls f with the numeric criterion's letter as a constant, so that a loop
// over the areas inside f reads their numbers without asking which one.
template <class F>
decltype(auto) with_numeric(char what, F&& f) {
    switch (what) {
        case 'A':
            return f(std::integral_constant<char, 'A'>{});
        case 'B':
            return f(std::integral_constant<char, 'B'>{});
        case 'F':
            return f(std::integral_constant<char, 'F'>{});
        case 'M':
            return f(std::integral_constant<char, 'M'>{});
        case 'O':
            return f(std::integral_constant<char, 'O'>{});
        case 'P':
            return f(std::integral_constant<char, 'P'>{});
        case 'T':
            return f(std::integral_constant<char, 'T'>{});
        case 'U':
            return f(std::integral_constant<char, 'U'>{});
        case 'X':
            return f(std::integral_constant<char, 'X'>{});
        default:
            return f(std::integral_constant<char, 'Y'>{});
    }
}

std::string_view sort_text(char what, const Area* a) {
    return what == 'D' ? a->description() : what == 'E' ? a->echo_id() : a->path();
}

// Keeps of `tied` (positions i whose pair i-1, i no criterion decided yet)
// those the criterion that `key` reads leaves tied too; false when it puts
// an area of one of them before the one above it.
template <class Key, class Compare>
bool narrow(std::span<std::uint32_t>& tied, std::span<const std::unique_ptr<Area>> run, Key key,
            Compare compare, bool descending) {
    std::size_t kept = 0;
    // The key of the last area read: the pair after it reads it again.
    std::uint32_t held = ~std::uint32_t{0};
    decltype(key(run[0].get())) held_key{};
    for (const std::uint32_t i : tied) {
        const auto above = held == i - 1 ? held_key : key(run[i - 1].get());
        const auto here = key(run[i].get());
        held = i;
        held_key = here;
        const int r = compare(above, here);
        if (r == 0)
            tied[kept++] = i;
        else if ((r > 0) != descending)
            return false;
    }
    tied = tied.first(kept);
    return true;
}

// Whether a stable sort would leave the run as it is: no area goes before
// the one above it. Decides as CompareAreasBy, a criterion at a time over
// the pairs of a block that the ones before it left tied; a run out of
// order early (a configuration listed in another order) is given up early.
bool in_order(std::span<const std::unique_ptr<Area>> run, const std::vector<Criterion>& order,
              unsigned mark_set) {
    constexpr std::size_t kBlock = 64;
    std::uint32_t pairs[kBlock];
    for (std::size_t start = 1; start < run.size(); start += kBlock) {
        const std::size_t end = std::min(run.size(), start + kBlock);
        std::span<std::uint32_t> tied(pairs, end - start);
        std::iota(tied.begin(), tied.end(), static_cast<std::uint32_t>(start));
        for (const Criterion& c : order) {
            if (tied.empty()) break;
            bool ok;
            if (c.text) {
                ok = narrow(
                    tied, run, [&c](const Area* a) { return sort_text(c.what, a); },
                    [](std::string_view x, std::string_view y) { return compare_nocase(x, y); },
                    c.descending);
            } else {
                ok = with_numeric(c.what, [&](auto what) {
                    return narrow(
                        tied, run,
                        [&](const Area* a) { return value_of<what()>(a, c.descending, mark_set); },
                        [](std::uint64_t x, std::uint64_t y) { return cmp(x, y); }, c.descending);
                });
            }
            if (!ok) return false;
        }
    }
    return true;
}

// A sort order read once for a run of areas: each criterion that ranks by a
// number gets its number computed once an area, and consecutive ones are
// packed into 64-bit words, so that a comparison reads a word or a text and
// neither the order's letters nor the areas' records again. Decides exactly
// as CompareAreasBy. The group criterion compares a heading with the areas of
// its group pairwise; an order with it is not read this way.
class SortKeys {
  public:
    static bool usable(std::string_view spec) {
        return spec.find_first_of("Gg") == std::string_view::npos;
    }

    SortKeys(const std::vector<Criterion>& order, unsigned mark_set,
             std::span<const std::unique_ptr<Area>> run)
        : run_(run) {
        const std::size_t n = run.size();
        std::size_t used = 64;  // bits of the last word taken; a new word first
        // The numbers are read twice, for their range and then into the
        // words: reading an area's field again is cheaper than a page of
        // memory to keep them in.
        std::vector<Numeric> steps;
        for (const Criterion& c : order) {
            if (n == 0) break;
            if (c.text) {
                // The texts of a list share long beginnings ("FIDO.",
                // "/var/spool/"): the 16 bytes after what they all share
                // make two words that decide most comparisons.
                parts_.push_back(
                    {true, c.what, c.descending, words_per_area_, shared_start(c.what)});
                words_per_area_ += kTextWords;
                used = 64;
                continue;
            }
            // The values of the run, shifted to start at 0 and turned round
            // for a descending criterion.
            std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
            with_numeric(c.what, [&](auto what) {
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t v = value_of<what()>(run[i].get(), c.descending, mark_set);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            });
            if (lo == hi) continue;  // it decides nothing here
            const int bits = std::bit_width(hi - lo);
            if (used + static_cast<std::size_t>(bits) > 64) {
                parts_.push_back({false, c.what, false, words_per_area_++, 0});
                used = 0;
            }
            steps.push_back({c.what, c.descending, lo, hi, parts_.back().word,
                             static_cast<int>(64 - used - static_cast<std::size_t>(bits))});
            used += static_cast<std::size_t>(bits);
        }
        words_.assign(n * words_per_area_, 0);
        for (const Part& p : parts_) {
            if (!p.text) continue;
            for (std::size_t i = 0; i < n; ++i) {
                const std::string_view t = text(p.what, static_cast<std::uint32_t>(i));
                // The bytes past the shared beginning, NULs after the end.
                unsigned char bytes[8 * kTextWords] = {};
                if (t.size() > p.skip)
                    std::memcpy(bytes, t.data() + p.skip,
                                std::min(t.size() - p.skip, sizeof bytes));
                for (std::size_t k = 0; k < kTextWords; ++k) {
                    std::uint64_t w;
                    std::memcpy(&w, bytes + 8 * k, 8);
                    // The first byte the most significant.
                    if constexpr (std::endian::native == std::endian::little)
                        w = __builtin_bswap64(w);
                    words_[i * words_per_area_ + p.word + k] = lower_word(w);
                }
            }
        }
        for (const Numeric& s : steps)
            with_numeric(s.what, [&](auto what) {
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t v = value_of<what()>(run[i].get(), s.descending, mark_set);
                    const std::uint64_t ranked = s.descending ? s.hi - v : v - s.lo;
                    words_[i * words_per_area_ + s.word] |= ranked << s.shift;
                }
            });
    }

    // Negative when the area at run position x goes before the one at y,
    // positive when after, 0 when no criterion decides.
    int compare(std::uint32_t x, std::uint32_t y) const {
        const std::uint64_t* kx = words_.data() + x * words_per_area_;
        const std::uint64_t* ky = words_.data() + y * words_per_area_;
        for (const Part& p : parts_) {
            const std::uint64_t wx = kx[p.word], wy = ky[p.word];
            if (wx != wy) return (wx < wy) != p.descending ? -1 : 1;
            if (!p.text) continue;
            const std::uint64_t vx = kx[p.word + 1], vy = ky[p.word + 1];
            if (vx != vy) return (vx < vy) != p.descending ? -1 : 1;
            // Equal so far, so the rest decides. A text that ends inside the
            // words ends where the other does (no text holds a NUL).
            const std::string_view tx = text(p.what, x), ty = text(p.what, y);
            const std::size_t from = p.skip + 8 * kTextWords;
            const int r = compare_nocase(tx.substr(std::min(from, tx.size())),
                                         ty.substr(std::min(from, ty.size())));
            if (r != 0) return p.descending ? -r : r;
        }
        return 0;
    }

  private:
    // A comparison: a word of packed numbers, or a text criterion with the
    // words of its bytes after the `skip` that all texts of the run share.
    static constexpr std::size_t kTextWords = 2;
    struct Part {
        bool text;
        char what;
        bool descending;
        std::size_t word;
        std::size_t skip;
    };
    struct Numeric {
        char what;
        bool descending;
        std::uint64_t lo, hi;
        std::size_t word;
        int shift;
    };

    // How many bytes (case aside) all texts of the criterion begin with.
    std::size_t shared_start(char what) const {
        const std::string_view first = text(what, 0);
        std::size_t n = first.size();
        for (std::uint32_t i = 1; i < run_.size() && n > 0; ++i) {
            const std::string_view t = text(what, i);
            n = shared_nocase(first.data(), t.data(), std::min(n, t.size()));
        }
        return n;
    }
    std::string_view text(char what, std::uint32_t i) const {
        return sort_text(what, run_[i].get());
    }

    std::span<const std::unique_ptr<Area>> run_;
    std::vector<Part> parts_;
    std::vector<std::uint64_t> words_;  // words_per_area_ for each area of the run
    std::size_t words_per_area_ = 0;
};

// A stable sort that takes the runs already in order (or in strictly
// descending order, turned round) as they come and merges neighbouring runs
// until one is left: a list in order costs one comparison an element, one
// made of a few ordered runs (a configuration listed by hand, a list sorted
// before a scan changed a few areas) a few comparisons an element. `less` must
// be a strict weak order. False when nothing moved.
template <class T, class Less>
bool merge_runs_sort(std::span<T> v, Less less) {
    const std::size_t n = v.size();
    if (n < 2) return false;
    // Where each run begins, and the end.
    std::vector<std::size_t> bounds{0};
    bool moved = false;
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        if (end < n && less(v[end], v[start])) {
            // Strictly descending: no two are equal, so turning it round
            // keeps the sort stable.
            while (end + 1 < n && less(v[end + 1], v[end])) ++end;
            ++end;
            std::reverse(v.begin() + static_cast<std::ptrdiff_t>(start),
                         v.begin() + static_cast<std::ptrdiff_t>(end));
            moved = true;
        }
        while (end < n && !less(v[end], v[end - 1])) ++end;
        bounds.push_back(end);
        start = end;
    }
    if (bounds.size() == 2) return moved;
    std::vector<T> scratch;
    // Merges [lo, mid) and [mid, hi), both in order; equal elements keep the
    // left ones first.
    auto merge = [&](std::size_t lo, std::size_t mid, std::size_t hi) {
        const auto at = [&](std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(k); };
        if (!less(v[mid], v[mid - 1])) return;
        // What of the left run goes before the right one's first stays; so
        // does what of the right run goes after the left one's last.
        lo = static_cast<std::size_t>(std::upper_bound(at(lo), at(mid), v[mid], less) - v.begin());
        hi = static_cast<std::size_t>(std::lower_bound(at(mid), at(hi), v[mid - 1], less) -
                                      v.begin());
        if (mid - lo <= hi - mid) {
            scratch.assign(std::make_move_iterator(at(lo)), std::make_move_iterator(at(mid)));
            std::size_t out = lo, l = 0, r = mid;
            while (l < scratch.size() && r < hi)
                v[out++] = less(v[r], scratch[l]) ? std::move(v[r++]) : std::move(scratch[l++]);
            while (l < scratch.size()) v[out++] = std::move(scratch[l++]);
        } else {
            scratch.assign(std::make_move_iterator(at(mid)), std::make_move_iterator(at(hi)));
            std::size_t out = hi, l = mid, r = scratch.size();
            while (l > lo && r > 0)
                v[--out] =
                    less(scratch[r - 1], v[l - 1]) ? std::move(v[--l]) : std::move(scratch[--r]);
            while (r > 0) v[--out] = std::move(scratch[--r]);
        }
    };
    while (bounds.size() > 2) {
        std::size_t kept = 1;
        for (std::size_t r = 0; r + 2 < bounds.size(); r += 2) {
            merge(bounds[r], bounds[r + 1], bounds[r + 2]);
            bounds[kept++] = bounds[r + 2];
        }
        if (bounds.size() % 2 == 0) bounds[kept++] = bounds.back();
        bounds.resize(kept);
    }
    return true;
}

}  // namespace

int CompareAreasBy(const Area* a0, const Area* b0, std::string_view spec, unsigned mark_set) {
    bool descending = false;
    for (std::size_t i = 0; i < spec.size(); ++i) {
        const char c = spec[i];
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        const Area* a = descending ? b0 : a0;
        const Area* b = descending ? a0 : b0;
        int r = 0;
        switch (up) {
            case '+':
                descending = false;
                continue;
            case '-':
                descending = true;
                continue;
            case 'A':
                r = a->cfg().aka.compare(b->cfg().aka);
                break;
            case 'B':
                r = cmp(a->cfg().board, b->cfg().board);
                break;
            case 'D':
                r = compare_nocase(a->description(), b->description());
                break;
            case 'E':
                r = compare_nocase(a->echo_id(), b->echo_id());
                break;
            case 'F':
                if (!AreaSortSearchText.empty())
                    r = first_if(contains_nocase(a->echo_id(), AreaSortSearchText),
                                 contains_nocase(b->echo_id(), AreaSortSearchText));
                break;
            case 'G':
                r = compare_group(a, b, a0, b0, spec, i, descending);
                break;
            case 'M':
                r = first_if(a->in_mark_set(mark_set), b->in_mark_set(mark_set));
                break;
            case 'O':
                r = cmp(static_cast<std::int32_t>(a->cfg().areano),
                        static_cast<std::int32_t>(b->cfg().areano));
                break;
            case 'P':
                r = first_if(a->pm_list.count() > 0, b->pm_list.count() > 0);
                break;
            case 'T':
                r = cmp(type_rank(a), type_rank(b));
                break;
            case 'U': {
                const std::uint32_t ua = unread_of(a), ub = unread_of(b);
                if (descending)
                    r = cmp(ua, ub);
                else if (ua == 0 || ub == 0)
                    r = first_if(ua != 0, ub != 0);
                else
                    r = cmp(ua, ub);
                break;
            }
            case 'X':
                r = cmp(a->cfg().msgbase, b->cfg().msgbase);
                break;
            case 'Y':
                r = first_if(unread_of(a) > 0, unread_of(b) > 0);
                break;
            case 'Z':
                r = compare_nocase(a->path(), b->path());
                break;
            default:
                break;
        }
        if (r != 0) return r;
    }
    return 0;
}

int CompareAreas(const Area* a, const Area* b, const AreaList& list) {
    return CompareAreasBy(a, b, list.sort_spec, list.current_mark_set);
}

void AreaList::Sort(const char* spec, long from, long end) {
    std::string s = spec ? std::string(spec) : (cfg ? cfg->areas.area_order : std::string());
    if (s.size() > kSortWidth - 1) s.resize(kSortWidth - 1);
    sort_spec = s;
    if (sort_spec.empty()) return;
    const long n = static_cast<long>(areas_.size());
    if (end < 0 || end > n) end = n;
    if (from < 0) from = 0;
    if (from >= end) return;
    auto before = [this](const std::unique_ptr<Area>& x, const std::unique_ptr<Area>& y) {
        return CompareAreas(x.get(), y.get(), *this) < 0;
    };
    // The order is asked for several times before the first screen and after
    // each scan; a run still in order costs one comparison an area, and one
    // that is mostly in order (a configuration listed in order, a scan that
    // changed a few areas) little more. A stable sort: areas that compare
    // equal keep their order between sorts.
    bool moved = false;
    const bool keyed = SortKeys::usable(sort_spec);
    const std::vector<Criterion> order_read =
        keyed ? read_order(sort_spec) : std::vector<Criterion>{};
    auto sort_run = [&](long b, long e) {
        if (e - b < 2) return;
        const std::span<std::unique_ptr<Area>> run(areas_.data() + b,
                                                   static_cast<std::size_t>(e - b));
        if (!keyed) {
            if (merge_runs_sort(run, before)) moved = true;
            return;
        }
        // A run still in order needs no keys: each area's numbers are read
        // once and nothing is stored.
        if (in_order(run, order_read, current_mark_set)) return;
        const SortKeys keys(order_read, current_mark_set, run);
        std::vector<std::uint32_t> order(run.size());
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        auto by_keys = [&keys](std::uint32_t x, std::uint32_t y) { return keys.compare(x, y) < 0; };
        if (!merge_runs_sort(std::span<std::uint32_t>(order), by_keys)) return;
        // Each position takes the area order names for it, cycle by cycle.
        for (std::uint32_t start = 0; start < order.size(); ++start) {
            if (order[start] == start) continue;
            std::unique_ptr<Area> held = std::move(run[start]);
            std::uint32_t k = start;
            for (;;) {
                const std::uint32_t source = order[k];
                order[k] = k;
                if (source == start) {
                    run[k] = std::move(held);
                    break;
                }
                run[k] = std::move(run[source]);
                k = source;
            }
        }
        moved = true;
    };
    if (sort_spec.find_first_of("Gg") != std::string::npos) {
        // The group criterion puts each heading before the areas of its group.
        sort_run(from, end);
    } else {
        // Without it a heading stays where it was configured and the areas
        // below it, up to the next heading, are sorted among themselves.
        long run = from;
        for (long i = from; i <= end; ++i) {
            if (i < end && !areas_[static_cast<std::size_t>(i)]->is_separator()) continue;
            sort_run(run, i);
            run = i + 1;
        }
    }
    if (!moved) return;
    Reordered();
}

namespace {

std::uint8_t scan_flags(const Area* a, bool personal, bool marked, unsigned mark_set) {
    return static_cast<std::uint8_t>((personal && a->pm_list.count() > 0 ? 1 : 0) |
                                     (marked && a->in_mark_set(mark_set) ? 2 : 0));
}

}  // namespace

AreaOrderSnapshot::AreaOrderSnapshot(const AreaList& list, std::string_view order)
    : order_(order),
      sorted_(list.sort_spec == order),
      mark_set_(list.current_mark_set),
      search_(AreaSortSearchText),
      count_(list.count()),
      moves_(list.reorders()) {
    for (const char c : order) {
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        unread_ |= up == 'U' || up == 'Y';
        personal_ |= up == 'P';
        marked_ |= up == 'M';
    }
    if (!sorted_) return;
    if (unread_) {
        unread_counts_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i) unread_counts_[i] = unread_of(list.at(i));
    }
    if (personal_ || marked_) {
        flags_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i)
            flags_[i] = scan_flags(list.at(i), personal_, marked_, mark_set_);
    }
}

bool AreaOrderSnapshot::SortNeeded(const AreaList& list) const {
    if (!sorted_ || list.sort_spec != order_ || list.count() != count_ ||
        list.reorders() != moves_ || list.current_mark_set != mark_set_ ||
        AreaSortSearchText != search_)
        return true;
    if (unread_)
        for (std::size_t i = 0; i < count_; ++i)
            if (unread_of(list.at(i)) != unread_counts_[i]) return true;
    if (personal_ || marked_)
        for (std::size_t i = 0; i < count_; ++i)
            if (scan_flags(list.at(i), personal_, marked_, mark_set_) != flags_[i]) return true;
    return false;
}

long AreaList::IndexByEchoId(std::string_view echo_id) const {
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (compare_nocase(areas_[i]->echo_id(), echo_id) == 0) return static_cast<long>(i);
    return -1;
}

Area* AreaList::AreaByEchoId(std::string_view echo_id) const {
    const long i = IndexByEchoId(echo_id);
    return i < 0 ? nullptr : areas_[static_cast<std::size_t>(i)].get();
}

long AreaList::IndexById(std::uint32_t area_id) const {
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (areas_[i]->cfg().areano == area_id) return static_cast<long>(i);
    return -1;
}

Area* AreaList::AreaById(std::uint32_t area_id) const {
    const long i = IndexById(area_id);
    return i < 0 ? nullptr : areas_[static_cast<std::size_t>(i)].get();
}

long AreaList::SetCurrentById(std::uint32_t area_id) {
    const long i = IndexById(area_id);
    if (i >= 0) SetCurrentArea(*this, static_cast<std::size_t>(i));
    return i;
}

Area* AreaList::AreaAt(long index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= areas_.size()) {
        const long top = static_cast<long>(areas_.size()) - 1;
        ReportFatal(ErrIndex, __FILE__, __LINE__, "Arealist index out of bounds.",
                    {"Tried to access record " + std::to_string(index) +
                     ", but the range was only 0 - " + std::to_string(top) + "."},
                    {}, "Report this to the author.");
        return nullptr;
    }
    return areas_[static_cast<std::size_t>(index)].get();
}

std::uint32_t AreaList::AreaIdAt(long index) const {
    const Area* a = AreaAt(index);
    return a ? a->cfg().areano : 0;
}

namespace {

// The mark-set picker: one line per mark set; typing on a line edits its name.
class SelMaskPick : public vwinpick {
  public:
    void open() override {
        window =
            win_open(top_row, left_col, top_row + 17, left_col + 48, frame_type, border_color, 7);
        win_title(title, 2, title_color);  // centred
        const int shadow = ColourSlot(kColourSetShadow, 8);
        win_shadow_on(shadow == -1 ? 8 : shadow);
        display_page();
    }
    void close() override {
        if (window > 0 && win_activate(window) == WERR_NONE) win_close();
        window = -1;
    }
    void print_line(unsigned index, unsigned row, int bar) override {
        if (index >= AreaList::kMarkSets) return;
        std::string line = " " + Areas.mark_names[index];
        line.resize(47, ' ');
        win_print(static_cast<int>(row), 0, bar ? bar_color : window_color, line);
    }
    int handle_key() override {
        if (key == kKeyIdleTick) return 1;
        if (key == 0x011B) {
            aborted = 1;
            return 0;
        }
        if (key == 0x1C0D) return 0;
        if (key < 0xFE80) {
            // The typed key becomes the first key of the name editor, ahead
            // of any keys already waiting.
            the_keyboard.stuffed.push_front(key);
            std::string& name = Areas.mark_names[current];
            std::string edit = name;
            if (InputString(edit, static_cast<int>(AreaList::kMarkNameWidth),
                            " Edit Mark Description ", 2006))
                name = edit.substr(0, AreaList::kMarkNameWidth);
            if (window > 0) win_activate(window);
            display_bar();
        }
        return 1;
    }
    int window = -1;
};

}  // namespace

void PickMarkSet() {
    SelMaskPick p;
    p.top_row = (platform::screen_rows() - 18) / 2;
    p.left_col = (platform::screen_cols() - 49) / 2 - 1;
    p.rows = 16;
    p.columns = 47;
    p.frame_type = ColourSlot(ColourSetNo::MarkSets, 0);
    p.border_color = ColourSlot(ColourSetNo::MarkSets, 1);
    p.window_color = ColourSlot(ColourSetNo::MarkSets, 2);
    p.title_color = ColourSlot(ColourSetNo::MarkSets, 3);
    p.bar_color = ColourSlot(ColourSetNo::MarkSets, 4);
    p.color2 = ColourSlot(ColourSetNo::MarkSets, 5);
    p.title = " Select Mark ";
    p.help_category = 2006;
    p.wrap = 1;
    p.max_index = AreaList::kMarkSets - 1;
    p.max_bar_row = 15;
    p.current = std::min<unsigned>(Areas.current_mark_set, AreaList::kMarkSets - 1);
    p.bar_row = p.current;
    p.run();
    if (!p.aborted) Areas.current_mark_set = static_cast<std::uint8_t>(p.current);
    if (idle_hooks.area_screen_running && idle_hooks.area_screen_running() &&
        idle_hooks.area_screen_redraw)
        idle_hooks.area_screen_redraw();
}
