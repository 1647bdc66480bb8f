#include "lib/clipboard.h"

#include <string>

#include "platform/pclip.h"
#include "platform/pcp437.h"

int vclipboard::write_text(std::string_view text) {
    // The clipboard takes Unicode: code-page bytes above 127 become UTF-8,
    // control characters (line ends, tabs) stay as they are.
    return platform::clip_write_text(platform::screen_to_utf8(text));
}
