// Terminal input: the bytes fed to the key decoder in pieces whose lengths the
// input gives, keys taken between pieces, and a wait that runs out at the end.
#include <string_view>

#include "fuzz_target.h"
#include "platform/pterm_in.h"

VRN_FUZZ_TARGET(keydecode) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::term_key_decoder dec;
    platform::term_key k;
    while (!text.empty()) {
        const std::size_t n = static_cast<unsigned char>(text[0]) % 16 + 1;
        text.remove_prefix(1);
        dec.feed(text.substr(0, n));
        text.remove_prefix(n < text.size() ? n : text.size());
        dec.peek(k);
        while (dec.next(k)) {
        }
    }
    dec.expire();
    while (dec.next(k)) {
    }
    dec.feed(std::string_view(reinterpret_cast<const char*>(data), size));
    dec.clear();
    return 0;
}
