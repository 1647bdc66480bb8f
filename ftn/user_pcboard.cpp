// The PCBoard user files: "USERS" (400-byte records, blank-padded 25-character
// name at 0, "N" in byte 224 for a live user, mail waiting in bit 2 of byte 100,
// the "USERS.INF" record number from 1 at 385) and the conference bit maps of
// "USERS.INF".
#include <algorithm>
#include <cstdio>

#include "ftn/user_files.h"
#include "lib/bytes.h"

PcbUser::PcbUser() : VUser(400, 25) {}

bool PcbUser::is_valid() const {
    return get8(224) == 'N';
}

bool PcbUser::read_next() {
    if (!read_raw()) return false;
    // The record stays as stored (it is written back whole); the name is a copy.
    vbytes::ByteReader r(buffer_.data(), buffer_.size());
    name_ = r.text_blank(name_width_);
    return is_valid();
}

void PcbUser::set_users_inf(vfile* inf, std::span<const std::uint8_t> header,
                            std::uint32_t map_offset) {
    inf_ = inf;
    inf_header_.assign(kInfHeader, 0);
    std::copy_n(header.begin(), std::min(header.size(), kInfHeader), inf_header_.begin());
    map_offset_ = map_offset;
}

bool PcbUser::set_mail_waiting(std::string_view name, std::uint32_t conference, bool flag) {
    if (!find(name)) return false;
    const std::uint8_t mark = get8(100);
    put8(100, flag ? static_cast<std::uint8_t>(mark | 4) : static_cast<std::uint8_t>(mark & ~4));
    write_record();

    const std::uint32_t inf_record = get32(385);
    // Record numbers count from 1; 0 means the user has no "USERS.INF" record.
    if (!inf_ || inf_record == 0) return true;
    vbytes::ByteReader h(inf_header_.data(), inf_header_.size());
    h.seek(4);
    const std::uint16_t fixed_size = h.u16();
    h.seek(12);
    const std::uint32_t record_size = h.u32();
    const long long at = static_cast<long long>(inf_record - 1) * record_size + map_offset_ +
                         fixed_size + conference / 8;
    std::uint8_t byte = 0;
    // Only a byte that is there is changed: a stale record number must not grow the file.
    if (inf_->lseek(at, SEEK_SET) < 0 || inf_->read(&byte, 1) != 1) return true;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (conference % 8));
    byte = flag ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
    if (inf_->lseek(at, SEEK_SET) >= 0) inf_->write(&byte, 1);
    return true;
}
