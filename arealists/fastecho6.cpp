// FastEcho revision 6: node-record size in the header, origin records in an
// extension block, area fields packed differently.
#include "arealists/fastecho.h"
#include "arealists/importer.h"

void area_importer::read_fastecho_6(std::span<const std::uint8_t> data) {
    read_fastecho_image(*this, data, {6, 0, 190, 82, 138});
}
