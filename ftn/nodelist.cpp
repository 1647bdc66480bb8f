/*
 * Looks up nodelist entries by sysop name or address in two kinds of index file. After open, a
 * search stores its key and calls find, which bisects with read_position and compare and then
 * fills `entry` through load_entry. read_position fetches just the key of a position; load_entry
 * does the rest, which for the Vireon index includes reading the raw nodelist line. Searching and
 * walking share pos_, and in the Vireon index by_name chooses the order in which positions count.
 */
#include "ftn/nodelist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/hooks.h"
#include "lib/str_util.h"

namespace {

// Copies text into a fixed field, cut to N - 1 characters and ended with a zero: a field of 20
// takes 19.
template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n) std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// The argument is unsigned so that characters from 0x80 up do not count as blanks; callers cast
// their chars for this.
bool IsBlankOrControl(unsigned char c) {
    return c <= ' ';
}

// Little-endian: the bytes 34 12 00 01 (hex) give 0x01001234. The top byte is widened first so
// that the shift does not reach the sign bit of an int.
std::uint32_t GetU32(const unsigned char* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
std::uint16_t GetU16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// Reads up to n bytes at the offset; the count read (0 on any failure).
std::size_t ReadAt(vfile& f, std::uint64_t offset, void* buf, std::size_t n) {
    if (!f.isopen() || f.lseek(static_cast<long long>(offset), SEEK_SET) < 0) return 0;
    const long got = f.read(buf, n);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

void ftn_nodelist_index_base::report_damage(const char* file) {
    damaged = 1;
    if (nodelist_damage_notice) nodelist_damage_notice(file);
}

// The fields stand in the order status, node number, name, location, sysop, phone, baud, flags.
// All targets are emptied first, so a line that ends early leaves the later ones empty.
void ftn_nodelist_entry::parse_line(std::string_view line) {
    status[0] = name[0] = location[0] = sysop[0] = phone[0] = baud[0] = flags[0] = 0;
    while (!line.empty() && IsBlankOrControl(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    std::string text(line);
    for (char& c : text)
        if (c == '_') c = ' ';
    std::string_view rest = text;
    // Takes the field up to the next comma; false when there was no comma.
    auto field = [&rest](std::string_view& out) {
        const std::size_t comma = rest.find(',');
        out = rest.substr(0, comma);
        if (comma == std::string_view::npos) {
            rest = {};
            return false;
        }
        rest.remove_prefix(comma + 1);
        return true;
    };
    std::string_view f;
    bool more = field(f);
    put(status, f);
    if (!more) return;
    more = field(f);  // the node number
    if (!more) return;
    more = field(f);
    put(name, f);
    if (!more) return;
    more = field(f);
    put(location, f);
    if (!more) return;
    more = field(f);
    put(sysop, f);
    if (!more) return;
    more = field(f);
    put(phone, f);
    if (!more) return;
    more = field(f);
    // Going through a number drops anything after the digits; a field without leading digits
    // becomes "0".
    std::snprintf(baud, sizeof baud, "%lu", std::strtoul(std::string(f).c_str(), nullptr, 10));
    if (!more) return;
    // The flags take the whole remainder with its commas, such as "CM,XA".
    put(flags, rest);
}

// Search keys must have the form of the stored names, last name first. The split is at the last
// blank or dot, so "J.Smith" becomes "Smith, J.". Underscores count as blanks, and a name without
// a split point keeps its order.
std::string ftn_vireon_nodelist_index::name_key(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '_') c = ' ';
    s = std::string(Trim(s));
    std::size_t split = std::string::npos;
    // A dot at the very end has nothing after it, so only a blank can split such a name: "John
    // Smith Jr." becomes "Jr., John Smith".
    if (!s.empty() && s.back() == '.')
        split = s.rfind(' ');
    else
        split = s.find_last_of(" .");
    if (split != std::string::npos && split > 0 && split + 1 < s.size()) {
        // A "." split keeps the "." with the first names.
        const std::size_t first_end = s[split] == '.' ? split + 1 : split;
        const std::string_view before = Trim(std::string_view(s).substr(0, first_end));
        const std::string_view after = Trim(std::string_view(s).substr(split + 1));
        s = std::string(after) + ", " + std::string(before);
    }
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    capitalize_name(buf.data());
    return buf.data();
}

// All three files must open, or close drops those that did and 0 is returned. Afterwards no entry
// is current (pos_ is 0), so next would go to position 1.
int ftn_vireon_nodelist_index::open() {
    if (is_open) close();
    const std::string vxa = join_path_name(path, "virenode.vxa");
    const std::string vxn = join_path_name(path, "virenode.vxn");
    const std::string vxl = join_path_name(path, "virenode.vxl");
    vfile list;
    if (vxa_.open(vxa, VO_RDONLY | VO_BINARY, VSH_DENYNO) < 0 ||
        vxn_.open(vxn, VO_RDONLY | VO_BINARY, VSH_DENYNO) < 0 ||
        !list.fopen(vxl, "rt", VSH_DENYNO)) {
        close();
        return 0;
    }
    char line[256];
    while (list.fgets(line, sizeof line)) {
        std::string_view l = Trim(line);
        if (l.empty()) continue;
        std::string file;
        // A path may be quoted so that it can contain blanks; the number follows the closing
        // quote. Without quotes the path ends at the first blank or tab.
        if (l.front() == '"' || l.front() == '\'') {
            const std::size_t end = l.find(l.front(), 1);
            file = std::string(l.substr(1, end == std::string_view::npos ? l.npos : end - 1));
            l = end == std::string_view::npos ? std::string_view{} : l.substr(end + 1);
        } else {
            const std::size_t end = l.find_first_of(" \t");
            file = std::string(l.substr(0, end));
            l = end == std::string_view::npos ? std::string_view{} : l.substr(end);
        }
        if (vhooks::rewrite_path_prefix) vhooks::rewrite_path_prefix(file, 0);
        const std::string number(Trim(l));
        // The place in files_ is the file index that records carry in their top byte, so the order
        // of the list must be kept.
        files_.push_back(
            {file, static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10))});
    }
    const long long len = vxa_.filelength();
    // The address index has two bytes for each entry, and its length sets the count for both
    // orders: 10 bytes mean 5 entries.
    count_ = len > 0 ? static_cast<std::uint32_t>(len / 2) : 0;
    pos_ = pushed_ = 0;
    is_open = 1;
    return 1;
}

void ftn_vireon_nodelist_index::close() {
    if (vxa_.isopen()) vxa_.close();
    if (vxn_.isopen()) vxn_.close();
    if (raw_.isopen()) raw_.close();
    files_.clear();
    // Without this reset, load_entry after a reopen could take the closed raw file for the one
    // already selected.
    raw_index_ = -1;
    raw_name_.clear();
    current_ = record{};
    pos_ = count_ = pushed_ = 0;
    is_open = 0;
}

// In name order, position p is simply record p - 1. In address order, the two bytes at (p - 1) * 2
// give the record number: if position 3 holds 7, the record is read at offset 7 * 48 = 336.
bool ftn_vireon_nodelist_index::read_position(std::uint32_t p) {
    if (!is_open || p < 1 || p > count_) return false;
    std::uint32_t r = p - 1;
    if (!by_name) {
        unsigned char b[2] = {};
        ReadAt(vxa_, std::uint64_t{p - 1} * 2, b, sizeof b);
        r = GetU16(b);
    }
    // A record beyond the name file reads as empty.
    unsigned char b[kRecordSize] = {};
    ReadAt(vxn_, std::uint64_t{r} * kRecordSize, b, sizeof b);
    current_.line = GetU32(b);
    current_.address = ftn_addr(GetU16(b + 4), GetU16(b + 6), GetU16(b + 8), GetU16(b + 10));
    const char* n = reinterpret_cast<const char*>(b + 12);
    // The name fills the last 36 of the 48 bytes; the limit of 35 holds even when no zero ends it.
    current_.name.assign(n, strnlen(n, kNameWidth - 1));
    pos_ = p;
    return true;
}

// For names the sign gives the order, ignoring case, and the size is the 1-based place of the
// first difference, so a larger size means a longer agreement. "Smith, John" against "Smith, Jane"
// gives 9. The end of a name counts as 0, so a shorter name sorts before its extensions.
int ftn_vireon_nodelist_index::compare() const {
    if (!by_name) return search_address_.compare(current_.address);
    const std::string& a = search_name_;
    const std::string& b = current_.name;
    for (std::size_t i = 0;; ++i) {
        const int ca = i < a.size() ? std::toupper(static_cast<unsigned char>(a[i])) : 0;
        const int cb = i < b.size() ? std::toupper(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb) return ca > cb ? static_cast<int>(i) + 1 : -(static_cast<int>(i) + 1);
        if (ca == 0) return 0;
    }
}

void ftn_vireon_nodelist_index::load_entry() {
    // A line value of 0x02000400 means file 2, offset 0x400. File index 255, or one past the list,
    // means there is no raw text.
    const int f = static_cast<int>(current_.line >> 24);
    const int wanted = f == 255 || f >= static_cast<int>(files_.size()) ? -1 : f;
    // The raw file stays open between entries, so walking within one nodelist does not reopen it.
    // raw_index_ is set even if the open fails, so it is not retried until another file has been
    // selected.
    if (wanted != raw_index_) {
        if (raw_.isopen()) raw_.close();
        raw_name_.clear();
        raw_index_ = wanted;
        if (wanted >= 0 && raw_.open(files_[static_cast<std::size_t>(wanted)].path,
                                     VO_RDONLY | VO_BINARY, VSH_DENYNO) >= 0) {
            const std::string& p = files_[static_cast<std::size_t>(wanted)].path;
            const std::size_t cut = p.find_last_of("/\\");
            raw_name_ = cut == std::string::npos ? p : p.substr(cut + 1);
        }
    }
    const std::string& n = current_.name;
    const std::size_t comma = n.find(',');
    std::string sysop = n;
    if (comma != std::string::npos) {
        std::string_view first = std::string_view(n).substr(comma + 1);
        while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
        sysop = std::string(first) + " " + n.substr(0, comma);
    }
    entry.status[0] = entry.name[0] = entry.location[0] = entry.phone[0] = entry.baud[0] =
        entry.flags[0] = 0;
    // The sysop from the key, turned back to "John Smith", stands in when no raw line can be read;
    // parse_line replaces it otherwise.
    put(entry.sysop, sysop);
    if (raw_.isopen()) {
        char line[256] = {};
        const std::size_t got = ReadAt(raw_, current_.line & 0xFFFFFF, line, 255);
        std::string_view l(line, strnlen(line, got));
        if (!l.empty() && l.front() != ';') {
            const std::size_t cr = l.find_first_of("\r\n");
            entry.parse_line(l.substr(0, cr));
        }
    }
    // The address comes from the index record, since parse_line leaves it alone.
    entry.address = current_.address;
    put(entry.address_text, current_.address.make_string());
}

// Callers check the range first, because the result of read_position is not looked at here. found
// is set on every move, so walking onto another entry with the same key keeps it at 1.
void ftn_positional_nodelist_index::go_to(std::uint32_t p) {
    read_position(p);
    load_entry();
    found = compare() == 0;
}

int ftn_positional_nodelist_index::find() {
    found = 0;
    if (!is_open || count_ == 0) return 0;
    // lo and hi are 0-based while positions start at 1, hence the + 1 in the reads. They are
    // signed because hi can become -1.
    long lo = 0, hi = static_cast<long>(count_);
    int prev = 0, last = 0;
    bool hit = false;
    while (hi > lo) {
        const long mid = (lo + hi) / 2;
        read_position(static_cast<std::uint32_t>(mid + 1));
        const int c = compare();
        prev = last;
        last = c;
        if (c == 0) {
            hit = true;
            break;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // The loop can end with index lo untested, so it gets one more probe. lo equals count_ when
    // the key is above every entry, and then there is nothing to read.
    if (!hit && lo < static_cast<long>(count_)) {
        read_position(static_cast<std::uint32_t>(lo + 1));
        const int c = compare();
        prev = last;
        last = c;
        hit = c == 0;
    }
    if (hit) {
        // The first of the entries with the key.
        while (first_of_equals() && pos_ > 1) {
            const std::uint32_t here = pos_;
            read_position(here - 1);
            if (compare() != 0) {
                // With equal keys at 4, 5 and 6 and a hit at 5, position 4 matches and 3 does not,
                // so 4 is read again. Only keys are read on the way; the entry is loaded once,
                // after the loop.
                read_position(here);
                break;
            }
        }
        load_entry();
        found = 1;
        return 1;
    }
    // The nearest entry: the neighbour that agrees more with the key.
    if (std::abs(last) < std::abs(prev)) {
        previous();
    } else if (next()) {
        // next has already moved, so the following entry is kept only if it agrees longer than the
        // last probe. With a last result of 3, a result of -5 stays there, while -3 goes back.
        if (std::abs(compare()) <= std::abs(last)) previous();
    } else {
        load_entry();
    }
    found = 0;
    return 0;
}

// Setting by_name also changes the order that next and previous walk in after the search.
int ftn_vireon_nodelist_index::find_name(std::string_view text) {
    by_name = 1;
    search_name_ = name_key(text);
    if (search_name_.size() > 79) search_name_.resize(79);
    return find();
}

int ftn_vireon_nodelist_index::find_address(const ftn_addr& address) {
    by_name = 0;
    search_address_ = address;
    return find();
}

int ftn_positional_nodelist_index::previous() {
    if (!is_open || pos_ <= 1) return 0;
    go_to(pos_ - 1);
    return 1;
}

int ftn_positional_nodelist_index::next() {
    if (!is_open || pos_ >= count_) return 0;
    go_to(pos_ + 1);
    return 1;
}

int ftn_positional_nodelist_index::first() {
    if (!is_open || count_ == 0) return 0;
    go_to(1);
    return 1;
}

int ftn_positional_nodelist_index::last() {
    if (!is_open || count_ == 0) return 0;
    go_to(count_);
    return 1;
}

// A pushed position is a plain number in the order of that moment, so push and pop belong under
// the same by_name. 0 means that nothing was pushed.
void ftn_positional_nodelist_index::pop_position() {
    if (is_open && pushed_ >= 1 && pushed_ <= count_) go_to(pushed_);
}

const char* ftn_vireon_nodelist_index::index_name() {
    return by_name ? "VIRENODE.VXN" : "VIRENODE.VXA";
}

// The pointer stays valid until load_entry switches to another raw file or the index is closed.
// The index name stands in while no raw file is open.
const char* ftn_vireon_nodelist_index::nodelist_name() {
    return raw_.isopen() ? raw_name_.c_str() : index_name();
}

// Unlike the Vireon key, this splits at blanks only and leaves underscores alone: "John Q Smith"
// becomes "Smith, John Q", but "J.Smith" stays as it is.
std::string ftn_fidouser_nodelist_index::name_key(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string s(text);
    const std::size_t split = s.rfind(' ');
    if (split != std::string::npos)
        s = s.substr(split + 1) + ", " + std::string(Trim(std::string_view(s).substr(0, split)));
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    capitalize_name(buf.data());
    return buf.data();
}

int ftn_fidouser_nodelist_index::open() {
    if (is_open) close();
    if (file_.open(path, VO_RDONLY | VO_BINARY, VSH_DENYNO) < 0) return 0;
    const long long len = file_.filelength();
    // An incomplete last line is not counted: 150 bytes give 2 lines of 62.
    count_ = len > 0 ? static_cast<std::uint32_t>(len / kLineSize) : 0;
    const std::size_t cut = path.find_last_of("/\\");
    name_ = cut == std::string::npos ? path : path.substr(cut + 1);
    // is_open and count_ must be set before go_to, because read_position refuses to work without
    // them.
    is_open = 1;
    pos_ = pushed_ = 0;
    if (count_) go_to(1);
    return 1;
}

void ftn_fidouser_nodelist_index::close() {
    if (file_.isopen()) file_.close();
    line_.clear();
    pos_ = count_ = pushed_ = 0;
    is_open = 0;
}

int ftn_fidouser_nodelist_index::find_name(std::string_view text) {
    by_name = 1;
    search_name_ = name_key(text);
    if (search_name_.size() > 79) search_name_.resize(79);
    return find();
}

const char* ftn_fidouser_nodelist_index::index_name() {
    return name_.c_str();
}

// A short read fails and leaves the current line and position as they were. The last two of the 62
// bytes, the line end, are dropped along with the padding.
bool ftn_fidouser_nodelist_index::read_position(std::uint32_t p) {
    if (!is_open || p < 1 || p > count_) return false;
    char b[kLineSize];
    if (ReadAt(file_, std::uint64_t{p - 1} * kLineSize, b, sizeof b) < sizeof b) return false;
    line_.assign(b, kLineSize - 2);
    while (!line_.empty() && IsBlankOrControl(static_cast<unsigned char>(line_.back())))
        line_.pop_back();
    pos_ = p;
    return true;
}

// Uses the same signed measure as the Vireon name order, which find needs to pick the nearest
// entry. A line without a blank has an empty name.
int ftn_fidouser_nodelist_index::compare() const {
    // The name part of the line: everything before the address.
    const std::size_t split = line_.rfind(' ');
    const std::string_view name =
        Trim(std::string_view(line_).substr(0, split == std::string::npos ? 0 : split));
    const std::string& a = search_name_;
    for (std::size_t i = 0;; ++i) {
        const int ca = i < a.size() ? std::toupper(static_cast<unsigned char>(a[i])) : 0;
        const int cb = i < name.size() ? std::toupper(static_cast<unsigned char>(name[i])) : 0;
        if (ca != cb) return ca > cb ? static_cast<int>(i) + 1 : -(static_cast<int>(i) + 1);
        if (ca == 0) return 0;
    }
}

void ftn_fidouser_nodelist_index::load_entry() {
    const std::size_t split = line_.rfind(' ');
    if (split == std::string::npos) return;
    // The list holds just a name and an address, so the other fields are emptied to keep nothing
    // from an earlier entry.
    entry.status[0] = entry.name[0] = entry.location[0] = entry.phone[0] = entry.baud[0] =
        entry.flags[0] = 0;
    entry.address.reset_parse(std::string_view(line_).substr(split + 1));
    put(entry.address_text, entry.address.make_string());
    const std::string_view n = Trim(std::string_view(line_).substr(0, split));
    const std::size_t comma = n.find(',');
    std::string sysop(n);
    if (comma != std::string_view::npos)
        sysop = std::string(Trim(n.substr(comma + 1))) + " " + std::string(n.substr(0, comma));
    put(entry.sysop, sysop);
}
