// Area groups: named groups selected by echo-id masks, each carrying setting
// values that override the global defaults for the areas it matches. The
// values live in a separate group data file; the table records where.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bytes.h"

// Where the group values are kept: appended while the configuration is read,
// read back by offset when an area is opened.
class group_data_file {
  public:
    virtual ~group_data_file() = default;
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    virtual bool read_at(std::uint32_t offset, std::span<std::uint8_t> out) = 0;
};

// A group data file held in memory.
class memory_group_data : public group_data_file {
  public:
    bool write(std::span<const std::uint8_t> bytes) override;
    bool read_at(std::uint32_t offset, std::span<std::uint8_t> out) override;
    std::vector<std::uint8_t> bytes;
};

struct group_entry {
    std::int32_t group = 0;
    std::int32_t kind = 0;
    std::int32_t offset = 0;
    std::int32_t size = 0;
};

class vgroups {
  public:
    vgroups(int kinds, int name_width);

    void set_data_file(group_data_file* file) { data_file_ = file; }

    // Appends a name (cut to name width - 1 characters); returns its index.
    int add_name(std::string_view text);
    // Opens a new group; its name is also its first mask. Returns its index.
    int add_group(std::string_view name);
    // A further mask of the group opened last; false when no group is open.
    bool add_mask(std::string_view text);
    // Writes a value to the data file and records it under the group opened
    // last; false when no group is open, the kind is unknown or the write fails.
    bool add_item(int kind, std::span<const std::uint8_t> bytes);
    // A text value, written in the stored string form (u32 length, text, zero).
    bool add_string_item(int kind, std::string_view text);
    // Orders the entries by group, kind and offset and indexes each cell.
    void prepare();

    // The first mask (in order of addition) that matches the echo id makes
    // its group current; returns the mask text, or null (no current group).
    const char* select_by_area(std::string_view echo_id);
    // -1 without a current group; otherwise the number of values of the kind,
    // and value n (n = -1: one at random) is read into the buffer when one is
    // given (a value longer than the buffer is cut to it). An n outside the
    // values gives 0 and reads nothing.
    int get_item(int kind, std::span<std::uint8_t> buffer, int n);
    int get_string_item(int kind, std::string& out, int n);

    void save(vbytes::ByteWriter& out) const;
    // Replaces the tables with the stored form; a form that does not hold
    // together leaves them empty and returns false.
    bool load(vbytes::ByteReader& in);

    int current_group() const { return current_; }
    int group_count() const { return static_cast<int>(groups_.size()); }
    int kinds() const { return kinds_; }
    const std::string& name(int index) const { return names_.at(static_cast<std::size_t>(index)); }

  private:
    struct mask {
        std::int32_t name = 0;
        std::int32_t group = 0;
    };
    struct cell {
        std::int32_t count = 0;
        std::int32_t first = -1;
    };
    cell* cell_of(int group, int kind);
    const group_entry* locate_value(int kind, int n, int& count);
    void clear();

    int kinds_;
    int name_width_;
    std::vector<std::string> names_;
    std::vector<mask> masks_;
    std::vector<std::int32_t> groups_;
    std::vector<cell> cells_;
    std::vector<group_entry> entries_;
    int current_ = -1;
    group_data_file* data_file_ = nullptr;
    std::uint32_t data_size_ = 0;
};

// Text against a pattern of "*" and "?", without regard to case; a "*" takes
// the first occurrence of the run after it (no backtracking).
bool group_mask_match(std::string_view text, std::string_view pattern);
