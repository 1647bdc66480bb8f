/*
 * Looks up node addresses and sysop names in two B-trees of fixed-size pages and fills the shared
 * `entry` from the record behind the current key. open() must succeed first; find_name() and
 * find_address() then choose the tree through by_name, store the search key and call find(), which
 * walks down from the root. The place reached, cur_, keeps a copy of the page and the path to it,
 * so next() and previous() move in key order without a new search. A miss normally leaves a
 * neighbouring key current, which first() and last() use with extreme search keys. Steps are tried
 * on a copy, so a failed one leaves cur_ as it was.
 */
#include "ftn/nodelist_frontdoor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/bytes.h"

namespace {

// Cuts the text to N - 1 bytes so that the terminating zero fits: a field of 8 takes 7 characters.
// With no text the copy is skipped, since an empty view may have a null data pointer.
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
    // The top byte is widened to unsigned before the shift; as a plain int, a value from 0x80 up
    // would be shifted into the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
// High byte first, unlike the other numbers here: the addresses inside the keys are stored this
// way, so 0x01 0x02 is 258.
std::uint16_t GetU16Big(const std::uint8_t* b) {
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

// Returns the bytes actually read, with 0 for a closed file, a failed seek and a read error alike.
// Callers compare the result with the size they need, and may pass an optional file that never
// opened.
std::size_t ReadAt(vfile& f, std::uint64_t offset, void* buf, std::size_t n) {
    if (!f.isopen() || f.lseek(static_cast<long long>(offset), SEEK_SET) < 0) return 0;
    const long got = f.read(buf, n);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

const char* StatusText(unsigned type) {
    // Indexed by the type byte of a key or database record; 0, 8 and anything above 9 give an
    // empty status.
    static const char* const names[] = {"",    "Zone", "Region", "Host", "Hub",
                                        "Pvt", "Hold", "Down",   "",     "Point"};
    return type < std::size(names) ? names[type] : "";
}

const char* BaudText(unsigned code) {
    switch (code) {
        case 2:
            return "300";
        case 4:
            return "1200";
        case 5:
            return "2400";
        case 6:
            return "4800";
        case 7:
            return "9600";
        case 10:
            return "7200";
        case 11:
            return "12000";
        case 12:
            return "14400";
        case 13:
            return "16800";
        case 14:
            return "19200";
        case 15:
            return "38400";
        case 16:
            return "57600";
        case 17:
            return "64000";
        case 18:
            return "76800";
        case 19:
            return "115200";
        default:
            return "";
    }
}

// The names come out in table order, not bit order: 0x800006 gives "CM,MO,LO". Bits without a
// table row are ignored.
std::string FlagsText(std::uint32_t bits) {
    static const struct {
        std::uint32_t bit;
        const char* name;
    } flags[] = {
        {0x2, "CM"},         {0x4, "MO"},          {0x800000, "LO"},     {0x4000, "V32"},
        {0x200000, "V32B"},  {0x8000, "V33"},      {0x10000, "V34"},     {0x20000, "V42"},
        {0x100000, "V42B"},  {0x1000, "MNP"},      {0x10, "H96"},        {0x8, "HST"},
        {0x2000, "H14"},     {0x400000, "H16"},    {0x40, "MAX"},        {0x20, "PEP"},
        {0x1000000, "ZYX"},  {0x80000, "XA"},      {0x100, "XB"},        {0x40000, "XC"},
        {0x400, "XP"},       {0x200, "XR"},        {0x800, "XW"},        {0x80, "XX"},
        {0x10000000, "FAX"}, {0x2000000, "V110L"}, {0x4000000, "V110H"}, {0x8000000, "X75"},
    };
    std::string out;
    for (const auto& f : flags) {
        if (!(bits & f.bit)) continue;
        if (!out.empty()) out += ',';
        out += f.name;
    }
    return out;
}

// The high bits of a key's data word tell which file holds the record. For a text list the
// remaining bits are the offset of the line: 0x10000200 is offset 0x200 in the private node list.
constexpr std::uint32_t kInDatabase = 0x01000000;
constexpr std::uint32_t kInPrivateNodes = 0x10000000;
constexpr std::uint32_t kInPrivatePoints = 0x20000000;
constexpr std::uint32_t kOffsetMask = 0xCFFFFFFF;

}  // namespace

// Turns the last word to the front, upper-cases the text and brings it to exactly kNameWidth
// characters, which compare() relies on when it indexes all 15. Longer names are cut, so
// "Alexander Bartholomew" becomes "BARTHOLOMEW ALE" and matches every name with the same first 15
// characters. A single word is only upper-cased and padded.
std::string ftn_frontdoor_nodelist_index::name_key(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    std::string s(text);
    const std::size_t split = s.rfind(' ');
    if (split != std::string::npos) {
        std::string_view before = std::string_view(s).substr(0, split);
        while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
        s = s.substr(split + 1) + " " + std::string(before);
    }
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    s.resize(kNameWidth, ' ');
    return s;
}

// Only the two index files are required. The raw list and the private lists may be absent;
// load_entry() then reads nothing from them and the entry keeps just its address and status.
int ftn_frontdoor_nodelist_index::open() {
    if (is_open) close();
    // The presence of this file selects the IM names of the private lists over the FD names, both
    // here and in nodelist_name().
    intermail_ = file_exists(join_path_name(path, "IMNODE.CTL"));
    if (nodelist_.open(join_path_name(path, "NODELIST.FDX"), VO_RDONLY | VO_BINARY, VSH_DENYNO) <
        0) {
        close();
        return 0;
    }
    // Zeroed beforehand, so a header too short to reach the extension leaves it empty and no raw
    // list is opened.
    std::uint8_t header[kHeaderSize] = {};
    ReadAt(nodelist_, 0, header, sizeof header);
    extension_.clear();
    // Bytes 257 to 259 hold the extension of the raw nodelist, ended early by a blank or an
    // unprintable byte: '1', '2', '3' leads to "NODELIST.123".
    for (std::size_t i = 257; i < 260 && header[i] > ' ' && header[i] < 0x7F; ++i)
        extension_ += static_cast<char>(header[i]);
    raw_name_ = "NODELIST." + extension_;
    if (!extension_.empty())
        raw_.open(join_path_name(path, raw_name_), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    if (userlist_.open(join_path_name(path, "USERLIST.FDX"), VO_RDONLY | VO_BINARY, VSH_DENYNO) <
        0) {
        close();
        return 0;
    }
    private_nodes_.open(join_path_name(path, intermail_ ? "IMNET.PVT" : "FDNET.PVT"),
                        VO_RDONLY | VO_BINARY, VSH_DENYNO);
    private_points_.open(join_path_name(path, intermail_ ? "IMPOINT.PVT" : "FDPOINT.PVT"),
                         VO_RDONLY | VO_BINARY, VSH_DENYNO);
    clear_position();
    is_open = 1;
    return 1;
}

// Also called by open() after a partial failure, hence the test on each file. The pushed position
// is dropped too, as its page belongs to the files being closed.
void ftn_frontdoor_nodelist_index::close() {
    for (vfile* f : {&nodelist_, &userlist_, &raw_, &private_nodes_, &private_points_})
        if (f->isopen()) f->close();
    clear_position();
    is_open = 0;
}

void ftn_frontdoor_nodelist_index::clear_position() {
    cur_ = position{};
    pushed_ = position{};
}

// page_count_ must already be set by find() for the tree in use. Only bytes and page are written;
// the key and path are left to the caller. After a failure bytes may already be overwritten, so
// the position must not be used further.
bool ftn_frontdoor_nodelist_index::read_page(std::uint32_t page, position& pos) {
    const char* file = index_name();
    // Page 0 holds the header; a child 0 means "none" and never reaches here.
    if (page == 0 || page >= page_count_) {
        report_damage(file);
        return false;
    }
    pos.bytes.assign(page_size(), 0);
    // Pages lie back to back from the start of the file, so address page 3 begins at 3 * 741 =
    // 2223. A page cut off by the end of the file counts as damage.
    if (ReadAt(index_file(), std::uint64_t{page} * page_size(), pos.bytes.data(), page_size()) <
        page_size()) {
        report_damage(file);
        return false;
    }
    // The first byte is the key count. The lower bound guarantees that key 1 exists in a page that
    // was read; the upper bound keeps key() inside the buffer, as 5 + 32 * 23 = 741 and 5 + 32 *
    // 33 = 1061 fill the two page sizes exactly.
    const int n = pos.bytes[0];
    if (n < 1 || n > kMaxKeys) {
        report_damage(file);
        return false;
    }
    pos.page = page;
    return true;
}

// Child 0 holds the keys before key 1, child k those between key k and key k + 1. The first number
// follows the count byte, the others sit inside their key after its data word; 0 means there is no
// child.
std::uint32_t ftn_frontdoor_nodelist_index::child(const position& pos, int k) const {
    if (k <= 0) return GetU16(pos.bytes.data() + 1);
    return GetU16(key(pos, k) + 4);
}

// Keys count from 1 and k is not checked. In an address page key 2 starts at 5 + 23 = 28.
const std::uint8_t* ftn_frontdoor_nodelist_index::key(const position& pos, int k) const {
    return pos.bytes.data() + kPageHead + static_cast<std::size_t>(k - 1) * key_size();
}

ftn_addr ftn_frontdoor_nodelist_index::key_address(const position& pos, int k) const {
    // In a name key the 15 name characters come first, which moves the address from byte 9 to byte
    // 24.
    const std::uint8_t* a = key(pos, k) + (by_name ? 24 : 9);
    return ftn_addr(GetU16Big(a), GetU16Big(a + 2), GetU16Big(a + 4), GetU16Big(a + 6));
}

// Positive when the search key sorts after key k, negative when before. For names the size is the
// position of the first difference counted from 1: "SMITH" against "SMYTH" gives -3. find() uses
// that size to judge which neighbour is closer. Bytes compare unsigned, so the 0xFF filling of
// last() sorts behind ordinary letters.
int ftn_frontdoor_nodelist_index::compare(const position& pos, int k) const {
    if (!by_name) return search_address_.compare(key_address(pos, k));
    const std::uint8_t* name = key(pos, k) + 9;
    for (std::size_t i = 0; i < kNameWidth; ++i) {
        const auto s = static_cast<std::uint8_t>(search_name_[i]);
        if (s != name[i]) return s > name[i] ? static_cast<int>(i) + 1 : -(static_cast<int>(i) + 1);
    }
    return 0;
}

// Goes down from the current key into `page` and on through first (or last)
// children to a leaf, standing on its first (or last) key.
bool ftn_frontdoor_nodelist_index::descend(position& pos, std::uint32_t page, bool to_last) {
    for (;;) {
        // A page that is already on the path would make the walk circle for ever, so it is
        // reported as damage, as is a tree that goes too deep.
        if (pos.path.size() >= kMaxDepth || page == pos.page ||
            std::any_of(pos.path.begin(), pos.path.end(),
                        [page](const level& l) { return l.page == page; })) {
            report_damage(index_name());
            return false;
        }
        // pos.key must name the key behind the subtree being entered, because the climb in
        // step_forward() and step_back() starts from it.
        pos.path.push_back({pos.page, pos.key});
        if (!read_page(page, pos)) return false;
        const int n = key_count(pos);
        const std::uint32_t c = child(pos, to_last ? n : 0);
        pos.key = to_last ? n : 1;
        if (c == 0) return true;
        pos.key = to_last ? n + 1 : 1;  // the place of the next descent
        page = c;
    }
}

// Moves to the next key in order: the smallest key of the subtree behind the current key, else the
// next key of the page, else the first key met while climbing. On false pos may be left on an
// ancestor page, so callers pass a copy.
bool ftn_frontdoor_nodelist_index::step_forward(position& pos) {
    const int n = key_count(pos);
    if (const std::uint32_t c = child(pos, pos.key)) {
        ++pos.key;  // after the subtree, the key behind it
        return descend(pos, c, false);
    }
    if (pos.key < n) {
        ++pos.key;
        return true;
    }
    // Only one page is held at a time, so each ancestor is read again. A stored place of count + 1
    // means the last child was left and there is nothing behind it here: in a page of 4 keys that
    // is 5, and the climb goes on.
    while (!pos.path.empty()) {
        const level l = pos.path.back();
        pos.path.pop_back();
        if (!read_page(l.page, pos)) return false;
        if (l.key <= key_count(pos)) {
            pos.key = l.key;
            return true;
        }
    }
    return false;
}

bool ftn_frontdoor_nodelist_index::step_back(position& pos) {
    if (const std::uint32_t c = child(pos, pos.key - 1)) return descend(pos, c, true);
    if (pos.key > 1) {
        --pos.key;
        return true;
    }
    while (!pos.path.empty()) {
        const level l = pos.path.back();
        pos.path.pop_back();
        if (!read_page(l.page, pos)) return false;
        // The key before the subtree is l.key - 1; a stored place of 1 means the first child was
        // left, with no key before it on this page.
        if (l.key >= 2 && l.key - 1 <= key_count(pos)) {
            pos.key = l.key - 1;
            return true;
        }
    }
    return false;
}

// Because found is compared anew for the key stepped to, a caller can run through equal names with
// next() for as long as found stays set.
void ftn_frontdoor_nodelist_index::take(position& pos) {
    cur_ = std::move(pos);
    load_entry();
    found = compare(cur_, cur_.key) == 0;
}

// Returns 1 on the first of the keys equal to the search key. A miss returns 0 but may still have
// loaded a neighbour; whether a key is current shows in cur_.bytes, which stays empty for an empty
// or damaged index.
int ftn_frontdoor_nodelist_index::find() {
    found = 0;
    damaged = 0;
    cur_ = position{};
    if (!is_open) return 0;
    std::uint8_t header[kHeaderSize] = {};
    if (ReadAt(index_file(), 0, header, sizeof header) < sizeof header) {
        report_damage(index_name());
        return 0;
    }
    const long long len = index_file().filelength();
    // Depends on by_name through page_size(), so it is worked out for each search. Page numbers
    // from this count up are refused by read_page().
    page_count_ = len > 0 ? static_cast<std::uint32_t>(std::min<long long>(
                                len / static_cast<long long>(page_size()), 0xFFFFFFFF))
                          : 0;
    std::uint32_t page = GetU16(header + 8);
    if (page == 0) return 0;  // an empty index

    position pos;
    // The two latest comparisons in the order made, carried from page to page, so that on a miss
    // the keys on both sides can be weighed.
    int prev = 0, last = 0;
    bool hit = false;
    for (;;) {
        if (pos.path.size() > kMaxDepth ||
            std::any_of(pos.path.begin(), pos.path.end(),
                        [page](const level& l) { return l.page == page; })) {
            report_damage(index_name());
            return 0;
        }
        if (!read_page(page, pos)) return 0;
        const int n = key_count(pos);
        // Stays at the child before key 1 until a smaller key is passed. With keys 10, 20, 30 and
        // a search for 25, key 20 sets child 2, key 30 stops the loop, and the path records place
        // 3.
        std::uint32_t down = child(pos, 0);
        int k = 1;
        for (; k <= n; ++k) {
            const int c = compare(pos, k);
            prev = last;
            last = c;
            if (c > 0) {
                down = child(pos, k);
                continue;
            }
            hit = c == 0;
            break;
        }
        // Past the last key k is n + 1, which is no key, so the position is held to n. The path
        // below still stores the unclamped k, as the climb needs it.
        pos.key = std::min(k, n);
        if (hit || down == 0) break;
        pos.path.push_back({page, k});
        page = down;
    }
    if (hit) {
        // The first of the keys equal to the search key; never more steps
        // than the index can hold keys.
        std::uint64_t room = std::uint64_t{page_count_} * kMaxKeys;
        // Equal keys may also lie before the hit, even in other pages. pos takes over a step only
        // after its key compared equal, so the step that ends the loop is discarded.
        for (position back = pos; room-- && step_back(back) && compare(back, back.key) == 0;)
            pos = back;
        if (damaged) {
            cur_ = position{};
            return 0;
        }
        cur_ = std::move(pos);
        load_entry();
        found = 1;
        return 1;
    }
    // The search fell between a smaller and a greater key, and the smaller one is taken if it
    // agrees for longer. "SMITH" between "SMALL" (+3) and "SNOW" (-2) steps back to "SMALL"; on a
    // tie the greater key stays.
    if (last < 0 && prev > 0 && std::abs(last) < prev) {
        position back = pos;
        if (step_back(back)) pos = std::move(back);
    }
    if (damaged) return 0;
    cur_ = std::move(pos);
    load_entry();
    found = 0;
    return 0;
}

int ftn_frontdoor_nodelist_index::find_name(std::string_view text) {
    // by_name also decides file, page size and key size, so the old cur_ cannot be read once it
    // changes; find() discards it straight away.
    by_name = 1;
    search_name_ = name_key(text);
    return find();
}

int ftn_frontdoor_nodelist_index::find_address(const ftn_addr& address) {
    by_name = 0;
    search_address_ = address;
    return find();
}

int ftn_frontdoor_nodelist_index::previous() {
    if (!is_open || cur_.bytes.empty()) return 0;
    position pos = cur_;
    if (!step_back(pos)) return 0;
    take(pos);
    return 1;
}

int ftn_frontdoor_nodelist_index::next() {
    if (!is_open || cur_.bytes.empty()) return 0;
    position pos = cur_;
    if (!step_forward(pos)) return 0;
    take(pos);
    return 1;
}

// The lowest search key makes find() stop at the front of the tree. Its result is ignored because
// a miss is normal here. The search key is replaced, so later values of found refer to this one.
int ftn_frontdoor_nodelist_index::first() {
    if (by_name)
        search_name_.assign(kNameWidth, ' ');
    else
        search_address_ = ftn_addr(0, 0, 0, 0);
    find();
    return cur_.bytes.empty() ? 0 : 1;
}

// A name of 0xFF bytes sorts behind ordinary keys, so the walk takes the last child on each level
// and find() holds the position to the last key of the leaf.
int ftn_frontdoor_nodelist_index::last() {
    if (by_name)
        search_name_.assign(kNameWidth, '\xFF');
    else
        search_address_ = ftn_addr(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    find();
    return cur_.bytes.empty() ? 0 : 1;
}

void ftn_frontdoor_nodelist_index::pop_position() {
    if (!is_open || pushed_.bytes.empty()) return;
    // Works from a copy, so the pushed position can be restored more than once. The page is read
    // again and the key checked against its present count. by_name is not stored with it, so the
    // same tree must be selected as at the push.
    position pos = pushed_;
    if (!read_page(pos.page, pos) || pos.key > key_count(pos)) return;
    take(pos);
}

const char* ftn_frontdoor_nodelist_index::index_name() {
    return by_name ? "USERLIST.FDX" : "NODELIST.FDX";
}

const char* ftn_frontdoor_nodelist_index::nodelist_name() {
    if (cur_.bytes.empty()) return nullptr;
    // The bits are tested in the same order as in load_entry(), so the name given is that of the
    // file the entry was read from.
    const std::uint32_t data = GetU32(key(cur_, cur_.key));
    if (data & kInDatabase) return "FDNODE.FDA";
    if (data & kInPrivateNodes) return intermail_ ? "IMNET.PVT" : "FDNET.PVT";
    if (data & kInPrivatePoints) return intermail_ ? "IMPOINT.PVT" : "FDPOINT.PVT";
    return raw_name_.c_str();
}

// Address and status come from the key itself; the remaining fields need the record it points to
// and stay empty if that cannot be read.
void ftn_frontdoor_nodelist_index::load_entry() {
    if (cur_.bytes.empty()) return;
    const std::uint8_t* k = key(cur_, cur_.key);
    const std::uint32_t data = GetU32(k);
    const unsigned type = k[by_name ? 32 : 21];
    entry.address = key_address(cur_, cur_.key);
    // Nothing of the entry before may stay with this key.
    entry.sysop[0] = entry.name[0] = entry.location[0] = entry.phone[0] = entry.baud[0] =
        entry.flags[0] = 0;
    put(entry.status, StatusText(type));
    if (data & kInDatabase) {
        vfile fda;
        if (fda.open(join_path_name(path, "FDNODE.FDA"), VO_RDONLY | VO_BINARY, VSH_DENYNO) >= 0) {
            std::uint8_t rec[kFdaRecordSize];
            // The database has no offset in the key, so its records are scanned from the start
            // until one with state 0 has the key's address. A short read ends the scan.
            for (std::uint64_t at = 0; ReadAt(fda, at, rec, sizeof rec) == sizeof rec;
                 at += sizeof rec) {
                vbytes::ByteReader r(rec, sizeof rec);
                const std::uint32_t state = r.u32();
                const unsigned rec_type = r.u8();
                // The record stores node, net, zone and point in this order. The declarators are
                // evaluated from left to right, so rearranging them would mix up the numbers.
                const std::uint16_t node = r.u16(), net = r.u16(), zone = r.u16(), point = r.u16();
                if (state != 0 || ftn_addr(zone, net, node, point) != entry.address) continue;
                r.seek(19);
                const std::uint32_t caps = r.u32();
                const unsigned baud = r.u8();
                const std::string name = r.pascal_text(30);
                const std::string phone = r.pascal_text(40);
                const std::string location = r.pascal_text(40);
                const std::string sysop = r.pascal_text(36);
                put(entry.name, name);
                put(entry.phone, phone);
                put(entry.location, location);
                put(entry.sysop, sysop);
                put(entry.baud, BaudText(baud));
                put(entry.status, StatusText(rec_type));
                put(entry.flags, FlagsText(caps));
                break;
            }
        }
    } else {
        vfile& f = data & kInPrivateNodes    ? private_nodes_
                   : data & kInPrivatePoints ? private_points_
                                             : raw_;
        // One byte more than is read, so the text stays terminated; a longer line is cut at 255
        // characters.
        char line[256] = {};
        const std::size_t got = ReadAt(f, data & kOffsetMask, line, 255);
        std::string_view l(line, strnlen(line, got));
        if (!l.empty() && l.front() != ';') {
            // The line from its third field on: the keyword and node number
            // lie before the offset.
            const std::string status = entry.status;
            // The two commas stand in for the missing fields so that parse_line() counts the rest
            // correctly. The keyword is thus empty, which is why the status from the key is saved
            // before and put back after.
            entry.parse_line(",," + std::string(l.substr(0, l.find_first_of("\r\n"))));
            put(entry.status, status);
        }
    }
    put(entry.address_text, entry.address.make_string());
}
