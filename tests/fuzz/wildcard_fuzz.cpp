// Wildcard patterns (search items, file masks): the parsed matcher must answer
// as the recursive one does, on a measured text and on a NUL-ended one. The
// first byte picks folding; the pattern runs to the first zero byte, the text
// follows it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "winkit/search.h"

VRN_FUZZ_TARGET(wildcard) {
    if (size < 1) return 0;
    const bool fold = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string_view pattern = rest.substr(0, cut);
    const std::string_view text =
        cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // The recursive matcher is exponential on many stars: keep its inputs small.
    if (pattern.size() > 24 || text.size() > 64) return 0;
    const bool expected = pattern == "*" || wildcard_match_core(text, pattern, fold) == 1;
    const wildcard_program program(pattern, fold);
    if (program.match(text) != expected) __builtin_trap();
    // A NUL-ended text, read without being measured first, answers alike.
    if (text.find('\0') == std::string_view::npos &&
        program.match(std::string(text).c_str()) != expected)
        __builtin_trap();
    return 0;
}
