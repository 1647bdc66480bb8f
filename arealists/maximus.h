// What the two Maximus readers share: the compiled parameter file MAX.PRM,
// its fixed part and its text heap.
#pragma once

#include <string>

#include "arealists/reader_words.h"

class area_importer;

struct MaxPrm {
    vximport::Bytes fixed;  // the fixed part, zero-filled to its size
    vximport::Bytes heap;   // the texts behind it
    // The heap text at the offset kept in the fixed part at `field`; "" when
    // the offset lies outside the heap.
    std::string heap_text(std::size_t field) const;
    ftn_addr address(int number) const;
};

// Loads MAX.PRM of the system directory with a fixed part of `fixed_size`
// bytes; false when it does not open. A heap offset beyond the file gives
// an empty heap.
bool load_max_prm(area_importer& imp, const std::string& sys_dir, std::size_t fixed_size,
                  std::string_view options, MaxPrm& prm);
