// PCBoard records field by field, the status rules, the date texts and the
// extended headers of message texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "lib/bytes.h"
#include "lib/date.h"
#include "lib/util.h"
#include "msgbase/pcboard/pcboard.h"

namespace pcb {

namespace {

constexpr char kLocked[] = "LOCKED";

// Drops trailing bytes up to and including the blank, so NUL padding goes as well as blank
// padding; a field of nothing but padding gives an empty string.
std::string blank_text(vbytes::ByteReader& r, std::size_t width) {
    auto s = r.bytes(width);
    std::string t(reinterpret_cast<const char*>(s.data()), s.size());
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.pop_back();
    return t;
}

// The counterpart of blank_text(): exactly width bytes go out, cut or padded, so the fields behind
// keep their offsets.
void put_blank(vbytes::ByteWriter& w, std::string_view s, std::size_t width) {
    const std::size_t n = std::min(s.size(), width);
    w.bytes(s.data(), n);
    for (std::size_t i = n; i < width; ++i) w.u8(' ');
}

bool is_space_or_control(unsigned char c) {
    return c <= ' ';
}

}  // namespace

// A short input is accepted: raw is zeroed first, so what is absent reads as zero bytes.
void base_header::load(std::span<const std::uint8_t> in) {
    raw.fill(0);
    std::copy_n(in.begin(), std::min(in.size(), raw.size()), raw.begin());
    vbytes::ByteReader r(raw.data(), raw.size());
    high = msbin_to_long(r.u32());
    low = msbin_to_long(r.u32());
    active = msbin_to_long(r.u32());
}

// Starts from raw and overlays just the three counters (3 * 4 = 12 bytes), so the lock field and
// the rest of the block go out as they were loaded or set.
std::array<std::uint8_t, kBlock> base_header::bytes() const {
    std::array<std::uint8_t, kBlock> out = raw;
    vbytes::ByteWriter w{std::span<std::uint8_t>(out.data(), 12)};
    w.u32(long_to_msbin(high)).u32(long_to_msbin(low)).u32(long_to_msbin(active));
    return out;
}

bool base_header::locked_field() const {
    return std::memcmp(raw.data() + 16, kLocked, 6) == 0;
}

void base_header::set_lock_field(bool locked) {
    if (locked)
        std::memcpy(raw.data() + 16, kLocked, 6);
    else
        std::memset(raw.data() + 16, ' ', 6);
}

bool index_record::load(std::span<const std::uint8_t> in) {
    if (in.size() < kIndexSize) return false;
    vbytes::ByteReader r(in.data(), kIndexSize);
    offset = r.i32();
    msgno = r.u32();
    to = blank_text(r, 25);
    from = blank_text(r, 25);
    status = r.u8();
    date = r.u16();
    return r.ok();
}

// The named fields take 4 + 4 + 25 + 25 + 1 + 2 = 61 bytes, and three zero bytes close the record.
std::array<std::uint8_t, kIndexSize> index_record::bytes() const {
    std::array<std::uint8_t, kIndexSize> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.i32(offset).u32(msgno);
    put_blank(w, to, 25);
    put_blank(w, from, 25);
    w.u8(status).u16(date).u8(0).u8(0).u8(0);
    return out;
}

// Reads strictly in file order, since a read starts where the one before it ended; bytes() must
// list the same fields with the same widths.
bool msg_header::load(std::span<const std::uint8_t> in) {
    if (in.size() < kBlock) return false;
    vbytes::ByteReader r(in.data(), kBlock);
    status = r.u8();
    msgno = msbin_to_long(r.u32());
    refno = msbin_to_long(r.u32());
    blocks = r.u8();
    r.copy(date.data(), date.size());
    r.copy(time.data(), time.size());
    to = blank_text(r, 25);
    reply_date = msbin_to_long(r.u32());
    r.copy(reply_time.data(), reply_time.size());
    has_reply = r.u8();
    from = blank_text(r, 25);
    subject = blank_text(r, 25);
    password = blank_text(r, 12);
    active = r.u8();
    echoed = r.u8();
    r.copy(reserved.data(), reserved.size());
    ext_flags = r.u8();
    reserved2 = r.u8();
    return r.ok();
}

std::array<std::uint8_t, kBlock> msg_header::bytes() const {
    std::array<std::uint8_t, kBlock> out{};
    vbytes::ByteWriter w{std::span<std::uint8_t>(out)};
    w.u8(status).u32(long_to_msbin(msgno)).u32(long_to_msbin(refno)).u8(blocks);
    w.bytes(date.data(), date.size()).bytes(time.data(), time.size());
    put_blank(w, to, 25);
    w.u32(long_to_msbin(reply_date)).bytes(reply_time.data(), reply_time.size()).u8(has_reply);
    put_blank(w, from, 25);
    put_blank(w, subject, 25);
    put_blank(w, password, 12);
    w.u8(active).u8(echoed).bytes(reserved.data(), reserved.size()).u8(ext_flags).u8(reserved2);
    return out;
}

bool status_private(std::uint8_t s) {
    return s == '*' || s == '+';
}

bool status_received(std::uint8_t s) {
    return s == '+' || s == '-' || s == '`' || s == '^' || s == '#';
}

// Without received, a private message becomes '*' and another keeps its code, with zero turned
// into a blank. With received, the listed codes map to their received partners, such as '*' to
// '+'; priv decides only where stored has no case of its own.
std::uint8_t status_to_store(std::uint8_t stored, bool received, bool priv) {
    if (!received) return priv ? '*' : (stored ? stored : ' ');
    switch (stored) {
        case ' ':
            return '-';
        case '!':
        case '$':
            return '#';
        case '%':
            return '^';
        case '*':
            return '+';
        case '~':
            return '`';
        default:
            return priv ? '+' : '-';
    }
}

// Expects month, day and a two-digit year with one character of any kind between them, and returns
// 0 for a date it cannot use. An unreadable time counts as midnight, but one out of range, such as
// 25:00, makes the whole result 0.
std::uint32_t header_time(std::string_view date, std::string_view time) {
    const std::string d(date), t(time);
    int mon = 0, day = 0, year = 0, hour = 0, min = 0;
    if (std::sscanf(d.c_str(), "%d%*c%d%*c%2d", &mon, &day, &year) != 3) return 0;
    if (std::sscanf(t.c_str(), "%d%*c%2d", &hour, &min) != 2) {
        hour = 0;
        min = 0;
    }
    if (mon < 1 || mon > 12 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 ||
        min < 0 || min > 59)
        return 0;
    std::tm tm{};
    // Years below 80 belong to the 2000s: 79 gives tm_year 179 (2079), while 94 stays 94 (1994).
    tm.tm_year = year < 80 ? year + 100 : year;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    const std::int64_t s = tm_to_time(tm);
    return s > 0 ? static_cast<std::uint32_t>(s) : 0;
}

std::uint16_t index_day(std::uint32_t seconds) {
    if (!seconds) return 0;
    const std::tm tm = time_to_tm(seconds);
    // Only the last two digits of the year count: 2024 has tm_year 124, which gives 1924. A day
    // number outside 1 to 65535 becomes 0, as for no date.
    const long n = daynum_from_date(1900 + tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    return n > 0 && n < 0x10000 ? static_cast<std::uint16_t>(n) : 0;
}

// Builds 2 + 7 + 1 + 60 + 1 + 1 = 72 bytes. The value therefore starts at offset 10, where
// split_text() looks for it; longer keywords and values are cut.
std::string ext_header(std::string_view keyword, std::string_view value, char line_end) {
    std::string out("\xFF\x40", 2);
    out.append(keyword.substr(0, 7));
    out.append(7 - std::min<std::size_t>(7, keyword.size()), ' ');
    out.push_back(':');
    out.append(value.substr(0, 60));
    out.append(60 - std::min<std::size_t>(60, value.size()), ' ');
    out.push_back('N');
    out.push_back(line_end);
    return out;
}

text_parts split_text(std::string_view stored, bool e3_line_ends) {
    text_parts p;
    std::size_t end = stored.size();
    while (end > 0 && is_space_or_control(static_cast<unsigned char>(stored[end - 1]))) --end;
    std::string text(stored.substr(0, end));
    if (e3_line_ends) std::replace(text.begin(), text.end(), kLineEndE3, '\r');
    auto value = [&](std::size_t at) {
        std::string v = text.substr(at + 10, 60);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    };
    // The padding is compared too, which keeps "TO     " and "TO2    " apart; lower-case keywords
    // match as well.
    auto same = [&](std::size_t at, const char* kw) {
        for (std::size_t i = 0; i < 7; ++i)
            if (std::toupper(static_cast<unsigned char>(text[at + 2 + i])) != kw[i]) return false;
        return true;
    };
    std::string to1, to2, from1, from2;
    std::size_t i = 0;
    // Here i stands at the start of a line or right behind an extended header, so a marker in the
    // middle of a line stays body text.
    while (i < text.size()) {
        if (i + 1 < text.size() && text[i] == '\xFF' && text[i + 1] == '\x40' &&
            i + kExtSize <= text.size()) {
            if (same(i, "TO     "))
                to1 = value(i);
            else if (same(i, "TO2    "))
                to2 = value(i);
            else if (same(i, "FROM   "))
                from1 = value(i);
            else if (same(i, "FROM2  "))
                from2 = value(i);
            else if (same(i, "SUBJECT"))
                p.subject = value(i);
            // A header with an unknown keyword is skipped too and does not reach the body.
            i += kExtSize;
            continue;
        }
        const std::size_t cr = text.find('\r', i);
        const std::size_t next = cr == std::string::npos ? text.size() : cr + 1;
        p.body.append(text, i, next - i);
        i = next;
    }
    // value() has dropped trailing blanks, so the first part is padded back to 60 before the
    // second is added; a blank at the seam of a long name survives that way.
    auto join = [](const std::string& a, const std::string& b) {
        std::string v =
            b.empty() ? a : a + std::string(60 - std::min<std::size_t>(60, a.size()), ' ') + b;
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    };
    p.to = join(to1, to2);
    p.from = join(from1, from2);
    return p;
}

}  // namespace pcb
