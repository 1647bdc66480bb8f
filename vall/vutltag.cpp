/*
 * Keeps numbers in one vector and reaches them by 1-based position. insert, remove and position_of
 * go through the binary search in locate, so they rely on ascending order. After append or writes
 * through the span from resize, sort must run first unless the numbers came in order; compact then
 * drops the duplicates.
 */
#include "vall/vutltag.h"

#include <algorithm>

void VTag::reset() {
    numbers_.clear();
    numbers_.shrink_to_fit();
}

std::span<std::uint32_t> VTag::resize(std::uint32_t n) {
    numbers_.resize(n);
    return numbers_;
}

void VTag::reserve(std::uint32_t n) {
    numbers_.reserve(n);
}

void VTag::append(std::uint32_t number) {
    numbers_.push_back(number);
}

void VTag::insert(std::uint32_t number) {
    std::uint32_t pos = locate(number, true);
    if (pos != 0 && numbers_[pos - 1] == number) return;
    // locate never finds 0, so test for it at the front where it sorts.
    if (number == 0 && !numbers_.empty() && numbers_.front() == 0) return;
    // locate gave a neighbour on either side. In {10, 20, 30}, 15 yields position 1 and goes in at
    // index 1, after the 10; 25 yields position 3, so pos steps back to 2 and it goes in before
    // the 30.
    if (pos != 0 && numbers_[pos - 1] > number) --pos;
    numbers_.insert(numbers_.begin() + pos, number);
}

std::uint32_t VTag::remove(std::uint32_t number) {
    const std::uint32_t pos = position_of(number);
    if (pos != 0) remove_at(pos);
    return pos;
}

std::uint32_t VTag::remove_at(std::uint32_t position) {
    if (position == 0 || position > numbers_.size()) return 0;
    numbers_.erase(numbers_.begin() + (position - 1));
    return position;
}

std::uint32_t VTag::remove_and_trim(std::uint32_t number) {
    const std::uint32_t pos = remove(number);
    // Trimming only when much is free keeps repeated removals linear.
    if (numbers_.capacity() > 2 * numbers_.size() + 16) numbers_.shrink_to_fit();
    return pos;
}

void VTag::sort() {
    std::sort(numbers_.begin(), numbers_.end());
}

void VTag::compact() {
    if (numbers_.size() < 2) return;
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
}

std::uint32_t VTag::at(std::uint32_t position) const {
    if (position == 0 || position > numbers_.size()) return 0;
    return numbers_[position - 1];
}

std::uint32_t VTag::locate(std::uint32_t number, bool closest) const {
    if (numbers_.empty() || number == 0) return 0;
    const std::int64_t count = static_cast<std::int64_t>(numbers_.size());
    if (numbers_.back() < number) return closest ? static_cast<std::uint32_t>(count) : 0;
    // Signed because hi can drop to -1, as when 5 is sought in {10}. lo stays below count since
    // the last number is not below the one sought, so numbers_[lo] exists after the loop.
    std::int64_t lo = 0, hi = count;
    while (hi > lo) {
        const std::int64_t mid = (lo + hi) / 2;
        if (numbers_[mid] > number)
            hi = mid - 1;
        else if (numbers_[mid] < number)
            lo = mid + 1;
        else
            return static_cast<std::uint32_t>(mid + 1);
    }
    if (numbers_[lo] == number || closest) return static_cast<std::uint32_t>(lo + 1);
    return 0;
}

void VTag::save(vbytes::ByteWriter& out) const {
    out.u32(count());
    for (std::uint32_t n : numbers_) out.u32(n);
}

bool VTag::load(vbytes::ByteReader& in) {
    numbers_.clear();
    const std::uint32_t n = in.u32();
    if (!in.ok()) return false;
    // Tested before resize so that a false count cannot cause a huge allocation; dividing avoids
    // the overflow that n * 4 could have.
    if (n > in.remaining() / 4) {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    }
    numbers_.resize(n);
    for (auto& v : numbers_) v = in.u32();
    return in.ok();
}
