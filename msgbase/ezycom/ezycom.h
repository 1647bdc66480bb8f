// The Ezycom message-base driver `EzycomArea`: per board a header file of
// 186-byte records (the record number is the message number) and a text file,
// grouped 100 boards to a directory; base-wide export, quick-index and count
// files in the message path; the last-read pointers of all users in
// "LASTCOMB.BBS" of the user path. Offers the driver, its start-up and exit
// (`EzycomInit`, `EzycomExit`) and the record codec it is built on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ftn/user_files.h"
#include "lib/file.h"
#include "msgbase/area.h"

namespace ezycom {

inline constexpr std::size_t kHeaderSize = 186;
inline constexpr std::size_t kLastreadRecord = 34;
inline constexpr std::size_t kMsgfastRecord = 8;

using header_bytes = std::array<std::uint8_t, kHeaderSize>;

// Message attribute byte (offset 30), network attribute byte (31) and the seen
// bit of the extended attribute byte (32).
namespace bits {
inline constexpr std::uint8_t DELETED = 0x01, NET_UNSENT = 0x02, PRIVATE = 0x08, RECEIVED = 0x10,
                              ECHO_UNSENT = 0x20, LOCAL = 0x40, LOCKED = 0x80;
inline constexpr std::uint8_t KILL_SENT = 0x01, SENT = 0x02, FILE_ATTACHED = 0x04, CRASH = 0x08,
                              FILE_REQUEST = 0x10, RECEIPT_REQUEST = 0x20, AUDIT_REQUEST = 0x40,
                              IS_RECEIPT = 0x80;
inline constexpr std::uint8_t SEEN = 0x80;
}  // namespace bits

// The decoded header record. Stamps are kept as stored: time in the low word,
// date in the high word.
struct msg_header {
    std::uint16_t reply_to = 0;
    std::uint16_t see = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;  // the text's NUL included
    std::uint16_t dest[4] = {0, 0, 0, 0};
    std::uint16_t orig[4] = {0, 0, 0, 0};
    std::uint16_t cost = 0;
    std::uint8_t msg_attr = 0;
    std::uint8_t net_attr = 0;
    std::uint8_t ext_attr = 0;
    std::uint32_t post_date = 0;
    std::uint32_t recv_date = 0;
    std::string to, from, subject;

    static msg_header decode(std::span<const std::uint8_t, kHeaderSize> raw);
    // Writes every field over `raw`. A name or subject whose stored form
    // already reads as the same text is left byte for byte as it is.
    void encode(std::span<std::uint8_t, kHeaderSize> raw) const;
};

// A packed stamp with its two words swapped (both directions).
inline std::uint32_t swap_words(std::uint32_t v) {
    return (v >> 16) | (v << 16);
}

// Header to message record (numbers, names, addresses, times, attributes,
// times read, the extended attribute byte, text offset and length).
void header_to_record(const msg_header& h, MessageRecord& msg);
// The record's fields into a header that holds the stored (or, for a new
// message, an empty) record: each field the record changed against what the
// header loads as is written, every other bit stays. `area_type` decides which
// unsent bit UNS sets.
void record_to_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h);

// Names of the board's files; `version` 102 or 110, `msg_path` ends with a separator.
std::string area_dir(std::string_view msg_path, std::uint32_t board);
std::string board_file(std::string_view msg_path, int version, std::uint32_t board, char kind);
// Offset of a user's last-read entry for a board in "LASTCOMB.BBS".
std::uint64_t lastread_offset(std::uint32_t user, std::uint32_t board, int capacity);

}  // namespace ezycom

// Made by EzycomInit, freed by EzycomExit.
struct EzycomWideData {
    int version = 102;
    EzycomUser user;
    std::uint32_t user_number = 0;
    int capacity = 1024;  // boards covered by one user's last-read block
    std::string msg_path;
    std::string user_path;
};

// What an open area holds.
struct EzycomAreaData {
    vfile hdr, txt;
    bool locked = false;
    bool read_only = false;  // the files may be read but not written
    bool damaged = false;    // the header file did not read right: nothing is written
    bool reported_text = false;
    bool reported_write = false;
    std::uint32_t posted = 0;
    std::string last_name;  // the last file name built
};

// Start-up of the format: message path, user path (both end with a separator)
// and the user number (-1: look the first user name up, adding it when missing).
void EzycomInit(std::string_view msg_path, std::string_view user_path, std::int32_t user_number);
void EzycomExit();
// The wide data (null before EzycomInit and after EzycomExit).
const EzycomWideData* ezycom_wide_data();

class EzycomArea : public vmo_area {
  public:
    EzycomArea() = default;
    using vmo_area::vmo_area;
    ~EzycomArea() override;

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
    char* user_lookup(char* name, std::size_t room) override;
    int renumber() override;
    void update_timesread(MessageRecord& msg) override;
    LineRecord* make_dump_msg(LineRecord** head, MessageRecord& msg) override;

    // For tests and tools: the data of an open area (null when closed).
    const EzycomAreaData* area_data() const { return data_.get(); }
    std::string file_name(char kind) const;
    std::string area_dir() const;

  private:
    void attach_data();
    void detach_data();
    // Opens both board files in the current mode; 0 or the errno of the failure.
    int raw_open(bool writing);
    void test_raw_open(bool writing);
    void raw_close();
    void save_lastread();
    void raw_scan(bool keep);
    std::uint64_t header_count();
    bool read_header(std::uint32_t msgno, ezycom::header_bytes& raw);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(std::uint32_t mode, MessageRecord& msg);
    void write_at(vfile& f, std::uint64_t offset, const void* buf, std::size_t n);
    void update_base_files(std::uint32_t msgno, const char* to);
    bool writable(std::uint32_t msgno);

    std::unique_ptr<EzycomAreaData> data_;
};
