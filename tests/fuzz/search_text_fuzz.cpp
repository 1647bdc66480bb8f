// Search texts (typed by the user or written in routing rules): parsed into
// terms and matched against a message with every kind of line, in both
// matching modes. The first byte picks the parse mode and the match flags.
#include <cstdint>
#include <string_view>

#include "app/reader/search.h"
#include "fuzz_target.h"
#include "msgbase/message.h"

VRN_FUZZ_TARGET(search_text) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    const int modes[4] = {kSearchHeaderAndText, kSearchHeaderOnly, 0, 3};
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    vireon_search_manager m;
    m.parse_spec(text, modes[pick & 3]);

    MessageRecord msg;
    CopyField(msg.from, "Alice Author");
    CopyField(msg.to, "Bob Reader");
    CopyField(msg.cc, "Carol Copy");
    CopyField(msg.subject, "Meeting notes about the [weekly] poll");
    const struct {
        const char* text;
        std::uint32_t flags;
    } lines[] = {
        {"hello world, a body line", 0},
        {"> a quoted line", LINE_QUOTE},
        {"... a tagline", LINE_TAGLINE},
        {"--- a tearline", LINE_TEAR},
        {" * Origin: a place (2:200/100)", LINE_ORIGIN},
        {"\x01MSGID: 2:200/100 12345678", LINE_HIDDEN | LINE_KLUDGE},
        {"-- a signature", LINE_SIGNATURE},
    };
    LineRecord* last = nullptr;
    for (const auto& l : lines) {
        last = AppendLineRecord(last, l.text);
        last->flags |= l.flags;
        if (!msg.lines) msg.lines = last;
    }
    const int stop = (pick >> 2) & 1;
    const int quick = m.match_msg(msg, stop, 1);
    const int full = m.match_msg(msg, stop, 0);
    // Both modes decide alike.
    if (quick != full) __builtin_trap();
    return 0;
}
