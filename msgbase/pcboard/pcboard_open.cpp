// PCBoard driver: opening and closing a conference, the base header and its
// lock field, and the scans.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/str_util.h"
#include "msgbase/open_shared.h"
#include "msgbase/pcboard/pcboard.h"

namespace {

// A closed file, or one whose length cannot be had, counts as empty, so callers need no separate
// error path.
std::uint64_t length_of(vfile& f) {
    if (!f.isopen()) return 0;
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string index_name(std::string_view path) {
    return std::string(path) + ".IDX";
}

}  // namespace

// The object's address is handed to pcb_note_locked(), so it has to be withdrawn before the object
// goes away.
PcbArea::~PcbArea() {
    pcb_note_locked(this, false);
}

// Opens the message file and the index, or the index alone when with_msg is false. The area
// becomes usable only once each requested file is open; callers must test usable afterwards, as an
// ordinary failure is logged and not returned.
void PcbArea::raw_open(bool with_msg) {
    vmo_track t("PcbRawOpen");
    PcbAreaData& d = *data_;
    d.usable = false;
    d.read_only = false;
    const std::string names[] = {path(), index_name(path())};
    vfile* files[] = {&d.msg, &d.idx};
    for (int i = with_msg ? 0 : 1; i < 2; ++i) {
        vmo_track tt("PcbArea::test_open");
        const auto r = msgbase_open_base(names[i], true);
        if (r.fd >= 0) {
            files[i]->attach(r.fd);
            // One read-only file is enough to make the whole area read-only, since a save writes
            // to both.
            d.read_only = d.read_only || r.read_only;
            continue;
        }
        // Closes the message file again if it was the index that failed, so the area is never left
        // half open.
        raw_close();
        if (r.gave_up) {
            PcbWideClose();
            msgbase_fatal(1, __FILE__, __LINE__, "A PCBoard msgbase file could not be opened.",
                          {names[i] + "."}, r.error ? r.error : EACCES);
        }
        // One conference that cannot be opened is reported and stays empty.
        errno = r.error ? r.error : EIO;
        save_os_error();
        log_printf(msgbase_cfg.log, "! A PCBoard msgbase file could not be opened.");
        log_printf(msgbase_cfg.log, ": %s.", names[i].c_str());
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        return;
    }
    d.usable = true;
    if (d.read_only)
        log_printf(msgbase_cfg.log, "+ The PCBoard msgbase %s is read-only: nothing is stored.",
                   path());
}

// Closes the files but keeps data_, so the area can be opened again. It does not write the header:
// whoever holds the lock calls unlock() first to store the counters.
void PcbArea::raw_close() {
    vmo_track t("PcbRawClose");
    if (!data_) return;
    data_->msg.close();
    data_->idx.close();
    data_->usable = false;
    if (data_->locked) pcb_note_locked(this, false);
    data_->locked = false;
}

// Loads the base header and judges the files anew each time. The first test that fails names the
// damage, and save_message(), lock() and unlock() write nothing to the base while one is set.
void PcbArea::read_base_header() {
    PcbAreaData& d = *data_;
    const std::string old = d.damage;
    d.damage.clear();
    std::array<std::uint8_t, pcb::kBlock> raw{};
    const std::uint64_t len = length_of(d.msg);
    const std::size_t got = vfile_read_at(d.msg, 0, raw.data(), raw.size());
    d.header.load(std::span<const std::uint8_t>(raw.data(), got));
    if (len == 0 && got == 0) {
        // A new conference: blank lock field, no messages.
        d.header.set_lock_field(false);
    } else if (got < pcb::kBlock) {
        d.damage = "the message file is shorter than its base header";
    } else if (d.header.high < d.header.low || (d.header.low == 0 && d.header.high != 0)) {
        // Both numbers at zero is a valid empty base and passes.
        d.damage = "the base header's lowest and highest numbers disagree";
    } else if (len % pcb::kBlock != 0) {
        d.damage = "the message file is cut inside a block";
    } else if (length_of(d.idx) % pcb::kIndexSize != 0) {
        d.damage = "the index file is cut inside a record";
    }
    // Logged only when the finding changed, because lock() may read the header many times while it
    // waits.
    if (!d.damage.empty() && d.damage != old) {
        log_printf(msgbase_cfg.log, "! The PCBoard msgbase %s is damaged; it is left unchanged.",
                   path());
        log_printf(msgbase_cfg.log, ": %s.", d.damage.c_str());
    }
}

// Locks in two layers: a byte-range lock on the six bytes of the lock field, then the text LOCKED
// written into that field. The header is read in between, so the counters used under the lock are
// those on disk. A second call returns at once and is not counted, so one unlock() ends the lock.
void PcbArea::lock() {
    vmo_track t("PcbLock");
    if (!data_ || data_->locked || !data_->usable || !data_->msg.isopen()) return;
    PcbAreaData& d = *data_;
    const bool byte_lock = msgbase_cfg.locking && !d.read_only;
    // The range has to be released while the handle is still open, hence before raw_close().
    auto give_up = [&](int err, const char* detail) {
        if (byte_lock) pfile::unlock_range(d.msg.handle(), 16, 6);
        raw_close();
        std::vector<std::string> details{std::string(path()) + "."};
        if (detail) details.emplace_back(detail);
        msgbase_fatal(14, __FILE__, __LINE__, "A PCBoard msgbase file could not be locked.",
                      details, err);
    };
    if (byte_lock) {
        const int err = msgbase_lock_retry(d.msg.handle(), 16, 6, path());
        if (err) give_up(err, nullptr);
    }
    read_base_header();
    // Another writer that marks the base busy without a byte lock is waited for.
    unsigned long tries = 0;
    // The field is read from the file again after each wait, as only the other program can clear
    // it.
    while (d.header.locked_field()) {
        if (!vhooks::wait_lock_retry(++tries, 1, path()))
            give_up(EACCES, "The base header reads LOCKED");
        read_base_header();
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
    // Set even when the base is damaged or read-only and nothing is written to it; unlock() must
    // be called in those cases too.
    d.locked = true;
    if (d.damage.empty() && !d.read_only) {
        d.header.set_lock_field(true);
        const auto b = d.header.bytes();
        // The area is noted as locked only when the whole block went out, that is when the file
        // really carries the mark.
        if (d.msg.lseek(0, SEEK_SET) >= 0 && d.msg.write(b.data(), b.size()) == long(b.size()))
            pcb_note_locked(this, true);
    }
}

// Clears the mark without unlock(): it works from the block in the file and writes back only bytes
// 16 to 21. The counters in memory may be half changed and are not used. The locked flag and the
// byte-range lock are not touched.
void PcbArea::release_lock_field() {
    if (!data_ || !data_->msg.isopen()) return;
    PcbAreaData& d = *data_;
    std::array<std::uint8_t, pcb::kBlock> raw{};
    if (vfile_read_at(d.msg, 0, raw.data(), raw.size()) == raw.size()) {
        // Only the lock field changes: counters stay as the file holds them.
        std::memset(raw.data() + 16, ' ', 6);
        if (d.msg.lseek(16, SEEK_SET) >= 0) d.msg.write(raw.data() + 16, 6);
    }
    pcb_note_locked(this, false);
}

void PcbArea::unlock() {
    vmo_track t("PcbUnlock");
    if (!data_ || !data_->locked) return;
    PcbAreaData& d = *data_;
    // The whole header goes out here, with the counters save_message() changed, and this must
    // happen before the range is released: the next writer reads them as soon as it gets the lock.
    if (d.damage.empty() && !d.read_only) {
        d.header.set_lock_field(false);
        const auto b = d.header.bytes();
        if (d.msg.lseek(0, SEEK_SET) >= 0) d.msg.write(b.data(), b.size());
    }
    pcb_note_locked(this, false);
    if (msgbase_cfg.locking && !d.read_only) pfile::unlock_range(d.msg.handle(), 16, 6);
    d.locked = false;
}

void PcbArea::open() {
    vmo_track t("PcbOpen");
    if (count_open("a PCBoard", true, __FILE__, __LINE__)) {
        // The shared user files come first, because scan() takes the last-read pointer from them.
        // The scan also runs when the files did not open; the index then counts as empty and the
        // lists are cleared.
        PcbWideOpen();
        data_ = std::make_unique<PcbAreaData>();
        raw_open(true);
        if (data_->usable) read_base_header();
        scan();
    }
}

void PcbArea::close() {
    vmo_track t("PcbClose");
    if (count_close("a PCBoard", true, __FILE__, __LINE__)) {
        // The order matters: the pointer is saved while data_ and the shared files are still
        // there, and unlock() needs the open message file to write the header.
        save_lastread();
        if (data_->locked) unlock();
        raw_close();
        if (msgno_list) msgno_list->reset();
        data_.reset();
        PcbWideClose();
    }
    close_done();
}

// Closes the files like close() but keeps data_ and the message list, so that resume() can go on
// with them.
void PcbArea::suspend() {
    vmo_track t("PcbSuspend");
    if (!data_) return;
    save_lastread();
    if (data_->locked) unlock();
    raw_close();
    PcbWideClose();
}

// The base header is read again, as it may have changed meanwhile. There is no new scan: the list
// and last-read position stay as they were.
void PcbArea::resume() {
    vmo_track t("PcbResume");
    if (!data_) return;
    PcbWideOpen();
    raw_open(true);
    if (data_->usable) read_base_header();
}

void PcbArea::scan() {
    vmo_track t("PcbScan");
    raw_scan(true, false);
}

void PcbArea::scan_area() {
    vmo_track t("PcbScanArea");
    raw_scan(false, false);
}

void PcbArea::scan_area_pm() {
    vmo_track t("PcbScanArea*M");
    raw_scan(true, true);
    // The numbers were only needed for the search. The list is brought to the state scan_area()
    // leaves: the right count, without the numbers.
    if (msgno_list) {
        const std::uint32_t n = msgno_list->count();
        msgno_list->reset();
        msgno_list->resize(n);
    }
}

// Reads the whole index in one go and builds the ascending list of live messages from it, then
// places the last-read pointer in that list and, on request, collects unread mail for the user.
// With store false, the message list gets only its size.
void PcbArea::raw_scan(bool store, bool personal) {
    vmo_track t("PcbRawScan");
    const PcbWideData* w = pcb_wide_data();
    // Remembered so that the shared files are closed at the end only if this call opened them.
    const bool wide_was_open = w && w->user_files_open;
    if (!wide_was_open) PcbWideOpen();

    std::vector<std::uint8_t> raw;
    vfile scratch;
    vfile* idx = nullptr;
    if (data_) {
        idx = &data_->idx;
    } else {
        // A closed conference is read, never created or written.
        scratch.open(index_name(path()), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
        idx = &scratch;
    }
    const std::uint64_t len = length_of(*idx);
    // A partial record at the end is dropped, and the second resize cuts the buffer to what was
    // read, so the loop sees no made-up records.
    raw.resize(static_cast<std::size_t>(len - len % pcb::kIndexSize));
    raw.resize(vfile_read_at(*idx, 0, raw.data(), raw.size()));

    std::vector<std::uint32_t> numbers;
    std::vector<std::size_t> where;
    const std::size_t records = raw.size() / pcb::kIndexSize;
    numbers.reserve(records);
    bool unordered = false, outside = false;
    // With the message file open, every header must lie inside it.
    const std::uint64_t msg_len = data_ ? length_of(data_->msg) : 0;
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* r = raw.data() + i * pcb::kIndexSize;
        const std::int32_t offset =
            static_cast<std::int32_t>(r[0] | r[1] << 8 | r[2] << 16 | std::uint32_t{r[3]} << 24);
        // Negative offsets are deleted messages and zero is an unused slot; neither is listed.
        if (offset <= 0) continue;
        const std::uint32_t m = r[4] | r[5] << 8 | r[6] << 16 | std::uint32_t{r[7]} << 24;
        // The record is flagged but still listed. The test is skipped while the length of the
        // message file is unknown or zero.
        if (msg_len && std::uint64_t(offset) + pcb::kBlock > msg_len) outside = true;
        // The list is ascending: a number out of order is not listed.
        if (!numbers.empty() && m <= numbers.back()) {
            unordered = true;
            continue;
        }
        numbers.push_back(m);
        where.push_back(i);
    }
    // Damage found earlier is kept and not overwritten, and wrong order is named before a bad
    // offset.
    if ((unordered || outside) && data_ && data_->damage.empty()) {
        data_->damage = unordered ? "the index numbers are not ascending"
                                  : "an index record points outside the message file";
        log_printf(msgbase_cfg.log, "! The PCBoard msgbase %s is damaged; it is left unchanged.",
                   path());
        log_printf(msgbase_cfg.log, ": %s.", data_->damage.c_str());
    }
    const std::uint32_t n = static_cast<std::uint32_t>(numbers.size());
    if (msgno_list) {
        msgno_list->reset();
        if (store) {
            msgno_list->reserve(n);
            for (std::uint32_t m : numbers) msgno_list->append(m);
        } else {
            msgno_list->resize(n);
        }
    }
    // Fetched again, because opening the shared files above may have changed it.
    w = pcb_wide_data();
    const std::uint32_t lastread = w && cfg.board < w->lastread.size() ? w->lastread[cfg.board] : 0;
    // The index is the count of messages up to the pointer. With 10, 20, 30 and a pointer of 20,
    // it is 2 and the number 20. A pointer of 25, whose message is gone, also gives 2 but the next
    // number, 30; a pointer of 35 gives 3 and 0.
    const auto it = std::upper_bound(numbers.begin(), numbers.end(), lastread);
    lastread_index = static_cast<std::uint32_t>(it - numbers.begin());
    lastread_msgno = lastread_index > 0 && numbers[lastread_index - 1] == lastread
                         ? lastread
                         : (it != numbers.end() ? *it : 0);

    // Stays -1 in the trace line when no personal scan was made, which sets it apart from a scan
    // that found none.
    int pm_count = -1;
    if (personal && pm_list) {
        pm_list->reset();
        pm_count = 0;
        // Option bit 4 searches for all user names, otherwise only the first is used; with no
        // names at all the inner loop does not run.
        const int names = (msgbase_cfg.pm_options & 4) ? msgbase_cfg.username_count()
                                                       : std::min(1, msgbase_cfg.username_count());
        // Starts behind the last-read message, so mail already passed is not collected.
        for (std::uint32_t k = lastread_index; k < n; ++k) {
            const std::uint8_t* r = raw.data() + where[k] * pcb::kIndexSize;
            pcb::index_record rec;
            rec.load(std::span<const std::uint8_t>(r, pcb::kIndexSize));
            if (pcb::status_received(rec.status)) continue;
            for (int u = 0; u < names; ++u) {
                // The index keeps 25 characters of a name, so a longer user name is cut the same
                // way before the comparison.
                std::string name = msgbase_cfg.usernames[static_cast<std::size_t>(u)].substr(0, 25);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                if (equal_nocase(name, rec.to)) {
                    pm_list->append(numbers[k]);
                    ++pm_count;
                    // One match is enough; a second name that also fits would list the message
                    // twice.
                    break;
                }
            }
        }
    }
    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), n, lastread_index,
                   static_cast<unsigned long>(n ? numbers.front() : 0),
                   static_cast<unsigned long>(n ? numbers.back() : 0),
                   static_cast<unsigned long>(lastread),
                   w ? static_cast<unsigned>(std::max(0, w->user_number)) : 0u, pm_count);
    // Last of all, since the trace line above still reads from w.
    if (!wide_was_open) PcbWideClose();
}

// A provisional number from the header in memory. save_message() works out the real one under the
// lock and puts it into the record.
void PcbArea::new_msgno(MessageRecord& msg) {
    if (!data_) return;
    msg.msgno = data_->header.high + 1;
}
