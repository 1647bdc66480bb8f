// The *.MSG driver: start-up, open and close, scans, loading and saving.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/date.h"
#include "lib/dir_list.h"
#include "lib/error_text.h"
#include "lib/log.h"
#include "msgbase/fido/fido.h"
#include "msgbase/open_shared.h"
#include "platform/pfileat.h"

namespace {

FidoWideData wide;

constexpr const char* kFormatWord = "a *.MSG";

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// The number of a directory entry named "*.msg" from its leading digits; 0 for
// any other name, no digits, or a number beyond 32 bits.
std::uint32_t msg_file_number(std::string_view name) {
    if (name.size() < 4 || !equal_nocase(name.substr(name.size() - 4), ".msg")) return 0;
    std::uint64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > 0xFFFFFFFFull) return 0;
    }
    return static_cast<std::uint32_t>(n);
}

// Reads up to `room` bytes; the count read (short at the end of the file).
std::size_t read_full(vfile& f, void* buf, std::size_t room) {
    std::size_t got = 0;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (got < room) {
        long r = f.read(p + got, room - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool write_full(vfile& f, const void* buf, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::size_t done = 0;
    while (done < n) {
        long w = f.write(p + done, n - done);
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

std::string canonical_name(const std::string& dir, std::uint32_t n) {
    return dir + std::to_string(n) + ".msg";
}

// Temporary files of a save carry this prefix: no message number, so no scan
// counts one.
constexpr std::string_view kTempPrefix = ".vrnmsg.";

// A temporary file of a save that was stopped (killed, power lost) an hour or
// more ago: no save of a running copy takes that long.
void remove_stale_temp(const std::string& path) {
    pfile::FileStat st;
    if (pfile::stat_path(path, st) != 0 || !st.is_file) return;
    if (st.mtime.tv_sec + 3600 > time_now()) return;
    pfile::force_delete(path);
}

}  // namespace

void FidoInit(std::string_view lastread_name, bool highwater, bool nul_to_lf,
              std::int32_t user_number, std::string_view userfile_dir) {
    wide = FidoWideData{};
    if (!lastread_name.empty()) wide.lastread_name = std::string(lastread_name);
    wide.highwater = highwater;
    wide.nul_to_lf = nul_to_lf;
    wide.userfile_dir = std::string(userfile_dir);
    wide.user_number =
        user_number < 0 ? FidoFindUser(wide.userfile_dir) : static_cast<std::uint32_t>(user_number);
}

void FidoExit() {
    wide = FidoWideData{};
}

const FidoWideData& FidoWide() {
    return wide;
}

int FidoTestOpen(std::string_view name, int access, int share, bool fatal) {
    vmo_track t("FidoTestOpen");
    msgbase_open_result r = msgbase_open_retry(name, access | VO_BINARY, share);
    if (r.fd >= 0) return r.fd;
    if (r.gave_up || fatal)
        msgbase_fatal(1, __FILE__, __LINE__, "A Fido message file could not be opened.",
                      {std::string(name)}, r.error);
    errno = r.error;
    return -1;
}

// ---- header -----------------------------------------------------------------

void FidoHeader::read(const std::uint8_t* data, std::size_t size, bool opus) {
    std::uint8_t buf[kFidoHeaderSize] = {};
    std::memcpy(buf, data, std::min(size, kFidoHeaderSize));
    vbytes::ByteReader in(buf, sizeof buf);
    from = in.text(36).substr(0, 35);
    to = in.text(36).substr(0, 35);
    subject = in.text(72).substr(0, 71);
    date = in.text(20).substr(0, 19);
    timesread = in.u16();
    dest_node = in.u16();
    orig_node = in.u16();
    cost = in.u16();
    orig_net = in.u16();
    dest_net = in.u16();
    if (opus) {
        written_stamp = in.u32();
        arrived_stamp = in.u32();
    } else {
        dest_zone = in.u16();
        orig_zone = in.u16();
        dest_point = in.u16();
        orig_point = in.u16();
    }
    replyto = in.u16();
    attr = in.u16();
    nextreply = in.u16();
}

void FidoHeader::write(std::uint8_t (&out)[kFidoHeaderSize], bool opus) const {
    vbytes::ByteWriter w(std::span<std::uint8_t>(out, kFidoHeaderSize));
    w.text(from, 36).text(to, 36).text(subject, 72).text(date, 20);
    w.u16(timesread).u16(dest_node).u16(orig_node).u16(cost).u16(orig_net).u16(dest_net);
    if (opus)
        w.u32(written_stamp).u32(arrived_stamp);
    else
        w.u16(dest_zone).u16(orig_zone).u16(dest_point).u16(orig_point);
    w.u16(replyto).u16(attr).u16(nextreply);
}

// ---- paths and last-read ------------------------------------------------------

std::string FidoArea::area_dir() const {
    std::string d = path();
    if (d.empty()) return "./";
    add_backslash(d);
    return d;
}

std::string FidoArea::name_in_dir(std::uint32_t msgno) const {
    if (work_) {
        auto it = work_->odd_names.find(msgno);
        if (it != work_->odd_names.end()) return it->second;
    }
    return std::to_string(msgno) + ".msg";
}

std::string FidoArea::file_name(std::uint32_t msgno) const {
    return area_dir() + name_in_dir(msgno);
}

std::string FidoArea::lastread_file() const {
    return prefix_path(area_dir(), wide.lastread_name);
}

std::uint32_t FidoArea::read_lastread() const {
    vfile f(lastread_file(), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return 0;
    if (f.lseek(static_cast<long long>(wide.user_number) * 2, SEEK_SET) < 0) return 0;
    std::uint8_t b[2];
    if (read_full(f, b, 2) != 2) return 0;
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8));
}

void FidoArea::write_lastread() {
    if (data_.no_write || unavailable) return;
    std::uint32_t n = lastread_number();
    vfile f(lastread_file(), VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return;
    if (f.lseek(static_cast<long long>(wide.user_number) * 2, SEEK_SET) < 0) return;
    std::uint8_t b[2] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    write_full(f, b, 2);
}

bool FidoArea::highwater_area() const {
    return wide.highwater && (cfg.type & area_type::echomail);
}

std::uint32_t FidoArea::highest_number() const {
    if (!msgno_list || msgno_list->empty()) return 0;
    return msgno_list->at(msgno_list->count());
}

// ---- open, close and the small operations ------------------------------------

void FidoArea::open() {
    vmo_track t("FidoOpen");
    if (count_open(kFormatWord, false, __FILE__, __LINE__)) {
        data_ = FidoAreaData{};
        scan();
    }
}

void FidoArea::close() {
    vmo_track t("FidoClose");
    flush_writes();
    if (work_ && work_->batch_dir.isopen()) work_->batch_dir.close();
    if (count_close(kFormatWord, false, __FILE__, __LINE__)) {
        write_lastread();
        if (msgno_list) msgno_list->reset();
        if (work_) work_->odd_names.clear();
        data_ = FidoAreaData{};
    }
    close_done();
}

void FidoArea::suspend() {
    vmo_track t("FidoSuspend");
    flush_writes();
    write_lastread();
}

void FidoArea::resume() {
    vmo_track t("FidoResume");
}
void FidoArea::lock() {
    vmo_track t("FidoLock");
    ++lock_depth_;
}
void FidoArea::unlock() {
    vmo_track t("FidoUnlock");
    if (lock_depth_ > 0 && --lock_depth_ == 0) {
        flush_writes();
        if (work_ && work_->batch_dir.isopen()) work_->batch_dir.close();
    }
}

void FidoArea::scan() {
    vmo_track t("FidoArea::scan");
    scan_area();
}

void FidoArea::scan_area() {
    vmo_track t("FidoArea::scan_area");
    raw_scan(false);
}

void FidoArea::scan_area_pm() {
    vmo_track t("FidoArea::scan_area_pm");
    raw_scan(true);
}

// ---- scan --------------------------------------------------------------------

void FidoArea::raw_scan(bool personal) {
    vmo_track t("FidoArea::raw_scan");
    vlog* log = msgbase_cfg.trace_scans ? msgbase_cfg.log : nullptr;
    std::string dir = area_dir();
    std::string listed = dir;
    if (listed.size() > 1) listed.pop_back();
    if (log) log_printf(log, "- %s", listed.c_str());

    // One pass over the names: (number, not canonical) so that "12.msg" sorts
    // ahead of "0012.msg" and wins the number.
    std::vector<std::pair<std::uint32_t, bool>> found;
    std::unordered_map<std::uint32_t, std::string> odd;
    found.reserve(100);
    vdirectory d;
    const bool listed_ok = d.open(listed);
    if (!listed_ok) {
        // A missing or unreadable directory is not an empty area.
        msgbase_tell_unavailable(*this, "*.MSG", listed, errno ? errno : ENOENT);
    } else {
        unavailable = false;
        if (!pfile::may_write(listed)) {
            data_.no_write = true;
            msgbase_tell_read_only(*this, "*.MSG");
        }
    }
    // The listing says whether the last-read file is there in any case: a
    // missing one is not looked for again.
    const std::string_view lastread_name = wide.lastread_name;
    const bool lastread_here =
        lastread_name.find_first_of("/\\:") == std::string_view::npos && !lastread_name.empty();
    bool lastread_listed = !lastread_here;
    if (listed_ok) {
        std::string canon;
        while (d.read()) {
            const char* name = d.name();
            if (log) log_printf(log, "- %s", name);
            if (!lastread_listed && equal_nocase(name, lastread_name)) lastread_listed = true;
            if (!data_.no_write && std::string_view(name).starts_with(kTempPrefix))
                remove_stale_temp(dir + name);
            std::uint32_t n = msg_file_number(name);
            // With the high-water switch, 1.msg of an echomail area is the
            // tosser's mark, not a message.
            if (!n || (n == 1 && highwater_area())) continue;
            canon = std::to_string(n);
            canon += ".msg";
            bool is_canon = canon == name;
            found.emplace_back(n, !is_canon);
            if (!is_canon && !odd.count(n)) odd.emplace(n, name);
        }
    }
    std::sort(found.begin(), found.end());
    if (work_) work_->odd_names.clear();
    VTag* list = msgno_list;
    if (list) {
        list->reset();
        list->reserve(static_cast<std::uint32_t>((found.size() + 99) / 100 * 100));
    }
    std::uint32_t count = 0, prev = 0;
    for (const auto& [n, is_odd] : found) {
        if (n == prev) continue;
        prev = n;
        ++count;
        if (list) list->append(n);
        if (is_odd) work().odd_names.emplace(n, odd[n]);
    }

    std::uint32_t stored = listed_ok && !lastread_listed ? 0 : read_lastread();
    set_lastread_from(stored);

    data_.highwater = 0;
    if (highwater_area()) {
        int fd = FidoTestOpen(file_name(1), VO_RDONLY, msgbase_cfg.share_mode, false);
        if (fd >= 0) {
            vfile f(fd);
            std::uint8_t hdr[kFidoHeaderSize] = {};
            std::size_t got = read_full(f, hdr, sizeof hdr);
            FidoHeader h;
            h.read(hdr, got, is_opus());
            data_.highwater = h.replyto;
        }
    }

    int pm_count = -1;
    if (personal && pm_list) {
        pm_list->reset();
        pm_count = 0;
        bool any_user = msgbase_cfg.pm_options & 4;
        // Each header is read in one call from its file opened by name in
        // the directory held open; a name that is not there as it stands is
        // opened the usual way.
        const pfile::DirAt at(dir);
        for (std::uint32_t p = lastread_index + 1; list && p <= count; ++p) {
            if ((p - lastread_index) % 1024 == 0 && scan_progress &&
                !scan_progress(p - lastread_index, count - lastread_index))
                break;
            std::uint32_t n = list->at(p);
            int fd = at.open_read_exact(name_in_dir(n));
            if (fd < 0) fd = FidoTestOpen(file_name(n), VO_RDONLY, msgbase_cfg.share_mode, false);
            if (fd < 0) continue;
            vfile f(fd);
            std::uint8_t hdr[kFidoHeaderSize] = {};
            const std::size_t got = pfile::read_at(fd, 0, hdr, sizeof hdr);
            FidoHeader h;
            h.read(hdr, got, is_opus());
            bool mine = false;
            for (std::size_t u = 0; u < msgbase_cfg.usernames.size(); ++u) {
                if (equal_nocase(h.to, std::string_view(msgbase_cfg.usernames[u]).substr(0, 35))) {
                    mine = true;
                    break;
                }
                if (!any_user) break;
            }
            if (mine && !(h.attr & ftn_attr::w0::RCV)) {
                pm_list->append(n);
                ++pm_count;
            }
        }
    }

    if (log)
        log_printf(log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm: %i", echo_id(), count,
                   lastread_index, static_cast<unsigned long>(list && count ? list->at(1) : 0),
                   static_cast<unsigned long>(list && count ? list->at(count) : 0),
                   static_cast<unsigned long>(stored), wide.user_number, pm_count);
}

// ---- loading -----------------------------------------------------------------

int FidoArea::load_hdr(MessageRecord& msg) {
    vmo_track t("FidoLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int FidoArea::load_msg(MessageRecord& msg) {
    vmo_track t("FidoLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

void FidoArea::decode_header(const FidoHeader& h, bool read_only, MessageRecord& msg) const {
    const bool opus = is_opus();
    msg.replyto = h.replyto;
    msg.replies[0] = h.nextreply;
    msg.cost = h.cost;
    msg.timesread = h.timesread;
    CopyField(msg.from, h.from, 35);
    CopyField(msg.to, h.to, 35);
    CopyField(msg.subject, h.subject, 71);
    msg.orig_stored =
        ftn_addr(opus ? 0 : h.orig_zone, h.orig_net, h.orig_node, opus ? 0 : h.orig_point);
    msg.dest_stored =
        ftn_addr(opus ? 0 : h.dest_zone, h.dest_net, h.dest_node, opus ? 0 : h.dest_point);
    msg.orig = msg.orig_stored;
    msg.dest = msg.dest_stored;
    msg.arrived = opus ? fat_stamp_to_time(h.arrived_stamp) : 0;
    std::int64_t written = parse_date_text(h.date);
    // A date text that does not parse gives no date (never the -1 of a failed
    // parse read as a time in 2106); Opus headers still have their stamp.
    if (written <= 0) written = opus ? fat_stamp_to_time(h.written_stamp) : 0;
    msg.written = static_cast<std::uint32_t>(written);

    using w0 = ftn_attr::w0;
    msg.attr.word[0] = (msg.attr.word[0] & 0xFFFF0000u) | h.attr;
    if (read_only)
        msg.attr.word[0] |= w0::LOK;
    else
        msg.attr.word[0] &= ~w0::LOK;

    std::uint32_t& a = msg.attr.word[0];
    if ((cfg.type & area_type::netmail) || ((cfg.type & area_type::echomail) && !wide.highwater)) {
        if ((a & w0::LOC) && !(a & w0::SNT))
            a |= w0::UNS;
        else
            a &= ~w0::UNS;
    } else if (cfg.type & area_type::echomail) {
        if (msg.msgno > data_.highwater) {
            a |= w0::UNS;
            a &= ~w0::SNT;
        } else {
            a &= ~w0::UNS;
            a |= w0::SNT;
        }
    } else {
        a &= ~w0::UNS;
    }
}

int FidoArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    load_failure.clear();
    if (!msg.msgno) return 0;
    int fd = FidoTestOpen(file_name(msg.msgno), VO_RDONLY, msgbase_cfg.share_mode, false);
    if (fd < 0) {
        load_failure = file_name(msg.msgno) + ": " + os_error_meaning(errno);
        return 0;
    }
    vfile f(fd);
    pfile::FileStat st;
    bool read_only = pfile::stat_fd(fd, st) == 0 && st.read_only;
    std::uint8_t hdr[kFidoHeaderSize] = {};
    std::size_t got = read_full(f, hdr, sizeof hdr);
    FidoHeader h;
    h.read(hdr, got, is_opus());
    decode_header(h, read_only, msg);

    if (mode & MSGIO_TEXT) {
        std::int64_t flen = st.size > 0 ? st.size : f.filelength();
        std::uint64_t len = flen > static_cast<std::int64_t>(kFidoHeaderSize)
                                ? static_cast<std::uint64_t>(flen) - kFidoHeaderSize
                                : 0;
        if (got < kFidoHeaderSize) len = 0;
        if (len + 256 > msgbase_cfg.max_msg_size) len = msgbase_cfg.max_msg_size;
        char* text = SetMsgText(msg, static_cast<std::size_t>(len) + 256);
        std::size_t n = len ? read_full(f, text, static_cast<std::size_t>(len)) : 0;
        if (n && text[0] == 0) text[0] = '\n';
        if (wide.nul_to_lf)
            for (std::size_t i = 0; i < n; ++i)
                if (text[i] == 0) text[i] = '\n';
        msg.txtlen = static_cast<std::uint32_t>(n);
    }
    return 1;
}

// ---- saving ------------------------------------------------------------------

void FidoArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("FidoSaveHdr");
    save_message(msg, save_mode | MSGIO_HEADER);
}

void FidoArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("FidoSaveMsg");
    save_message(msg, save_mode | MSGIO_HEADER | MSGIO_TEXT);
}

void FidoArea::del_msg(MessageRecord& msg) {
    vmo_track t("FidoDelMsg");
    save_message(msg, MSGIO_DELETE | MSGIO_HEADER);
}

void FidoArea::new_msgno(MessageRecord& msg) {
    vmo_track t("FidoNewMsgno");
    std::string dir = area_dir();
    std::uint32_t n = highest_number() + 1;
    while (n && file_exists(canonical_name(dir, n))) ++n;
    msg.msgno = n;
}

namespace {

// "DD Mon YY  HH:MM:SS": written by hand, as a printf costs more than the
// rest of the header; any field out of two digits goes through printf.
std::string fido_date(const std::tm& tm) {
    const char* month = time_names[14 + (tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0)];
    const int year = tm.tm_year % 100;
    const int two[] = {tm.tm_mday, year, tm.tm_hour, tm.tm_min, tm.tm_sec};
    const bool plain =
        std::strlen(month) == 3 &&
        std::all_of(std::begin(two), std::end(two), [](int v) { return v >= 0 && v <= 99; });
    if (!plain) {
        char date[32];
        std::snprintf(date, sizeof date, "%02d %3s %02d  %02d:%02d:%02d", tm.tm_mday, month, year,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        return date;
    }
    char d[] = "00 Mon 00  00:00:00";
    auto put = [&d](std::size_t at, int v) {
        d[at] = static_cast<char>('0' + v / 10);
        d[at + 1] = static_cast<char>('0' + v % 10);
    };
    put(0, tm.tm_mday);
    std::memcpy(d + 3, month, 3);
    put(7, year);
    put(11, tm.tm_hour);
    put(14, tm.tm_min);
    put(17, tm.tm_sec);
    return std::string(d, sizeof d - 1);
}

}  // namespace

FidoHeader FidoArea::encode_header(const MessageFields& msg) const {
    const bool opus = is_opus();
    FidoHeader h;
    h.attr = static_cast<std::uint16_t>(msg.attr.word[0] & 0xFFFF);
    h.from = std::string_view(msg.from).substr(0, 35);
    h.to = std::string_view(msg.to).substr(0, 35);
    h.subject = std::string_view(msg.subject).substr(0, 71);
    h.orig_zone = msg.orig_stored.zone;
    h.orig_net = msg.orig_stored.net;
    h.orig_node = msg.orig_stored.node;
    h.orig_point = msg.orig_stored.point;
    h.dest_zone = msg.dest_stored.zone;
    h.dest_net = msg.dest_stored.net;
    h.dest_node = msg.dest_stored.node;
    h.dest_point = msg.dest_stored.point;
    h.replyto = static_cast<std::uint16_t>(msg.replyto);
    h.nextreply = static_cast<std::uint16_t>(msg.replies[0]);
    h.cost = static_cast<std::uint16_t>(msg.cost);
    h.timesread = static_cast<std::uint16_t>(msg.timesread);
    if (opus) {
        h.written_stamp = time_to_fat_stamp(msg.written);
        h.arrived_stamp = time_to_fat_stamp(msg.arrived);
    }
    h.date = fido_date(time_to_tm(msg.written));
    return h;
}

namespace {

// Writes `out` into a new temporary file in `dir` (closed; flushed when `flush`);
// its name, or empty with errno when nothing is left behind.
std::string write_temp(const std::string& dir, const std::vector<std::uint8_t>& out,
                       const struct timespec* times, unsigned mode, bool flush) {
    std::string tmp;
    const int fd = pfile::make_temp(dir, kTempPrefix, tmp);
    if (fd < 0) return {};
    vfile f(fd);
    bool ok = write_full(f, out.data(), out.size());
    if (ok && mode) ok = pfile::set_mode_fd(fd, mode) == 0;
    if (ok && times) ok = pfile::set_times(fd, times[0], times[1]) == 0;
    if (ok && flush) ok = pfile::sync_fd(fd) == 0;
    int err = ok ? 0 : errno;
    if (f.close() != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) return tmp;
    pfile::force_delete(tmp);
    errno = err ? err : EIO;
    return {};
}

// Writes `out` into a new file without a name in `dir`, open as `dir_fd` or -1
// (flushed when `flush`),
// and names it "<n>.msg" in `dir`, trying the numbers from `n` up while they are
// taken; `n` and `name` then say where it went. 0 when stored, an errno value
// when not (nothing left behind), nullopt when the file system has no unnamed
// files or this process cannot name one.
std::optional<int> store_unnamed(const std::string& dir, int dir_fd,
                                 const std::vector<std::uint8_t>& out, bool flush, std::uint32_t& n,
                                 std::string& name) {
    const int fd = pfile::make_unnamed(dir, dir_fd);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
        return errno ? errno : EIO;
    }
    vfile f(fd);
    if (!write_full(f, out.data(), out.size()) || (flush && pfile::sync_fd(fd) != 0))
        return errno ? errno : EIO;
    for (;;) {
        name = canonical_name(dir, n);
        if (pfile::link_unnamed(fd, name, dir_fd) == 0) break;
        if (errno == EOPNOTSUPP) return std::nullopt;
        if (errno != EEXIST || n == 0xFFFFFFFFu) return errno ? errno : EIO;
        ++n;
    }
    if (f.close() != 0) {
        // A late write error: the message may not be whole, so it is not kept.
        const int err = errno ? errno : EIO;
        pfile::force_delete(name);
        return err;
    }
    return 0;
}

}  // namespace

void FidoArea::save_message(MessageRecord& msg, std::uint32_t mode) {
    std::string dir = area_dir();
    bool is_new = mode & MSGIO_NEW;
    bool with_text = mode & MSGIO_TEXT;
    save_failure.clear();
    if (!is_new && msg.msgno == 0) return;  // no message to write to
    if (data_.no_write || unavailable) {
        msgbase_refuse_save(*this, msg, mode);
        return;
    }
    auto failed = [&](const std::string& name, int error) {
        errno = error ? error : EIO;
        save_os_error();
        log_printf(msgbase_cfg.log, "! A Fido message file could not be written.");
        log_printf(msgbase_cfg.log, ": %s", name.c_str());
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        msgbase_save_failed(*this, msg, mode, os_error_meaning(error ? error : EIO));
    };
    std::string name;
    int fd = -1;
    std::optional<bool> stored_sent;

    if (mode & MSGIO_DELETE) {
        name = file_name(msg.msgno);
        if (pfile::force_delete(name) != 0 && errno != ENOENT) {
            FidoSetReadOnly(name, false);
            if (pfile::force_delete(name) != 0 && errno != ENOENT) failed(name, errno);
        }
        forget_odd_name(msg.msgno);
        return;
    }

    struct timespec times[2] = {};
    unsigned old_mode = 0;
    if (!is_new) {
        name = file_name(msg.msgno);
        // Above the high-water mark the loaded Sent bit only says "not yet
        // exported"; the bit the tosser stored is read before the file changes.
        if (!(cfg.type & area_type::netmail) && highwater_area()) {
            const int rfd = FidoTestOpen(name, VO_RDONLY, msgbase_cfg.share_mode, false);
            if (rfd >= 0) {
                vfile rf(rfd);
                std::uint8_t stored[kFidoHeaderSize];
                if (read_full(rf, stored, sizeof stored) == sizeof stored) {
                    FidoHeader sh;
                    sh.read(stored, sizeof stored, is_opus());
                    stored_sent = sh.attr & ftn_attr::w0::SNT;
                }
            }
        }
        if (pfile::is_read_only(name)) FidoSetReadOnly(name, false);
        // Held open with the share mode while it is replaced, so a program
        // that holds it keeps it unchanged.
        // Never created empty here: a file another program removed meanwhile
        // comes back whole through the rename below.
        fd = FidoTestOpen(name, VO_RDWR, msgbase_cfg.share_mode, false);
        // A message file another user owns stays as it is.
        if (fd < 0 && (errno != ENOENT || !with_text)) {
            msgbase_refuse_save(*this, msg, mode);
            return;
        }
    }

    vfile f;
    if (fd >= 0) f.attach(fd);
    bool keep_times = fd >= 0 && !is_new && !(msg.attr.word[1] & ftn_attr::w1::UPD);
    if (keep_times && pfile::get_times(fd, times[0], times[1]) != 0) keep_times = false;
    pfile::FileStat st;
    if (fd >= 0 && pfile::stat_fd(fd, st) == 0) old_mode = st.mode & 07777;

    const bool opus = is_opus();
    FidoHeader h = encode_header(msg);
    if (stored_sent) {
        // A Sent bit that is just what loading derived keeps the stored one.
        using w0 = ftn_attr::w0;
        const bool derived = msg.msgno <= data_.highwater;
        if (((h.attr & w0::SNT) != 0) == derived)
            h.attr = static_cast<std::uint16_t>((h.attr & ~w0::SNT) | (*stored_sent ? w0::SNT : 0));
    }
    std::uint8_t hdr[kFidoHeaderSize];
    h.write(hdr, opus);
    std::vector<std::uint8_t> out(hdr, hdr + kFidoHeaderSize);

    if (!is_new && !with_text) {
        // The header alone: one write in place, the text stays.
        f.lseek(0, SEEK_SET);
        const bool ok = write_full(f, out.data(), out.size());
        const int write_error = errno;
        if (keep_times) pfile::set_times(fd, times[0], times[1]);
        f.close();
        if (!ok) failed(name, write_error);
        if (msg.attr.word[0] & ftn_attr::w0::LOK) FidoSetReadOnly(name, true);
        return;
    }

    const char* text = msg.text ? msg.text : "";
    const std::size_t text_size = std::strlen(text) + 1;
    out.resize(kFidoHeaderSize + text_size);
    std::memcpy(out.data() + kFidoHeaderSize, text, text_size);
    const bool flush = lock_depth_ == 0;
    if (is_new) {
        // The new message is written whole into a file without a name, which
        // then takes its number by a link that never replaces: a number a
        // tosser takes meanwhile is skipped, never overwritten, and a stop on
        // the way leaves nothing behind.
        std::uint32_t n = highest_number() + 1;
        if (n == 1 && !(cfg.type & area_type::netmail)) n = 2;
        // A batch holds the directory open: no walk of its path per file.
        int dir_fd = -1;
        if (!flush) {
            vfile& batch_dir = work().batch_dir;
            if (!batch_dir.isopen()) {
                const int dfd = pfile::open_dir(dir);
                if (dfd >= 0) batch_dir.attach(dfd);
            }
            dir_fd = batch_dir.handle();
        }
        const std::optional<int> taken = store_unnamed(dir, dir_fd, out, flush, n, name);
        if (taken && *taken != 0) {
            failed(name.empty() ? dir : name, *taken);
            return;
        }
        if (!taken) {
            // No unnamed files on this file system: a temporary name and a rename.
            // A new message of the base: the mode a new file gets (mkstemp's 0600
            // would keep it from a tosser of the user's group).
            const std::string tmp = write_temp(dir, out, nullptr, pfile::new_file_mode(), flush);
            if (tmp.empty()) {
                failed(dir, errno);
                return;
            }
            for (;;) {
                name = canonical_name(dir, n);
                if (pfile::rename_no_replace(tmp, name) == 0) break;
                const int err = errno;
                if (err == EEXIST && n < 0xFFFFFFFFu) {
                    ++n;
                    continue;
                }
                pfile::force_delete(tmp);
                failed(name, err);
                return;
            }
        }
        msg.msgno = n;
    } else {
        // The whole message goes into a temporary file first: a stop before the
        // rename leaves the old message, never half of one.
        const std::string tmp = write_temp(dir, out, keep_times ? times : nullptr, old_mode, flush);
        if (tmp.empty()) {
            const int err = errno;
            f.close();
            failed(name, err);
            return;
        }
        const int r = pfile::rename_replace(tmp, name);
        const int err = errno;
        f.close();
        if (r != 0) {
            pfile::force_delete(tmp);
            failed(name, err);
            return;
        }
    }
    // The file holds the message under its name now: a directory that could
    // not be flushed leaves it stored, not yet safe on the disk.
    written(name, msg.msgno, is_new ? "stored in" : "changed in");
    // The read-only flag follows LOK; a file that lost LOK stays writable.
    if (msg.attr.word[0] & ftn_attr::w0::LOK) FidoSetReadOnly(name, true);

    if (is_new) {
        VTag* list = msgno_list;
        if (list) list->append(msg.msgno);
    }
}

// A batch is flushed at least every so many files, which bounds what a power
// failure in a long import can cost: at most two batches are not yet flushed.
constexpr std::size_t kBatchMax = 4096;

void FidoArea::written(const std::string& name, std::uint32_t msgno, const char* what) {
    msgbase_lock_saves saved;
    saved.note(msgno, what);
    if (lock_depth_ == 0) {
        // The file itself was flushed before it took its name.
        if (pfile::sync_dir(area_dir()) != 0 && errno != EINVAL)
            msgbase_tell_unflushed(*this, saved, errno ? errno : EIO);
        return;
    }
    Work& w = work();
    w.unflushed_dir = area_dir();
    w.unflushed.push_back(name);
    w.saves.note(msgno, what);
    if (w.unflushed.size() >= kBatchMax) flush_writes(true);
}

void FidoArea::flush_writes(bool in_background) {
    if (!work_) return;
    Work& w = *work_;
    // Each batch is told with what it holds, and only once.
    auto tell = [&](const msgbase_lock_saves& saves, int failed) {
        log_printf(msgbase_cfg.log, "! The Fido message files just written could not be flushed.");
        log_printf(msgbase_cfg.log, ": %s", w.unflushed_dir.c_str());
        errno = failed;
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        msgbase_tell_unflushed(*this, saves, failed);
    };
    // The batch before is flushed first (or its failure reported).
    if (w.flushing.valid()) {
        const msgbase_lock_saves before = std::exchange(w.flushing_saves, msgbase_lock_saves{});
        if (const int r = w.flushing.get(); r != 0) tell(before, r);
    }
    if (w.unflushed.empty()) return;
    msgbase_lock_saves saves = std::exchange(w.saves, msgbase_lock_saves{});
    if (in_background) {
        w.flushing = pfile::sync_files_async(w.unflushed, w.unflushed_dir);
        w.flushing_saves = saves;
    } else if (const int r = pfile::sync_files(w.unflushed, w.unflushed_dir); r != 0) {
        tell(saves, r);
    }
    w.unflushed.clear();
}
