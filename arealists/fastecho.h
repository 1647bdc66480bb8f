// The FastEcho system file fastecho.cfg as its three revisions lay it out; the
// revision readers (vxfecho4-6) share one walk over header, extension blocks,
// node records and area records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class area_importer;

struct fastecho_layout {
    int revision;
    std::size_t node_size;  // 0: the header gives it
    std::size_t area_size;
    std::size_t path_at, desc_at;
};

// Defines the netmail area and the areas of the file image in that layout.
void read_fastecho_image(area_importer& imp, std::span<const std::uint8_t> data,
                         const fastecho_layout& layout);
