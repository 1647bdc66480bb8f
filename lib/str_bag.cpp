/*
 * Keeps entries back to back in one buffer, followed directly by an index of four-byte
 * little-endian offsets, then zero bytes to the end of the last block. Adding or changing an entry
 * shifts the index, and a change of length shifts the entries behind it too, so a pointer from get
 * holds only until the next change. The stored form is the data size, the entry count and the used
 * part of the buffer, and loading checks it whole before the old contents go.
 */
#include "lib/str_bag.h"

#include <climits>
#include <cstring>
#include <string>

#include "lib/file.h"
#include "lib/memory.h"
#include "lib/vstring.h"

namespace {
inline bool inside(const void* p, const char* buf, int size) {
    auto* c = static_cast<const char*>(p);
    return buf && c >= buf && c < buf + size;
}
}  // namespace

VStrBag::VStrBag() = default;

VStrBag::VStrBag(const VStrBag& other) {
    *this = other;
}

VStrBag& VStrBag::operator=(const VStrBag& other) {
    if (this == &other) return *this;
    free_buffer();
    if (other.buffer_) {
        buffer_ = static_cast<char*>(DBG_MALLOC(size_t(other.size_)));
        std::memcpy(buffer_, other.buffer_, size_t(other.size_));
        size_ = other.size_;
        data_bytes_ = other.data_bytes_;
        count_ = other.count_;
    }
    return *this;
}

VStrBag::~VStrBag() {
    free_buffer();
}

int VStrBag::count() const {
    return count_;
}

void VStrBag::free_buffer() {
    DBG_FREE(buffer_);
    buffer_ = nullptr;
    // A bag without buffer holds nothing: keeping the counts would let a later
    // add write through a null buffer.
    size_ = data_bytes_ = count_ = 0;
}

int VStrBag::offset(int i) const {
    if (i < 0 || i >= count_) return -1;
    auto* p = reinterpret_cast<const unsigned char*>(buffer_ + data_bytes_ + 4 * i);
    return int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The position depends on data_bytes_, so that has to be up to date, and the index already moved,
// before a call.
void VStrBag::set_offset(int i, int value) {
    auto* p = reinterpret_cast<unsigned char*>(buffer_ + data_bytes_ + 4 * i);
    auto v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int VStrBag::extent(int i) const {
    int end = i + 1 < count_ ? offset(i + 1) : data_bytes_;
    return end - offset(i);
}

// Sizes the buffer to whole blocks for `used` bytes; bytes past used stay zero,
// so every entry read as a string ends inside the buffer.
void VStrBag::resize_for(int used) {
    // One block more than the division gives, so at least one zero byte stays behind the used
    // ones: 4095 used bytes take 4096, and 4096 take 8192.
    int want = (used / block_ + 1) * block_;
    if (want != size_) {
        buffer_ = static_cast<char*>(DBG_REALLOC(buffer_, size_t(want)));
        size_ = want;
    }
    std::memset(buffer_ + used, 0, size_t(size_ - used));
}

int VStrBag::add(const char* text) {
    if (!text) text = "";
    return add_data(text, int(std::strlen(text)) + 1);
}

int VStrBag::add_data(const void* bytes, int n) {
    if (n < 0 || (n > 0 && !bytes)) return -1;
    int used = this->used();
    // Subtracting from INT_MAX keeps the test itself from overflowing; a block is left over for
    // the rounding up in resize_for.
    if (n > INT_MAX - used - 4 - block_) return -1;
    // The source may be one of our own entries: keep a copy across the move.
    std::string copy;
    if (inside(bytes, buffer_, size_)) {
        copy.assign(static_cast<const char*>(bytes), size_t(n));
        bytes = copy.data();
    }
    if (!buffer_) {
        buffer_ = static_cast<char*>(DBG_CALLOC(1, size_t(block_)));
        size_ = block_;
    }
    // used / block_ changes just when the rounded size does: from 4090 used bytes, 2 more and
    // their 4 index bytes make 4096, which needs a second block.
    if (used / block_ != (used + n + 4) / block_) resize_for(used + n + 4);
    // The index moves up by n to open the gap before the entry is written there; the new offset
    // comes last, once both counts place its slot.
    std::memmove(buffer_ + data_bytes_ + n, buffer_ + data_bytes_, size_t(4 * count_));
    if (n) std::memcpy(buffer_ + data_bytes_, bytes, size_t(n));
    int at = data_bytes_;
    data_bytes_ += n;
    ++count_;
    set_offset(count_ - 1, at);
    return count_ - 1;
}

void VStrBag::change(int i, const char* text) {
    if (!text) text = "";
    change_data(i, text, int(std::strlen(text)) + 1);
}

void VStrBag::change_data(int i, const void* bytes, int n) {
    if (i < 0 || i >= count_ || n < 0 || (n > 0 && !bytes)) return;
    std::string copy;
    if (inside(bytes, buffer_, size_)) {
        copy.assign(static_cast<const char*>(bytes), size_t(n));
        bytes = copy.data();
    }
    int used = this->used();
    int off = offset(i);
    int old = extent(i);
    int d = n - old;
    if (d > INT_MAX - used - block_) return;
    int tail = off + old;  // later entries and the whole index move by d
    // Growing comes before the move so the target exists; shrinking comes after it, as resize_for
    // zeroes and may give up bytes the tail is still in. From "ab" to "abcd", d is 5 - 3 = 2.
    if (d > 0) resize_for(used + d);
    std::memmove(buffer_ + tail + d, buffer_ + tail, size_t(used - tail));
    if (d < 0) resize_for(used + d);
    if (n) std::memcpy(buffer_ + off, bytes, size_t(n));
    data_bytes_ += d;
    for (int k = i + 1; k < count_; ++k) set_offset(k, offset(k) + d);
}

const char* VStrBag::get(int i) const {
    if (i < 0 || i >= count_) return "";
    return buffer_ + offset(i);
}

void VStrBag::save(vbytes::ByteWriter& out) const {
    out.i32(data_bytes_);
    out.i32(count_);
    if (buffer_) out.bytes(buffer_, size_t(used()));
}

bool VStrBag::load(vbytes::ByteReader& in) {
    int32_t data = in.i32();
    int32_t count = in.i32();
    if (!in.ok()) return false;
    // 64 bits, so four times the largest count cannot wrap round the tests below.
    int64_t used = int64_t(data) + 4 * int64_t(count);
    if (data < 0 || count < 0 || used > int64_t(in.remaining()) || used > INT_MAX - block_) {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    }
    auto bytes = in.bytes(size_t(used));
    // Entries lie back to back: offsets start at 0, never fall, stay inside the data.
    int64_t prev = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + data + 4 * i;
        int64_t o = int64_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                            uint32_t(p[3]) << 24);
        // Equal offsets pass, since an entry may have no bytes; read unsigned, a stored negative
        // offset comes out larger than data and fails.
        if (o < prev || o > data || (i == 0 && o != 0)) {
            in.skip(in.remaining() + 1);
            return false;
        }
        prev = o;
    }
    free_buffer();
    if (used == 0) return true;
    resize_for(int(used));
    std::memcpy(buffer_, bytes.data(), size_t(used));
    data_bytes_ = data;
    count_ = count;
    return true;
}

namespace {
int32_t head32(const std::vector<uint8_t>& r, size_t at) {
    return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
                   uint32_t(r[at + 3]) << 24);
}
}  // namespace

bool VStrBag::save(vfile& f) const {
    vbytes::ByteWriter w;
    save(w);
    return vfile_put(f, w.data());
}

bool VStrBag::load(vfile& f) {
    std::vector<uint8_t> rec;
    if (!vfile_take(f, 8, rec)) return false;
    int64_t data = head32(rec, 0), count = head32(rec, 4);
    if (data < 0 || count < 0 || data + 4 * count > INT_MAX - block_) return false;
    // The reader below starts again at the head, so this call must add to the eight bytes in rec.
    if (!vfile_take(f, size_t(data + 4 * count), rec)) return false;
    vbytes::ByteReader r(rec);
    return load(r);
}
