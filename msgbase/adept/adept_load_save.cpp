// AdeptXBBS driver: the load and save engines, the record locks, the
// personal-mail files and the times-read update.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/log.h"
#include "msgbase/adept/adept.h"

// Gives callers no result to check: when the retries are used up, the files are closed and the
// error goes to msgbase_fatal. With locking switched off nothing is locked and the call simply
// returns.
void XbbsArea::lock_range(vfile& f, const char* ext, std::uint64_t offset, std::uint64_t length) {
    if (!msgbase_cfg.locking) return;
    // The error is kept in a variable, so closing the files cannot replace it before it is
    // reported.
    const int err = msgbase_lock_retry(f.handle(), offset, length, path());
    if (!err) return;
    const std::string name = file_name(ext);
    raw_close();
    msgbase_fatal(14, __FILE__, __LINE__, "An AdeptXBBS msgbase file could not be locked.",
                  {name + "."}, err);
}

namespace {
// Tests the same setting as lock_range and must get the same offset and length, since a byte-range
// lock is released by its range.
void unlock_range(vfile& f, std::uint64_t offset, std::uint64_t length) {
    if (msgbase_cfg.locking) pfile::unlock_range(f.handle(), offset, length);
}
}  // namespace

void XbbsArea::write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf,
                        std::size_t n) {
    int err = 0;
    if (vfile_write_at(f, offset, buf, n, &err)) return;
    const std::string name = file_name(ext);
    raw_close();
    msgbase_fatal(6, __FILE__, __LINE__, "An AdeptXBBS msgbase file could not be written.",
                  {name + "."}, err);
}

// Message n starts at (n - 1) * 295, so message 3 is at 590; the product is formed in 64 bits. raw
// is cleared first, and a record that cannot be read in full counts as a failure.
bool XbbsArea::read_header(std::uint32_t msgno, xbbs::header_bytes& raw) {
    raw.fill(0);
    if (!data_ || msgno == 0) return false;
    return vfile_read_at(data_->data, std::uint64_t{msgno - 1} * xbbs::kHeaderSize, raw.data(),
                         raw.size()) == raw.size();
}

// Returns 1 when the header was loaded, even if the text is missing or cut short, and 0 for a
// number outside 1 to count or an unreadable header.
int XbbsArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    if (!data_ || msg.msgno == 0 || msg.msgno > data_->count) return 0;
    xbbs::header_bytes raw;
    if (!read_header(msg.msgno, raw)) return 0;
    const xbbs::msg_header h = xbbs::msg_header::decode(raw);
    xbbs::header_to_record(h, msg, cfg.type);
    if (!(mode & MSGIO_TEXT)) return 1;

    const std::uint64_t size = length_of(data_->text);
    // A start behind the end of the file gives 0 instead of a wrapped difference. With start 1000,
    // length 500 and a file of 1200 bytes, avail is 200 and that much is loaded.
    const std::uint64_t avail = h.start < size ? size - h.start : 0;
    if (h.length > avail && !data_->reported_text) {
        data_->reported_text = true;
        log_printf(msgbase_cfg.log,
                   "! The text of message %u lies outside %s; what is there is shown.",
                   static_cast<unsigned>(msg.msgno), file_name(".Text").c_str());
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>({h.length, avail, msgbase_cfg.max_msg_size}));
    char* text = SetMsgText(msg, n + 1);
    // A failed or short read blanks the whole text, so no uninitialised bytes of the buffer are
    // shown.
    if (n && vfile_read_at(data_->text, h.start, text, n) != n) std::memset(text, 0, n);
    text[n] = 0;
    return 1;
}

int XbbsArea::load_hdr(MessageRecord& msg) {
    vmo_track t("XbbsLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int XbbsArea::load_msg(MessageRecord& msg) {
    vmo_track t("XbbsLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

void XbbsArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("XbbsSaveHdr");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER, msg);
}

void XbbsArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("XbbsSaveMsg");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER | MSGIO_TEXT, msg);
}

// The record stays in the files and numbering does not change; save_message sets the lowest bit of
// xflags.
void XbbsArea::del_msg(MessageRecord& msg) {
    vmo_track t("XbbsDelMsg");
    save_message(MSGIO_DELETE | MSGIO_HEADER, msg);
}

bool XbbsArea::writable(std::uint32_t msgno) {
    if (!data_->read_only && !data_->damaged) return true;
    // A read-only area is reported once, a damaged one at each refused save.
    if (!data_->reported_write || data_->damaged)
        log_printf(msgbase_cfg.log, "! Message %lu was not saved into the AdeptXBBS area %s.",
                   static_cast<unsigned long>(msgno), path());
    data_->reported_write = true;
    return false;
}

// The caller must hold the header's lock and have checked that the end position fits in 32 bits.
// Locks at least 0xA0000 (655,360) bytes from the start of the text, even for a short message.
std::uint32_t XbbsArea::write_text(std::string_view bytes, bool append, std::uint32_t start) {
    XbbsAreaData& d = *data_;
    const std::uint64_t span = std::max<std::uint64_t>(xbbs::kTextLock, bytes.size());
    std::uint64_t at = append ? length_of(d.text) : start;
    for (;;) {
        lock_range(d.text, ".Text", at, span);
        // Another writer may have appended while the range was refused.
        if (!append || length_of(d.text) == at) break;
        unlock_range(d.text, at, span);
        at = length_of(d.text);
    }
    write_at(d.text, ".Text", at, bytes.data(), bytes.size());
    unlock_range(d.text, at, span);
    return static_cast<std::uint32_t>(at);
}

// Holds the header's lock throughout and writes text, header and index in that order. The header
// can then carry the text's final place, and the index is built from the finished header. Early
// returns after the lock is taken must release it.
void XbbsArea::save_message(std::uint32_t mode, MessageRecord& msg) {
    if (!data_) return;
    XbbsAreaData& d = *data_;
    const bool is_new = mode & MSGIO_NEW;
    const bool is_delete = mode & MSGIO_DELETE;
    const bool with_text = (mode & MSGIO_TEXT) || is_new;
    if (!writable(msg.msgno)) return;

    std::uint32_t msgno = msg.msgno;
    xbbs::header_bytes raw{};
    std::uint64_t header_at = 0;
    if (is_new) {
        // The number is taken under a lock of the new header's place, from the
        // index as it stands then: two writers never get the same number.
        for (;;) {
            // An index of 220 bytes holds 10 records, so the new header goes to 2950 and the
            // message becomes number 11.
            const std::uint64_t n = length_of(d.index) / xbbs::kIndexSize;
            header_at = n * xbbs::kHeaderSize;
            lock_range(d.data, ".Data", header_at, xbbs::kHeaderSize);
            // A writer keeps its header lock until its index record is written. If we had to wait
            // for that lock, the index has grown by now and the next place must be tried.
            if (length_of(d.index) / xbbs::kIndexSize == n) {
                msgno = static_cast<std::uint32_t>(n + 1);
                break;
            }
            unlock_range(d.data, header_at, xbbs::kHeaderSize);
        }
        // Others may have added messages since our last look. count and index_records must be up
        // to date before one more is appended, or the new record would land at the wrong element.
        if (msgno - 1 != d.count) refresh();
        if (d.damaged || msgno > 0xFFFFFFFEu || msgno - 1 != d.count) {
            unlock_range(d.data, header_at, xbbs::kHeaderSize);
            // Called for its log line on a damaged area; the result does not matter here.
            writable(msgno);
            return;
        }
    } else {
        if (msgno == 0 || msgno > d.count) {
            log_printf(msgbase_cfg.log, "! Message %lu is not in the AdeptXBBS area %s.",
                       static_cast<unsigned long>(msgno), path());
            return;
        }
        header_at = std::uint64_t{msgno - 1} * xbbs::kHeaderSize;
        lock_range(d.data, ".Data", header_at, xbbs::kHeaderSize);
        // Read under the lock, so the changes are merged into the header as it stands in the file
        // now, not as it was when the message was loaded.
        if (!read_header(msgno, raw)) {
            unlock_range(d.data, header_at, xbbs::kHeaderSize);
            log_printf(msgbase_cfg.log, "! Message %lu is not in the AdeptXBBS area %s.",
                       static_cast<unsigned long>(msgno), path());
            return;
        }
    }

    // For a new message raw is all zeros, so decoding starts from an empty header.
    xbbs::msg_header h = xbbs::msg_header::decode(raw);
    // Kept to find changed names, to know the old text's place, and to undo the merge for a
    // delete.
    const xbbs::msg_header stored = h;
    if (is_new)
        xbbs::new_header(msg, cfg.type, h);
    else
        xbbs::merge_header(msg, cfg.type, h);
    // A delete sets its mark and nothing else.
    if (is_delete) {
        h = stored;
        h.xflags |= 1u;
    }
    h.msgnum = msgno;

    if (with_text && !is_delete) {
        std::string bytes(msg.text ? msg.text : "");
        // The closing zero counts in the stored length: "abc" is stored with length 4.
        bytes.push_back('\0');
        const std::uint64_t end = length_of(d.text);
        // A text is overwritten in place if it fits the old one and that lies wholly inside the
        // file. With 500 bytes stored, 400 go in place and 600 go to the end. After the 400 the
        // header says 400, so a later 450 is appended.
        const bool append = is_new || bytes.size() > stored.length ||
                            std::uint64_t{stored.start} + stored.length > end;
        // The header keeps start and length in 32 bits, so the text must end within that range.
        // Nothing has been written yet when this gives up.
        if ((append ? end : stored.start) + bytes.size() > 0xFFFFFFFFu) {
            unlock_range(d.data, header_at, xbbs::kHeaderSize);
            log_printf(msgbase_cfg.log, "! The AdeptXBBS text file %s is full.",
                       file_name(".Text").c_str());
            return;
        }
        h.start = write_text(bytes, append, stored.start);
        h.length = static_cast<std::uint32_t>(bytes.size());
        msg.txtpos = h.start;
        msg.txtlen = h.length;
    }
    h.encode(raw);
    write_at(d.data, ".Data", header_at, raw.data(), raw.size());

    // The index follows the header's names; MSGID and REPLY come with the text.
    if (is_new || with_text || h.to != stored.to || h.from != stored.from ||
        h.subj != stored.subj) {
        xbbs::index_record r = xbbs::make_index(h, msg.msgid, msg.reply);
        // A save of the header alone cannot count on MSGID and REPLY being in msg, so their four
        // values are carried over from the record in memory.
        if (!is_new && !with_text) {
            const xbbs::index_record& old = d.index_records[msgno - 1];
            r.msgid_crc = old.msgid_crc, r.msgid_serial = old.msgid_serial;
            r.reply_crc = old.reply_crc, r.reply_serial = old.reply_serial;
        }
        const std::uint64_t at = std::uint64_t{msgno - 1} * xbbs::kIndexSize;
        const auto b = r.bytes();
        lock_range(d.index, ".Index", at, b.size());
        write_at(d.index, ".Index", at, b.data(), b.size());
        unlock_range(d.index, at, b.size());
        if (is_new)
            d.index_records.push_back(r);
        else
            d.index_records[msgno - 1] = r;
    }
    // Released after the index is written; a writer waiting for this place then sees the new
    // record and moves on to the next number.
    unlock_range(d.data, header_at, xbbs::kHeaderSize);
    if (is_new) {
        d.count = msgno;
        msg.msgno = msgno;
        if (msgno_list) msgno_list->append(msgno);
    }

    if (is_delete) return;
    // Unreceived mail is entered for its addressee or its entry renewed. Once received, an
    // existing message loses its entry, and a new one that arrives already received gets none.
    const bool received = msg.attr.word[0] & ftn_attr::w0::RCV;
    if (!received)
        update_personal(msg, h, true);
    else if (mode & MSGIO_EXISTING)
        update_personal(msg, h, false);
}

// Rewrites the addressee's file as a whole: read all records, change one, write them back. Without
// package data, or when the addressee is not found in "Users", nothing is done.
void XbbsArea::update_personal(const MessageRecord& msg, const xbbs::msg_header& h, bool add) {
    const XbbsWideData* w = xbbs_wide_data();
    if (!w) return;
    {
        // The block closes the user file before the personal-mail file is opened.
        XbbsUser user;
        vfile uf(w->base_path + "Users", VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        if (!uf.isopen()) return;
        user.set_file(&uf);
        if (!user.find(h.to)) return;
    }
    // The to name becomes a file name: it must not lead out of the directory.
    if (!xbbs::safe_file_name(h.to)) {
        log_printf(msgbase_cfg.log,
                   "! No personal mail was kept for \"%s\": the name cannot name a file.",
                   h.to.c_str());
        return;
    }
    const std::string name = w->base_path + "Personal_Mail/" + h.to;
    // Opened for update with writing denied to others, so that no second writer comes between the
    // reading and the rewriting. A missing file is created.
    auto r = msgbase_open_retry(name, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYWR);
    if (r.fd < 0) {
        // Running out of retries is treated as fatal, like a failed lock; other errors cost only
        // this entry and are logged.
        if (r.gave_up) {
            raw_close();
            msgbase_fatal(1, __FILE__, __LINE__, "An AdeptXBBS msgbase file could not be opened.",
                          {name + "."}, r.error ? r.error : EACCES);
        }
        log_printf(msgbase_cfg.log, "! The personal-mail file %s cannot be written: %s.",
                   name.c_str(), std::strerror(r.error));
        return;
    }
    vfile f(r.fd);
    const long long len = f.filelength();
    // Counts whole records: a file of 400 bytes gives 2, and the odd 84 bytes are not read.
    const std::size_t k = len > 0 ? static_cast<std::size_t>(len) / xbbs::kPersonalSize : 0;
    std::vector<std::uint8_t> all(k * xbbs::kPersonalSize);
    if (!all.empty() && vfile_read_at(f, 0, all.data(), all.size()) != all.size()) return;
    std::vector<xbbs::personal_record> recs;
    recs.reserve(k + 1);
    for (std::size_t i = 0; i < k; ++i)
        recs.push_back(
            xbbs::personal_record::decode(std::span(all).subspan(i * xbbs::kPersonalSize)));
    // Board and message number together identify an entry, so saving a message again replaces its
    // entry instead of adding a second.
    const auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& p) {
        return p.board == cfg.board && p.msgno == msg.msgno;
    });
    if (add) {
        xbbs::personal_record p{cfg.board, msg.msgno, h.from, h.subj, h.date.substr(0, 19)};
        if (it != recs.end())
            *it = p;
        else
            recs.push_back(p);
    } else {
        if (it == recs.end()) return;
        recs.erase(it);
    }
    if (recs.empty()) {
        // No file is kept for an addressee without entries; it is closed before it is deleted.
        f.close();
        force_delete(name);
        return;
    }
    std::vector<std::uint8_t> out;
    out.reserve(recs.size() * xbbs::kPersonalSize);
    for (const auto& p : recs) {
        const auto b = p.bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    if (f.lseek(0, SEEK_SET) < 0 ||
        f.write(out.data(), out.size()) != static_cast<long>(out.size()))
        return;
    // After an erase the file is longer than its content. Going from three records to two, it is
    // cut from 474 to 316 bytes, or the old last record would be read again.
    if (out.size() < all.size())
        pfile::truncate_fd(f.handle(), static_cast<std::int64_t>(out.size()));
}

void XbbsArea::update_timesread(MessageRecord& msg) {
    vmo_track t("XbbsArea::update_timesread");
    if (!data_ || msg.msgno == 0 || msg.msgno > data_->count || !writable(msg.msgno)) return;
    XbbsAreaData& d = *data_;
    const std::uint64_t at = std::uint64_t{msg.msgno - 1} * xbbs::kHeaderSize;
    lock_range(d.data, ".Data", at, xbbs::kHeaderSize);
    xbbs::header_bytes raw;
    // Confirms that the whole record exists, so the write below cannot extend the file.
    if (read_header(msg.msgno, raw)) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(msg.timesread),
                                   static_cast<std::uint8_t>(msg.timesread >> 8),
                                   static_cast<std::uint8_t>(msg.timesread >> 16),
                                   static_cast<std::uint8_t>(msg.timesread >> 24)};
        // Overwrites just the four bytes of the counter, lowest byte first, and leaves the other
        // fields as stored. For message 2 they start at 295 + 237 = 532; a count of 300 is written
        // as 2C 01 00 00.
        write_at(d.data, ".Data", at + 237, b, 4);
    }
    unlock_range(d.data, at, xbbs::kHeaderSize);
}
