// VTag: the set of 32-bit message numbers the program navigates by. Positions
// are 1-based so that 0 means "no position"; the numbers are kept ascending
// (unsigned) by every operation except append, which scanners use for numbers
// that already come in order. Stored form: u32 count, then the numbers (LE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vall/vbytes.h"

class VTag {
  public:
    VTag() = default;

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

    std::uint32_t count() const { return static_cast<std::uint32_t>(numbers_.size()); }
    bool empty() const { return numbers_.empty(); }
    std::span<const std::uint32_t> numbers() const { return numbers_; }

    void save(vbytes::ByteWriter& out) const;
    // Replaces the set with the stored form. A count that the input cannot
    // hold leaves the set empty and returns false.
    bool load(vbytes::ByteReader& in);

  private:
    std::vector<std::uint32_t> numbers_;
};
