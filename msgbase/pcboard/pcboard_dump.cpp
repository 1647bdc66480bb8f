// PCBoard driver: the hex dump of a message, with the user's last-read
// pointers and mail-waiting mark read afresh. The message password is never
// shown: its field and its bytes in the hex lines are masked.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/date.h"
#include "lib/memory.h"
#include "lib/util.h"
#include "msgbase/pcboard/pcboard.h"

namespace {

// The top byte is widened to unsigned before its shift, because a value of 80h or more shifted by
// 24 as a plain int would land in the sign bit. Bytes 01 02 00 00 give 513.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

// Returns the first line of the list, which is also left in *head; both are null when the message
// has no index record or no readable header. The index gives the offset, read_header() gives the
// decoded fields together with the raw block, and everything after that only formats what was
// gathered.
LineRecord* PcbArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("PcbMakeDump");
    *head = nullptr;
    pcb::index_record rec;
    std::uint64_t at = 0;
    // An offset of zero counts as no message, but a negative one goes on, so deleted messages can
    // be dumped too.
    if (!data_ || !read_index(msg.msgno, rec, at) || rec.offset == 0) return nullptr;
    // A deleted message has its offset negated in the index: -1280 means a header at 1280.
    // Widening to 64 bits before the negation keeps even the lowest 32-bit value from overflowing.
    const std::uint64_t hoff =
        rec.offset < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(rec.offset) : rec.offset;
    std::array<std::uint8_t, pcb::kBlock> raw{};
    pcb::msg_header h;
    if (!read_header(hoff, h, raw.data())) return nullptr;

    // The stored text, blocks x 128 bytes, becomes the raw text.
    const std::size_t text_len = std::min<std::size_t>(h.blocks ? (h.blocks - 1u) * pcb::kBlock : 0,
                                                       msgbase_cfg.max_msg_size);
    char* text = SetMsgText(msg, text_len + 256);
    vfile_read_at(data_->msg, hoff + pcb::kBlock, text, text_len);

    PcbWideData* w = pcb_wide_data();
    std::array<std::uint8_t, pcb::kUserSize> user{};
    bool waiting = false;
    std::vector<std::uint32_t> inf_ptrs;
    if (w && w->user_files_open) {
        // The buffer starts zeroed, so a missing or short user record reads as zeros in the table
        // below. A negative user number falls back to record 0.
        vfile_read_at(w->users, std::uint64_t(std::max(0, w->user_number)) * pcb::kUserSize,
                      user.data(), user.size());
        const std::uint64_t data = w->inf_conference_data();
        if (data) {
            // One bit per conference, lowest bit first: board 19 is bit 3 of byte 2.
            std::uint8_t byte = 0;
            if (vfile_read_at(w->users_inf, data + cfg.board / 8, &byte, 1) == 1)
                waiting = byte & (1u << (cfg.board % 8));
            // The USERS record carries the first 40 pointers; the rest are here. The test also
            // keeps the unsigned subtraction from wrapping. With 50 conferences, 40 bytes are read
            // and give ten pointers, and a short read drops an incomplete last one.
            if (w->conference_count > 40 && w->extra_bitmap_bytes > 0) {
                std::vector<std::uint8_t> b(4 * std::size_t{w->conference_count - 40});
                const std::size_t got = vfile_read_at(
                    w->users_inf, data + 2ull * w->bitmap_bytes + 3ull * w->extra_bitmap_bytes,
                    b.data(), b.size());
                for (std::size_t i = 0; i + 4 <= got; i += 4) inf_ptrs.push_back(le32(&b[i]));
            }
        }
    }

    LineRecord* cur = nullptr;
    // The head is set by the first line added; later calls only move cur along.
    auto line = [&](const char* s) {
        msgbase_add_line(&cur, s);
        if (!*head) *head = cur;
    };
    auto linef = [&](const char* fmt, auto... args) {
        char buf[256];
        std::snprintf(buf, sizeof buf, fmt, args...);
        line(buf);
    };
    int iy = 0, im = 0, id = 0;
    // Without an index date the three parts stay zero and are printed so.
    if (rec.date) date_from_daynum(rec.date, iy, im, id);
    const std::string date(h.date.data(), h.date.size()), time(h.time.data(), h.time.size());
    const std::string reply_time(h.reply_time.data(), h.reply_time.size());
    line("Hexdump of PCBoard message header and text");
    line(std::string(78, '-').c_str());
    line("");
    linef("Msgbase   : %s", path());
    linef("BoardNo   : %u", static_cast<unsigned>(cfg.board));
    // Printed with its sign, so a deleted message shows a negative offset here.
    linef("MsgOffset : %li", static_cast<long>(rec.offset));
    linef("Status    : '%c'", h.status);
    // The hex value comes from the raw header bytes, not from the decoded number, so that the
    // stored form can be compared with what the loader made of it.
    linef("Msgno     : %li  (%08lXh)", static_cast<long>(h.msgno),
          static_cast<unsigned long>(le32(&raw[1])));
    linef("Refno     : %li  (%08lXh)", static_cast<long>(h.refno),
          static_cast<unsigned long>(le32(&raw[5])));
    linef("Blocks    : %i", int{h.blocks});
    linef("Date/Time : %8.8s %5.5s", date.c_str(), time.c_str());
    linef("IdxDate   : %02u-%02u-%02u (%u)", unsigned(im), unsigned(id),
          unsigned(iy ? iy - 1900 : 0), unsigned{rec.date});
    linef("DestName  : %-25.25s", h.to.c_str());
    linef("ReplyDate : %li", static_cast<long>(h.reply_date));
    linef("ReplyTime : %5.5s", reply_time.c_str());
    linef("HasReply  : '%c'", h.has_reply);
    linef("OrigName  : %-25.25s", h.from.c_str());
    linef("Subject   : %-25.25s", h.subject.c_str());
    // The password is a secret: the dump says only whether there is one.
    linef("Password  : %-12.12s", h.password.empty() ? "" : "************");
    linef("Active    : %u%s", unsigned{h.active}, h.active == pcb::kDeleted ? " (Deleted)" : "");
    linef("Echoed    : '%c'", h.echoed);
    linef("Reserved  : %02Xh %02Xh %02Xh %02Xh ", unsigned{h.reserved[0]}, unsigned{h.reserved[1]},
          unsigned{h.reserved[2]}, unsigned{h.reserved[3]});
    linef("ExtHdrFlg : %02Xh", unsigned{h.ext_flags});
    linef("Reserved2 : %02Xh", unsigned{h.reserved2});
    line("");
    line("Message Base Header:");
    line("");
    // This is the base header as the area last read it; the dump does not fetch it again.
    const pcb::base_header& b = data_->header;
    const std::string lock_field(reinterpret_cast<const char*>(b.raw.data() + 16), 6);
    linef("HighMsgno : %li", static_cast<long>(b.high));
    linef("LowMsgno  : %li", static_cast<long>(b.low));
    linef("Active    : %li", static_cast<long>(b.active));
    linef("Locked    : %6.6s", lock_field.c_str());
    line("");
    linef("Mail Waiting: %s", waiting ? "Yes" : "No");
    line("");
    line("Lastreads from the USERS file:");
    line("");
    const std::uint32_t count = w ? w->conference_count : 0;
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(40, count); ++c) {
        // Four bytes per conference from byte 225 on: conference 3 starts at 237. The stored form
        // is a Microsoft binary float, so the line shows the converted number and then the raw
        // bits.
        const std::uint32_t stored = le32(&user[225 + 4 * c]);
        const std::uint32_t v = msbin_to_long(stored);
        linef("Board %4u : %10lu / %08lXh / %08lXh", c, static_cast<unsigned long>(v),
              static_cast<unsigned long>(v), static_cast<unsigned long>(stored));
    }
    line("");
    line("Lastreads from the USERS.INF file:");
    line("");
    // Entry 0 belongs to conference 40, and these are plain integers that need no conversion.
    for (std::size_t i = 0; i < inf_ptrs.size(); ++i)
        linef("Board %4u : %10lu / %08lXh", static_cast<unsigned>(40 + i),
              static_cast<unsigned long>(inf_ptrs[i]), static_cast<unsigned long>(inf_ptrs[i]));
    line("");
    line("Hexdump of message header:");
    line("");
    if (!h.password.empty()) std::fill(raw.begin() + 108, raw.begin() + 120, std::uint8_t{'*'});
    for (std::size_t off = 0; off < raw.size(); off += 16) {
        char hex[128];
        hexdump_line(hex, sizeof hex, raw.data() + off, 16, nullptr, 2);
        linef("%04X   %s", static_cast<unsigned>(off), hex);
    }
    return *head;
}
