/*
 * Searches an address index and a sysop name index made of linked blocks and builds `entry` from
 * the data file, preferring the raw line in NODEX.DTP when there is one. After open(), find_name()
 * and find_address() select the index through by_name and run find(), which follows index blocks
 * down to a leaf. The current key is the leaf block cur_ with its key number key_, where -1 means
 * none. next() and previous() stay within the leaves, using the links between them. Each move ends
 * in load_entry(), which reads the record at the offset stored beside the key.
 */
#include "ftn/nodelist_v7.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/str_util.h"

namespace {

// Text longer than the field is cut to N - 1 bytes, and the result is terminated in either case.
template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n) std::memcpy(field, text.data(), n);
    field[n] = 0;
}

std::uint16_t GetU16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t GetU32(const std::uint8_t* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// A result below n covers a closed file, a failed seek and the end of the file alike, so callers
// test the length and not an error code.
std::size_t ReadAt(vfile& f, std::uint64_t offset, void* buf, std::size_t n) {
    if (!f.isopen() || f.lseek(static_cast<long long>(offset), SEEK_SET) < 0) return 0;
    const long got = f.read(buf, n);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// capitalize_name() works in place on a terminated string, hence the writable copy. The result is
// built from a char pointer, so a zero byte inside the text ends it.
std::string Capitalized(std::string_view text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    capitalize_name(buf.data());
    return buf.data();
}

// Drops control characters and zero bytes as well as blanks. The result points into the caller's
// text and must not outlive it.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Node flag names by bit; the first four name the status.
const char* const kNodeFlagNames[16] = {"Hub", "Host", "Region", "Zone", "CM,", "", "", "",
                                        "",    "",     "",       "",     "",    "", "", ""};
// With this bit set, the record's hub word holds the point number, and the raw line sits at a
// different distance from its offset.
constexpr unsigned kPointFlag = 0x1000;

}  // namespace

// Each 16-bit word holds three characters as base-40 digits: 1683 = 1 * 1600 + 2 * 40 + 3 gives
// table places 1, 2 and 3. The first digit needs its remainder too, since 65535 / 1600 is 40, one
// past the last place. An odd byte at the end is ignored.
std::string ftn_version7_nodelist_index::unpack(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size / 2 * 3);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned v = GetU16(data + i);
        out += kPackTable[(v / 1600) % 40];
        out += kPackTable[(v / 40) % 40];
        out += kPackTable[v % 40];
    }
    return out;
}

// Puts the last word first, followed by a comma: "john q. smith" is turned into "smith, john q"
// before capitalizing. Dots become blanks, so the text is trimmed again in case it ended in one. A
// single word gets no comma.
std::string ftn_version7_nodelist_index::name_key(std::string_view text) {
    std::string s(TrimRight(text));
    for (char& c : s)
        if (c == '.') c = ' ';
    s = std::string(TrimRight(s));
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    s.erase(0, start);
    const std::size_t split = s.rfind(' ');
    if (split != std::string::npos)
        s = s.substr(split + 1) + ", " +
            std::string(TrimRight(std::string_view(s).substr(0, split)));
    s = Capitalized(s);
    if (s.size() > 79) s.resize(79);
    return s;
}

int ftn_version7_nodelist_index::open() {
    if (is_open) close();
    const int mode = VO_RDONLY | VO_BINARY;
    // The name index may have either of two file names. If a required file is missing, close()
    // releases those already open.
    if (addresses_.open(join_path_name(path, "NODEX.NDX"), mode, VSH_DENYNO) < 0 ||
        (names_.open(join_path_name(path, "SYSOP.NDX"), mode, VSH_DENYNO) < 0 &&
         names_.open(join_path_name(path, "NODEX.SDX"), mode, VSH_DENYNO) < 0) ||
        dat_.open(join_path_name(path, "NODEX.DAT"), mode, VSH_DENYNO) < 0) {
        close();
        return 0;
    }
    // NODEX.DTP is optional. Its head is cleared first so that lengths from an earlier open()
    // cannot remain when the file is absent or short.
    dtp_head_.fill(0);
    if (dtp_.open(join_path_name(path, "NODEX.DTP"), mode, VSH_DENYNO) >= 0)
        ReadAt(dtp_, 0, dtp_head_.data(), dtp_head_.size());
    cur_ = block{};
    key_ = pushed_key_ = -1;
    is_open = 1;
    return 1;
}

// Copes with a partly opened set of files, as open() calls it on failure. Both key numbers go back
// to -1, so neither a step nor a pop can use an old block.
void ftn_version7_nodelist_index::close() {
    for (vfile* f : {&addresses_, &names_, &dat_, &dtp_})
        if (f->isopen()) f->close();
    cur_ = block{};
    key_ = pushed_key_ = -1;
    from_dtp_ = false;
    is_open = 0;
}

// Reads and checks a block so that key_of() and ref_value() need no checks of their own. Block 0
// holds the control data and is never a valid target. b is overwritten even on failure, so callers
// read into a local block and move it to cur_ afterwards.
bool ftn_version7_nodelist_index::read_block(std::uint32_t n, block& b) {
    const char* file = by_name ? "SYSOP.NDX" : "NODEX.NDX";
    if (n == 0 || n >= block_count_) {
        report_damage(file);
        return false;
    }
    b.bytes.assign(block_size_, 0);
    if (ReadAt(index_file(), std::uint64_t{n} * block_size_, b.bytes.data(), block_size_) <
        block_size_) {
        report_damage(file);
        return false;
    }
    const std::uint8_t* p = b.bytes.data();
    b.number = n;
    b.first_child = GetU32(p);
    b.prev = GetU32(p + 4);
    b.next = GetU32(p + 8);
    b.count = static_cast<std::int16_t>(GetU16(p + 12));
    // Leaf refs and index refs differ in size, so the count can only be checked once the block
    // head tells which kind this is.
    const std::size_t ref = b.leaf() ? kLeafRef : kIndexRef;
    if (b.count < 0 || static_cast<std::size_t>(b.count) > (block_size_ - kBlockHead) / ref) {
        report_damage(file);
        return false;
    }
    // Every ref is checked here, as key_of() returns views without looking at bounds. An address
    // key has 6 bytes, or 8 when it carries a point; compare() reads that many without a further
    // test.
    for (int k = 0; k < b.count; ++k) {
        const std::uint8_t* r = p + kBlockHead + static_cast<std::size_t>(k) * ref;
        const std::size_t off = GetU16(r), len = GetU16(r + 2);
        const bool len_ok = by_name ? len <= kMaxKey : (len == 6 || len == 8);
        if (!len_ok || off + len > block_size_) {
            report_damage(file);
            return false;
        }
    }
    return true;
}

// k counts from 0. The view points into the bytes of b, so it ends with the block or its next
// read.
std::string_view ftn_version7_nodelist_index::key_of(const block& b, int k) const {
    const std::size_t ref = b.leaf() ? kLeafRef : kIndexRef;
    const std::uint8_t* r = b.bytes.data() + kBlockHead + static_cast<std::size_t>(k) * ref;
    return {reinterpret_cast<const char*>(b.bytes.data()) + GetU16(r), GetU16(r + 2)};
}

// Field 2 of a ref: the data offset (leaf) or the data word (index block);
// field 3: the child of an index ref.
std::uint32_t ftn_version7_nodelist_index::ref_value(const block& b, int k, int field) const {
    const std::size_t ref = b.leaf() ? kLeafRef : kIndexRef;
    const std::uint8_t* r = b.bytes.data() + kBlockHead + static_cast<std::size_t>(k) * ref;
    // A ref opens with the offset and length of its key, two bytes each, so field 2 starts at byte
    // 4 and field 3 at byte 8. Leaf callers use field 2 only.
    return GetU32(r + (field == 2 ? 4 : 8));
}

// Positive when the search key sorts after the given key. Names ignore case, and the size is the
// position of the first difference from 1: "Smith, John" against "Smith, Jon" gives -10. A name
// that ends first sorts first, as its end counts as 0.
int ftn_version7_nodelist_index::compare(std::string_view key) const {
    if (!by_name) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(key.data());
        // A 6-byte key has no point word and is compared as point 0.
        const ftn_addr a(GetU16(b), GetU16(b + 2), GetU16(b + 4),
                         key.size() >= 8 ? GetU16(b + 6) : 0);
        return search_address_.compare(a);
    }
    const std::string& s = search_name_;
    for (std::size_t i = 0;; ++i) {
        const int cs = i < s.size() ? std::toupper(static_cast<unsigned char>(s[i])) : 0;
        const int ck = i < key.size() ? std::toupper(static_cast<unsigned char>(key[i])) : 0;
        if (cs != ck) return cs > ck ? static_cast<int>(i) + 1 : -(static_cast<int>(i) + 1);
        if (cs == 0) return 0;
    }
}

// Returns 1 with the first equal key current, or 0, normally with a neighbour loaded. When key_
// stays -1 the index was empty or damaged and no key is current.
int ftn_version7_nodelist_index::find() {
    found = 0;
    damaged = 0;
    key_ = -1;
    cur_ = block{};
    if (!is_open) return 0;
    const char* file = by_name ? "SYSOP.NDX" : "NODEX.NDX";
    std::uint8_t control[6] = {};
    if (ReadAt(index_file(), 0, control, sizeof control) < sizeof control) {
        report_damage(file);
        return 0;
    }
    block_size_ = GetU16(control);
    root_ = GetU32(control + 2);
    const long long len = index_file().filelength();
    // Must come before the division below, which takes the block size from the file as its
    // divisor.
    if (block_size_ < kMinBlock || block_size_ > kMaxBlock) {
        report_damage(file);
        return 0;
    }
    block_count_ = static_cast<std::uint32_t>(
        std::min<long long>(len / static_cast<long long>(block_size_), 0xFFFFFFFF));
    if (root_ == 0) return 0;  // an empty index

    block b;
    std::vector<std::uint32_t> visited;
    int above = 0;  // the last comparison made in an index block
    std::uint32_t n = root_;
    for (;;) {
        // A block met twice means the child numbers form a circle; together with the depth limit
        // this guarantees that the descent ends.
        if (visited.size() >= kMaxDepth ||
            std::find(visited.begin(), visited.end(), n) != visited.end()) {
            report_damage(file);
            return 0;
        }
        visited.push_back(n);
        if (!read_block(n, b)) return 0;
        if (b.leaf()) break;
        if (b.count == 0) return 0;
        std::uint32_t down = b.first_child;
        for (int k = 0; k < b.count; ++k) {
            const int c = compare(key_of(b, k));
            above = c;
            // Index keys only show the way, so an equal one leads down as well and a hit is
            // decided in the leaf. With keys 10, 20, 30, a search for 20 takes the child of 20,
            // one for 25 takes the same child, and one for 5 keeps first_child.
            if (c >= 0) down = ref_value(b, k, 3);
            if (c <= 0) break;
        }
        n = down;
    }
    if (b.count == 0) return 0;

    // `before` starts with the last index comparison, because the first key of the leaf has no
    // predecessor in its own block to be weighed against.
    int last = 0, before = above;
    int k = 0;
    bool hit = false;
    for (; k < b.count; ++k) {
        const int c = compare(key_of(b, k));
        if (k > 0) before = last;
        last = c;
        if (c == 0) {
            hit = true;
            break;
        }
        if (c < 0) break;
    }
    // Worked out before b is moved away. Past the last key the position stays on that key, so that
    // previous() and next() have a valid place to start from.
    const bool ran_past = k == b.count;
    cur_ = std::move(b);
    key_ = ran_past ? cur_.count - 1 : k;
    if (hit) {
        // The first of the equal keys; never more steps than the index has keys.
        std::uint64_t room = std::uint64_t{block_count_} * (block_size_ / kLeafRef);
        while (room--) {
            // previous() may replace the whole block, so both block and key number are kept to
            // return to the last equal key. It also loads the entry it stepped to, which is why
            // load_entry() runs again after the loop.
            const block here = cur_;
            const int here_key = key_;
            if (!previous() || !found) {
                cur_ = here;
                key_ = here_key;
                break;
            }
        }
        if (damaged) {
            key_ = -1;
            return 0;
        }
        load_entry();
        found = 1;
        return 1;
    }
    if (last < 0 && before > 0) {
        // The smaller neighbour wins if it agrees with the search for longer. "Brown" compares as
        // +4 with "Brook" and -2 with "Bush", so the position moves back to "Brook". previous()
        // has then loaded the entry already.
        if (std::abs(last) < std::abs(before)) {
            if (previous()) {
                found = 0;
                return 0;
            }
        }
    } else if (std::abs(last) < std::abs(above)) {
        // From past the last key this is the first key of the next leaf; with
        // no leaf behind, the last key stays.
        if (next()) {
            found = 0;
            return 0;
        }
    }
    if (damaged) {
        key_ = -1;
        return 0;
    }
    load_entry();
    found = 0;
    return 0;
}

int ftn_version7_nodelist_index::find_name(std::string_view text) {
    // Blocks and keys of the two indexes are not interchangeable, so a change of by_name has to be
    // followed by find(), which drops cur_ and reads the block size anew.
    by_name = 1;
    search_name_ = name_key(text);
    return find();
}

int ftn_version7_nodelist_index::find_address(const ftn_addr& address) {
    by_name = 0;
    search_address_ = address;
    return find();
}

// From the first key of a leaf this goes to the last key of the leaf before it; a link of 0 marks
// the end of the chain.
int ftn_version7_nodelist_index::previous() {
    if (!is_open || key_ < 0) return 0;
    if (key_ > 0) {
        --key_;
    } else {
        if (cur_.prev == 0) return 0;
        block b;
        // The neighbour must be another leaf with at least one key. cur_ is replaced only after
        // these tests, so a failed step keeps the old position. read_block() may have given its
        // notice already, hence the test of damaged.
        if (cur_.prev == cur_.number || !read_block(cur_.prev, b) || !b.leaf() || b.count == 0) {
            if (!damaged) report_damage(by_name ? "SYSOP.NDX" : "NODEX.NDX");
            return 0;
        }
        cur_ = std::move(b);
        key_ = cur_.count - 1;
    }
    load_entry();
    found = compare(key_of(cur_, key_)) == 0;
    return 1;
}

// The same step in the other direction, entering the following leaf at key 0. As found is compared
// anew, equal names can be followed until it becomes 0.
int ftn_version7_nodelist_index::next() {
    if (!is_open || key_ < 0) return 0;
    if (key_ + 1 < cur_.count) {
        ++key_;
    } else {
        if (cur_.next == 0) return 0;
        block b;
        if (cur_.next == cur_.number || !read_block(cur_.next, b) || !b.leaf() || b.count == 0) {
            if (!damaged) report_damage(by_name ? "SYSOP.NDX" : "NODEX.NDX");
            return 0;
        }
        cur_ = std::move(b);
        key_ = 0;
    }
    load_entry();
    found = compare(key_of(cur_, key_)) == 0;
    return 1;
}

// An empty name gives -1 against any key with text, so the descent takes first_child on each level
// and stops at key 0 of the leaf. key_ is tested instead of the result of find(), since a miss is
// the normal case.
int ftn_version7_nodelist_index::first() {
    if (by_name)
        search_name_.clear();
    else
        search_address_ = ftn_addr(0, 0, 0, 0);
    find();
    return key_ >= 0 ? 1 : 0;
}

// Sorts behind ordinary names, so the last child is taken on each level and the position stays on
// the last key of the final leaf.
int ftn_version7_nodelist_index::last() {
    if (by_name)
        search_name_.assign(80, '\xFF');
    else
        search_address_ = ftn_addr(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    find();
    return key_ >= 0 ? 1 : 0;
}

// Only the numbers are kept; pop_position() reads the block again. With no current key this stores
// -1, which makes a later pop do nothing.
void ftn_version7_nodelist_index::push_position() {
    pushed_block_ = cur_.number;
    pushed_key_ = key_;
}

void ftn_version7_nodelist_index::pop_position() {
    if (!is_open || pushed_key_ < 0) return;
    block b;
    // Read through the index selected now, so by_name must be the same as at the push. If the
    // block no longer fits, the current position remains.
    if (!read_block(pushed_block_, b) || !b.leaf() || pushed_key_ >= b.count) return;
    cur_ = std::move(b);
    key_ = pushed_key_;
    load_entry();
    found = compare(key_of(cur_, key_)) == 0;
}

const char* ftn_version7_nodelist_index::index_name() {
    return by_name ? "SYSOP.NDX" : "NODEX.NDX";
}

// Describes the entry loaded last: a name only if its raw line was read, null if it was built from
// the packed record.
const char* ftn_version7_nodelist_index::nodelist_name() {
    return from_dtp_ ? "NODEX.DTP" : nullptr;
}

void ftn_version7_nodelist_index::load_entry() {
    if (key_ < 0 || key_ >= cur_.count) return;
    // Reset before anything can fail, so an early return does not keep the source or the texts of
    // the previous entry.
    from_dtp_ = false;
    entry.sysop[0] = entry.status[0] = entry.name[0] = entry.location[0] = entry.phone[0] =
        entry.baud[0] = entry.flags[0] = 0;
    std::uint8_t head[kDatHead];
    const std::uint32_t at = ref_value(cur_, key_, 2);
    if (ReadAt(dat_, at, head, sizeof head) < sizeof head) {
        // A short data file spoils this entry, not the search.
        if (nodelist_damage_notice) nodelist_damage_notice("NODEX.DAT");
        entry.address = ftn_addr();
        entry.address_text[0] = 0;
        return;
    }
    const std::uint16_t zone = GetU16(head), net = GetU16(head + 2), node = GetU16(head + 4),
                        hub = GetU16(head + 6), node_flags = GetU16(head + 12);
    const unsigned modem = head[14], phone_len = head[15], password_len = head[16],
                   system_len = head[17], sysop_len = head[18], location_len = head[19],
                   packed_len = head[20], baud = head[21];
    // Lengths are single bytes, so the whole record is under 1 KB.
    std::vector<std::uint8_t> rest(phone_len + password_len + packed_len);
    // Phone, password and packed text follow one another. After a short read the part that arrived
    // is still used, which is why each slice below is limited to the bytes present.
    const std::size_t got = ReadAt(dat_, std::uint64_t{at} + kDatHead, rest.data(), rest.size());
    rest.resize(got);
    const std::string_view all(reinterpret_cast<const char*>(rest.data()), rest.size());
    put(entry.phone, all.substr(0, std::min<std::size_t>(phone_len, all.size())));
    // The password is only stepped over, as the packed text starts behind it.
    const std::size_t packed_at = phone_len + password_len;
    const std::string text =
        packed_at < rest.size() ? unpack(rest.data() + packed_at,
                                         std::min<std::size_t>(packed_len, rest.size() - packed_at))
                                : std::string();
    const std::string_view t = text;
    // The lengths from the record may reach past the unpacked text, where substr() would throw;
    // such a part is empty instead. With lengths of 10, 8 and 6, the location starts at 18 and the
    // tail at 24.
    auto part = [&t](std::size_t from, std::size_t len) {
        return from >= t.size() ? std::string_view{} : t.substr(from, len);
    };
    const std::string_view system = TrimRight(part(0, system_len));
    const std::string_view sysop_packed = TrimRight(part(system_len, sysop_len));
    const std::string_view location = TrimRight(part(system_len + sysop_len, location_len));
    const std::string_view tail = TrimRight(part(system_len + sysop_len + location_len, t.npos));
    std::string sysop(sysop_packed);
    // In the name index the key itself supplies the sysop, turned back from "Smith, John" to "John
    // Smith". A key without a comma is used whole.
    if (by_name) {
        const std::string_view k = TrimRight(key_of(cur_, key_));
        const std::size_t comma = k.find(',');
        sysop = std::string(k);
        if (comma != std::string_view::npos) {
            std::string_view firstn = k.substr(comma + 1);
            while (!firstn.empty() && firstn.front() == ' ') firstn.remove_prefix(1);
            sysop = std::string(firstn) + " " + std::string(k.substr(0, comma));
        }
    }
    put(entry.name, Capitalized(system));
    put(entry.sysop, Capitalized(sysop));
    put(entry.location, Capitalized(location));

    bool raw_used = false;
    // A tail of exactly eight hex digits is the offset of the record in NODEX.DTP: "0000A1F0" is
    // 41456. Eight digits always fit the 32-bit offset. Any other tail leads to the packed fields
    // below.
    if (dtp_.isopen() && tail.size() == 8 && std::all_of(tail.begin(), tail.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        const std::uint32_t offset =
            static_cast<std::uint32_t>(std::strtoul(std::string(tail).c_str(), nullptr, 16));
        // The bytes to skip before the line's length word come from the file's own head. If bytes
        // 3 and 4 there are 20 and 10, a point skips 20 and a node 30.
        const std::size_t fixed =
            (node_flags & kPointFlag) ? dtp_head_[3] : std::size_t{dtp_head_[3]} + dtp_head_[4];
        std::uint8_t lb[2] = {};
        if (ReadAt(dtp_, std::uint64_t{offset} + fixed, lb, 2) == 2) {
            const std::size_t line_len = GetU16(lb);
            if (line_len < kMaxRawLine) {
                std::string line(line_len, '\0');
                // Shrinks the line to what was really read, so a file that ends early leaves no
                // zero bytes for parse_line().
                line.resize(ReadAt(dtp_, std::uint64_t{offset} + fixed + 2, line.data(), line_len));
                entry.parse_line(line);
                raw_used = true;
                from_dtp_ = true;
            }
        }
    }
    if (!raw_used) {
        // Tested from the highest bit down, so one status is chosen when several are set: 0x6
        // gives "Region", not "Host".
        for (int bit = 3; bit >= 0; --bit)
            if (node_flags & (1u << bit)) {
                put(entry.status, kNodeFlagNames[bit]);
                break;
            }
        // The record counts speed in steps of 300, so 32 is shown as "9600".
        std::snprintf(entry.baud, sizeof entry.baud, "%u", baud * 300);
        std::string flags;
        for (int bit = 4; bit < 16; ++bit)
            if (node_flags & (1u << bit)) flags += kNodeFlagNames[bit];
        (void)modem;  // the modem-type names are all empty
        // The flag name in the table carries its own comma, which must not end the list.
        if (!flags.empty() && flags.back() == ',') flags.pop_back();
        put(entry.flags, flags);
    }
    // Set after the raw line has been parsed, so the address is the one in the data record.
    // Without the point bit, hub is no part of the address and the point is 0.
    entry.address = ftn_addr(zone, net, node, (node_flags & kPointFlag) ? hub : 0);
    put(entry.address_text, entry.address.make_string());
}
