// WildCat! driver: the hex dump of a message.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "lib/date.h"
#include "lib/memory.h"
#include "msgbase/wildcat/wildcat.h"

// Builds a printable dump of one message as a list of lines: first the parsed header fields by
// name, then the header bytes in hex. load_message finds the message and leaves the offset of its
// header in msg.txtpos, and both the parsed and the raw read start from there. The result is the
// first line, also put in *head; both are null when the message or its header cannot be loaded.
LineRecord* WCatArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("WCatMakeDump");
    *head = nullptr;
    if (!load_message(msg, MSGIO_HEADER | MSGIO_TEXT)) return nullptr;
    wcat::msg_header h;
    if (!read_header(msg.txtpos, h)) return nullptr;
    // The header bytes as stored, not as this program would write them.
    std::array<std::uint8_t, wcat::kHeaderSize> raw{};
    // read_header has left the file position behind the header, so it is set back first. If the
    // seek fails or the read comes short, the hex part shows bytes rebuilt from the parsed fields.
    if (data_->dat.lseek(msg.txtpos, SEEK_SET) < 0 ||
        data_->dat.read(raw.data(), raw.size()) != static_cast<long>(raw.size()))
        raw = h.bytes();

    LineRecord* cur = nullptr;
    auto line = [&](const char* text) {
        msgbase_add_line(&cur, text);
        if (!*head) *head = cur;
    };
    // snprintf cuts a line longer than 255 characters.
    auto linef = [&](const char* fmt, auto... args) {
        char buf[256];
        std::snprintf(buf, sizeof buf, fmt, args...);
        line(buf);
    };
    // A stamp that converts to 0 gives an empty text, while its raw numbers are still printed
    // beside it. The string is returned by value and lives until the linef call using its c_str()
    // is done.
    auto when = [](std::uint16_t date, std::uint32_t time) {
        const std::uint32_t s = wcat::stamp_to_time(date, time);
        char buf[64] = "";
        if (s) format_time(buf, sizeof buf, "%d %b %y  %H:%M:%S", time_to_tm(s));
        return std::string(buf);
    };
    line("Hexdump of WildCat! message header and text");
    line(std::string(78, '-').c_str());
    line("");
    linef("Path       : %s", path());
    linef("MagicNumber: %08lXh", static_cast<unsigned long>(h.magic));
    linef("MsgNumber  : %u", unsigned{h.msgno});
    linef("Orig       : %s", h.orig.c_str());
    linef("OrigTitle  : %s", h.orig_title.c_str());
    linef("OrigUserID : %li", static_cast<long>(h.orig_id));
    linef("Dest       : %s", h.dest.c_str());
    linef("DestTitle  : %s", h.dest_title.c_str());
    linef("DestUserID : %li", static_cast<long>(h.dest_id));
    linef("Subject    : %s", h.subject.c_str());
    linef("Network    : %s", h.network.c_str());
    linef("MsgTime    : %s (%u, %li)", when(h.msg_date, h.msg_time).c_str(), unsigned{h.msg_date},
          static_cast<long>(h.msg_time));
    linef("ReadTime   : %s (%u, %li)", when(h.read_date, h.read_time).c_str(),
          unsigned{h.read_date}, static_cast<long>(h.read_time));
    linef("mFlags     : %u (%04Xh)", unsigned{h.mflags}, unsigned{h.mflags});
    linef("Reference  : %u", unsigned{h.reference});
    linef("FidoFrom   : %u:%u/%u.%u", unsigned{h.fido_from[0]}, unsigned{h.fido_from[1]},
          unsigned{h.fido_from[2]}, unsigned{h.fido_from[3]});
    linef("FidoTo     : %u:%u/%u.%u", unsigned{h.fido_to[0]}, unsigned{h.fido_to[1]},
          unsigned{h.fido_to[2]}, unsigned{h.fido_to[3]});
    linef("MsgBytes   : %u", unsigned{h.msg_bytes});
    linef("Int.Attach : %s", h.int_attach.c_str());
    linef("Ext.Attach : %s", h.ext_attach.c_str());
    linef("PrevUnread : %u", unsigned{h.prev_unread});
    linef("NextUnread : %u", unsigned{h.next_unread});
    linef("FidoFlags  : %u (%04Xh)", unsigned{h.fido_flags}, unsigned{h.fido_flags});
    linef("Cost       : %li", static_cast<long>(h.cost));
    std::string res = "Reserved   :";
    for (auto b : h.reserved) {
        // A blank, two hex digits and the closing NUL fill the four bytes exactly.
        char x[4];
        std::snprintf(x, sizeof x, " %02X", unsigned{b});
        res += x;
    }
    line(res.c_str());
    line("");
    const auto* wide = wcat_wide_data();
    linef("UserRecno  : %u (%s)", wide ? wide->user_number : 0u, msgbase_cfg.first_username());
    line("");
    line("Hexdump of message header:");
    line("");
    // 348 bytes make 21 full rows and a last one of 12 bytes at 0150h, so n is cut to what is
    // left.
    for (std::size_t off = 0; off < raw.size(); off += 16) {
        char hex[128];
        const int n = static_cast<int>(std::min<std::size_t>(16, raw.size() - off));
        hexdump_line(hex, sizeof hex, raw.data() + off, n, nullptr, 2);
        linef("%04X   %s", static_cast<unsigned>(off), hex);
    }
    return *head;
}
