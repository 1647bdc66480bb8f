// Ezycom driver: the load and save engines, the base-wide files each save
// updates, and the times-read mark.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/crc.h"
#include "lib/log.h"
#include "msgbase/ezycom/ezycom.h"

namespace {

// Opens a base-wide file; a share refusal waits behind the lock-retry prompt
// (giving up is fatal), a file this user may not write is reported and skipped.
int open_base_file(const std::string& name, int access, int share) {
    // Returns an open descriptor or -1. A -1 makes update_base_files skip that one file; the
    // message itself is already stored by then, so the save still counts as done.
    int fd = pfile::open_shared(name, access, share);
    if (fd >= 0) return fd;
    // Kept at once, because the probe below sets errno anew and the log line needs the reason of
    // the first refusal.
    int err = errno;
    if (err == EACCES) {
        // A read-only probe tells a share refusal from a missing permission.
        const int probe = pfile::open_shared(name, VO_RDONLY | VO_BINARY, share);
        // If reading is refused with EACCES as well, the cause is taken to be another holder's
        // share mode, which is worth waiting for. A probe that opens shows that only writing is
        // forbidden.
        const bool share_refused = probe < 0 && errno == EACCES;
        if (probe >= 0) pfile::close_fd(probe);
        if (share_refused) {
            const auto r = msgbase_open_retry(name, access, share);
            if (r.fd >= 0) return r.fd;
            msgbase_fatal(1, __FILE__, __LINE__, "A Ezycom msgbase file could not be opened.",
                          {name + "."}, r.error ? r.error : EACCES);
        }
    }
    log_printf(msgbase_cfg.log, "! The Ezycom file %s cannot be written: %s.", name.c_str(),
               std::strerror(err));
    return -1;
}

}  // namespace

// Message numbers count from 1, so message 3 lies at 2 x kHeaderSize. On false the buffer is
// zeroed or only partly filled and must not be used. With the header file closed header_count() is
// 0 and every number is refused.
bool EzycomArea::read_header(std::uint32_t msgno, ezycom::header_bytes& raw) {
    raw.fill(0);
    if (!data_ || msgno == 0 || msgno > header_count()) return false;
    vfile& f = data_->hdr;
    return vfile_read_at(f, std::uint64_t{msgno - 1} * ezycom::kHeaderSize, raw.data(),
                         raw.size()) == raw.size();
}

// Returns only when all bytes were written; a failure ends in the fatal report. The name is built
// and both files are closed before that, so no share mode stays held while the error is shown.
void EzycomArea::write_at(vfile& f, std::uint64_t offset, const void* buf, std::size_t n) {
    int err = 0;
    if (vfile_write_at(f, offset, buf, n, &err)) return;
    const std::string name = &f == &data_->hdr ? file_name('H') : file_name('T');
    raw_close();
    msgbase_fatal(6, __FILE__, __LINE__, "A Ezycom msgbase file could not be written.",
                  {name + "."}, err);
}

// Returns 0 only when the header cannot be read. A missing or short text still gives 1, with as
// much text as there is.
int EzycomArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    ezycom::header_bytes raw;
    if (!read_header(msg.msgno, raw)) return 0;
    const ezycom::msg_header h = ezycom::msg_header::decode(raw);
    ezycom::header_to_record(h, msg);
    if (!(mode & MSGIO_TEXT)) return 1;

    vfile& t = data_->txt;
    // The text file may be closed here, since raw_open accepts a board that has headers only. Then
    // avail is 0 and the text is empty. With a file of 1000 bytes, a start of 900 and a length of
    // 200, avail is 100.
    const long long size = t.isopen() ? t.filelength() : 0;
    const std::uint64_t avail = size > 0 && h.start < static_cast<std::uint64_t>(size)
                                    ? static_cast<std::uint64_t>(size) - h.start
                                    : 0;
    // The flag lives in data_, so a board with many bad headers is reported once while it stays
    // open, not once for each message.
    if (h.length > avail && !data_->reported_text) {
        data_->reported_text = true;
        log_printf(msgbase_cfg.log,
                   "! The text of message %u lies outside the Ezycom text file %s; what is there "
                   "is shown.",
                   static_cast<unsigned>(msg.msgno), file_name('T').c_str());
    }
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({h.length, avail, msgbase_cfg.max_msg_size}));
    // One byte more than is read, for the terminator. It is set after the bytes really read, so a
    // short read leaves no undefined tail.
    char* text = SetMsgText(msg, n + 1);
    const std::size_t got = n ? vfile_read_at(t, h.start, text, n) : 0;
    text[got] = 0;
    return 1;
}

int EzycomArea::load_hdr(MessageRecord& msg) {
    vmo_track t("EzycomLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int EzycomArea::load_msg(MessageRecord& msg) {
    vmo_track t("EzycomLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

// A save_mode that carries MSGIO_NEW stores the text too, because save_message turns the text on
// for each new message.
void EzycomArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("EzycomSaveHdr");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER, msg);
}

void EzycomArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("EzycomSaveMsg");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER | MSGIO_TEXT, msg);
}

// Nothing is taken out of the files: the header is written back with the DELETED bit set, and the
// numbers of the other messages stay as they are.
void EzycomArea::del_msg(MessageRecord& msg) {
    vmo_track t("EzycomDelMsg");
    save_message(MSGIO_DELETE | MSGIO_HEADER, msg);
}

// True only under the lock, on a board that is neither read-only nor damaged. lock() leaves
// `locked` unset when the board cannot be opened for writing, so callers must ask here after
// locking. The refusal is logged once while the board is open.
bool EzycomArea::writable(std::uint32_t msgno) {
    header_count();  // finds a header file cut inside a record
    if (!data_->read_only && !data_->damaged && data_->locked) return true;
    if (data_->reported_write) return false;
    data_->reported_write = true;
    log_printf(msgbase_cfg.log, "! Message %lu was not saved into the Ezycom board %u (%s).",
               static_cast<unsigned long>(msgno), static_cast<unsigned>(cfg.board),
               file_name('H').c_str());
    return false;
}

// The text goes in first, then the header that points to it, then the base-wide files. Each early
// return comes before the header write, so a refused save leaves the stored header as it was.
void EzycomArea::save_message(std::uint32_t mode, MessageRecord& msg) {
    if (!data_) return;
    EzycomAreaData& d = *data_;
    // Locks do not nest. If the caller already holds the lock, it must still be held on return, so
    // finish() releases only a lock taken here.
    const bool took = !d.locked;
    if (took) lock();
    auto finish = [&] {
        if (took) unlock();
    };
    if (!writable(msg.msgno)) return finish();

    const bool is_new = mode & MSGIO_NEW;
    const bool with_text = (mode & MSGIO_TEXT) || is_new;
    std::uint32_t msgno = msg.msgno;
    ezycom::header_bytes raw{};
    if (is_new) {
        // The number comes from the header file as it stands under the lock.
        const std::uint64_t n = header_count() + 1;
        // The quick index stores message numbers in 16 bits, so 65535 is the last number a board
        // can give out.
        if (n > 0xFFFF) {
            log_printf(msgbase_cfg.log, "! The Ezycom board %u is full.",
                       static_cast<unsigned>(cfg.board));
            return finish();
        }
        msgno = static_cast<std::uint32_t>(n);
    } else if (!read_header(msgno, raw)) {
        log_printf(msgbase_cfg.log, "! Message %lu is not in the Ezycom board %u.",
                   static_cast<unsigned long>(msgno), static_cast<unsigned>(cfg.board));
        return finish();
    }
    // The stored header is the base: only what the record changed is written.
    ezycom::msg_header h = ezycom::msg_header::decode(raw);
    ezycom::record_to_header(msg, cfg.type, h);
    if (mode & MSGIO_DELETE) h.msg_attr |= ezycom::bits::DELETED;

    if (with_text) {
        const std::string_view text = msg.text ? std::string_view(msg.text) : std::string_view();
        const std::uint64_t m = text.size() + 1;
        const long long tlen = d.txt.filelength();
        const std::uint64_t end = tlen > 0 ? static_cast<std::uint64_t>(tlen) : 0;
        // A longer text, or a stored place that does not lie inside the file, goes to the end.
        const bool append = is_new || h.length < m || std::uint64_t{h.start} + h.length > end;
        // With 50 bytes stored at 200 in a file of 1000, a text of 40 characters needs 41 and is
        // written over the old one at 200; a text of 60 needs 61 and goes to 1000. The old bytes
        // then stay in the file with no header pointing to them.
        const std::uint64_t start = append ? end : h.start;
        // Start and length are 32-bit fields in the header, so the end of the text has to stay
        // within that range too.
        if (start + m > 0xFFFFFFFFu) {
            log_printf(msgbase_cfg.log, "! The Ezycom text file %s is full.",
                       file_name('T').c_str());
            return finish();
        }
        std::string bytes(text);
        bytes.push_back('\0');
        write_at(d.txt, start, bytes.data(), bytes.size());
        h.start = static_cast<std::uint32_t>(start);
        h.length = static_cast<std::uint32_t>(m);
        msg.txtpos = h.start;
        msg.txtlen = h.length;
    }
    h.encode(raw);
    // For a new message this offset is the present end of the header file, so the write adds one
    // record.
    write_at(d.hdr, std::uint64_t{msgno - 1} * ezycom::kHeaderSize, raw.data(), raw.size());
    // Must follow the header write and come before the unlock, because the count it stores is
    // taken from the length of the header file.
    update_base_files(msgno, msg.to);
    if (is_new) {
        msg.msgno = msgno;
        // Collected here and added to the user's record by save_lastread, at suspend or close.
        ++d.posted;
        if (msgno_list) msgno_list->append(msgno);
    }
    finish();
}

// Runs for changed and deleted messages as well as new ones. The board is at least 1 here:
// raw_open refuses board 0, which leaves the area read-only, so `board - 1` cannot wrap.
void EzycomArea::update_base_files(std::uint32_t msgno, const char* to) {
    const EzycomWideData* w = ezycom_wide_data();
    const std::string path = w ? w->msg_path : std::string();
    const std::uint32_t board = cfg.board;

    // One byte for each board, board 1 at offset 0, set to 1 by each save.
    const std::string exprt = path + "MSGEXPRT.BBS";
    if (const int fd = open_base_file(exprt, VO_WRONLY | VO_CREAT | VO_BINARY, VSH_DENYNO);
        fd >= 0) {
        vfile f(fd);
        const std::uint8_t one = 1;
        if (f.lseek(board - 1, SEEK_SET) >= 0) f.write(&one, 1);
    }

    const std::string fast = path + "MSGFAST.BBS";
    if (const int fd = open_base_file(fast, VO_WRONLY | VO_CREAT | VO_BINARY, VSH_DENYWR);
        fd >= 0) {
        vfile f(fd);
        vbytes::ByteWriter out;
        // An entry is 8 bytes: the checksum of the addressee's name, the board and the message
        // number. Other writers are shut out while it is added, so two entries cannot land on the
        // same end of file.
        out.u32(crc32_string(to ? to : "", true, 0xFFFFFFFFu))
            .u16(static_cast<std::uint16_t>(board))
            .u16(static_cast<std::uint16_t>(msgno));
        if (f.lseek(0, SEEK_END) >= 0) f.write(out.data().data(), out.data().size());
    }

    const std::string count = path + "MSGCOUNT.BBS";
    if (const int fd = open_base_file(count, VO_WRONLY | VO_CREAT | VO_BINARY, VSH_DENYNO);
        fd >= 0) {
        vfile f(fd);
        // Two bytes for each board, so board 3 is at offset 4. Only this pair is locked, and other
        // boards' counts can be updated meanwhile.
        const std::uint64_t at = std::uint64_t{board - 1} * 2;
        if (msgbase_cfg.locking) {
            if (const int err = msgbase_lock_retry(fd, at, 2, count)) {
                raw_close();
                msgbase_fatal(14, __FILE__, __LINE__, "A Ezycom msgbase file could not be locked.",
                              {count + "."}, err);
            }
        }
        // Taken afresh from the header file instead of adding one to the stored value, so a wrong
        // count is put right by the next save.
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(header_count(), 0xFFFF));
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
        if (f.lseek(static_cast<long long>(at), SEEK_SET) >= 0) f.write(b, 2);
        if (msgbase_cfg.locking) pfile::unlock_range(fd, at, 2);
    }
}

void EzycomArea::update_timesread(MessageRecord& msg) {
    vmo_track t("EzycomArea::update_timesread");
    if (!data_ || msg.timesread == 0) return;
    EzycomAreaData& d = *data_;
    const bool took = !d.locked;
    if (took) lock();
    ezycom::header_bytes raw;
    // The seen bit is only ever set, on the header as it stands now.
    if (writable(msg.msgno) && read_header(msg.msgno, raw) && !(raw[32] & ezycom::bits::SEEN)) {
        raw[32] |= ezycom::bits::SEEN;
        // Only the byte at offset 32, the extended attributes, is written. The rest of the header
        // and the base-wide files are not touched.
        write_at(d.hdr, std::uint64_t{msg.msgno - 1} * ezycom::kHeaderSize + 32, &raw[32], 1);
    }
    if (took) unlock();
}
