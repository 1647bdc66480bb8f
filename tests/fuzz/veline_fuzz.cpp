// The line model: a raw message text broken into lines at an input-chosen
// width (also in join mode), classified, indexed for every view and broken
// again at another width; the header fields are decoded too.
#include <cstring>

#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "fuzz_target.h"

namespace {
LineModelSettings fuzz_settings;
}

VRN_FUZZ_TARGET(veline) {
    if (size < 2) return 0;
    const unsigned o = data[0];
    const int width = data[1] % 120 + 1;
    ConfigRecord record;
    record.reader.tab_size = o >> 5;
    ConfigRecord* const saved_cfg = cfg;
    const LineModelSettingsFn saved_settings = line_model_settings;
    cfg = &record;
    fuzz_settings = LineModelSettings{};
    fuzz_settings.requote = o & 1;
    fuzz_settings.header_block = o & 2;
    fuzz_settings.tagline = o & 4;
    fuzz_settings.import_charset = o & 8 ? "LATIN1QP" : nullptr;
    line_model_settings = [] { return fuzz_settings; };
    {
        MessageRecord msg;
        const std::size_t n = size - 2;
        std::memcpy(SetMsgText(msg, n + 1), data + 2, n);
        std::memcpy(msg.subject, data + 2, n < sizeof msg.subject - 1 ? n : sizeof msg.subject - 1);
        TextToLines(msg, o & 16 ? -width : width, 1);
        for (int v = 0; v < 8; ++v) MakeLineIndex(msg, v & 1, v >> 1 & 1, v >> 2 & 1);
        ClassifyLines(msg, 1);
        BuildLineList(msg, width / 2 + 1, 0);
        MakeLineIndex(msg, -1, -1, -1);
    }
    line_model_settings = saved_settings;
    cfg = saved_cfg;
    return 0;
}
