// The WildCat! message-base driver `WCatArea`: per area a message file
// (".DAT": a 348-byte header and the text of every message, in the order
// written), an index (".IX": a 6-byte header and one 6-byte entry per message)
// and the users' last-read numbers (".LRD": u32 at user number x 4). Offers the
// records field by field, the date conversion, the driver and its format-wide
// start-up and exit (`WCatInit`, `WCatExit`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/file.h"
#include "msgbase/area.h"

namespace wcat {

inline constexpr std::size_t kIndexHeaderSize = 6;
inline constexpr std::size_t kEntrySize = 6;
inline constexpr std::size_t kHeaderSize = 348;
inline constexpr std::uint32_t kMagic = 0x001A1A1Bu;
inline constexpr std::uint32_t kMagicMoved = 0x011A1A1Bu;
// The text length is a 16-bit field.
inline constexpr std::size_t kMaxText = 0xFFFF;

struct index_header {
    std::uint16_t size = 6;
    std::uint16_t count = 0;
    std::uint16_t next = 1;
};

struct index_entry {
    std::uint16_t msgno = 0;
    std::uint32_t offset = 0;
};

// The ".DAT" message header; texts without their length bytes.
struct msg_header {
    std::uint32_t magic = kMagic;
    std::uint16_t msgno = 0;
    std::string orig, orig_title;
    std::int32_t orig_id = 0;
    std::string dest, dest_title;
    std::int32_t dest_id = 0;
    std::string subject, network;
    std::uint16_t msg_date = 0;
    std::uint32_t msg_time = 0;
    std::uint16_t read_date = 0;
    std::uint32_t read_time = 0;
    std::uint16_t mflags = 0;
    std::uint16_t reference = 0;
    std::uint16_t fido_from[4] = {0, 0, 0, 0};  // zone, net, node, point
    std::uint16_t fido_to[4] = {0, 0, 0, 0};
    std::uint16_t msg_bytes = 0;
    std::string int_attach, ext_attach;
    std::uint16_t prev_unread = 0, next_unread = 0;
    std::uint16_t fido_flags = 0;
    std::int32_t cost = 0;
    std::array<std::uint8_t, 20> reserved{};

    // False when fewer than 348 bytes are given.
    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kHeaderSize> bytes() const;
};

std::array<std::uint8_t, kIndexHeaderSize> index_header_bytes(const index_header& h);
index_header parse_index_header(std::span<const std::uint8_t> bytes);
// Whole entries only.
std::vector<index_entry> parse_index(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kEntrySize> entry_bytes(const index_entry& e);

// A stored date (days from 1 January 1900 = 0) and time (seconds since
// midnight + 1) to seconds since 1970 and back; 0 is no time either way.
std::uint32_t stamp_to_time(std::uint16_t date, std::uint32_t time);
void time_to_stamp(std::uint32_t seconds, std::uint16_t& date, std::uint32_t& time);

// The header fields the message record carries, into the record.
void header_to_record(const msg_header& h, MessageRecord& msg);
// The record's fields into a header; the fields the record does not carry
// (titles, user ids, attachments, unread links, reserved bytes, the flags
// nothing maps) stay as the header holds them.
void record_to_header(const MessageRecord& msg, msg_header& h);
// The WildCat! fields the record carries from the message it was loaded from
// (titles, user ids, network, attachment names, reserved bytes) into the
// header of a new message: a copy from another WildCat! area keeps them, and
// a record from any other format leaves them empty. The unread links point
// into the source area and are not taken.
void extras_to_header(const MessageRecord& msg, msg_header& h);

}  // namespace wcat

struct WCatWideData {
    std::uint32_t user_number = 0;
};

struct WCatAreaData {
    vfile ix, dat;
    wcat::index_header header;
    std::vector<wcat::index_entry> index;  // the entries that count (see refresh)
    bool locked = false;
    bool read_only = false;  // the files were opened read-only
    bool usable = false;     // both files opened
    // What the last refresh found wrong; while set nothing is written.
    std::string damage;
};

void WCatInit(std::uint32_t user_number);
void WCatExit();
const WCatWideData* wcat_wide_data();

class WCatArea : public vmo_area {
  public:
    WCatArea() = default;
    using vmo_area::vmo_area;
    ~WCatArea() override;

    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void lock() override;
    void unlock() override;
    void scan() override;
    void scan_area() override;
    void scan_area_pm() override;
    int load_hdr(MessageRecord& msg) override;
    int load_msg(MessageRecord& msg) override;
    void save_hdr(std::uint32_t save_mode, MessageRecord& msg) override;
    void save_msg(std::uint32_t save_mode, MessageRecord& msg) override;
    void del_msg(MessageRecord& msg) override;
    void new_msgno(MessageRecord& msg) override;
    char* user_lookup(char*, std::size_t) override { return nullptr; }
    int renumber() override { return 0; }
    void update_timesread(MessageRecord&) override {}
    LineRecord* make_dump_msg(LineRecord** head, MessageRecord& msg) override;

    // False when the last save was refused (too long, base not read right,
    // read-only, no number left); a refused new message gets number 0.
    bool last_save_ok() const { return last_save_ok_; }
    const WCatAreaData* area_data() const { return data_.get(); }

  private:
    std::string file_name(const char* ext) const;
    void raw_open();
    void raw_close();
    // Reads the index header and entries; checks them against both files.
    void refresh(WCatAreaData& d, bool may_write);
    void save_lastread();
    std::uint32_t read_lastread() const;
    void raw_scan(bool fill, bool free_list);
    // Position (0-based) of a listed message's index entry; -1 when none.
    long entry_of(std::uint32_t msgno) const;
    bool read_header(std::uint32_t offset, wcat::msg_header& h);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(MessageRecord& msg, std::uint32_t mode);
    void save_refused(const char* what);

    std::unique_ptr<WCatAreaData> data_;
    bool last_save_ok_ = true;
};
