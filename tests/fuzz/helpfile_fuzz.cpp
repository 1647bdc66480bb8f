// The help compiler: a help source built into its image and the index read
// back, the input read as an image too, and the paragraph index of a text.
#include <string>
#include <string_view>

#include "app/config/help_compiler.h"
#include "fuzz_app.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(helpfile) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vrn_fuzz::quiet_stdout quiet;  // the compiler reports broken lines on the console
    const std::vector<std::uint8_t> image = BuildHelpImage(text, "Fuzz help");
    ReadHelpIndex(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    ReadHelpIndex(text);
    ParagraphOffsets(text);
    return 0;
}
