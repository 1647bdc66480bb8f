// The Hudson user record (158 bytes): length-prefixed name at 0, deleted bit in
// byte 119, posted counter u16 at 128, last-read value u16 at 130.
#include "ftn/user_files.h"

HudsonUser::HudsonUser() : VUser(158, 36) {}

bool HudsonUser::is_valid() const {
    return (get8(119) & 1) == 0;
}

bool HudsonUser::read_next() {
    if (!read_raw()) return false;
    take_pascal_name(0);
    return is_valid();
}

void HudsonUser::inc_posted(std::uint32_t n) {
    if (!read_record()) return;
    put16(128, static_cast<std::uint16_t>(get16(128) + n));
    write_record();
}

std::uint32_t HudsonUser::get_lastread() {
    if (!read_record()) return 0;
    return get16(130);
}

void HudsonUser::set_lastread(std::uint32_t value) {
    if (!read_record()) return;
    put16(130, static_cast<std::uint16_t>(value));
    write_record();
}

void HudsonUser::recinit(std::string_view name) {
    VUser::recinit(name);
    store_pascal_name(0, name_);
}
