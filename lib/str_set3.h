// VStrSet3: three strings in one allocation (a driver's echo id, description
// and path). The string-block members of VMemBlocks are defined with it.
#pragma once

#include <cstddef>
#include <string_view>

#include "lib/bytes.h"

class vfile;
#include "lib/mem_blocks.h"

class VStrSet3 {
  public:
    VStrSet3() = default;
    VStrSet3(const VStrSet3& other);
    VStrSet3& operator=(const VStrSet3& other);
    ~VStrSet3();

    // Null arguments count as empty strings. The arguments may point into the
    // set's own strings; the old buffer is released after the copy.
    void set(const char* a, const char* b, const char* c);
    void change(const char* a, const char* b, const char* c);
    // The same from views; each text ends at its first NUL, as with set.
    void assign(std::string_view a, std::string_view b, std::string_view c);
    // The same in storage of the caller's that outlives the set, of at least
    // storage_size(a, b, c) bytes; the set does not free it, and a later
    // change takes a buffer of its own.
    static std::size_t storage_size(std::string_view a, std::string_view b, std::string_view c);
    void assign_in(char* storage, std::string_view a, std::string_view b, std::string_view c);
    // True when a block holds three texts laid out as the set lays them out,
    // the second at offset2 and the third at offset3: each ends with a NUL
    // before the next begins, the third at the block's end (a text ends at its
    // first NUL, as with set). The same check as load makes of a stored form.
    static bool holds_texts(std::string_view block, std::size_t offset2, std::size_t offset3);
    // The texts of such a block taken where they are, in storage of the
    // caller's that outlives the set and is never written: nothing is copied,
    // the set does not free it, and a later change takes a buffer of its own.
    // False, and the set unchanged, when the block does not hold them.
    bool refer_to(std::string_view block, std::size_t offset2, std::size_t offset3);

    const char* first() const { return buffer_ ? buffer_ : ""; }
    const char* second() const { return buffer_ ? buffer_ + offset2_ : ""; }
    const char* third() const { return buffer_ ? buffer_ + offset3_ : ""; }
    int size() const { return size_; }
    int offset2() const { return offset2_; }
    int offset3() const { return offset3_; }

    void save(vbytes::ByteWriter& out) const;
    // A head that does not agree with the bytes fails the reader and leaves the
    // set unchanged.
    bool load(vbytes::ByteReader& in);
    // The same forms on a file's stream; false on a read error (the file's
    // status tells which) or on a stored form that does not agree.
    bool save(vfile& f) const;
    bool load(vfile& f);

  private:
    // Lays the texts out in p (room for all three and their NULs), each up to
    // its first NUL.
    void lay_out(char* p, std::string_view a, std::string_view b, std::string_view c);
    void release();

    const char* buffer_ = nullptr;
    int size_ = 0;
    int offset2_ = 0;
    int offset3_ = 0;
    bool owned_ = true;  // false: the caller's storage
};
