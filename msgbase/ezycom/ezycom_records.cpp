// Ezycom driver: the record codec, file names, format start-up and exit,
// opening, locking and closing a board, the last-read file and the scans.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/str_util.h"
#include "msgbase/ezycom/ezycom.h"

namespace ezycom {

namespace {

// The low byte comes first whatever the machine's own order: 0x1234 is stored as 34 12.
void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A length byte and up to width - 1 characters; a length beyond the field is cut.
std::string pascal_text(vbytes::ByteReader& in, std::size_t width) {
    auto s = in.bytes(width);
    if (s.empty()) return {};
    // In a field of 36 bytes a length byte of 200 gives 35 characters, so a bad length cannot read
    // into the next field.
    const std::size_t n = std::min<std::size_t>(s[0], width - 1);
    return std::string(reinterpret_cast<const char*>(s.data() + 1), n);
}

// A field whose text is unchanged is left alone, with whatever bytes lie behind the text. A
// changed one is cleared first, so nothing of a longer old name remains: "Bob" in 36 bytes becomes
// the length 3, three letters and 32 zeros.
void put_pascal(std::span<std::uint8_t> b, std::size_t off, std::size_t width,
                std::string_view text) {
    vbytes::ByteReader in(b.subspan(off, width));
    if (pascal_text(in, width) == text) return;
    const std::size_t n = std::min(text.size(), width - 1);
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(off),
              b.begin() + static_cast<std::ptrdiff_t>(off + width), 0);
    b[off] = static_cast<std::uint8_t>(n);
    std::memcpy(b.data() + off + 1, text.data(), n);
}

// One row ties a bit of a stored attribute byte to a flag in one word of the record's attributes.
// Loading and saving both walk the table, so a new row works in both directions.
struct attr_bit {
    std::uint8_t byte;  // 0 message, 1 network attributes
    std::uint8_t value;
    std::uint8_t word;
    std::uint32_t attr;
};
// UNS is mapped apart: two bits stand for it.
constexpr attr_bit kAttrs[] = {
    {0, bits::DELETED, 1, ftn_attr::w1::DEL},
    {0, bits::PRIVATE, 0, ftn_attr::w0::PVT},
    {0, bits::RECEIVED, 0, ftn_attr::w0::RCV},
    {0, bits::LOCAL, 0, ftn_attr::w0::LOC},
    {0, bits::LOCKED, 0, ftn_attr::w0::LOK},
    {1, bits::KILL_SENT, 0, ftn_attr::w0::KS},
    {1, bits::SENT, 0, ftn_attr::w0::SNT},
    {1, bits::FILE_ATTACHED, 0, ftn_attr::w0::ATT},
    {1, bits::CRASH, 0, ftn_attr::w0::CRA},
    {1, bits::FILE_REQUEST, 0, ftn_attr::w0::FRQ},
    {1, bits::RECEIPT_REQUEST, 0, ftn_attr::w0::RRQ},
    {1, bits::AUDIT_REQUEST, 0, ftn_attr::w0::ARQ},
    {1, bits::IS_RECEIPT, 0, ftn_attr::w0::RRC},
};

}  // namespace

// The fields have no padding, so the order of the reads is the layout. The three texts start at
// 41, 77 and 113, and the last one ends at 186. A change here needs the same change to the offsets
// in encode.
msg_header msg_header::decode(std::span<const std::uint8_t, kHeaderSize> raw) {
    vbytes::ByteReader in(raw);
    msg_header h;
    h.reply_to = in.u16();
    h.see = in.u16();
    h.start = in.u32();
    h.length = in.u32();
    for (auto& v : h.dest) v = in.u16();
    for (auto& v : h.orig) v = in.u16();
    h.cost = in.u16();
    h.msg_attr = in.u8();
    h.net_attr = in.u8();
    h.ext_attr = in.u8();
    h.post_date = in.u32();
    h.recv_date = in.u32();
    h.to = pascal_text(in, 36);
    h.from = pascal_text(in, 36);
    h.subject = pascal_text(in, 73);
    return h;
}

// The buffer must already hold the stored header, or zeros for a new message, because put_pascal
// compares with it and may leave a field as it finds it.
void msg_header::encode(std::span<std::uint8_t, kHeaderSize> raw) const {
    put16(raw, 0, reply_to);
    put16(raw, 2, see);
    put32(raw, 4, start);
    put32(raw, 8, length);
    for (std::size_t i = 0; i < 4; ++i) put16(raw, 12 + 2 * i, dest[i]);
    for (std::size_t i = 0; i < 4; ++i) put16(raw, 20 + 2 * i, orig[i]);
    put16(raw, 28, cost);
    raw[30] = msg_attr;
    raw[31] = net_attr;
    raw[32] = ext_attr;
    put32(raw, 33, post_date);
    put32(raw, 37, recv_date);
    put_pascal(raw, 41, 36, to);
    put_pascal(raw, 77, 36, from);
    put_pascal(raw, 113, 73, subject);
}

// Besides loading, this gives record_to_header its picture of the stored state. A field converted
// differently here would look changed there and be rewritten.
void header_to_record(const msg_header& h, MessageRecord& msg) {
    msg.replyto = h.reply_to;
    msg.replies[0] = h.see;
    msg.cost = h.cost;
    msg.txtpos = h.start;
    msg.txtlen = h.length;
    // One character less than the field widths 36, 36 and 73, whose first byte holds the length.
    CopyField(msg.from, h.from, 35);
    CopyField(msg.to, h.to, 35);
    CopyField(msg.subject, h.subject, 72);
    msg.orig_stored = {h.orig[0], h.orig[1], h.orig[2], h.orig[3]};
    msg.orig = msg.orig_stored;
    msg.dest_stored = {h.dest[0], h.dest[1], h.dest[2], h.dest[3]};
    msg.dest = msg.dest_stored;
    // A zero stamp means no date and stays 0 instead of being converted. record_to_header applies
    // swap_words the other way round, after the conversion, so both places must change together.
    msg.written = h.post_date ? fat_stamp_to_time(swap_words(h.post_date)) : 0;
    msg.arrived = h.recv_date ? fat_stamp_to_time(swap_words(h.recv_date)) : 0;
    msg.attr = ftn_attr{};
    for (const auto& a : kAttrs)
        if ((a.byte ? h.net_attr : h.msg_attr) & a.value) msg.attr.word[a.word] |= a.attr;
    if (h.msg_attr & (bits::NET_UNSENT | bits::ECHO_UNSENT)) msg.attr.word[0] |= ftn_attr::w0::UNS;
    msg.driver_flag = h.ext_attr;
    msg.timesread = (h.ext_attr & bits::SEEN) ? 1 : 0;
}

// On entry `h` must hold the stored header. It is turned into a second record, and dates and flags
// are changed only where the two records differ; what the record cannot express stays as stored.
void record_to_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h) {
    MessageRecord old;
    header_to_record(h, old);
    h.reply_to = static_cast<std::uint16_t>(msg.replyto);
    h.see = static_cast<std::uint16_t>(msg.replies[0]);
    h.cost = static_cast<std::uint16_t>(msg.cost);
    // The addresses come from the stored pair, not from `orig` and `dest`, so a change made only
    // to those two does not reach the file.
    const ftn_addr& o = msg.orig_stored;
    const ftn_addr& d = msg.dest_stored;
    h.orig[0] = o.zone, h.orig[1] = o.net, h.orig[2] = o.node, h.orig[3] = o.point;
    h.dest[0] = d.zone, h.dest[1] = d.net, h.dest[2] = d.node, h.dest[3] = d.point;
    // Stamps hold even seconds only: an unchanged time keeps its stored stamp.
    if (msg.written != old.written)
        h.post_date = msg.written ? swap_words(time_to_fat_stamp(msg.written)) : 0;
    if (msg.arrived != old.arrived)
        h.recv_date = msg.arrived ? swap_words(time_to_fat_stamp(msg.arrived)) : 0;
    h.to = std::string_view(msg.to).substr(0, std::min<std::size_t>(35, std::strlen(msg.to)));
    h.from = std::string_view(msg.from).substr(0, std::min<std::size_t>(35, std::strlen(msg.from)));
    h.subject = std::string_view(msg.subject)
                    .substr(0, std::min<std::size_t>(72, std::strlen(msg.subject)));
    for (const auto& a : kAttrs) {
        const bool now = msg.attr.word[a.word] & a.attr;
        // An unchanged flag is passed over. Bits of the two attribute bytes that have no row in
        // the table keep their stored value.
        if (now == static_cast<bool>(old.attr.word[a.word] & a.attr)) continue;
        std::uint8_t& b = a.byte ? h.net_attr : h.msg_attr;
        b = static_cast<std::uint8_t>(now ? b | a.value : b & ~a.value);
    }
    const bool uns = msg.attr.word[0] & ftn_attr::w0::UNS;
    // Clearing drops both unsent bits, while setting picks one by area type, netmail before
    // echomail. An area of neither type gets no bit.
    if (uns != static_cast<bool>(old.attr.word[0] & ftn_attr::w0::UNS)) {
        if (!uns)
            h.msg_attr &= static_cast<std::uint8_t>(~(bits::NET_UNSENT | bits::ECHO_UNSENT));
        else if (area_type & area_type::netmail)
            h.msg_attr |= bits::NET_UNSENT;
        else if (area_type & area_type::echomail)
            h.msg_attr |= bits::ECHO_UNSENT;
    }
    // The other extended bits are the package's own: only those the record changed move.
    const std::uint8_t ext_changed = (msg.driver_flag ^ old.driver_flag) & 0x7F;
    // With 0x05 stored and 0x04 in the record, only bit 0 differs, and the result is 0x04. The
    // mask 0x7F keeps the top bit out of reach of driver_flag.
    h.ext_attr =
        static_cast<std::uint8_t>((h.ext_attr & ~ext_changed) | (msg.driver_flag & ext_changed));
    // Only zero against non-zero counts, since the format has a single bit: going from 1 to 5
    // reads changes nothing.
    if ((msg.timesread != 0) != (old.timesread != 0))
        h.ext_attr = static_cast<std::uint8_t>(msg.timesread ? h.ext_attr | bits::SEEN
                                                             : h.ext_attr & ~bits::SEEN);
}

std::string area_dir(std::string_view msg_path, std::uint32_t board) {
    char buf[32];
    // A directory holds 100 boards, so boards 1 to 100 are in AREA1 and board 101 is in AREA2. The
    // number must be at least 1.
    std::snprintf(buf, sizeof buf, "AREA%u", static_cast<unsigned>((board - 1) / 100 + 1));
    return std::string(msg_path) + buf;
}

// Board 250 with kind 'H' is AREA3/MH00250.BBS from version 110 on and AREA3/MSGH250.BBS before
// it.
std::string board_file(std::string_view msg_path, int version, std::uint32_t board, char kind) {
    char buf[32];
    if (version >= 110)
        std::snprintf(buf, sizeof buf, "/M%c%05u.BBS", kind, static_cast<unsigned>(board));
    else
        std::snprintf(buf, sizeof buf, "/MSG%c%03u.BBS", kind,
                      static_cast<unsigned>(board >= 1000 ? board / 10 : board));
    return area_dir(msg_path, board) + buf;
}

std::uint64_t lastread_offset(std::uint32_t user, std::uint32_t board, int capacity) {
    // A user's entries are a run of records for 16 boards each, so a capacity of 1536 means 96
    // records. Board 18 of user 0 is in the second record at 2 + 1 x 2, thus at kLastreadRecord +
    // 4. A wrong capacity would shift the entries of each user but the first.
    const std::uint64_t per_user = static_cast<std::uint64_t>(capacity / 16) * kLastreadRecord;
    return std::uint64_t{user} * per_user + std::uint64_t{(board - 1) / 16} * kLastreadRecord + 2 +
           std::uint64_t{(board - 1) % 16} * 2;
}

}  // namespace ezycom

namespace {

std::unique_ptr<EzycomWideData> g_wide;

// Makes default settings when none exist, so the result can be used without a test;
// ezycom_wide_data() may return null instead.
EzycomWideData& wide() {
    if (!g_wide) g_wide = std::make_unique<EzycomWideData>();
    return *g_wide;
}

// An open for writing refused with EACCES: true when the file (or its
// directory) may not be written, false when another holder's share mode
// refused it. Only the second is worth a wait.
bool refused_by_permission(const std::string& name, int share) {
    // Opens for reading with the same share mode. If that works, the share mode is not the
    // obstacle and only the right to write is missing.
    int fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, share);
    if (fd >= 0) {
        pfile::close_fd(fd);
        return true;
    }
    if (errno != EACCES) return true;
    // Tried again while denying nothing to others. Success means that the share mode asked for
    // clashed with another holder; a refusal even now points to a missing right to read.
    fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, VSH_DENYNO);
    if (fd < 0) return true;
    pfile::close_fd(fd);
    return false;
}

std::string with_separator(std::string_view path) {
    std::string p(path);
    // An empty path stays empty, so names built on it are looked up in the current directory.
    if (!p.empty()) add_backslash(p);
    return p;
}

}  // namespace

// The version must be settled before the user is looked up, because the user-file object is told
// about it and reads its records accordingly. Without a readable configuration file the defaults
// stay in force.
void EzycomInit(std::string_view msg_path, std::string_view user_path, std::int32_t user_number) {
    vmo_track t("EzycomInit");
    g_wide = std::make_unique<EzycomWideData>();
    EzycomWideData& w = *g_wide;
    w.msg_path = with_separator(msg_path);
    w.user_path = with_separator(user_path);

    std::string dir;
    if (const char* ezy = std::getenv("EZY"); ezy && *ezy) {
        dir = ezy;
        // Only the part before the first blank is used; without a blank, find gives npos and the
        // whole value is kept.
        dir = dir.substr(0, dir.find(' '));
        if (!dir.empty()) add_backslash(dir);
    }
    std::string cfgname;
    if (const char* task = std::getenv("TASK"); task && *task) {
        // The number is converted and printed again, so a TASK of "05" looks for CONFIG.5. If that
        // file does not exist, CONFIG.EZY is used.
        cfgname = dir + "CONFIG." + std::to_string(std::strtoul(task, nullptr, 10));
        if (!file_exists(cfgname)) cfgname.clear();
    }
    if (cfgname.empty()) cfgname = dir + "CONFIG.EZY";
    vfile cf(cfgname, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (cf.isopen()) {
        std::uint8_t v[9] = {};
        if (cf.read(v, sizeof v) == static_cast<long>(sizeof v)) {
            // The first byte is the length of the version text, held to the 8 bytes read after it.
            const std::size_t n = std::min<std::size_t>(v[0], 8);
            std::string ver(reinterpret_cast<const char*>(v + 1), n);
            // Four characters are enough for the comparison, which is made as text: "1.02" sorts
            // before "1.10", and a suffix behind "1.10" is cut off.
            ver = ver.substr(0, 4);
            for (char& c : ver) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (ver >= "1.10") {
                w.version = 110;
                w.capacity = 1536;
            }
        }
    }
    w.user.set_version(w.version);

    // A number given by the caller is taken as it is, and the user files are neither opened nor
    // created.
    if (user_number >= 0) {
        w.user_number = static_cast<std::uint32_t>(user_number);
        return;
    }
    const std::string users = w.user_path + "USERS.BBS";
    vfile uf(users, VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    vfile xf(w.user_path + "USERSEXT.BBS", VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (uf.isopen() && xf.isopen()) {
        w.user.set_file(&uf);
        w.user.set_ext_file(&xf);
        if (find_or_add_user(w.user, msgbase_cfg.first_username(), users, msgbase_cfg.log))
            w.user_number = w.user.found_index();
        // The user object outlives the two local files, so it must let go of them before they are
        // destroyed.
        w.user.set_file(nullptr);
        w.user.set_ext_file(nullptr);
    }
}

void EzycomExit() {
    g_wide.reset();
}

const EzycomWideData* ezycom_wide_data() {
    return g_wide.get();
}

EzycomArea::~EzycomArea() = default;

std::string EzycomArea::area_dir() const {
    return ezycom::area_dir(wide().msg_path, cfg.board);
}

std::string EzycomArea::file_name(char kind) const {
    return ezycom::board_file(wide().msg_path, wide().version, cfg.board, kind);
}

void EzycomArea::attach_data() {
    data_ = std::make_unique<EzycomAreaData>();
}

void EzycomArea::detach_data() {
    data_.reset();
}

// Gives 0 or an errno value and starts by closing what was open, so it also serves to switch
// between reading and writing. After an error both files are closed.
int EzycomArea::raw_open(bool writing) {
    vmo_track t("EzycomRawOpen");
    EzycomAreaData& d = *data_;
    raw_close();
    if (cfg.board == 0) return ENOENT;
    // Reading never creates anything: a board without files is an empty board.
    const int access = writing ? VO_RDWR | VO_CREAT | VO_BINARY : VO_RDONLY | VO_BINARY;
    // The deny-write share mode is the board lock itself: while the files are open for writing,
    // other programs cannot open them to write.
    const int share = writing ? VSH_DENYWR : VSH_DENYNO;
    int err = 0;
    // The second round is only for a missing area directory, which is made after the first one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        err = 0;
        for (char kind : {'H', 'T'}) {
            // Remembered for test_raw_open, which names the file in its messages and probes it for
            // the cause of the refusal.
            d.last_name = file_name(kind);
            vfile& f = kind == 'H' ? d.hdr : d.txt;
            const int fd = pfile::open_shared(d.last_name, access, share);
            // Headers without their text file still read: their texts are empty.
            if (fd < 0 && !writing && kind == 'T' && errno == ENOENT) continue;
            if (fd < 0) {
                err = errno;
                break;
            }
            f.attach(fd);
        }
        if (!err) return 0;
        raw_close();
        // While EZYMSG.NOW exists, a failure of whatever kind is passed on as EACCES, so it is not
        // mistaken for an empty board.
        if (file_exists(wide().msg_path + "EZYMSG.NOW")) return EACCES;
        if (!writing || err != ENOENT || is_directory(area_dir())) break;
        make_dir(area_dir());
    }
    return err;
}

// Does not return an error: the board ends up open, empty, or marked read-only, or the program
// ends because the wait was given up. Callers look at read_only and header_count() afterwards.
void EzycomArea::test_raw_open(bool writing) {
    vmo_track t("EzycomTestRawOpen");
    EzycomAreaData& d = *data_;
    unsigned long tries = 0;
    for (;;) {
        const int err = raw_open(writing);
        if (err == 0) break;
        const int share = writing ? VSH_DENYWR : VSH_DENYNO;
        const bool busy = file_exists(wide().msg_path + "EZYMSG.NOW");
        // Leaves both files closed, and header_count() then gives 0.
        if (!busy && (err == ENOENT || err == ENOTDIR) && !writing) break;  // an empty board
        if (!busy && (err != EACCES || refused_by_permission(d.last_name, share))) {
            // A board this user may not write (or not read) is read as far as it
            // can be and never written; waiting would not change that.
            if (!d.read_only)
                log_printf(msgbase_cfg.log, "! The Ezycom board %u (%s) cannot be %s: %s.",
                           static_cast<unsigned>(cfg.board), d.last_name.c_str(),
                           writing ? "written" : "read", std::strerror(err));
            // Stays set until detach_data, so later calls of lock() return at once and do not
            // probe the board again.
            d.read_only = true;
            // The result is not needed: if reading fails too, the files are closed and the board
            // counts as empty.
            if (writing) raw_open(false);
            break;
        }
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 0, d.last_name.c_str())) {
            const std::string name = d.last_name;
            raw_close();
            msgbase_fatal(1, __FILE__, __LINE__, "A Ezycom msgbase file could not be opened.",
                          {name + "."}, err);
        }
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
}

void EzycomArea::raw_close() {
    if (!data_) return;
    if (data_->hdr.isopen()) data_->hdr.close();
    if (data_->txt.isopen()) data_->txt.close();
}

std::uint64_t EzycomArea::header_count() {
    if (!data_ || !data_->hdr.isopen()) return 0;
    const long long len = data_->hdr.filelength();
    if (len <= 0) return 0;
    if (static_cast<std::uint64_t>(len) % ezycom::kHeaderSize != 0 && !data_->damaged) {
        // A header file cut inside a record: read what is whole, write nothing.
        data_->damaged = true;
        log_printf(msgbase_cfg.log,
                   "! The Ezycom header file %s is cut inside a record; the board is left "
                   "unchanged.",
                   file_name('H').c_str());
    }
    // Only whole records count: a file two and a half records long holds 2 messages.
    return static_cast<std::uint64_t>(len) / ezycom::kHeaderSize;
}

// Opens the files again for writing, so lengths and headers read afterwards are the current ones.
// A second call does nothing and a single unlock() ends the lock; whoever may be called under a
// lock has to note whether it took one.
void EzycomArea::lock() {
    vmo_track t("EzycomLock");
    if (!data_ || data_->locked || data_->read_only) return;
    test_raw_open(true);
    if (!data_->read_only) data_->locked = true;
}

void EzycomArea::unlock() {
    vmo_track t("EzycomUnlock");
    if (!data_ || !data_->locked) return;
    data_->locked = false;
    test_raw_open(false);
}

// Needs data_ and must run before the list of messages is reset. It is called from close and
// suspend.
void EzycomArea::save_lastread() {
    vmo_track t("EzycomSaveLastread");
    if (!data_ || cfg.board == 0) return;
    EzycomWideData& w = wide();
    // A board above the capacity has no place in a user's run; its entry would fall into the next
    // user's.
    if (cfg.board <= static_cast<std::uint32_t>(w.capacity)) {
        const std::string name = w.user_path + "LASTCOMB.BBS";
        const int fd = pfile::open_shared(name, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO);
        if (fd >= 0) {
            vfile f(fd);
            // The number is stored one higher: 5 becomes 6 and 0 becomes 1. Held to 0xFFFE first,
            // the sum still fits in 16 bits. raw_scan takes the one off again.
            const std::uint32_t v = std::min<std::uint32_t>(lastread_number(), 0xFFFEu) + 1;
            const std::uint8_t b[2] = {static_cast<std::uint8_t>(v),
                                       static_cast<std::uint8_t>(v >> 8)};
            const auto at = ezycom::lastread_offset(w.user_number, cfg.board, w.capacity);
            if (f.lseek(static_cast<long long>(at), SEEK_SET) >= 0) f.write(b, 2);
        } else if (!data_->read_only) {
            log_printf(msgbase_cfg.log, "! The last-read file %s cannot be written: %s.",
                       name.c_str(), std::strerror(errno));
        }
    }
    if (data_->posted) {
        vfile uf(w.user_path + "USERS.BBS", VO_RDONLY | VO_BINARY, VSH_DENYNO);
        vfile xf(w.user_path + "USERSEXT.BBS", VO_RDWR | VO_BINARY, VSH_DENYNO);
        if (uf.isopen() && xf.isopen()) {
            w.user.set_file(&uf);
            w.user.set_ext_file(&xf);
            if (w.user.goto_record(w.user_number)) w.user.inc_posted(data_->posted);
            w.user.set_file(nullptr);
            w.user.set_ext_file(nullptr);
        }
        // Cleared so that a close after a suspend does not add the same messages twice.
        data_->posted = 0;
    }
}

void EzycomArea::open() {
    vmo_track t("EzycomOpen");
    if (count_open("a Ezycom", true, __FILE__, __LINE__)) {
        // Must come before test_raw_open, which uses data_ without testing it.
        attach_data();
        test_raw_open(false);
        scan();
    }
}

void EzycomArea::close() {
    vmo_track t("EzycomClose");
    if (count_close("a Ezycom", true, __FILE__, __LINE__)) {
        save_lastread();
        // Cleared by hand, since unlock() would open the files again for reading just before they
        // are closed.
        data_->locked = false;
        raw_close();
        if (msgno_list) msgno_list->reset();
        detach_data();
    }
    close_done();
}

// Keeps data_, and with it the read-only and damage marks and the reports already made. A lock
// held before is gone afterwards, and resume opens for reading only.
void EzycomArea::suspend() {
    vmo_track t("EzycomSuspend");
    if (!data_) return;
    save_lastread();
    data_->locked = false;
    raw_close();
}

void EzycomArea::resume() {
    vmo_track t("EzycomResume");
    if (data_) test_raw_open(false);
}

void EzycomArea::scan() {
    vmo_track t("EzycomScan");
    raw_scan(true);
}

void EzycomArea::scan_area() {
    vmo_track t("EzycomScanArea");
    raw_scan(false);
}

// Runs the same scan as scan_area; personal messages are not counted, and the trace line shows -1
// for them.
void EzycomArea::scan_area_pm() {
    vmo_track t("EzycomScanArea*M");
    raw_scan(false);
}

// With `keep` the list gets the numbers themselves, otherwise only its size. An area that is not
// open is opened for the scan and closed again at the end.
void EzycomArea::raw_scan(bool keep) {
    vmo_track t("EzycomRawScan");
    const bool was_open = data_ != nullptr;
    if (!was_open) {
        attach_data();
        test_raw_open(false);
    }
    const std::uint64_t count64 = header_count();
    // Message numbers are 16-bit in the links and in the quick index.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, 0xFFFFu));
    if (msgno_list) {
        msgno_list->reset();
        if (keep) {
            msgno_list->reserve(n);
            // Numbers are positions in the header file, so they run from 1 to n without gaps,
            // deleted messages included.
            for (std::uint32_t i = 1; i <= n; ++i) msgno_list->append(i);
        } else {
            msgno_list->resize(n);
        }
    }

    EzycomWideData& w = wide();
    std::uint32_t stored = 0;
    // Tells a stored mark of 0 from no mark at all. If the file cannot be opened or the board is
    // beyond the capacity, the last-read fields keep their values.
    bool have = false;
    if (cfg.board >= 1 && cfg.board <= static_cast<std::uint32_t>(w.capacity)) {
        vfile f(w.user_path + "LASTCOMB.BBS", VO_RDONLY | VO_BINARY, VSH_DENYNO);
        std::uint8_t b[2];
        if (f.isopen() &&
            f.lseek(static_cast<long long>(
                        ezycom::lastread_offset(w.user_number, cfg.board, w.capacity)),
                    SEEK_SET) >= 0 &&
            f.read(b, 2) == 2) {
            const std::uint32_t v = b[0] | b[1] << 8;
            // The reverse of save_lastread: 6 means message 5, while 1 and an untouched 0 both
            // mean that nothing was read.
            stored = v > 1 ? v - 1 : 0;
            have = true;
        } else if (f.isopen()) {
            have = true;  // an entry past the end of the file is 0
        }
    }
    if (have) {
        // In a board of 10 messages a mark of 5 gives index 5 and number 5. A mark of 15 gives
        // index 10 and number 0, and a mark of 0 gives index 0 and number 1.
        lastread_index = std::min(stored, n);
        lastread_msgno = stored == 0 ? (n ? 1 : 0) : (stored <= n ? stored : 0);
    }
    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), n, lastread_index, n ? 1ul : 0ul, static_cast<unsigned long>(n),
                   static_cast<unsigned long>(stored), w.user_number, -1);
    if (!was_open) {
        raw_close();
        detach_data();
    }
}

void EzycomArea::new_msgno(MessageRecord& msg) {
    // Only a forecast: save_message works the number out again under the lock, as another program
    // may have added messages by then.
    msg.msgno = static_cast<std::uint32_t>(header_count()) + 1;
}

// A message's number is its place in the header file, so there are no gaps to close.
int EzycomArea::renumber() {
    return 0;
}
