// AdeptXBBS driver: opening and closing an area, the index in memory and
// its checks, the last-read file and the scans.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/adept/adept.h"

namespace {

// Falls back to a shared default object while xbbs_wide_data() is null, which is the case before
// XbbsInit and after XbbsExit, so callers can read user_number without a check. Don't keep the
// reference across either call, because both replace or free the object behind it.
const XbbsWideData& wide_or_default() {
    static const XbbsWideData defaults;
    const XbbsWideData* w = xbbs_wide_data();
    return w ? *w : defaults;
}

// An open for writing refused with EACCES: true when the file (or its
// directory) may not be written, false when another holder's share mode
// refused it. Only the second is worth a wait.
bool refused_by_permission(const std::string& name, int share) {
    // A read-only open under the same share mode tells the cases apart. If it succeeds, the share
    // mode was no obstacle, so the refusal came from write permission.
    int fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, share);
    if (fd >= 0) {
        pfile::close_fd(fd);
        return true;
    }
    if (errno != EACCES) return true;
    // The second try denies nothing to others. If even this fails, the file cannot be read at all;
    // if it succeeds, only the share mode stood in the way.
    fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, VSH_DENYNO);
    if (fd < 0) return true;
    pfile::close_fd(fd);
    return false;
}

}  // namespace

XbbsArea::~XbbsArea() = default;

// A non-null data_ is what marks the area as open: raw_scan, new_msgno, save_lastread and
// raw_close all test it.
void XbbsArea::attach_data() {
    data_ = std::make_unique<XbbsAreaData>();
}

void XbbsArea::detach_data() {
    data_.reset();
}

// A file that is not open, or whose length cannot be read, counts as empty, so refresh can run
// after test_open has left a file unopened.
std::uint64_t XbbsArea::length_of(vfile& f) const {
    if (!f.isopen()) return 0;
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

void XbbsArea::test_open(vfile& f, const char* ext) {
    vmo_track t("XbbsTestOpen");
    XbbsAreaData& d = *data_;
    const std::string name = file_name(ext);
    const int access = d.read_only ? VO_RDONLY | VO_BINARY : VO_RDWR | VO_CREAT | VO_BINARY;
    unsigned long tries = 0;
    for (;;) {
        const int fd = pfile::open_shared(name, access, msgbase_cfg.share_mode);
        if (fd >= 0) {
            f.attach(fd);
            break;
        }
        // Saved at once, because the probes in refused_by_permission overwrite errno and the
        // messages below still need the first reason.
        const int err = errno;
        if (d.read_only && err == ENOENT) break;  // a file that is not there reads as empty
        if (err != EACCES || refused_by_permission(name, msgbase_cfg.share_mode)) {
            // A base this user may read but not write is read and never written;
            // one that cannot be read at all reads as empty.
            log_printf(msgbase_cfg.log, "! The AdeptXBBS area %s cannot be written: %s.", path(),
                       std::strerror(err));
            d.read_only = true;
            // Shared with save_lastread, which then stays quiet if the last-read file cannot be
            // written either.
            d.reported_write = true;
            const int rfd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
            if (rfd >= 0) f.attach(rfd);
            break;
        }
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 0, name.c_str())) {
            // Files opened earlier in raw_open are closed before the fatal exit, for example .Data
            // when .Index stays locked.
            raw_close();
            msgbase_fatal(1, __FILE__, __LINE__, "An AdeptXBBS msgbase file could not be opened.",
                          {name + "."}, err);
        }
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
}

void XbbsArea::raw_open() {
    vmo_track t("XbbsRawOpen");
    test_open(data_->data, ".Data");
    test_open(data_->index, ".Index");
    test_open(data_->text, ".Text");
}

void XbbsArea::raw_close() {
    vmo_track t("XbbsRawClose");
    if (!data_) return;
    if (data_->data.isopen()) data_->data.close();
    if (data_->index.isopen()) data_->index.close();
    if (data_->text.isopen()) data_->text.close();
}

// Logs only when the area was not marked before or the reason has changed, so repeated refreshes
// of the same damage give one log line.
void XbbsArea::mark_damaged(const std::string& why) {
    XbbsAreaData& d = *data_;
    if (!d.damaged || d.damage != why)
        log_printf(msgbase_cfg.log, "! The AdeptXBBS area %s is damaged; it is left unchanged: %s.",
                   path(), why.c_str());
    d.damaged = true;
    d.damage = why;
}

// Loads the whole index into memory and compares the file lengths. It needs attach_data and
// raw_open first, and scan relies on the count it sets.
void XbbsArea::refresh() {
    vmo_track t("XbbsRefresh");
    XbbsAreaData& d = *data_;
    const std::uint64_t ilen = length_of(d.index);
    const std::uint64_t dlen = length_of(d.data);
    // The division drops a partial record at the end: three whole records and a few stray bytes
    // give a count of 3, and the remainder is reported further down.
    const std::uint64_t count = ilen / xbbs::kIndexSize;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count * xbbs::kIndexSize));
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // a read gives nothing. The count below comes from the bytes received, so an unread tail never
    // turns into zeroed records.
    if (!raw.empty() && d.index.lseek(0, SEEK_SET) >= 0)
        while (got < raw.size()) {
            const long r = d.index.read(raw.data() + got, raw.size() - got);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
    // The cap leaves room for count + 1 in 32 bits.
    d.count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(got / xbbs::kIndexSize, std::uint64_t{0xFFFFFFFEu}));
    d.index_records.resize(d.count);
    for (std::uint32_t i = 0; i < d.count; ++i)
        d.index_records[i] =
            xbbs::index_record::decode(std::span(raw).subspan(i * xbbs::kIndexSize));

    // The first check that fails names the damage. The two remainder tests come first because the
    // record counts can only be compared sensibly when both files hold whole records.
    std::string why;
    if (ilen % xbbs::kIndexSize)
        why = "the index file is cut inside a record";
    else if (dlen % xbbs::kHeaderSize)
        why = "the header file is cut inside a record";
    else if (dlen / xbbs::kHeaderSize != count)
        why = "the index counts " + std::to_string(count) + " messages, the header file " +
              std::to_string(dlen / xbbs::kHeaderSize);
    // The mark is not permanent: a later refresh that finds matching lengths lifts it.
    if (!why.empty())
        mark_damaged(why);
    else
        d.damaged = false;
}

// The last-read file is an array of 4-byte little-endian numbers, one slot per user with the first
// slot skipped: user 0 is at byte 4, user 5 at byte 24. A missing file or a short read gives 0,
// which raw_scan takes as nothing read yet.
std::uint32_t XbbsArea::read_lastread() const {
    const XbbsWideData& w = wide_or_default();
    vfile f(file_name(".LMR"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    std::uint8_t b[4];
    if (!f.isopen() || f.lseek((std::int64_t{w.user_number} + 1) * 4, SEEK_SET) < 0 ||
        f.read(b, 4) != 4)
        return 0;
    // The top byte is widened to unsigned before the shift, since a set high bit would otherwise
    // land in the sign bit of an int.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

// Takes its value from lastread_number(), which looks in msgno_list, so it must run before that
// list is reset. It does nothing on a closed area, and it does not consult read_only.
void XbbsArea::save_lastread() {
    vmo_track t("XbbsSaveLastread");
    if (!data_) return;
    const XbbsWideData& w = wide_or_default();
    const int fd = pfile::open_shared(file_name(".LMR"), VO_RDWR | VO_CREAT | VO_BINARY,
                                      msgbase_cfg.share_mode);
    if (fd < 0) {
        if (!data_->reported_write)
            log_printf(msgbase_cfg.log, "! The last-read file %s cannot be written: %s.",
                       file_name(".LMR").c_str(), std::strerror(errno));
        data_->reported_write = true;
        return;
    }
    vfile f(fd);
    const std::uint32_t v = lastread_number();
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    if (f.lseek((std::int64_t{w.user_number} + 1) * 4, SEEK_SET) >= 0) f.write(b, 4);
}

void XbbsArea::open() {
    vmo_track t("XbbsOpen");
    // Only the first of nested opens does the work. Each step needs the one before it: the data
    // object, then the files, then the index count that scan turns into message numbers.
    if (count_open("an AdeptXBBS", false, __FILE__, __LINE__)) {
        attach_data();
        raw_open();
        refresh();
        scan();
    }
}

void XbbsArea::close() {
    vmo_track t("XbbsClose");
    // Only the last close does the work. The last-read number is saved while the list still
    // exists, and the files are closed before the object that holds them is freed. close_done runs
    // for nested closes too.
    if (count_close("an AdeptXBBS", false, __FILE__, __LINE__)) {
        save_lastread();
        raw_close();
        if (msgno_list) msgno_list->reset();
        detach_data();
    }
    close_done();
}

// The files stay open here, which is why resume has nothing to do.
void XbbsArea::suspend() {
    vmo_track t("XbbsSuspend");
    save_lastread();
}

void XbbsArea::resume() {
    vmo_track t("XbbsResume");
}

void XbbsArea::scan() {
    vmo_track t("XbbsScan");
    raw_scan(true, false);
}

void XbbsArea::scan_area() {
    vmo_track t("XbbsScanArea");
    raw_scan(false, false);
}

void XbbsArea::scan_area_pm() {
    vmo_track t("XbbsScanArea*M");
    raw_scan(true, true);
}

// Rebuilds the message list and the last-read position for an open or a closed area. Only fill
// without free writes the numbers; the other callers get a list of the right size whose entries
// are not set here.
void XbbsArea::raw_scan(bool fill, bool free) {
    vmo_track t("XbbsRawScan");
    const std::uint32_t lastread = read_lastread();
    std::uint32_t n = 0;
    if (data_) {
        n = data_->count;
    } else {
        // A closed area is counted from its index's length, never created.
        vfile f(file_name(".Index"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        const long long len = f.isopen() ? f.filelength() : 0;
        if (len > 0)
            n = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(len) / xbbs::kIndexSize, 0xFFFFFFFEu));
    }
    if (msgno_list) {
        msgno_list->reset();
        if (fill && !free) {
            auto nums = msgno_list->resize(n);
            // A message's number is its position in the index, so three records give 1, 2, 3.
            for (std::uint32_t i = 0; i < n; ++i) nums[i] = i + 1;
        } else {
            msgno_list->resize(n);
        }
    }
    // With 10 messages, a stored 0 gives index 0 and message 1, a stored 4 gives 4 and 4, and a
    // stored 12, beyond the end, gives index 10 and message 0.
    if (n == 0) {
        lastread_index = lastread_msgno = 0;
    } else if (lastread == 0) {
        lastread_index = 0;
        lastread_msgno = 1;
    } else if (lastread <= n) {
        lastread_index = lastread_msgno = lastread;
    } else {
        lastread_index = n;
        lastread_msgno = 0;
    }
    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), n, lastread_index, n ? 1ul : 0ul, static_cast<unsigned long>(n),
                   static_cast<unsigned long>(lastread), wide_or_default().user_number, -1);
}

// Measures the index file again instead of using data_->count, so messages appended since the last
// refresh are counted: three whole records give number 4.
void XbbsArea::new_msgno(MessageRecord& msg) {
    if (!data_) return;
    // What the count stands at now; the save takes the number again under its lock.
    msg.msgno = static_cast<std::uint32_t>(length_of(data_->index) / xbbs::kIndexSize) + 1;
}

// Numbers are index positions, so there are no gaps to close.
int XbbsArea::renumber() {
    return 0;
}
