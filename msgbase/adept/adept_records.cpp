// AdeptXBBS driver: record codecs, the index checksum, the attribute
// mapping, and the format's start-up and exit.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/crc.h"
#include "lib/date.h"
#include "msgbase/adept/adept.h"

namespace xbbs {

namespace {

// Stores the low byte first: 0x1234 becomes 34 12. The caller must make sure that the field fits
// in the span.
void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A terminated text field: left as it is when it already reads as `text`.
void put_text(std::span<std::uint8_t> b, std::size_t off, std::size_t width,
              std::string_view text) {
    // Leaving a matching field alone keeps whatever bytes lie behind its terminator, so writing
    // back an unchanged header doesn't alter them.
    vbytes::ByteReader in(b.subspan(off, width));
    if (in.text(width) == text) return;
    // The whole field is zeroed first, so that no tail of a longer old text stays behind the new
    // one.
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(off),
              b.begin() + static_cast<std::ptrdiff_t>(off + width), 0);
    // One byte is kept for the terminator, so a 60-byte field takes at most 59 characters. The
    // width must not be 0, or the subtraction would wrap.
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(b.data() + off, text.data(), n);
}

std::string_view cut(const char* text, std::size_t max) {
    return std::string_view(text, std::min(std::strlen(text), max));
}

// Ties one bit of a header's xflags to one bit of attr.word[word]. The table serves both
// directions, so a new row takes effect in loading, creating and merging alike. Bits without a row
// (4, 5, 12 and 13) are left clear by new_header and kept as stored by merge_header.
struct xflag_bit {
    std::uint16_t xflag;
    std::uint8_t word;
    std::uint32_t attr;
    bool saved;  // bits 2 and 3 are only read
};
constexpr xflag_bit kXFlags[] = {
    {1u << 0, 1, ftn_attr::w1::DEL, true}, {1u << 1, 1, 1u << 13, true},
    {1u << 2, 1, 1u << 14, false},         {1u << 3, 1, 1u << 15, false},
    {1u << 6, 1, 1u << 16, true},          {1u << 7, 0, ftn_attr::w0::LOK, true},
    {1u << 8, 1, 1u << 19, true},          {1u << 9, 1, 1u << 20, true},
    {1u << 10, 1, 1u << 17, true},         {1u << 11, 1, 1u << 18, true},
    {1u << 14, 1, 1u << 21, true},         {1u << 15, 1, 1u << 22, true},
};
// These masks apply to the low 16 bits of attribute word 0, where fflags uses the same bit
// positions. 0xF9FF leaves out 0x0200 and 0x0400, and 0xFDFF leaves out 0x0200 alone.
constexpr std::uint16_t kFFlagsLoaded = 0xF9FF;  // HLD and RSV are not read
constexpr std::uint16_t kFFlagsSaved = 0xFDFF;   // HLD is not written
// Also has a row in kXFlags, so this one bit drives two attributes: the one in word 1, and UNS,
// which is its inverse.
constexpr std::uint16_t kXSent = 1u << 6;

bool carries_uns(std::uint32_t area_type) {
    // The parameter has the same name as the scope of the constants. This compiles because name
    // lookup in front of :: ignores variables.
    return area_type & (area_type::netmail | area_type::echomail);
}

// The year is stored as an offset from 1989 in one byte: 1995 becomes 6, and earlier years become
// 0. Zero seconds leaves the fields as they were, so a caller that wants them empty must clear
// them itself.
void in_date(std::uint32_t seconds, msg_header& h) {
    if (!seconds) return;
    const std::tm tm = time_to_tm(seconds);
    h.in_year = static_cast<std::uint8_t>(std::clamp(tm.tm_year + 1900 - 1989, 0, 255));
    h.in_month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    h.in_day = static_cast<std::uint8_t>(tm.tm_mday);
}

// Stops at the first character that is not a hex digit: "1aZ" gives 26, and an empty text gives 0.
// With more than eight digits only the last eight count, as the higher ones are shifted out.
std::uint32_t hex_number(std::string_view s) {
    std::uint32_t v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::toupper(static_cast<unsigned char>(c)) -
                                                          'A' + 10);
    }
    return v;
}

// Splits at the last blank, so the part before it may contain blanks: "abc 1f" gives the CRC of
// "abc" and the serial 31. An id without a blank gives 0 for both.
void split_id(std::string_view id, std::uint32_t& crc, std::uint32_t& serial) {
    crc = serial = 0;
    const auto blank = id.rfind(' ');
    if (id.empty() || blank == std::string_view::npos) return;
    crc = crc32_string(id.substr(0, blank), true, 0xFFFFFFFFu);
    serial = hex_number(id.substr(blank + 1));
}

}  // namespace

// Reads the fields strictly in file order, so the order of these lines is the record layout.
// encode writes the same layout by fixed offsets, and the two must be changed together.
msg_header msg_header::decode(std::span<const std::uint8_t, kHeaderSize> raw) {
    vbytes::ByteReader in(raw);
    msg_header h;
    h.version[0] = in.u8();
    h.version[1] = in.u8();
    h.struct_len = in.u16();
    h.from = in.text(60);
    h.to = in.text(60);
    h.subj = in.text(70);
    h.date = in.text(35);
    h.in_year = in.u8();
    h.in_month = in.u8();
    h.in_day = in.u8();
    // This is byte 232, which encode does not write.
    in.skip(1);
    h.msgnum = in.u32();
    h.times_read = in.u32();
    h.time_recv = in.u32();
    h.length = in.u32();
    h.start = in.u32();
    for (auto& v : h.extra) v = in.u32();
    for (auto& v : h.orig) v = in.u16();
    for (auto& v : h.dest) v = in.u16();
    h.cost = in.u16();
    h.fflags = in.u16();
    h.xflags = in.u16();
    h.iflags = in.u32();
    h.oflags = in.u32();
    return h;
}

// Writes over the bytes already in raw. To change a stored message, pass its present record, so
// that byte 232 and the text behind the terminators survive; for a new one, pass a cleared buffer.
void msg_header::encode(std::span<std::uint8_t, kHeaderSize> raw) const {
    raw[0] = version[0];
    raw[1] = version[1];
    put16(raw, 2, struct_len);
    put_text(raw, 4, 60, from);
    put_text(raw, 64, 60, to);
    put_text(raw, 124, 70, subj);
    put_text(raw, 194, 35, date);
    raw[229] = in_year;
    raw[230] = in_month;
    raw[231] = in_day;
    put32(raw, 233, msgnum);
    put32(raw, 237, times_read);
    put32(raw, 241, time_recv);
    put32(raw, 245, length);
    put32(raw, 249, start);
    for (std::size_t i = 0; i < 3; ++i) put32(raw, 253 + 4 * i, extra[i]);
    for (std::size_t i = 0; i < 4; ++i) put16(raw, 265 + 2 * i, orig[i]);
    for (std::size_t i = 0; i < 4; ++i) put16(raw, 273 + 2 * i, dest[i]);
    put16(raw, 281, cost);
    put16(raw, 283, fflags);
    put16(raw, 285, xflags);
    put32(raw, 287, iflags);
    put32(raw, 291, oflags);
}

index_record index_record::decode(std::span<const std::uint8_t> raw) {
    // Callers may pass all that remains of the index, as refresh does, so the view is cut to one
    // record.
    vbytes::ByteReader in(raw.subspan(0, std::min(raw.size(), kIndexSize)));
    index_record r;
    r.cs_to = in.u16();
    r.cs_from = in.u16();
    r.cs_subj = in.u16();
    r.msgid_crc = in.u32();
    r.msgid_serial = in.u32();
    r.reply_crc = in.u32();
    r.reply_serial = in.u32();
    // A record cut short comes back empty, not half filled.
    return in.ok() ? r : index_record{};
}

// The fields are packed without padding, so the first 32-bit value starts at byte 6, right after
// the three checksums. Writing byte by byte avoids any alignment demand.
std::array<std::uint8_t, kIndexSize> index_record::bytes() const {
    std::array<std::uint8_t, kIndexSize> b{};
    put16(b, 0, cs_to);
    put16(b, 2, cs_from);
    put16(b, 4, cs_subj);
    put32(b, 6, msgid_crc);
    put32(b, 10, msgid_serial);
    put32(b, 14, reply_crc);
    put32(b, 18, reply_serial);
    return b;
}

personal_record personal_record::decode(std::span<const std::uint8_t> raw) {
    vbytes::ByteReader in(raw.subspan(0, std::min(raw.size(), kPersonalSize)));
    personal_record r;
    r.board = in.u32();
    r.msgno = in.u32();
    r.from = in.text(60);
    r.subject = in.text(70);
    r.date = in.text(20);
    return r;
}

std::array<std::uint8_t, kPersonalSize> personal_record::bytes() const {
    std::array<std::uint8_t, kPersonalSize> b{};
    put32(b, 0, board);
    put32(b, 4, msgno);
    put_text(b, 8, 60, from);
    put_text(b, 68, 70, subject);
    put_text(b, 138, 20, date);
    return b;
}

std::string date_text(std::uint32_t seconds) {
    const std::tm tm = time_to_tm(seconds);
    char buf[40];
    // Keeps the index into time_names within the twelve months, whatever the conversion returned.
    const int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
    // The remainders hold each number to two digits: a tm_year of 105 prints as 05. Two blanks
    // separate the date from the time.
    std::snprintf(buf, sizeof buf, "%02d %3s %02d  %02d:%02d:%02d", tm.tm_mday % 100,
                  time_names[14 + mon], tm.tm_year % 100, tm.tm_hour % 100, tm.tm_min % 100,
                  tm.tm_sec % 100);
    return buf;
}

// Fills a record from a stored header. merge_header also runs it on the old header to find out
// what a caller changed, so a change in the conversion here affects what is written back.
void header_to_record(const msg_header& h, MessageRecord& msg, std::uint32_t area_type) {
    CopyField(msg.from, h.from, 59);
    CopyField(msg.to, h.to, 59);
    CopyField(msg.subject, h.subj, 69);
    msg.orig_stored = {h.orig[0], h.orig[1], h.orig[2], h.orig[3]};
    msg.orig = msg.orig_stored;
    msg.dest_stored = {h.dest[0], h.dest[1], h.dest[2], h.dest[3]};
    msg.dest = msg.dest_stored;
    const std::int64_t written = parse_date_text(h.date);
    // A date that cannot be parsed, or that is not positive, becomes 0.
    msg.written = written > 0 ? static_cast<std::uint32_t>(written) : 0;
    msg.received = h.time_recv;
    msg.arrived = 0;
    // Day 0 means that no arrival date is stored. fields_to_time gets month and day counted from
    // zero, so year 6, month 3, day 12 is passed as 1995, 2, 11; the guard keeps a stored month of
    // 0 from wrapping. Only the day is kept, so the time reads as midnight.
    if (h.in_day) {
        const std::int64_t t = fields_to_time(1989u + h.in_year, h.in_month ? h.in_month - 1u : 0u,
                                              h.in_day - 1u, 0, 0, 0);
        msg.arrived = t > 0 ? static_cast<std::uint32_t>(t) : 0;
    }
    msg.cost = h.cost;
    msg.timesread = h.times_read;
    msg.txtpos = h.start;
    msg.txtlen = h.length;
    // Both flag words travel in the first eight bytes of driver_value, and new_header and
    // merge_header take them back from there.
    put32(msg.driver_value, 0, h.iflags);
    put32(msg.driver_value, 4, h.oflags);
    // Only the loaded bits are replaced. HLD, RSV and the upper half of the word keep what the
    // record held before.
    msg.attr.word[0] =
        (msg.attr.word[0] & ~std::uint32_t{kFFlagsLoaded}) | (h.fflags & kFFlagsLoaded);
    // Mapped bits are cleared as well as set, so a reused record doesn't keep attributes from the
    // message before.
    for (const auto& x : kXFlags) {
        if (h.xflags & x.xflag)
            msg.attr.word[x.word] |= x.attr;
        else
            msg.attr.word[x.word] &= ~x.attr;
    }
    // Runs after the flag words are copied, so in netmail and echomail bit 6 decides UNS, whatever
    // fflags held.
    if (carries_uns(area_type)) {
        if (h.xflags & kXSent)
            msg.attr.word[0] &= ~ftn_attr::w0::UNS;
        else
            msg.attr.word[0] |= ftn_attr::w0::UNS;
    }
}

namespace {
std::uint32_t get32(const std::uint8_t* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}
}  // namespace

// Fills a header for a message not stored before. version, struct_len, msgnum and extra are not
// touched here and stay as the caller set them.
void new_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h) {
    h.from = cut(msg.from, 59);
    h.to = cut(msg.to, 59);
    h.subj = cut(msg.subject, 69);
    h.date = date_text(msg.written);
    // A message without an arrival time gets the day it was written.
    in_date(msg.arrived ? msg.arrived : msg.written, h);
    h.times_read = msg.timesread;
    h.time_recv = msg.received;
    h.cost = static_cast<std::uint16_t>(msg.cost);
    h.iflags = get32(msg.driver_value);
    h.oflags = get32(msg.driver_value + 4);
    h.start = msg.txtpos;
    h.length = msg.txtlen;
    const ftn_addr& o = msg.orig_stored;
    const ftn_addr& d = msg.dest_stored;
    h.orig[0] = o.zone, h.orig[1] = o.net, h.orig[2] = o.node, h.orig[3] = o.point;
    h.dest[0] = d.zone, h.dest[1] = d.net, h.dest[2] = d.node, h.dest[3] = d.point;
    h.fflags = static_cast<std::uint16_t>(msg.attr.word[0] & kFFlagsSaved);
    h.xflags = 0;
    for (const auto& x : kXFlags)
        if (x.saved && (msg.attr.word[x.word] & x.attr)) h.xflags |= x.xflag;
    // Must follow the table loop, because the mask 0xF3BF takes away bits 6, 10 and 11, which the
    // loop may have set. Bit 3 then marks netmail and bit 2 echomail. Without UNS the same area
    // bit is set together with bit 6, giving 0x48 or 0x44, and SNT is added. Other area types keep
    // the loop's result.
    if (msg.attr.word[0] & ftn_attr::w0::UNS) {
        h.xflags &= 0xF3BF;
        if (area_type & area_type::netmail)
            h.xflags |= 1u << 3;
        else if (area_type & area_type::echomail)
            h.xflags |= 1u << 2;
    } else if (area_type & area_type::netmail) {
        h.fflags |= ftn_attr::w0::SNT;
        h.xflags |= 0x48;
    } else if (area_type & area_type::echomail) {
        h.fflags |= ftn_attr::w0::SNT;
        h.xflags |= 0x44;
    }
}

// Updates a stored header with only what differs from it. The old header is converted to a record
// and compared with msg, so stored details that a record cannot express, such as unmapped flag
// bits, are kept.
void merge_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h) {
    MessageRecord old;
    header_to_record(h, old, area_type);
    h.from = cut(msg.from, 59);
    h.to = cut(msg.to, 59);
    h.subj = cut(msg.subject, 69);
    // The text is rebuilt only for a new time, since date_text need not reproduce the spelling in
    // which the stored date was written.
    if (msg.written != old.written) h.date = date_text(msg.written);
    if (msg.arrived != old.arrived) {
        // Cleared first, because in_date does nothing for 0 and the old day would remain.
        h.in_year = h.in_month = h.in_day = 0;
        in_date(msg.arrived, h);
    }
    h.times_read = msg.timesread;
    h.time_recv = msg.received;
    h.cost = static_cast<std::uint16_t>(msg.cost);
    h.iflags = get32(msg.driver_value);
    h.oflags = get32(msg.driver_value + 4);
    const ftn_addr& o = msg.orig_stored;
    const ftn_addr& d = msg.dest_stored;
    h.orig[0] = o.zone, h.orig[1] = o.net, h.orig[2] = o.node, h.orig[3] = o.point;
    h.dest[0] = d.zone, h.dest[1] = d.net, h.dest[2] = d.node, h.dest[3] = d.point;
    // Only flipped bits are carried over. If the record goes from 0x0011 to 0x0010, the change
    // mask is 0x0001, and every other stored bit stays.
    const std::uint32_t fchanged = (msg.attr.word[0] ^ old.attr.word[0]) & kFFlagsSaved;
    h.fflags = static_cast<std::uint16_t>((h.fflags & ~fchanged) | (msg.attr.word[0] & fchanged));
    for (const auto& x : kXFlags) {
        // Bits 2 and 3 therefore keep their stored state in a merge; only new_header sets them.
        if (!x.saved) continue;
        const bool now = msg.attr.word[x.word] & x.attr;
        if (now == static_cast<bool>(old.attr.word[x.word] & x.attr)) continue;
        h.xflags = static_cast<std::uint16_t>(now ? h.xflags | x.xflag : h.xflags & ~x.xflag);
    }
    const bool uns = msg.attr.word[0] & ftn_attr::w0::UNS;
    // Comes after the loop so that a changed UNS has the last word on bit 6, which the table may
    // just have changed too.
    if (carries_uns(area_type) && uns != static_cast<bool>(old.attr.word[0] & ftn_attr::w0::UNS))
        h.xflags = static_cast<std::uint16_t>(uns ? h.xflags & ~kXSent : h.xflags | kXSent);
}

// The checksums are taken from the header's own texts, so the index must be rebuilt whenever to,
// from or subj changes.
index_record make_index(const msg_header& h, std::string_view msgid, std::string_view reply) {
    index_record r;
    r.cs_to = xbbs_checksum(h.to);
    r.cs_from = xbbs_checksum(h.from);
    r.cs_subj = xbbs_checksum(h.subj);
    split_id(msgid, r.msgid_crc, r.msgid_serial);
    split_id(reply, r.reply_crc, r.reply_serial);
    return r;
}

bool safe_file_name(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" fails as well.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    // Refuses control characters, both kinds of slash and the colon, so the name cannot contain a
    // path or a drive. Bytes from 0x80 up are accepted.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace xbbs

// Works like a CRC-16 step with the constant 0xA000, but shifts once per character, not eight
// times, so a standard CRC routine gives other values. "A" (0x41) gives 0xA020, and "AB" gives
// 0x5031. Letters are upper-cased first, so case makes no difference, and an empty text gives 0.
std::uint16_t xbbs_checksum(std::string_view text) {
    std::uint16_t h = 0;
    for (char c : text) {
        h ^= static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)));
        h = static_cast<std::uint16_t>((h & 1) ? (h >> 1) ^ 0xA000 : h >> 1);
    }
    return h;
}

namespace {
std::unique_ptr<XbbsWideData> g_wide;
}

// Sets up the data shared by all areas; a second call replaces it. A user number of 0 or more is
// taken as given. A negative one asks for a lookup by name in the Users file, and if that file or
// the name is missing, the default number stays.
void XbbsInit(std::string_view base_path, std::int32_t user_number) {
    vmo_track t("XbbsInit");
    g_wide = std::make_unique<XbbsWideData>();
    g_wide->base_path = base_path;
    // An empty path gets no separator, so the file is then looked for in the current directory.
    if (!g_wide->base_path.empty()) add_backslash(g_wide->base_path);
    if (user_number >= 0) {
        g_wide->user_number = static_cast<std::uint32_t>(user_number);
        return;
    }
    vfile f(g_wide->base_path + "Users", VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return;
    g_wide->user.set_file(&f);
    if (g_wide->user.find(msgbase_cfg.first_username()))
        g_wide->user_number = g_wide->user.found_index();
    // The user object outlives this function but f does not, so the pointer to it must be taken
    // back before returning.
    g_wide->user.set_file(nullptr);
}

void XbbsExit() {
    g_wide.reset();
}

void XbbsWideOpen() {
    vmo_track t("XbbsWideOpen");
}

void XbbsWideClose() {
    vmo_track t("XbbsWideClose");
}

const XbbsWideData* xbbs_wide_data() {
    return g_wide.get();
}
