// A message written to a file in a UTF-8 locale: a stored text and sender in
// one of the sets a CHRS line names, laid out at a width from the input. The
// file is UTF-8 whatever the text, and holds no control character that a
// terminal acts on (ESC, the C1 controls).
#include <cstring>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "app/tools/write_out.h"
#include "fuzz_app.h"
#include "fuzz_target.h"
#include "platform/pcp437.h"

namespace {

bool written_file_acts_on_terminal(std::string_view file) {
    for (std::size_t at = 0; at < file.size();) {
        const long c = platform::utf8_decode(file, at);
        if (c < 0 || c == 0x1B || (c >= 0x80 && c < 0xA0)) return true;
    }
    return false;
}

}  // namespace

VRN_FUZZ_TARGET(written_file) {
    if (size < 2) return 0;
    static constexpr const char* kSets[] = {"",        "LATIN-1 2", "CP866 2", "UTF-8 4",
                                            "IBMPC 2", "KOI8-R 2",  "CP850 2", "LATIN1QP 2"};
    const vrn_fuzz::temp_dir dir;
    const vrn_fuzz::app_guard guard(dir);
    // No area: the line model then takes no area's settings.
    Area* const saved_area = CurrentArea;
    CurrentArea = nullptr;
    const std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);
    // The sender, a NUL, the text.
    const std::size_t nul = in.find('\0');
    const std::string_view from = in.substr(0, nul == std::string_view::npos ? 0 : nul);
    const std::string_view text = nul == std::string_view::npos ? in : in.substr(nul + 1);

    MessageRecord msg;
    CopyField(msg.from, from);
    CopyField(msg.charset, kSets[data[0] % std::size(kSets)]);
    char* const raw = SetMsgText(msg, text.size() + 1);
    if (!text.empty()) std::memcpy(raw, text.data(), text.size());
    raw[text.size()] = '\0';
    msg.wrap_width = data[1] % 100 + 1;
    const std::string file = Utf8FileText(nullptr, msg, (data[1] & 0x80) != 0, data[1] % 90 + 1);
    CurrentArea = saved_area;
    if (written_file_acts_on_terminal(file)) __builtin_trap();
    return 0;
}
