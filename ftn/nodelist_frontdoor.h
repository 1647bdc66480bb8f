// `ftn_frontdoor_nodelist_index`: the nodelist reader for FrontDoor's
// compiled index, the B-trees "NODELIST.FDX" (by address) and "USERLIST.FDX"
// (by sysop name), whose keys point into the raw nodelist, the private node
// and point lists or the private node database "FDNODE.FDA". Read only; a
// damaged tree ends a search as "not found" with a notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/nodelist.h"
#include "lib/file.h"

class ftn_frontdoor_nodelist_index : public ftn_nodelist_index_base {
  public:
    static constexpr std::size_t kHeaderSize = 260;
    static constexpr std::size_t kAddressPageSize = 741;
    static constexpr std::size_t kNamePageSize = 1061;
    static constexpr std::size_t kAddressKeySize = 23;
    static constexpr std::size_t kNameKeySize = 33;
    static constexpr std::size_t kPageHead = 5;
    static constexpr int kMaxKeys = 32;
    static constexpr std::size_t kMaxDepth = 8;
    static constexpr std::size_t kNameWidth = 15;
    static constexpr std::size_t kFdaRecordSize = 178;

    ftn_frontdoor_nodelist_index() = default;
    ~ftn_frontdoor_nodelist_index() override { close(); }

    int find() override;
    int open() override;
    void close() override;
    int find_name(std::string_view text) override;
    int find_address(const ftn_addr& address) override;
    int previous() override;
    int next() override;
    int first() override;
    int last() override;
    void push_position() override { pushed_ = cur_; }
    void pop_position() override;
    const char* index_name() override;
    const char* nodelist_name() override;

    // The 15-character key of a search text: "john q smith" becomes
    // "SMITH JOHN Q" padded with blanks.
    static std::string name_key(std::string_view text);

  private:
    // The key path from the root: on each level the page and the place of the
    // descent (between keys `key` - 1 and `key`, counted from 1).
    struct level {
        std::uint32_t page = 0;
        int key = 0;
    };
    struct position {
        std::uint32_t page = 0;
        int key = 0;  // 1 ... count of the page
        std::vector<level> path;
        std::vector<std::uint8_t> bytes;  // the page
    };

    std::size_t page_size() const { return by_name ? kNamePageSize : kAddressPageSize; }
    std::size_t key_size() const { return by_name ? kNameKeySize : kAddressKeySize; }
    vfile& index_file() { return by_name ? userlist_ : nodelist_; }
    // Reads a page into pos.bytes with its checks; false (and the notice) when
    // the page cannot be a key page of this index.
    bool read_page(std::uint32_t page, position& pos);
    int key_count(const position& pos) const { return pos.bytes.empty() ? 0 : pos.bytes[0]; }
    // The child page left of key k (0: the page's first child).
    std::uint32_t child(const position& pos, int k) const;
    const std::uint8_t* key(const position& pos, int k) const;
    ftn_addr key_address(const position& pos, int k) const;
    int compare(const position& pos, int k) const;
    bool descend(position& pos, std::uint32_t page, bool to_last);
    bool step_forward(position& pos);
    bool step_back(position& pos);
    // Makes pos current, loads its entry and sets found from the key.
    void take(position& pos);
    void load_entry();
    void clear_position();

    vfile nodelist_, userlist_, raw_, private_nodes_, private_points_;
    bool intermail_ = false;
    std::string extension_;
    std::string raw_name_;
    std::uint32_t page_count_ = 0;
    position cur_, pushed_;
    std::string search_name_ = std::string(kNameWidth, ' ');
    ftn_addr search_address_;
};
