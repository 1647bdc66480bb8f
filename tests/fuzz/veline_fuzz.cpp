// The line model: a raw message text broken into lines at an input-chosen
// width (also in join mode), classified, indexed for every view and broken
// again at another width; the header fields are decoded too.
#include <cstring>
#include <string>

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
    {
        // Lines that borrow the raw text's bytes are the lines copies make,
        // and the raw text comes back byte for byte, also after a line changed
        // in place (the position marker) and after the lines were built again.
        const std::size_t n = size - 2;
        const std::string raw(reinterpret_cast<const char*>(data + 2),
                              strnlen(reinterpret_cast<const char*>(data + 2), n));
        MessageRecord copied, borrowed;
        for (MessageRecord* m : {&copied, &borrowed}) {
            std::memcpy(SetMsgText(*m, raw.size() + 1), raw.c_str(), raw.size() + 1);
            m->attr.word[1] = o & 64 ? ftn_attr::w1::POS : 0;
        }
        const int w = o & 16 ? -width : width;
        TextToLines(copied, w, 0);
        TextToLines(borrowed, w, 0, false, LineTexts::borrow);
        auto same_lines = [&] {
            const LineRecord* a = copied.lines;
            const LineRecord* b = borrowed.lines;
            for (; a && b; a = a->next, b = b->next)
                if (std::strcmp(a->text, b->text) != 0 || a->flags != b->flags ||
                    a->carried != b->carried)
                    return false;
            return !a && !b;
        };
        if (!same_lines() || StoredText(borrowed) != raw) __builtin_trap();
        TextToLines(copied, width / 2 + 1, 0);
        TextToLines(borrowed, width / 2 + 1, 0, false, LineTexts::borrow);
        if (!same_lines() || StoredText(borrowed) != raw) __builtin_trap();
        RestoreStoredText(borrowed);
        if (!same_lines() || raw != borrowed.text) __builtin_trap();
    }
    line_model_settings = saved_settings;
    cfg = saved_cfg;
    return 0;
}
