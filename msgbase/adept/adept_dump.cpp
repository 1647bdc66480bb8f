// AdeptXBBS driver: the user look-up and the hex dump of a message.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/date.h"
#include "lib/memory.h"
#include "msgbase/adept/adept.h"

// Returns null without a buffer or when "Users" cannot be opened. Before XbbsInit has made the
// package data, the base path is empty and the name is relative to the current directory.
char* XbbsArea::user_lookup(char* name, std::size_t room) {
    if (!name || room == 0) return nullptr;
    const XbbsWideData* w = xbbs_wide_data();
    // Looking a name up only reads: the file is opened for reading.
    vfile f((w ? w->base_path : std::string()) + "Users", VO_RDONLY | VO_BINARY,
            msgbase_cfg.share_mode);
    if (!f.isopen()) return nullptr;
    XbbsUser user;
    // The user object works on f through this pointer. f is declared first and so is destroyed
    // last, which keeps the pointer valid for the whole life of user.
    user.set_file(&f);
    return user.find_wild_into(name, room);
}

// Builds a chain of text lines from the decoded header, the index record in memory and the raw
// header bytes. The chain is handed out both through head and as the result; on failure the result
// is null and head is not touched.
LineRecord* XbbsArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("XbbsMakeDump");
    xbbs::header_bytes raw;
    // The order matters: load_message fails without area data or with a number outside 1 to count,
    // so data_ and msgno - 1 can be used below. The header is read a second time because
    // load_message does not hand out its raw bytes.
    if (load_message(msg, MSGIO_HEADER | MSGIO_TEXT) == 0 || !read_header(msg.msgno, raw))
        return nullptr;
    const xbbs::msg_header h = xbbs::msg_header::decode(raw);
    // Message 5 is element 4. A number past the records in memory shows an index record of zeros.
    const xbbs::index_record ix = msg.msgno <= data_->index_records.size()
                                      ? data_->index_records[msg.msgno - 1]
                                      : xbbs::index_record{};
    const XbbsWideData* w = xbbs_wide_data();
    // The type behind uint32_t differs between platforms; the cast makes each value match %lu and
    // %08lX.
    auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };

    LineRecord* cur = nullptr;
    // cur starts as null and is passed on from line to line; the first call's result is kept as
    // the start of the chain.
    LineRecord* first = msgbase_add_line(&cur, "Hexdump of AdeptXBBS message header and text");
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Path       : %s", path());
    msgbase_add_linef(&cur, "UserRecno  : %u (%s)", w ? w->user_number : 0,
                      msgbase_cfg.first_username());
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Header Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Version    : %u.%u", h.version[0], h.version[1]);
    msgbase_add_linef(&cur, "StructLen  : %u", h.struct_len);
    msgbase_add_linef(&cur, "From       : %s", h.from.c_str());
    msgbase_add_linef(&cur, "To         : %s", h.to.c_str());
    msgbase_add_linef(&cur, "Subj       : %s", h.subj.c_str());
    msgbase_add_linef(&cur, "Date       : %s", h.date.c_str());
    // The stored year counts from 1989, so 8 is shown as 1997.
    msgbase_add_linef(&cur, "InDate     : %u-%u-%u", 1989u + h.in_year, h.in_month, h.in_day);
    msgbase_add_linef(&cur, "MsgNum     : %lu", ul(h.msgnum));
    msgbase_add_linef(&cur, "TimesRead  : %lu", ul(h.times_read));
    msgbase_add_linef(&cur, "TimeRecv   : %s (%08lXh)", format_time_iso(h.time_recv).c_str(),
                      ul(h.time_recv));
    msgbase_add_linef(&cur, "Length     : %lu", ul(h.length));
    msgbase_add_linef(&cur, "Start      : %lu", ul(h.start));
    msgbase_add_linef(&cur, "Extra1,2,3 : %lu, %lu, %lu", ul(h.extra[0]), ul(h.extra[1]),
                      ul(h.extra[2]));
    msgbase_add_linef(&cur, "OrigAddr   : %u:%u/%u.%u", h.orig[0], h.orig[1], h.orig[2], h.orig[3]);
    msgbase_add_linef(&cur, "DestAddr   : %u:%u/%u.%u", h.dest[0], h.dest[1], h.dest[2], h.dest[3]);
    msgbase_add_linef(&cur, "Cost       : %u", h.cost);
    msgbase_add_linef(&cur, "FFlags     : %u (%04Xh)", h.fflags, h.fflags);
    msgbase_add_linef(&cur, "XFlags     : %u (%04Xh)", h.xflags, h.xflags);
    msgbase_add_linef(&cur, "IFlags     : %lu (%08lXh)", ul(h.iflags), ul(h.iflags));
    msgbase_add_linef(&cur, "OFlags     : %lu (%08lXh)", ul(h.oflags), ul(h.oflags));
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Index Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "CheckSumTo      : %04Xh (%u)", ix.cs_to, ix.cs_to);
    msgbase_add_linef(&cur, "CheckSumFrom    : %04Xh (%u)", ix.cs_from, ix.cs_from);
    msgbase_add_linef(&cur, "CheckSumSubj    : %04Xh (%u)", ix.cs_subj, ix.cs_subj);
    msgbase_add_linef(&cur, "MsgidCrc        : %08lXh (%lu)", ul(ix.msgid_crc), ul(ix.msgid_crc));
    msgbase_add_linef(&cur, "MsgidSerialNo   : %08lXh (%lu)", ul(ix.msgid_serial),
                      ul(ix.msgid_serial));
    msgbase_add_linef(&cur, "ReplyidCrc      : %08lXh (%lu)", ul(ix.reply_crc), ul(ix.reply_crc));
    msgbase_add_linef(&cur, "ReplyidSerialNo : %08lXh (%lu)", ul(ix.reply_serial),
                      ul(ix.reply_serial));
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    char line[160];
    // The 295 bytes give 18 full lines and a last one of 7 bytes, labelled 0120 (288). n keeps
    // that last line from reading past the array.
    for (std::size_t at = 0; at < raw.size(); at += 16) {
        const int n = static_cast<int>(std::min<std::size_t>(16, raw.size() - at));
        char hexpart[112];
        hexdump_line(hexpart, sizeof hexpart, raw.data() + at, n, nullptr, 2);
        std::snprintf(line, sizeof line, "%04zX   %s", at, hexpart);
        msgbase_add_line(&cur, line);
    }
    *head = first;
    return first;
}
