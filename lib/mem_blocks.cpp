/*
 * Keeps entries of different lengths packed in data_ and describes each by a fixed-size record in
 * index_. The entries lie in index order without gaps, so insert, change and delete_range move the
 * bytes behind the edit and then correct the offset of every later record. Markers are ranges of
 * entry numbers, which insert and delete_range shift along. The saved form is the counts, the
 * data, the raw index and the markers, and load checks that they agree before it replaces the
 * contents.
 */
#include "lib/mem_blocks.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/file.h"
#include "lib/memory.h"
#include "lib/vstring.h"

namespace {
// Record fields are stored low byte first whatever the processor, since save writes the index
// bytes out as they are.
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// Takes the caller's line so that a failed allocation is passed to check_alloc with the place that
// asked for it.
uint8_t* heap_realloc(uint8_t* p, size_t n, int line) {
    void* q = std::realloc(p, n);
    if (!q) check_alloc(nullptr, __FILE__, line);
    return static_cast<uint8_t*>(q);
}
// Data buffers stay below 2 GB so that every count fits the int fields.
constexpr size_t kLimit = size_t(INT_MAX) - 65536;
}  // namespace

// Steps of zero or less fall back to the defaults. A record is 8 bytes of offset and length plus
// the extra bytes, so extra 12 gives 20; extra_ is declared before entry_size_ and is therefore
// set first.
VMemBlocks::VMemBlocks(int data_step, int index_step, int extra)
    : data_step_(data_step > 0 ? data_step : 8192),
      extra_(extra > 0 ? extra : 0),
      index_step_(index_step > 0 ? index_step : 4096),
      entry_size_(extra_ + 8) {}

VMemBlocks::~VMemBlocks() {
    clear(true);
}

void VMemBlocks::clear(bool release) {
    if (release) {
        std::free(data_);
        std::free(index_);
        markers_.clear();
        markers_.shrink_to_fit();
        data_ = index_ = nullptr;
        data_capacity_ = index_capacity_ = 0;
    }
    markers_.clear();
    used_ = entries_ = 0;
    // Buffers that are kept still need the zero byte at used_, which is now 0.
    if (data_) data_[0] = 0;
}

uint32_t VMemBlocks::rec_offset(uint32_t i) const {
    return rd32(record(i));
}
uint32_t VMemBlocks::rec_length(uint32_t i) const {
    return rd32(record(i) + 4);
}
void VMemBlocks::set_rec(uint32_t i, uint32_t offset, uint32_t length) {
    wr32(record(i), offset);
    wr32(record(i) + 4, length);
}

bool VMemBlocks::grow_data(size_t need) {
    if (need > kLimit) return false;
    if (data_ && need <= size_t(data_capacity_)) return true;
    // Rounds up to whole steps: with a step of 8192, a need of 8193 gives 16384. A need of 0 still
    // gets one step, so data_ is never null after success.
    size_t cap = (need + size_t(data_step_) - 1) / size_t(data_step_) * size_t(data_step_);
    if (cap == 0) cap = size_t(data_step_);
    if (cap > kLimit) return false;
    bool fresh = data_ == nullptr;
    // The additional byte is for the zero after the data and is not counted in data_capacity_.
    data_ = heap_realloc(data_, cap + 1, __LINE__);
    if (fresh) data_[0] = 0;
    data_capacity_ = int(cap);
    return true;
}

bool VMemBlocks::grow_index(size_t records) {
    size_t bytes = records * size_t(entry_size_);
    if (bytes > kLimit) return false;
    if (index_ && records <= size_t(index_capacity_)) return true;
    size_t cap = (bytes + size_t(index_step_) - 1) / size_t(index_step_) * size_t(index_step_);
    if (cap < size_t(entry_size_)) cap = size_t(index_step_);
    while (cap / size_t(entry_size_) < records) cap += size_t(index_step_);
    if (cap > kLimit) return false;
    index_ = heap_realloc(index_, cap, __LINE__);
    // The capacity is counted in whole records, not bytes: 4096 bytes with records of 12 make 341,
    // and the last 4 bytes stay unused.
    index_capacity_ = int(cap / size_t(entry_size_));
    return true;
}

int VMemBlocks::add(const void* bytes, uint32_t n) {
    return insert(int(entries_), bytes, n);
}

int VMemBlocks::insert(int i, const void* bytes, uint32_t n) {
    if (i < 0 || (n && !bytes)) return -1;
    if (uint32_t(i) > entries_) i = int(entries_);
    // The source may lie in our own data: keep a copy across the move.
    std::string copy(static_cast<const char*>(bytes ? bytes : ""), n);
    // Both buffers are grown before anything moves, so a refusal leaves the entries as they were.
    if (!grow_data(size_t(used_) + n) || !grow_index(size_t(entries_) + 1)) return -1;
    // The new bytes go where entry i begins now, or behind all data when i is the end.
    uint32_t at = uint32_t(i) < entries_ ? rec_offset(uint32_t(i)) : used_;
    std::memmove(data_ + at + n, data_ + at, used_ - at);
    if (n) std::memcpy(data_ + at, copy.data(), n);
    std::memmove(record(uint32_t(i) + 1), record(uint32_t(i)),
                 size_t(entries_ - uint32_t(i)) * size_t(entry_size_));
    // The record moved away from here left its old bytes behind; clearing them gives the new entry
    // zeroed extra bytes.
    std::memset(record(uint32_t(i)), 0, size_t(entry_size_));
    set_rec(uint32_t(i), at, n);
    ++entries_;
    used_ += n;
    data_[used_] = 0;
    for (uint32_t k = uint32_t(i) + 1; k < entries_; ++k) wr32(record(k), rec_offset(k) + n);
    // A marker over entries 2 to 4 (start 2, end 5) becomes 3 to 6 when entry 2 is inserted,
    // becomes 2 to 6 for an insert at 3, which takes the new entry in, and stays the same for one
    // at 5.
    for (auto& m : markers_) {
        if (m.start >= uint32_t(i)) ++m.start;
        if (m.end > uint32_t(i)) ++m.end;
    }
    return i;
}

int VMemBlocks::change(int i, const void* bytes, uint32_t n) {
    if (i < 0 || uint32_t(i) >= entries_ || (n && !bytes)) return -1;
    // The source may be part of data_, which can be reallocated or shifted before the bytes are
    // written.
    std::string copy(static_cast<const char*>(bytes ? bytes : ""), n);
    uint32_t off = rec_offset(uint32_t(i));
    uint32_t old = rec_length(uint32_t(i));
    int64_t d = int64_t(n) - int64_t(old);
    if (d > 0 && !grow_data(size_t(used_) + size_t(d))) return -1;
    if (d != 0) {
        // Moves the tail from the old end of the entry to the new one. For an entry at 10 that
        // grows from 4 to 6 bytes, the tail goes from 14 to 16 and later offsets rise by 2. The
        // size moved needs the old used_, so used_ changes afterwards.
        std::memmove(data_ + off + n, data_ + off + old, used_ - off - old);
        used_ = uint32_t(int64_t(used_) + d);
        data_[used_] = 0;
        for (uint32_t k = uint32_t(i) + 1; k < entries_; ++k)
            wr32(record(k), uint32_t(int64_t(rec_offset(k)) + d));
    }
    if (n) std::memcpy(data_ + off, copy.data(), n);
    // Only offset and length are rewritten; the extra bytes of the entry survive a change.
    set_rec(uint32_t(i), off, n);
    return i;
}

uint32_t VMemBlocks::length(int i) const {
    return (i >= 0 && uint32_t(i) < entries_) ? rec_length(uint32_t(i)) : 0;
}

const uint8_t* VMemBlocks::data(int i) const {
    // The pointer leads into data_, so any call that adds, changes or deletes entries can make it
    // stale.
    return (i >= 0 && uint32_t(i) < entries_) ? data_ + rec_offset(uint32_t(i)) : nullptr;
}

std::span<uint8_t> VMemBlocks::extra(int i) {
    if (i < 0 || uint32_t(i) >= entries_ || extra_ == 0) return {};
    return {record(uint32_t(i)) + 8, size_t(extra_)};
}

uint32_t VMemBlocks::get(int i, std::span<uint8_t> out) const {
    if (i < 0 || uint32_t(i) >= entries_) return 0;
    uint32_t n = rec_length(uint32_t(i));
    // A short buffer gets the front part of the entry; compare the result with length() to notice
    // the cut.
    if (out.size() < n) n = uint32_t(out.size());
    if (n) std::memcpy(out.data(), data_ + rec_offset(uint32_t(i)), n);
    return n;
}

void VMemBlocks::delete_range(int start, int end) {
    if (start < 0) start = 0;
    if (end > int(entries_)) end = int(entries_);
    if (start >= end) return;
    auto s = uint32_t(start), e = uint32_t(end);
    uint32_t off = rec_offset(s);
    uint32_t sum = 0;
    // The entries are adjacent, so their summed lengths give one block of bytes to close up.
    for (uint32_t k = s; k < e; ++k) sum += rec_length(k);
    std::memmove(data_ + off, data_ + off + sum, used_ - off - sum);
    std::memmove(record(s), record(e), size_t(entries_ - e) * size_t(entry_size_));
    entries_ -= e - s;
    used_ -= sum;
    data_[used_] = 0;
    for (uint32_t k = s; k < entries_; ++k) wr32(record(k), rec_offset(k) - sum);
    // Marker ends behind the range move down with their entries, and those inside it fall to its
    // start. Deleting entries 2 to 4 turns a marker of 3 to 7 into 2 to 4; one that lay wholly
    // inside stays in the list, empty.
    for (auto& m : markers_) {
        for (uint32_t* x : {&m.start, &m.end}) {
            if (*x >= e)
                *x -= e - s;
            else if (*x > s)
                *x = s;
        }
    }
}

void VMemBlocks::assign(const VMemBlocks& other) {
    if (this == &other) return;
    clear(true);
    data_step_ = other.data_step_;
    index_step_ = other.index_step_;
    extra_ = other.extra_;
    entry_size_ = other.entry_size_;
    if (other.data_) {
        data_ = heap_realloc(nullptr, size_t(other.data_capacity_) + 1, __LINE__);
        // One byte more than used_, to bring the closing zero along.
        std::memcpy(data_, other.data_, size_t(other.used_) + 1);
        data_capacity_ = other.data_capacity_;
    }
    if (other.index_) {
        size_t bytes = size_t(other.index_capacity_) * size_t(entry_size_);
        index_ = heap_realloc(nullptr, bytes, __LINE__);
        std::memcpy(index_, other.index_, size_t(other.entries_) * size_t(entry_size_));
        index_capacity_ = other.index_capacity_;
    }
    used_ = other.used_;
    entries_ = other.entries_;
    markers_ = other.markers_;
}

// The entry size is not stored, so the container that loads this must have been made with the same
// extra.
void VMemBlocks::save(vbytes::ByteWriter& out) const {
    out.u32(used_);
    out.u32(entries_);
    out.u32(uint32_t(markers_.size()));
    if (used_) out.bytes(data_, used_);
    if (entries_) out.bytes(index_, size_t(entries_) * size_t(entry_size_));
    for (const auto& m : markers_) out.u32(m.start).u32(m.end);
}

bool VMemBlocks::load(vbytes::ByteReader& in) {
    uint32_t used = in.u32();
    uint32_t entries = in.u32();
    uint32_t nmarkers = in.u32();
    if (!in.ok()) return false;
    auto fail = [&in] {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    };
    // Worked out in 64 bits so that large counts cannot wrap, and compared with what is left to
    // read before the loops below rely on the counts.
    uint64_t need =
        uint64_t(used) + uint64_t(entries) * uint64_t(entry_size_) + uint64_t(nmarkers) * 8;
    if (need > in.remaining() || used > kLimit) return fail();
    auto data = in.bytes(used);
    auto index = in.bytes(size_t(entries) * size_t(entry_size_));
    // Entries lie back to back in index order and fill the data exactly.
    uint64_t at = 0;
    for (uint32_t k = 0; k < entries; ++k) {
        const uint8_t* r = index.data() + size_t(k) * size_t(entry_size_);
        // Each offset must equal the sum of the lengths before it: lengths 3 and 5 need offsets 0
        // and 3 and a used count of 8.
        if (rd32(r) != at) return fail();
        at += rd32(r + 4);
        if (at > used) return fail();
    }
    if (at != used) return fail();
    std::vector<Marker> markers;
    for (uint32_t k = 0; k < nmarkers; ++k) {
        // Braces evaluate from left to right, so start is read before end, as save wrote them.
        Marker m{in.u32(), in.u32()};
        if (m.start > m.end || m.end > entries) return fail();
        markers.push_back(m);
    }
    if (!in.ok()) return false;
    // The old contents are given up only now, after the stored form has passed the checks above.
    clear(true);
    if (!grow_data(used) || !grow_index(entries)) return fail();
    if (used) std::memcpy(data_, data.data(), used);
    data_[used] = 0;
    if (entries) std::memcpy(index_, index.data(), index.size());
    used_ = used;
    entries_ = entries;
    markers_ = std::move(markers);
    return true;
}

int VMemBlocks::add_marker(int start, int end) {
    if (start < 0 || end < start || uint32_t(end) > entries_) return -1;
    markers_.push_back({uint32_t(start), uint32_t(end)});
    // The number is a position in the list, so removing a marker lowers the numbers of those after
    // it by one.
    return int(markers_.size()) - 1;
}

void VMemBlocks::remove_marker(int marker) {
    if (marker >= 0 && size_t(marker) < markers_.size()) markers_.erase(markers_.begin() + marker);
}

bool VMemBlocks::save(vfile& f) const {
    vbytes::ByteWriter w;
    save(w);
    return vfile_put(f, w.data());
}

bool VMemBlocks::load(vfile& f) {
    std::vector<uint8_t> rec;
    if (!vfile_take(f, 12, rec)) return false;
    // The three counts come first and tell how much follows: 10 data bytes, 2 records of 8 and 1
    // marker make 10 + 16 + 8 = 34.
    uint64_t need = uint64_t(rd32(&rec[0])) + uint64_t(rd32(&rec[4])) * uint64_t(entry_size_) +
                    uint64_t(rd32(&rec[8])) * 8;
    if (need > kLimit || !vfile_take(f, size_t(need), rec)) return false;
    vbytes::ByteReader r(rec);
    return load(r);
}
