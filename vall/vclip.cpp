#include "vall/vclip.h"

#include <string>

#include "platform/pclip.h"
#include "platform/pcp437.h"

int vclipboard::write_text(std::string_view text) {
    // The clipboard takes Unicode: code-page bytes above 127 become UTF-8,
    // control characters (line ends, tabs) stay as they are.
    std::string utf8;
    utf8.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 128) {
            utf8 += c;
            continue;
        }
        char enc[4];
        const std::size_t n =
            platform::utf8_encode(platform::screen_to_unicode(byte), enc, sizeof enc);
        utf8.append(enc, n);
    }
    return platform::clip_write_text(utf8);
}
