/*
 * Numbers the distinct non-ASCII characters and writes each number as base-96 digits, one digit
 * per run, so that several one-byte layouts together identify a character. note assigns the
 * numbers and raises runs_ to fit; encode and decode both depend on runs_, so noting more text
 * between them can make the forms unreadable.
 */
#include "lib/char_proxies.h"

#include <cstdint>

namespace {

constexpr unsigned kFirst = 0xA0;
constexpr std::uint64_t kBase = 0x100 - kFirst;

std::uint64_t Power(std::uint64_t base, int n) {
    std::uint64_t v = 1;
    while (n-- > 0) v *= base;
    return v;
}

// The codes of `runs` digits whose digits are all alike stand for no
// character (such bytes are the layout's own): they are the multiples of
// 11...1 in base kBase, which the numbering steps over.
std::uint64_t Repunit(int runs) {
    return (Power(kBase, runs) - 1) / (kBase - 1);
}

}  // namespace

void CharProxies::note(std::u32string_view text) {
    for (const char32_t c : text) {
        if (c < 0x80 || index_.count(c)) continue;
        index_.emplace(c, chars_.size());
        // The position in chars_ equals the number in index_. Two runs hold 96 * 96 - 96 = 9120
        // characters before a third is needed.
        chars_.push_back(c);
    }
    while (Power(kBase, runs_) - kBase < chars_.size()) ++runs_;
}

std::string CharProxies::encode(std::u32string_view text, int run) const {
    const std::uint64_t rep = Repunit(runs_);
    // Run 0 carries the highest digit, so decode must get the forms in run order.
    const std::uint64_t place = Power(kBase, runs_ - 1 - run);
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        const auto it = c < 0x80 ? index_.end() : index_.find(c);
        // An unnoted character becomes '?' in each run, and decode then passes it to `own` as it
        // does ASCII.
        if (it == index_.end()) {
            out += static_cast<char>(c < 0x80 ? c : '?');
            continue;
        }
        const std::uint64_t i = it->second;
        // With two runs rep is 97: number 95 gets code 96 (digits 1, 0) and number 96 gets code 98
        // (digits 1, 2), skipping 97 (digits 1, 1).
        const std::uint64_t code = i / (rep - 1) * rep + i % (rep - 1) + 1;
        out += static_cast<char>(kFirst + code / place % kBase);
    }
    return out;
}

std::u32string CharProxies::decode(const std::vector<std::string_view>& forms,
                                   char32_t (*own)(unsigned char)) const {
    std::u32string out;
    if (forms.empty()) return out;
    const std::uint64_t rep = Repunit(runs_);
    const std::size_t n = forms[0].size();
    out.reserve(n);
    for (std::size_t at = 0; at < n; ++at) {
        const auto first = static_cast<unsigned char>(forms[0][at]);
        bool alike = true, proxies = forms.size() == static_cast<std::size_t>(runs_);
        std::uint64_t code = 0;
        for (const std::string_view f : forms) {
            if (at >= f.size()) {
                alike = proxies = false;
                break;
            }
            const auto b = static_cast<unsigned char>(f[at]);
            alike = alike && b == first;
            proxies = proxies && b >= kFirst;
            // A byte below kFirst wraps around here, but proxies is then false and the code is not
            // used.
            code = code * kBase + (b - kFirst);
        }
        if (alike) {
            out += own(first);
            continue;
        }
        // Reverses the numbering in encode: code 98 gives 1 * 96 + 1 - 1 = 96. A multiple of rep
        // has no number and is refused below.
        const std::uint64_t i = code / rep * (rep - 1) + code % rep - 1;
        out += proxies && code % rep != 0 && i < chars_.size() ? chars_[i] : U'\uFFFD';
    }
    return out;
}
