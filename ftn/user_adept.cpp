// The AdeptXBBS user file "Users": 1266-byte records, terminated name at 0, the
// deleted flag 0x400 in the u32 at 642.
#include "ftn/user_files.h"

XbbsUser::XbbsUser() : VUser(1266, 36) {}

bool XbbsUser::is_valid() const {
    return (get32(642) & 0x400) == 0;
}

bool XbbsUser::read_next() {
    if (!read_raw()) return false;
    take_terminated_name(0);
    return is_valid();
}
