// `ftn_version7_nodelist_index`: the nodelist reader for Version 7 indexes:
// the B-trees "NODEX.NDX" (by address) and "SYSOP.NDX" or "NODEX.SDX" (by
// sysop name), the node records of "NODEX.DAT" with their packed texts, and
// the optional raw lines of "NODEX.DTP". Read only; a damaged tree ends a
// search as "not found" with a notice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/nodelist.h"
#include "lib/file.h"

class ftn_version7_nodelist_index : public ftn_nodelist_index_base {
  public:
    static constexpr std::size_t kBlockHead = 16;
    static constexpr std::size_t kIndexRef = 12;
    static constexpr std::size_t kLeafRef = 8;
    static constexpr std::size_t kMinBlock = 64;
    static constexpr std::size_t kMaxBlock = 8192;
    static constexpr std::size_t kMaxDepth = 16;
    static constexpr std::size_t kMaxKey = 160;
    static constexpr std::size_t kDatHead = 22;
    static constexpr std::size_t kMaxRawLine = 1024;
    static constexpr std::uint32_t kLeaf = 0xFFFFFFFF;
    // The packing alphabet: 40 characters, blank first. The last place, which
    // the format leaves open, shows as "?".
    static constexpr char kPackTable[41] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789?";

    ftn_version7_nodelist_index() = default;
    ~ftn_version7_nodelist_index() override { close(); }

    int find() override;
    int open() override;
    void close() override;
    int find_name(std::string_view text) override;
    int find_address(const ftn_addr& address) override;
    int previous() override;
    int next() override;
    int first() override;
    int last() override;
    void push_position() override;
    void pop_position() override;
    const char* index_name() override;
    const char* nodelist_name() override;

    // The name key of a search text: "." becomes a blank, then the last word,
    // ", " and the rest, name-capitalised.
    static std::string name_key(std::string_view text);
    // Three characters per little-endian 16-bit word.
    static std::string unpack(const std::uint8_t* data, std::size_t size);

  private:
    struct block {
        std::uint32_t number = 0;
        std::uint32_t first_child = kLeaf, prev = 0, next = 0;
        int count = 0;
        std::vector<std::uint8_t> bytes;
        bool leaf() const { return first_child == kLeaf; }
    };

    vfile& index_file() { return by_name ? names_ : addresses_; }
    // Reads and checks block n of the index in use: its key count fits the
    // block and every key lies inside it.
    bool read_block(std::uint32_t n, block& b);
    std::string_view key_of(const block& b, int k) const;  // k from 0
    std::uint32_t ref_value(const block& b, int k, int field) const;
    int compare(std::string_view key) const;
    void load_entry();

    vfile addresses_, names_, dat_, dtp_;
    std::array<std::uint8_t, 5> dtp_head_{};
    std::uint32_t block_size_ = 0, root_ = 0, block_count_ = 0;
    block cur_;
    int key_ = -1;  // in the current leaf; -1: no current entry
    bool from_dtp_ = false;
    std::uint32_t pushed_block_ = 0;
    int pushed_key_ = -1;
    std::string search_name_;
    ftn_addr search_address_;
};
