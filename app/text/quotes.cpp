// Quote lines: the quote test, prefix and colour.
#include "app/text/quotes.h"

#include <cctype>
#include <cstring>

#include "app/config/globals.h"
#include "app/ui/screen.h"
#include "platform/pcp437.h"

namespace {

// Recognises quoted lines, cuts out their prefix and picks a colour from it, and chooses which own
// address to write from. IsQuoteChar is the base test; IsQuoteLine builds on it, GetQuotePrefix on
// both, and GetQuoteColour counts the marks in the prefix. All treat byte 0x8D by one rule, taken
// from the configuration and the screen's code page. The address helpers compare with the
// configured address list and change only the caller's arguments.
constexpr unsigned char kSoftReturn = 0x8D;

bool soft_return_counts() {
    // Lines are in the screen's code page: on one with a letter at 0x8D
    // (866's capital En) the byte is that letter.
    return (cfg ? cfg->switches[Sw::ShowSoftCr] : kDefaultSwitches[Sw::ShowSoftCr]) != 0 ||
           platform::screen_codepage() == 866;
}

// Blank, line feed, and a soft return that does not count as a character.
bool is_gap(const char* p, bool soft_counts) {
    const auto c = static_cast<unsigned char>(*p);
    return c == ' ' || c == '\n' || (c == kSoftReturn && !soft_counts);
}

const char* skip_gaps(const char* p, bool soft_counts) {
    while (*p && is_gap(p, soft_counts)) ++p;
    return p;
}

}  // namespace

int IsQuoteChar(const char* p) {
    if (!p || *p == '\0') return 0;
    if (*p == '>') return 1;
    const char* set = area_quote_chars ? area_quote_chars() : nullptr;
    // strchr also finds a set's terminator, so the test for '\0' above must come first or the end
    // of a line would count as a quote mark.
    return set && *set && std::strchr(set, *p) ? 1 : 0;
}

int IsQuoteLine(const char* line) {
    if (!line) return 0;
    const bool soft = soft_return_counts();
    // Initials must end in '>' within the first 7 bytes, leading blanks included: " AB> text" has
    // it at offset 3 and is a quote, "Hello world> x" at offset 11 is not. A line whose first
    // visible character is a quote mark passes at any indent.
    const char* limit = line + 7;
    const char* p = skip_gaps(line, soft);
    if (*p == '\0') return 0;
    if (IsQuoteChar(p)) return 1;
    for (; p < limit && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n' || (c == kSoftReturn && !soft)) {
            // A byte that is dropped from the prefix does not use up the window.
            ++limit;
            continue;
        }
        // After the first visible character only '>' counts; the area's own quote characters are
        // not looked for here.
        if (c == '>') return 1;
        if (c < 32 || std::strchr("<\"'-", c)) return 0;
    }
    return 0;
}

int GetQuotePrefix(const char* line, std::string& out) {
    out.clear();
    if (!IsQuoteLine(line)) return 0;
    const bool soft = soft_return_counts();
    const char* p = line;
    const char* end = nullptr;
    while (!end) {
        p = skip_gaps(p, soft);
        if (IsQuoteChar(p)) {
            ++p;
            p = skip_gaps(p, soft);
            // Nested quotes go round again: in "> > text" the rest after the first mark is itself
            // a quote line, and the prefix becomes "> > ".
            if (IsQuoteLine(p)) continue;
            if (IsQuoteChar(p - 1) || p[-1] == ':') {
                end = p;
            } else {
                // The skip ran over blanks, so step back to just behind the last mark. For " AB>
                // text" the end is offset 4, and the one blank added below makes the prefix " AB>
                // ", length 5.
                const char* q = p;
                while (q > line && !IsQuoteChar(q - 1)) --q;
                end = q;
            }
        } else {
            while (*p && *p != '\r' && !(IsQuoteChar(p) && !IsQuoteChar(p + 1))) ++p;
            // The scan stops on the last mark of a run, so the next round takes the branch above
            // and finishes there.
            if (IsQuoteLine(p)) continue;
            // A prefix never takes the terminator or a carriage return with it.
            end = (*p && *p != '\r') ? p + 1 : p;
        }
    }
    int len = static_cast<int>(end - line);
    if (*end && is_gap(end, soft)) ++len;
    // The bound is fixed before the loop because len shrinks with each dropped byte: ">\ntext" has
    // a span of 2 but gives ">" and length 1.
    const int span = len;
    for (int i = 0; i < span && i < kQuotePrefixRoom; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\n' || (c == kSoftReturn && !soft)) {
            --len;
            continue;
        }
        out += static_cast<char>(c);
    }
    return len > kQuotePrefixRoom ? kQuotePrefixRoom : len;
}

int GetQuoteColour(const char* line) {
    std::string prefix;
    GetQuotePrefix(line, prefix);
    int n = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) n += IsQuoteChar(prefix.c_str() + i);
    // A line that is no quote has an empty prefix and a count of 0, so it gets the second colour.
    return n % 2 == 1 ? ColourSlot(kColourSetBody, 4) : ColourSlot(kColourSetBody2, 8);
}

// --- own addresses ----------------------------------------------------------------------

int AkaIndex(const ftn_addr& address) {
    if (!cfg) return -1;
    const auto& akas = cfg->ident.akas;
    for (std::size_t i = 0; i < akas.size(); ++i)
        if (akas[i].addr.compare(address) == 0) return static_cast<int>(i);
    return -1;
}

int AddressMatchLevel(const ftn_addr& pattern, const ftn_addr& address) {
    // A zone of 0 on either side agrees with any zone. Then 2:240/100 against 2:240/200 gives 2,
    // as zone and net agree but the node does not.
    if (pattern.zone != 0 && address.zone != 0 && pattern.zone != ftn_wild_any &&
        pattern.zone != address.zone)
        return 0;
    if (pattern.net != ftn_wild_any && pattern.net != address.net) return 1;
    if (pattern.node != ftn_wild_any && pattern.node != address.node) return 2;
    return pattern.point == ftn_wild_any || pattern.point == address.point ? 4 : 3;
}

int MatchAka(ftn_addr& address, const ftn_addr& dest) {
    if (!cfg || cfg->ident.akas.empty()) return -1;
    const auto& akas = cfg->ident.akas;
    // Configured patterns win over the closeness search, in list order. One whose address is not
    // in the own list is passed over.
    for (const AkaPattern& m : cfg->ident.aka_patterns) {
        if (!dest.match(m.pattern)) continue;
        if (int i = AkaIndex(m.address); i >= 0) {
            address = akas[static_cast<std::size_t>(i)].addr;
            return i;
        }
    }
    int remembered = 0, best = -1, best_level = 0;
    for (std::size_t i = 0; i < akas.size(); ++i) {
        if (akas[i].addr.compare(address) == 0 && remembered == 0) remembered = static_cast<int>(i);
        // A point's own fake net address is never a sender for others.
        if (akas[i].addr.net == akas[i].point_net) continue;
        int level = AddressMatchLevel(akas[i].addr, dest);
        // The strict comparison keeps the first of equally close addresses, and level 0 never
        // wins, so best stays -1 when no zone agrees.
        if (level > best_level) {
            best_level = level;
            best = static_cast<int>(i);
        }
    }
    int result = remembered;
    if (best >= 0) {
        const int own = AkaIndex(address);
        // On a tie the present address stays, so the sender does not change without a closer
        // match. An address that is not ours is always replaced.
        if (own >= 0 && AddressMatchLevel(address, dest) >= best_level)
            result = own;
        else
            result = best;
    }
    address = akas[static_cast<std::size_t>(result)].addr;
    return result;
}

void MakeZonegateAddress(ftn_addr& out, const ftn_addr& own, const ftn_addr& dest) {
    // Own zone 2 writing to zone 1 gives 2:2/1, with point 0.
    out = ftn_addr(own.zone, own.zone, dest.zone, 0);
}

void ReplacePrefix(std::string& text, std::string_view prefix, std::string_view replacement) {
    // A longer prefix cannot match, and this test keeps the indexing below inside the text. An
    // empty prefix matches any text, so the replacement is put in front.
    if (prefix.size() > text.size()) return;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return;
    std::string result(replacement);
    result += text.substr(prefix.size());
    // The cut falls on the tail of the text; a text that did not match keeps its length.
    if (result.size() > 255) result.resize(255);
    text = result;
}
