// JAM driver: the load engine (header, subfields, reply chain, text).
#include <algorithm>
#include <cstring>

#include "msgbase/jam/jam.h"

// Fills a message record from a JAM base by message number. Both loads go through load_message,
// which follows the index record to the message header, copies the fixed fields, turns the
// subfields behind them into record fields and control lines, and follows the reply links. When
// text is wanted too, it builds one buffer: control lines, stored text, then SEEN-BY and PATH
// lines. Without open data or a readable header it returns 0.
int JamArea::load_hdr(MessageRecord& msg) {
    vmo_track t("JamArea::load_hdr");
    return load_message(msg, MSGIO_HEADER);
}

int JamArea::load_msg(MessageRecord& msg) {
    vmo_track t("JamArea::load_msg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

int JamArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    if (!data_) return 0;
    jam::index_record idx;
    if (!read_index(msg.msgno, idx)) return 0;
    jam::msg_header h;
    if (!read_header(idx.header_offset, h)) return 0;

    msg.replyto = h.reply_to;
    msg.replies[0] = h.reply_1st;
    msg.nextreply = h.reply_next;
    msg.cost = h.cost;
    msg.timesread = h.times_read;
    msg.written = h.date_written;
    msg.arrived = h.date_processed;
    msg.received = h.date_received;
    jam::attr_from_jam(h.attribute, msg.attr, cfg.type);
    msg.txtpos = h.offset;
    msg.txtlen = h.txt_len;
    msg.subfield_len = h.subfield_len;

    const std::vector<std::uint8_t> block = read_subfields(idx.header_offset, h.subfield_len);
    const jam::subfield_walk walk = jam::walk_subfields(block);
    jam::loaded_subfields lines;
    jam::subfields_to_record(walk.fields, msg, cfg.type, lines);

    // Further replies: the chain of ReplyNext links from the first reply. A
    // link back into the chain ends it.
    std::uint32_t next = h.reply_1st;
    // Slot 0 holds the first reply, so k is both the next free slot and the number of replies
    // searched.
    for (int k = 1; k < 30 && next; ++k) {
        jam::index_record ri;
        jam::msg_header rh;
        if (!read_index(next, ri) || !read_header(ri.header_offset, rh)) break;
        next = rh.reply_next;
        if (!next || std::find(msg.replies, msg.replies + k, next) != msg.replies + k) break;
        msg.replies[k] = next;
    }

    if (!(mode & MSGIO_TEXT)) return 1;

    // The text, bounded by what ".jdt" holds and by the largest size loaded.
    const std::uint64_t jdt_size = length_of(data_->jdt);
    std::uint64_t len =
        h.offset < jdt_size ? std::min<std::uint64_t>(h.txt_len, jdt_size - h.offset) : 0;
    const std::uint64_t k = lines.control.size(), tr = lines.trailing.size();
    const std::uint64_t max = msgbase_cfg.max_msg_size;
    // Control and trailing lines stay whole and the stored text gives way: with a limit of 1000,
    // 300 control and 100 trailing bytes leave 600 for it.
    if (k + tr + len > max) len = k + tr > max ? 0 : max - k - tr;

    char* text = SetMsgText(msg, static_cast<std::size_t>(k + len + tr + 256));
    std::memcpy(text, lines.control.data(), k);
    std::size_t pos = k;
    const std::size_t got =
        vfile_read_at(data_->jdt, h.offset, text + pos, static_cast<std::size_t>(len));
    pos += got;
    if (got) {
        // The text has to end in a carriage return, or the first trailing line would run on from
        // its last line.
        if (text[pos - 1] == '\0')
            text[pos - 1] = '\r';
        else if (text[pos - 1] != '\r')
            text[pos++] = '\r';
    }
    std::memcpy(text + pos, lines.trailing.data(), tr);
    text[pos + tr] = '\0';
    return 1;
}
