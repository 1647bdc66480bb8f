/*
 * Keeps a table of groups, each with echo-id masks and values of numbered kinds, and answers which
 * values apply to one echo id. Filling runs in order: add_group() opens a group, add_mask() and
 * add_item() extend the last one, then prepare() sorts the entries and indexes them. After that
 * select_by_area() sets current_, and get_item() and get_string_item() read from that group
 * through locate_value(). The value bytes go to the group data file, while entries_ holds only
 * their offsets and sizes. save() and load() carry the tables but neither the value bytes nor the
 * current group.
 */
#include "ftn/area_groups.h"

#include <algorithm>
#include <cstdlib>

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares only the first run.size() characters, and text must hold at least that many; the search
// loop in group_mask_match() checks this before each call.
bool same_run(std::string_view text, std::string_view run) {
    for (std::size_t i = 0; i < run.size(); ++i)
        if (lower(text[i]) != lower(run[i])) return false;
    return true;
}

}  // namespace

// Walks text and pattern together with one index each. Since a "*" settles on the first place its
// run fits, "*ab" matches "xxab" but not "abab": the run is found at 0, the pattern is then used
// up and "ab" is left over.
bool group_mask_match(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0;
    while (t < text.size()) {
        if (p == pattern.size()) return false;
        const char pc = pattern[p];
        if (pc == '*') {
            // A "*" at the end of the pattern takes whatever text is left, so nothing more needs
            // comparing.
            if (p + 1 == pattern.size()) return true;
            // The run is the literal text up to the next wildcard, at most 259 characters; what
            // follows a longer run is compared character by character right behind it. After "**"
            // or "*?" the run is empty, is found at once at t, and the next wildcard goes on from
            // there.
            std::size_t end = p + 1;
            while (end < pattern.size() && pattern[end] != '*' && pattern[end] != '?' &&
                   end - (p + 1) < 259)
                ++end;
            const std::string_view run = pattern.substr(p + 1, end - (p + 1));
            std::size_t at = t;
            while (at + run.size() <= text.size() && !same_run(text.substr(at), run)) ++at;
            // The search stops either on a hit or when the run no longer fits in the rest of the
            // text; the second case is a mismatch.
            if (at + run.size() > text.size()) return false;
            t = at + run.size();
            p = end;
            continue;
        }
        if (pc != '?' && lower(pc) != lower(text[t])) return false;
        ++t;
        ++p;
    }
    // With the text used up, the pattern must be used up too or have a single "*" left. An empty
    // text thus matches "" and "*" but not "?".
    return p == pattern.size() || (p + 1 == pattern.size() && pattern[p] == '*');
}

bool memory_group_data::write(std::span<const std::uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
}

bool memory_group_data::read_at(std::uint32_t offset, std::span<std::uint8_t> out) {
    // The offset is tested first so that the subtraction cannot wrap below zero. A range that
    // passes the end is refused whole, with nothing copied.
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.begin() + offset, out.size(), out.begin());
    return true;
}

// A width of at least 1 keeps name_width_ - 1 in add_name() from going negative before it is cast
// to an unsigned size.
vgroups::vgroups(int kinds, int name_width)
    : kinds_(kinds < 0 ? 0 : kinds), name_width_(name_width < 1 ? 1 : name_width) {}

void vgroups::clear() {
    names_.clear();
    masks_.clear();
    groups_.clear();
    cells_.clear();
    entries_.clear();
    current_ = -1;
}

int vgroups::add_name(std::string_view text) {
    names_.emplace_back(text.substr(0, static_cast<std::size_t>(name_width_ - 1)));
    return static_cast<int>(names_.size()) - 1;
}

// The name is stored twice, once for the group and once as its first mask. On an empty table with
// kinds_ = 3, the first call fills names_[0] and names_[1], sets groups_[0] = 0 and masks_[0] =
// {1, 0}, and adds three cells.
int vgroups::add_group(std::string_view name) {
    groups_.push_back(add_name(name));
    // Cells lie group after group, so growing the vector appends the new group's row and leaves
    // the earlier rows in place. It must come after the push to groups_, whose size it uses.
    cells_.resize(groups_.size() * static_cast<std::size_t>(kinds_));
    add_mask(name);
    return static_cast<int>(groups_.size()) - 1;
}

bool vgroups::add_mask(std::string_view text) {
    if (groups_.empty()) return false;
    masks_.push_back({add_name(text), static_cast<std::int32_t>(groups_.size()) - 1});
    return true;
}

// With kinds_ = 3, group 2 and kind 1 give cell 2 * 3 + 1 = 7. The pointer lasts only until cells_
// is resized by add_group(), clear() or load().
vgroups::cell* vgroups::cell_of(int group, int kind) {
    if (group < 0 || group >= group_count() || kind < 0 || kind >= kinds_) return nullptr;
    return &cells_[static_cast<std::size_t>(group) * kinds_ + kind];
}

bool vgroups::add_item(int kind, std::span<const std::uint8_t> bytes) {
    cell* c = cell_of(group_count() - 1, kind);
    // Offsets and sizes are stored as signed 32-bit numbers, so the total is held to 0x7FFFFFFF.
    // data_size_ never passes that limit, which keeps the subtraction from wrapping.
    if (!c || !data_file_ || bytes.size() > 0x7FFFFFFFu - data_size_) return false;
    if (!data_file_->write(bytes)) return false;
    // The value's offset is the number of bytes written before it through this table, so the data
    // file must start empty and take no other writes. Entry and count change only after the write
    // succeeded.
    entries_.push_back({group_count() - 1, kind, static_cast<std::int32_t>(data_size_),
                        static_cast<std::int32_t>(bytes.size())});
    data_size_ += static_cast<std::uint32_t>(bytes.size());
    ++c->count;
    return true;
}

bool vgroups::add_string_item(int kind, std::string_view text) {
    // "abc" becomes 8 bytes: the length 3 in four bytes, the three letters and a zero.
    vbytes::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(text.size())).bytes(text.data(), text.size()).u8(0);
    return add_item(kind, w.data());
}

// Sorting puts the values of one group and kind side by side, in the order they were written, so
// that value n sits at first + n.
void vgroups::prepare() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const group_entry& a, const group_entry& b) {
                         if (a.group != b.group) return a.group < b.group;
                         if (a.kind != b.kind) return a.kind < b.kind;
                         return a.offset < b.offset;
                     });
    for (auto& c : cells_) c.first = -1;
    // Walking backwards lets the lowest index of each cell be written last, which leaves first at
    // the start of its stretch.
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (cell* c = cell_of(entries_[i].group, entries_[i].kind))
            c->first = static_cast<std::int32_t>(i);
}

// The first hit wins, so a narrow mask has to be added before a wide one that also covers it. The
// pointer refers to a string in names_ and can dangle once names are added or the table is
// cleared.
const char* vgroups::select_by_area(std::string_view echo_id) {
    for (const auto& m : masks_) {
        const std::string& text = names_[static_cast<std::size_t>(m.name)];
        if (group_mask_match(echo_id, text)) {
            current_ = m.group;
            return text.c_str();
        }
    }
    current_ = -1;
    return nullptr;
}

const group_entry* vgroups::locate_value(int kind, int n, int& count) {
    // The count tells the cases apart: -1 without a current group, 0 for no values or an n out of
    // range, otherwise the number of values. It can be positive with a null result, as when
    // prepare() has not yet set first.
    count = -1;
    if (current_ < 0) return nullptr;
    cell* c = cell_of(current_, kind);
    count = c ? c->count : 0;
    if (count <= 0 || c->first < 0) return nullptr;
    if (n == -1) n = std::rand() % count;
    if (n < 0 || n >= count) {
        count = 0;
        return nullptr;
    }
    const std::size_t index = static_cast<std::size_t>(c->first) + static_cast<std::size_t>(n);
    // Confirms that the entry really belongs to the wanted group and kind, so an index that does
    // not fit the cell yields null and not another group's value.
    if (index >= entries_.size() || entries_[index].group != current_ ||
        entries_[index].kind != kind)
        return nullptr;
    return &entries_[index];
}

int vgroups::get_item(int kind, std::span<std::uint8_t> buffer, int n) {
    int count = 0;
    const group_entry* e = locate_value(kind, n, count);
    if (e && !buffer.empty() && e->size > 0 && data_file_) {
        // A value longer than the buffer is cut, while the return value stays the number of
        // values, not of bytes.
        const std::size_t len = std::min(buffer.size(), static_cast<std::size_t>(e->size));
        data_file_->read_at(static_cast<std::uint32_t>(e->offset), buffer.first(len));
    }
    return count;
}

int vgroups::get_string_item(int kind, std::string& out, int n) {
    int count = 0;
    const group_entry* e = locate_value(kind, n, count);
    // The shortest stored string is 5 bytes, four of length and the closing zero. On every early
    // return out keeps its old content.
    if (!e || !data_file_ || e->size < 5) return count;
    std::uint8_t head[4];
    if (!data_file_->read_at(static_cast<std::uint32_t>(e->offset), head)) return count;
    vbytes::ByteReader r(head, 4);
    const std::uint32_t len = r.u32();
    // The stored length must fit in the entry once those 5 bytes are taken off, which also bounds
    // the allocation below.
    if (len > static_cast<std::uint32_t>(e->size) - 5) return count;
    std::string text(len, '\0');
    if (data_file_->read_at(static_cast<std::uint32_t>(e->offset) + 4,
                            std::span(reinterpret_cast<std::uint8_t*>(text.data()), len)))
        out = std::move(text);
    return count;
}

// The four counts go first because load() sizes everything from them. prepare() has to run
// beforehand: a cell with values but first still -1 is refused by load().
void vgroups::save(vbytes::ByteWriter& out) const {
    out.i32(static_cast<std::int32_t>(names_.size()))
        .i32(static_cast<std::int32_t>(masks_.size()))
        .i32(static_cast<std::int32_t>(groups_.size()))
        .i32(static_cast<std::int32_t>(entries_.size()));
    for (const auto& n : names_) out.text(n, static_cast<std::size_t>(name_width_));
    for (const auto& m : masks_) out.i32(m.name).i32(m.group);
    for (auto g : groups_) out.i32(g);
    for (const auto& c : cells_) out.i32(c.count).i32(c.first);
    for (const auto& e : entries_) out.i32(e.group).i32(e.kind).i32(e.offset).i32(e.size);
}

bool vgroups::load(vbytes::ByteReader& in) {
    clear();
    const std::int64_t names = in.i32(), masks = in.i32(), groups = in.i32(), entries = in.i32();
    // Bytes the tables must take. With kinds_ = 3 and name_width_ = 10, 2 names, 1 mask, 1 group
    // and 4 entries need 20 + 8 + 4 + 24 + 64 = 120. kinds_ and name_width_ are not stored, so
    // both sides must use the same values.
    const std::int64_t need =
        names * name_width_ + masks * 8 + groups * 4 + groups * kinds_ * 8 + entries * 16;
    if (!in.ok() || names < 0 || masks < 0 || groups < 0 || entries < 0 ||
        need > static_cast<std::int64_t>(in.remaining())) {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    }
    names_.reserve(static_cast<std::size_t>(names));
    for (std::int64_t i = 0; i < names; ++i)
        names_.push_back(in.text(static_cast<std::size_t>(name_width_)));
    bool sound = true;
    for (std::int64_t i = 0; i < masks; ++i) {
        // Braces fix the reads in left-to-right order, name before group; the entries below rely
        // on the same rule.
        mask m{in.i32(), in.i32()};
        sound = sound && m.name >= 0 && m.name < names && m.group >= 0 && m.group < groups;
        masks_.push_back(m);
    }
    for (std::int64_t i = 0; i < groups; ++i) {
        const std::int32_t g = in.i32();
        sound = sound && g >= 0 && g < names;
        groups_.push_back(g);
    }
    cells_.resize(static_cast<std::size_t>(groups * kinds_));
    for (auto& c : cells_) {
        c.count = in.i32();
        c.first = in.i32();
        // A cell with values must have its whole stretch inside the entries; an empty one may keep
        // first at -1.
        sound = sound && c.count >= 0 && c.first >= -1 && c.first < entries &&
                (c.count == 0 ||
                 (c.first >= 0 && c.first + static_cast<std::int64_t>(c.count) <= entries));
    }
    for (std::int64_t i = 0; i < entries; ++i) {
        group_entry e{in.i32(), in.i32(), in.i32(), in.i32()};
        sound = sound && e.group >= 0 && e.group < groups && e.kind >= 0 && e.kind < kinds_ &&
                e.offset >= 0 && e.size >= 0;
        entries_.push_back(e);
    }
    if (!in.ok() || !sound) {
        clear();
        return false;
    }
    return true;
}
