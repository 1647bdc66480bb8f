// VStrBag: many small strings in one tracked allocation, back to back, followed
// by one int32 offset per entry; the buffer grows in whole 4,096-byte blocks and
// is saved and loaded in one piece. VStrBag2 keeps its strings in pairs and
// counts pairs.
#pragma once

#include <cstdint>

#include "lib/bytes.h"

class vfile;

class VStrBag {
  public:
    VStrBag();
    VStrBag(const VStrBag& other);
    VStrBag& operator=(const VStrBag& other);
    virtual ~VStrBag();

    // Number of entries (a subclass may count otherwise).
    virtual int count() const;

    // Releases the buffer and empties the bag.
    void free_buffer();
    // Adds a string with its terminator; returns the new entry's index.
    int add(const char* text);
    // Adds n bytes as an entry; returns its index (-1 for a negative n).
    int add_data(const void* bytes, int n);
    void change(int i, const char* text);
    void change_data(int i, const void* bytes, int n);
    // Entry i; an index outside the bag gives an empty text.
    const char* get(int i) const;

    void save(vbytes::ByteWriter& out) const;
    // Counts or offsets that do not agree with the input fail the reader and
    // leave the bag unchanged.
    bool load(vbytes::ByteReader& in);
    // The same forms on a file's stream; false on a read error (the file's
    // status tells which) or on a stored form that does not agree.
    bool save(vfile& f) const;
    bool load(vfile& f);

    int entries() const { return count_; }
    int data_bytes() const { return data_bytes_; }
    int used() const { return data_bytes_ + 4 * count_; }
    int buffer_size() const { return size_; }
    const char* buffer() const { return buffer_; }
    int offset(int i) const;
    static constexpr int kBlock = 4096;

  protected:
    char* buffer_ = nullptr;
    int data_bytes_ = 0;
    int count_ = 0;
    int block_ = kBlock;
    int size_ = 0;  // allocated bytes, whole blocks

  private:
    void set_offset(int i, int value);
    int extent(int i) const;  // bytes of entry i
    void resize_for(int used);
};

class VStrBag2 : public VStrBag {
  public:
    int count() const override { return count_ / 2; }
};
