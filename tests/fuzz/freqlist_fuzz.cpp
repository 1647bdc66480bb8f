// Message texts searched for requestable files: file lists, announcements,
// labels and mentions. Every candidate row keeps its width, and a file entry
// found at the start of a line is a name with an extension.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/line_model.h"
#include "app/write/attach_request.h"
#include "fuzz_target.h"
#include "msgbase/message.h"

VRN_FUZZ_TARGET(freqlist) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MessageRecord msg;
    char* t = SetMsgText(msg, text.size() + 1);
    std::memcpy(t, text.data(), text.size());
    t[text.size()] = '\0';
    TextToLines(msg, 79, 0);
    MakeLineIndex(msg, 0, 0, 1);
    static const std::vector<std::string> ext = {".ZIP", ".ARJ", ".TXT", ".?Z"};
    for (const std::string& row : FindRequestCandidates(msg, 0, ext))
        if (row.size() != 76) std::abort();
    std::string name, desc, fsize;
    ParseFileEntry(name, &desc, fsize, text);
    if (!name.empty() && name.find('.') == std::string::npos) std::abort();
    if (fsize.size() > 8) std::abort();
    return 0;
}
