// Text files that the user's other programs read or write (an editor's file,
// a message written out, the printer) are in the locale's character set; the
// program's own text is in the screen's code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The locale's character set as the C library names it ("UTF-8", "ISO-8859-1", ...).
std::string locale_codeset();

// Screen code-page bytes as locale text. Bytes below 128 (line ends, tabs,
// printer escapes) stay as they are.
std::string screen_to_locale(std::string_view bytes);

// Locale text as screen code-page bytes. A character the page cannot show
// becomes '?' and is counted in *lost (when given).
std::string locale_to_screen(std::string_view text, std::size_t* lost = nullptr);

}  // namespace platform
