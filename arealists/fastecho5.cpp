// FastEcho revision 5: larger node and area records than revision 4.
#include "arealists/fastecho.h"
#include "arealists/importer.h"

void area_importer::read_fastecho_5(std::span<const std::uint8_t> data) {
    read_fastecho_image(*this, data, {5, 306, 164, 66, 122});
}
