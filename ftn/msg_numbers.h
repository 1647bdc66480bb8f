// VTag: the set of 32-bit message numbers the program navigates by. Positions
// are 1-based so that 0 means "no position"; the numbers are kept ascending
// (unsigned) by every operation except append, which scanners use for numbers
// that already come in order. Stored form: u32 count, then the numbers (LE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/bytes.h"

class VTag {
  public:
    VTag() = default;
    VTag(const VTag& other);
    VTag(VTag&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    VTag& operator=(const VTag& other);
    VTag& operator=(VTag&& other) noexcept;
    ~VTag();

    void reset();
    // Sets the count to n (new numbers are 0) and returns the numbers.
    std::span<std::uint32_t> resize(std::uint32_t n);
    // Makes room for n numbers without changing the count.
    void reserve(std::uint32_t n);

    void append(std::uint32_t number);
    void insert(std::uint32_t number);
    // Former 1-based position of the number, 0 when it was absent.
    std::uint32_t remove(std::uint32_t number);
    // Removes the number at a position (1-based); returns the position, or 0
    // when there is no number there.
    std::uint32_t remove_at(std::uint32_t position);
    // remove, then gives back surplus room.
    std::uint32_t remove_and_trim(std::uint32_t number);

    void sort();
    // Drops every number equal to its predecessor (after sort: duplicates).
    void compact();

    // The number at a 1-based position; 0 when there is none.
    std::uint32_t at(std::uint32_t position) const;
    // Binary search: the position of the number, or with closest the position
    // of a neighbour where it would go (the count when it is above them all).
    std::uint32_t locate(std::uint32_t number, bool closest) const;
    std::uint32_t position_of(std::uint32_t number) const { return locate(number, false); }

    std::uint32_t count() const { return block_ ? block_[0] : 0; }
    bool empty() const { return count() == 0; }
    std::span<const std::uint32_t> numbers() const { return {data(), count()}; }

    void save(vbytes::ByteWriter& out) const;
    // Replaces the set with the stored form. A count that the input cannot
    // hold leaves the set empty and returns false.
    bool load(vbytes::ByteReader& in);

  private:
    // The count, the room and the numbers in one block, null while nothing
    // was ever kept: every area has several sets, most of them empty, and an
    // area list of thousands is built at each start.
    std::uint32_t* data() const { return block_ ? block_ + kHead : nullptr; }
    std::uint32_t room() const { return block_ ? block_[1] : 0; }
    void set_count(std::uint32_t n) { block_[0] = n; }
    // Makes the room exactly n (at least the count); n 0 frees the block.
    void set_room(std::uint32_t n);
    // Room for n numbers, growing by half again at least.
    void grow_to(std::uint32_t n);

    static constexpr std::uint32_t kHead = 2;
    std::uint32_t* block_ = nullptr;
};
