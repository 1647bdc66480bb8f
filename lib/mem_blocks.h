// VMemBlocks: variable-length entries back to back in one data buffer, with a
// separate index of {offset, length, extra bytes} records. Buffers grow in whole
// steps and never shrink. The string-block members add, change and insert
// zero-terminated strings and split texts into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/bytes.h"

class vfile;

class vstring;

class VMemBlocks {
  public:
    struct Marker {
        uint32_t start;  // first entry covered
        uint32_t end;    // one past the last entry covered
    };

    explicit VMemBlocks(int data_step = 8192, int index_step = 4096, int extra = 0);
    VMemBlocks(const VMemBlocks&) = delete;
    VMemBlocks& operator=(const VMemBlocks&) = delete;
    ~VMemBlocks();

    // Empties the container; with release the buffers are freed as well.
    void clear(bool release = true);
    // Each returns the entry's index, or -1 when the index is outside the list
    // or the container would pass 4 GB.
    int add(const void* bytes, uint32_t n);
    int insert(int i, const void* bytes, uint32_t n);  // at or past the end: add
    int change(int i, const void* bytes, uint32_t n);
    // Copies entry i (at most out.size() bytes); returns the bytes copied.
    uint32_t get(int i, std::span<uint8_t> out) const;
    void delete_range(int start, int end);  // entries start .. end - 1
    // Becomes a copy of other (its steps and extra included).
    void assign(const VMemBlocks& other);

    void save(vbytes::ByteWriter& out) const;
    // Counts, offsets or markers that do not agree fail the reader and leave
    // the container unchanged.
    bool load(vbytes::ByteReader& in);
    // The same forms on a file's stream; false on a read error (the file's
    // status tells which) or on a stored form that does not agree.
    bool save(vfile& f) const;
    bool load(vfile& f);

    int add_marker(int start, int end);  // returns the marker's number
    void remove_marker(int marker);

    // String blocks: the text with its terminator.
    int add_string(const char* text);
    int add_vstring(const vstring& text);
    int change_string(int i, const char* text);
    int change_vstring(int i, const vstring& text);
    int insert_string(int i, const char* text);
    int insert_vstring(int i, const vstring& text);
    // Splits a copy of text at any of the delimiters (", \t" when null),
    // skipping empty tokens, and adds each token as a string.
    void add_tokens(const char* text, const char* delimiters);

    int count() const { return int(entries_); }
    uint32_t used() const { return used_; }
    uint32_t length(int i) const;
    // Entry i's bytes; null outside the list. Read as a string, an entry always
    // ends inside the buffer (a zero byte follows the data).
    const uint8_t* data(int i) const;
    const char* string(int i) const { return reinterpret_cast<const char*>(data(i)); }
    // The caller's extra bytes of entry i (empty outside the list).
    std::span<uint8_t> extra(int i);
    int data_capacity() const { return data_capacity_; }
    int index_capacity() const { return index_capacity_; }
    int entry_size() const { return entry_size_; }
    const std::vector<Marker>& markers() const { return markers_; }

  private:
    uint8_t* record(uint32_t i) const { return index_ + size_t(i) * size_t(entry_size_); }
    uint32_t rec_offset(uint32_t i) const;
    uint32_t rec_length(uint32_t i) const;
    void set_rec(uint32_t i, uint32_t offset, uint32_t length);
    bool grow_data(size_t need);
    bool grow_index(size_t records);

    uint8_t* data_ = nullptr;  // data_capacity_ + 1 bytes; data_[used_] is 0
    uint8_t* index_ = nullptr;
    uint32_t used_ = 0;
    uint32_t entries_ = 0;
    int data_step_;
    int data_capacity_ = 0;
    int index_capacity_ = 0;
    int extra_;
    int index_step_;
    int entry_size_;
    std::vector<Marker> markers_;
};
