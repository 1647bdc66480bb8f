// WildCat! driver: the load and save engines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/wildcat/wildcat.h"

// Loads and saves single messages, found by number through the index held in memory. The public
// calls only choose mode bits for load_message or save_message; a deletion is a save too. A save
// holds the lock, starts from the stored header unless the message is new, and writes header and
// text before any index entry that leads to them. A text that has outgrown its place goes to the
// end of the file. A refused save clears last_save_ok_, which the next one sets again.
bool WCatArea::read_header(std::uint32_t offset, wcat::msg_header& h) {
    if (!data_ || !data_->dat.isopen()) return false;
    std::uint8_t buf[wcat::kHeaderSize] = {};
    vfile& f = data_->dat;
    if (f.lseek(offset, SEEK_SET) < 0) return false;
    std::size_t got = 0;
    // One read may bring fewer bytes than asked for; only a whole header counts.
    while (got < sizeof buf) {
        const long r = f.read(buf + got, sizeof buf - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got == sizeof buf && h.load(buf);
}

int WCatArea::load_hdr(MessageRecord& msg) {
    vmo_track t("WCatLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int WCatArea::load_msg(MessageRecord& msg) {
    vmo_track t("WCatLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

int WCatArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    const long at = entry_of(msg.msgno);
    if (at < 0) return 0;
    const std::uint32_t offset = data_->index[static_cast<std::size_t>(at)].offset;
    wcat::msg_header h;
    if (!read_header(offset, h)) return 0;
    wcat::header_to_record(h, msg);
    msg.txtpos = offset;
    msg.txtlen = h.msg_bytes;
    if (!(mode & MSGIO_TEXT)) return 1;

    std::size_t len = h.msg_bytes;
    if (len + 256 > msgbase_cfg.max_msg_size) len = msgbase_cfg.max_msg_size;
    // Never more than the file holds behind the header.
    const long long dat_len = data_->dat.filelength();
    // Widened before adding, as an offset near 4 GB would wrap in 32 bits. With a file of 1,000
    // bytes and a header at 600, the text starts at 948 and at most 52 bytes are read.
    const std::uint64_t start = std::uint64_t{offset} + wcat::kHeaderSize;
    const std::uint64_t there = dat_len > 0 && static_cast<std::uint64_t>(dat_len) > start
                                    ? static_cast<std::uint64_t>(dat_len) - start
                                    : 0;
    len = static_cast<std::size_t>(std::min<std::uint64_t>(len, there));
    char* text = SetMsgText(msg, len + 256);
    const std::size_t got = len ? vfile_read_at(data_->dat, start, text, len) : 0;
    // Control lines are stored behind NUL bytes.
    for (std::size_t i = 0; i < got; ++i)
        if (text[i] == 0) text[i] = 0x01;
    return 1;
}

void WCatArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("WCatSaveHdr");
    save_message(msg, (save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER);
}

void WCatArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("WCatSaveMsg");
    save_message(msg, (save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER | MSGIO_TEXT);
}

// Only marks the message: bit 9 of the flags is set and the header written back in place. The
// text, the index entry and the count stay.
void WCatArea::del_msg(MessageRecord& msg) {
    vmo_track t("WCatDelMsg");
    save_message(msg, MSGIO_DELETE | MSGIO_HEADER);
}

void WCatArea::save_refused(const char* what) {
    last_save_ok_ = false;
    log_printf(msgbase_cfg.log, "! %s", what);
    vhooks::call_driver_status(what);
}

void WCatArea::save_message(MessageRecord& msg, std::uint32_t mode) {
    last_save_ok_ = true;
    const bool is_new = mode & MSGIO_NEW;
    const bool with_text = mode & MSGIO_TEXT;
    char what[400];
    // A new message has its number before anything is written, so a later refusal must take it
    // back.
    auto refuse = [&](const char* why) {
        std::snprintf(what, sizeof what, "The message was not stored in %s: %s.", echo_id(), why);
        save_refused(what);
        if (is_new) msg.msgno = 0;
    };
    if (!data_ || !data_->usable) return refuse("the area is not open");
    if (data_->read_only) return refuse("the msgbase is read-only");
    const std::size_t text_len = with_text && msg.text ? std::strlen(msg.text) : 0;
    // 65,535 bytes still pass; 65,536 would become a length of 0 in the 16-bit msg_bytes.
    if (text_len > wcat::kMaxText) return refuse("the text is longer than 65,535 bytes");

    const bool took = !data_->locked;
    if (took) lock();
    // Gives the lock back on every way out, refusals included, but only if it was taken here; a
    // caller that already held it keeps it.
    struct Release {
        WCatArea* a;
        bool took;
        ~Release() {
            if (took) a->unlock();
        }
    } release{this, took};
    WCatAreaData& d = *data_;
    if (!d.damage.empty()) return refuse("the msgbase did not read right");

    wcat::msg_header h;
    long at = -1;
    std::uint32_t old_offset = 0;
    if (is_new) {
        // The highest number given out is 65,534. This keeps both 16-bit counters from wrapping
        // when they are raised below.
        if (d.header.next == 0 || d.header.next == 0xFFFF || d.header.count == 0xFFFF)
            return refuse("no message number is left");
        msg.msgno = d.header.next;
    } else {
        at = entry_of(msg.msgno);
        if (at < 0) return refuse("the message is no longer there");
        old_offset = d.index[static_cast<std::size_t>(at)].offset;
        // The stored header is the ground: only the record's own fields change.
        if (!read_header(old_offset, h)) return refuse("its header cannot be read");
    }
    wcat::record_to_header(msg, h);
    if (is_new) wcat::extras_to_header(msg, h);
    // Every message this program adds is marked as such.
    if (is_new) h.mflags |= 1u << 1;
    if (mode & MSGIO_DELETE) h.mflags |= 1u << 9;
    if (is_new && h.network.empty() && (cfg.type & (area_type::netmail | area_type::echomail)))
        h.network = "FTSC";

    std::vector<std::uint8_t> body;
    if (with_text) {
        body.assign(msg.text ? msg.text : "", (msg.text ? msg.text : "") + text_len);
        // Reverses what load_message does to NUL bytes, in a copy, so the record's text stays as
        // it is.
        std::replace(body.begin(), body.end(), std::uint8_t{0x01}, std::uint8_t{0});
    }
    std::uint32_t offset = old_offset;
    // Must be decided before msg_bytes takes the new length, or no text would ever count as
    // longer. With 500 in msg_bytes, a text of 480 is written over the old one and one of 501
    // moves.
    const bool moves = is_new || (with_text && text_len > h.msg_bytes);
    if (with_text) h.msg_bytes = static_cast<std::uint16_t>(text_len);
    if (moves) {
        const long long end = d.dat.filelength();
        if (end < 0 ||
            static_cast<unsigned long long>(end) + wcat::kHeaderSize + text_len > 0xFFFFFFFFull)
            return refuse("the message file is full");
        offset = static_cast<std::uint32_t>(end);
    }

    const auto hb = h.bytes();
    // If this fails for a new or moving message, the index has not been touched and does not lead
    // to the unfinished copy.
    if (!vfile_write_at(d.dat, offset, hb.data(), hb.size()) ||
        (with_text && !vfile_write_at(d.dat, offset + wcat::kHeaderSize, body.data(), body.size())))
        return refuse("the message file could not be written");
    if (moves && !is_new) {
        // The old copy stays behind, marked as moved.
        std::uint8_t magic[4] = {0x1B, 0x1A, 0x1A, 0x01};
        vfile_write_at(d.dat, old_offset, magic, sizeof magic);
    }
    if (moves) {
        // A new entry goes behind the last one: with three entries held, it is written at byte 6 +
        // 3 x 6 = 24.
        const std::size_t i = is_new ? d.index.size() : static_cast<std::size_t>(at);
        const wcat::index_entry e{static_cast<std::uint16_t>(msg.msgno), offset};
        const auto eb = wcat::entry_bytes(e);
        if (!vfile_write_at(d.ix, wcat::kIndexHeaderSize + i * wcat::kEntrySize, eb.data(),
                            eb.size()))
            return refuse("the index could not be written");
        if (is_new)
            d.index.push_back(e);
        else
            d.index[i] = e;
    }
    if (is_new) {
        ++d.header.count;
        ++d.header.next;
        const auto ib = wcat::index_header_bytes(d.header);
        vfile_write_at(d.ix, 0, ib.data(), ib.size());
        if (msgno_list) msgno_list->append(msg.msgno);
    }
    msg.txtpos = offset;
    if (with_text) msg.txtlen = static_cast<std::uint32_t>(text_len);
}
