// JAM records field by field, the subfield codec, name CRCs and attributes.
#include <algorithm>
#include <cstring>

#include "ftn/text_lines.h"
#include "lib/crc.h"
#include "msgbase/header_lines.h"
#include "msgbase/jam/jam.h"

namespace jam {

namespace {

// Converts between the bytes of a JAM base and the structures the driver works with. Fixed headers
// are read and written field by field in one order; subfield blocks are split into views on the
// caller's bytes. On a load, subfields_to_record sets record fields and makes the lines that go
// before and after the text; on a save, record_to_subfields turns the record and its lines back
// into subfields. The tables of attribute bits and line names serve both directions, so a change
// to either affects loads and saves alike.
constexpr std::uint8_t kSignature[4] = {'J', 'A', 'M', 0};

bool sig_ok(const std::array<std::uint8_t, 4>& s) {
    // The closing zero byte is compared as well, so the three letters alone do not pass.
    return std::equal(s.begin(), s.end(), kSignature);
}

// One table for both directions: JAM bit, ftn_attr word, ftn_attr bit.
struct attr_map {
    std::uint32_t jam;
    int word;
    std::uint32_t bit;
};
// A JAM bit without a row here is not carried over: attr_to_jam starts from zero, sets what the
// rows name and adds the area's type bit.
constexpr attr_map kAttrMap[] = {
    {attr::LOCAL, 0, ftn_attr::w0::LOC},       {attr::INTRANSIT, 0, ftn_attr::w0::TRS},
    {attr::PRIVATE, 0, ftn_attr::w0::PVT},     {attr::READ, 0, ftn_attr::w0::RCV},
    {attr::SENT, 0, ftn_attr::w0::SNT},        {attr::KILLSENT, 0, ftn_attr::w0::KS},
    {attr::ARCHIVESENT, 0, ftn_attr::w0::AS},  {attr::HOLD, 0, ftn_attr::w0::HLD},
    {attr::CRASH, 0, ftn_attr::w0::CRA},       {attr::IMMEDIATE, 0, ftn_attr::w0::IMM},
    {attr::DIRECT, 0, ftn_attr::w0::DIR},      {attr::GATE, 0, ftn_attr::w0::ZON},
    {attr::FILEREQUEST, 0, ftn_attr::w0::FRQ}, {attr::FILEATTACH, 0, ftn_attr::w0::ATT},
    {attr::TRUNCFILE, 0, ftn_attr::w0::TFS},   {attr::KILLFILE, 0, ftn_attr::w0::KFS},
    {attr::RECEIPTREQ, 0, ftn_attr::w0::RRQ},  {attr::CONFIRMREQ, 0, ftn_attr::w0::CFM},
    {attr::ORPHAN, 0, ftn_attr::w0::ORP},      {attr::LOCKED, 0, ftn_attr::w0::LOK},
    {attr::DELETED, 1, ftn_attr::w1::DEL},
};

// Control-line names of the subfields that are loaded as a line of their own
// and saved back into the same kind of subfield.
struct line_kind {
    std::uint16_t loid;
    std::string_view prefix;  // after the 0x01
};
// The colon and blank are part of the match on a save: "ENCLFILE: " does not match a line that
// begins "ENCLFILEWALIAS: ".
constexpr line_kind kLineKinds[] = {
    {SF_MSGID, "MSGID: "},
    {SF_REPLYID, "REPLY: "},
    {SF_PID, "PID: "},
    {SF_TRACE, "VIA: "},
    {SF_ENCLOSEDFILE, "ENCLFILE: "},
    {SF_ENCLOSEDFILEWALIAS, "ENCLFILEWALIAS: "},
    {SF_ENCLOSEDFREQ, "ENCLFREQ: "},
    {SF_ENCLOSEDFILEWCARD, "ENCLFILEWCARD: "},
    {SF_ENCLOSEDINDIRECTFILE, "ENCLINDIRFILE: "},
    {SF_FLAGS, "FLAGS "},
    {SF_TZUTCINFO, "TZUTCINFO: "},
};

// A save skips kept subfields with these ids. It makes its own from the record and its lines, and
// copying the old ones too could store them twice.
bool known_loid(std::uint16_t loid) {
    return loid <= SF_ENCLOSEDINDIRECTFILE || (loid >= SF_FTSKLUDGE && loid <= SF_TZUTCINFO);
}

// A line of the raw text may hold neither a carriage return (it would split the
// line) nor a zero byte (it would end the text).
void append_clean(std::string& out, std::string_view data) {
    for (char c : data) out.push_back(c == '\r' || c == '\0' ? ' ' : c);
}

// The data is cleaned but the prefix goes in as it is, so it must hold no carriage return or zero
// byte. INTL, TOPT and FMPT lines come in whole as a prefix with empty data.
void add_control(std::string& out, std::string_view prefix, std::string_view data) {
    out.push_back('\x01');
    out.append(prefix);
    append_clean(out, data);
    out.push_back('\r');
}

}  // namespace

// An empty result means the id has no row in the table, and the default case of
// subfields_to_record then makes no line.
std::string_view line_prefix(std::uint16_t loid) {
    for (const auto& k : kLineKinds)
        if (k.loid == loid) return k.prefix;
    return {};
}

bool base_header::signature_ok() const {
    return sig_ok(signature);
}

// Takes input of any length: missing bytes read as zero, and short input also loses its signature,
// so signature_ok refuses it. The fields are taken in file order, which bytes() must repeat.
void base_header::load(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kBaseHeaderSize> buf{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), buf.size()), buf.begin());
    vbytes::ByteReader r(buf.data(), buf.size());
    r.copy(signature.data(), 4);
    date_created = r.u32();
    mod_counter = r.u32();
    active_msgs = r.u32();
    password_crc = r.u32();
    base_msgnum = r.u32();
    high_water = r.u32();
    r.copy(reserved.data(), reserved.size());
    // A header cut short is no base header: a save would put its first
    // message header inside the 1,024 bytes the base header's next write covers.
    if (bytes.size() < kBaseHeaderSize) signature = {};
}

std::array<std::uint8_t, kBaseHeaderSize> base_header::bytes() const {
    std::array<std::uint8_t, kBaseHeaderSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.bytes(signature.data(), 4)
        .u32(date_created)
        .u32(mod_counter)
        .u32(active_msgs)
        .u32(password_crc)
        .u32(base_msgnum)
        .u32(high_water)
        .bytes(reserved.data(), reserved.size());
    return out;
}

base_header base_header::make_new(std::uint32_t now) {
    base_header h;
    std::copy_n(kSignature, 4, h.signature.begin());
    h.date_created = now;
    h.password_crc = kNone;
    // Index record 0 is then message 1, since read_index subtracts this base from the message
    // number.
    h.base_msgnum = 1;
    return h;
}

bool msg_header::signature_ok() const {
    return sig_ok(signature);
}

// Too few bytes give false and leave the fields as they were. The signature is copied but not
// judged here, so a caller must ask signature_ok as well before it relies on the fields.
bool msg_header::load(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMsgHeaderSize) return false;
    vbytes::ByteReader r(bytes.data(), kMsgHeaderSize);
    r.copy(signature.data(), 4);
    revision = r.u16();
    reserved_word = r.u16();
    subfield_len = r.u32();
    times_read = r.u32();
    msgid_crc = r.u32();
    reply_crc = r.u32();
    reply_to = r.u32();
    reply_1st = r.u32();
    reply_next = r.u32();
    date_written = r.u32();
    date_received = r.u32();
    date_processed = r.u32();
    message_number = r.u32();
    attribute = r.u32();
    attribute2 = r.u32();
    offset = r.u32();
    txt_len = r.u32();
    password_crc = r.u32();
    cost = r.u32();
    return r.ok();
}

// The order must be the one load reads. A field moved in one but not in the other would shift
// those between the two places.
std::array<std::uint8_t, kMsgHeaderSize> msg_header::bytes() const {
    std::array<std::uint8_t, kMsgHeaderSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.bytes(signature.data(), 4)
        .u16(revision)
        .u16(reserved_word)
        .u32(subfield_len)
        .u32(times_read)
        .u32(msgid_crc)
        .u32(reply_crc)
        .u32(reply_to)
        .u32(reply_1st)
        .u32(reply_next)
        .u32(date_written)
        .u32(date_received)
        .u32(date_processed)
        .u32(message_number)
        .u32(attribute)
        .u32(attribute2)
        .u32(offset)
        .u32(txt_len)
        .u32(password_crc)
        .u32(cost);
    return out;
}

// Splits a block into subfields, each an 8-byte header and its data. In a block of 20 bytes whose
// first subfield has 5 bytes of data, the next would start at 13; the 7 bytes left are too few for
// a header, so header_overrun is set with overrun_pos 13.
subfield_walk walk_subfields(std::span<const std::uint8_t> block) {
    subfield_walk out;
    std::size_t pos = 0;
    while (pos < block.size()) {
        if (block.size() - pos < kSubfieldHeaderSize) {
            out.header_overrun = true;
            out.overrun_pos = pos;
            break;
        }
        vbytes::ByteReader r(block.data() + pos, kSubfieldHeaderSize);
        subfield f;
        f.pos = pos;
        f.loid = r.u16();
        f.hiid = r.u16();
        f.stored_len = r.u32();
        const std::size_t start = pos + kSubfieldHeaderSize;
        // The data stops at the end of the block while stored_len keeps the length as read, so a
        // caller can tell a cut subfield by comparing the two.
        const std::size_t n = std::min<std::size_t>(f.stored_len, block.size() - start);
        // The view points into the block, so the block must outlive the fields.
        f.data = std::string_view(reinterpret_cast<const char*>(block.data() + start), n);
        out.fields.push_back(f);
        pos = start + n;
    }
    return out;
}

// Steps like walk_subfields but builds no list, and returns the first match as a view into the
// block. A missing subfield and one with empty data look the same to the caller.
std::string_view find_subfield(std::span<const std::uint8_t> block, std::uint16_t loid) {
    std::size_t pos = 0;
    // Since n is clipped to what is left, pos cannot pass the block's size; if it could, this
    // unsigned subtraction would wrap.
    while (block.size() - pos >= kSubfieldHeaderSize) {
        vbytes::ByteReader r(block.data() + pos, kSubfieldHeaderSize);
        const std::uint16_t id = r.u16();
        r.u16();
        const std::uint32_t len = r.u32();
        const std::size_t start = pos + kSubfieldHeaderSize;
        const std::size_t n = std::min<std::size_t>(len, block.size() - start);
        if (id == loid)
            return std::string_view(reinterpret_cast<const char*>(block.data() + start), n);
        pos = start + n;
    }
    return {};
}

namespace {
// The hiid is a parameter so that kept subfields go back with the one they were read with;
// append_subfield writes 0.
void append_raw_subfield(std::vector<std::uint8_t>& out, std::uint16_t loid, std::uint16_t hiid,
                         std::string_view data) {
    vbytes::ByteWriter w(out);
    w.u16(loid)
        .u16(hiid)
        .u32(static_cast<std::uint32_t>(data.size()))
        .bytes(data.data(), data.size());
}
}  // namespace

void append_subfield(std::vector<std::uint8_t>& out, std::uint16_t loid, std::string_view data) {
    append_raw_subfield(out, loid, 0, data);
}

// Lowers A to Z and leaves other bytes alone, so the result does not depend on the locale. The
// personal scan compares it with the index, and the user's last-read record is found by it; a
// change here would break both matches.
std::uint32_t name_crc(std::string_view text) {
    std::string low(text);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return crc32_string(low, false, 0xFFFFFFFFu);
}

std::uint32_t attr_to_jam(const ftn_attr& a, std::uint32_t area_type) {
    std::uint32_t out = 0;
    for (const auto& m : kAttrMap)
        if (a.word[m.word] & m.bit) out |= m.jam;
    // Exactly one type bit is added; an area flagged as both netmail and echomail counts as
    // netmail.
    if (area_type & area_type::netmail)
        out |= attr::TYPENET;
    else if (area_type & area_type::echomail)
        out |= attr::TYPEECHO;
    else
        out |= attr::TYPELOCAL;
    return out;
}

// Each row sets or clears its bit, so a record used again keeps no mapped bit of an earlier
// message. Apart from UNS, bits without a row are left as they are.
void attr_from_jam(std::uint32_t jam_attr, ftn_attr& a, std::uint32_t area_type) {
    for (const auto& m : kAttrMap) {
        if (jam_attr & m.jam)
            a.word[m.word] |= m.bit;
        else
            a.word[m.word] &= ~m.bit;
    }
    // Unsent is worked out rather than read from the header: local, not sent, and in a netmail or
    // echomail area. It has to follow the loop, which sets LOC and SNT.
    const bool unsent = (area_type & (area_type::netmail | area_type::echomail)) &&
                        (a.word[0] & ftn_attr::w0::LOC) && !(a.word[0] & ftn_attr::w0::SNT);
    if (unsent)
        a.word[0] |= ftn_attr::w0::UNS;
    else
        a.word[0] &= ~ftn_attr::w0::UNS;
}

// Splits a list of addresses into pieces of at most limit characters where blanks allow it. With a
// limit of 8, "100/1 20 300" has its last usable blank at position 8, which gives "100/1 20" and
// "300". Searching limit + 1 characters is what lets a piece fill the limit exactly.
std::vector<std::string_view> break_at_blanks(std::string_view data, std::size_t limit) {
    std::vector<std::string_view> out;
    auto trim_front = [](std::string_view s) {
        const auto p = s.find_first_not_of(' ');
        return p == std::string_view::npos ? std::string_view() : s.substr(p);
    };
    std::string_view rest = data;
    while (rest.size() > limit) {
        std::size_t cut = rest.substr(0, limit + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) {
            // No blank within the limit: an address is never cut in two.
            cut = rest.find(' ', limit + 1);
            // With no later blank either, the remainder becomes one piece longer than the limit.
            if (cut == std::string_view::npos) break;
        }
        std::string_view piece = rest.substr(0, cut);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        if (!piece.empty()) out.push_back(piece);
        // Trimming here means that only the start of the data itself can make a cut at 0.
        rest = trim_front(rest.substr(cut));
    }
    // Empty data still gives one empty piece, so an empty SEEN-BY or PATH subfield keeps its line.
    if (!rest.empty() || out.empty()) out.push_back(rest);
    return out;
}

// Handles the fields in stored order and appends to out without clearing it. Control lines go
// before the message text, SEEN-BY and PATH lines after it.
void subfields_to_record(std::span<const subfield> fields, MessageRecord& msg,
                         std::uint32_t area_type, loaded_subfields& out) {
    bool have_orig = false, have_dest = false;
    // Called after either address, in whichever order they come, and does nothing until both are
    // there. As repeated addresses are skipped, the lines are made once at most.
    auto add_intl = [&] {
        if (!(have_orig && have_dest && (area_type & area_type::netmail))) return;
        char line[96];
        // Six numbers of up to ten digits, "INTL " and five separators make 70 characters, so the
        // line fits.
        std::snprintf(line, sizeof line, "INTL %u:%u/%u %u:%u/%u", msg.dest.zone, msg.dest.net,
                      msg.dest.node, msg.orig.zone, msg.orig.net, msg.orig.node);
        add_control(out.control, line, "");
        if (msg.dest.point) {
            std::snprintf(line, sizeof line, "TOPT %u", msg.dest.point);
            add_control(out.control, line, "");
        }
        if (msg.orig.point) {
            std::snprintf(line, sizeof line, "FMPT %u", msg.orig.point);
            add_control(out.control, line, "");
        }
    };
    for (const subfield& f : fields) {
        switch (f.loid) {
            case SF_OADDRESS:
                if (have_orig) break;
                have_orig = true;
                msg.orig_stored.parse(f.data, msg.orig_domain, sizeof msg.orig_domain);
                // The working address may still be replaced from a MSGID below; orig_stored keeps
                // what the subfield said.
                msg.orig = msg.orig_stored;
                add_intl();
                break;
            case SF_DADDRESS:
                if (have_dest) break;
                have_dest = true;
                msg.dest_stored.parse(f.data, msg.dest_domain, sizeof msg.dest_domain);
                msg.dest = msg.dest_stored;
                add_intl();
                break;
            case SF_SENDERNAME:
                CopyField(msg.from, f.data, 127);
                break;
            case SF_RECEIVERNAME:
                CopyField(msg.to, f.data, 127);
                break;
            case SF_SUBJECT:
                CopyField(msg.subject, f.data, 1300);
                break;
            case SF_MSGID:
            case SF_REPLYID:
            case SF_PID:
            case SF_FLAGS: {
                // The control line the subfield stands for, stored by the line rules.
                const std::size_t start = out.control.size();
                add_control(out.control, line_prefix(f.loid), f.data);
                // Drops the leading 0x01 and the closing carriage return: a 10-byte line with the
                // data "x" after "MSGID: " gives the 8 characters "MSGID: x".
                const std::string t = out.control.substr(start + 1, out.control.size() - start - 2);
                KludgeLookup(msg, nullptr, t.c_str(), 1, kludge_mask::core | kludge_mask::extended);
                // Stands in for a missing origin address. have_orig stays unset, so an address
                // subfield that comes later still replaces it, and no INTL line is made from this
                // one.
                if (f.loid == SF_MSGID && msg.msgid_addr.net && msg.orig.net == 0)
                    msg.orig = msg.msgid_addr;
                break;
            }
            case SF_FTSKLUDGE:
                add_control(out.control, "", f.data);
                break;
            case SF_SEENBY2D:
                // With the 9 characters of "SEEN-BY: " a line comes to 79 at most, unless a single
                // address is longer than the limit.
                for (auto piece : break_at_blanks(f.data, 70)) {
                    out.trailing.append("SEEN-BY: ");
                    append_clean(out.trailing, piece);
                    out.trailing.push_back('\r');
                }
                break;
            case SF_PATH2D:
                // Here 0x01 and "PATH: " take 7 characters, so 72 gives the same 79.
                for (auto piece : break_at_blanks(f.data, 72))
                    add_control(out.trailing, "PATH: ", piece);
                break;
            default:
                if (auto p = line_prefix(f.loid); !p.empty()) add_control(out.control, p, f.data);
                break;
        }
    }
}

// Goes over the lines twice, because the address subfields are written ahead of those made from
// lines and must already reflect the INTL, FMPT, TOPT and MSGID lines. Without lines, the record's
// own fields and the kept subfields are all that is written.
std::vector<std::uint8_t> record_to_subfields(MessageRecord& msg, const msg_line_list* lines,
                                              std::span<const subfield> kept) {
    std::vector<std::uint8_t> out;
    if (lines) {
        // The addresses and ids of the control lines go into the record by the
        // same rules as when a message is read.
        for (const auto& l : lines->lines()) {
            switch (l.type) {
                case JLT_INTL:
                case JLT_FMPT:
                case JLT_TOPT:
                case JLT_MSGID:
                case JLT_REPLY: {
                    // The lookup wants the line without its first character, the 0x01, just as on
                    // a load. The text must not be empty, or substr would throw.
                    const std::string t(l.text.substr(1));
                    KludgeLookup(msg, nullptr, t.c_str(), 1,
                                 kludge_mask::core | kludge_mask::extended);
                    break;
                }
                default:
                    break;
            }
        }
    }
    if (msg.from[0]) append_subfield(out, SF_SENDERNAME, msg.from);
    // A net of 0 means there is no address, and no subfield is written for it.
    if (msg.orig.net) append_subfield(out, SF_OADDRESS, msg.orig.make_string(msg.orig_domain, 2));
    if (msg.to[0]) append_subfield(out, SF_RECEIVERNAME, msg.to);
    if (msg.dest.net) append_subfield(out, SF_DADDRESS, msg.dest.make_string(msg.dest_domain, 2));
    if (msg.subject[0]) append_subfield(out, SF_SUBJECT, msg.subject);
    if (lines) {
        for (const auto& l : lines->lines()) {
            std::string_view t = l.text;
            // The start of the value is held to the length of the text, as substr throws past the
            // end.
            const std::string_view v = t.substr(std::min(l.value, t.size()));
            switch (l.type) {
                case JLT_MSGID:
                    append_subfield(out, SF_MSGID, v);
                    break;
                case JLT_REPLY:
                    append_subfield(out, SF_REPLYID, v);
                    break;
                case JLT_PID:
                    append_subfield(out, SF_PID, v);
                    break;
                case JLT_SEENBY:
                // Each line becomes a subfield of its own, so a long one that was broken up on
                // load is saved as several.
                case JLT_SEENBY_KLUDGE:
                    append_subfield(out, SF_SEENBY2D, v);
                    break;
                case JLT_PATH:
                    append_subfield(out, SF_PATH2D, v);
                    break;
                case JLT_VIA:
                    append_subfield(out, SF_TRACE, v);
                    break;
                case JLT_FLAGS:
                    append_subfield(out, SF_FLAGS, v);
                    break;
                case JLT_CHARSET:
                case JLT_CHRS:
                case JLT_OTHER_KLUDGE: {
                    t.remove_prefix(1);
                    std::uint16_t loid = SF_FTSKLUDGE;
                    // Lines that a load made of their own subfields go back into them.
                    for (const auto& k : kLineKinds) {
                        // Drops the name that the load put in front: "TZUTCINFO: 0200" is saved as
                        // "0200" under its own id. A line that matches no row stays whole as
                        // SF_FTSKLUDGE.
                        if (k.loid >= SF_ENCLOSEDFILE && t.starts_with(k.prefix)) {
                            loid = k.loid;
                            t.remove_prefix(k.prefix.size());
                            break;
                        }
                    }
                    append_subfield(out, loid, t);
                    break;
                }
                // INTL, FMPT and TOPT lines end here, as the address subfields already carry what
                // they say.
                default:
                    break;
            }
        }
    }
    // Subfields with ids this code does not know pass through a save with their data and hiid
    // unchanged, placed after the others.
    for (const subfield& f : kept)
        if (!known_loid(f.loid)) append_raw_subfield(out, f.loid, f.hiid, f.data);
    return out;
}

}  // namespace jam
