// The Ezycom user files: "USERS.BBS" (128-byte records, length-prefixed name at
// 0, deleted bit in byte 90) and "USERSEXT.BBS", which holds the posted counter.
#include <cstdio>
#include <vector>

#include "ftn/user_files.h"

EzycomUser::EzycomUser() : VUser(128, 36) {}

bool EzycomUser::is_valid() const {
    return (get8(90) & 1) == 0;
}

bool EzycomUser::read_next() {
    if (!read_raw()) return false;
    take_pascal_name(0);
    return is_valid();
}

void EzycomUser::inc_posted(std::uint32_t n) {
    if (!ext_) return;
    const std::size_t size = ext_record_size();
    const long long at = static_cast<long long>(current()) * static_cast<long long>(size);
    std::vector<std::uint8_t> ext(size, 0);
    // A user without an extension record yet gets one made from zeros.
    ext_->lseek(at, SEEK_SET);
    std::size_t got = 0;
    while (got < size) {
        const long r = ext_->read(ext.data() + got, size - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    const std::uint16_t posted = static_cast<std::uint16_t>(ext[34] | (ext[35] << 8));
    const std::uint16_t sum = static_cast<std::uint16_t>(posted + n);
    ext[34] = static_cast<std::uint8_t>(sum);
    ext[35] = static_cast<std::uint8_t>(sum >> 8);
    if (ext_->lseek(at, SEEK_SET) < 0) return;
    ext_->write(ext.data(), size);
}

void EzycomUser::recinit(std::string_view name) {
    VUser::recinit(name);
    store_pascal_name(0, name_);
}

void EzycomUser::write_side_records() {
    if (!ext_) return;
    const std::size_t size = ext_record_size();
    const std::vector<std::uint8_t> zero(size, 0);
    if (ext_->lseek(static_cast<long long>(found_index()) * static_cast<long long>(size),
                    SEEK_SET) < 0)
        return;
    ext_->write(zero.data(), size);
}
