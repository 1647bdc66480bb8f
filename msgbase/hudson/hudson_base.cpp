// Hudson-family bases: the base-wide data, opening and locking the shared
// files, start-up checks, last-read saving, and the area's open and close.
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/open_shared.h"
#include "platform/pfile.h"
#include "platform/ppath.h"

// Every operation works on one shared HudsWideData, which holds the open files and in-memory
// copies of the index, the msginfo record and one user's last-read record. HudsWideInit must run
// first: it checks the base, settles the user format and closes the files again. After that, areas
// and the wide open each add one to wide_count; the first opener loads the copies and the last
// closer drops the lock, the files and the index. The lock is one byte in msginfo, and taking it
// reloads the copies from disk. The layout supplies the sizes and names, so the same steps serve
// both narrow and wide formats.
const HudsLayout kHudsonLayout{"Hudson", "a Hudson", "Huds", ".bbs",  200,     false,   187, 3,
                               406,      400,        407,    0xFFFFu, 0xFFFEu, 0xFFFFu, true};

namespace {

std::unique_ptr<HudsWideData> g_huds;

// Low byte first: bytes 34 12 with width 2 give 0x1234. A field that runs past the buffer reads as
// 0, so the accessors below are harmless on an empty buffer before the first refresh.
std::uint32_t get_le(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t width) {
    if (off + width > b.size()) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t{b[off + i]} << (8 * i);
    return v;
}

// Bits above the width are dropped, so 0x12345 at width 2 is stored as 45 23. A field that does
// not fit the buffer whole is not written at all, not even in part.
void put_le(std::vector<std::uint8_t>& b, std::size_t off, std::size_t width, std::uint32_t v) {
    if (off + width > b.size()) return;
    for (std::size_t i = 0; i < width; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t num_width(const HudsLayout& l) {
    return l.wide ? 4 : 2;
}

// The lock byte alone, behind the prompt; giving up ends the program.
void take_lock(HudsWideData& w) {
    // Does nothing when locking is configured off or msginfo is closed, and locked then stays
    // false. An already held lock is not taken twice, which lets callers nest as long as only the
    // one who took it releases it.
    if (w.locked || !msgbase_cfg.locking || !w.files[HudsWideData::INFO].isopen()) return;
    vfile& f = w.files[HudsWideData::INFO];
    const std::string shown = w.file_name("msginfo");
    unsigned long tries = 0;
    while (f.lock(w.layout->lock_offset, 1) != 0) {
        const int err = f.status() ? f.status() : EACCES;
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 1, shown.c_str())) {
            // The files are closed before the fatal exit; the name for the message was copied
            // earlier and does not depend on them.
            huds::raw_close(w);
            std::string what =
                std::string("A ") + w.layout->word + " msgbase file could not be locked.";
            msgbase_fatal(14, __FILE__, __LINE__, what.c_str(), {shown + "."}, err);
        }
        touch_file(w.base_dir + "mbunlock.now");
    }
    // The hook is told that the waiting is over, but only if it was called for a failed try
    // before.
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
    w.locked = true;
}

}  // namespace

// ---- base-wide data -----------------------------------------------------------

std::uint32_t HudsWideData::low() const {
    return get_le(info, 0, num_width(*layout));
}
std::uint32_t HudsWideData::high() const {
    return get_le(info, num_width(*layout), num_width(*layout));
}
std::uint32_t HudsWideData::total() const {
    return get_le(info, 2 * num_width(*layout), num_width(*layout));
}
// Boards count from 1, and their counters follow the three base numbers. They stay two bytes wide
// even in a wide layout. In the Hudson layout board 5 sits at 3 * 2 + 4 * 2 = 14, and board 200 at
// 404, which fills the 406-byte record exactly.
std::uint32_t HudsWideData::active(std::uint32_t board) const {
    if (!valid_board(board)) return 0;
    return get_le(info, 3 * num_width(*layout) + (board - 1) * 2, 2);
}
// The setters change only the copy in memory. A change has to reach msginfo before the next
// refresh, because that replaces the whole buffer with what the file holds.
void HudsWideData::set_low(std::uint32_t v) {
    put_le(info, 0, num_width(*layout), v);
}
void HudsWideData::set_high(std::uint32_t v) {
    put_le(info, num_width(*layout), num_width(*layout), v);
}
void HudsWideData::set_total(std::uint32_t v) {
    put_le(info, 2 * num_width(*layout), num_width(*layout), v);
}
void HudsWideData::set_active(std::uint32_t board, std::uint32_t v) {
    if (valid_board(board)) put_le(info, 3 * num_width(*layout) + (board - 1) * 2, 2, v);
}
// The last-read record has no leading fields, so board 1 starts at offset 0 and, with two-byte
// numbers, board 200 at 398. An invalid board gives 0, the same as a board with nothing read.
std::uint32_t HudsWideData::lastread_of(std::uint32_t board) const {
    if (!valid_board(board)) return 0;
    return get_le(lastread, (board - 1) * num_width(*layout), num_width(*layout));
}
void HudsWideData::set_lastread_of(std::uint32_t board, std::uint32_t v) {
    if (valid_board(board))
        put_le(lastread, (board - 1) * num_width(*layout), num_width(*layout), v);
}
std::string HudsWideData::file_name(std::string_view stem) const {
    return base_dir + std::string(stem) + layout->ext;
}

// ---- file steps ---------------------------------------------------------------

namespace huds {

const char* step_name(const HudsWideData& w, const char* step) {
    // The returned pointers must outlive the call, so each distinct name is kept for the life of
    // the program. A deque leaves its elements in place when it grows at the end; a vector would
    // move them and leave earlier pointers dangling.
    static std::deque<std::string> names;
    std::string n = std::string(w.layout->trace) + step;
    for (const auto& s : names)
        if (s == n) return s.c_str();
    names.push_back(std::move(n));
    return names.back().c_str();
}

// Counts whole records only: a 400-byte file of 187-byte records has 2. A closed or empty file, or
// a failed length call, counts as 0.
std::uint64_t records(vfile& f, std::size_t record_size) {
    if (!f.isopen()) return 0;
    long long len = f.filelength();
    return len > 0 ? static_cast<std::uint64_t>(len) / record_size : 0;
}

// Returns a descriptor, or -1 with errno set to the cause. Along the way it may turn the whole
// base read-only through w.read_only, which stays set until init runs again.
int open_retry(HudsWideData& w, const std::string& name, int flags) {
    unsigned long tries = 0;
    bool created = false;
    int err = 0;
    // A file without a write bit is another program's to write (root would pass).
    if (pfile::is_read_only(name)) {
        flags = (flags & ~(3 | VO_CREAT)) | VO_RDONLY;
        w.read_only = true;
    }
    for (;;) {
        const int perm = (flags & VO_CREAT) ? (VS_IREAD | VS_IWRITE) : VS_IREAD;
        const int fd = pfile::open_shared(name, flags | VO_BINARY, msgbase_cfg.share_mode, perm);
        if (fd >= 0) {
            if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
            return fd;
        }
        err = errno;
        // A missing file is created even when the caller did not ask for it, but this is tried
        // once. If the directory is missing too, the second ENOENT falls through to the failure
        // exit.
        if (err == ENOENT && tries == 0 && !created) {
            created = true;
            flags |= VO_CREAT;
            continue;
        }
        // A file we may read but not write is read; the base is then never written.
        if (err == EROFS && (flags & 3) != VO_RDONLY) {
            flags = (flags & ~(3 | VO_CREAT)) | VO_RDONLY;
            w.read_only = true;
            continue;
        }
        // Only another program's share lock is worth waiting for.
        if (err != EACCES) break;
        touch_file(w.base_dir + "mbunlock.now");
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 0, name.c_str())) break;
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
    // Set last, since the hook and the touched file may have changed errno in the meantime.
    errno = err;
    return -1;
}

void test_open(HudsWideData& w, int slot, std::string_view stem, bool create) {
    vmo_track t(step_name(w, "TestOpen"));
    vfile& f = w.files[slot];
    // A slot that is open already is left alone. This lets raw_open run again over a partly open
    // base and add just the files that are lacking.
    if (f.isopen()) return;
    const std::string name = w.file_name(stem);
    const int fd = open_retry(w, name, VO_RDWR | (create ? VO_CREAT : 0));
    if (fd < 0) {
        const int err = errno;
        std::string what =
            std::string("A ") + w.layout->word + " msgbase file could not be opened.";
        // EACCES arrives here only after the wait was given up, and it is the one error that ends
        // the program. The other errors leave the slot closed, so later steps have to cope with
        // closed files.
        if (err == EACCES) {
            raw_close(w);
            msgbase_fatal(1, __FILE__, __LINE__, what.c_str(), {name + "."}, err);
        }
        // A missing directory or a file we may not read: reported, and the
        // base reads as empty (nothing is written to it).
        errno = err;
        save_os_error();
        log_printf(msgbase_cfg.log, "! %s", what.c_str());
        log_printf(msgbase_cfg.log, ": %s.", name.c_str());
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        w.read_only = true;
        return;
    }
    f.attach(fd);
}

// A scan needs four files: the index, its to-index, the last-read records, and msginfo because it
// carries the lock byte. With all set, the headers, texts and users are opened as well.
void raw_open(HudsWideData& w, bool create, bool all) {
    vmo_track t(step_name(w, all ? "RawOpen" : "RawOpenScan"));
    test_open(w, HudsWideData::IDX, "msgidx", create);
    test_open(w, HudsWideData::INFO, "msginfo", create);
    test_open(w, HudsWideData::LASTREAD, "lastread", create);
    test_open(w, HudsWideData::TOIDX, "msgtoidx", create);
    if (all) {
        test_open(w, HudsWideData::HDR, "msghdr", create);
        test_open(w, HudsWideData::TXT, "msgtxt", create);
        test_open(w, HudsWideData::USERS, "users", create);
    }
}

// Closes the slots numbered from TXT to USERS, so a slot outside that range needs a close of its
// own. The copies in memory, the open counts and read_only are left as they were.
void raw_close(HudsWideData& w) {
    vmo_track t(step_name(w, "RawClose"));
    for (int i = HudsWideData::TXT; i <= HudsWideData::USERS; ++i) w.files[i].close();
    w.locked = false;  // closing msginfo gave the lock byte back
}

// Reloads index, info and lastread from the open files and sets base_ok. Damage does not stop it:
// whatever can be read is kept, missing bytes become zeros, and base_ok turns false. A read-only
// base also ends with base_ok false, however sound its files are.
void refresh(HudsWideData& w) {
    vmo_track t(step_name(w, "Refresh"));
    const HudsLayout& l = *w.layout;
    bool ok = true;
    vfile& idx = w.files[HudsWideData::IDX];
    long long len = idx.isopen() ? idx.filelength() : -1;
    if (len < 0) {
        ok = false;
        len = 0;
    }
    if (len % l.idx_size != 0) ok = false;
    // Each index record stands for a header record: no more are read than the
    // header file holds, whatever the index's length, and in pieces.
    std::uint64_t n = static_cast<std::uint64_t>(len) / l.idx_size;
    // A scan opens the header file's to-index companion only: one record each.
    const std::uint64_t hdrs = w.files[HudsWideData::HDR].isopen()
                                   ? records(w.files[HudsWideData::HDR], l.hdr_size)
                                   : records(w.files[HudsWideData::TOIDX], kHudsToIdxSize);
    // With 10 headers and a 36-byte index of 3-byte records, n drops from 12 to 10 and the base is
    // marked as not in order. The cap also keeps an overlong index file from driving the reserve
    // below.
    if (n > hdrs) {
        ok = false;
        n = hdrs;
    }
    w.index.clear();
    w.index.reserve(static_cast<std::size_t>(n));
    constexpr std::size_t kPiece = 4096;
    std::vector<std::uint8_t> raw(kPiece * l.idx_size);
    // For 10000 records the pieces are 4096, 4096 and 1808, so the buffer stays at one piece
    // whatever the size of the base.
    for (std::uint64_t at = 0; at < n; at += kPiece) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, n - at));
        const std::size_t got =
            vfile_read_at(idx, at * l.idx_size, raw.data(), want * l.idx_size) / l.idx_size;
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint8_t* p = raw.data() + i * l.idx_size;
            // A wide record is a four-byte and a two-byte value, a narrow one a two-byte and a
            // one-byte value. The top byte is cast before its shift because a byte of 128 or more,
            // shifted by 24 as a signed int, would not fit.
            if (l.wide)
                w.index.push_back(
                    {static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                                static_cast<std::uint32_t>(p[3]) << 24),
                     static_cast<std::uint16_t>(p[4] | p[5] << 8)});
            else
                w.index.push_back({static_cast<std::uint32_t>(p[0] | p[1] << 8), p[2]});
        }
        if (got < want) {
            ok = false;
            break;
        }
    }

    // Zeroed first, so that a short or failed read leaves zeros and not numbers from an earlier
    // refresh.
    w.info.assign(l.info_size, 0);
    if (vfile_read_at(w.files[HudsWideData::INFO], 0, w.info.data(), w.info.size()) != l.info_size)
        ok = false;

    w.lastread.assign(l.lastread_size, 0);
    // Without a user the zeros stay. Otherwise the record is found by position: in the Hudson
    // layout user 3 starts at 3 * 400 = 1200.
    if (w.user_number >= 0) {
        // A user beyond the end of the file has no last-read numbers yet.
        std::vector<std::uint8_t> lr(l.lastread_size, 0);
        vfile_read_at(w.files[HudsWideData::LASTREAD],
                      static_cast<std::uint64_t>(w.user_number) * l.lastread_size, lr.data(),
                      lr.size());
        w.lastread = std::move(lr);
    }

    // Compares against what was really loaded, so this also catches files with more records than
    // the index, which the cap above lets pass. The header file is compared only when open, since
    // a scan leaves it closed.
    const std::size_t held = w.index.size();
    if (w.files[HudsWideData::HDR].isopen() &&
        records(w.files[HudsWideData::HDR], l.hdr_size) != held)
        ok = false;
    if (records(w.files[HudsWideData::TOIDX], kHudsToIdxSize) != held) ok = false;
    w.base_ok = ok && !w.read_only;
}

// The lock comes first and the reload second; the other way round, another program could change
// the files between the two. If the lock is already held, the reload still happens, so changes
// made only in memory are lost.
void lock(HudsWideData& w) {
    vmo_track t(step_name(w, "Lock"));
    take_lock(w);
    refresh(w);
}

// Writes nothing back, so changes must be on disk before this call. The flag is cleared even with
// locking off.
void unlock(HudsWideData& w) {
    vmo_track t(step_name(w, "Unlock"));
    if (w.locked && msgbase_cfg.locking)
        w.files[HudsWideData::INFO].unlock(w.layout->lock_offset, 1);
    w.locked = false;
}

// Leaves the files closed and unlocked, with the user format, user object and, where possible, the
// user number settled for later opens. Calling it again discards the open state and the scan
// results.
void init(HudsWideData& w) {
    vmo_track t(step_name(w, "Init"));
    const HudsLayout& l = *w.layout;
    vlog* log = msgbase_cfg.log;
    if (msgbase_cfg.trace_scans) log_printf(log, "- Begin init for %s.", w.base_dir.c_str());
    for (auto& f : w.files) f.close();
    w.wide_count = 0;
    w.locked = w.wide_open = w.pm_scanned = w.base_scanned = false;
    w.read_only = false;
    w.new_count = 0;
    w.index.clear();
    w.scan_table.clear();
    w.pm.clear();

    const bool create = !file_exists(w.file_name("msghdr"));
    if (create) log_printf(log, "* Creating new msgbase at %s", w.base_dir.c_str());
    raw_open(w, create, true);
    // A record file created empty (here or by another program) gets its zeroed record.
    if (!w.read_only && w.files[HudsWideData::INFO].filelength() == 0) {
        std::vector<std::uint8_t> z(l.info_size, 0);
        vfile_write_at(w.files[HudsWideData::INFO], 0, z.data(), z.size());
    }
    if (!w.read_only && w.files[HudsWideData::LASTREAD].filelength() == 0) {
        std::vector<std::uint8_t> z(l.lastread_size, 0);
        vfile_write_at(w.files[HudsWideData::LASTREAD], 0, z.data(), z.size());
    }

    lock(w);

    if (l.user_formats) {
        long long txt = w.files[HudsWideData::TXT].filelength();
        if (txt > 0 && static_cast<std::uint64_t>(txt) > w.size_warning &&
            vhooks::show_size_warning_help)
            vhooks::show_size_warning_help();
    }

    const auto hdrs = records(w.files[HudsWideData::HDR], l.hdr_size);
    const auto idxs = records(w.files[HudsWideData::IDX], l.idx_size);
    const auto tos = records(w.files[HudsWideData::TOIDX], kHudsToIdxSize);
    // The three files describe the same messages record by record, so unequal counts would pair a
    // header with the wrong index entry. 100 messages in the Hudson layout mean 18700 header bytes
    // and 300 index bytes.
    if (hdrs != idxs || idxs != tos) {
        raw_close(w);
        if (vhooks::show_msgbase_error_help) vhooks::show_msgbase_error_help();
        const char* d = w.base_dir.c_str();
        log_printf(log, "! %s", error_exit_text(5, __FILE__, __LINE__));
        log_printf(log, "! The %s msgbase files do not have the same number of records.", l.word);
        log_printf(log, ": %smsghdr%s   (%lu records).", d, l.ext,
                   static_cast<unsigned long>(hdrs));
        log_printf(log, ": %smsgidx%s   (%lu records).", d, l.ext,
                   static_cast<unsigned long>(idxs));
        log_printf(log, ": %smsgtoidx%s (%lu records).", d, l.ext, static_cast<unsigned long>(tos));
        log_printf(log, "+ Advice: You need to run a msgbase index rebuild utility.");
        vhooks::call_error_exit(5);
    }

    int format = l.user_formats ? w.user_format : 1;
    // A configured format of 0 means that the size of the users file decides, by which record size
    // divides it.
    if (format == 0) {
        long long len = w.files[HudsWideData::USERS].filelength();
        const std::uint64_t n = len > 0 ? static_cast<std::uint64_t>(len) : 0;
        const bool hudson = n % 158 == 0, ra2 = n % 1016 == 0;
        // This happens for an empty file and for multiples of 80264 bytes, which is 508 records of
        // 158 or 79 of 1016.
        if (hudson && ra2) {
            // Both fit: the RemoteAccess configuration tells its version.
            format = 2;
            std::string dir = ppath::expand_env("%RA%", kMaxPath - 1);
            std::string name =
                dir.empty() ? std::string("messages.ra") : copy_dir_path(dir) + "messages.ra";
            vfile ra(name, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
            std::uint8_t b[2];
            // The first two bytes, low byte first, are compared with 512, so a second byte of 0 or
            // 1 selects the Hudson format. If the file is missing or too short, the RA2 choice
            // made above stands.
            if (ra.isopen() && vfile_read_at(ra, 0, b, 2) == 2 && (b[0] | b[1] << 8) < 512)
                format = 1;
        } else if (hudson) {
            format = 1;
        } else if (ra2) {
            format = 2;
        } else {
            // Neither record size divides the file. The sizes in the log are rounded down to whole
            // records: 2000 bytes gives 1016 for RA2 and 1896 for Hudson.
            raw_close(w);
            log_printf(log, "! %s", error_exit_text(5, __FILE__, __LINE__));
            log_printf(log, "! The users.bbs file has an incorrect size.");
            log_printf(log, ": %susers.bbs, %lu bytes.", w.base_dir.c_str(),
                       static_cast<unsigned long>(n));
            log_printf(log, ": Should be %lu bytes if it's in RA2 format.",
                       static_cast<unsigned long>(n / 1016 * 1016));
            log_printf(log, ": Should be %lu bytes if it's in Hudson format.",
                       static_cast<unsigned long>(n / 158 * 158));
            log_printf(log, "+ Advice: Run a userbase packing utility.");
            vhooks::call_error_exit(5);
        }
    }
    w.user_format = format;
    if (l.user_formats && msgbase_cfg.trace_scans)
        log_printf(log, format == 2 ? "- Using a RA2 format userbase."
                                    : "- Using a Hudson format userbase.");
    if (!l.user_formats) {
        w.user = std::make_unique<VirebaseUser>();
    } else if (format == 2) {
        auto ra = std::make_unique<RA2User>();
        // The two companion files are needed only for the user lookup below. They are not part of
        // raw_open, so init opens them here and closes them itself.
        test_open(w, HudsWideData::USERSIDX, "usersidx", true);
        test_open(w, HudsWideData::USERSXI, "usersxi", true);
        ra->set_index_file(&w.files[HudsWideData::USERSIDX]);
        ra->set_ext_file(&w.files[HudsWideData::USERSXI]);
        w.user = std::move(ra);
    } else {
        w.user = std::make_unique<HudsonUser>();
    }
    // The user object keeps pointers to slots inside w, not to open files. The slots are closed
    // and reopened later, but must not move while the object lives.
    w.user->set_file(&w.files[HudsWideData::USERS]);

    // A user number of -1 asks for a search by name. If that fails it stays -1, and refresh then
    // supplies zeros while save_last does nothing. The lastread copy loaded by the lock above
    // predates the search, so the user's own numbers arrive with the next refresh.
    if (w.user_number == -1 && !msgbase_cfg.usernames.empty()) {
        if (find_or_add_user(*w.user, msgbase_cfg.first_username(), w.file_name("users"), log))
            w.user_number = static_cast<std::int32_t>(w.user->found_index());
    }
    if (msgbase_cfg.trace_scans)
        log_printf(log, "- Using user record number %u.", static_cast<unsigned>(w.user_number));
    w.files[HudsWideData::USERSIDX].close();
    w.files[HudsWideData::USERSXI].close();
    unlock(w);
    raw_close(w);
    if (msgbase_cfg.trace_scans) log_printf(log, "- End init for %s.", w.base_dir.c_str());
}

// Needs lastread open, a known user, a valid board and a writable base, and otherwise returns
// quietly. Callers must therefore save before they close the files.
void save_last(HudsWideData& w, std::uint32_t board, std::uint32_t number) {
    vmo_track t(step_name(w, "SaveLast"));
    const HudsLayout& l = *w.layout;
    if (w.user_number < 0 || !w.valid_board(board) || !w.files[HudsWideData::LASTREAD].isopen() ||
        w.read_only)
        return;
    // Other programs keep their own boards in the same record: read it fresh
    // under the lock and change only this board.
    const bool took = !w.locked;
    if (took) take_lock(w);
    const std::uint64_t at = static_cast<std::uint64_t>(w.user_number) * l.lastread_size;
    std::vector<std::uint8_t> lr(l.lastread_size, 0);
    vfile_read_at(w.files[HudsWideData::LASTREAD], at, lr.data(), lr.size());
    w.lastread = std::move(lr);
    w.set_lastread_of(board, number);
    vfile_write_at(w.files[HudsWideData::LASTREAD], at, w.lastread.data(), w.lastread.size());

    VUser* u = w.user.get();
    if (u && w.files[HudsWideData::USERS].isopen() &&
        u->goto_record(static_cast<std::uint32_t>(w.user_number)) &&
        static_cast<std::uint32_t>(w.user_number) < u->count()) {
        // The user record has one number for all boards, so it only rises: with 500 stored,
        // leaving a board at 480 changes nothing. The board's own number, written above, may go
        // down.
        if (u->get_lastread() < number) u->set_lastread(number);
        // Cleared once added, so that a second save does not count the same messages again. If the
        // users file is closed, as in a scan, the count waits for a later save.
        if (w.new_count) {
            u->inc_posted(w.new_count);
            w.new_count = 0;
        }
    }
    if (took) unlock(w);
}

// Holds the base lock after it returns, until the last opener closes. A second call without a
// close between changes nothing, because the wide open is counted once at most.
void wide_open(HudsWideData& w) {
    vmo_track t(step_name(w, "WideOpen"));
    if (w.wide_open) return;
    // With an area of the base open, the files stay and the wide open counts as one more.
    if (w.wide_count == 0) raw_open(w, false, false);
    ++w.wide_count;
    w.wide_open = true;
    w.pm_scanned = w.base_scanned = false;
    lock(w);
}

void wide_close(HudsWideData& w) {
    vmo_track t(step_name(w, "WideClose"));
    if (!w.wide_open) return;
    w.pm.clear();
    w.pm.shrink_to_fit();
    w.scan_table.clear();
    w.wide_open = w.pm_scanned = w.base_scanned = false;
    // With an area still open, the files, the lock and the index stay, and that area's close
    // releases them.
    if (--w.wide_count <= 0) {
        w.wide_count = 0;
        unlock(w);
        raw_close(w);
        w.index.clear();
        w.index.shrink_to_fit();
    }
}

}  // namespace huds

// ---- Hudson format functions --------------------------------------------------

void HudsWideInit(std::string_view base_dir, std::string_view export_dir, std::int32_t user_number,
                  std::uint64_t size_warning, int user_format) {
    g_huds = std::make_unique<HudsWideData>();
    g_huds->layout = &kHudsonLayout;
    g_huds->base_dir = copy_dir_path(base_dir);
    g_huds->export_dir = export_dir.empty() ? g_huds->base_dir : copy_dir_path(export_dir);
    g_huds->user_number = user_number;
    g_huds->size_warning = size_warning;
    g_huds->user_format = user_format;
    // Comes last because init reads the fields set above. A user number of -1 and a format of 0
    // leave both for init to find out.
    huds::init(*g_huds);
}

// Pointers obtained from HudsWide() are invalid afterwards, and HudsWide() returns null until the
// next HudsWideInit. The area methods treat a null base as nothing to do.
void HudsExit() {
    if (!g_huds) return;
    for (auto& f : g_huds->files) f.close();
    g_huds.reset();
}

void hudson_wide_open() {
    if (g_huds) huds::wide_open(*g_huds);
}

void hudson_wide_close() {
    if (g_huds) huds::wide_close(*g_huds);
}

HudsWideData* HudsWide() {
    return g_huds.get();
}

// ---- the area's open, close and lock ----------------------------------------------

HudsArea::HudsArea() : wide_fn_(&HudsWide) {}
HudsArea::HudsArea(vmo_area_home& home) : HudsArea(&HudsWide, home) {}

// Falls back to the Hudson words when there is no base, so it can report in that state too.
void HudsArea::open_report(bool opening, const char* src, unsigned line) {
    vlog* log = msgbase_cfg.log;
    const HudsWideData* w = wide();
    const char* fw = w ? w->layout->format_word : "a Hudson";
    const char* word = w ? w->layout->word : "Hudson";
    log_printf(log, "! %s", error_exit_text(12, src, line));
    if (opening)
        log_printf(log, "! Trying to open %s msgbase more than twice.", fw);
    else
        log_printf(log, "! Trying to close an already closed %s msgbase.", word);
    log_printf(log, ": %s, board %u.", echo_id(), static_cast<unsigned>(cfg.board));
    log_printf(log, opening ? "+ Info: This indicates a serious bug."
                            : "+ Info: This indicates a potentially serious bug.");
    log_printf(log, "+ Advice: Report to the Author immediately.");
    vhooks::call_error_exit(12);
}

void HudsArea::open() {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "Open"));
    ++open_count;
    const bool first = w->wide_count == 0;
    ++w->wide_count;
    // Runs for later openers as well: after a wide open only the four scan files are open, and
    // this adds the headers, texts and users.
    huds::raw_open(*w, false, true);
    // Later openers share the copies already loaded. Resetting new_count for them would lose posts
    // that the first area has not yet saved.
    if (first) {
        huds::refresh(*w);
        w->new_count = 0;
    }
    if (w->read_only) msgbase_tell_read_only(*this, w->layout->word);
    // The wide open is not an area. With it and two areas wide_count is 3 and areas is 2, which is
    // allowed; a third area is reported.
    const int areas = w->wide_count - (w->wide_open ? 1 : 0);
    if (areas > 2 || open_count > 2) open_report(true, __FILE__, __LINE__);
    scan();
}

void HudsArea::close() {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "Close"));
    if (open_count <= 0) open_report(false, __FILE__, __LINE__);
    // Only the outermost close saves. With open_count at 2, the inner close just lowers the counts
    // and the message list stays usable.
    if (open_count == 1) {
        huds::save_last(*w, cfg.board, lastread_number());
        if (msgno_list) msgno_list->reset();
    }
    --open_count;
    if (w->wide_count <= 0) open_report(false, __FILE__, __LINE__);
    // The last user of the base releases everything, and the unlock needs msginfo still open. The
    // count is lowered only afterwards.
    if (w->wide_count == 1) {
        huds::unlock(*w);
        huds::raw_close(*w);
        w->index.clear();
        w->index.shrink_to_fit();
    }
    --w->wide_count;
}

// Closes the files for the whole base, including other open areas and a wide open, and gives up
// the lock. The open counts are kept, so resume must follow before the area is used again.
void HudsArea::suspend() {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "Suspend"));
    huds::save_last(*w, cfg.board, lastread_number());
    huds::raw_close(*w);
}

// Reloads the copies because other programs may have changed the files meanwhile. A lock held
// before suspend is not taken again.
void HudsArea::resume() {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "Resume"));
    huds::raw_open(*w, false, true);
    huds::refresh(*w);
}

// The index is reloaded here, so positions in it noted before the call may no longer fit.
void HudsArea::lock() {
    if (HudsWideData* w = wide()) huds::lock(*w);
}

void HudsArea::unlock() {
    if (HudsWideData* w = wide()) huds::unlock(*w);
}
