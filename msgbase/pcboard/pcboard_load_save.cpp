// PCBoard driver: the load and save engines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/pcboard/pcboard.h"

namespace {

// Clears as well as sets, so a stale attribute in a reused record does not survive a load.
void set_bit(std::uint32_t& w, std::uint32_t bit, bool on) {
    w = on ? w | bit : w & ~bit;
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

// The inverse of get_u32(), lowest byte first whatever the host's byte order; the two carry the
// reply time through driver_bytes.
void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The reply time from the stored yymmdd number and "hh:mm".
std::uint32_t reply_time_of(const pcb::msg_header& h) {
    // Zero means that no reply date is stored, and it stays zero in the result.
    if (h.reply_date == 0) return 0;
    // The digits are taken apart by division: 240315 gives 24, 3 and 15, which become "03-15-24",
    // the month-first order of the header's own date field.
    const int yy = static_cast<int>(h.reply_date / 10000 % 100);
    const int mm = static_cast<int>(h.reply_date / 100 % 100);
    const int dd = static_cast<int>(h.reply_date % 100);
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", mm, dd, yy);
    const std::string t(h.reply_time.data(), h.reply_time.size());
    // A time field without a colon is blank or unusable and counts as midnight, so the date is
    // still kept.
    return pcb::header_time(date, t.find(':') == std::string::npos ? "00:00" : t);
}

// Fills a fixed field that is padded with blanks and has no terminator. Longer text is cut to the
// field, and an empty string blanks it.
template <std::size_t N>
void set_chars(std::array<char, N>& f, const char* text) {
    f.fill(' ');
    std::memcpy(f.data(), text, std::min(N, std::strlen(text)));
}

}  // namespace

// Finds the record by arithmetic, not by search: with a lowest number of 100, message 103 is
// record 3. A deleted message is still found, with a negative offset, so callers must look at the
// sign and at zero themselves. On success, at holds the record's place for a later rewrite.
bool PcbArea::read_index(std::uint32_t msgno, pcb::index_record& rec, std::uint64_t& at) {
    if (!data_ || !data_->idx.isopen()) return false;
    const std::uint32_t low = data_->header.low;
    // A lowest number of zero means an empty base. The second test keeps the unsigned subtraction
    // below from wrapping.
    if (low == 0 || msgno < low) return false;
    at = std::uint64_t{msgno - low} * pcb::kIndexSize;
    std::uint8_t raw[pcb::kIndexSize];
    if (vfile_read_at(data_->idx, at, raw, sizeof raw) != sizeof raw || !rec.load(raw))
        return false;
    // The slot must carry the number that was asked for; otherwise the record belongs to something
    // else and is not used.
    return rec.msgno == msgno;
}

// Reads one block and decodes it. An offset inside the first block is turned down because the base
// header lies there. The caller's raw buffer is filled only on success.
bool PcbArea::read_header(std::uint64_t offset, pcb::msg_header& h, std::uint8_t* raw) {
    std::uint8_t buf[pcb::kBlock];
    if (!data_ || offset < pcb::kBlock ||
        vfile_read_at(data_->msg, offset, buf, sizeof buf) != sizeof buf || !h.load(buf))
        return false;
    if (raw) std::memcpy(raw, buf, sizeof buf);
    return true;
}

int PcbArea::load_hdr(MessageRecord& msg) {
    vmo_track t("PcbLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int PcbArea::load_msg(MessageRecord& msg) {
    vmo_track t("PcbLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

// Goes from index record to header to stored text. The text is read even for a header-only load,
// because its leading lines may hold the full names and subject that the 25-character header
// fields cut off. Returns 1 when the record is filled and 0 when there is nothing to load.
int PcbArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    pcb::index_record rec;
    std::uint64_t at = 0;
    // A number without a message is normal and returns quietly; an index record whose header
    // cannot be read is logged below.
    if (!read_index(msg.msgno, rec, at) || rec.offset == 0) return 0;
    const std::uint64_t hoff =
        rec.offset < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(rec.offset) : rec.offset;
    pcb::msg_header h;
    if (!read_header(hoff, h)) {
        log_printf(msgbase_cfg.log, "! The PCBoard msgbase %s has no header for message %lu.",
                   path(), static_cast<unsigned long>(msg.msgno));
        return 0;
    }
    // The position kept is that of the header; the text starts one block later.
    msg.txtpos = static_cast<std::uint32_t>(hoff);
    msg.driver_word = h.blocks;
    // The block count includes the header's own block: 5 blocks mean 4 of text, or 512 bytes. The
    // test for zero keeps the subtraction from wrapping.
    msg.txtlen = h.blocks ? (h.blocks - 1u) * pcb::kBlock : 0;
    msg.timesread = 1;
    // save_message() takes this status as its starting point when the record is stored as a new
    // message.
    msg.driver_bytes[pcb::field::status] = h.status;
    msg.driver_bytes[pcb::field::ext_flags] = h.ext_flags;
    // Thirteen bytes are cleared and at most twelve copied, so the password always ends in a zero
    // here.
    std::memset(msg.driver_bytes + pcb::field::password, 0, 13);
    std::memcpy(msg.driver_bytes + pcb::field::password, h.password.data(),
                std::min<std::size_t>(12, h.password.size()));
    put_u32(msg.driver_bytes + pcb::field::reply_time, reply_time_of(h));

    std::uint32_t* w = msg.attr.word;
    // The sixth character of the date doubles as the sent mark. In a local area the unsent bit is
    // left as the caller had it.
    if (!(cfg.type & area_type::local))
        set_bit(w[0], ftn_attr::w0::UNS,
                static_cast<std::uint8_t>(h.date[5]) != pcb::kSentSeparator);
    set_bit(w[0], ftn_attr::w0::PVT, pcb::status_private(h.status));
    set_bit(w[0], ftn_attr::w0::RCV, pcb::status_received(h.status));
    set_bit(w[1], ftn_attr::w1::DEL, h.active == pcb::kDeleted);
    msg.replyto = h.refno;
    msg.written = pcb::header_time(std::string_view(h.date.data(), h.date.size()),
                                   std::string_view(h.time.data(), h.time.size()));
    msg.arrived = 0;
    std::string from = h.from, to = h.to, subject = h.subject;

    // The stored text, bounded by the file and by the largest text loaded.
    const std::uint64_t len =
        data_->msg.filelength() > 0 ? static_cast<std::uint64_t>(data_->msg.filelength()) : 0;
    // The header's block count is not taken on trust. With a header at 1280 and a file of 2000
    // bytes, text starts at 1408, so a claimed 1024 bytes are cut to 592. The comparison comes
    // before the subtraction, which would wrap for a header at the end of the file.
    std::size_t want = std::min<std::size_t>(msg.txtlen, msgbase_cfg.max_msg_size);
    if (hoff + pcb::kBlock >= len)
        want = 0;
    else
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, len - hoff - pcb::kBlock));
    std::string stored(want, '\0');
    // A short read shrinks the string, so no filler zeros reach split_text().
    stored.resize(vfile_read_at(data_->msg, hoff + pcb::kBlock, stored.data(), want));
    PcbWideData* wide = pcb_wide_data();
    pcb::text_parts parts = pcb::split_text(stored, wide && wide->e3_line_ends);
    // The values from the text replace the header's shortened ones, and must do so before the
    // addresses are split off below.
    if (!parts.to.empty()) to = parts.to;
    if (!parts.from.empty()) from = parts.from;
    if (!parts.subject.empty()) subject = parts.subject;

    // Netmail names carry addresses in the form save_message() writes: "Name@D +C [O]" gives the
    // name, destination D, one flag and origin O. E-mail areas are left out, as the part after
    // their @ belongs to the name.
    if ((cfg.type & area_type::netmail) && !(cfg.type & area_type::email)) {
        const std::size_t fa = from.find('@');
        if (fa != std::string::npos) {
            msg.orig.reset_parse(std::string_view(from).substr(fa + 1));
            msg.orig_stored = msg.orig;
            from.resize(fa);
        }
        const std::size_t ta = to.find('@');
        if (ta != std::string::npos) {
            std::string rest = to.substr(ta + 1);
            to.resize(ta);
            const std::size_t blank = rest.find(' ');
            const std::string addr = rest.substr(0, blank);
            const std::string tail = blank == std::string::npos ? "" : rest.substr(blank);
            // The bound is written as i + 1 so that an empty tail does not wrap. Letters other
            // than C and D are ignored, in either case.
            for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
                if (tail[i] != '+') continue;
                const char c =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(tail[i + 1])));
                if (c == 'C') w[0] |= ftn_attr::w0::CRA;
                if (c == 'D') w[0] |= ftn_attr::w0::DIR;
            }
            // Runs after the sender's name was parsed, so an address in brackets wins over one
            // found there.
            const std::size_t lb = tail.find('['), rb = tail.find(']');
            if (lb != std::string::npos && rb != std::string::npos && rb > lb) {
                msg.orig.reset_parse(std::string_view(tail).substr(lb + 1, rb - lb - 1));
                msg.orig_stored = msg.orig;
            }
            msg.dest.reset_parse(addr);
            msg.dest_stored = msg.dest;
        }
    }
    CopyField(msg.from, from);
    CopyField(msg.to, to);
    CopyField(msg.subject, subject);
    if (mode & MSGIO_TEXT) {
        char* text = SetMsgText(msg, parts.body.size() + 256);
        std::memcpy(text, parts.body.data(), parts.body.size());
    }
    return 1;
}

// SAVE_COPY is masked out of the caller's mode before the shared engine sees it.
void PcbArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("PcbSaveHdr");
    save_message(msg, (save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER);
}

void PcbArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("PcbSaveMsg");
    save_message(msg, (save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER | MSGIO_TEXT);
}

// Deletion is a header update: the header is marked deleted and the index offset negated, while
// the text stays where it is.
void PcbArea::del_msg(MessageRecord& msg) {
    vmo_track t("PcbDelMsg");
    save_message(msg, MSGIO_DELETE | MSGIO_HEADER);
}

// Every refusal ends here, so last_save_ok_, the log and the status hook stay in step. The save
// methods return nothing; last_save_ok_ is how the area remembers the failure.
void PcbArea::save_refused(const char* what) {
    last_save_ok_ = false;
    log_printf(msgbase_cfg.log, "! %s", what);
    vhooks::call_driver_status(what);
}

// Stores a message in one of two ways. With text, it is appended under a new number, and an
// existing one then has its old copy marked deleted. Without text, the header and index record are
// rewritten in place under the same number. All checks come before the first write, and the base
// is held locked from the re-read of the old header to the end.
void PcbArea::save_message(MessageRecord& msg, std::uint32_t mode) {
    last_save_ok_ = true;
    const bool is_new = mode & MSGIO_NEW;
    const bool with_text = (mode & MSGIO_TEXT) != 0;
    const bool del = (mode & MSGIO_DELETE) != 0;
    char what[400];
    // A new message that was refused gets number 0, so the caller does not go on with a number
    // that was never stored.
    auto refuse = [&](const char* why) {
        std::snprintf(what, sizeof what, "The message was not stored in %s: %s.", echo_id(), why);
        save_refused(what);
        if (is_new) msg.msgno = 0;
    };
    if (!data_ || !data_->usable || !data_->msg.isopen()) return refuse("the area is not open");
    if (data_->read_only) return refuse("the msgbase is read-only");
    if (is_new && !with_text) return refuse("a new message needs its text");

    PcbWideData* wide = pcb_wide_data();
    const bool e3 = wide && wide->e3_line_ends;
    // The added header lines and the body must use the same line end, the one load_message()
    // passes to split_text() for this setup.
    const char line_end = e3 ? pcb::kLineEndE3 : '\r';
    const bool netmail = cfg.type & area_type::netmail;
    const std::uint32_t* w = msg.attr.word;

    // The stored form of the text, checked before anything is written.
    std::string stored;
    std::uint8_t ext_flags = 0;
    if (with_text) {
        std::string to = msg.to;
        // The address goes first, then the flags, then the origin in brackets; load_message()
        // takes them apart by these same marks.
        if (netmail) {
            to += "@" + msg.dest.make_string({}, 2);
            if (w[0] & ftn_attr::w0::CRA) to += " +C";
            if (w[0] & ftn_attr::w0::DIR) to += " +D";
            to += " [" + msg.orig.make_string() + "]";
        }
        const std::string from = msg.from;
        const std::string subject = msg.subject;
        // The header field holds 25 characters. Netmail gets the extra line at any length, because
        // the addresses are stored only there. A text of 70 characters becomes a TO line of 60 and
        // a TO2 line of 10.
        if (to.size() > 25 || netmail) {
            ext_flags |= pcb::kExtTo;
            stored += pcb::ext_header("TO", to.substr(0, 60), line_end);
            if (to.size() > 60) stored += pcb::ext_header("TO2", to.substr(60, 60), line_end);
        }
        if (from.size() > 25 || netmail) {
            ext_flags |= pcb::kExtFrom;
            stored += pcb::ext_header("FROM", from.substr(0, 60), line_end);
            if (from.size() > 60) stored += pcb::ext_header("FROM2", from.substr(60, 60), line_end);
        }
        if (subject.size() > 25) {
            ext_flags |= pcb::kExtSubject;
            stored += pcb::ext_header("SUBJECT", subject.substr(0, 60), line_end);
        }
        std::string body = msg.text ? msg.text : "";
        if (e3) std::replace(body.begin(), body.end(), '\r', pcb::kLineEndE3);
        stored += body;
        // The added lines count towards the limit. 32,512 bytes are 254 blocks, and with the
        // header block 255, the most that the one-byte block count can hold.
        if (stored.size() > pcb::kMaxText)
            return refuse("the text is longer than 32,512 bytes, more than a message holds");
    }

    // A caller may already hold the lock, and lock() does not count nested calls, so only a lock
    // taken here is given back here.
    const bool took = !data_->locked;
    if (took) lock();
    // The destructor covers every return below, refusals included. It runs unlock(), which also
    // writes the counters changed further down to the file.
    struct Release {
        PcbArea* a;
        bool took;
        ~Release() {
            if (took) a->unlock();
        }
    } release{this, took};
    PcbAreaData& d = *data_;
    // Tested after lock(), because that call reads the base header again and judges it anew.
    if (!d.damage.empty()) return refuse("the msgbase did not read right");

    // An existing message is re-read under the lock: its stored header is the ground.
    pcb::msg_header old;
    pcb::index_record old_rec;
    std::uint64_t old_at = 0, old_off = 0;
    if (!is_new) {
        // Another program may have removed the message since the caller loaded it.
        if (!read_index(msg.msgno, old_rec, old_at) || old_rec.offset == 0)
            return refuse("the message is no longer there");
        old_off = old_rec.offset < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(old_rec.offset)
                                     : static_cast<std::uint64_t>(old_rec.offset);
        if (!read_header(old_off, old)) return refuse("its header cannot be read");
    }

    std::uint32_t number = msg.msgno;
    std::uint64_t offset = old_off;
    std::uint8_t blocks = old.blocks;
    if (with_text) {
        // Keeps the next number at 0xFFFFFF or below.
        if (d.header.high >= 0xFFFFFFu) return refuse("no message number is left");
        const long long end = d.msg.filelength();
        // New text goes to the end of the file, but never before the second block: in an empty
        // file the first block is kept for the base header.
        offset =
            std::max<std::uint64_t>(end > 0 ? static_cast<std::uint64_t>(end) : 0, pcb::kBlock);
        // Rounds up to whole blocks: 300 bytes become 384, which is 3 blocks, and 4 with the
        // header. The limit below keeps offsets within a signed 32-bit number, as the index needs
        // the sign for deletion.
        const std::size_t padded = (stored.size() + pcb::kBlock - 1) / pcb::kBlock * pcb::kBlock;
        if (offset + pcb::kBlock + padded > 0x7FFFFFFFull)
            return refuse("the message file is full");
        blocks = static_cast<std::uint8_t>(padded / pcb::kBlock + 1);
        stored.append(padded - stored.size(), ' ');
        if (d.header.low == 0) d.header.low = 1;
        // Changed text also gets a new number, since the copy is appended and the index must stay
        // ascending.
        number = d.header.high + 1;
    }

    // Both the index and the header must call the message live; the active counter is adjusted
    // from this.
    const bool was_active = !is_new && old_rec.offset > 0 && old.active != pcb::kDeleted;
    // The deleted attribute counts only in a header update. A message stored with text comes out
    // active even if its record carries that attribute.
    const bool now_deleted = del || (!with_text && (w[1] & ftn_attr::w1::DEL));
    const bool header_update = !is_new && !with_text;
    pcb::msg_header h = old;  // reserved bytes of an existing message stay
    if (is_new) h = pcb::msg_header{};
    const bool received = w[0] & ftn_attr::w0::RCV;
    // A stored message starts from the status on disk, not from the record, which may be older.
    const std::uint8_t prior = is_new ? msg.driver_bytes[pcb::field::status] : old.status;
    h.status = pcb::status_to_store(prior, received, w[0] & ftn_attr::w0::PVT);
    h.msgno = number;
    h.refno = msg.replyto;
    h.blocks = blocks;
    h.active = now_deleted ? pcb::kDeleted : pcb::kActive;
    if (!header_update)
        h.echoed = (cfg.type & (area_type::netmail | area_type::echomail)) &&
                           !(cfg.type & (area_type::email | area_type::news))
                       ? 'E'
                       : ' ';
    if (!header_update) {
        // The remainders hold each part to two digits, so the text is exactly the 8 and 5
        // characters copied. 5 March 2024, unsent, gives "03-05-24".
        const std::tm tm = time_to_tm(msg.written);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d-%02d%c%02d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100,
                      (w[0] & ftn_attr::w0::UNS) ? '-' : static_cast<char>(pcb::kSentSeparator),
                      tm.tm_year % 100);
        std::memcpy(h.date.data(), buf, 8);
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100);
        std::memcpy(h.time.data(), buf, 5);
    } else {
        // The sent mark follows the record even when the time stays.
        h.date[5] = (w[0] & ftn_attr::w0::UNS) ? '-' : static_cast<char>(pcb::kSentSeparator);
    }
    const std::uint32_t reply_time = get_u32(msg.driver_bytes + pcb::field::reply_time);
    // The reply fields follow the links: without a reply they are blanked, even if a reply time is
    // still in the record. A reply with no known time gets 'R', date 0 and a blank time.
    if (msg.replies[0]) {
        h.has_reply = 'R';
        h.reply_date = 0;
        set_chars(h.reply_time, "");
        if (reply_time) {
            const std::tm tm = time_to_tm(reply_time);
            // The opposite of reply_time_of(): 15 March 2024 becomes 240000 + 300 + 15 = 240315.
            h.reply_date = static_cast<std::uint32_t>((tm.tm_year % 100) * 10000 +
                                                      (tm.tm_mon + 1) * 100 + tm.tm_mday);
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100);
            set_chars(h.reply_time, buf);
        }
    } else {
        h.has_reply = ' ';
        h.reply_date = 0;
        set_chars(h.reply_time, "");
    }
    // A header update (received mark, attributes, links) keeps the names,
    // subject, password and date as stored: the loader changed them on the way in.
    if (!header_update) {
        h.to = std::string(msg.to).substr(0, 25);
        h.from = std::string(msg.from).substr(0, 25);
        h.subject = std::string(msg.subject).substr(0, 25);
        const char* pw = reinterpret_cast<const char*>(msg.driver_bytes + pcb::field::password);
        // The record's field need not be terminated within its 12 bytes, hence the bounded length.
        h.password.assign(pw, strnlen(pw, 12));
    }
    // In a header update the flags stay as stored, because the text they describe is not touched.
    if (with_text) h.ext_flags = ext_flags;

    pcb::index_record rec;
    rec.offset = static_cast<std::int32_t>(offset);
    if (now_deleted) rec.offset = -rec.offset;
    rec.msgno = number;
    // Taken from the old index record in a header update, since the names in msg may be the long
    // ones or have lost their addresses.
    rec.to = header_update ? old_rec.to : h.to;
    rec.from = header_update ? old_rec.from : h.from;
    rec.status = h.status;
    rec.date = header_update ? old_rec.date : pcb::index_day(msg.written);

    // Text first, then the header, then the index record that makes it visible.
    const auto hb = h.bytes();
    const auto rb = rec.bytes();
    const std::uint64_t rec_at = std::uint64_t{number - d.header.low} * pcb::kIndexSize;
    // The chain stops at the first failure, so a failed text write leaves header and index alone,
    // and the counters below do not move.
    if ((with_text && !vfile_write_at(d.msg, offset + pcb::kBlock, stored.data(), stored.size())) ||
        !vfile_write_at(d.msg, offset, hb.data(), hb.size()) ||
        !vfile_write_at(d.idx, rec_at, rb.data(), rb.size()))
        return refuse("the msgbase could not be written");

    // These counters change in memory only. They reach the file when the lock is released, here or
    // by the caller that holds it.
    if (with_text) {
        d.header.high = number;
        ++d.header.active;
        if (msgno_list) msgno_list->append(number);
    }
    // A header update moves the counter only when the message changes sides: live to deleted takes
    // one off, deleted to live adds one. Saving the same state twice changes nothing.
    if (!with_text && was_active && now_deleted && d.header.active) --d.header.active;
    if (!with_text && !was_active && !now_deleted && !is_new) ++d.header.active;

    if (!is_new && with_text) {
        // The old copy is marked deleted where it lies; its own number and
        // blocks stay.
        const std::uint8_t gone = pcb::kDeleted;
        // Byte 120 of the header is its active mark; one byte is written so that the rest of the
        // old header stays as it was.
        vfile_write_at(d.msg, old_off + 120, &gone, 1);
        if (old_rec.offset > 0) {
            pcb::index_record dead = old_rec;
            dead.offset = -old_rec.offset;
            const auto db = dead.bytes();
            vfile_write_at(d.idx, old_at, db.data(), db.size());
        }
        // Offsets the increment made for the new copy, so a changed live message counts once.
        if (was_active && d.header.active) --d.header.active;
    }

    // The addressee's mail-waiting mark.
    PcbWideData* wd = wide;
    // An unread message sets the mark and an existing one now received clears it. A new message
    // that is already received leaves it alone, as other mail may be waiting.
    if (wd && wd->user_files_open && !wd->users_read_only && !now_deleted) {
        if (!received)
            wd->user->set_mail_waiting(msg.to, cfg.board, true);
        else if (!is_new)
            wd->user->set_mail_waiting(msg.to, cfg.board, false);
    }

    // The record describes the message as it is stored now, under the number
    // it has now: that is the one the export lists must get.
    msg.msgno = number;
    // Position, block count and length follow the loader's conventions: the header's offset, and
    // the text length with its padding, 384 for the 300 bytes above.
    msg.txtpos = static_cast<std::uint32_t>(offset);
    msg.driver_word = blocks;
    msg.driver_bytes[pcb::field::status] = h.status;
    msg.driver_bytes[pcb::field::ext_flags] = h.ext_flags;
    if (with_text) msg.txtlen = static_cast<std::uint32_t>(stored.size());
}
