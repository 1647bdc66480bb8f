// The PCBoard message-base driver `PcbArea`: one conference per area, each a
// message file (a 128-byte base header, then messages of 128-byte blocks) and
// an index of 64-byte records (message file name + ".IDX"). Numbers in the
// message file are MS-BASIC singles. "PCBOARD.DAT" names the user files and
// the conference list; the user's last-read pointers live in "USERS" (the
// first 40 conferences) and "USERS.INF" (the others). Offers the records field
// by field, the text and extended-header codec, the driver and the format
// functions (`PcbInit`, `PcbExit`, `PcbWideOpen`, `PcbWideClose`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/user_files.h"
#include "lib/file.h"
#include "msgbase/area.h"

// The area list's link of a conference number to its message file, installed
// by the application; unset, nothing is linked.
namespace vhooks {
using LinkPcbConferenceFn = void (*)(std::uint32_t conference, std::string_view path);
inline LinkPcbConferenceFn link_pcb_conference = nullptr;
}  // namespace vhooks

namespace pcb {

inline constexpr std::size_t kBlock = 128;
inline constexpr std::size_t kIndexSize = 64;
inline constexpr std::size_t kExtSize = 72;
inline constexpr std::size_t kUserSize = 400;
// The block count is one byte: at most 254 blocks behind the header.
inline constexpr std::size_t kMaxText = 254 * kBlock;
inline constexpr std::uint8_t kActive = 0xE1, kDeleted = 0xE2;
inline constexpr std::uint8_t kSentSeparator = 0xC4;
inline constexpr char kLineEndE3 = '\xE3';
inline constexpr std::uint8_t kExtTo = 1, kExtFrom = 2, kExtSubject = 4;

// Where the message record keeps what only this format has.
namespace field {
inline constexpr std::size_t status = 0, ext_flags = 1, password = 2, reply_time = 15;
}

// The 128-byte base header; the three numbers as integers.
struct base_header {
    std::uint32_t high = 0, low = 0, active = 0;
    std::array<std::uint8_t, kBlock> raw{};  // every other byte as read

    void load(std::span<const std::uint8_t> bytes);  // short input reads as zeros
    std::array<std::uint8_t, kBlock> bytes() const;
    bool locked_field() const;  // the lock field reads "LOCKED"
    void set_lock_field(bool locked);
};

struct index_record {
    std::int32_t offset = 0;  // negative: deleted; 0: unused
    std::uint32_t msgno = 0;
    std::string to, from;  // without trailing blanks
    std::uint8_t status = ' ';
    std::uint16_t date = 0;

    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kIndexSize> bytes() const;
};

struct msg_header {
    std::uint8_t status = ' ';
    std::uint32_t msgno = 0, refno = 0;  // integers (singles in the file)
    std::uint8_t blocks = 1;
    std::array<char, 8> date{};
    std::array<char, 5> time{};
    std::string to;
    std::uint32_t reply_date = 0;
    std::array<char, 5> reply_time{};
    std::uint8_t has_reply = ' ';
    std::string from, subject, password;  // without trailing blanks
    std::uint8_t active = kActive;
    std::uint8_t echoed = ' ';
    std::array<std::uint8_t, 4> reserved{};
    std::uint8_t ext_flags = 0;
    std::uint8_t reserved2 = 0;

    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBlock> bytes() const;
};

// Status on loading: private, received.
bool status_private(std::uint8_t status);
bool status_received(std::uint8_t status);
// The status to store for a message.
std::uint8_t status_to_store(std::uint8_t stored, bool received, bool priv);

// The written time from the header's date and time texts (two-digit years
// below 80 count from 2000); 0 when they do not parse.
std::uint32_t header_time(std::string_view date, std::string_view time);
// The index day number of a time: its year taken as 1900 + the last two digits.
std::uint16_t index_day(std::uint32_t seconds);

// One extended header: FFh 40h, the keyword, ':', the value in 60, 'N', line end.
std::string ext_header(std::string_view keyword, std::string_view value, char line_end);

// What the stored text holds: the values of its extended headers and the rest.
struct text_parts {
    std::string to, from, subject;  // empty when absent
    std::string body;               // lines with their CR kept
};
// `stored` is the text behind the header; trailing blanks and control
// characters go; E3h becomes CR when `e3_line_ends`.
text_parts split_text(std::string_view stored, bool e3_line_ends);

}  // namespace pcb

// The one record of the format (PcbInit to PcbExit).
struct PcbWideData {
    bool user_files_open = false;
    vfile users, users_inf;
    bool users_read_only = false;
    std::int32_t user_number = 0;
    std::unique_ptr<PcbUser> user;
    std::string users_path, users_inf_path, conf_list_path;
    std::uint32_t conference_count = 0;
    std::array<std::uint8_t, pcb::kUserSize> user_record{};
    std::array<std::uint8_t, PcbUser::kInfHeader> inf_header{};
    std::uint32_t inf_header_size = 0;
    bool inf_ok = false;  // the "USERS.INF" header read right and fits its records
    std::vector<std::uint32_t> lastread;
    std::uint32_t bitmap_bytes = 5, extra_bitmap_bytes = 0;
    bool e3_line_ends = false;  // line 208 of "PCBOARD.DAT" is 0
    std::string pcb_dir;

    // Offset of the user's conference data in "USERS.INF"; 0 when none.
    std::uint64_t inf_conference_data() const;
};

struct PcbAreaData {
    vfile msg, idx;
    bool locked = false;
    bool read_only = false;
    bool usable = false;
    pcb::base_header header;
    std::string damage;  // what the last read found wrong; nothing is written while set
};

// Start-up: the configured PCBoard directory (the PCBOARD variable wins) and
// the user number (-1: look the first user name up in "USERS"). A missing
// "PCBOARD.DAT" ends the program.
void PcbInit(std::string_view pcb_dir, std::int32_t user_number);
void PcbExit();
void PcbWideOpen();
void PcbWideClose();
PcbWideData* pcb_wide_data();
class PcbArea;
// Keeps the list of areas whose base header reads "LOCKED" by this program.
void pcb_note_locked(PcbArea* area, bool locked);

class PcbArea : public vmo_area {
  public:
    PcbArea() = default;
    using vmo_area::vmo_area;
    ~PcbArea() override;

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

    // False when the last save was refused; a refused new message gets number 0.
    bool last_save_ok() const { return last_save_ok_; }
    const PcbAreaData* area_data() const { return data_.get(); }
    // Blanks the lock field of a base this driver holds (the exit's clean-up).
    void release_lock_field();

  private:
    void raw_open(bool with_msg);
    void raw_close();
    void read_base_header();
    void raw_scan(bool store, bool personal);
    bool read_index(std::uint32_t msgno, pcb::index_record& rec, std::uint64_t& at);
    bool read_header(std::uint64_t offset, pcb::msg_header& h, std::uint8_t* raw = nullptr);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(MessageRecord& msg, std::uint32_t mode);
    void save_refused(const char* what);
    void save_lastread();

    std::unique_ptr<PcbAreaData> data_;
    bool last_save_ok_ = true;
};
