/*
 * Scans one directory for entries that fit a wildcard pattern and an attribute mask. The setters
 * collect the specification and mask in a record made on first use; first() splits the
 * specification, opens the directory and hands over to next(), which stops at each fitting entry
 * and keeps it for the getters. Closing drops the whole record, so both must be set again before
 * another search.
 */
#include "lib/find_first.h"

#include <algorithm>
#include <limits>

#include "lib/date.h"
#include "platform/pdir.h"
#include "platform/ppath.h"
#include "platform/ptime.h"

struct vfindfile::Search {
    std::string spec;
    std::uint32_t mask = 0;
    pdir::DirStream dir;
    std::string pattern;
    bool active = false;
    pdir::Entry entry;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

namespace {
const std::string kEmpty;
}

vfindfile::vfindfile() = default;
vfindfile::~vfindfile() {
    close();
}

vfindfile::Search& vfindfile::record() {
    if (!rec_) rec_ = std::make_unique<Search>();
    return *rec_;
}

void vfindfile::set_spec(std::string_view spec) {
    record().spec.assign(spec);
}
void vfindfile::include_readonly() {
    record().mask |= pdir::kAttrReadOnly;
}
void vfindfile::include_hidden() {
    record().mask |= pdir::kAttrHidden;
}
void vfindfile::include_system() {
    record().mask |= pdir::kAttrSystem;
}
void vfindfile::include_directories() {
    record().mask |= pdir::kAttrDirectory;
}
void vfindfile::include_archived() {
    record().mask |= pdir::kAttrArchive;
}

bool vfindfile::first() {
    Search& s = record();
    s.active = false;
    s.dir.close();
    std::string spec = s.spec;
    std::replace(spec.begin(), spec.end(), '\\', '/');
    const std::size_t slash = spec.rfind('/');
    std::string dir;
    if (slash == std::string::npos) {
        // "c:*.pkt" names the drive's current directory.
        if (spec.size() >= 2 && spec[1] == ':') {
            dir = spec.substr(0, 2);
            s.pattern = spec.substr(2);
        } else {
            dir = ".";
            s.pattern = spec;
        }
    } else {
        dir = slash == 0 ? "/" : spec.substr(0, slash);
        s.pattern = spec.substr(slash + 1);
    }
    // A specification that ends in a slash or is just "c:" leaves no pattern and finds nothing.
    if (s.pattern.empty() || s.dir.open(dir) != 0) return false;
    s.active = true;
    return next();
}

bool vfindfile::next() {
    if (!rec_ || !rec_->active) return false;
    Search& s = *rec_;
    // Hidden, system and directory entries need their bit in the mask.
    const std::uint32_t needs = pdir::kAttrHidden | pdir::kAttrSystem | pdir::kAttrDirectory;
    std::string name;
    while (s.dir.next(name)) {
        if (!ppath::wild_match(s.pattern, name)) continue;
        pdir::Entry e;
        if (pdir::describe(s.dir.path(), name, e) != 0) continue;
        // One bit missing from the mask is enough to drop the entry: a hidden directory needs both
        // bits.
        if (e.attributes & needs & ~s.mask) continue;
        std::int64_t local = platform::crt_local_seconds(e.mtime.tv_sec);
        // Negative seconds become 0 and those past 32 bits the maximum, where the cast below would
        // wrap.
        local = std::clamp<std::int64_t>(local, 0, std::numeric_limits<std::uint32_t>::max());
        const std::uint32_t stamp = time_to_fat_stamp(static_cast<std::uint32_t>(local));
        s.date = static_cast<std::uint16_t>(stamp);
        s.time = static_cast<std::uint16_t>(stamp >> 16);
        s.entry = std::move(e);
        return true;
    }
    s.active = false;
    return false;
}

bool vfindfile::close() {
    if (!rec_) return false;
    rec_.reset();
    return true;
}

// Without a record the reference is to the static empty string, as a local one would be gone on
// return.
const std::string& vfindfile::name() const {
    return rec_ ? rec_->entry.name : kEmpty;
}
std::int64_t vfindfile::size() const {
    return rec_ ? rec_->entry.size : 0;
}
const std::string& vfindfile::spec() const {
    return rec_ ? rec_->spec : kEmpty;
}
std::uint32_t vfindfile::attributes() const {
    return rec_ ? rec_->entry.attributes : 0;
}
std::uint16_t vfindfile::fat_date() const {
    return rec_ ? rec_->date : 0;
}
std::uint16_t vfindfile::fat_time() const {
    return rec_ ? rec_->time : 0;
}
