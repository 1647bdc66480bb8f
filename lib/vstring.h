// vstring: the program's growable string kept in records. Buffers are sized
// exactly (no growth factor); every empty string points at one shared static
// empty text, so empty strings allocate nothing. Stored as an int32 length
// followed by the text and its terminating zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/bytes.h"

class vfile;

class vstring {
  public:
    vstring() noexcept;
    vstring(const char* text);  // NOLINT: converting, like a string literal
    vstring(const vstring& other);
    vstring(vstring&& other) noexcept;
    // At most n characters of a buffer (stops early at a zero byte); capacity n.
    vstring(const char* text, int n);
    // n copies of c.
    vstring(int n, char c);
    explicit vstring(char c);
    ~vstring();

    vstring& operator=(char c);
    vstring& operator=(const char* text);  // null changes nothing
    vstring& operator=(const vstring& other);
    vstring& operator=(vstring&& other) noexcept;
    vstring& operator+=(char c);
    vstring& operator+=(const char* text);
    vstring& operator+=(const vstring& other);

    const char* c_str() const { return text_; }
    // Writable text; the buffer holds capacity() characters and a terminator.
    // Never write through it while capacity() is 0.
    char* data() { return text_; }
    int length() const { return length_; }
    int capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }
    // True while the string holds no buffer of its own (the shared empty text).
    bool is_shared_empty() const;

    // Makes room for n characters. A string that already has room keeps its
    // text; otherwise the buffer is replaced by an empty one of exactly n + 1
    // bytes. n == 0 releases the buffer (back to the shared empty text).
    void reserve(int n);
    // Length n: cut, or grown with fill (the buffer is reallocated to exactly
    // n + 1 bytes when it is too small, keeping the text).
    void resize(int n, char fill = ' ');

    void trim();   // trailing characters of code 32 or below
    void strip();  // leading and trailing characters of code 32 or below
    void upper();  // ASCII letters only
    void lower();
    void strip_quotes();  // one pair of enclosing quotes
    bool is_blank() const;
    int find_char(char c, int start = 0) const;  // -1 when absent
    void cut_at(const char* p);                  // p must point into the text
    int compare(const vstring& other) const;
    int compare_nocase(const vstring& other) const;
    // Replaces every occurrence of from (without case) by to; true when any was.
    bool replace_all(const char* from, const char* to);
    // printf into a 2,048-byte work buffer (results cut at 2,047 characters).
    int format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    void save(vbytes::ByteWriter& out) const;
    // A length that runs past the input, or a negative one, fails the reader
    // and leaves the string unchanged.
    bool load(vbytes::ByteReader& in);
    // The same forms on a file's stream; false on a read error (the file's
    // status tells which) or on a stored form that does not agree.
    bool save(vfile& f) const;
    bool load(vfile& f);

    friend bool operator==(const vstring& a, const vstring& b) { return a.compare(b) == 0; }

  private:
    void assign_bytes(const char* text, int n);  // text may point into our own buffer
    void release();

    char* text_;
    int capacity_;
    int length_;
};

inline vbytes::ByteWriter& operator<<(vbytes::ByteWriter& out, const vstring& s) {
    s.save(out);
    return out;
}
inline vfile& operator<<(vfile& f, const vstring& s) {
    s.save(f);
    return f;
}
inline vfile& operator>>(vfile& f, vstring& s) {
    s.load(f);
    return f;
}
inline vbytes::ByteReader& operator>>(vbytes::ByteReader& in, vstring& s) {
    s.load(in);
    return in;
}

// Record helpers for the containers' file forms: write the bytes to the file's
// stream; append n bytes read from it (in pieces, so a damaged length fails at
// the end of the file instead of allocating first).
bool vfile_put(vfile& f, const std::vector<uint8_t>& bytes);
bool vfile_take(vfile& f, std::size_t n, std::vector<uint8_t>& out);
