// WildCat! driver: format start-up and exit, opening and closing an area, the
// index refresh and its checks, locking, the last-read file and the scans.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "lib/error_text.h"
#include "lib/log.h"
#include "msgbase/open_shared.h"
#include "msgbase/wildcat/wildcat.h"

namespace {
// Set by WCatInit and dropped by WCatExit. The last-read code tests it for null and falls back to
// user number 0.
std::unique_ptr<WCatWideData> g_wide;

// A closed file and a failed length query both give 0, so refresh never turns a negative length
// into a huge unsigned one.
std::uint64_t length_of(vfile& f) {
    if (!f.isopen()) return 0;
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

}  // namespace

void WCatInit(std::uint32_t user_number) {
    vmo_track t("WCatInit");
    g_wide = std::make_unique<WCatWideData>();
    g_wide->user_number = user_number;
}

void WCatExit() {
    g_wide.reset();
}

const WCatWideData* wcat_wide_data() {
    return g_wide.get();
}

WCatArea::~WCatArea() = default;

std::string WCatArea::file_name(const char* ext) const {
    return std::string(path()) + ext;
}

// Attaches .IX first and .DAT second. The usable flag stays false until both are attached; open()
// and lock() test it before they refresh the index.
void WCatArea::raw_open() {
    vmo_track t("WCatRawOpen");
    WCatAreaData& d = *data_;
    d.usable = false;
    d.read_only = false;
    const char* exts[] = {".IX", ".DAT"};
    vfile* files[] = {&d.ix, &d.dat};
    for (int i = 0; i < 2; ++i) {
        vmo_track tt("WCatTestOpen");
        const std::string name = file_name(exts[i]);
        const auto r = msgbase_open_base(name, true);
        if (r.fd >= 0) {
            files[i]->attach(r.fd);
            // One read-only file makes the whole area read-only: a writable .IX beside a read-only
            // .DAT still means that nothing is stored.
            d.read_only = d.read_only || r.read_only;
            continue;
        }
        // When .DAT is the one that fails, .IX is already attached, so both are closed before the
        // failure is handled.
        raw_close();
        if (r.gave_up)
            msgbase_fatal(1, __FILE__, __LINE__, "A WildCat! msgbase file could not be opened.",
                          {name + "."}, r.error ? r.error : EACCES);
        // One area that cannot be opened is reported and stays empty.
        errno = r.error ? r.error : EIO;
        save_os_error();
        log_printf(msgbase_cfg.log, "! A WildCat! msgbase file could not be opened.");
        log_printf(msgbase_cfg.log, ": %s.", name.c_str());
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        return;
    }
    d.usable = true;
    if (d.read_only)
        log_printf(msgbase_cfg.log, "+ The WildCat! msgbase %s is read-only: nothing is stored.",
                   path());
}

void WCatArea::raw_close() {
    vmo_track t("WCatRawClose");
    if (!data_) return;
    data_->ix.close();
    data_->dat.close();
    data_->locked = false;
    data_->usable = false;
}

// Rebuilds the header, the index and the damage text from the files. The index it leaves holds
// only ascending, non-zero numbers whose message headers fit inside the message file; entry_of
// depends on that order. After a fault in an entry, the entries before it stay readable.
void WCatArea::refresh(WCatAreaData& d, bool may_write) {
    vmo_track t("WCatRefresh");
    // Kept aside before the text is cleared, because lock() refreshes each time it takes the lock
    // and the same fault would otherwise be logged again and again.
    const std::string old_damage = d.damage;
    d.index.clear();
    d.damage.clear();
    d.header = wcat::index_header{};
    const std::uint64_t ix_len = length_of(d.ix);
    if (ix_len < wcat::kIndexHeaderSize) {
        if (ix_len != 0) {
            d.damage = "the index file is shorter than its header";
        } else if (may_write && !d.read_only) {
            // Only a completely empty index gets a fresh header, and only where writing is
            // allowed. A short but non-empty file counts as damage and is not overwritten.
            const auto b = wcat::index_header_bytes(d.header);
            vfile_write_at(d.ix, 0, b.data(), b.size());
        }
        return;
    }
    std::uint8_t hb[wcat::kIndexHeaderSize];
    if (vfile_read_at(d.ix, 0, hb, sizeof hb) != sizeof hb) {
        d.damage = "the index header cannot be read";
        return;
    }
    d.header = wcat::parse_index_header(hb);
    const std::uint64_t present = (ix_len - wcat::kIndexHeaderSize) / wcat::kEntrySize;
    // The smaller of the two counts wins: a header that claims 5 messages over 3 stored entries
    // reads 3, and the mismatch is recorded as damage below.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(d.header.count, present));
    std::vector<std::uint8_t> raw(n * wcat::kEntrySize);
    // Cut to the length the read returned, so parse_index never takes the zero filling of the
    // buffer for entries.
    raw.resize(vfile_read_at(d.ix, wcat::kIndexHeaderSize, raw.data(), raw.size()));
    d.index = wcat::parse_index(raw);

    // Every count, number and offset is checked against what the files hold.
    const std::uint64_t dat_len = length_of(d.dat);
    std::string why;
    if (d.header.size != wcat::kIndexHeaderSize)
        why = "the index header has a wrong size field";
    else if (d.header.count > present)
        why = "the index header counts " + std::to_string(d.header.count) +
              " messages, the index " + std::to_string(present);
    std::size_t ok = 0;
    std::uint16_t prev = 0;
    for (; ok < d.index.size(); ++ok) {
        const auto& e = d.index[ok];
        // The test against prev rejects duplicates as well as steps back, and a zero number is
        // refused even in first place.
        if (e.msgno == 0 || e.msgno <= prev) {
            if (why.empty()) why = "the index numbers are not ascending";
            break;
        }
        // The sum is made in 64 bits, since an offset near the top of the 32-bit range would wrap
        // round and pass the test.
        if (std::uint64_t{e.offset} + wcat::kHeaderSize > dat_len) {
            if (why.empty()) why = "an index entry points outside the message file";
            break;
        }
        prev = e.msgno;
    }
    // Drops the faulty entry and everything after it: the numbers 4, 7, 7, 9 leave 4 and 7.
    d.index.resize(ok);
    // new_msgno hands out this number, so a value at or below the last one would give a duplicate
    // or break the ascending order.
    if (why.empty() && !d.index.empty() && d.header.next <= d.index.back().msgno)
        why = "the next message number is not above the last one";
    if (!why.empty()) {
        // Only a fault newly found is reported.
        if (why != old_damage)
            log_printf(msgbase_cfg.log,
                       "! The WildCat! msgbase %s is damaged; it is left unchanged.", path());
        if (why != old_damage) log_printf(msgbase_cfg.log, ": %s.", why.c_str());
        d.damage = why;
    }
}

void WCatArea::lock() {
    vmo_track t("WCatLock");
    if (!data_ || data_->locked || !data_->usable) return;
    if (msgbase_cfg.locking && !data_->read_only) {
        // The lock covers the first byte of .IX only; it works as an agreement between programs
        // that lock the same byte.
        const int err = msgbase_lock_retry(data_->ix.handle(), 0, 1, file_name(".IX"));
        if (err) {
            const std::string name = std::string(path()) + ".IX.";
            raw_close();
            msgbase_fatal(14, __FILE__, __LINE__, "A WildCat! msgbase file could not be locked.",
                          {name}, err);
        }
    }
    // The refresh comes after the lock is held, so the index includes what others stored before it
    // and cannot go stale through them while they respect the lock.
    refresh(*data_, true);
    data_->locked = true;
}

void WCatArea::unlock() {
    vmo_track t("WCatUnlock");
    if (!data_ || !data_->locked) return;
    // Same condition as in lock(), so a range is released only if one was taken. The locked flag
    // is also set when locking is off or the area is read-only.
    if (msgbase_cfg.locking && !data_->read_only) pfile::unlock_range(data_->ix.handle(), 0, 1);
    data_->locked = false;
}

std::uint32_t WCatArea::read_lastread() const {
    const std::uint32_t user = g_wide ? g_wide->user_number : 0;
    vfile f(file_name(".lrd"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return 0;
    std::uint8_t b[4] = {};
    // Each user owns a four-byte slot, so user 3 is read at offset 12. A file that ends before the
    // slot yields 0, meaning nothing read yet.
    if (vfile_read_at(f, std::uint64_t{user} * 4, b, 4) != 4) return 0;
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

void WCatArea::save_lastread() {
    vmo_track t("WCatSaveLastread");
    if (!data_ || data_->read_only) return;
    const std::uint32_t user = g_wide ? g_wide->user_number : 0;
    vfile f(file_name(".LRD"), VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return;
    const std::uint32_t v = lastread_number();
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    // Writes the low byte first into the slot of the current user, leaving the slots of other
    // users alone.
    vfile_write_at(f, std::uint64_t{user} * 4, b, 4);
}

void WCatArea::open() {
    vmo_track t("WCatOpen");
    if (count_open("a WildCat!", false, __FILE__, __LINE__)) {
        data_ = std::make_unique<WCatAreaData>();
        raw_open();
        if (data_->usable) refresh(*data_, true);
        // Runs even if the files could not be opened; the index is then empty, and the scan gives
        // an empty list.
        scan();
    }
}

void WCatArea::close() {
    vmo_track t("WCatClose");
    if (count_close("a WildCat!", false, __FILE__, __LINE__)) {
        // The order matters: save_lastread needs data_, unlock needs the .IX handle still open,
        // and data_ goes last because the steps before it use it.
        save_lastread();
        if (data_->locked) unlock();
        raw_close();
        if (msgno_list) msgno_list->reset();
        data_.reset();
    }
    close_done();
}

void WCatArea::suspend() {
    vmo_track t("WCatSuspend");
    save_lastread();
}

void WCatArea::resume() {
    vmo_track t("WCatResume");
}

void WCatArea::scan() {
    vmo_track t("WCatScan");
    raw_scan(true, false);
}

void WCatArea::scan_area() {
    vmo_track t("WCatScanArea");
    raw_scan(false, false);
}

void WCatArea::scan_area_pm() {
    vmo_track t("WCatScanAreaPM");
    raw_scan(true, true);
}

// With fill the list gets the message numbers, otherwise only its size is set. Both the open and
// the closed case end in the same last-read calculation.
void WCatArea::raw_scan(bool fill, bool free_list) {
    vmo_track t("WCatRawScan");
    const std::uint32_t lastread = read_lastread();
    // Declared outside the branch so that the entries moved out of the temporary area data outlive
    // it and the index pointer stays valid.
    std::vector<wcat::index_entry> scratch;
    const std::vector<wcat::index_entry>* index = &scratch;
    if (data_) {
        index = &data_->index;
    } else {
        // A closed area is read, never created or written.
        WCatAreaData d;
        d.ix.open(file_name(".IX"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        d.dat.open(file_name(".DAT"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        if (d.ix.isopen() && d.dat.isopen()) {
            d.read_only = true;
            refresh(d, false);
            scratch = std::move(d.index);
        }
    }
    const std::size_t n = index->size();
    if (msgno_list) {
        msgno_list->reset();
        if (fill) {
            msgno_list->reserve(static_cast<std::uint32_t>(n));
            for (const auto& e : *index) msgno_list->append(e.msgno);
        } else {
            msgno_list->resize(static_cast<std::uint32_t>(n));
        }
    }
    // The first entry at or above the last-read number decides both values.
    std::uint32_t p = static_cast<std::uint32_t>(n), number = 0;
    // With the numbers 3, 5, 9, a last-read number of 5 gives index 2 and number 5, 6 gives index
    // 2 and number 9, and 10 gives index 3 and number 0.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = (*index)[i].msgno;
        if (m < lastread) continue;
        number = m;
        p = static_cast<std::uint32_t>(m == lastread ? i + 1 : i);
        break;
    }
    lastread_index = p;
    lastread_msgno = number;
    if (free_list && msgno_list) {
        // No personal-mail scan in these areas: only the count stays.
        const std::uint32_t c = msgno_list->count();
        msgno_list->reset();
        msgno_list->resize(c);
    }
    if (free_list && pm_list) pm_list->reset();
    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), static_cast<unsigned>(n), p,
                   static_cast<unsigned long>(n ? index->front().msgno : 0),
                   static_cast<unsigned long>(n ? index->back().msgno : 0),
                   static_cast<unsigned long>(lastread), g_wide ? g_wide->user_number : 0, -1);
}

// Returns the zero-based position in the index, or -1 for number 0, a closed area or an unknown
// number. The binary search needs the ascending order that refresh enforces.
long WCatArea::entry_of(std::uint32_t msgno) const {
    if (!data_ || msgno == 0) return -1;
    const auto& idx = data_->index;
    const auto it =
        std::lower_bound(idx.begin(), idx.end(), msgno,
                         [](const wcat::index_entry& e, std::uint32_t v) { return e.msgno < v; });
    if (it == idx.end() || it->msgno != msgno) return -1;
    return static_cast<long>(it - idx.begin());
}

// Takes the number from the last refresh and does not advance it, so two calls with no change to
// the header in between give the same number.
void WCatArea::new_msgno(MessageRecord& msg) {
    if (!data_) return;
    msg.msgno = data_->header.next;
}
