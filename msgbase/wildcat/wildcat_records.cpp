// WildCat! records field by field, the date conversion and the conversion
// between message headers and message records.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "lib/bytes.h"
#include "lib/date.h"
#include "lib/str_util.h"
#include "msgbase/wildcat/wildcat.h"

namespace wcat {

namespace {

// A length byte and at most `width` characters in a field of width + 1 bytes.
void put_pascal(vbytes::ByteWriter& w, std::string_view s, std::size_t width) {
    // Longer text is cut at the width and shorter text is padded with zeros, so the field size
    // never varies: "AB" in width 10 gives the byte 2, the two letters and eight zeros.
    const std::size_t n = std::min(s.size(), width);
    w.u8(static_cast<std::uint8_t>(n));
    w.bytes(s.data(), n);
    for (std::size_t i = n; i < width; ++i) w.u8(0);
}

void set_bit(std::uint32_t& w, std::uint32_t bit, bool on) {
    // Clears as well as sets, so a bit left over from an earlier message does not survive a header
    // that lacks it.
    w = on ? w | bit : w & ~bit;
}

// mFlags bits and the attribute bits they carry: word, bit.
struct flag_map {
    int mflag;
    int word;
    std::uint32_t bit;
};
// Read in both directions, by header_to_record and record_to_header. Bit 7 has no entry; a bit
// added here must also be added to kMappedFlags, or its old value could not be cleared on writing.
constexpr flag_map kFlagMap[] = {
    {0, 0, ftn_attr::w0::PVT}, {1, 1, 1u << 23},           {2, 0, ftn_attr::w0::RCV},
    {3, 0, ftn_attr::w0::RRC}, {4, 1, 1u << 24},           {5, 1, 1u << 25},
    {6, 1, 1u << 26},          {8, 1, 1u << 27},           {9, 1, ftn_attr::w1::DEL},
    {10, 1, 1u << 22},         {11, 0, ftn_attr::w0::SNT},
};
constexpr std::uint16_t kMappedFlags = 0x0F7F;  // bits 0-6 and 8-11

}  // namespace

// The order of the reads is the record layout and must stay in step with bytes(). Input that is
// too short is refused before a field is touched.
bool msg_header::load(std::span<const std::uint8_t> in) {
    if (in.size() < kHeaderSize) return false;
    vbytes::ByteReader r(in.data(), kHeaderSize);
    magic = r.u32();
    msgno = r.u16();
    orig = r.pascal_text(70);
    orig_title = r.pascal_text(10);
    orig_id = r.i32();
    dest = r.pascal_text(70);
    dest_title = r.pascal_text(10);
    dest_id = r.i32();
    subject = r.pascal_text(70);
    network = r.pascal_text(8);
    msg_date = r.u16();
    msg_time = r.u32();
    read_date = r.u16();
    read_time = r.u32();
    mflags = r.u16();
    reference = r.u16();
    for (auto& v : fido_from) v = r.u16();
    for (auto& v : fido_to) v = r.u16();
    msg_bytes = r.u16();
    int_attach = r.pascal_text(12);
    ext_attach = r.pascal_text(12);
    prev_unread = r.u16();
    next_unread = r.u16();
    fido_flags = r.u16();
    cost = r.i32();
    r.copy(reserved.data(), reserved.size());
    return r.ok();
}

// Mirrors load() field by field. Text longer than its field is cut by put_pascal, so the fields
// behind it keep their offsets.
std::array<std::uint8_t, kHeaderSize> msg_header::bytes() const {
    std::array<std::uint8_t, kHeaderSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u32(magic).u16(msgno);
    put_pascal(w, orig, 70);
    put_pascal(w, orig_title, 10);
    w.i32(orig_id);
    put_pascal(w, dest, 70);
    put_pascal(w, dest_title, 10);
    w.i32(dest_id);
    put_pascal(w, subject, 70);
    put_pascal(w, network, 8);
    w.u16(msg_date).u32(msg_time).u16(read_date).u32(read_time).u16(mflags).u16(reference);
    for (auto v : fido_from) w.u16(v);
    for (auto v : fido_to) w.u16(v);
    w.u16(msg_bytes);
    put_pascal(w, int_attach, 12);
    put_pascal(w, ext_attach, 12);
    w.u16(prev_unread).u16(next_unread).u16(fido_flags).i32(cost);
    w.bytes(reserved.data(), reserved.size());
    return out;
}

std::array<std::uint8_t, kIndexHeaderSize> index_header_bytes(const index_header& h) {
    std::array<std::uint8_t, kIndexHeaderSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u16(h.size).u16(h.count).u16(h.next);
    return out;
}

index_header parse_index_header(std::span<const std::uint8_t> bytes) {
    index_header h;
    vbytes::ByteReader r(bytes.data(), std::min(bytes.size(), kIndexHeaderSize));
    h.size = r.u16();
    h.count = r.u16();
    h.next = r.u16();
    return h;
}

std::vector<index_entry> parse_index(std::span<const std::uint8_t> bytes) {
    // Only whole entries count; a partial one at the end of the input is dropped by the division.
    std::vector<index_entry> out(bytes.size() / kEntrySize);
    vbytes::ByteReader r(bytes.data(), out.size() * kEntrySize);
    for (auto& e : out) {
        e.msgno = r.u16();
        e.offset = r.u32();
    }
    return out;
}

std::array<std::uint8_t, kEntrySize> entry_bytes(const index_entry& e) {
    std::array<std::uint8_t, kEntrySize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u16(e.msgno).u32(e.offset);
    return out;
}

// Turns a stored day and time into seconds, with 0 for no date. The day is stored one below the
// day number and the time one above the seconds since midnight, so that midnight, stored as 1,
// differs from an unset 0. For example, 47110 becomes 47109 seconds, which is 13:05:09.
std::uint32_t stamp_to_time(std::uint16_t date, std::uint32_t time) {
    if (date == 0 || time == 0) return 0;
    int y = 0, m = 0, d = 0;
    date_from_daynum(static_cast<long>(date) + 1, y, m, d);
    const std::uint32_t s = time - 1;
    // The month and day go in counted from zero, while date_from_daynum gives them counted from
    // one.
    const std::int64_t t =
        fields_to_time(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(m - 1),
                       static_cast<std::uint64_t>(d - 1), s / 3600, (s / 60) % 60, s % 60);
    // A date before the epoch has no unsigned form and is treated like a missing one.
    return t > 0 ? static_cast<std::uint32_t>(t) : 0;
}

// The reverse of stamp_to_time. Both results are zeroed first, so each early return leaves a stamp
// that reads back as no date.
void time_to_stamp(std::uint32_t seconds, std::uint16_t& date, std::uint32_t& time) {
    date = 0;
    time = 0;
    if (seconds == 0) return;
    const std::tm tm = time_to_tm(seconds);
    const long day = daynum_from_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // The limits make day - 1 fit the 16-bit field, from 0 up to 65535.
    if (day < 1 || day > 0x10000) return;
    date = static_cast<std::uint16_t>(day - 1);
    // The extra second keeps midnight from looking unset: 13:05:09 is 47109 seconds and is stored
    // as 47110. The largest value is above 65535, hence the 32-bit field.
    time = static_cast<std::uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + 1);
}

void header_to_record(const msg_header& h, MessageRecord& msg) {
    msg.msgno = h.msgno;
    msg.replyto = h.reference;
    CopyField(msg.from, h.orig, 70);
    // Names are stored in capitals by record_to_header, so they are brought to mixed case for
    // display here and for the recipient below.
    capitalize_name(msg.from);
    CopyField(msg.to, h.dest, 70);
    capitalize_name(msg.to);
    CopyField(msg.subject, h.subject, 70);
    msg.orig_stored = ftn_addr(h.fido_from[0], h.fido_from[1], h.fido_from[2], h.fido_from[3]);
    msg.dest_stored = ftn_addr(h.fido_to[0], h.fido_to[1], h.fido_to[2], h.fido_to[3]);
    // The working addresses start out equal to the stored ones; record_to_header writes the
    // working ones back.
    msg.orig = msg.orig_stored;
    msg.dest = msg.dest_stored;
    msg.cost = static_cast<std::uint32_t>(h.cost);
    msg.timesread = 1;
    MessageFields::WildcatFields& x = msg.wcat;
    CopyField(x.orig_title, h.orig_title);
    CopyField(x.dest_title, h.dest_title);
    x.orig_id = h.orig_id;
    x.dest_id = h.dest_id;
    CopyField(x.network, h.network);
    CopyField(x.int_attach, h.int_attach);
    CopyField(x.ext_attach, h.ext_attach);
    std::copy(h.reserved.begin(), h.reserved.end(), x.reserved);
    msg.written = stamp_to_time(h.msg_date, h.msg_time);
    msg.arrived = 0;
    msg.received = stamp_to_time(h.read_date, h.read_time);

    std::uint32_t* w = msg.attr.word;
    // The stored flags replace the low half of the word only; the upper half keeps what the record
    // held.
    w[0] = (w[0] & 0xFFFF0000u) | h.fido_flags;
    // Runs after the line above so that mflags has the last word on the attributes in the table.
    // With mflags 0x0801, bits 0 and 11 set PVT and SNT, and the other mapped attributes are
    // cleared.
    for (const auto& f : kFlagMap) set_bit(w[f.word], f.bit, (h.mflags >> f.mflag) & 1);
    // Has to follow the loop, because the loop decides SNT. A local message that is not sent
    // counts as unsent.
    set_bit(w[0], ftn_attr::w0::UNS, (w[0] & ftn_attr::w0::LOC) && !(w[0] & ftn_attr::w0::SNT));
}

// Fills in the fields a message record governs. Others, such as msg_bytes and the unread links,
// keep what h held, so a caller that rewrites a message should pass its loaded header. Titles,
// ids, network and attachments come from extras_to_header.
void record_to_header(const MessageRecord& msg, msg_header& h) {
    h.magic = kMagic;
    // The format has 16 bits for a number, so 65535 is the highest that survives the cast.
    h.msgno = static_cast<std::uint16_t>(msg.msgno);
    auto upper_of = [](const char* s) {
        // The bounded length never reads beyond 70 characters, even if the field has no
        // terminating zero.
        std::string u(s, strnlen(s, 70));
        for (char& c : u) c = static_cast<char>(nat_toupper(static_cast<unsigned char>(c)));
        return u;
    };
    h.orig = upper_of(msg.from);
    h.dest = upper_of(msg.to);
    h.subject.assign(msg.subject, strnlen(msg.subject, 70));
    time_to_stamp(msg.written, h.msg_date, h.msg_time);
    time_to_stamp(msg.received, h.read_date, h.read_time);

    const std::uint32_t* w = msg.attr.word;
    // Keeps the bits the table does not know: an old value of 0x1081 leaves 0x1080, and bit 0
    // returns only if the record has PVT.
    std::uint16_t mf = h.mflags & static_cast<std::uint16_t>(~kMappedFlags);
    for (const auto& f : kFlagMap)
        if (w[f.word] & f.bit) mf = static_cast<std::uint16_t>(mf | (1u << f.mflag));
    // A first reply sets bit 8 even when the attribute mapped to that bit is clear.
    if (msg.replies[0]) mf |= 1u << 8;
    h.mflags = mf;
    h.fido_flags = static_cast<std::uint16_t>(w[0] & 0xFFFFu);
    h.reference = static_cast<std::uint16_t>(msg.replyto);
    const ftn_addr& o = msg.orig;
    const ftn_addr& d = msg.dest;
    h.fido_from[0] = o.zone, h.fido_from[1] = o.net, h.fido_from[2] = o.node,
    h.fido_from[3] = o.point;
    h.fido_to[0] = d.zone, h.fido_to[1] = d.net, h.fido_to[2] = d.node, h.fido_to[3] = d.point;
    h.cost = static_cast<std::int32_t>(msg.cost);
}

// The counterpart of the wcat part of header_to_record. The lengths given to text() match the
// field widths in msg_header::bytes(), so nothing is cut a second time.
void extras_to_header(const MessageRecord& msg, msg_header& h) {
    const MessageFields::WildcatFields& x = msg.wcat;
    auto text = [](const char* field, std::size_t room) {
        return std::string(field, strnlen(field, room));
    };
    h.orig_title = text(x.orig_title, 10);
    h.dest_title = text(x.dest_title, 10);
    h.orig_id = x.orig_id;
    h.dest_id = x.dest_id;
    h.network = text(x.network, 8);
    h.int_attach = text(x.int_attach, 12);
    h.ext_attach = text(x.ext_attach, 12);
    std::copy(std::begin(x.reserved), std::end(x.reserved), h.reserved.begin());
}

}  // namespace wcat
