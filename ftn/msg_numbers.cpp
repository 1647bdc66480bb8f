/*
 * Keeps a set of message numbers in one heap block: the count, the room, then the numbers, with no
 * block while nothing has been stored. set_room is the one place that allocates; copying, resize,
 * reserve and grow_to go through it. insert and removal by number find their place with locate, a
 * binary search, so numbers appended out of order must be sorted first.
 */
#include "ftn/msg_numbers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

VTag::VTag(const VTag& other) {
    *this = other;
}

VTag& VTag::operator=(const VTag& other) {
    if (this == &other) return *this;
    const std::uint32_t n = other.count();
    // A block that is already large enough is reused, so the target may keep more room than it
    // needs.
    if (room() < n) set_room(n);
    if (block_) {
        if (n != 0) std::memcpy(data(), other.data(), n * sizeof(std::uint32_t));
        set_count(n);
    }
    return *this;
}

VTag& VTag::operator=(VTag&& other) noexcept {
    if (this != &other) {
        std::free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

VTag::~VTag() {
    std::free(block_);
}

void VTag::set_room(std::uint32_t n) {
    if (n == 0) {
        std::free(block_);
        block_ = nullptr;
        return;
    }
    const std::uint32_t keep = std::min(count(), n);
    void* p = std::realloc(block_, (std::size_t{n} + kHead) * sizeof(std::uint32_t));
    // block_ still holds the old block here, so a failed realloc loses no numbers.
    if (!p) throw std::bad_alloc();
    block_ = static_cast<std::uint32_t*>(p);
    block_[0] = keep;
    block_[1] = n;
}

void VTag::grow_to(std::uint32_t n) {
    if (n <= room()) return;
    const std::uint64_t r = room();
    // Worked in 64 bits so that r + r / 2 cannot wrap. Appending one by one gives rooms of 4, 6, 9
    // and 13.
    const std::uint64_t want = std::max<std::uint64_t>({n, r + r / 2, 4});
    set_room(static_cast<std::uint32_t>(std::min<std::uint64_t>(want, 0xFFFFFFFFu - kHead)));
}

void VTag::reset() {
    set_room(0);
}

std::span<std::uint32_t> VTag::resize(std::uint32_t n) {
    const std::uint32_t old = count();
    if (n > room()) set_room(n);
    if (!block_) return {};
    // Slots past the old count may hold stale numbers, so they are cleared.
    if (n > old) std::memset(data() + old, 0, (n - old) * sizeof(std::uint32_t));
    set_count(n);
    return {data(), n};
}

void VTag::reserve(std::uint32_t n) {
    if (n > room()) set_room(n);
}

void VTag::append(std::uint32_t number) {
    const std::uint32_t n = count();
    grow_to(n + 1);
    data()[n] = number;
    set_count(n + 1);
}

void VTag::insert(std::uint32_t number) {
    std::uint32_t pos = locate(number, true);
    const std::uint32_t* numbers = data();
    if (pos != 0 && numbers[pos - 1] == number) return;
    // locate never finds 0, so test for it at the front where it sorts.
    if (number == 0 && !empty() && numbers[0] == 0) return;
    // In 10, 20, 30, locate gives position 3 for 25; 30 is above it, so index 2 is used. For 15 it
    // gives position 1, and index 1 stands.
    if (pos != 0 && numbers[pos - 1] > number) --pos;
    const std::uint32_t n = count();
    grow_to(n + 1);
    std::uint32_t* d = data();
    std::memmove(d + pos + 1, d + pos, (n - pos) * sizeof(std::uint32_t));
    d[pos] = number;
    set_count(n + 1);
}

std::uint32_t VTag::remove(std::uint32_t number) {
    const std::uint32_t pos = position_of(number);
    if (pos != 0) remove_at(pos);
    return pos;
}

std::uint32_t VTag::remove_at(std::uint32_t position) {
    const std::uint32_t n = count();
    if (position == 0 || position > n) return 0;
    std::uint32_t* d = data();
    std::memmove(d + position - 1, d + position, (n - position) * sizeof(std::uint32_t));
    set_count(n - 1);
    return position;
}

std::uint32_t VTag::remove_and_trim(std::uint32_t number) {
    // With 10 numbers left, a room of 37 is cut to 10 but a room of 36 stays.
    const std::uint32_t pos = remove(number);
    // Trimming only when much is free keeps repeated removals linear.
    if (room() > 2 * count() + 16) set_room(count());
    return pos;
}

void VTag::sort() {
    std::sort(data(), data() + count());
}

void VTag::compact() {
    // The early return also keeps set_count away from a null block.
    if (count() < 2) return;
    set_count(static_cast<std::uint32_t>(std::unique(data(), data() + count()) - data()));
}

std::uint32_t VTag::at(std::uint32_t position) const {
    if (position == 0 || position > count()) return 0;
    return data()[position - 1];
}

std::uint32_t VTag::locate(std::uint32_t number, bool closest) const {
    if (empty() || number == 0) return 0;
    const std::uint32_t* numbers = data();
    const std::int64_t count = static_cast<std::int64_t>(this->count());
    if (numbers[count - 1] < number) return closest ? static_cast<std::uint32_t>(count) : 0;
    // Signed, because hi drops to -1 when index 0 is tested and is above the number. Index lo may
    // be untested when the loop ends, hence the check after it.
    std::int64_t lo = 0, hi = count;
    while (hi > lo) {
        const std::int64_t mid = (lo + hi) / 2;
        if (numbers[mid] > number)
            hi = mid - 1;
        else if (numbers[mid] < number)
            lo = mid + 1;
        else
            return static_cast<std::uint32_t>(mid + 1);
    }
    if (numbers[lo] == number || closest) return static_cast<std::uint32_t>(lo + 1);
    return 0;
}

void VTag::save(vbytes::ByteWriter& out) const {
    out.u32(count());
    for (std::uint32_t n : numbers()) out.u32(n);
}

bool VTag::load(vbytes::ByteReader& in) {
    if (block_) set_count(0);
    const std::uint32_t n = in.u32();
    if (!in.ok()) return false;
    // Checked before resize allocates: a count of 6 with 20 bytes left fails, as only 5 numbers
    // fit.
    if (n > in.remaining() / 4) {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    }
    for (auto& v : resize(n)) v = in.u32();
    return in.ok();
}
