/*
 * Holds three texts in one block, each closed by a NUL, with the second and third found by offset.
 * The block is either allocated here and freed by release, or the caller's storage, which owned_
 * tells apart. New contents are laid out or checked first and the old block given up after, so a
 * refused input leaves the set as it was. The string members of VMemBlocks at the end work out a
 * text's size with its terminator and pass it to the block calls.
 */
#include "lib/str_set3.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/file.h"
#include "lib/memory.h"
#include "lib/vstring.h"

// ---- VStrSet3 ----

VStrSet3::VStrSet3(const VStrSet3& other) {
    *this = other;
}

VStrSet3& VStrSet3::operator=(const VStrSet3& other) {
    // Copies through set, so the result owns its block even when other refers to a caller's;
    // copying a set without a buffer gives three empty texts of size 3.
    if (this != &other) set(other.first(), other.second(), other.third());
    return *this;
}

VStrSet3::~VStrSet3() {
    release();
}

// Leaves buffer_ pointing at the old block, so callers other than the destructor have to set the
// fields next. owned_ returns to true, and assign_in and refer_to clear it after the call.
void VStrSet3::release() {
    if (owned_) std::free(const_cast<char*>(buffer_));
    owned_ = true;
}

void VStrSet3::set(const char* a, const char* b, const char* c) {
    assign(a ? a : "", b ? b : "", c ? c : "");
}

namespace {
// Each text ends at its first NUL.
void cut_at_nul(std::string_view& a, std::string_view& b, std::string_view& c) {
    for (std::string_view* v : {&a, &b, &c})
        if (const void* nul = v->empty() ? nullptr : std::memchr(v->data(), 0, v->size()))
            *v = std::string_view(v->data(), size_t(static_cast<const char*>(nul) - v->data()));
}

// Copies a text up to its first NUL, ends it with one and returns the byte
// after that.
inline char* put_text(char* out, std::string_view v) {
    std::size_t n = v.size();
    if (n != 0) {
        if (const void* nul = std::memchr(v.data(), 0, n))
            n = std::size_t(static_cast<const char*>(nul) - v.data());
        std::memcpy(out, v.data(), n);
    }
    out[n] = '\0';
    return out + n + 1;
}

// Room for the texts as given: enough, as a text with a NUL takes less. Only
// texts too long for the set's int offsets are measured to their NULs first.
inline bool fits(std::string_view& a, std::string_view& b, std::string_view& c) {
    // Each test subtracts sizes already known to fit, so nothing wraps; the 3 leaves room for the
    // NULs.
    constexpr size_t kMax = size_t(INT_MAX) - 3;
    if (a.size() <= kMax && b.size() <= kMax - a.size() && c.size() <= kMax - a.size() - b.size())
        return true;
    cut_at_nul(a, b, c);
    return a.size() + b.size() + c.size() <= kMax;
}
}  // namespace

std::size_t VStrSet3::storage_size(std::string_view a, std::string_view b, std::string_view c) {
    // A text with a NUL takes less.
    return a.size() + b.size() + c.size() + 3;
}

void VStrSet3::assign(std::string_view a, std::string_view b, std::string_view c) {
    if (!fits(a, b, c)) return;
    char* p = static_cast<char*>(std::malloc(a.size() + b.size() + c.size() + 3));
    if (!p) check_alloc(nullptr, __FILE__, __LINE__);
    lay_out(p, a, b, c);
}

void VStrSet3::assign_in(char* storage, std::string_view a, std::string_view b,
                         std::string_view c) {
    if (!fits(a, b, c)) return;
    // The storage must not overlap the texts, as put_text copies with memcpy. "a", "bc" and ""
    // take 6 bytes, with offsets 2 and 5.
    lay_out(storage, a, b, c);
    // Set only after lay_out, whose release decides by the old value whether to free the old block
    // and then makes it true.
    owned_ = false;
}

bool VStrSet3::holds_texts(std::string_view block, std::size_t offset2, std::size_t offset3) {
    const std::size_t n = block.size();
    // The ranges come before the subscripts they guard. The smallest block is three NULs with
    // offsets 1 and 2; an extra NUL inside a text is let through and just ends it earlier.
    return n >= 3 && n <= std::size_t(INT_MAX) && offset2 >= 1 && offset3 > offset2 &&
           offset3 < n && block[offset2 - 1] == '\0' && block[offset3 - 1] == '\0' &&
           block[n - 1] == '\0';
}

bool VStrSet3::refer_to(std::string_view block, std::size_t offset2, std::size_t offset3) {
    if (!holds_texts(block, offset2, offset3)) return false;
    // The block must not lie in the set's own allocation, which is freed here.
    release();
    buffer_ = block.data();
    size_ = int(block.size());
    offset2_ = int(offset2);
    offset3_ = int(offset3);
    owned_ = false;
    return true;
}

void VStrSet3::lay_out(char* p, std::string_view a, std::string_view b, std::string_view c) {
    char* const second = put_text(p, a);
    char* const third = put_text(second, b);
    char* const end = put_text(third, c);
    // Released only now: the arguments may point into the old buffer.
    release();
    buffer_ = p;
    size_ = int(end - p);
    offset2_ = int(second - p);
    offset3_ = int(third - p);
}

void VStrSet3::change(const char* a, const char* b, const char* c) {
    set(a, b, c);
}

void VStrSet3::save(vbytes::ByteWriter& out) const {
    out.i32(size_).i32(offset2_).i32(offset3_);
    if (buffer_) out.bytes(buffer_, size_t(size_));
}

bool VStrSet3::load(vbytes::ByteReader& in) {
    int32_t size = in.i32(), o2 = in.i32(), o3 = in.i32();
    if (!in.ok()) return false;
    auto fail = [&in] {
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    };
    // What save writes for a set without a buffer: three zeros and no bytes.
    if (size == 0 && o2 == 0 && o3 == 0) {
        release();
        buffer_ = nullptr;
        size_ = offset2_ = offset3_ = 0;
        return true;
    }
    if (size < 3 || size_t(size) > in.remaining() || o2 < 1 || o3 <= o2 || o3 >= size)
        return fail();
    auto bytes = in.bytes(size_t(size));
    // Each string must end inside its own slot.
    if (bytes[size_t(o2) - 1] != 0 || bytes[size_t(o3) - 1] != 0 || bytes[size_t(size) - 1] != 0)
        return fail();
    char* p = static_cast<char*>(std::malloc(size_t(size)));
    if (!p) check_alloc(nullptr, __FILE__, __LINE__);
    std::memcpy(p, bytes.data(), size_t(size));
    release();
    buffer_ = p;
    size_ = size;
    offset2_ = o2;
    offset3_ = o3;
    return true;
}

namespace {
int32_t head32(const std::vector<uint8_t>& r, size_t at) {
    return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
                   uint32_t(r[at + 3]) << 24);
}
}  // namespace

bool VStrSet3::save(vfile& f) const {
    vbytes::ByteWriter w;
    save(w);
    return vfile_put(f, w.data());
}

bool VStrSet3::load(vfile& f) {
    std::vector<uint8_t> rec;
    if (!vfile_take(f, 12, rec)) return false;
    int32_t size = head32(rec, 0);
    // Only the sign is checked here; load on the reader tests size and offsets, with head and
    // texts together in rec.
    if (size < 0 || !vfile_take(f, size_t(size), rec)) return false;
    vbytes::ByteReader r(rec);
    return load(r);
}

// ---- string blocks of VMemBlocks ----

namespace {
inline uint32_t with_terminator(const char* text) {
    return uint32_t(std::strlen(text)) + 1;
}
}  // namespace

int VMemBlocks::add_string(const char* text) {
    if (!text) text = "";
    return add(text, with_terminator(text));
}

int VMemBlocks::add_vstring(const vstring& text) {
    // The length comes from the vstring and not from a scan, so bytes behind a NUL inside it are
    // counted too.
    return add(text.c_str(), uint32_t(text.length()) + 1);
}

int VMemBlocks::change_string(int i, const char* text) {
    if (!text) text = "";
    return change(i, text, with_terminator(text));
}

int VMemBlocks::change_vstring(int i, const vstring& text) {
    return change(i, text.c_str(), uint32_t(text.length()) + 1);
}

int VMemBlocks::insert_string(int i, const char* text) {
    if (!text) text = "";
    return insert(i, text, with_terminator(text));
}

int VMemBlocks::insert_vstring(int i, const vstring& text) {
    return insert(i, text.c_str(), uint32_t(text.length()) + 1);
}

void VMemBlocks::add_tokens(const char* text, const char* delimiters) {
    if (!text) return;
    if (!delimiters) delimiters = ", \t";
    std::string copy(text);
    size_t pos = 0;
    while (pos < copy.size()) {
        size_t end = copy.find_first_of(delimiters, pos);
        if (end == std::string::npos) end = copy.size();
        // Runs of delimiters give no empty strings: "a,,b" adds "a" and "b".
        if (end > pos) add_string(copy.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
}
