// Ezycom driver: the user look-up and the hex dump of a message.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/date.h"
#include "lib/memory.h"
#include "lib/util.h"
#include "msgbase/ezycom/ezycom.h"

// Answers two read requests: finding a name in the user file, and turning one message into a list
// of text lines. The look-up opens the user file afresh on each call and uses nothing of the
// area's open state. The dump fetches the header twice, as raw bytes for the hex rows and through
// the normal load for names and text, then chains its lines one by one.
char* EzycomArea::user_lookup(char* name, std::size_t room) {
    if (!name || room == 0) return nullptr;
    const EzycomWideData* w = ezycom_wide_data();
    vfile f((w ? w->user_path : std::string()) + "USERS.BBS", VO_RDONLY | VO_BINARY,
            msgbase_cfg.share_mode);
    if (!f.isopen()) return nullptr;
    // Declared after `f`, so it is destroyed first and does not outlive the file it points to.
    EzycomUser user;
    user.set_file(&f);
    return user.find_wild_into(name, room);
}

LineRecord* EzycomArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("EzycomMakeDump");
    ezycom::header_bytes raw;
    // Either failure returns before `*head` is written, so the caller's list pointer keeps its old
    // value.
    if (!read_header(msg.msgno, raw) || load_message(msg, MSGIO_HEADER | MSGIO_TEXT) == 0)
        return nullptr;
    const ezycom::msg_header h = ezycom::msg_header::decode(raw);
    const EzycomWideData* w = ezycom_wide_data();
    auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };
    auto bin = [](std::uint8_t v) { return to_binary_string(v, 8); };
    // Stored stamps hold the date in the high word; the swap moves it low, so 0x5A216000 becomes
    // 0x60005A21.
    const std::uint32_t post = ezycom::swap_words(h.post_date);
    const std::uint32_t recv = ezycom::swap_words(h.recv_date);

    // Null makes the first append start a new list; `cur` then follows the tail while `first`
    // keeps the start.
    LineRecord* cur = nullptr;
    LineRecord* first = msgbase_add_line(&cur, "Hexdump of Ezycom-style message header and text");
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Msgbase  : %s", w ? w->msg_path.c_str() : "");
    msgbase_add_linef(&cur, "BoardNo  : %u", static_cast<unsigned>(cfg.board));
    msgbase_add_linef(&cur, "From     : %-35.35s", msg.from);
    msgbase_add_linef(&cur, "To       : %-35.35s", msg.to);
    msgbase_add_linef(&cur, "Subject  : %-72.72s", msg.subject);
    msgbase_add_linef(&cur, "Orig     : %u:%u/%u.%u", h.orig[0], h.orig[1], h.orig[2], h.orig[3]);
    msgbase_add_linef(&cur, "Dest     : %u:%u/%u.%u", h.dest[0], h.dest[1], h.dest[2], h.dest[3]);
    msgbase_add_linef(&cur, "Reply    : %u  See : %u", h.reply_to, h.see);
    msgbase_add_linef(&cur, "Cost     : %u", h.cost);
    msgbase_add_linef(&cur, "MsgAttr  : %02Xh (%sb)", h.msg_attr, bin(h.msg_attr).c_str());
    msgbase_add_linef(&cur, "NetAttr  : %02Xh (%sb)", h.net_attr, bin(h.net_attr).c_str());
    msgbase_add_linef(&cur, "ExtAttr  : %02Xh (%sb)", h.ext_attr, bin(h.ext_attr).c_str());
    msgbase_add_linef(&cur, "PostDate : %s (%08lXh)", fat_stamp_text(post).c_str(), ul(post));
    msgbase_add_linef(&cur, "RecvDate : %s (%08lXh)", fat_stamp_text(recv).c_str(), ul(recv));
    msgbase_add_linef(&cur, "StartPos : %lu", ul(h.start));
    msgbase_add_linef(&cur, "MsgLength: %lu", ul(h.length));
    msgbase_add_linef(&cur, "UserRecno: %u (%s)", w ? w->user_number : 0,
                      msgbase_cfg.first_username());
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    // The raw bytes are shown with the stamps in date-low order.
    for (std::size_t i = 0; i < 4; ++i) {
        // Low byte first: 0x60005A21 fills offsets 33 to 36 with 21 5A 00 60. Only the local copy
        // changes, and `h` was decoded before this.
        raw[33 + i] = static_cast<std::uint8_t>(post >> (8 * i));
        raw[37 + i] = static_cast<std::uint8_t>(recv >> (8 * i));
    }
    char line[160];
    for (std::size_t at = 0; at < raw.size(); at += 16) {
        // The 186 bytes give eleven full rows and a last one at 00B0 with 10 bytes.
        const int n = static_cast<int>(std::min<std::size_t>(16, raw.size() - at));
        char hexpart[112];
        hexdump_line(hexpart, sizeof hexpart, raw.data() + at, n, nullptr, 2);
        std::snprintf(line, sizeof line, "%04zX   %s", at, hexpart);
        msgbase_add_line(&cur, line);
    }
    *head = first;
    return first;
}
