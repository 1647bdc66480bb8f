// Nodelist look-ups: `ftn_nodelist_entry` (one node as the program shows it,
// with the parser of raw nodelist lines), `ftn_nodelist_index_base` (the
// reader interface every nodelist index offers: search by sysop name or by
// address, then walk around the hit), `ftn_vireon_nodelist_index`, the
// reader of the program's own index "virenode.vxa", "virenode.vxn" and
// "virenode.vxl", and `ftn_fidouser_nodelist_index`, the reader of a sorted
// user list. Readers only read their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"
#include "lib/file.h"

struct ftn_nodelist_entry {
    ftn_addr address;
    char address_text[30] = {};
    char sysop[80] = {};
    char status[20] = {};
    char name[80] = {};
    char location[80] = {};
    char phone[40] = {};
    char baud[20] = {};
    char flags[80] = {};

    // Fills status, name, location, sysop, phone, baud and flags from a raw
    // nodelist line; the address and its text stay as they are.
    void parse_line(std::string_view line);
    void assign(const ftn_nodelist_entry& other) { *this = other; }
};

class ftn_nodelist_index_base {
  public:
    virtual ~ftn_nodelist_index_base() = default;
    ftn_nodelist_index_base() = default;
    ftn_nodelist_index_base(const ftn_nodelist_index_base&) = delete;
    ftn_nodelist_index_base& operator=(const ftn_nodelist_index_base&) = delete;

    // Searches the current order for the current key: 1 and the first entry
    // with that key, or 0 and the nearest entry.
    virtual int find() = 0;
    virtual int can_find_by_name() { return 1; }
    virtual int can_find_by_address() { return 1; }
    // 1 when every file below `path` could be opened; else nothing stays open.
    virtual int open() = 0;
    virtual void close() = 0;
    virtual int find_name(std::string_view text) = 0;
    virtual int find_address(const ftn_addr& address) = 0;
    // One entry back or forward; 0 at the end (nothing changes).
    virtual int previous() = 0;
    virtual int next() = 0;
    virtual int first() = 0;
    virtual int last() = 0;
    virtual void push_position() = 0;
    virtual void pop_position() = 0;
    // The index file of the current order, for display.
    virtual const char* index_name() = 0;
    // The file the current entry's text came from (no directory), or null.
    virtual const char* nodelist_name() = 0;

    ftn_nodelist_entry entry;
    std::string path;  // the directory of the index (the file for a user list)
    int found = 0;
    int is_open = 0;
    int by_name = 0;
    // Set when the last search or move met a damaged index file; that search
    // ends as "not found".
    int damaged = 0;

  protected:
    // Marks the index damaged and tells the notice hook which file it was.
    void report_damage(const char* file);
};

// Told the name of an index file found damaged (a count, depth, length or
// block number that the file cannot hold, or a cycle). Unset, nothing is shown.
using NodelistDamageNoticeFn = void (*)(const char* file);
inline NodelistDamageNoticeFn nodelist_damage_notice = nullptr;

// The common part of readers whose entries stand at positions 1 ... count in
// the current order: the bisection with its nearest-entry rule, and walking.
class ftn_positional_nodelist_index : public ftn_nodelist_index_base {
  public:
    int find() override;
    int previous() override;
    int next() override;
    int first() override;
    int last() override;
    void push_position() override { pushed_ = pos_; }
    void pop_position() override;

    std::uint32_t count() const { return count_; }
    std::uint32_t position() const { return pos_; }

  protected:
    // Reads the entry key at position p (1-based) and makes p current; false
    // outside 1 ... count.
    virtual bool read_position(std::uint32_t p) = 0;
    // Signed agreement of the search key with the current key (0 equal).
    virtual int compare() const = 0;
    // Fills `entry` from the current key.
    virtual void load_entry() = 0;
    // Whether an exact hit steps back to the first of the equal keys.
    virtual bool first_of_equals() const { return true; }
    // Moves to position p and loads it; found follows the key.
    void go_to(std::uint32_t p);

    std::uint32_t pos_ = 0, count_ = 0, pushed_ = 0;
};

class ftn_vireon_nodelist_index : public ftn_positional_nodelist_index {
  public:
    static constexpr std::size_t kRecordSize = 48;
    static constexpr std::size_t kNameWidth = 36;

    ftn_vireon_nodelist_index() = default;
    ~ftn_vireon_nodelist_index() override { close(); }

    int open() override;
    void close() override;
    int find_name(std::string_view text) override;
    int find_address(const ftn_addr& address) override;
    const char* index_name() override;
    const char* nodelist_name() override;

    // The name key of a search text: "John Smith" becomes "Smith, John".
    static std::string name_key(std::string_view text);

  protected:
    bool read_position(std::uint32_t p) override;
    int compare() const override;
    void load_entry() override;

  private:
    struct record {
        std::uint32_t line = 0;  // file index in the top byte, offset below
        ftn_addr address;
        std::string name;  // last name first
    };
    struct nodelist_file {
        std::string path;
        std::uint32_t ftime = 0;
    };

    vfile vxa_, vxn_, raw_;
    std::vector<nodelist_file> files_;
    int raw_index_ = -1;
    std::string raw_name_;
    record current_;
    std::string search_name_;
    ftn_addr search_address_;
};

// A sorted list of users: lines of 60 characters (the name last name first,
// blanks, the address after the last blank) and CR LF. Finds names only;
// `path` names the file itself.
class ftn_fidouser_nodelist_index : public ftn_positional_nodelist_index {
  public:
    static constexpr std::size_t kLineSize = 62;

    ftn_fidouser_nodelist_index() { by_name = 1; }
    ~ftn_fidouser_nodelist_index() override { close(); }

    int can_find_by_address() override { return 0; }
    int open() override;
    void close() override;
    int find_name(std::string_view text) override;
    int find_address(const ftn_addr&) override { return 0; }
    const char* index_name() override;
    const char* nodelist_name() override { return nullptr; }

    // The name key of a search text: the last word, ", " and the rest.
    static std::string name_key(std::string_view text);

  protected:
    bool read_position(std::uint32_t p) override;
    int compare() const override;
    void load_entry() override;
    bool first_of_equals() const override { return false; }

  private:
    vfile file_;
    std::string line_;  // the 60 characters of the current line
    std::string name_;  // the file name without directory
    std::string search_name_;
};
