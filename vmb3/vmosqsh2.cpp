// Squish driver: format start-up and exit, files, refresh and its checks,
// locking, opening and closing an area, the last-read file and the scans.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vall/vcrc.h"
#include "vall/verrtext.h"
#include "vall/vlog.h"
#include "vall/vuser.h"
#include "vmb3/vmofido1.h"
#include "vmb3/vmoopen.h"
#include "vmb3/vmosqsh1.h"

namespace {
// Driver-wide settings shared by the areas. SquishInit fills it, attach_data makes a default one
// if SquishInit has not run, and SquishExit frees it.
std::unique_ptr<SquishWideData> g_wide;

// The first-fit position of a last-read number among ascending numbers.
void lastread_position(std::span<const std::uint32_t> nums, std::uint32_t stored,
                       std::uint32_t& index, std::uint32_t& msgno) {
    // index becomes the count of numbers at or below stored. With 10, 20, 30: stored 20 gives
    // index 2 and msgno 20; stored 25 gives index 2 and msgno 30, the next one present; stored 40
    // gives index 3 and msgno 0.
    const auto it = std::upper_bound(nums.begin(), nums.end(), stored);
    index = static_cast<std::uint32_t>(it - nums.begin());
    msgno = 0;
    if (index > 0 && nums[index - 1] == stored)
        msgno = stored;
    else if (it != nums.end())
        msgno = *it;
}

// Entries that count as present: ascending numbers from the first, none unused;
// two equal leading numbers make an empty area.
std::uint32_t valid_entries(std::span<const squish::index_entry> index) {
    if (index.size() >= 2 && index[0].msgno == index[1].msgno) return 0;
    // Starting prev at 0 also rejects a first number of 0. For 3, 5, 5, 9 the loop stops at the
    // second 5 and returns 2.
    std::uint32_t n = 0, prev = 0;
    for (const auto& e : index) {
        if (e.msgno == squish::kUnused || e.msgno <= prev) break;
        prev = e.msgno;
        ++n;
    }
    return n;
}
// The entries that count as present (as valid_entries) among the first
// limit of an index file, read in pieces up to the first that does not.
std::vector<squish::index_entry> read_valid_index(vfile& sqi, std::uint64_t limit) {
    // prev lives outside the piece loop, so the ascending rule also holds between the last entry
    // of one piece and the first of the next.
    std::vector<squish::index_entry> out;
    constexpr std::size_t kPiece = 4096;
    std::vector<std::uint8_t> raw(kPiece * squish::kIndexSize);
    std::uint32_t prev = 0;
    for (std::uint64_t at = 0; at < limit; at += kPiece) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - at));
        if (sqi.lseek(static_cast<long long>(at * squish::kIndexSize), SEEK_SET) < 0) break;
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the piece is full
        // or the file gives no more.
        while (got < want * squish::kIndexSize) {
            const long r = sqi.read(raw.data() + got, want * squish::kIndexSize - got);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        const auto part = squish::parse_index(std::span<const std::uint8_t>(raw.data(), got));
        for (const auto& e : part) {
            // This must come before the ascending test, which would otherwise stop here and return
            // the single entry already taken instead of an empty list.
            if (out.size() == 1 && e.msgno == out[0].msgno) return {};
            if (e.msgno == squish::kUnused || e.msgno <= prev) return out;
            prev = e.msgno;
            out.push_back(e);
        }
        // Fewer entries than wanted means the file ended early, so a further piece would have
        // nothing to read.
        if (part.size() < want) break;
    }
    return out;
}
}  // namespace

// Replaces the shared settings. Open areas hold a plain pointer to the old object from attach_data
// to detach_data, so call this before any area is opened.
void SquishInit(std::string_view userfile_dir, std::int32_t user_number, bool direct,
                int reuse_mode, int scan_mode) {
    vmo_track t("SquishInit");
    g_wide = std::make_unique<SquishWideData>();
    g_wide->userfile_dir = userfile_dir;
    g_wide->direct = direct;
    // A reuse mode outside 0 to 3 falls back to REUSE_SPLIT; for the scan mode, everything except
    // 1 becomes 2.
    g_wide->reuse_mode = reuse_mode >= 0 && reuse_mode <= 3 ? reuse_mode : squish::REUSE_SPLIT;
    g_wide->scan_mode = scan_mode == 1 ? 1 : 2;
    // A negative number asks for the user to be looked up in the user file directory. The result
    // selects the slot used in the .sql file.
    g_wide->user_number =
        user_number < 0 ? FidoFindUser(userfile_dir) : static_cast<std::uint32_t>(user_number);
}

// Areas must be closed first: their wide_ pointer refers to this object, and save_lastread reads
// the user number through it on close.
void SquishExit() {
    g_wide.reset();
}

// Null until SquishInit or the first attach_data has run, and again after SquishExit. The caller
// does not own the result.
const SquishWideData* squish_wide_data() {
    return g_wide.get();
}

SquishArea::~SquishArea() = default;

std::string SquishArea::file_name(const char* ext) const {
    return std::string(path()) + ext;
}

void SquishArea::attach_data() {
    // An area can be opened without SquishInit; it then works with the default settings, user
    // number included.
    if (!g_wide) g_wide = std::make_unique<SquishWideData>();
    wide_ = g_wide.get();
    data_ = std::make_unique<SquishAreaData>();
}

// data_ being null is how the other methods tell a closed area from an open one, so this comes
// last in close.
void SquishArea::detach_data() {
    data_.reset();
    wide_ = nullptr;
}

// A file that is not open and one whose length cannot be read both count as empty, so callers need
// no error path.
std::uint64_t SquishArea::length_of(vfile& f) {
    if (!f.isopen()) return 0;
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

void SquishArea::write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf,
                          std::size_t n) {
    // A base we may only read is never written (saves were refused before this).
    if (data_ && data_->no_write) return;
    // err takes the error of the write itself, so closing the files below cannot replace it before
    // it is reported.
    int err = 0;
    if (vfile_write_at(f, offset, buf, n, &err)) return;
    const std::string name = file_name(ext);
    raw_close();
    msgbase_fatal(6, __FILE__, __LINE__, "A Squish msgbase file could not be written.",
                  {name + "."}, err);
}

// Opens one of the two base files into f. Needs data_ to exist. On failure it closes whatever was
// already open, so an area never keeps just one of its files.
bool SquishArea::test_open(vfile& f, const char* ext) {
    vmo_track t("SquishTestOpen");
    const std::string name = file_name(ext);
    const auto r = msgbase_open_base(name, true);
    if (r.fd >= 0) {
        f.attach(r.fd);
        // One read-only file makes the whole area read-only: the flag is only ever raised here,
        // and raw_open clears it before the first file.
        data_->no_write = data_->no_write || r.read_only;
        return true;
    }
    raw_close();
    if (r.gave_up)
        msgbase_fatal(1, __FILE__, __LINE__, "A Squish msgbase file could not be opened.",
                      {name + "."}, r.error ? r.error : EACCES);
    // A missing directory or a file we may not read: reported, the area stays empty.
    data_->usable = false;
    msgbase_tell_unavailable(*this, "Squish", name, r.error);
    return false;
}

// Opens both files and settles usable and no_write anew each time, so a resume notices changed
// permissions. It reads no content; refresh does that.
void SquishArea::raw_open() {
    vmo_track t("SquishRawOpen");
    data_->usable = true;
    data_->no_write = false;
    // If the data file fails, the index file is not tried, and usable has already been set to
    // false by test_open.
    if (!test_open(data_->sqd, ".sqd") || !test_open(data_->sqi, ".sqi")) return;
    unavailable = false;
    if (data_->no_write) msgbase_tell_read_only(*this, "Squish");
}

// Closes the descriptors but keeps data_, with its base record, index and remembered file state,
// so that suspend and resume can use it. Unwritten changes are not saved here; unlock has to come
// first.
void SquishArea::raw_close() {
    vmo_track t("SquishRawClose");
    if (!data_) return;
    if (data_->sqd.isopen()) data_->sqd.close();
    if (data_->sqi.isopen()) data_->sqi.close();
    // Closing the descriptor gave the lock back.
    data_->locked = false;
}

// Records the fault and logs it once: the same text for an area already marked is not logged
// again. unlock then refuses to write the base back.
void SquishArea::mark_damaged(const std::string& why) {
    if (!data_) return;
    if (!data_->damaged || data_->damage != why) {
        log_printf(msgbase_cfg.log, "! The Squish msgbase %s is damaged; it is left unchanged.",
                   path());
        log_printf(msgbase_cfg.log, ": %s.", why.c_str());
    }
    data_->damaged = true;
    data_->damage = why;
}

// Brings the base record and index in memory into line with the files. Two empty files get a new
// base record, an unchanged base is kept as it is, and anything else is read again and checked. It
// drops the dirty mark, so it must not run between a change and its unlock.
void SquishArea::refresh() {
    vmo_track t("SquishRefresh");
    SquishAreaData& d = *data_;
    if (!d.sqd.isopen()) return;
    const bool suspect = d.chains_suspect;
    // The old fault is set aside because the base is judged afresh; comparing the two at the end
    // decides whether to log.
    const std::string old_damage = d.damaged ? d.damage : std::string();
    d.damaged = false;
    d.damage.clear();
    d.dirty = false;
    const std::uint64_t sqd_len = length_of(d.sqd);
    const std::uint64_t sqi_len = length_of(d.sqi);
    if (sqd_len == 0 && sqi_len == 0) {
        // A new area.
        d.base = squish::base_record::make_new(path());
        const auto b = d.base.bytes();
        write_at(d.sqd, ".sqd", 0, b.data(), b.size());
        d.index.clear();
        d.valid_count = 0;
        d.chains_suspect = false;
        remember_files(b);
        return;
    }
    std::array<std::uint8_t, squish::kBaseSize> buf{};
    const std::size_t got = vfile_read_at(d.sqd, 0, buf.data(), buf.size());
    // The shortcut needs the same base record bytes plus the same index size and modification
    // time. A base that was damaged last time is read in full again, so a repaired one is
    // recognised.
    if (d.seen_valid && old_damage.empty() && got == buf.size() && buf == d.seen_base) {
        pfile::FileStat st;
        if (pfile::stat_fd(d.sqi.handle(), st) == 0 && st.size == d.seen_sqi_size &&
            st.mtime.tv_sec * 1000000000LL + st.mtime.tv_nsec == d.seen_sqi_mtime_ns) {
            // Nobody changed the base since this driver last saw it.
            d.chains_suspect = suspect;
            return;
        }
    }
    // From here the memory copy is in doubt. seen_valid comes back only through remember_files
    // once the checks pass, so a faulty base cannot take the shortcut next time.
    d.seen_valid = false;
    d.base = squish::base_record{};
    d.base.load(std::span<const std::uint8_t>(buf.data(), got));

    // Every count and offset of the base record is checked against the files
    // before anything is read by it.
    const auto& b = d.base;
    // Offset 0 stands for an empty chain. Any other must leave room for a whole frame header
    // before end_frame; the sum is done in 64 bits because an offset near 4 GiB would wrap round
    // in 32.
    auto frame_ok = [&](std::uint32_t ofs) {
        return ofs == 0 ||
               (ofs >= squish::kBaseSize && std::uint64_t{ofs} + squish::kFrameSize <= b.end_frame);
    };
    // The tests run from the most basic to the most dependent, and the first that fails gives the
    // reason. A fault does not stop the reading below: whatever part of the index is usable still
    // serves scans.
    std::string why;
    if (sqd_len < squish::kBaseSize)
        why = "the data file is shorter than its base record";
    else if (b.len != squish::kBaseSize || b.frame_size != squish::kFrameSize)
        why = "the base record has a wrong record or frame header size";
    else if (b.end_frame < squish::kBaseSize || b.end_frame > sqd_len)
        why = "the end of the used file lies outside the data file";
    else if (!frame_ok(b.first_frame) || !frame_ok(b.last_frame) || !frame_ok(b.first_free) ||
             !frame_ok(b.last_free))
        why = "a chain end lies outside the used file";
    else if ((b.first_frame == 0) != (b.last_frame == 0) ||
             (b.first_free == 0) != (b.last_free == 0) || (b.num_msg == 0) != (b.first_frame == 0))
        why = "the chain ends disagree with each other";
    else if (sqi_len % squish::kIndexSize != 0)
        why = "the index file is cut inside a record";
    else if (std::uint64_t{b.num_msg} * squish::kIndexSize != sqi_len)
        why = "the base record counts " + std::to_string(b.num_msg) + " messages, the index " +
              std::to_string(sqi_len / squish::kIndexSize);

    // Every message takes at least a frame header in the used data file, so
    // no more entries are read than it can hold, whatever the base record or
    // the index's length says; the index is read in pieces.
    const std::uint64_t used = std::min<std::uint64_t>(b.end_frame, sqd_len);
    // The subtraction is guarded because a file shorter than the base record would make the
    // unsigned result wrap to a huge number.
    const std::uint64_t room =
        used > squish::kBaseSize ? (used - squish::kBaseSize) / squish::kFrameSize : 0;
    // If the base record says 12 messages and the index holds 10, 10 are read; the mismatch has
    // already been put into why.
    std::uint64_t count = std::min<std::uint64_t>(b.num_msg, sqi_len / squish::kIndexSize);
    if (count > room) {
        if (why.empty())
            why = "the index counts " + std::to_string(count) +
                  " messages, more than the data file can hold";
        count = room;
    }
    d.index.clear();
    d.index.reserve(static_cast<std::size_t>(count));
    constexpr std::size_t kPiece = 4096;
    std::vector<std::uint8_t> raw;
    // Reads 4096 entries at a time: a count of 10000 takes pieces of 4096, 4096 and 1808.
    for (std::uint64_t at = 0; at < count; at += kPiece) {
        raw.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, count - at)) *
                   squish::kIndexSize);
        const std::size_t got =
            vfile_read_at(d.sqi, at * squish::kIndexSize, raw.data(), raw.size());
        const auto part = squish::parse_index(std::span<const std::uint8_t>(raw.data(), got));
        d.index.insert(d.index.end(), part.begin(), part.end());
        // A short read ends the loop; the entries that did arrive are kept.
        if (got < raw.size()) break;
    }
    // index keeps every entry read, while valid_count covers the leading ones in good order. Scans
    // and find_index use only that many.
    d.valid_count = valid_entries(d.index);
    if (why.empty() && d.valid_count != d.index.size()) why = "the index numbers are not ascending";
    if (why.empty())
        for (const auto& e : d.index)
            if (e.offset < squish::kBaseSize ||
                std::uint64_t{e.offset} + squish::kFrameSize > b.end_frame) {
                why = "an index entry points outside the used file";
                break;
            }
    d.chains_suspect = suspect;
    // Only a base that passed is remembered, as this is what allows the shortcut on the next
    // refresh.
    if (why.empty()) remember_files(buf);
    if (!why.empty()) {
        // The same fault found again is not reported again.
        d.damaged = why == old_damage;
        d.damage = d.damaged ? why : std::string();
        mark_damaged(why);
    }
}

// Walks the frame chains only while they are suspect, and only if refresh found no fault, since
// the walk relies on the base record and index. One clean result clears the suspicion; a problem
// marks the area damaged and leaves the flag set.
void SquishArea::check_chains() {
    SquishAreaData& d = *data_;
    if (d.damaged || !d.chains_suspect) return;
    const auto r = squish::check_base(d.sqd.handle(), d.base, d.index, false);
    if (r.ok)
        d.chains_suspect = false;
    else
        mark_damaged(r.problem);
}

// Takes the lock, then rereads what others may have changed. Locks are not counted: a second call
// does nothing, and the first unlock releases. An area that could not be opened is left alone.
void SquishArea::lock() {
    vmo_track t("SquishLock");
    if (!data_ || !data_->usable) return;
    if (!data_->locked) {
        if (msgbase_cfg.locking) {
            // The lock covers one byte at offset 0 of the data file; unlock must release exactly
            // the same range.
            const int err = msgbase_lock_retry(data_->sqd.handle(), 0, 1, path());
            if (err) {
                const std::string name = std::string(path()) + ".SQD.";
                raw_close();
                msgbase_fatal(14, __FILE__, __LINE__, "A Squish msgbase file could not be locked.",
                              {name}, err);
            }
        }
        data_->locked = true;
        // Between lock and unlock the base record and index in memory are the
        // truth: a second lock must not read over changes not yet written.
        refresh();
        // What another program may have left half-written is walked under the lock.
        check_chains();
    }
}

// Stores what refresh compares against. Call it after the last write to the files, or this
// program's own change to the index would look like one made by somebody else.
void SquishArea::remember_files(const std::array<std::uint8_t, squish::kBaseSize>& base_bytes) {
    SquishAreaData& d = *data_;
    pfile::FileStat st;
    // If the file state cannot be read, seen_valid stays false and the next refresh reads
    // everything.
    d.seen_valid = pfile::stat_fd(d.sqi.handle(), st) == 0;
    d.seen_base = base_bytes;
    d.seen_sqi_size = st.size;
    d.seen_sqi_mtime_ns = st.mtime.tv_sec * 1000000000LL + st.mtime.tv_nsec;
}

// Keeps the lowest changed index position, from which unlock rewrites the file. Calls with 7, 3
// and 9 leave 3. The first call after a clean state sets the position whatever the old value was.
void SquishArea::mark_dirty(std::size_t from) {
    SquishAreaData& d = *data_;
    if (!d.dirty || from < d.dirty_from) d.dirty_from = from;
    d.dirty = true;
}

// Writes pending changes, then releases the lock. The order matters: another program may read the
// base as soon as the range is free.
void SquishArea::unlock() {
    vmo_track t("SquishUnlock");
    if (!data_ || !data_->locked) return;
    SquishAreaData& d = *data_;
    // Only what this program changed under the lock goes back, and never into
    // a base that did not read right.
    if (d.dirty && !d.damaged && !d.no_write) {
        const auto b = d.base.bytes();
        write_at(d.sqd, ".sqd", 0, b.data(), b.size());
        // The position can lie past the end after entries were removed. With 9 entries left and
        // dirty_from 12, from becomes 9, no entries are written, and the file is only cut to its
        // new length.
        const std::size_t from = std::min(d.dirty_from, d.index.size());
        const auto tail = squish::index_bytes(std::span(d.index).subspan(from));
        write_at(d.sqi, ".sqi", from * squish::kIndexSize, tail.data(), tail.size());
        const std::uint64_t len = std::uint64_t{d.index.size()} * squish::kIndexSize;
        // Cuts off old entries behind the new end; refresh would otherwise find that the index
        // length disagrees with the message count.
        if (length_of(d.sqi) != len)
            pfile::truncate_fd(d.sqi.handle(), static_cast<std::int64_t>(len));
        // Comes after the truncation, so the size and time remembered are the final ones.
        remember_files(b);
    }
    d.dirty = false;
    d.dirty_from = 0;
    if (msgbase_cfg.locking) pfile::unlock_range(d.sqd.handle(), 0, 1);
    d.locked = false;
}

// Works for closed areas too, taking the user number from the shared settings when wide_ is null.
// A missing file or a slot past its end gives 0, meaning nothing read yet.
std::uint32_t SquishArea::read_lastread() const {
    const std::uint32_t user = wide_ ? wide_->user_number : (g_wide ? g_wide->user_number : 0);
    vfile f(file_name(".sql"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return 0;
    std::uint8_t b[4] = {};
    // Each user has a four-byte slot, low byte first: user 5 is read at offset 20.
    if (f.lseek(std::int64_t{user} * 4, SEEK_SET) < 0 || f.read(b, 4) != 4) return 0;
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

// Writes the user's slot in the .sql file, creating the file if needed. Needs wide_, so it has to
// run before detach_data. Read-only and unusable areas are skipped, and a failed open or write is
// not reported.
void SquishArea::save_lastread() {
    vmo_track t("SquishSaveLastread");
    if (!wide_ || (data_ && (data_->no_write || !data_->usable))) return;
    vfile f(file_name(".sql"), VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return;
    const std::uint32_t v = lastread_number();
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    if (f.lseek(std::int64_t{wide_->user_number} * 4, SEEK_SET) >= 0) f.write(b, 4);
}

void SquishArea::open() {
    vmo_track t("SquishOpen");
    if (count_open("a Squish", false, __FILE__, __LINE__)) {
        // Each step needs the one before: raw_open fills the files in data_, refresh reads them,
        // check_chains walks what refresh loaded, and scan takes its numbers from that index.
        attach_data();
        raw_open();
        refresh();
        check_chains();
        scan();
    }
}

void SquishArea::close() {
    vmo_track t("SquishClose");
    if (count_close("a Squish", false, __FILE__, __LINE__)) {
        // The last-read number goes first, while wide_ and data_ still exist. unlock comes before
        // raw_close because it writes through the open descriptors.
        save_lastread();
        if (data_->locked) unlock();
        raw_close();
        if (msgno_list) msgno_list->reset();
        detach_data();
    }
    close_done();
}

// Gives up the files but keeps data_, so the area still counts as open to methods that test that
// pointer. Changes pending under a lock are written first.
void SquishArea::suspend() {
    vmo_track t("SquishSuspend");
    if (!data_) return;
    save_lastread();
    if (data_->locked) unlock();
    raw_close();
}

// Only the descriptors come back. The index in memory is as old as before the suspend until lock
// refreshes it.
void SquishArea::resume() {
    vmo_track t("SquishResume");
    if (data_) raw_open();
}

void SquishArea::scan() {
    vmo_track t("SquishScan");
    raw_scan(true, false);
}

void SquishArea::scan_area() {
    vmo_track t("SquishScanArea");
    raw_scan(false, false);
}

void SquishArea::scan_area_pm() {
    vmo_track t("SquishScanAreaPM");
    raw_scan(true, true);
    // Keeps the message count but not the numbers, the same list state that scan_area leaves. The
    // personal messages found are in pm_list.
    if (msgno_list) {
        const std::uint32_t n = msgno_list->count();
        msgno_list->reset();
        msgno_list->resize(n);
    }
}

// Finds the message numbers, the last-read position and, if asked, the personal mail. An open area
// uses the index in memory, a closed one reads the files. store decides whether msgno_list gets
// the numbers or just their count.
void SquishArea::raw_scan(bool store, bool personal) {
    vmo_track t("SquishRawScan");
    // Without shared settings a local default object is used, so a scan of a closed area does not
    // create the global one.
    const SquishWideData* wide = g_wide ? g_wide.get() : nullptr;
    const SquishWideData defaults;
    if (!wide) wide = &defaults;
    const std::uint32_t lastread = read_lastread();

    std::vector<squish::index_entry> scratch;
    std::span<const squish::index_entry> index;
    std::uint32_t n = 0;
    if (data_) {
        index = data_->index;
        n = data_->valid_count;
    } else {
        // A closed area is read, never created or written.
        vfile sqi(file_name(".sqi"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        vfile sqd(file_name(".sqd"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        // A base not made yet is a new area; a missing directory or a file we may
        // not read is not.
        if (!sqd.isopen()) {
            const int err = sqd.status();
            if (err != ENOENT || !msgbase_parent_dir_exists(file_name(".sqd")))
                msgbase_tell_unavailable(*this, "Squish", file_name(".sqd"), err);
        }
        std::uint64_t count = 0;
        const long long sqi_len = sqi.isopen() ? sqi.filelength() : 0;
        if (sqi_len > 0) count = static_cast<std::uint64_t>(sqi_len) / squish::kIndexSize;
        // Each message takes at least a frame header in the data file.
        const long long sqd_len = sqd.isopen() ? sqd.filelength() : 0;
        const std::uint64_t room =
            sqd_len > static_cast<long long>(squish::kBaseSize)
                ? (static_cast<std::uint64_t>(sqd_len) - squish::kBaseSize) / squish::kFrameSize
                : 0;
        // The base record is read in scan mode 1, and in either mode when the index holds exactly
        // one entry. The smaller of the two counts is used.
        if (count == 1 || (wide->scan_mode == 1 && sqi.isopen())) {
            std::array<std::uint8_t, squish::kBaseSize> buf{};
            if (sqd.isopen() &&
                sqd.read(buf.data(), buf.size()) == static_cast<long>(squish::kBaseSize)) {
                squish::base_record b;
                b.load(buf);
                if (b.num_msg > count)
                    log_printf(msgbase_cfg.log,
                               "! The Squish msgbase %s counts %lu messages, its index %lu.",
                               path(), static_cast<unsigned long>(b.num_msg),
                               static_cast<unsigned long>(count));
                count = std::min<std::uint64_t>(count, b.num_msg);
            }
        }
        count = std::min(count, room);
        if (sqi.isopen()) scratch = read_valid_index(sqi, count);
        // index is only a view, so scratch is declared at function level to outlive the personal
        // mail loop below.
        index = scratch;
        n = static_cast<std::uint32_t>(scratch.size());
    }

    std::vector<std::uint32_t> numbers(n);
    for (std::uint32_t i = 0; i < n; ++i) numbers[i] = index[i].msgno;
    std::uint32_t lr_index = 0, lr_msgno = 0;
    lastread_position(numbers, lastread, lr_index, lr_msgno);
    if (msgno_list) {
        msgno_list->reset();
        if (store) {
            msgno_list->reserve(n);
            for (std::uint32_t num : numbers) msgno_list->append(num);
        } else {
            msgno_list->resize(n);
        }
    }
    // lastread_index is the number of messages at or below the stored number; lastread_msgno is 0
    // if that message is gone and none follows it.
    lastread_index = lr_index;
    lastread_msgno = lr_msgno;

    // Stays at -1 in the trace line when no personal scan was made, which tells that apart from a
    // scan that found 0.
    int pm_count = -1;
    if (personal && pm_list) {
        pm_list->reset();
        pm_count = 0;
        std::vector<std::uint32_t> hashes;
        // Bit 4 of pm_options searches for all configured names, otherwise only the first; with no
        // names configured nothing can match.
        const int names = (msgbase_cfg.pm_options & 4) ? msgbase_cfg.username_count()
                                                       : std::min(1, msgbase_cfg.username_count());
        for (int k = 0; k < names; ++k)
            hashes.push_back(string_hash(msgbase_cfg.usernames[static_cast<std::size_t>(k)], true));
        // Starts just past the last-read position: with numbers 10, 20, 30 and last read 20, only
        // 30 is looked at.
        for (std::uint32_t i = lr_index; i < n; ++i) {
            const auto& e = index[i];
            // Entries with the top hash bit set are passed over before the names are compared.
            if (e.hash & 0x80000000u) continue;
            if (std::find(hashes.begin(), hashes.end(), e.hash) == hashes.end()) continue;
            pm_list->append(e.msgno);
            ++pm_count;
        }
    }

    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), n, lr_index, static_cast<unsigned long>(n ? numbers.front() : 0),
                   static_cast<unsigned long>(n ? numbers.back() : 0),
                   static_cast<unsigned long>(lastread), wide->user_number, pm_count);
}

// Returns a position counted from 1, with 0 for not found: in 10, 20, 30 the number 20 gives 2.
// The binary search needs ascending numbers, hence the limit to valid_count.
std::uint32_t SquishArea::find_index(std::uint32_t msgno) const {
    if (!data_ || msgno == 0 || data_->valid_count == 0) return 0;
    const auto first = data_->index.begin();
    const auto last = first + data_->valid_count;
    const auto it =
        std::lower_bound(first, last, msgno,
                         [](const squish::index_entry& e, std::uint32_t v) { return e.msgno < v; });
    if (it == last || it->msgno != msgno) return 0;
    return static_cast<std::uint32_t>(it - first) + 1;
}

void SquishArea::new_msgno(MessageRecord& msg) {
    if (!data_) return;
    // The number the save will give: never at or below a number already present.
    std::uint32_t next = data_->base.next_msgno;
    // If the base record says 5 but the last entry is 9, the new number is 10. Nothing is
    // reserved: the base record is not changed here.
    if (!data_->index.empty() && next <= data_->index.back().msgno)
        next = data_->index.back().msgno + 1;
    msg.msgno = next;
}

// Searches user.bbs for a name that fits the pattern in name. A null buffer, zero room or a file
// that cannot be opened gives null.
char* SquishArea::user_lookup(char* name, std::size_t room) {
    if (!name || room == 0) return nullptr;
    const std::string dir = g_wide ? g_wide->userfile_dir : std::string();
    std::string file = prefix_path(dir, "user.bbs");
    vfile f(file, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return nullptr;
    MaximusUser user;
    // user works through a pointer to f, so f is declared first and outlives it.
    user.set_file(&f);
    return user.find_wild_into(name, room);
}

int SquishArea::renumber() {
    return 0;
}
