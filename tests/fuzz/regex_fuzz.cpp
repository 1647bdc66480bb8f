// Regular expressions typed by the user: the translated engine must accept and
// refuse what the C library's engine does and find the same texts. The first
// byte picks the flags and whether the Cyrillic letters of code page 866 lose
// their case too; the pattern runs to the first zero byte, the text follows it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "lib/case_fold.h"
#include "lib/regex.h"
#include "platform/pcp437.h"

VRN_FUZZ_TARGET(regex) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string pattern(rest.substr(0, cut));
    std::string text;
    if (cut != std::string_view::npos) {
        text = std::string(rest.substr(cut + 1));
        text = text.substr(0, text.find('\0'));
    }
    const int flags = kRegexExtended | ((pick & 1) ? kRegexIgnoreCase : 0);
    const int match_flags = ((pick & 2) ? kRegexNotBol : 0) | ((pick & 4) ? kRegexNotEol : 0);
    const case_fold cyrillic(
        std::span<const char32_t, 128>(platform::single_byte_set("CP866"), 128));
    const case_fold* letters = (pick & 8) ? &cyrillic : nullptr;
    vregex fast, libc;
    const int rc = fast.compile(pattern.c_str(), flags, letters);
    if (rc != libc.compile(pattern.c_str(), flags | kRegexLibcOnly, letters)) __builtin_trap();
    if (rc != 0) return 0;
    if (fast.match(text.c_str(), match_flags) != libc.match(text.c_str(), match_flags))
        __builtin_trap();
    return 0;
}
