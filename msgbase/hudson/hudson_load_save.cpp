// Hudson-family bases: the header record, the load and save engines, the
// export lists, the times-read update and the next number.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/hudson/hudson.h"

// ---- header record --------------------------------------------------------------

bool HudsHeader::read(const HudsLayout& lay, const std::uint8_t* data, std::size_t size) {
    // A buffer shorter than the layout's header is refused before any field is touched; from a
    // longer one just hdr_size bytes are read.
    if (!data || size < lay.hdr_size) return false;
    vbytes::ByteReader in(data, lay.hdr_size);
    // One field order serves both layouts. Message numbers, links and the start block take 4 bytes
    // in the wide layout and 2 in the other; the attribute and board fields take 2 bytes against
    // 1. The remaining fields have the same width in both.
    const auto num = [&] { return lay.wide ? in.u32() : std::uint32_t{in.u16()}; };
    msgno = num();
    reply = num();
    see = num();
    timesread = in.u16();
    startrec = num();
    numrecs = in.u16();
    // Destination comes before origin, here and in the zones below. The order of these reads is
    // the file layout, so swapping a pair would exchange the two addresses.
    dest_net = in.u16();
    dest_node = in.u16();
    orig_net = in.u16();
    orig_node = in.u16();
    dest_zone = in.u8();
    orig_zone = in.u8();
    cost = in.u16();
    msgattr = lay.wide ? in.u16() : in.u8();
    netattr = lay.wide ? in.u16() : in.u8();
    board = lay.wide ? in.u16() : in.u8();
    // A text field is a length byte plus a fixed room, so time takes 6 bytes and subject 73. The
    // five together take 160, which makes a header of 187 bytes in the narrow layout and 198 in
    // the wide one.
    time = in.pascal_text(5);
    date = in.pascal_text(8);
    to = in.pascal_text(35);
    from = in.pascal_text(35);
    subject = in.pascal_text(72);
    return in.ok();
}

// Puts the fields out in the order and widths that read expects; the two must be changed together,
// and the size table in changeable_fields with them. In the narrow layout a number above 65535
// loses its upper bits here, so the limits have to be checked earlier, as save_message does for
// the message number and the start block.
std::vector<std::uint8_t> HudsHeader::write(const HudsLayout& lay) const {
    std::vector<std::uint8_t> out;
    out.reserve(lay.hdr_size);
    vbytes::ByteWriter w(out);
    const auto num = [&](std::uint32_t v) {
        if (lay.wide)
            w.u32(v);
        else
            w.u16(static_cast<std::uint16_t>(v));
    };
    const auto small = [&](std::uint16_t v) {
        if (lay.wide)
            w.u16(v);
        else
            w.u8(static_cast<std::uint8_t>(v));
    };
    num(msgno);
    num(reply);
    num(see);
    w.u16(timesread);
    num(startrec);
    w.u16(numrecs);
    w.u16(dest_net).u16(dest_node).u16(orig_net).u16(orig_node);
    w.u8(dest_zone).u8(orig_zone).u16(cost);
    small(msgattr);
    small(netattr);
    small(board);
    w.pascal_text(time, 5).pascal_text(date, 8).pascal_text(to, 35).pascal_text(from, 35);
    w.pascal_text(subject, 72);
    return out;
}

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Turns the stored date (month, day, year) and time into seconds. Any single character is taken as
// separator. A date without three numbers gives 0, as does a negative result; an unreadable time
// leaves hour and minute at 0.
std::uint32_t header_time(const HudsHeader& h) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    if (std::sscanf(h.date.c_str(), "%d%*c%d%*c%2d", &month, &day, &year) != 3) return 0;
    std::sscanf(h.time.c_str(), "%d%*c%2d", &hour, &minute);
    std::tm t{};
    // Two-digit years turn over at 80, and tm_year counts from 1900: "99" stays 99 for 1999, while
    // "24" becomes 124 for 2024.
    t.tm_year = year < 80 ? year + 100 : year;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    const std::int64_t s = tm_to_time(t);
    return s < 0 ? 0 : static_cast<std::uint32_t>(s);
}

// Sets or clears the attribute bits that the header has a source for and leaves the other bits of
// a as they were.
void attrs_from_header(const HudsHeader& h, ftn_attr& a) {
    const auto set = [](std::uint32_t& word, std::uint32_t bit, bool on) {
        word = on ? (word | bit) : (word & ~bit);
    };
    std::uint32_t& a0 = a.word[0];
    set(a.word[1], w1::DEL, h.msgattr & huds_attr::deleted);
    set(a0, w0::PVT, h.msgattr & huds_attr::priv);
    set(a0, w0::RCV, h.msgattr & huds_attr::received);
    set(a0, w0::LOC, h.msgattr & huds_attr::local);
    set(a0, w0::GRP, h.msgattr & huds_attr::group);
    set(a0, w0::KS, h.netattr & huds_attr::kill_sent);
    set(a0, w0::ATT, h.netattr & huds_attr::file_attach);
    set(a0, w0::CRA, h.netattr & huds_attr::crash);
    set(a0, w0::RRQ, h.netattr & huds_attr::receipt_req);
    set(a0, w0::ARQ, h.netattr & huds_attr::audit_req);
    set(a0, w0::RRC, h.netattr & huds_attr::return_receipt);
    set(a0, w0::FRQ, h.netattr & huds_attr::file_req);
    // The sent bit overrules both unsent bits. SNT is then derived and not copied: a local message
    // that is neither unsent nor received. LOC and RCV must therefore be set before this point. A
    // local, unreceived message with both unsent_net and sent stored comes out with UNS off and
    // SNT on.
    const bool uns = !(h.netattr & huds_attr::sent) &&
                     (h.msgattr & (huds_attr::unsent_net | huds_attr::unsent_echo));
    set(a0, w0::UNS, uns);
    set(a0, w0::SNT, (a0 & w0::LOC) && !uns && !(a0 & w0::RCV));
}

// Builds both attribute words from zero, so a stored bit that has no counterpart here is missing
// from the result. That is why update_hdr merges differences into the stored bytes and does not
// write this result straight out.
void attrs_to_header(const ftn_attr& a, std::uint32_t type, HudsHeader& h) {
    const std::uint32_t a0 = a.word[0];
    // The area type picks the unsent bit: netmail gets unsent_net, echomail gets unsent_echo, and
    // in an area of neither type UNS leaves no trace in the header.
    const bool net = type & area_type::netmail;
    std::uint16_t m = 0, n = 0;
    if (a.word[1] & w1::DEL) m |= huds_attr::deleted;
    if ((a0 & w0::UNS) && net) m |= huds_attr::unsent_net;
    if (net) m |= huds_attr::netmail;
    if (a0 & w0::PVT) m |= huds_attr::priv;
    if (a0 & w0::RCV) m |= huds_attr::received;
    if ((a0 & w0::UNS) && !net && (type & area_type::echomail)) m |= huds_attr::unsent_echo;
    if (a0 & w0::LOC) m |= huds_attr::local;
    if (a0 & w0::GRP) m |= huds_attr::group;
    if (a0 & w0::KS) n |= huds_attr::kill_sent;
    if (a0 & w0::SNT) n |= huds_attr::sent;
    if (a0 & w0::ATT) n |= huds_attr::file_attach;
    if (a0 & w0::CRA) n |= huds_attr::crash;
    if (a0 & w0::RRQ) n |= huds_attr::receipt_req;
    if (a0 & w0::ARQ) n |= huds_attr::audit_req;
    if (a0 & w0::RRC) n |= huds_attr::return_receipt;
    if (a0 & w0::FRQ) n |= huds_attr::file_req;
    h.msgattr = m;
    h.netattr = n;
}

// Stops at 65535 where a plain cast would wrap: a count of 65536 would otherwise be stored as 0.
std::uint16_t cap16(std::uint32_t v) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
}

// The header fields of a record, all but where its text lies.
void header_from_record(const MessageFields& msg, std::uint32_t type, std::uint32_t board,
                        HudsHeader& h) {
    h.msgno = msg.msgno;
    h.reply = msg.replyto;
    // The header has room for one such link, so only the first of the record's replies is kept.
    h.see = msg.replies[0];
    h.timesread = cap16(msg.timesread);
    h.dest_net = msg.dest_stored.net;
    h.dest_node = msg.dest_stored.node;
    h.orig_net = msg.orig_stored.net;
    h.orig_node = msg.orig_stored.node;
    // A zone has a single byte in the header, so just the low 8 bits are kept.
    h.dest_zone = static_cast<std::uint8_t>(msg.dest_stored.zone);
    h.orig_zone = static_cast<std::uint8_t>(msg.orig_stored.zone);
    h.cost = cap16(msg.cost);
    attrs_to_header(msg.attr, type, h);
    h.board = static_cast<std::uint16_t>(board);
    const std::tm t = time_to_tm(msg.written);
    char buf[32];
    // Gives the form that header_time reads back: month first and a two-digit year, so tm_year 124
    // is written as "24".
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", t.tm_mon + 1, t.tm_mday,
                  t.tm_year >= 100 ? t.tm_year - 100 : t.tm_year);
    h.date = buf;
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour, t.tm_min);
    h.time = buf;
    h.to = std::string(msg.to).substr(0, 35);
    h.from = std::string(msg.from).substr(0, 35);
    h.subject = std::string(msg.subject).substr(0, 72);
}

// The fields of a stored header that a header change may write: all but the
// number, the text position and the board.
std::vector<stored_field> changeable_fields(const HudsLayout& l) {
    // The table follows HudsHeader::write field by field, and the offsets are its running sum, so
    // one missing or wrongly sized entry would shift all that follow. In the narrow layout reply
    // lands at 2, see at 4 and msgattr at 24; in the wide one they land at 4, 8 and 32.
    const std::uint16_t num = l.wide ? 4 : 2, small = l.wide ? 2 : 1;
    const struct {
        std::uint16_t size;
        // bits is set for the two attribute words alone, as each holds a number of independent
        // flags.
        bool write, bits;
    } order[] = {
        {num, false, false}, {num, true, false},  {num, true, false},  {2, true, false},
        {num, false, false}, {2, false, false},   {2, true, false},    {2, true, false},
        {2, true, false},    {2, true, false},    {1, true, false},    {1, true, false},
        {2, true, false},    {small, true, true}, {small, true, true}, {small, false, false},
        {6, true, false},    {9, true, false},    {36, true, false},   {36, true, false},
        {73, true, false},
    };
    std::vector<stored_field> out;
    std::uint16_t at = 0;
    for (const auto& f : order) {
        if (f.write) out.push_back({at, f.size, f.bits});
        // A field that may not be written still moves the offset on.
        at = static_cast<std::uint16_t>(at + f.size);
    }
    return out;
}

}  // namespace

// ---- load engine ----------------------------------------------------------------

int HudsArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    // Finds the record by its number, reads its header into raw_header_ and fills msg from it, and
    // with MSGIO_TEXT loads the text too. Number 0 or a header that cannot be read in full gives
    // 0. A number missing from the index takes another way: get_hdr_idx logs it and calls the
    // error exit. make_dump_msg and update_hdr use raw_header_ after the call.
    HudsWideData* w = wide();
    if (!w || msg.msgno == 0) return 0;
    const HudsLayout& l = *w->layout;
    // The position in the index is also the record number in the header file, so it gives the file
    // offset directly.
    const std::uint32_t recno = get_hdr_idx(msg.msgno, __FILE__, __LINE__);
    raw_header_.assign(l.hdr_size, 0);
    const std::size_t got =
        vfile_read_at(w->files[HudsWideData::HDR], std::uint64_t{recno} * l.hdr_size,
                      raw_header_.data(), raw_header_.size());
    HudsHeader h;
    // The count really read is passed on, so a header cut off by the end of the file is refused
    // and not taken as one padded with zeros.
    if (!h.read(l, raw_header_.data(), got)) return 0;

    // From here msg carries the stored values, its number included. update_hdr relies on that to
    // see whether the record still holds the number it asked for.
    msg.msgno = h.msgno;
    msg.replyto = h.reply;
    msg.replies[0] = h.see;
    msg.cost = h.cost;
    msg.board = h.board;
    msg.timesread = h.timesread;
    CopyField(msg.from, h.from, 35);
    CopyField(msg.to, h.to, 35);
    CopyField(msg.subject, h.subject, 72);
    // The header has no field for a point, so that part is 0.
    msg.orig_stored = ftn_addr(h.orig_zone, h.orig_net, h.orig_node, 0);
    msg.orig = msg.orig_stored;
    msg.dest_stored = ftn_addr(h.dest_zone, h.dest_net, h.dest_node, 0);
    msg.dest = msg.dest_stored;
    msg.txtpos = h.startrec;
    msg.txtlen = h.numrecs;
    msg.written = header_time(h);
    msg.arrived = 0;
    attrs_from_header(h, msg.attr);

    if (mode & MSGIO_TEXT) {
        std::uint64_t k = h.numrecs;
        // Cuts a long text to the whole blocks that fit into max_msg_size. This can lower k but
        // never raise it: when k + 1 blocks exceed the limit, k is at least this quotient.
        if ((k + 1) * kHudsTextBlock > msgbase_cfg.max_msg_size)
            k = msgbase_cfg.max_msg_size / kHudsTextBlock;
        const std::size_t bytes = static_cast<std::size_t>(k * kHudsTextBlock);
        // The spare block leaves room for the closing zero, even when the blocks read are full or
        // there are none.
        char* text = SetMsgText(msg, bytes + kHudsTextBlock);
        std::vector<std::uint8_t> blocks(bytes);
        const std::size_t read =
            vfile_read_at(w->files[HudsWideData::TXT], std::uint64_t{h.startrec} * kHudsTextBlock,
                          blocks.data(), blocks.size());
        // Only logged, not refused: the part that could be read is still delivered.
        if (read < bytes)
            log_printf(msgbase_cfg.log, "! Text of msgno %lu lies past the end of %smsgtxt%s.",
                       static_cast<unsigned long>(h.msgno), w->base_dir.c_str(), l.ext);
        std::size_t at = 0;
        for (std::size_t j = 0; j * kHudsTextBlock < read; ++j) {
            const std::uint8_t* b = blocks.data() + j * kHudsTextBlock;
            const std::size_t avail = std::min(read - j * kHudsTextBlock, kHudsTextBlock) - 1;
            // The first byte of a block is the length of its text. It is held to what was really
            // read behind it, so a damaged length or a block cut off by the end of the file cannot
            // take the copy beyond the data.
            const std::size_t len = std::min<std::size_t>(b[0], avail);
            std::memcpy(text + at, b + 1, len);
            at += len;
        }
        // save_message stores a zero with the text, but a text that was cut short, or written
        // elsewhere, may come without one.
        text[at] = 0;
    }
    return 1;
}

int HudsArea::load_hdr(MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return 0;
    vmo_track t(huds::step_name(*w, "LoadHdr"));
    return load_message(msg, MSGIO_HEADER);
}

int HudsArea::load_msg(MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return 0;
    vmo_track t(huds::step_name(*w, "LoadMsg"));
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

// ---- save engine ----------------------------------------------------------------

void HudsArea::save_refused(const char* what, const char* advice) {
    // Records and reports the refusal but does not end the save: the caller has to return itself,
    // and for a new message also set the number to 0.
    last_save_ok_ = false;
    log_printf(msgbase_cfg.log, "! %s", what);
    if (advice) log_printf(msgbase_cfg.log, "+ Advice: %s", advice);
    vhooks::call_driver_status(what);
}

// Handles new messages, changes and deletes, with or without text. The first half checks and
// prepares, and a refusal there comes before any message data is written. The second half writes
// text, header, index, to-index, counters and export lists. A refused new message goes back with
// number 0.
void HudsArea::save_message(MessageRecord& msg, std::uint32_t mode) {
    HudsWideData* w = wide();
    if (!w) return;
    const HudsLayout& l = *w->layout;
    last_save_ok_ = true;
    // Takes the lock only if the base is not locked yet and gives back only what it took, so a
    // caller can hold one lock over several saves. The destructor of Release covers the early
    // returns below.
    const bool took = !w->locked;
    if (took) huds::lock(*w);
    struct Release {
        HudsWideData* w;
        bool took;
        ~Release() {
            if (took) huds::unlock(*w);
        }
    } release{w, took};

    const bool is_new = mode & MSGIO_NEW, del = mode & MSGIO_DELETE;
    // A delete overrides the text flag, as the stored text is left alone.
    const bool with_text = (mode & MSGIO_TEXT) && !del;
    char what[300];
    if (!w->base_ok) {
        std::snprintf(what, sizeof what,
                      "The %s msgbase at %s did not read right; nothing was written.", l.word,
                      w->base_dir.c_str());
        save_refused(what, "Run a msgbase index rebuild utility.");
        if (is_new) msg.msgno = 0;
        return;
    }
    if (!w->valid_board(cfg.board)) {
        std::snprintf(what, sizeof what, "Board %u of area %s is not a valid %s board (1 to %u).",
                      static_cast<unsigned>(cfg.board), echo_id(), l.word, l.boards);
        save_refused(what, nullptr);
        if (is_new) msg.msgno = 0;
        return;
    }

    std::uint32_t recno;
    HudsHeader h;
    if (is_new) {
        // New numbers go on from the highest one, so gaps that deletes left below it are not
        // filled. Without this test the next number would run past the layout's limit.
        if (w->high() >= l.max_msgno) {
            std::snprintf(what, sizeof what,
                          "The %s msgbase at %s has no message number left after %lu.", l.word,
                          w->base_dir.c_str(), static_cast<unsigned long>(w->high()));
            save_refused(what, "Renumber the msgbase to make room for new messages.");
            msg.msgno = 0;
            return;
        }
        msg.msgno = w->high() + 1;
        // A new message goes behind the last record, so its record number is the index size before
        // the push_back further down.
        recno = static_cast<std::uint32_t>(w->index.size());
    } else {
        recno = get_hdr_idx(msg.msgno, __FILE__, __LINE__);
        if (del) {
            // A delete marks the stored header; the record may carry no more than the number.
            std::vector<std::uint8_t> raw(l.hdr_size);
            const std::size_t got =
                vfile_read_at(w->files[HudsWideData::HDR], std::uint64_t{recno} * l.hdr_size,
                              raw.data(), raw.size());
            if (!h.read(l, raw.data(), got)) {
                std::snprintf(what, sizeof what, "The header of msgno %lu could not be read.",
                              static_cast<unsigned long>(msg.msgno));
                save_refused(what, "Run a msgbase index rebuild utility.");
                return;
            }
        }
    }
    // A delete takes the board from the index and not from the area, so the counter that goes down
    // belongs to the board the record is filed under.
    const std::uint16_t idx_board =
        del ? w->index[recno].board : static_cast<std::uint16_t>(cfg.board);

    // Text blocks: everything is checked before anything is written.
    std::uint32_t startrec = msg.txtpos, numrecs = msg.txtlen;
    std::vector<std::uint8_t> blocks;
    if (with_text) {
        const char* text = msg.text ? msg.text : "";
        const std::size_t m = std::strlen(text) + 1;  // the terminating zero is stored too
        // Rounds up to blocks of 255 text bytes. A text of 600 bytes gives m = 601 and 3 blocks;
        // one of 255 gives m = 256 and needs 2, because of the zero; an empty text still takes 1.
        const std::size_t count = (m + 254) / 255;
        long long txt_len = w->files[HudsWideData::TXT].filelength();
        if (txt_len < 0) txt_len = 0;
        // The division drops an incomplete block at the end of the file, so appended text starts
        // on a block boundary and overwrites that remainder.
        const std::uint64_t file_blocks = static_cast<std::uint64_t>(txt_len) / kHudsTextBlock;
        // Old blocks are reused only when they hold the text and lie inside the file.
        const bool append = is_new || std::uint64_t{numrecs} * 255 < m ||
                            std::uint64_t{startrec} + numrecs > file_blocks;
        // For m = 601, a record with 2 old blocks has room for 510 bytes and is appended; one with
        // 3 blocks inside the file is overwritten where it lies.
        const std::uint64_t start = append ? file_blocks : startrec;
        // The header keeps the block count in 16 bits and the start block in the width of the
        // layout. A value beyond that would be cut and point to other text.
        if (count > 0xFFFF || start > l.max_startrec) {
            std::snprintf(what, sizeof what, "The %s msgtxt%s at %s has no room for this text.",
                          l.word, l.ext, w->base_dir.c_str());
            save_refused(what, "Pack the msgbase to make room.");
            if (is_new) msg.msgno = 0;
            return;
        }
        // The unused tail of the last block goes to the file as zeros.
        blocks.assign(count * kHudsTextBlock, 0);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t len = std::min<std::size_t>(255, m - j * 255);
            blocks[j * kHudsTextBlock] = static_cast<std::uint8_t>(len);
            std::memcpy(blocks.data() + j * kHudsTextBlock + 1, text + j * 255, len);
        }
        startrec = static_cast<std::uint32_t>(start);
        numrecs = static_cast<std::uint32_t>(count);
    }

    if (del) {
        // Adds one bit to the header read from disk; the rest of it, with the text position, stays
        // as stored.
        h.msgattr |= huds_attr::deleted;
    } else {
        header_from_record(msg, cfg.type, cfg.board, h);
        h.startrec = startrec;
        h.numrecs = static_cast<std::uint16_t>(numrecs);
    }

    // The text is written before the header that points to it, and the header before its index
    // entry, so a stop in between leaves no new entry that leads to something not yet written.
    if (with_text)
        vfile_write_at(w->files[HudsWideData::TXT], std::uint64_t{startrec} * kHudsTextBlock,
                       blocks.data(), blocks.size());
    const std::vector<std::uint8_t> hdr = h.write(l);
    vfile_write_at(w->files[HudsWideData::HDR], std::uint64_t{recno} * l.hdr_size, hdr.data(),
                   hdr.size());
    if (!del) {
        // Handed back so that a later save of the same record knows its blocks and can reuse them.
        msg.txtpos = startrec;
        msg.txtlen = numrecs;
    }

    // Index record.
    const HudsIdx rec{del ? l.deleted : msg.msgno, idx_board};
    // Memory and file get the same record at the same position. A deleted message keeps its place
    // and only its number is replaced by the deleted mark, so the record numbers of the others do
    // not move.
    if (is_new)
        w->index.push_back(rec);
    else
        w->index[recno] = rec;
    // Laid out by hand with the low byte first: 4 bytes of number and 2 of board in the wide
    // layout, 2 and 1 in the other. Number 258 starts with 02 01 in both.
    std::uint8_t ib[6];
    if (l.wide) {
        for (int i = 0; i < 4; ++i) ib[i] = static_cast<std::uint8_t>(rec.msgno >> (8 * i));
        ib[4] = static_cast<std::uint8_t>(rec.board);
        ib[5] = static_cast<std::uint8_t>(rec.board >> 8);
    } else {
        ib[0] = static_cast<std::uint8_t>(rec.msgno);
        ib[1] = static_cast<std::uint8_t>(rec.msgno >> 8);
        ib[2] = static_cast<std::uint8_t>(rec.board);
    }
    vfile_write_at(w->files[HudsWideData::IDX], std::uint64_t{recno} * l.idx_size, ib, l.idx_size);

    // To-index record.
    std::vector<std::uint8_t> to;
    // The fixed texts take the place of the addressee once a message is deleted or received, so
    // that wide_scan_pm no longer finds a user's name there.
    vbytes::ByteWriter tw(to);
    const char* to_name = del                                 ? "* Deleted *"
                          : (h.msgattr & huds_attr::received) ? "* Received *"
                                                              : h.to.c_str();
    tw.pascal_text(to_name, kHudsToIdxSize - 1);
    vfile_write_at(w->files[HudsWideData::TOIDX], std::uint64_t{recno} * kHudsToIdxSize, to.data(),
                   to.size());

    // Counters.
    const std::uint32_t number_max = l.wide ? 0xFFFFFFFFu : 0xFFFFu;
    if (del) {
        const std::uint32_t gone = msg.msgno;
        // The counters stop at 0 going down, and at the largest value their field holds going up,
        // where they would otherwise wrap round.
        if (w->total()) w->set_total(w->total() - 1);
        if (w->active(idx_board)) w->set_active(idx_board, w->active(idx_board) - 1);
        // The lowest and highest numbers need a new look only if the deleted message was one of
        // them. Its index entry already carries the deleted mark, so the walk skips it; when no
        // message is left, both become 0.
        if (gone == w->low() || gone == w->high()) {
            std::uint32_t lo = 0, hi = 0;
            for (const HudsIdx& r : w->index) {
                if (w->is_deleted(r)) continue;
                if (!lo) lo = r.msgno;
                hi = r.msgno;
            }
            if (gone == w->low()) w->set_low(lo);
            if (gone == w->high()) w->set_high(hi);
        }
    } else if (is_new) {
        if (w->total() < number_max) w->set_total(w->total() + 1);
        if (w->active(idx_board) < 0xFFFF) w->set_active(idx_board, w->active(idx_board) + 1);
        // An empty base has no lowest number yet.
        if (w->low() == 0 || msg.msgno < w->low()) w->set_low(msg.msgno);
        if (msg.msgno > w->high()) w->set_high(msg.msgno);
    }
    // The counters set above are kept in w->info, which is written as a whole.
    vfile_write_at(w->files[HudsWideData::INFO], 0, w->info.data(), w->info.size());

    // Export lists for the tosser.
    const bool remove = h.msgattr & huds_attr::deleted;
    // A delete asks both lists to drop the record, whichever one it stands in. Otherwise the
    // unsent bits choose the list, and the record is added, or taken out if its header has the
    // deleted bit.
    if ((h.msgattr & huds_attr::unsent_net) || del)
        huds::update_net_echo(*w, "netmail", recno, remove);
    if ((h.msgattr & huds_attr::unsent_echo) || del)
        huds::update_net_echo(*w, "echomail", recno, remove);

    if (is_new) {
        ++w->new_count;
        // The new number lies above the highest one known, so appending keeps the list in
        // ascending order.
        if (msgno_list) msgno_list->append(msg.msgno);
    }
}

// Only the new and existing flags of the caller's mode get through, so a text or delete flag in it
// cannot turn this into another kind of save.
void HudsArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "SaveHdr"));
    save_message(msg, (save_mode & (MSGIO_NEW | MSGIO_EXISTING)) | MSGIO_HEADER);
}

void HudsArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "SaveMsg"));
    save_message(msg, (save_mode & (MSGIO_NEW | MSGIO_EXISTING)) | MSGIO_HEADER | MSGIO_TEXT);
}

void HudsArea::del_msg(MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "DelMsg"));
    save_message(msg, MSGIO_DELETE | MSGIO_HEADER);
}

// Reserves nothing: save_message works out the number of a new message again while it holds the
// lock.
void HudsArea::new_msgno(MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "NewMsgno"));
    // 0 when the base has no number left.
    msg.msgno = w->high() >= w->layout->max_msgno ? 0 : w->high() + 1;
}

void HudsArea::update_timesread(MessageRecord& msg) {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(w->layout->wide ? "VireArea::update_timesread" : "HudsArea::update_timesread");
    // The change names the read count alone, so whatever else differs in msg is not written.
    header_change c;
    c.timesread = msg.timesread;
    update_hdr(msg.msgno, c);
}

// Changes single fields of a stored header in place. The change is applied to a freshly loaded
// record, the record is put into header form as it was before and after, and the difference is
// merged into the stored bytes. A value that the record cannot carry exactly looks the same in
// both forms and so stays as stored.
int HudsArea::update_hdr(std::uint32_t msgno, const header_change& change) {
    HudsWideData* w = wide();
    if (!w || !msgno) return HDR_NOT_FOUND;
    vmo_track t(huds::step_name(*w, "UpdateHdr"));
    const HudsLayout& l = *w->layout;
    const bool took = !w->locked;
    if (took) huds::lock(*w);
    struct Release {
        HudsWideData* w;
        bool took;
        ~Release() {
            if (took) huds::unlock(*w);
        }
    } release{w, took};
    // Looks for the number first, because get_hdr_idx answers a missing one with the error exit,
    // while here it is an ordinary result.
    if (!w->base_ok || std::none_of(w->index.begin(), w->index.end(),
                                    [&](const HudsIdx& r) { return r.msgno == msgno; }))
        return HDR_NOT_FOUND;

    auto fresh = std::make_unique<MessageRecord>();
    fresh->msgno = msgno;
    // A record that holds another number now (a pack meanwhile) is not this message.
    if (!load_message(*fresh, MSGIO_HEADER) || fresh->msgno != msgno) return HDR_NOT_FOUND;
    // raw_header_ is refilled by each load, so the bytes to be changed are copied out.
    std::vector<std::uint8_t> stored = raw_header_;
    const std::uint32_t recno = get_hdr_idx(msgno, __FILE__, __LINE__);
    const MessageFields before = fresh->fields();
    if (!change.apply(*fresh)) return HDR_UNCHANGED;
    HudsHeader was, now;
    header_from_record(before, cfg.type, cfg.board, was);
    header_from_record(*fresh, cfg.type, cfg.board, now);
    const std::vector<stored_field> fields = changeable_fields(l);
    if (!merge_header_fields(stored, was.write(l), now.write(l), fields)) return HDR_UNCHANGED;
    vfile_write_at(w->files[HudsWideData::HDR], std::uint64_t{recno} * l.hdr_size, stored.data(),
                   stored.size());

    HudsHeader h;
    h.read(l, stored.data(), stored.size());
    // The to-index depends only on the received bit and the addressee, so it is left alone unless
    // one of them changed. was holds the state before the change, h the bytes just written.
    if ((h.msgattr ^ was.msgattr) & huds_attr::received || h.to != was.to) {
        std::vector<std::uint8_t> to;
        vbytes::ByteWriter tw(to);
        tw.pascal_text((h.msgattr & huds_attr::received) ? "* Received *" : h.to.c_str(),
                       kHudsToIdxSize - 1);
        vfile_write_at(w->files[HudsWideData::TOIDX], std::uint64_t{recno} * kHudsToIdxSize,
                       to.data(), to.size());
    }
    // Adds the record if its list does not name it yet; update_net_echo leaves a list that already
    // does as it is.
    if (h.msgattr & huds_attr::unsent_net) huds::update_net_echo(*w, "netmail", recno, false);
    if (h.msgattr & huds_attr::unsent_echo) huds::update_net_echo(*w, "echomail", recno, false);
    return HDR_UPDATED;
}

// ---- export lists ---------------------------------------------------------------

namespace huds {

// Reads the whole list of record numbers, adds recno or takes it out, and writes the list back.
// Adding a number that is already there and removing one that is not both leave the entries
// unchanged, so callers need not look first.
void update_net_echo(HudsWideData& w, std::string_view stem, std::uint32_t recno, bool remove) {
    vmo_track t(step_name(w, "UpdateNetEcho"));
    const std::size_t width = w.layout->wide ? 4 : 2;
    if (width == 2 && recno > 0xFFFF) return;  // a record the list cannot name
    const std::string name = prefix_path(w.export_dir, std::string(stem) + w.layout->ext);
    const int fd = open_retry(w, name, VO_RDWR | VO_CREAT);
    if (fd < 0) {
        log_printf(msgbase_cfg.log, "! The export list %s could not be opened.", name.c_str());
        return;
    }
    vfile f(fd);
    long long len = f.filelength();
    std::vector<std::uint8_t> raw(len > 0 ? static_cast<std::size_t>(len) : 0);
    raw.resize(vfile_read_at(f, 0, raw.data(), raw.size()));
    std::vector<std::uint32_t> list;
    // An incomplete entry at the end is not read. Entries have the low byte first: 2C 01 gives 44
    // + 256 = 300.
    for (std::size_t at = 0; at + width <= raw.size(); at += width) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t{raw[at + i]} << (8 * i);
        list.push_back(v);
    }
    const auto it = std::find(list.begin(), list.end(), recno);
    bool changed = false;
    if (remove) {
        if (it != list.end()) {
            // Takes out each copy, in case the file names the record more than once.
            list.erase(std::remove(list.begin(), list.end(), recno), list.end());
            changed = true;
        }
    } else if (it == list.end()) {
        list.push_back(recno);
        std::sort(list.begin(), list.end());
        changed = true;
    }
    // An empty list is kept as no file at all. This also clears away the file that VO_CREAT has
    // just made when there was nothing to remove, so the test must stand before the one for
    // changed.
    if (list.empty()) {
        f.close();
        force_delete(name);
        return;
    }
    if (!changed) return;
    std::vector<std::uint8_t> out;
    vbytes::ByteWriter bw(out);
    for (std::uint32_t v : list) {
        if (width == 4)
            bw.u32(v);
        else
            bw.u16(static_cast<std::uint16_t>(v));
    }
    // Shortened only after a good write. Taking 5 out of 3, 5, 9 writes 3, 9, and without the cut
    // the old last entry would remain and give 3, 9, 9.
    if (vfile_write_at(f, 0, out.data(), out.size())) f.chsize(static_cast<long long>(out.size()));
}

}  // namespace huds
