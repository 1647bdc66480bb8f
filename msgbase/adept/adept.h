// The AdeptXBBS message-base driver `XbbsArea`: per area a ".Data" file of
// 295-byte headers, an ".Index" of 22-byte search records (message n is record
// n - 1 of both), a ".Text" file and a ".LMR" file of last-read numbers; in the
// package's base directory the user file "Users" and one personal-mail file per
// addressee in "Personal_Mail". Every record is written under a byte-range
// lock of exactly that record. Offers the driver, its start-up and exit
// (`XbbsInit`, `XbbsExit`, `XbbsWideOpen`, `XbbsWideClose`), `xbbs_checksum`
// and the record codec.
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

namespace xbbs {

inline constexpr std::size_t kHeaderSize = 295;
inline constexpr std::size_t kIndexSize = 22;
inline constexpr std::size_t kPersonalSize = 158;
// What a text write locks from the text's start, at the least.
inline constexpr std::uint64_t kTextLock = 0xA0000;

using header_bytes = std::array<std::uint8_t, kHeaderSize>;

// The decoded header record.
struct msg_header {
    std::uint8_t version[2] = {0, 0};
    std::uint16_t struct_len = 0;
    std::string from, to, subj, date;
    std::uint8_t in_year = 0, in_month = 0, in_day = 0;
    std::uint32_t msgnum = 0, times_read = 0, time_recv = 0, length = 0, start = 0;
    std::uint32_t extra[3] = {0, 0, 0};
    std::uint16_t orig[4] = {0, 0, 0, 0};
    std::uint16_t dest[4] = {0, 0, 0, 0};
    std::uint16_t cost = 0, fflags = 0, xflags = 0;
    std::uint32_t iflags = 0, oflags = 0;

    static msg_header decode(std::span<const std::uint8_t, kHeaderSize> raw);
    // Writes every field over `raw`; a text field that already reads as the
    // same text is left byte for byte as it is.
    void encode(std::span<std::uint8_t, kHeaderSize> raw) const;
};

struct index_record {
    std::uint16_t cs_to = 0, cs_from = 0, cs_subj = 0;
    std::uint32_t msgid_crc = 0, msgid_serial = 0, reply_crc = 0, reply_serial = 0;

    static index_record decode(std::span<const std::uint8_t> raw);  // short input reads as zeros
    std::array<std::uint8_t, kIndexSize> bytes() const;
};

// One record of a personal-mail file.
struct personal_record {
    std::uint32_t board = 0, msgno = 0;
    std::string from, subject, date;

    static personal_record decode(std::span<const std::uint8_t> raw);
    std::array<std::uint8_t, kPersonalSize> bytes() const;
};

// The written time as the header's Date text.
std::string date_text(std::uint32_t seconds);

// Header to message record, as an area of the given type loads it.
void header_to_record(const msg_header& h, MessageRecord& msg, std::uint32_t area_type);
// A new message's header from the record.
void new_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h);
// The record's changes against what the stored header loads as, into that
// header; every field and bit the record did not change stays as stored.
void merge_header(const MessageRecord& msg, std::uint32_t area_type, msg_header& h);
// The index record of a header and the record's MSGID and REPLY texts.
index_record make_index(const msg_header& h, std::string_view msgid, std::string_view reply);

// A to name that can name a personal-mail file: not empty, no separator,
// drive colon, ".." or control character.
bool safe_file_name(std::string_view name);

}  // namespace xbbs

// 16-bit checksum of the upper-cased text, as the index keeps it.
std::uint16_t xbbs_checksum(std::string_view text);

// Made by XbbsInit, freed by XbbsExit.
struct XbbsWideData {
    std::uint32_t user_number = 0;
    XbbsUser user;
    int open_areas = 0;
    std::string base_path;
};

// What an open area holds.
struct XbbsAreaData {
    vfile data, index, text;
    std::vector<xbbs::index_record> index_records;
    std::uint32_t count = 0;  // messages: whole index records
    bool read_only = false;   // the files may be read but not written
    bool damaged = false;     // the files disagree: nothing is written
    std::string damage;
    bool reported_write = false;
    bool reported_text = false;
};

// Start-up: the base directory (ends with a separator) and the user number
// (-1: look the first user name up in "Users").
void XbbsInit(std::string_view base_path, std::int32_t user_number);
void XbbsExit();
void XbbsWideOpen();
void XbbsWideClose();
const XbbsWideData* xbbs_wide_data();

class XbbsArea : public vmo_area {
  public:
    XbbsArea() = default;
    using vmo_area::vmo_area;
    ~XbbsArea() override;

    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void lock() override {}
    void unlock() override {}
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

    const XbbsAreaData* area_data() const { return data_.get(); }
    std::string file_name(const char* ext) const { return std::string(path()) + ext; }

  private:
    void attach_data();
    void detach_data();
    void test_open(vfile& f, const char* ext);
    void raw_open();
    void raw_close();
    void refresh();
    void mark_damaged(const std::string& why);
    bool writable(std::uint32_t msgno);
    void save_lastread();
    std::uint32_t read_lastread() const;
    void raw_scan(bool fill, bool free);
    bool read_header(std::uint32_t msgno, xbbs::header_bytes& raw);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(std::uint32_t mode, MessageRecord& msg);
    void lock_range(vfile& f, const char* ext, std::uint64_t offset, std::uint64_t length);
    void write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf, std::size_t n);
    std::uint64_t length_of(vfile& f) const;
    // Appends the text behind whatever the file holds under its range lock;
    // returns its start.
    std::uint32_t write_text(std::string_view bytes, bool append, std::uint32_t start);
    void update_personal(const MessageRecord& msg, const xbbs::msg_header& h, bool add);

    std::unique_ptr<XbbsAreaData> data_;
};
