// Another program beside ours: a plain writer that appends one message the way
// a simple tosser does (no lock, no repair: behind the end the files name), and
// a reader that takes every stored message with its header fields straight from
// the files. Neither uses the drivers' code, so what they find is the files'
// own word. Squish (BASE.sqd/.sqi), JAM (BASE.jhr/.jdx/.jdt) and *.MSG (DIR/N.msg).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace peer {

namespace fs = std::filesystem;

// One stored message as the files hold it.
struct Message {
    std::string from, to, subject, text;  // text: the body without control lines
    // Raw values in the format's own bits and numbers, so attr compares only within one format.
    // Squish leaves replynext at 0 and *.MSG leaves reply1 at 0; the JAM reader fills all of them.
    std::uint32_t attr = 0, replyto = 0, reply1 = 0, replynext = 0;
    bool operator==(const Message&) const = default;
};
// Number -> message; `problem` says what the files got wrong (empty when sound).
struct Base {
    std::map<std::uint32_t, Message> msgs;
    // The Squish and JAM readers stop at the first fault that breaks their walk, so msgs may then
    // hold only the messages read before it.
    std::string problem;
};

// Owns one descriptor and works by absolute offset, with no file position shared between calls. A
// failed open is not reported by itself: size() then gives 0 and read() an empty buffer, which the
// callers catch by checking lengths.
class File {
  public:
    // Write mode creates a missing file but does not truncate an existing one, so an append can
    // patch records in place.
    explicit File(const fs::path& p, bool write = false)
        : fd_(::open(p.c_str(), write ? O_RDWR | O_CREAT : O_RDONLY, 0644)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const {
        // Moving the file position to the end does no harm, since pread and pwrite do not use it.
        const off_t n = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    // Returns what was there: the buffer is shorter than n at the end of the file and empty on an
    // error. A caller that needs the whole record must compare the size.
    std::vector<std::uint8_t> read(std::uint64_t at, std::size_t n) const {
        std::vector<std::uint8_t> b(n);
        const ssize_t got = fd_ >= 0 ? ::pread(fd_, b.data(), n, static_cast<off_t>(at)) : -1;
        b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return b;
    }
    void write(std::uint64_t at, const std::vector<std::uint8_t>& b) const {
        if (fd_ >= 0 && ::pwrite(fd_, b.data(), b.size(), static_cast<off_t>(at)) < 0) return;
    }

  private:
    int fd_;
};

// Reads little-endian whatever the host's order: bytes 53 44 AE AF give 0xAFAE4453. Outside the
// buffer it gives 0, so a short record fails the signature checks in the readers instead of being
// read past its end.
inline std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    // The top byte is widened to unsigned first, because shifting a byte of 80h or more by 24
    // would not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
inline std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Grows the buffer when the field lies behind its end, so an index entry can be built from an
// empty vector. Bytes skipped over become zero.
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Reads a fixed field of n bytes up to its first NUL. A field filled to the last byte without a
// NUL is taken whole.
inline std::string str(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    std::string s;
    for (std::size_t i = at; i < at + n && i < b.size() && b[i]; ++i) s += static_cast<char>(b[i]);
    return s;
}
inline void put_str(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s,
                    std::size_t n) {
    if (b.size() < at + n) b.resize(at + n);
    // The last byte of the field stays NUL: a string of n or more characters is cut to n - 1, and
    // a shorter one is padded with zeros, which also clears old contents.
    for (std::size_t i = 0; i < n; ++i)
        b[at + i] = i < s.size() && i + 1 < n ? static_cast<std::uint8_t>(s[i]) : 0;
}
// The body: every line that is not a control line (01h first), CR ended.
inline std::string body_of(std::string_view raw) {
    std::string out;
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t e = raw.find('\r', at);
        // A last line without a CR counts as a line and gets one below, so "hi" and "hi\r" give
        // the same body.
        if (e == std::string_view::npos) e = raw.size();
        std::string_view line = raw.substr(at, e - at);
        if (line.empty() || line[0] != '\x01') {
            out.append(line);
            out += '\r';
        }
        at = e + 1;
    }
    // Blank lines at the end are dropped, leaving one CR: "a\r\r\r" becomes "a\r". Bodies that
    // differ only there compare equal.
    while (out.size() >= 2 && out[out.size() - 1] == '\r' && out[out.size() - 2] == '\r')
        out.pop_back();
    return out;
}
// Stops at the first NUL, so whatever follows the terminator in the stored block does not count as
// text.
inline std::string body_of(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    std::string s;
    for (std::size_t i = at; i < at + n && i < b.size() && b[i]; ++i) s += static_cast<char>(b[i]);
    return body_of(s);
}

// ---- Squish --------------------------------------------------------------

inline std::uint32_t squish_hash(std::string_view to) {
    std::uint32_t h = 0;
    for (char c : to) {
        h = (h << 4) + static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(c)));
        // Folds the top four bits down into bits 4 to 7 before the next shift pushes them out:
        // 0x10000000 becomes 0x10000010. The bits are or-ed in, not xor-ed, and a different fold
        // would give other index hashes.
        if (const std::uint32_t g = h & 0xF0000000u) h |= g >> 24 | g;
    }
    // Keeps 31 bits. Case is folded above, so "All" and "ALL" both give 0x682C.
    return h & 0x7FFFFFFFu;
}

// Walks the index the base record counts and the message chain; each entry's
// frame must be a message frame of the chain, in order, carrying its number.
inline Base squish_read(const fs::path& stem) {
    Base out;
    File sqd(stem.string() + ".sqd"), sqi(stem.string() + ".sqi");
    const auto base = sqd.read(0, 256);
    if (base.size() < 256) return out.problem = "no base record", out;
    const std::uint32_t num = get32(base, 4), first = get32(base, 104), end = get32(base, 120);
    const std::uint64_t len = sqd.size();
    if (end > len) return out.problem = "EndFrame beyond the file", out;
    const auto idx = sqi.read(0, std::size_t{num} * 12);
    // Only a short index is a fault. Entries behind the counted ones are ignored, as the base
    // record's count decides.
    if (idx.size() != std::size_t{num} * 12) return out.problem = "the index is short", out;
    // cur is the frame the chain expects next and prev the one before it; each frame is checked
    // against both, so forward and backward links must agree.
    std::uint32_t cur = first, prev = 0;
    for (std::uint32_t i = 0; i < num; ++i) {
        const std::uint32_t ofs = get32(idx, i * 12), no = get32(idx, i * 12 + 4);
        if (cur != ofs)
            return out.problem = "entry " + std::to_string(i + 1) + " is not the chain's frame",
                   out;
        const auto fh = sqd.read(ofs, 28);
        // The frame must have the signature, type 0 and the right back link, and end within
        // EndFrame. Its message must fit the frame and be long enough for the 238-byte header and
        // the control block, or the text length computed below would wrap.
        if (get32(fh, 0) != 0xAFAE4453u || get16(fh, 24) != 0 || get32(fh, 8) != prev ||
            std::uint64_t{ofs} + 28 + get32(fh, 12) > end || get32(fh, 16) > get32(fh, 12) ||
            get32(fh, 16) < 238 + get32(fh, 20))
            return out.problem = "bad frame of message " + std::to_string(no), out;
        const auto h = sqd.read(ofs + 28, 238);
        if (get32(h, 214) != no) return out.problem = "frame carries another number", out;
        if (out.msgs.count(no)) return out.problem = "number twice", out;
        Message m;
        m.attr = get32(h, 0);
        m.from = str(h, 4, 36);
        m.to = str(h, 40, 36);
        m.subject = str(h, 76, 72);
        m.replyto = get32(h, 174);
        m.reply1 = get32(h, 178);
        const std::uint32_t ctrl = get32(fh, 20);
        // The text follows the frame header, message header and control block. With 1 control byte
        // and a message length of 260 it starts at ofs + 267 and is 21 bytes long.
        const auto txt = sqd.read(std::uint64_t{ofs} + 28 + 238 + ctrl, get32(fh, 16) - 238 - ctrl);
        m.text = body_of(txt, 0, txt.size());
        out.msgs[no] = m;
        prev = ofs;
        cur = get32(fh, 4);
    }
    // The last counted frame must have no successor. For a base with no messages this demands that
    // the first-frame link is 0 too.
    if (cur != 0) out.problem = "the chain runs past the index";
    return out;
}

// Appends a message behind EndFrame, as a simple second writer does. It
// numbers it past the highest number in the index, or (`trust_record`) by the
// next number the base record offers, as a writer that trusts it does.
inline std::uint32_t squish_append(const fs::path& stem, std::string_view body,
                                   bool trust_record = false) {
    File sqd(stem.string() + ".sqd", true), sqi(stem.string() + ".sqi", true);
    auto base = sqd.read(0, 256);
    // Opening has created the files if they were missing, but without a whole base record nothing
    // is appended. 0 means no message was written.
    if (base.size() < 256) return 0;
    const std::uint32_t num = get32(base, 4), last = get32(base, 108), end = get32(base, 120);
    std::uint32_t no = get32(base, 20);
    const auto idx = sqi.read(0, std::size_t{num} * 12);
    // The last entry stands for the highest number, which holds while the index is in ascending
    // order. If the record offers 5 and the last entry is 7, the message becomes 8. The test of
    // num keeps num - 1 from wrapping on an empty base.
    if (!trust_record && num && get32(idx, (num - 1) * 12 + 4) >= no)
        no = get32(idx, (num - 1) * 12 + 4) + 1;
    std::vector<std::uint8_t> h(238, 0);
    put32(h, 0, 0x0100u | 0x00020000u);  // local, UMSGID
    put_str(h, 4, "Peer", 36);
    put_str(h, 40, "All", 36);
    put_str(h, 76, "peer subject", 72);
    put32(h, 214, no);
    const std::string ctrl(1, '\0');
    std::string text(body);
    text += '\0';
    // Both terminators count: a body of 20 bytes gives 238 + 1 + 21 = 260. Frame length and
    // message length are set equal, so the frame has no slack.
    const auto total = static_cast<std::uint32_t>(238 + ctrl.size() + text.size());
    // The next link at offset 4 stays 0, marking this frame as the end of the chain.
    std::vector<std::uint8_t> f(28, 0);
    put32(f, 0, 0xAFAE4453u);
    put32(f, 8, last);
    put32(f, 12, total);
    put32(f, 16, total);
    put32(f, 20, static_cast<std::uint32_t>(ctrl.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), ctrl.begin(), ctrl.end());
    f.insert(f.end(), text.begin(), text.end());
    sqd.write(end, f);
    // The old last frame must point to the new one, or squish_read finds the chain ending before
    // the index. In an empty base the first-frame link takes its place; that change reaches the
    // file with the base record below.
    if (last) {
        auto lf = sqd.read(last, 28);
        put32(lf, 4, end);
        sqd.write(last, lf);
    } else {
        put32(base, 104, end);
    }
    std::vector<std::uint8_t> e;
    put32(e, 0, end);
    put32(e, 4, no);
    put32(e, 8, squish_hash("All"));
    sqi.write(std::uint64_t{num} * 12, e);
    put32(base, 4, num + 1);
    put32(base, 8, get32(base, 8) + 1);
    put32(base, 20, no + 1);
    put32(base, 108, end);
    // The next append starts right behind this frame: with end at 256 and a total of 260 it is
    // 544.
    put32(base, 120, end + 28 + total);
    sqd.write(0, base);
    return no;
}

// ---- JAM -----------------------------------------------------------------

inline constexpr std::uint32_t kJamDeleted = 0x80000000u;

// The reflected CRC-32 over the lower-cased name, without the final inversion that the common
// CRC-32 has. Adding it would give index values that do not match JAM's.
inline std::uint32_t jam_crc(std::string_view s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : s) {
        c ^= static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(ch)));
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}

// Every message the index names with a live header, and a walk of the header
// file: each live header must be the one the index names for its number, and
// ActiveMsgs must count them.
inline Base jam_read(const fs::path& stem) {
    Base out;
    File jhr(stem.string() + ".jhr"), jdx(stem.string() + ".jdx"), jdt(stem.string() + ".jdt");
    const auto bh = jhr.read(0, 1024);
    if (bh.size() < 1024 || get32(bh, 0) != 0x004D414Au) return out.problem = "no base header", out;
    // A base number of 0 is read as 1, here and in jam_append, so both derive the same numbers.
    const std::uint32_t first = std::max<std::uint32_t>(get32(bh, 20), 1);
    const auto idx = jdx.read(0, static_cast<std::size_t>(jdx.size()));
    std::map<std::uint32_t, std::uint32_t> named;  // number -> header offset
    for (std::size_t i = 0; i + 8 <= idx.size(); i += 8) {
        // The number comes from the entry's position alone: with first at 1, the entry at byte 16
        // is message 3. Removing an entry would renumber those behind it.
        const std::uint32_t no = first + static_cast<std::uint32_t>(i / 8), at = get32(idx, i + 4);
        // An unused slot: it names no header but still holds its number.
        if (at == 0xFFFFFFFFu) continue;
        const auto h = jhr.read(at, 76);
        if (get32(h, 0) != 0x004D414Au || get32(h, 48) != no)
            return out.problem = "entry of " + std::to_string(no) + " names no header of it", out;
        named[no] = at;
        // A deleted header may stay in the index; it is no message and no fault.
        if (get32(h, 52) & kJamDeleted) continue;
        Message m;
        m.attr = get32(h, 52);
        m.replyto = get32(h, 24);
        m.reply1 = get32(h, 28);
        m.replynext = get32(h, 32);
        const auto subs = jhr.read(std::uint64_t{at} + 76, get32(h, 8));
        // Each subfield is an 8-byte head and n bytes of data. Data that claims to run past the
        // block is cut at its end, and the step below then ends the loop.
        for (std::size_t s = 0; s + 8 <= subs.size();) {
            const std::uint16_t id = get16(subs, s);
            const std::uint32_t n = get32(subs, s + 4);
            const std::string v(
                subs.begin() + static_cast<std::ptrdiff_t>(s + 8),
                subs.begin() + static_cast<std::ptrdiff_t>(std::min(subs.size(), s + 8 + n)));
            if (id == 2) m.from = v;
            if (id == 3) m.to = v;
            if (id == 6) m.subject = v;
            s += 8 + n;
        }
        const auto txt = jdt.read(get32(h, 60), get32(h, 64));
        if (txt.size() != get32(h, 64))
            return out.problem = "text of " + std::to_string(no) + " is short", out;
        m.text = body_of(std::string(txt.begin(), txt.end()));
        out.msgs[no] = m;
    }
    std::uint32_t live = 0;
    const std::uint64_t size = jhr.size();
    // Headers lie back to back, so the length of each one's subfields leads to the next. This
    // finds live headers that no index entry names, such as an old copy left behind when a message
    // moved.
    for (std::uint64_t at = 1024; at + 76 <= size;) {
        const auto h = jhr.read(at, 76);
        if (get32(h, 0) != 0x004D414Au) return out.problem = "the header file breaks off", out;
        if (!(get32(h, 52) & kJamDeleted)) {
            ++live;
            const auto it = named.find(get32(h, 48));
            if (it == named.end() || it->second != at)
                return out.problem =
                           "live header of " + std::to_string(get32(h, 48)) + " outside the index",
                       out;
        }
        at += 76 + get32(h, 8);
    }
    if (get32(bh, 12) != live)
        out.problem = "ActiveMsgs " + std::to_string(get32(bh, 12)) + ", live headers " +
                      std::to_string(live);
    return out;
}

inline void jam_sub(std::vector<std::uint8_t>& b, std::uint16_t id, std::string_view v) {
    // The start is fixed first because each put grows the buffer. The value is stored without a
    // terminator, its length being in the head: "Peer" takes 8 + 4 = 12 bytes.
    const std::size_t at = b.size();
    put16(b, at, id);
    put16(b, at + 2, 0);
    put32(b, at + 4, static_cast<std::uint32_t>(v.size()));
    b.insert(b.end(), v.begin(), v.end());
}

// Tosses a message the way a tosser does: text, a live header behind the last,
// the index entry, then ActiveMsgs.
inline std::uint32_t jam_append(const fs::path& stem, std::string_view body) {
    File jhr(stem.string() + ".jhr", true), jdx(stem.string() + ".jdx", true),
        jdt(stem.string() + ".jdt", true);
    auto bh = jhr.read(0, 1024);
    if (bh.size() < 1024) return 0;
    const std::uint32_t first = std::max<std::uint32_t>(get32(bh, 20), 1);
    // Deleted messages and empty slots count too, so their numbers are not given out again. An
    // 80-byte index with first at 1 gives number 11, and its entry goes to byte 80.
    const std::uint64_t entries = jdx.size() / 8;
    const auto no = static_cast<std::uint32_t>(first + entries);
    const std::uint64_t txt_at = jdt.size(), hdr_at = jhr.size();
    // Each part is written before the one that refers to it: the header holds the text's offset,
    // the index entry the header's.
    jdt.write(txt_at, std::vector<std::uint8_t>(body.begin(), body.end()));
    std::vector<std::uint8_t> subs;
    jam_sub(subs, 2, "Peer");
    jam_sub(subs, 3, "All");
    jam_sub(subs, 6, "peer subject");
    std::vector<std::uint8_t> h(76, 0);
    put32(h, 0, 0x004D414Au);
    put16(h, 4, 1);
    put32(h, 8, static_cast<std::uint32_t>(subs.size()));
    // All ones in the three CRC fields means that there is no MSGID, no REPLY and no password.
    put32(h, 16, 0xFFFFFFFFu);
    put32(h, 20, 0xFFFFFFFFu);
    put32(h, 48, no);
    put32(h, 52, 0x02000000u | 0x00000001u);  // echomail, local
    put32(h, 60, static_cast<std::uint32_t>(txt_at));
    put32(h, 64, static_cast<std::uint32_t>(body.size()));
    put32(h, 68, 0xFFFFFFFFu);
    // The header and its subfields form one record, here 76 + 43 = 119 bytes, which is the step
    // jam_read takes over it.
    h.insert(h.end(), subs.begin(), subs.end());
    jhr.write(hdr_at, h);
    std::vector<std::uint8_t> e;
    put32(e, 0, jam_crc("All"));
    put32(e, 4, static_cast<std::uint32_t>(hdr_at));
    jdx.write(entries * 8, e);
    put32(bh, 12, get32(bh, 12) + 1);
    // JAM's modification counter, by which other programs notice that the base has changed.
    put32(bh, 8, get32(bh, 8) + 1);
    jhr.write(0, bh);
    return no;
}

// ---- *.MSG ---------------------------------------------------------------

inline Base msg_read(const fs::path& dir) {
    Base out;
    // With the error code a directory that cannot be opened does not throw; it reads as a base
    // with no messages and no problem.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
        const std::string stem = name.substr(0, name.size() - 4);
        // Only names made of digits are messages, which also keeps stoul below from throwing on a
        // name without a number.
        if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ::isdigit)) continue;
        File f(e.path());
        const auto b = f.read(0, static_cast<std::size_t>(f.size()));
        if (b.size() < 190) {
            out.problem = name + " is shorter than its header";
            // Goes on with the other files, so one short file does not hide the rest; with
            // several, the last one seen is reported.
            continue;
        }
        Message m;
        m.from = str(b, 0, 36);
        m.to = str(b, 36, 36);
        m.subject = str(b, 72, 72);
        m.replyto = get16(b, 184);
        m.attr = get16(b, 186);
        m.replynext = get16(b, 188);
        m.text = body_of(b, 190, b.size() - 190);
        out.msgs[static_cast<std::uint32_t>(std::stoul(stem))] = m;
    }
    return out;
}

// Writes the next number's file whole, as a tosser that creates it does.
inline std::uint32_t msg_append(const fs::path& dir, std::string_view body) {
    std::uint32_t high = 0;
    std::error_code ec;
    // Highest number in use plus one, so gaps are not filled, an empty directory starts at 1, and
    // a deleted last message's number is used again. strtoul stops at the dot and gives 0 for a
    // name that does not start with a number.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".msg")
            high = std::max<std::uint32_t>(
                high, static_cast<std::uint32_t>(std::strtoul(n.c_str(), nullptr, 10)));
    }
    const std::uint32_t no = high + 1;
    std::vector<std::uint8_t> b(190, 0);
    put_str(b, 0, "Peer", 36);
    put_str(b, 36, "All", 36);
    put_str(b, 72, "peer subject", 72);
    // The date text is 19 characters and fills its 20-byte field exactly with the NUL.
    put_str(b, 144, "01 Jan 24  00:00:00", 20);
    put16(b, 186, 0x0100);
    b.insert(b.end(), body.begin(), body.end());
    b.push_back(0);
    const fs::path p = dir / (std::to_string(no) + ".msg");
    // O_EXCL makes the open fail if another writer has taken the number meanwhile, so an existing
    // message is not overwritten; the caller gets 0.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return 0;
    const bool ok = ::write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    ::close(fd);
    // A short write counts as a failure too, though the partial file stays in the directory.
    return ok ? no : 0;
}

}  // namespace peer
