// Squish records field by field, the control-info codec, the index hash and
// the conversion between message headers and message records.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/bytes.h"
#include "lib/crc.h"
#include "lib/date.h"
#include "msgbase/squish/squish.h"

namespace squish {

namespace {

// Takes all N bytes as they are, including those after the first zero, so a fixed field loaded and
// written again keeps its padding unchanged.
template <std::size_t N>
void read_chars(vbytes::ByteReader& r, std::array<char, N>& out) {
    r.copy(out.data(), N);
}

// Stops at the first zero byte or at N, so a field filled to its last byte with no terminator is
// still read within bounds. The result is a view into the array and must not outlive it.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& f) {
    std::size_t n = 0;
    while (n < N && f[n]) ++n;
    return std::string_view(f.data(), n);
}

// At most N - 1 characters, always terminated, the rest zeros.
template <std::size_t N>
void set_field(std::array<char, N>& f, std::string_view text) {
    f.fill(0);
    // With N = 20, a text of 25 characters keeps its first 19; the last byte stays zero from the
    // fill.
    const std::size_t n = std::min(text.size(), N - 1);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(f.data(), text.data(), n);
}

// A control line ends at a hard line end only: 0x8D is a letter in many sets
// (CP866's "Н", CP850's "ì", CP852's "Ź"), in a control line's value as in
// the text's first line.
bool line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

// Cannot fail: a short input is padded with zeros and bytes past kBaseSize are ignored, so an
// empty span is read as an all-zero record. The frame and message headers refuse short input
// instead.
void base_record::load(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kBaseSize> buf{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), buf.size()), buf.begin());
    vbytes::ByteReader r(buf.data(), buf.size());
    len = r.u16();
    reserved = r.u16();
    num_msg = r.u32();
    high_msg = r.u32();
    skip_msg = r.u32();
    high_water = r.u32();
    next_msgno = r.u32();
    read_chars(r, base);
    first_frame = r.u32();
    last_frame = r.u32();
    first_free = r.u32();
    last_free = r.u32();
    end_frame = r.u32();
    max_msg = r.u32();
    keep_days = r.u16();
    frame_size = r.u16();
    r.copy(rsvd.data(), rsvd.size());
}

// The order and widths here must match load() exactly, since the layout exists only as these two
// sequences. A change to one needs the same change in the other.
std::array<std::uint8_t, kBaseSize> base_record::bytes() const {
    std::array<std::uint8_t, kBaseSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u16(len)
        .u16(reserved)
        .u32(num_msg)
        .u32(high_msg)
        .u32(skip_msg)
        .u32(high_water)
        .u32(next_msgno)
        .bytes(base.data(), base.size())
        .u32(first_frame)
        .u32(last_frame)
        .u32(first_free)
        .u32(last_free)
        .u32(end_frame)
        .u32(max_msg)
        .u16(keep_days)
        .u16(frame_size)
        .bytes(rsvd.data(), rsvd.size());
    return out;
}

base_record base_record::make_new(std::string_view name) {
    base_record b;
    b.len = kBaseSize;
    set_field(b.base, name);
    // The end of the last frame lies directly behind the base record, as a new base holds no
    // frames yet.
    b.end_frame = kBaseSize;
    b.frame_size = kFrameSize;
    b.next_msgno = 2;
    return b;
}

bool frame_header::load(std::span<const std::uint8_t> bytes) {
    // Checked before any member is assigned, so a short input leaves the object as it was.
    if (bytes.size() < kFrameSize) return false;
    vbytes::ByteReader r(bytes.data(), kFrameSize);
    id = r.u32();
    next = r.u32();
    prev = r.u32();
    frame_length = r.u32();
    msg_length = r.u32();
    ctrl_length = r.u32();
    type = r.u16();
    reserved = r.u16();
    return r.ok();
}

std::array<std::uint8_t, kFrameSize> frame_header::bytes() const {
    std::array<std::uint8_t, kFrameSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u32(id)
        .u32(next)
        .u32(prev)
        .u32(frame_length)
        .u32(msg_length)
        .u32(ctrl_length)
        .u16(type)
        .u16(reserved);
    return out;
}

bool msg_header::load(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMsgHeaderSize) return false;
    vbytes::ByteReader r(bytes.data(), kMsgHeaderSize);
    attr = r.u32();
    read_chars(r, from);
    read_chars(r, to);
    read_chars(r, subject);
    // Both addresses are four 16-bit words in the order zone, net, node, point, which the two
    // conversions below rely on.
    for (auto& v : orig) v = r.u16();
    for (auto& v : dest) v = r.u16();
    date_written = r.u32();
    date_arrived = r.u32();
    utc_offset = r.u16();
    replyto = r.u32();
    for (auto& v : replies) v = r.u32();
    umsgid = r.u32();
    read_chars(r, date_text);
    return r.ok();
}

std::array<std::uint8_t, kMsgHeaderSize> msg_header::bytes() const {
    std::array<std::uint8_t, kMsgHeaderSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u32(attr).bytes(from.data(), from.size()).bytes(to.data(), to.size());
    w.bytes(subject.data(), subject.size());
    for (auto v : orig) w.u16(v);
    for (auto v : dest) w.u16(v);
    w.u32(date_written).u32(date_arrived).u16(utc_offset).u32(replyto);
    for (auto v : replies) w.u32(v);
    w.u32(umsgid).bytes(date_text.data(), date_text.size());
    return out;
}

index_entry read_index_entry(vbytes::ByteReader& r) {
    index_entry e;
    e.offset = r.u32();
    e.msgno = r.u32();
    e.hash = r.u32();
    return e;
}

std::vector<index_entry> parse_index(std::span<const std::uint8_t> bytes) {
    // The division drops an incomplete entry at the end: two and a half entries' worth of bytes
    // give two entries, and the reader is limited to those.
    std::vector<index_entry> out(bytes.size() / kIndexSize);
    vbytes::ByteReader r(bytes.data(), out.size() * kIndexSize);
    for (auto& e : out) e = read_index_entry(r);
    return out;
}

std::vector<std::uint8_t> index_bytes(std::span<const index_entry> index) {
    std::vector<std::uint8_t> out;
    out.reserve(index.size() * kIndexSize);
    vbytes::ByteWriter w(out);
    for (const auto& e : index) w.u32(e.offset).u32(e.msgno).u32(e.hash);
    return out;
}

// Bit 31 carries the received state beside the hash. It is only ever added here, so the state can
// be told from the value only if string_hash leaves that bit clear.
std::uint32_t name_hash(std::string_view to, bool received) {
    return string_hash(to, true) | (received ? 0x80000000u : 0u);
}

std::string date_text(std::uint32_t seconds) {
    const std::tm tm = time_to_tm(seconds);
    char buf[32];
    // Guards the table lookup: a month outside 0 to 11 falls back to the first month name.
    const int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
    // The remainders hold each number to two digits, so the columns stay aligned. tm_year counts
    // from 1900, so 2024 arrives as 124 and prints as 24.
    std::snprintf(buf, sizeof buf, "%02d %3s %02d  %02d:%02d:%02d", tm.tm_mday % 100,
                  time_names[14 + mon], tm.tm_year % 100, tm.tm_hour % 100, tm.tm_min % 100,
                  tm.tm_sec % 100);
    return buf;
}

// Splits a message text into a control block and a body, each closed by a zero byte. "\x01MSGID:
// 1\rHello" gives ctrl "\x01MSGID: 1" and body "Hello". Both outputs are cleared first, so text
// must not view into either of them.
void build_ctrl_info(std::string_view text, std::string& ctrl, std::string& body) {
    ctrl.clear();
    body.clear();
    std::size_t p = 0;
    while (p < text.size() && line_end(text[p])) ++p;
    // An AREA: line counts as a control line even without the leading \x01.
    auto starts_field = [&](std::size_t at) {
        return at < text.size() && (text[at] == '\x01' || text.substr(at).starts_with("AREA:"));
    };
    if (!starts_field(p)) {
        // No control lines: the text stays whole, leading blank lines and all.
        ctrl.push_back('\0');
        body.assign(text);
        body.push_back('\0');
        return;
    }
    while (starts_field(p)) {
        // Each pass moves forward, past either this \x01 or the letters of AREA:, so the loop ends
        // even on an empty field.
        if (text[p] == '\x01') ++p;
        const std::size_t start = p;
        while (p < text.size() && !line_end(text[p]) && text[p] != '\x01') ++p;
        // Every field gets the \x01 prefix, AREA: included; ctrl_info_lines takes it off that one
        // again.
        ctrl.push_back('\x01');
        ctrl.append(text.substr(start, p - start));
        while (p < text.size() && line_end(text[p])) ++p;
    }
    ctrl.push_back('\0');
    // Line ends after the last field are already skipped, so blank lines between the control lines
    // and the body are lost: "\x01PID: x\r\rHi" leaves "Hi".
    body.assign(text.substr(p));
    body.push_back('\0');
}

// Turns a control block back into lines that build_ctrl_info can split again:
// "\x01AREA:TEST\x01MSGID: 1" becomes "AREA:TEST\r\x01MSGID: 1\r". A block that doesn't start with
// \x01 gives an empty string, and a missing final zero is tolerated.
std::string ctrl_info_lines(std::span<const std::uint8_t> ctrl) {
    std::string out;
    if (ctrl.empty() || ctrl[0] != 0x01) return out;
    std::size_t p = 0;
    while (p < ctrl.size() && ctrl[p] == 0x01) {
        ++p;
        if (p >= ctrl.size() || ctrl[p] == 0) break;
        const std::size_t start = p;
        while (p < ctrl.size() && ctrl[p] != 0 && ctrl[p] != 0x01) ++p;
        std::string_view field(reinterpret_cast<const char*>(ctrl.data() + start), p - start);
        if (!field.starts_with("AREA:")) out.push_back('\x01');
        // A field holding a line end would split into lines the save cannot rebuild.
        for (char c : field) out.push_back(line_end(c) ? ' ' : c);
        out.push_back('\r');
    }
    return out;
}

void header_to_record(const msg_header& h, MessageRecord& msg, std::uint32_t area_type,
                      bool direct) {
    msg.replyto = h.replyto;
    msg.replies[0] = h.replies[0];
    // Closes gaps in the reply links, dropping zeros and any link equal to the header slot just
    // before it: 5,5,0,7,7,9,0,0,0 gives 5,7,9. Slots after the last kept link are not written and
    // keep what msg held.
    std::size_t k = 1;
    for (std::size_t i = 1; i < 9; ++i) {
        if (h.replies[i] == 0 || h.replies[i] == h.replies[i - 1]) continue;
        msg.replies[k++] = h.replies[i];
    }
    CopyField(msg.from, field_text(h.from));
    CopyField(msg.to, field_text(h.to));
    CopyField(msg.subject, field_text(h.subject));
    msg.orig_stored = ftn_addr{h.orig[0], h.orig[1], h.orig[2], h.orig[3]};
    msg.dest_stored = ftn_addr{h.dest[0], h.dest[1], h.dest[2], h.dest[3]};
    // The stored pair is what record_to_header writes back, so later changes to orig and dest
    // alone don't reach the header.
    msg.orig = msg.orig_stored;
    msg.dest = msg.dest_stored;

    std::uint32_t written = fat_stamp_to_time(h.date_written);
    // Without a usable binary stamp the date comes from the text field; if that doesn't parse to a
    // positive time either, it stays 0.
    if (written == 0) {
        const std::int64_t t = parse_date_text(field_text(h.date_text));
        written = t > 0 ? static_cast<std::uint32_t>(t) : 0;
    }
    msg.written = written;
    msg.arrived = fat_stamp_to_time(h.date_arrived);
    msg.timesread = (h.attr & attr::SEEN) ? 1 : 0;

    std::uint32_t& w0 = msg.attr.word[0];
    std::uint32_t& w1 = msg.attr.word[1];
    // Only the low 16 bits share their layout with the header; the upper ones are kept, then
    // adjusted bit by bit below.
    w0 = (w0 & ~0xFFFFu) | (h.attr & 0xFFFFu);
    auto set = [](std::uint32_t& w, std::uint32_t bit, bool on) { w = on ? w | bit : w & ~bit; };
    set(w1, ftn_attr::w1::SCN, h.attr & attr::SCANNED);
    set(w1, ftn_attr::w1::PRN, h.attr & attr::PRINTED);
    set(w0, ftn_attr::w0::LOK, h.attr & attr::LOCKED);

    // Must follow the copy of the low bits, because LOC is taken from the merged word.
    const bool loc = w0 & ftn_attr::w0::LOC;
    // UNS is derived, not read: local and not sent for netmail, local and not scanned for
    // echomail, cleared elsewhere.
    if (area_type & area_type::netmail) {
        set(w0, ftn_attr::w0::UNS, loc && !(w0 & ftn_attr::w0::SNT));
        const std::uint32_t crash_hold = ftn_attr::w0::HLD | ftn_attr::w0::CRA;
        // Hold and crash together stand for direct when the caller asks for it; record_to_header
        // expands DIR into the same pair.
        if (direct && (w0 & crash_hold) == crash_hold) w0 = (w0 & ~crash_hold) | ftn_attr::w0::DIR;
    } else if (area_type & area_type::echomail) {
        set(w0, ftn_attr::w0::UNS, loc && !(h.attr & attr::SCANNED));
    } else {
        w0 &= ~ftn_attr::w0::UNS;
    }
}

msg_header record_to_header(const MessageFields& msg, bool direct) {
    msg_header h;
    const std::uint32_t w0 = msg.attr.word[0];
    const std::uint32_t w1 = msg.attr.word[1];
    // UMSGID is set unconditionally because h.umsgid is filled from msgno below.
    h.attr = (w0 & 0xFFFFu) | attr::UMSGID;
    if (w1 & ftn_attr::w1::PRN) h.attr |= attr::PRINTED;
    if (w0 & ftn_attr::w0::LOK) h.attr |= attr::LOCKED;
    if (msg.timesread) h.attr |= attr::SEEN;
    // A message still marked UNS is saved as not scanned, so a local echomail message gets UNS
    // again on the next load.
    if ((w1 & ftn_attr::w1::SCN) && !(w0 & ftn_attr::w0::UNS)) h.attr |= attr::SCANNED;
    if (direct && (w0 & ftn_attr::w0::DIR)) h.attr |= ftn_attr::w0::HLD | ftn_attr::w0::CRA;
    set_field(h.from, msg.from);
    set_field(h.to, msg.to);
    set_field(h.subject, msg.subject);
    const ftn_addr& o = msg.orig_stored;
    const ftn_addr& d = msg.dest_stored;
    h.orig[0] = o.zone, h.orig[1] = o.net, h.orig[2] = o.node, h.orig[3] = o.point;
    h.dest[0] = d.zone, h.dest[1] = d.net, h.dest[2] = d.node, h.dest[3] = d.point;
    h.replyto = msg.replyto;
    for (std::size_t i = 0; i < 9; ++i) h.replies[i] = msg.replies[i];
    h.umsgid = msg.msgno;
    h.date_written = time_to_fat_stamp(msg.written);
    h.date_arrived = time_to_fat_stamp(msg.arrived);
    // The text keeps the full seconds, while a FAT stamp counts in steps of two; header_to_record
    // uses the text only when the stamp yields 0.
    set_field(h.date_text, date_text(msg.written));
    return h;
}

}  // namespace squish
