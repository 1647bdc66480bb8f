// JAM driver: format start-up and exit, opening and closing an area, the
// last-read record, locking and the scans.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "lib/date.h"
#include "lib/error_text.h"
#include "lib/file.h"
#include "lib/log.h"
#include "msgbase/jam/jam.h"
#include "msgbase/open_shared.h"
#include "msgbase/run_reader.h"
#include "platform/pfile.h"
#include "platform/pfileat.h"
#include "platform/ppath.h"

namespace {
std::unique_ptr<JamWideData> g_wide;

// A little-endian word of an index record (the scan's inner loop).
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The length of an open file in one system call.
std::uint64_t size_of(vfile& f) {
    pfile::FileStat st;
    return f.isopen() && pfile::stat_fd(f.handle(), st) == 0 && st.size > 0
               ? static_cast<std::uint64_t>(st.size)
               : 0;
}

// Opens the three files a count reads, for reading only, and reads the base
// header and the user's last-read record: about a system call per file and
// read, the files looked up from their directory held open. False, with
// nothing left open, for anything out of the ordinary (a share mode, a file
// that is missing or named in another case, a foreign or empty header): the
// full open then makes, reports or refuses as it always does.
bool open_for_count(JamAreaData& d, const JamWideData& wide, const std::string& base) {
    if (msgbase_cfg.share_mode != VSH_DENYNO) return false;
    vfile* const files[] = {&d.jhr, &d.jdx, &d.jlr};
    const char* const exts[] = {".jhr", ".jdx", ".jlr"};
    auto give_up = [&] {
        for (vfile* f : files)
            if (f->isopen()) f->close();
        d.base = jam::base_header{};
        return false;
    };
    const std::string native = ppath::to_native(base);
    const auto [where, stem] = pfile::split_dir_name(native);
    const pfile::DirAt dir(where);
    if (!dir.ok() || stem.empty()) return false;
    std::string name(stem);
    for (std::size_t i = 0; i < 3; ++i) {
        name.resize(stem.size());
        name += exts[i];
        const int fd = dir.open_read_exact(name);
        // A base no user has read yet has no last-read file: the count
        // makes none.
        if (fd < 0 && i == 2 && errno == ENOENT && !dir.has_in_any_case(name)) break;
        if (fd < 0) return give_up();
        files[i]->attach(fd);
    }
    std::array<std::uint8_t, jam::kBaseHeaderSize> head;
    const std::size_t n = pfile::read_at(d.jhr.handle(), 0, head.data(), head.size());
    d.base.load(std::span<const std::uint8_t>(head.data(), n));
    if (!d.base.signature_ok()) return give_up();
    if (d.base.base_msgnum == 0) d.base.base_msgnum = 1;

    // The user's record, or the place of a new one after the last.
    d.lastread = {wide.user_crc, wide.user_id, 0, 0};
    std::array<std::uint8_t, 256 * jam::kLastReadSize> buf;
    std::uint32_t records = 0;
    for (std::uint64_t at = 0; d.jlr.isopen(); at += buf.size()) {
        const std::size_t got = pfile::read_at(d.jlr.handle(), at, buf.data(), buf.size());
        for (std::size_t k = 0; k + jam::kLastReadSize <= got; k += jam::kLastReadSize) {
            vbytes::ByteReader r(buf.data() + k, jam::kLastReadSize);
            jam::lastread_record rec;
            rec.user_crc = r.u32();
            rec.user_id = r.u32();
            rec.lastread = r.u32();
            rec.highread = r.u32();
            if (rec.user_crc == wide.user_crc) {
                d.lastread = rec;
                d.lastread_pos = records;
                d.usable = true;
                d.read_only = true;
                return true;
            }
            ++records;
        }
        if (got < buf.size()) break;
    }
    d.lastread_pos = records;
    d.usable = true;
    d.read_only = true;
    return true;
}
}  // namespace

void JamInit(bool hard_delete) {
    vmo_track t("JamInit");
    g_wide = std::make_unique<JamWideData>();
    std::string user(msgbase_cfg.first_username());
    if (user.size() > 127) user.resize(127);
    g_wide->user_crc = jam::name_crc(user);
    g_wide->user_id = g_wide->user_crc;
    g_wide->hard_delete = hard_delete;
}

void JamExit() {
    g_wide.reset();
}

const JamWideData* jam_wide_data() {
    return g_wide.get();
}

JamArea::~JamArea() = default;

std::string JamArea::file_name(const char* ext) const {
    return std::string(path()) + ext;
}

bool JamArea::base_not_made_yet() const {
    // The base's directory is there, its header file is not (in any case):
    // a count finds nothing and leaves the files to the first open.
    const std::string base(path());
    const std::size_t slash = base.find_last_of("/\\");
    const std::string dir =
        slash == std::string::npos ? std::string(".") : base.substr(0, slash + 1);
    return is_directory(dir) && !file_exists(file_name(".jhr"));
}

void JamArea::attach_data() {
    if (!g_wide) JamInit(false);
    wide_ = g_wide.get();
    data_ = std::make_unique<JamAreaData>();
}

void JamArea::detach_data() {
    data_.reset();
    wide_ = nullptr;
}

std::uint64_t JamArea::length_of(vfile& f) {
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

bool JamArea::write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf,
                       std::size_t n) {
    // A base we may only read is never written (saves were refused before this).
    if (data_->read_only || !data_->usable || data_->write_failed || data_->base_lost) return false;
    int err = 0;
    if (vfile_write_at(f, offset, buf, n, &err)) {
        const vfile* const files[] = {&data_->jhr, &data_->jdx, &data_->jdt, &data_->jlr};
        for (unsigned i = 0; i < 4; ++i)
            if (files[i] == &f) data_->unflushed |= 1u << i;
        return true;
    }
    // The writes of a save are ordered so that a stop leaves nothing a reader
    // counts: the save stops here and says so; the program goes on.
    data_->write_failed = true;
    data_->write_error = err ? err : EIO;
    errno = data_->write_error;
    save_os_error();
    log_printf(msgbase_cfg.log, "! A JAM msgbase file could not be written.");
    log_printf(msgbase_cfg.log, ": %s.", file_name(ext).c_str());
    log_printf(msgbase_cfg.log, ": %s", os_error_text());
    return false;
}

std::uint32_t JamArea::base_msgnum() const {
    return data_->base.base_msgnum ? data_->base.base_msgnum : 1;
}

void JamArea::read_base_header() {
    std::array<std::uint8_t, jam::kBaseHeaderSize> buf{};
    const std::size_t n = vfile_read_at(data_->jhr, 0, buf.data(), buf.size());
    data_->base.load(std::span<const std::uint8_t>(buf.data(), n));
}

bool JamArea::count_change(int active_delta) {
    // A program that does not wait for our lock may have added messages since
    // the lock read the header: the counts are taken as the file holds them
    // now, and only this change is added to them.
    std::array<std::uint8_t, jam::kBaseHeaderSize> buf{};
    const std::size_t n = vfile_read_at(data_->jhr, 0, buf.data(), buf.size());
    jam::base_header now;
    now.load(std::span<const std::uint8_t>(buf.data(), n));
    jam::base_header& b = data_->base;
    if (now.signature_ok()) {
        b.active_msgs = now.active_msgs;
        b.mod_counter = now.mod_counter;
        b.high_water = now.high_water;
    }
    if (active_delta > 0) ++b.active_msgs;
    if (active_delta < 0 && b.active_msgs) --b.active_msgs;
    ++b.mod_counter;
    if (b.base_msgnum == 0) b.base_msgnum = 1;
    return write_base_header();
}

bool JamArea::write_base_header() {
    const auto b = data_->base.bytes();
    return write_at(data_->jhr, ".jhr", 0, b.data(), b.size());
}

bool JamArea::test_open(vfile& f, const char* ext) {
    vmo_track t("JamArea::test_open");
    const std::string name = file_name(ext);
    const auto r = msgbase_open_base(name, true);
    if (r.fd >= 0) {
        f.attach(r.fd);
        data_->read_only = data_->read_only || r.read_only;
        return true;
    }
    raw_close();
    if (r.gave_up)
        msgbase_fatal(1, __FILE__, __LINE__, "A JAM msgbase file could not be opened.",
                      {name + "."}, r.error ? r.error : EACCES);
    // A missing directory or a file we may not read: the area is reported and
    // stays empty; the program goes on.
    data_->usable = false;
    msgbase_tell_unavailable(*this, "JAM", name, r.error);
    return false;
}

void JamArea::raw_open() {
    vmo_track t("JamArea::raw_open");
    data_->usable = true;
    data_->read_only = false;
    const bool ok = test_open(data_->jhr, ".jhr") && test_open(data_->jdx, ".jdx") &&
                    test_open(data_->jlr, ".jlr") && (scan_flag_ || test_open(data_->jdt, ".jdt"));
    if (ok) unavailable = false;
    if (ok && data_->read_only) msgbase_tell_read_only(*this, "JAM");
}

void JamArea::raw_close() {
    vmo_track t("JamArea::raw_close");
    if (!data_) return;
    flush_written();
    for (vfile* f : {&data_->jhr, &data_->jdt, &data_->jdx, &data_->jlr})
        if (f->isopen()) f->close();
    // Closing the descriptor gave the lock back.
    data_->locked = false;
    data_->held = false;
}

void JamArea::open_area() {
    vmo_track t("JamArea::open_area");
    raw_open();
    data_->base = jam::base_header{};
    data_->lastread = {wide_->user_crc, wide_->user_id, 0, 0};
    if (!data_->usable) return;
    read_base_header();
    if (!data_->base.signature_ok() && length_of(data_->jhr) != 0) {
        // A file that holds something else (or a base header cut short) is
        // never written over: the area is read as far as it goes and the
        // program goes on.
        msgbase_tell_damaged(*this, "JAM", file_name(".jhr") + " holds no JAM base header");
        data_->base = jam::base_header{};
        data_->base_lost = true;
    } else if (!data_->base.signature_ok()) {
        data_->base = jam::base_header::make_new(time_now());
        write_base_header();
    }
    if (data_->base.base_msgnum == 0) data_->base.base_msgnum = 1;
    find_lastread();
}

void JamArea::find_lastread() {
    // The user's last-read record, or a new one after the last record.
    const std::uint64_t len = length_of(data_->jlr);
    const std::size_t records = static_cast<std::size_t>(len / jam::kLastReadSize);
    std::vector<std::uint8_t> buf(records * jam::kLastReadSize);
    const std::size_t got =
        vfile_read_at(data_->jlr, 0, buf.data(), buf.size()) / jam::kLastReadSize;
    data_->lastread = {wide_->user_crc, wide_->user_id, 0, 0};
    data_->lastread_pos = static_cast<std::uint32_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
        vbytes::ByteReader r(buf.data() + i * jam::kLastReadSize, jam::kLastReadSize);
        jam::lastread_record rec;
        rec.user_crc = r.u32();
        rec.user_id = r.u32();
        rec.lastread = r.u32();
        rec.highread = r.u32();
        if (rec.user_crc == wide_->user_crc) {
            data_->lastread = rec;
            data_->lastread_pos = static_cast<std::uint32_t>(i);
            break;
        }
    }
}

void JamArea::save_lastread() {
    vmo_track t("JamArea::save_lastread");
    if (data_->read_only || !data_->usable) return;
    const bool took = !data_->held;
    lock();
    jam::lastread_record& lr = data_->lastread;
    if (msgno_list) {
        lr.lastread = lastread_number();
        lr.highread = std::max(lr.highread, lr.lastread);
    }
    std::array<std::uint8_t, jam::kLastReadSize> rec{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(rec)};
    w.u32(lr.user_crc).u32(lr.user_id).u32(lr.lastread).u32(lr.highread);
    // A last-read record is not a message: it waits for the system's own
    // writing rather than a flush.
    const unsigned unflushed = data_->unflushed;
    write_at(data_->jlr, ".jlr", std::uint64_t{data_->lastread_pos} * jam::kLastReadSize,
             rec.data(), rec.size());
    count_change(0);
    data_->unflushed = unflushed;
    if (took) unlock();
}

void JamArea::open() {
    vmo_track t("JamArea::open");
    if (count_open("a JAM", false, __FILE__, __LINE__)) {
        attach_data();
        open_area();
        // What a stopped save left is repaired under the lock, in a base we may write.
        if (data_->usable && !data_->read_only && !data_->base_lost && repair_headers(false)) {
            lock();
            repair_headers(true);
            unlock();
        }
        scan();
    }
}

void JamArea::close() {
    vmo_track t("JamArea::close");
    if (count_close("a JAM", false, __FILE__, __LINE__)) {
        save_lastread();
        if (data_->held) unlock();
        raw_close();
        if (msgno_list) msgno_list->reset();
        detach_data();
    }
    close_done();
}

void JamArea::suspend() {
    vmo_track t("JamArea::suspend");
    if (!data_) return;
    save_lastread();
    raw_close();
}

void JamArea::resume() {
    vmo_track t("JamSuspendOff");
    if (data_) raw_open();
}

void JamArea::take_lock() {
    if (data_->held) return;
    if (msgbase_cfg.locking) {
        const int err = msgbase_lock_retry(data_->jhr.handle(), 0, 1, path());
        if (err) {
            const std::string name = std::string(path()) + ".JHR.";
            raw_close();
            msgbase_fatal(14, __FILE__, __LINE__, "A JAM msgbase file could not be locked.", {name},
                          err);
        }
        data_->locked = true;
    }
    data_->held = true;
}

bool JamArea::files_replaced() const {
    const std::pair<const vfile*, const char*> files[] = {
        {&data_->jhr, ".jhr"}, {&data_->jdx, ".jdx"}, {&data_->jdt, ".jdt"}, {&data_->jlr, ".jlr"}};
    for (const auto& [f, ext] : files)
        if (f->isopen() && !pfile::is_file_at(f->handle(), file_name(ext))) return true;
    return false;
}

void JamArea::reopen_replaced() {
    log_printf(msgbase_cfg.log,
               "+ The JAM msgbase %s was replaced by another program; its files are opened again.",
               path());
    // What this run wrote went into the files that were there.
    flush_written();
    raw_close();
    raw_open();
    if (!data_->usable) return;
    take_lock();
    // Numbers, the last-read record's place and the header walk are those of
    // the new files.
    headers_walked_ = false;
    const jam::lastread_record mine = data_->lastread;
    find_lastread();
    data_->lastread.lastread = mine.lastread;
    data_->lastread.highread = std::max(mine.highread, data_->lastread.highread);
}

bool JamArea::check_base_header() {
    JamAreaData& d = *data_;
    if (d.base.signature_ok()) {
        d.base_lost = false;
        return false;
    }
    // Emptied whole by another program: the base begins anew, as a new base
    // does at its first open.
    if (length_of(d.jhr) == 0 && length_of(d.jdx) == 0) {
        d.base_lost = false;
        d.base = jam::base_header::make_new(time_now());
        write_base_header();
        log_printf(msgbase_cfg.log,
                   "+ The JAM msgbase %s was emptied by another program; it begins anew.", path());
        return true;
    }
    // Anything else is never written over: no header written behind it can
    // be found, and a base header written at 0 would cover it.
    if (!d.base_lost)
        log_printf(msgbase_cfg.log,
                   "! The JAM msgbase %s holds no JAM base header now; nothing is written to it.",
                   path());
    d.base_lost = true;
    return false;
}

void JamArea::lock() {
    vmo_track t("JamArea::lock");
    if (!data_ || !data_->usable) return;
    const bool was_locked = data_->held;
    take_lock();
    // A base another program wrote anew and renamed over ours (a packer) is
    // the base now: the lock and every write go to its files.
    bool reopened = false;
    for (int tries = 0; !was_locked && tries < 3 && data_->usable && files_replaced(); ++tries) {
        reopen_replaced();
        reopened = true;
    }
    if (!data_->usable) return;
    data_->write_failed = false;
    read_base_header();
    const bool anew = check_base_header();
    if (data_->base.base_msgnum == 0) data_->base.base_msgnum = 1;
    // The list follows the base that is there now.
    if ((reopened || anew) && msgno_list) scan();
}

int JamArea::flush_written() {
    JamAreaData& d = *data_;
    vfile* const files[] = {&d.jhr, &d.jdx, &d.jdt, &d.jlr};
    return msgbase_flush_written(*this, "JAM", files, d.unflushed, d.saves);
}

void JamArea::unlock() {
    vmo_track t("JamArea::unlock");
    if (!data_ || !data_->held) return;
    // What the save wrote is on the disk before another program may read it.
    flush_written();
    if (data_->locked) pfile::unlock_range(data_->jhr.handle(), 0, 1);
    data_->locked = false;
    data_->held = false;
}

void JamArea::scan() {
    vmo_track t("JamArea::scan");
    raw_scan(true, false);
}

void JamArea::scan_area() {
    vmo_track t("JamArea::scan_area");
    raw_scan(false, false);
}

void JamArea::scan_area_pm() {
    vmo_track t("JamArea::scan_area_pm");
    raw_scan(true, true);
    // The list keeps its count only.
    if (msgno_list) {
        const std::uint32_t n = msgno_list->count();
        msgno_list->reset();
        msgno_list->resize(n);
    }
}

void JamArea::raw_scan(bool store, bool personal) {
    vmo_track t("JamRawScan");
    const bool opened_here = !data_;
    if (opened_here) {
        scan_flag_ = !(store && !personal);
        ++open_count;
        attach_data();
        // A count needs no message text: it opens what it reads, for reading.
        if (scan_flag_ && open_for_count(*data_, *wide_, path()))
            unavailable = false;
        else if (!(scan_flag_ && base_not_made_yet()))
            open_area();
        scan_flag_ = false;
    }

    const std::uint32_t base = base_msgnum();
    // A small index (most areas' is) is read whole at once, its length being
    // what the read gave, with no call to ask for it.
    constexpr std::size_t kSmall = 512;
    std::array<std::uint8_t, kSmall * jam::kIndexSize> small;
    const std::size_t small_got =
        pfile::read_at(data_->jdx.handle(), 0, small.data(), small.size()) / jam::kIndexSize;
    std::uint64_t n = small_got < kSmall ? small_got : size_of(data_->jdx) / jam::kIndexSize;
    // Numbers end at 0xFFFFFFFF; index records past it name no message.
    n = std::min<std::uint64_t>(n, std::uint64_t{0xFFFFFFFFu} - base + 1);
    // Every message has a header in the header file: a record that points
    // into the base header names none, and no more messages are counted than
    // the header file can hold headers, whatever the index's length.
    const std::uint64_t jhr_len = size_of(data_->jhr);
    const std::uint64_t room =
        jhr_len > jam::kBaseHeaderSize ? (jhr_len - jam::kBaseHeaderSize) / jam::kMsgHeaderSize : 0;

    struct present {
        std::uint32_t num, user_crc, offset;
    };
    const std::uint32_t lastread = data_->lastread.lastread;
    std::vector<present> found;
    // At most one message a record, and no more than the header file holds;
    // room is made for no more records than the index holds data for (a
    // sparse file claims more).
    // A small index was read whole, so only a large one asks what it holds.
    const std::uint64_t held =
        small_got < kSmall ? n : pfile::allocated_size(data_->jdx.handle()) / jam::kIndexSize;
    const auto most = static_cast<std::uint32_t>(std::min<std::uint64_t>({n, room, held}));
    if (personal) found.reserve(most);
    // The list is filled as the index is read, with room made once.
    VTag* const into = store && !personal ? msgno_list : nullptr;
    if (msgno_list) msgno_list->reset();
    if (into) into->reserve(most);
    std::uint32_t count = 0, first = 0, highest = 0, lr_index = 0, lr_msgno = 0;
    // The index is read in pieces, so memory follows the messages, not the
    // file; each piece is read over, never cleared first.
    constexpr std::size_t kPiece = 65536;
    std::unique_ptr<std::uint8_t[]> piece;
    if (n > kSmall)
        piece = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, n)) * jam::kIndexSize);
    for (std::uint64_t at = 0; at < n && count < room; at += kPiece) {
        // A hole in the file names no message: it is passed over, not read.
        if (at > 0) {
            const std::uint64_t data = pfile::next_data(data_->jdx.handle(), at * jam::kIndexSize);
            at = std::max(at, data / jam::kIndexSize);
            if (at >= n) break;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, n - at));
        const std::uint8_t* recs = small.data();
        std::size_t got = std::min(want, small_got);
        if (piece) {
            // The first piece begins with the records read already.
            const std::size_t have = at == 0 ? small_got * jam::kIndexSize : 0;
            if (have) std::memcpy(piece.get(), small.data(), have);
            got = (have + pfile::read_at(data_->jdx.handle(), at * jam::kIndexSize + have,
                                         piece.get() + have, want * jam::kIndexSize - have)) /
                  jam::kIndexSize;
            recs = piece.get();
        }
        // A piece of zeros (a hole in the file) names no message: its records
        // point into the base header.
        const std::size_t bytes = got * jam::kIndexSize;
        if (bytes > 0 && recs[0] == 0 && std::memcmp(recs, recs + 1, bytes - 1) == 0) {
            if (got < want) break;
            continue;
        }
        for (std::size_t j = 0; j < got && count < room; ++j) {
            const std::uint8_t* rec = recs + j * jam::kIndexSize;
            const std::uint32_t ucrc = le32(rec);
            const std::uint32_t off = le32(rec + 4);
            if (off == jam::kNone || off < jam::kBaseHeaderSize) continue;
            const std::uint32_t num = base + static_cast<std::uint32_t>(at + j);
            ++count;
            if (!first) first = num;
            highest = num;
            if (num <= lastread) lr_index = count;
            if (!lr_msgno && num >= lastread) lr_msgno = num;
            if (into)
                into->append(num);
            else if (personal)
                found.push_back({num, ucrc, off});
        }
        if (got < want) break;
    }
    if (msgno_list && !into) {
        if (store) {
            msgno_list->reserve(count);
            for (const present& m : found) msgno_list->append(m.num);
        } else {
            msgno_list->resize(count);
        }
    }
    lastread_index = lr_index;
    lastread_msgno = lr_msgno;

    int pm_count = -1;
    if (personal && pm_list) {
        pm_list->reset();
        pm_count = 0;
        std::vector<std::uint32_t> crcs;
        const int names = (msgbase_cfg.pm_options & 4) ? msgbase_cfg.username_count()
                                                       : std::min(1, msgbase_cfg.username_count());
        for (int k = 0; k < names; ++k) {
            std::string name = msgbase_cfg.usernames[static_cast<std::size_t>(k)];
            if (name.size() > 127) name.resize(127);
            crcs.push_back(jam::name_crc(name));
        }
        // The headers to look at lie in file order: they are read in runs.
        run_reader headers(data_->jhr, jhr_len, 256 * 1024, false);
        jam::msg_header h;
        const auto load_header = [&](std::uint32_t offset) {
            return h.load(headers.get(offset, jam::kMsgHeaderSize)) && h.signature_ok();
        };
        // The CRC of the To name of the header just loaded, as the index
        // should hold it.
        const auto to_crc = [&](std::uint32_t offset) {
            constexpr std::uint32_t kMostSubfields = 64 * 1024;
            const std::uint64_t len =
                jam::kMsgHeaderSize + std::min(h.subfield_len, kMostSubfields);
            const auto block = headers.get(offset, len);
            std::string_view to = jam::find_subfield(
                block.subspan(std::min(block.size(), jam::kMsgHeaderSize)), jam::SF_RECEIVERNAME);
            to = to.substr(0, std::min(to.find('\0'), std::size_t{127}));
            return jam::name_crc(to);
        };
        const auto wanted = [&](std::uint32_t crc) {
            return std::find(crcs.begin(), crcs.end(), crc) != crcs.end();
        };
        // Some tossers (crashmail) write index CRCs that are not those of the
        // lowercased To names: where the index disagrees with the headers at
        // either end of the unread run, the names themselves are read.
        bool by_name = false;
        if (lr_index < found.size()) {
            for (const std::size_t p : {std::size_t{lr_index}, found.size() - 1}) {
                if (!load_header(found[p].offset) || (h.attribute & jam::attr::DELETED)) continue;
                if (to_crc(found[p].offset) != found[p].user_crc) by_name = true;
            }
        }
        for (std::size_t p = lr_index; p < found.size(); ++p) {
            const std::size_t looked = p - lr_index + 1;
            if (looked % 1024 == 0 && scan_progress &&
                !scan_progress(static_cast<std::uint32_t>(looked),
                               static_cast<std::uint32_t>(found.size() - lr_index)))
                break;
            if (!by_name && !wanted(found[p].user_crc)) continue;
            if (!load_header(found[p].offset)) continue;
            if (by_name && !wanted(to_crc(found[p].offset))) continue;
            if (h.attribute & (jam::attr::READ | jam::attr::DELETED)) continue;
            pm_list->append(h.message_number);
            ++pm_count;
        }
    }

    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), count, lr_index, static_cast<unsigned long>(first),
                   static_cast<unsigned long>(highest), static_cast<unsigned long>(lastread),
                   data_->lastread_pos, pm_count);

    if (opened_here) {
        raw_close();
        detach_data();
        --open_count;
    }
}

bool JamArea::read_index(std::uint32_t msgno, jam::index_record& out) {
    const std::uint32_t base = base_msgnum();
    if (msgno < base) return false;
    const std::uint64_t pos = std::uint64_t{msgno - base} * jam::kIndexSize;
    std::array<std::uint8_t, jam::kIndexSize> buf{};
    if (vfile_read_at(data_->jdx, pos, buf.data(), buf.size()) != buf.size()) return false;
    vbytes::ByteReader r(buf.data(), buf.size());
    out.user_crc = r.u32();
    out.header_offset = r.u32();
    return true;
}

bool JamArea::read_header(std::uint32_t offset, jam::msg_header& out) {
    if (offset == jam::kNone) return false;
    std::array<std::uint8_t, jam::kMsgHeaderSize> buf{};
    if (vfile_read_at(data_->jhr, offset, buf.data(), buf.size()) != buf.size()) return false;
    jam::msg_header h;
    if (!h.load(buf) || !h.signature_ok()) return false;
    out = h;
    return true;
}

std::vector<std::uint8_t> JamArea::read_subfields(std::uint32_t offset, std::uint32_t len) {
    const std::uint64_t start = std::uint64_t{offset} + jam::kMsgHeaderSize;
    const std::uint64_t size = length_of(data_->jhr);
    const std::uint64_t room = size > start ? size - start : 0;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(len, room)));
    buf.resize(vfile_read_at(data_->jhr, start, buf.data(), buf.size()));
    return buf;
}

void JamArea::new_msgno(MessageRecord& msg) {
    vmo_track t("JamArea::new_msgno");
    if (!data_) return;
    msg.msgno = base_msgnum() + static_cast<std::uint32_t>(length_of(data_->jdx) / jam::kIndexSize);
}

char* JamArea::user_lookup(char*, std::size_t) {
    return nullptr;
}

int JamArea::renumber() {
    return 0;
}
