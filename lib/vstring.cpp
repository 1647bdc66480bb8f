/*
 * Implements vstring, a text held in a malloc'd buffer with a capacity and a length, and the
 * record helpers that store it. A string without a buffer points at the static shared_empty with
 * capacity 0, so each path that frees, reallocates or writes has to tell the two states apart.
 * Most assignments end in assign_bytes, which reuses a buffer with room or makes one of the exact
 * size, while appends and resize grow the old one through realloc. The file forms go through the
 * byte reader and writer, so both kinds of storage share one layout.
 */
#include "lib/vstring.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/file.h"
#include "lib/memory.h"
#include "lib/str_util.h"

namespace {
// Never written, never freed; only its terminator is ever read.
char shared_empty[1] = {0};

// Running out of memory is fatal (reported through the tracked-memory layer).
char* checked(void* p, int line) {
    // The caller passes its own line number, so the report names the allocation that failed and
    // not this helper.
    if (!p) check_alloc(nullptr, __FILE__, line);
    return static_cast<char*>(p);
}

// Adds the byte for the terminator to n. The bytes come uninitialised, so the caller must write
// the terminator itself.
char* alloc_text(int n) {
    return checked(std::malloc(size_t(n) + 1), __LINE__);
}

// Independent of the locale: bytes above 0x7F come back unchanged.
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
}  // namespace

vstring::vstring() noexcept : text_(shared_empty), capacity_(0), length_(0) {}

vstring::vstring(const char* text) : vstring() {
    *this = text;
}

// Takes over the capacity of the source, not just its length, so room reserved there exists in the
// copy as well. A source that is empty but has a buffer gives a copy without one.
vstring::vstring(const vstring& other) : vstring() {
    if (other.length_ == 0) return;
    text_ = alloc_text(other.capacity_);
    capacity_ = other.capacity_;
    std::memcpy(text_, other.text_, size_t(other.length_) + 1);
    length_ = other.length_;
}

vstring::vstring(vstring&& other) noexcept
    : text_(other.text_), capacity_(other.capacity_), length_(other.length_) {
    // The source goes back to the shared text, otherwise both destructors would free the same
    // buffer.
    other.text_ = shared_empty;
    other.capacity_ = other.length_ = 0;
}

vstring::vstring(const char* text, int n) : vstring() {
    if (n <= 0) return;
    reserve(n);
    // Reads stop at the first zero byte: the source may be shorter than n.
    size_t len = text ? strnlen(text, size_t(n)) : 0;
    std::memcpy(text_, text ? text : "", len);
    // Clears the unused rest and the terminator. With "ab" and n = 5, len is 2 and the four bytes
    // at 2 to 5 become zero, while capacity stays 5.
    std::memset(text_ + len, 0, size_t(n) - len + 1);
    length_ = int(len);
}

vstring::vstring(int n, char c) : vstring() {
    if (n <= 0) return;
    reserve(n);
    std::memset(text_, c, size_t(n));
    text_[n] = 0;
    // Zero bytes are no characters: with c == 0 the string has capacity n but length 0.
    length_ = c ? n : 0;
}

vstring::vstring(char c) : vstring() {
    *this = c;
}

vstring::~vstring() {
    release();
}

bool vstring::is_shared_empty() const {
    return text_ == shared_empty;
}

// The static text must not reach free. The fields are reset at once, so a second call does
// nothing.
void vstring::release() {
    if (text_ != shared_empty) std::free(text_);
    text_ = shared_empty;
    capacity_ = length_ = 0;
}

// An empty text gives the buffer back even when it has room, so reserved capacity does not survive
// an empty assignment.
void vstring::assign_bytes(const char* text, int n) {
    if (n == 0) {
        release();
        return;
    }
    if (capacity_ >= n) {
        // memmove, because text may be a part of this same buffer and overlap the target.
        std::memmove(text_, text, size_t(n));
    } else {
        // New buffer first: text may lie in the old one.
        char* p = alloc_text(n);
        std::memcpy(p, text, size_t(n));
        if (text_ != shared_empty) std::free(text_);
        text_ = p;
        capacity_ = n;
    }
    text_[n] = 0;
    length_ = n;
}

vstring& vstring::operator=(char c) {
    if (c == 0) {
        release();
        return *this;
    }
    assign_bytes(&c, 1);
    return *this;
}

vstring& vstring::operator=(const char* text) {
    if (text) assign_bytes(text, int(std::strlen(text)));
    return *this;
}

// The buffer grows to the source's capacity and does not shrink. An empty source releases our
// buffer, unless it has the larger capacity: with 10 there and 4 here, we get an empty text with
// room for 10.
vstring& vstring::operator=(const vstring& other) {
    if (this == &other) return *this;
    if (other.capacity_ > capacity_) {
        char* p = alloc_text(other.capacity_);
        if (text_ != shared_empty) std::free(text_);
        text_ = p;
        capacity_ = other.capacity_;
    } else if (other.length_ == 0) {
        release();
        return *this;
    }
    std::memcpy(text_, other.text_, size_t(other.length_) + 1);
    length_ = other.length_;
    return *this;
}

vstring& vstring::operator=(vstring&& other) noexcept {
    if (this != &other) {
        release();
        text_ = other.text_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        other.text_ = shared_empty;
        other.capacity_ = other.length_ = 0;
    }
    return *this;
}

// A zero character is ignored. Without spare room each call reallocates for one more character, so
// reserve first when building long texts.
vstring& vstring::operator+=(char c) {
    if (c) resize(length_ + 1, c);
    return *this;
}

vstring& vstring::operator+=(const char* text) {
    if (!text || !*text) return *this;
    int n = int(std::strlen(text));
    // With length 3 and capacity 5, appending four characters needs 7, so the buffer becomes
    // exactly 8 bytes.
    if (length_ + n > capacity_) {
        // The appended text may be our own: copy it before the buffer moves.
        std::string copy(text, size_t(n));
        char* p =
            checked(std::realloc(text_ == shared_empty ? nullptr : text_, size_t(length_ + n) + 1),
                    __LINE__);
        if (text_ == shared_empty) p[0] = 0;
        text_ = p;
        capacity_ = length_ + n;
        std::memcpy(text_ + length_, copy.data(), size_t(n));
    } else {
        // The text may be a tail of our own. Its length was taken above, so overwriting the old
        // terminator does no harm.
        std::memmove(text_ + length_, text, size_t(n));
    }
    length_ += n;
    text_[length_] = 0;
    return *this;
}

vstring& vstring::operator+=(const vstring& other) {
    if (this == &other) {
        std::string copy(other.text_, size_t(other.length_));
        return *this += copy.c_str();
    }
    return *this += other.text_;
}

// Growing drops the text because the old buffer is released first; use resize to keep it. A
// negative n counts as 0.
void vstring::reserve(int n) {
    if (n < 0) n = 0;
    if (capacity_ >= n && n != 0) return;
    release();
    if (n == 0) return;
    text_ = alloc_text(n);
    text_[0] = 0;
    capacity_ = n;
}

// "abc" resized to 6 with 'x' becomes "abcxxx"; with a zero fill it keeps length 3 and gains
// capacity 6.
void vstring::resize(int n, char fill) {
    if (n <= 0) {
        release();
        return;
    }
    if (capacity_ < n) {
        char* p =
            checked(std::realloc(text_ == shared_empty ? nullptr : text_, size_t(n) + 1), __LINE__);
        if (text_ == shared_empty) p[0] = 0;
        text_ = p;
        capacity_ = n;
    }
    if (length_ < n) std::memset(text_ + length_, fill, size_t(n - length_));
    text_[n] = 0;
    // A zero fill adds no characters: the length stays what the text holds.
    length_ = fill ? n : int(strnlen(text_, size_t(n)));
}

void vstring::trim() {
    // Capacity 0 means the shared static text, which must not be written, not even with a zero.
    if (capacity_ == 0) return;
    while (length_ > 0 && static_cast<unsigned char>(text_[length_ - 1]) <= 32) --length_;
    text_[length_] = 0;
}

void vstring::strip() {
    trim();
    if (capacity_ == 0) return;
    int i = 0;
    while (i < length_ && static_cast<unsigned char>(text_[i]) <= 32) ++i;
    if (i) {
        // Moves the terminator along. "  ab " is trimmed to "  ab", then three bytes move down by
        // two and the length becomes 2.
        std::memmove(text_, text_ + i, size_t(length_ - i) + 1);
        length_ -= i;
    }
}

void vstring::upper() {
    for (int i = 0; i < length_; ++i)
        if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = char(text_[i] - 'a' + 'A');
}

void vstring::lower() {
    for (int i = 0; i < length_; ++i) text_[i] = ascii_lower(text_[i]);
}

void vstring::strip_quotes() {
    if (capacity_ == 0) return;
    ::strip_quotes(text_);
    // The free function edits the bytes in place and knows nothing of length_, so the length is
    // measured again.
    length_ = int(std::strlen(text_));
}

bool vstring::is_blank() const {
    return ::is_blank(text_);
}

int vstring::find_char(char c, int start) const {
    if (start < 0) start = 0;
    for (int i = start; i < length_; ++i)
        if (text_[i] == c) return i;
    return -1;
}

void vstring::cut_at(const char* p) {
    // The end of the text is an accepted position and cuts nothing; pointers outside are ignored.
    if (capacity_ == 0 || p < text_ || p > text_ + length_) return;
    length_ = int(p - text_);
    text_[length_] = 0;
}

int vstring::compare(const vstring& other) const {
    return std::strcmp(text_, other.text_);
}

int vstring::compare_nocase(const vstring& other) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(text_);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other.text_);
    for (;; ++a, ++b) {
        int d = ascii_lower(char(*a)) - ascii_lower(char(*b));
        // When d is 0 and a has ended, b has ended too, so neither text is read past its
        // terminator.
        if (d || !*a) return d;
    }
}

// The result is built apart from the buffer, so from and to may point into this string. The search
// goes on behind each hit, so inserted text is not searched again: "aaa" with "aa" to "b" gives
// "ba".
bool vstring::replace_all(const char* from, const char* to) {
    if (!from || !*from) return false;
    if (!to) to = "";
    size_t fl = std::strlen(from);
    std::string out;
    const char* p = text_;
    bool any = false;
    while (const char* hit = str_find_nocase(from, p)) {
        out.append(p, hit);
        out += to;
        p = hit + fl;
        any = true;
    }
    if (!any) return false;
    out += p;
    assign_bytes(out.data(), int(out.size()));
    return true;
}

int vstring::format(const char* fmt, ...) {
    // Formatting into a separate buffer lets the arguments include this string's own text.
    char work[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(work, sizeof work, fmt, ap);
    va_end(ap);
    if (n < 0) work[0] = 0;
    *this = work;
    return length_;
}

// "ab" takes 7 bytes: four for the length, two characters and the zero. An empty string takes 5.
void vstring::save(vbytes::ByteWriter& out) const {
    out.i32(length_);
    out.bytes(text_, size_t(length_) + 1);
}

bool vstring::load(vbytes::ByteReader& in) {
    int32_t n = in.i32();
    if (!in.ok()) return false;
    if (n < 0) {
        // Asks for one byte more than there is, which cannot succeed.
        in.skip(in.remaining() + 1);  // marks the reader failed
        return false;
    }
    auto bytes = in.bytes(size_t(n) + 1);
    if (!in.ok()) return false;
    const char* src = reinterpret_cast<const char*>(bytes.data());
    // A zero byte inside the stored text ends it, so length_ agrees with what strlen finds.
    assign_bytes(src, int(strnlen(src, size_t(n))));
    return true;
}

bool vfile_put(vfile& f, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;
    return f.fwrite(bytes.data(), 1, bytes.size()) == bytes.size() && f.okay();
}

// Appends to out in pieces of at most 65,536 bytes: 150,000 are read as 65,536, 65,536 and 18,928.
// After a short read, out keeps the bytes that did arrive.
bool vfile_take(vfile& f, std::size_t n, std::vector<uint8_t>& out) {
    while (n > 0) {
        std::size_t k = std::min<std::size_t>(n, 65536);
        std::size_t at = out.size();
        out.resize(at + k);
        std::size_t got = f.fread(out.data() + at, 1, k);
        if (got != k) {
            out.resize(at + got);
            if (f.okay()) {
                uint8_t probe;
                f.read8(probe);  // records the end of the file in the status
            }
            return false;
        }
        n -= k;
    }
    return true;
}

bool vstring::save(vfile& f) const {
    vbytes::ByteWriter w;
    save(w);
    return vfile_put(f, w.data());
}

bool vstring::load(vfile& f) {
    std::vector<uint8_t> rec;
    // The length bytes stay at the front of rec and the text is appended to them, so the reader
    // below parses the complete stored form.
    if (!vfile_take(f, 4, rec)) return false;
    int32_t n = int32_t(uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 |
                        uint32_t(rec[3]) << 24);
    if (n < 0 || !vfile_take(f, size_t(n) + 1, rec)) return false;
    vbytes::ByteReader r(rec);
    return load(r);
}
