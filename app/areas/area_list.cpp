// The area list: every message area, its mark sets and its state file.
#include "app/areas/area_list.h"

#include <algorithm>
#include <cstdio>

#include "app/areas/driver_factory.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "lib/bytes.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "platform/pfile.h"

// Keeps the message areas in one vector and answers duplicate look-ups through two hash maps, one
// keyed by echo id, one by path, board and format. Areas come in through Append and Replace, or in
// bulk through Load, and IndexArea keeps the maps in step while index_valid_ is set. When the flag
// is clear, the work waits until FindDuplicate rebuilds both maps. Code that changes an area's
// echo id, path or board in place must follow with Reindex, as LinkPcbConference does. The rest
// stores the list in the compiled configuration, carries area state between runs by echo-id hash,
// and prints the list as definition lines.
AreaList Areas;

namespace {

// Only a to z change and all other bytes pass through, so the look-up keys do not depend on the
// locale.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_msg_format(std::uint32_t f) {
    return f == kFmtOpus || f == kFmtFts1;
}

// NewArea asks this before it calls the factory. Load passes codes straight from the stored form,
// so a code outside this list ends there as a null area.
bool known_format(std::uint32_t f) {
    switch (f) {
        case kFmtHudson:
        case kFmtVire:
        case kFmtJam:
        case kFmtSquish:
        case kFmtOpus:
        case kFmtFts1:
        case kFmtEzycom:
        case kFmtPcb:
        case kFmtWCat:
        case kFmtXbbs:
        case kFmtSeparator:
            return true;
        default:
            return false;
    }
}

std::string home_file(const char* name) {
    return join_path_name(CfgHomeDir(), name);
}

}  // namespace

// Set 0 starts with a real name and the other fifteen with a placeholder. ReadLastreadFile
// replaces all sixteen once it accepts a file.
AreaList::AreaList() {
    mark_names[0] = "Mark Areas with New Mail";
    for (std::size_t i = 1; i < kMarkSets; ++i) mark_names[i] = "(unused)";
}

AreaList::~AreaList() {
    Clear();
}

// Leaves mark_names, sort_spec and formats_in_use alone; a caller that wants them reset does so
// itself.
void AreaList::Clear() {
    scan_lists.clear();
    areas_.clear();
    // Only now: the areas' texts may have been in it.
    text_storage_.reset();
    by_echo_.clear();
    by_path_.clear();
    keys_.clear();
    // Empty maps are a correct index of an empty list, so later Append calls can extend it area by
    // area.
    index_valid_ = true;
    iteration_index = 0;
}

namespace {}  // namespace

std::unique_ptr<Area> AreaList::NewArea(std::uint32_t format, std::string_view echo_id,
                                        std::string_view desc, std::string_view path,
                                        AreaRoom* room) {
    if (!known_format(format)) return nullptr;
    return NewMsgArea(format, echo_id, desc, path, room);
}

// The area goes into the vector first because IndexArea reads it from there. While the index is
// invalid keys_ is not extended; RebuildIndex gives it its full size later.
std::size_t AreaList::Append(std::unique_ptr<Area> area) {
    areas_.push_back(std::move(area));
    const std::size_t index = areas_.size() - 1;
    if (index_valid_) {
        keys_.emplace_back();
        IndexArea(index, true);
    }
    return index;
}

// The former area is destroyed here, so pointers got earlier from at() for this index become
// invalid. With an index past the end nothing is replaced and the area passed in is destroyed.
void AreaList::Replace(std::size_t index, std::unique_ptr<Area> area) {
    if (index >= areas_.size()) return;
    if (index_valid_) IndexArea(index, false);
    areas_[index] = std::move(area);
    if (index_valid_) IndexArea(index, true);
}

// Works after the texts have already changed, because the removal uses the keys remembered in
// keys_ and not the area's present texts.
void AreaList::Reindex(std::size_t index) {
    if (!index_valid_ || index >= areas_.size()) return;
    IndexArea(index, false);
    IndexArea(index, true);
}

std::string AreaList::EchoKey(std::string_view echo_id) {
    return upper_ascii(echo_id);
}

std::string AreaList::PathKey(std::string_view path, std::uint32_t board, std::uint32_t format) {
    std::string key = upper_ascii(path);
    // The NUL characters keep the parts from running together: path "msg1" with board 2 and path
    // "msg" with board 12 would otherwise both begin with "MSG12".
    key += '\0';
    key += std::to_string(board);
    key += '\0';
    // Both *.MSG kinds are keyed under one code, so an Opus and an Fts1 definition of the same
    // path and board meet.
    key += std::to_string(is_msg_format(format) ? kFmtOpus : format);
    return key;
}

// keys_ must already have a slot for index, which Append and RebuildIndex provide. Adding stores
// the keys in that slot, and removing reads them back from it.
void AreaList::IndexArea(std::size_t index, bool add) {
    const auto idx = static_cast<std::uint32_t>(index);
    auto drop = [idx](auto& map, const std::string& key) {
        auto it = map.find(key);
        if (it == map.end()) return;
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), idx), v.end());
        if (v.empty()) map.erase(it);
    };
    // Inserts at the sorted place, so the front of each vector is the earliest area in the list.
    // Putting index 2 into {1, 5} gives {1, 2, 5}.
    auto put = [idx](auto& map, const std::string& key) {
        auto& v = map[key];
        v.insert(std::lower_bound(v.begin(), v.end(), idx), idx);
    };
    auto& keys = keys_[index];
    if (!add) {
        if (!keys.first.empty()) drop(by_echo_, keys.first);
        if (!keys.second.empty()) drop(by_path_, keys.second);
        keys = {};
        return;
    }
    const Area* a = areas_[index].get();
    // A separator gets no keys, so no definition can count as its duplicate and a later removal
    // finds nothing to drop.
    if (!a || a->is_separator()) return;
    keys.first = EchoKey(a->echo_id());
    keys.second = PathKey(a->path(), a->cfg().board, a->format());
    put(by_echo_, keys.first);
    put(by_path_, keys.second);
}

void AreaList::RebuildIndex() {
    by_echo_.clear();
    by_path_.clear();
    keys_.assign(areas_.size(), {});
    for (std::size_t i = 0; i < areas_.size(); ++i) IndexArea(i, true);
    index_valid_ = true;
}

// Takes the first area from each map and returns the lower index. An echo id match at 7 and a path
// match at 3 give 3.
long AreaList::FindDuplicate(std::string_view echo_id, std::string_view path, std::uint32_t board,
                             std::uint32_t format) {
    // Load and Reordered only clear the flag; the cost of the new index falls on the first look-up
    // after them.
    if (!index_valid_) RebuildIndex();
    long best = -1;
    if (auto it = by_echo_.find(EchoKey(echo_id)); it != by_echo_.end() && !it->second.empty())
        best = it->second.front();
    if (auto it = by_path_.find(PathKey(path, board, format));
        it != by_path_.end() && !it->second.empty()) {
        const long p = it->second.front();
        if (best < 0 || p < best) best = p;
    }
    return best;
}

void AreaList::Save(CfgOut& out) const {
    // VAreaListScan::io is one function for storing and loading and refills its pairs, so it
    // cannot be const, while Save is.
    out(const_cast<VAreaListScan&>(scan_lists));
    out(static_cast<std::uint32_t>(areas_.size()));
    out(formats_in_use);
    // The three texts go as one block laid out as the area keeps them (each
    // ended by its NUL) after the offsets of the second and the third, so
    // that a load can take them where they are.
    std::string texts;
    for (const auto& a : areas_) {
        // The order of settings, two offsets and text block must match what Load reads back.
        io_area_cfg(out, a->cfg());
        texts.assign(a->echo_id());
        texts += '\0';
        // For echo id "AB", description "C" and path "D" the block holds seven characters with its
        // three NULs, offset2 is 3 and offset3 is 5.
        const auto offset2 = static_cast<std::uint32_t>(texts.size());
        texts += a->description();
        texts += '\0';
        const auto offset3 = static_cast<std::uint32_t>(texts.size());
        texts += a->path();
        texts += '\0';
        out(offset2)(offset3)(texts);
    }
}

// The former list is gone even when loading fails. The storage parameter itself keeps the bytes
// alive while areas are made, and the list takes it over only on success.
bool AreaList::Load(CfgIn& in, std::shared_ptr<const void> storage) {
    Clear();
    // The look-up index serves definitions added later; it is built when
    // the first of them comes, not for every start.
    index_valid_ = false;
    std::uint32_t n = 0;
    in(scan_lists)(n)(formats_in_use);
    // Every area takes more than one byte of the stored form.
    if (in.ok() && n <= in.remaining()) areas_.reserve(n);
    // The settings block and the text offsets are integers only: their size
    // is checked once per area.
    const std::size_t fixed_bytes = [] {
        // Runs the same io_area_cfg over a counter to learn the block's size. The two offsets
        // counted below stand for offset2 and offset3, so a field added to the fixed part of the
        // reading loop must be counted here too.
        CfgFieldBytes count;
        vmo_area_cfg c;
        io_area_cfg(count, c);
        std::uint32_t offset = 0;
        count(offset)(offset);
        return count.size();
    }();
    // The areas are made one after another: in a few large blocks.
    AreaRoom room;
    for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
        vmo_area_cfg c;
        std::uint32_t offset2 = 0, offset3 = 0;
        std::string_view texts;
        // One size check covers the whole fixed part; the reader made from this pointer is given
        // no length of its own.
        const std::uint8_t* fixed = in.take(fixed_bytes);
        if (!fixed) break;
        CfgFixedIn fields(fixed);
        io_area_cfg(fields, c);
        fields(offset2)(offset3);
        in(texts);
        // The offsets come from the stored bytes, and the subtractions below would wrap for a
        // value such as offset2 = 0, so this test has to come before them.
        if (!in.ok() || !VStrSet3::holds_texts(texts, offset2, offset3)) break;
        // Three empty texts make no buffer, as a driver starts.
        const bool no_copy = storage || texts.size() == 3;
        auto area = no_copy ? NewArea(c.msgbase, {}, {}, {}, &room)
                            : NewArea(c.msgbase, texts.substr(0, offset2 - 1),
                                      texts.substr(offset2, offset3 - offset2 - 1),
                                      texts.substr(offset3, texts.size() - offset3 - 1), &room);
        // One unknown format code refuses the whole list, not just its own area.
        if (!area) {
            Clear();
            return false;
        }
        // The area was made with empty texts in this case; now its strings are pointed at the
        // stored block, which is why the list must hold on to the storage.
        if (no_copy && texts.size() > 3) area->strings().refer_to(texts, offset2, offset3);
        area->cfg() = c;
        Append(std::move(area));
    }
    // The count is compared as well because the loop can also stop while the reader is still in
    // order, as when the text offsets do not fit.
    if (!in.ok() || areas_.size() != n) {
        Clear();
        formats_in_use = 0;
        return false;
    }
    text_storage_ = std::move(storage);
    return true;
}

bool AreaList::WriteLastread() const {
    return WriteLastreadFile(home_file(kLastreadName));
}

void AreaList::ReadLastread() {
    ReadLastreadFile(home_file(kLastreadName));
}

// Writes the magic number, sixteen name fields of 45 bytes each, which makes 722 bytes, and then
// one record per scanned area. The field order must stay the same as in ReadLastreadFile.
bool AreaList::WriteLastreadFile(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    vbytes::ByteWriter w(bytes);
    w.u16(kLastreadMagic);
    for (const auto& m : mark_names) {
        // The field is zeroed and one byte wider than the longest name copied, so a NUL always
        // ends it.
        std::uint8_t field[kMarkNameWidth + 1] = {};
        std::copy_n(m.data(), std::min(m.size(), kMarkNameWidth), field);
        w.bytes(field, sizeof field);
    }
    for (const auto& a : areas_) {
        // An area that was not scanned gets no record, and reading the file back leaves its state
        // as it is.
        if (!(a->state & kStateScanned) || a->is_separator()) continue;
        // Bit 1 is set in every record, since only scanned areas get here. With the unread count
        // both known and changed the flags are 1 + 2 + 4 = 7.
        std::uint8_t flags = 1;
        if (a->state & kStateUnreadKnown) flags |= 2;
        if (a->state & kStateUnreadChanged) flags |= 4;
        if (a->unavailable()) flags |= 8;
        // The echo id's hash identifies the area and not its index, so the state finds its area
        // again after the list was reordered.
        w.u32(crc32_string(a->echo_id(), false, 0));
        w.u32(a->lastread_index());
        w.u32(a->msg_count);
        w.u32(static_cast<std::uint32_t>(a->last_unread));
        w.u16(a->mark_bits);
        w.u8(flags);
        a->marks.save(w);
        a->pm_list.save(w);
    }
    if (!w.ok()) return false;
    return pfile::write_file_atomic(name, std::span<const std::uint8_t>(bytes)) == 0;
}

// A file that cannot be read, has another magic number or is too short for the names changes
// nothing. Later a record cut short ends the reading, but records before it stay applied.
void AreaList::ReadLastreadFile(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(name, VSH_DENYNO, bytes)) return;
    vbytes::ByteReader r(bytes);
    if (r.u16() != kLastreadMagic || !r.ok()) return;
    const std::size_t names_size = kMarkSets * (kMarkNameWidth + 1);
    if (r.remaining() < names_size) return;
    for (auto& m : mark_names) m = r.text(kMarkNameWidth + 1);

    // Each echo id is hashed once, and only when the file holds a record; a
    // hash shared by two areas belongs to the first (the area's index is the
    // lower half of the sort key).
    std::vector<std::uint64_t> by_hash;
    bool indexed = false;
    auto index_areas = [&] {
        indexed = true;
        by_hash.reserve(areas_.size());
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            if (areas_[i]->is_separator()) continue;
            const std::uint64_t h = crc32_string(areas_[i]->echo_id(), false, 0);
            // Hash 0x12345678 for the area at index 3 becomes 0x1234567800000003, so sorting
            // orders by hash first and by list position second.
            by_hash.push_back(h << 32 | i);
        }
        std::sort(by_hash.begin(), by_hash.end());
    };

    while (r.remaining() > 0) {
        const std::uint32_t hash = r.u32();
        const std::uint32_t lastread = r.u32();
        const std::uint32_t count = r.u32();
        const std::uint32_t last_unread = r.u32();
        const std::uint16_t bits = r.u16();
        const std::uint8_t flags = r.u8();
        VTag marks, pm;
        if (!r.ok() || !marks.load(r) || !pm.load(r) || !r.ok()) break;  // a record cut short
        if (!indexed) index_areas();
        // Searching with a lower half of zero lands on the lowest index that has this hash.
        auto it = std::lower_bound(by_hash.begin(), by_hash.end(), std::uint64_t{hash} << 32);
        // The record belongs to an area no longer in the list. It has been read in full by now, so
        // the reader already stands at the next one.
        if (it == by_hash.end() || *it >> 32 != hash) continue;
        // The cast drops the hash in the upper half and leaves the index.
        Area* a = areas_[static_cast<std::uint32_t>(*it)].get();
        a->lastread_index() = lastread;
        a->msg_count = count;
        a->last_unread = static_cast<std::int32_t>(last_unread);
        a->mark_bits = bits;
        // Clears just the four bits the file decides; other state bits of the area survive.
        a->state &= static_cast<std::uint8_t>(
            ~(kStateScanned | kStateUnreadKnown | kStateUnreadChanged | kStateUnavailable));
        if (flags & 1) a->state |= kStateScanned;
        if (flags & 8) a->state |= kStateUnavailable;
        if (flags & 2) a->state |= kStateUnreadKnown;
        a->UpdateUnread();
        // This bit is set or cleared after UpdateUnread, so the stored value holds whatever that
        // call left in it.
        if (flags & 4)
            a->state |= kStateUnreadChanged;
        else
            a->state &= static_cast<std::uint8_t>(~kStateUnreadChanged);
        a->marks = std::move(marks);
        a->pm_list = std::move(pm);
    }
}

void AreaList::SetDescByEchoId(std::string_view echo_id, std::string_view desc) {
    for (auto& a : areas_) {
        if (!equal_nocase(a->echo_id(), echo_id)) continue;
        // Echo id and path are copied to strings first because their views may point into the
        // texts being replaced. Neither changes, so the look-up index needs no update.
        a->set_texts(std::string(a->echo_id()), desc.substr(0, 44), std::string(a->path()));
        return;
    }
}

void SetAreaDescByEchoId(std::string_view echo_id, std::string_view desc) {
    Areas.SetDescByEchoId(echo_id, desc);
}

// The first PCBoard area in list order that fits either way is changed and ends the search. An
// area with this conference number and no path receives the path; one that already has the path
// receives the number. Both are part of the path key, hence the Reindex calls.
void AreaList::LinkPcbConference(std::uint32_t conference, std::string_view path) {
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        Area* a = areas_[i].get();
        if (a->format() != kFmtPcb) continue;
        if (a->cfg().board == conference && a->path().empty()) {
            a->set_texts(std::string(a->echo_id()), std::string(a->description()), path);
            Reindex(i);
            return;
        }
        if (equal_nocase(a->path(), path)) {
            a->cfg().board = conference;
            Reindex(i);
            return;
        }
    }
}

// ---- "VIREAREA.INC" ----

namespace {

// A token the area-line parser reads back as the same text: double quotes
// inside are escaped. A backslash right before the closing quote would
// escape it, and the parser has no escape for a backslash, so trailing
// backslashes of a quoted text are dropped.
std::string quote_token(std::string_view text, bool always) {
    // An empty text must be quoted too, or its column would vanish and the following ones would
    // move up.
    const bool needs =
        always || text.empty() || text.find_first_of(" \t\"';(") != std::string_view::npos;
    if (!needs) return std::string(text);
    std::string t(text);
    while (!t.empty() && (t.back() == '\\' || t.back() == ' ')) t.pop_back();
    std::string out = "\"";
    for (char c : t) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// When several type bits are set the first test wins, so mail goes before news, net and echo. The
// names are padded to five characters to keep the column even.
const char* type_text(std::uint32_t type) {
    if (type & kTypeEmail) return "EMail";
    if (type & kTypeNews) return "News ";
    if (type & kTypeNet) return "Net  ";
    if (type & kTypeEcho) return "Echo ";
    if (type & kTypeLocal) return "Local";
    return "Local";
}

// Names are padded to six characters for the same reason, and a code without a name is written as
// Opus.
const char* format_text(std::uint32_t format) {
    switch (format) {
        case kFmtHudson:
            return "Hudson";
        case kFmtVire:
            return "Vire  ";
        case kFmtJam:
            return "Jam   ";
        case kFmtSquish:
            return "Squish";
        case kFmtOpus:
            return "Opus  ";
        case kFmtFts1:
            return "Fts1  ";
        case kFmtEzycom:
            return "Ezycom";
        case kFmtPcb:
            return "Pcb   ";
        case kFmtWCat:
            return "WCat  ";
        case kFmtXbbs:
            return "XBBS  ";
        default:
            return "Opus  ";
    }
}

// Bit 0x8000 marks a numbered group: 0x8005 gives "#5", 65 gives "A", and a value that is neither
// gives "0".
std::string group_text(std::uint32_t group) {
    if (group & 0x8000) return "#" + std::to_string(group & ~0x8000u);
    if (group >= 'A' && group <= 'Z') return std::string(1, static_cast<char>(group));
    return "0";
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

void pad_right(std::string& line, const std::string& text, std::size_t width) {
    line += text;
    if (text.size() < width) line.append(width - text.size(), ' ');
}

void pad_left(std::string& line, const std::string& text, std::size_t width) {
    if (text.size() < width) line.append(width - text.size(), ' ');
    line += text;
}

}  // namespace

// Works in two passes, because the column widths are known only after every cell has been built.
// The first fills the rows and finds the widest cell of each column, the second pads and joins
// them.
std::string AreaDefListText(const AreaList& list) {
    const ftn_addr* main_aka =
        (cfg && !cfg->ident.akas.empty()) ? &cfg->ident.akas[0].addr : nullptr;

    struct Row {
        std::string echo, desc, group, path, addr, attr, origin;
    };
    std::vector<Row> rows(list.count());
    std::size_t w_echo = 0, w_desc = 0, w_group = 0, w_path = 0, w_addr = 0, w_attr = 0;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Area* a = list.at(i);
        Row& r = rows[i];
        r.echo = quote_token(a->echo_id(), false);
        r.desc = quote_token(a->description(), true);
        r.group = group_text(a->cfg().groupid);
        r.path = quote_token(a->path(), false);
        // A dot stands for the first configured address, and also for an address that yields no
        // text.
        if (main_aka && a->cfg().aka == *main_aka)
            r.addr = ".";
        else
            r.addr = a->cfg().aka.make_string({}, 2);
        if (r.addr.empty()) r.addr = ".";
        r.attr.assign(1, '(');
        r.attr += a->cfg().attr.make_string();
        r.attr += ')';
        // Origin number 0 and numbers past the configured origins leave the column empty.
        if (a->cfg().originno != 0 && cfg && a->cfg().originno < cfg->ident.origins.size())
            r.origin = quote_token(cfg->ident.origins[a->cfg().originno], true);
        w_echo = std::max(w_echo, r.echo.size());
        w_desc = std::max(w_desc, r.desc.size());
        w_group = std::max(w_group, r.group.size());
        w_path = std::max(w_path, r.path.size());
        w_addr = std::max(w_addr, r.addr.size());
        w_attr = std::max(w_attr, r.attr.size());
    }

    std::string text;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Area* a = list.at(i);
        const Row& r = rows[i];
        std::string line;
        // Both keywords have the same length, so the columns of separators and areas line up.
        line += a->is_separator() ? "AREASEP " : "AREADEF ";
        pad_right(line, r.echo, w_echo);
        line += ' ';
        pad_right(line, r.desc, w_desc);
        line += ' ';
        pad_left(line, r.group, w_group);
        line += ' ';
        if (a->is_separator()) {
            line += trim_right(type_text(a->cfg().type));
        } else {
            line += type_text(a->cfg().type);
            line += ' ';
            line += format_text(a->format());
            line += ' ';
            pad_right(line, r.path, w_path);
            line += ' ';
            pad_right(line, r.addr, w_addr);
            line += ' ';
            pad_right(line, r.attr, w_attr);
            line += ' ';
            line += r.origin;
        }
        // Removes the blanks that column padding leaves at the end of a line without an origin.
        text += trim_right(std::move(line));
        text += '\n';
    }
    return text;
}

bool WriteAreaDefList(const AreaList& list, const std::string& file_name) {
    // The text is a temporary that lives until the whole expression is done, so the view stays
    // valid during the write.
    return pfile::write_file_atomic(file_name, std::string_view(AreaDefListText(list))) == 0;
}
