// PCBoard driver: format start-up and exit, "PCBOARD.DAT" and the conference
// list, the user files with the last-read cache, and writing a last-read pointer.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib/bytes.h"
#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/util.h"
#include "msgbase/open_shared.h"
#include "msgbase/pcboard/pcboard.h"

namespace {

// Made by PcbInit() and freed by PcbExit(). It is null outside that span, which is why opening,
// closing and saving test it first.
std::unique_ptr<PcbWideData> g_wide;
// The areas holding a base lock, so that the exit can blank their lock fields.
std::vector<PcbArea*> g_locked;

// The whole file, at most `limit` bytes; false when it cannot be opened.
bool read_file(const std::string& name, std::string& out, std::size_t limit) {
    vfile f(name, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return false;
    out.clear();
    char buf[8192];
    while (out.size() < limit) {
        const long r = f.read(buf, std::min(sizeof buf, limit - out.size()));
        // End of file and a read error both end the loop, so a result of true only says that the
        // file was opened.
        if (r <= 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return true;
}

// A path read from a PCBoard file, seen from here: control characters and
// trailing blanks go, the configured path prefixes apply.
std::string foreign_path(std::string_view text) {
    std::string p;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= ' ') p.push_back(c);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (p.size() > kMaxPath - 1) p.resize(kMaxPath - 1);
    if (!p.empty() && vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(p, 0);
    return p;
}

// The first two bytes give the record size, low byte first, and records of that size follow. The
// position of a record is its conference number.
void read_conference_list(PcbWideData& w) {
    std::string raw;
    if (w.conf_list_path.empty() || !read_file(w.conf_list_path, raw, 64u << 20)) return;
    if (raw.size() < 2) return;
    const std::size_t size = static_cast<unsigned char>(raw[0]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(raw[1])) << 8;
    // The message file name lies at 27; a record that cannot hold it is refused.
    if (size < 28) {
        if (size != 0)
            log_printf(msgbase_cfg.log,
                       "! The PCBoard conference list %s has records of %u bytes; it is not used.",
                       w.conf_list_path.c_str(), static_cast<unsigned>(size));
        return;
    }
    // A cut last record is not counted: 350 bytes with records of 100 give (350 - 2) / 100 = 3
    // conferences.
    w.conference_count = static_cast<std::uint32_t>((raw.size() - 2) / size);
    for (std::uint32_t c = 0; c < w.conference_count; ++c) {
        std::string_view rec(raw.data() + 2 + std::size_t{c} * size, size);
        std::string_view name = rec.substr(27);
        name = name.substr(0, name.find('\0'));
        const std::string path = foreign_path(name);
        if (!path.empty() && vhooks::link_pcb_conference) vhooks::link_pcb_conference(c, path);
    }
}

// The "USERS.INF" header and whether its records hold the conference data.
void take_inf_header(PcbWideData& w) {
    // Set false first, so an early return below leaves the conference data switched off.
    w.inf_ok = false;
    w.inf_header.fill(0);
    if (vfile_read_at(w.users_inf, 0, w.inf_header.data(), w.inf_header.size()) !=
        w.inf_header.size())
        return;
    vbytes::ByteReader r(w.inf_header.data(), w.inf_header.size());
    r.seek(4);
    const std::uint32_t fixed = r.u16();
    r.seek(10);
    const std::uint32_t apps = r.u16();
    const std::uint32_t rec_size = r.u32();
    w.inf_header_size = 16 + 34 * apps;
    // The least a record must hold. For 100 conferences bitmap_bytes is 13 and extra_bitmap_bytes
    // 8, so need is fixed + 26 + 24 + 4 * 60 = fixed + 290. The caller must have set both sizes
    // and the conference count before.
    const std::uint64_t need = std::uint64_t{fixed} + 2ull * w.bitmap_bytes +
                               3ull * w.extra_bitmap_bytes +
                               4ull * (w.conference_count > 40 ? w.conference_count - 40 : 0);
    if (rec_size == 0 || rec_size < need) {
        log_printf(msgbase_cfg.log,
                   "! The PCBoard user file %s has records of %lu bytes, too small for %lu; it is "
                   "not used.",
                   w.users_inf_path.c_str(), static_cast<unsigned long>(rec_size),
                   static_cast<unsigned long>(need));
        return;
    }
    w.inf_ok = true;
    w.user->set_users_inf(&w.users_inf, w.inf_header, w.inf_header_size);
}

// Sets errno to the given code, or to EIO when there is none, before save_os_error() runs.
void report_user_file(const std::string& name, int err) {
    errno = err ? err : EIO;
    save_os_error();
    log_printf(msgbase_cfg.log, "! A PCBoard msgbase file could not be opened.");
    log_printf(msgbase_cfg.log, ": %s.", name.c_str());
    log_printf(msgbase_cfg.log, ": %s", os_error_text());
}

}  // namespace

// Finds where this user's conference data begins, from the record number at 385 of user_record,
// which counts from 1. With number 3, records of 500 bytes, a header of 84 and fixed at 200 the
// result is 2 * 500 + 84 + 200 = 1284. A result of 0 means there is no such data, so callers must
// test it before adding to it.
std::uint64_t PcbWideData::inf_conference_data() const {
    if (!inf_ok) return 0;
    vbytes::ByteReader r(inf_header.data(), inf_header.size());
    r.seek(4);
    const std::uint32_t fixed = r.u16();
    r.seek(12);
    const std::uint32_t rec_size = r.u32();
    vbytes::ByteReader u(user_record.data(), user_record.size());
    u.seek(385);
    const std::uint32_t recno = u.u32();
    if (recno == 0) return 0;
    return std::uint64_t{recno - 1} * rec_size + inf_header_size + fixed;
}

// Reads the setup, sizes the last-read cache and settles the user number. The user files are
// closed again at the end; PcbWideOpen() opens them for use.
void PcbInit(std::string_view pcb_dir, std::int32_t user_number) {
    vmo_track t("PcbInit");
    g_wide = std::make_unique<PcbWideData>();
    PcbWideData& w = *g_wide;
    w.user_number = user_number;
    w.user = std::make_unique<PcbUser>();
    const char* env = std::getenv("PCBOARD");
    // A non-empty PCBOARD variable wins over the argument.
    w.pcb_dir = env && *env ? foreign_path(env) : std::string(pcb_dir);
    if (!w.pcb_dir.empty()) add_backslash(w.pcb_dir);

    const std::string dat = w.pcb_dir + "PCBOARD.DAT";
    std::string text;
    if (!read_file(dat, text, 1u << 20)) {
        // Kept because the log calls below may change errno; it is put back before
        // save_os_error().
        const int err = errno;
        log_printf(msgbase_cfg.log, "! %s", error_exit_text(1, __FILE__, __LINE__));
        log_printf(msgbase_cfg.log, "! Configured for PCBoard, but can't find it.");
        log_printf(msgbase_cfg.log, ": %s.", dat.c_str());
        log_printf(msgbase_cfg.log, "+ Advice: Add or correct the PCBOARDPATH keyword.");
        errno = err;
        save_os_error();
        log_printf(msgbase_cfg.log, ": %s", os_error_text());
        vhooks::call_error_exit(1);
    }
    std::string conf_base;
    std::size_t line_no = 0, i = 0;
    // Lines count from 1 and are picked by number, so nothing past 208 is looked at.
    // foreign_path() also removes a carriage return left before the newline.
    while (i < text.size() && line_no < 208) {
        std::size_t nl = text.find('\n', i);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + i, nl - i);
        ++line_no;
        if (line_no == 29) w.users_path = foreign_path(line);
        if (line_no == 31) conf_base = foreign_path(line);
        if (line_no == 180) w.users_inf_path = foreign_path(line);
        if (line_no == 208) w.e3_line_ends = atoi_text(line) == 0;
        i = nl + 1;
    }
    // Names without a directory of their own lie in the PCBoard directory.
    if (!w.users_path.empty()) w.users_path = prefix_path(w.pcb_dir, w.users_path);
    if (!w.users_inf_path.empty()) w.users_inf_path = prefix_path(w.pcb_dir, w.users_inf_path);
    if (!conf_base.empty()) w.conf_list_path = prefix_path(w.pcb_dir, conf_base + ".@@@");

    read_conference_list(w);
    // One bit per conference, rounded up to bytes, with at least 5 bytes for the first 40: 41
    // conferences give (41 + 7) / 8 = 6 bytes, of which 1 is extra.
    w.bitmap_bytes = std::max<std::uint32_t>(5, (w.conference_count + 7) / 8);
    w.extra_bitmap_bytes = w.bitmap_bytes - 5;
    w.lastread.assign(w.conference_count, 0);

    if (w.users_path.empty()) return;
    w.users.open(w.users_path, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    w.users_inf.open(w.users_inf_path, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (w.users.isopen()) {
        w.user->set_file(&w.users);
        if (w.users_inf.isopen()) take_inf_header(w);
        // A negative number asks for a search by name; a name not found falls back to record 0.
        if (user_number < 0) {
            const bool found = w.user->find(msgbase_cfg.first_username());
            w.user_number = found ? static_cast<std::int32_t>(w.user->found_index()) : 0;
        }
    }
    // The user object is detached before the files close, so that it is not left pointing at
    // closed files.
    w.user->set_file(nullptr);
    w.user->set_users_inf(nullptr, {}, 0);
    w.users.close();
    w.users_inf.close();
}

// Walks a copy of g_locked, so that an erase by pcb_note_locked() during a release cannot upset
// the loop. g_wide goes last and still exists while the areas let go.
void PcbExit() {
    // A base left marked busy would stop the package from writing to it.
    for (PcbArea* a : std::vector<PcbArea*>(g_locked)) a->release_lock_field();
    g_locked.clear();
    g_wide.reset();
}

PcbWideData* pcb_wide_data() {
    return g_wide.get();
}

// Repeating a call changes nothing: an area is listed once at most, and removing one that is not
// listed is ignored.
void pcb_note_locked(PcbArea* area, bool locked) {
    auto it = std::find(g_locked.begin(), g_locked.end(), area);
    if (locked && it == g_locked.end()) g_locked.push_back(area);
    if (!locked && it != g_locked.end()) g_locked.erase(it);
}

// Opens both user files and fills the last-read cache. user_files_open is set only at the end, so
// after a failure the next call tries again and save_lastread() writes nothing.
void PcbWideOpen() {
    vmo_track t("PcbWideOpen");
    if (!g_wide || g_wide->user_files_open) return;
    PcbWideData& w = *g_wide;
    if (w.users_path.empty()) return;
    w.users_read_only = false;
    const std::string* names[] = {&w.users_path, &w.users_inf_path};
    vfile* files[] = {&w.users, &w.users_inf};
    for (int i = 0; i < 2; ++i) {
        vmo_track tt("PcbWideTestOpen");
        const auto r = msgbase_open_base(*names[i], true);
        if (r.fd >= 0) {
            files[i]->attach(r.fd);
            // One read-only file is enough to stop the saving of pointers in both.
            w.users_read_only = w.users_read_only || r.read_only;
            continue;
        }
        // The first file may already be attached when the second one fails.
        w.users.close();
        w.users_inf.close();
        if (r.gave_up)
            msgbase_fatal(1, __FILE__, __LINE__, "A PCBoard msgbase file could not be opened.",
                          {*names[i] + "."}, r.error ? r.error : EACCES);
        // Without user files there are no last-read pointers; the areas still read.
        report_user_file(*names[i], r.error);
        std::fill(w.lastread.begin(), w.lastread.end(), 0);
        return;
    }
    w.user->set_file(&w.users);
    take_inf_header(w);
    // Zeroed first, so what a short read does not fill stays 0, and a record number of 0 then
    // means no conference data.
    w.user_record.fill(0);
    vfile_read_at(w.users, std::uint64_t(std::max(0, w.user_number)) * pcb::kUserSize,
                  w.user_record.data(), w.user_record.size());
    std::fill(w.lastread.begin(), w.lastread.end(), 0);
    vbytes::ByteReader r(w.user_record.data(), w.user_record.size());
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(40, w.conference_count); ++c) {
        // Conference 5 lies at 225 + 20 = 245. The 40 pointers end at 385, where the record number
        // used by inf_conference_data() begins.
        r.seek(225 + 4 * c);
        w.lastread[c] = msbin_to_long(r.u32());
    }
    const std::uint64_t data = w.inf_conference_data();
    if (w.extra_bitmap_bytes > 0 && data && w.conference_count > 40) {
        std::vector<std::uint8_t> ptrs(4 * std::size_t{w.conference_count - 40});
        // The pointers from conference 40 on follow the bitmaps: with sizes 13 and 8 they start 26
        // + 24 = 50 bytes behind data. Unlike the first 40 they are plain integers, not MSBIN.
        const std::uint64_t at = data + 2ull * w.bitmap_bytes + 3ull * w.extra_bitmap_bytes;
        const std::size_t got = vfile_read_at(w.users_inf, at, ptrs.data(), ptrs.size());
        // A pointer cut by the end of the file is dropped; it and those after it stay 0.
        vbytes::ByteReader p(ptrs.data(), got - got % 4);
        for (std::uint32_t c = 40; c < w.conference_count && p.remaining() >= 4; ++c)
            w.lastread[c] = p.u32();
    }
    w.user_files_open = true;
}

// The cached pointers and user_record stay in memory; only the files and the user object's links
// to them go.
void PcbWideClose() {
    vmo_track t("PcbWideClose");
    if (!g_wide || !g_wide->user_files_open) return;
    PcbWideData& w = *g_wide;
    w.user->set_file(nullptr);
    w.user->set_users_inf(nullptr, {}, 0);
    w.users.close();
    w.users_inf.close();
    w.user_files_open = false;
}

// Writes one pointer to the place PcbWideOpen() reads it from: conferences 0 to 39 in the users
// file, later ones in the users_inf file. Closed or read-only user files, or a conference outside
// the list, end it without a write.
void PcbArea::save_lastread() {
    vmo_track t("PcbSaveLastread");
    if (!g_wide || !g_wide->user_files_open || g_wide->users_read_only) return;
    PcbWideData& w = *g_wide;
    const std::uint32_t conf = cfg.board;
    if (conf >= w.conference_count) return;
    const std::uint32_t v = lastread_number();
    if (conf < 40) {
        // Read, change one pointer, write back: the rest of the record stays.
        const std::uint64_t at = std::uint64_t(std::max(0, w.user_number)) * pcb::kUserSize;
        std::array<std::uint8_t, pcb::kUserSize> rec{};
        if (vfile_read_at(w.users, at, rec.data(), rec.size()) != rec.size()) return;
        vbytes::ByteWriter wr{std::span<std::uint8_t>(rec.data() + 225 + 4 * conf, 4)};
        wr.u32(long_to_msbin(v));
        // The cached record follows the file only when the write succeeded.
        if (vfile_write_at(w.users, at, rec.data(), rec.size())) w.user_record = rec;
    } else if (w.extra_bitmap_bytes > 0) {
        const std::uint64_t data = w.inf_conference_data();
        if (!data) return;
        // Conference 45 among 100 lies at data + 26 + 24 + 20 = data + 70.
        const std::uint64_t at =
            data + 2ull * w.bitmap_bytes + 3ull * w.extra_bitmap_bytes + 4ull * (conf - 40);
        // Only a pointer that is there is changed.
        std::uint8_t old[4];
        if (vfile_read_at(w.users_inf, at, old, 4) != 4) return;
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 24)};
        vfile_write_at(w.users_inf, at, b, 4);
    }
    w.lastread[conf] = v;
}
