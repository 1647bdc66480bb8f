// The Maximus user file "user.bbs": terminated name at 0, deleted bit in the u16
// at 164, the user's number u16 at 108 and the record size / 20 in byte 161.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ftn/user_files.h"

namespace {
constexpr std::size_t kDefaultSize = 240;
constexpr std::size_t kOldSize = 180;
}  // namespace

MaximusUser::MaximusUser() : VUser(kDefaultSize, 36) {
    put8(161, kDefaultSize / 20);
}

bool MaximusUser::is_valid() const {
    return (get16(164) & 1) == 0;
}

void MaximusUser::learn_record_size() {
    learn_size_ = false;
    vfile* f = file();
    if (!f) return;
    const long long len = f->filelength();
    if (len < static_cast<long long>(kOldSize)) return;
    const long long here = f->tell();
    std::vector<std::uint8_t> first(kDefaultSize, 0);
    f->lseek(0, SEEK_SET);
    std::size_t got = 0;
    while (got < first.size()) {
        const long r = f->read(first.data() + got, first.size() - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    f->lseek(here < 0 ? 0 : here, SEEK_SET);
    // A record too small for the fields we use cannot be right; take the old size.
    std::size_t size = first[161] ? std::size_t{first[161]} * 20 : kOldSize;
    if (size < kOldSize) size = kOldSize;
    if (size != buffer_.size()) resize_buffer(size);
}

void MaximusUser::prepare_find() {
    if (learn_size_) learn_record_size();
}

bool MaximusUser::read_next() {
    if (learn_size_) learn_record_size();
    if (!read_raw()) return false;
    take_terminated_name(0);
    if (!is_valid()) return false;
    highest_ = std::max<std::uint32_t>(highest_, get16(108));
    return true;
}

void MaximusUser::found() {
    VUser::found();
    set_found_index(get16(108));
}

void MaximusUser::recinit(std::string_view name) {
    VUser::recinit(name);
    ++highest_;
    put16(108, static_cast<std::uint16_t>(highest_));
    put8(161, static_cast<std::uint8_t>(buffer_.size() / 20));
    put16(164, 2);
    put16(140, 0xFFFE);
}
