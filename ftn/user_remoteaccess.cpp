// The RemoteAccess 2 user files: "users.bbs" (1016-byte records with the name
// twice, length-prefixed, at 0 and 266), the name index "usersidx.bbs" and the
// extension file "usersxi.bbs", both positional: entry n belongs to user n.
#include <cstdio>
#include <vector>

#include "ftn/user_files.h"
#include "lib/bytes.h"
#include "lib/crc.h"

// Reads and patches user records as raw bytes at fixed offsets, and fills two side files by
// position. The counter and last-read methods load the record with read_record, touch their own
// field and write the record back. write_side_records relies on name_ and found_index() being
// those of the current user, and skips a side file that is not set.
RA2User::RA2User() : VUser(1016, 36) {}

bool RA2User::is_valid() const {
    return (get8(434) & 1) == 0;
}

bool RA2User::read_next() {
    // False means either that no record was read or that bit 0 of byte 434 is set.
    if (!read_raw()) return false;
    take_pascal_name(0);
    return is_valid();
}

void RA2User::inc_posted(std::uint32_t n) {
    if (!read_record()) return;
    // The sum is cut to 16 bits, so 65535 plus 1 is stored as 0.
    put16(448, static_cast<std::uint16_t>(get16(448) + n));
    write_record();
}

std::uint32_t RA2User::get_lastread() {
    if (!read_record()) return 0;
    return get32(452);
}

void RA2User::set_lastread(std::uint32_t value) {
    if (!read_record()) return;
    put32(452, value);
    write_record();
}

void RA2User::recinit(std::string_view name) {
    VUser::recinit(name);
    store_pascal_name(0, name_);
    store_pascal_name(266, name_);
}

std::uint32_t RA2User::name_crc(std::string_view name) {
    return crc32_string(name, true, 0xFFFFFFFFu);
}

void RA2User::write_side_records() {
    const long long index = found_index();
    if (index_) {
        vbytes::ByteWriter w;
        const std::uint32_t crc = name_crc(name_);
        // Both words of the index entry get the same checksum of name_.
        w.u32(crc).u32(crc);
        if (index_->lseek(index * static_cast<long long>(kIndexRecord), SEEK_SET) >= 0)
            index_->write(w.data().data(), w.data().size());
    }
    if (ext_) {
        const std::vector<std::uint8_t> zero(kExtRecord, 0);
        if (ext_->lseek(index * static_cast<long long>(kExtRecord), SEEK_SET) >= 0)
            ext_->write(zero.data(), zero.size());
    }
}
