// The JAM message-base driver `JamArea`: four files per area (".jhr" headers,
// ".jdx" index, ".jlr" last-read records, ".jdt" texts) named by the area's
// path. Offers the driver, its format-wide start-up and exit (`JamInit`,
// `JamExit`), and the record and subfield codec the driver is built on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/attributes.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "msgbase/area.h"
#include "msgbase/open_shared.h"

class msg_line_list;

namespace jam {

inline constexpr std::size_t kBaseHeaderSize = 1024;
inline constexpr std::size_t kMsgHeaderSize = 76;
inline constexpr std::size_t kIndexSize = 8;
inline constexpr std::size_t kLastReadSize = 16;
inline constexpr std::size_t kSubfieldHeaderSize = 8;
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Subfield identifiers (LoID).
enum subfield_id : std::uint16_t {
    SF_OADDRESS = 0,
    SF_DADDRESS = 1,
    SF_SENDERNAME = 2,
    SF_RECEIVERNAME = 3,
    SF_MSGID = 4,
    SF_REPLYID = 5,
    SF_SUBJECT = 6,
    SF_PID = 7,
    SF_TRACE = 8,
    SF_ENCLOSEDFILE = 9,
    SF_ENCLOSEDFILEWALIAS = 10,
    SF_ENCLOSEDFREQ = 11,
    SF_ENCLOSEDFILEWCARD = 12,
    SF_ENCLOSEDINDIRECTFILE = 13,
    SF_FTSKLUDGE = 2000,
    SF_SEENBY2D = 2001,
    SF_PATH2D = 2002,
    SF_FLAGS = 2003,
    SF_TZUTCINFO = 2004,
};

// Attribute bits of the message header.
namespace attr {
inline constexpr std::uint32_t LOCAL = 0x00000001, INTRANSIT = 0x00000002, PRIVATE = 0x00000004,
                               READ = 0x00000008, SENT = 0x00000010, KILLSENT = 0x00000020,
                               ARCHIVESENT = 0x00000040, HOLD = 0x00000080, CRASH = 0x00000100,
                               IMMEDIATE = 0x00000200, DIRECT = 0x00000400, GATE = 0x00000800,
                               FILEREQUEST = 0x00001000, FILEATTACH = 0x00002000,
                               TRUNCFILE = 0x00004000, KILLFILE = 0x00008000,
                               RECEIPTREQ = 0x00010000, CONFIRMREQ = 0x00020000,
                               ORPHAN = 0x00040000, TYPELOCAL = 0x00800000, TYPEECHO = 0x01000000,
                               TYPENET = 0x02000000, LOCKED = 0x40000000, DELETED = 0x80000000;
}

// The first 1,024 bytes of ".jhr".
struct base_header {
    std::array<std::uint8_t, 4> signature{};
    std::uint32_t date_created = 0;
    std::uint32_t mod_counter = 0;
    std::uint32_t active_msgs = 0;
    std::uint32_t password_crc = 0;
    std::uint32_t base_msgnum = 0;
    std::uint32_t high_water = 0;
    std::array<std::uint8_t, 996> reserved{};

    bool signature_ok() const;
    // A short input (a cut header) leaves the missing fields zero and no
    // signature: it reads as no base header.
    void load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBaseHeaderSize> bytes() const;
    // A new base: signature, creation time, no password, first number 1.
    static base_header make_new(std::uint32_t now);
};

// The 76-byte message header.
struct msg_header {
    std::array<std::uint8_t, 4> signature{};
    std::uint16_t revision = 0;
    std::uint16_t reserved_word = 0;
    std::uint32_t subfield_len = 0;
    std::uint32_t times_read = 0;
    std::uint32_t msgid_crc = 0;
    std::uint32_t reply_crc = 0;
    std::uint32_t reply_to = 0;
    std::uint32_t reply_1st = 0;
    std::uint32_t reply_next = 0;
    std::uint32_t date_written = 0;
    std::uint32_t date_received = 0;
    std::uint32_t date_processed = 0;
    std::uint32_t message_number = 0;
    std::uint32_t attribute = 0;
    std::uint32_t attribute2 = 0;
    std::uint32_t offset = 0;
    std::uint32_t txt_len = 0;
    std::uint32_t password_crc = 0;
    std::uint32_t cost = 0;

    bool signature_ok() const;
    // False (and the header unchanged) when fewer than 76 bytes are given.
    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kMsgHeaderSize> bytes() const;
};

struct index_record {
    std::uint32_t user_crc = kNone;
    std::uint32_t header_offset = kNone;
};

struct lastread_record {
    std::uint32_t user_crc = 0;
    std::uint32_t user_id = 0;
    std::uint32_t lastread = 0;
    std::uint32_t highread = 0;
};

struct subfield {
    std::uint16_t loid = 0;
    std::uint16_t hiid = 0;
    std::uint32_t stored_len = 0;  // DatLen as stored
    std::size_t pos = 0;           // offset of the subfield header in the block
    std::string_view data;         // cut at the end of the block when it runs past
};

struct subfield_walk {
    std::vector<subfield> fields;
    bool header_overrun = false;  // a subfield header did not fit; the walk ended there
    std::size_t overrun_pos = 0;
};

// Walks a block of subfields; data that runs past the block is cut at it.
subfield_walk walk_subfields(std::span<const std::uint8_t> block);
// The data of the first subfield of this kind in a block, cut at the block's
// end; empty when there is none.
std::string_view find_subfield(std::span<const std::uint8_t> block, std::uint16_t loid);
// Appends one subfield (HiID 0).
void append_subfield(std::vector<std::uint8_t>& out, std::uint16_t loid, std::string_view data);

// The control-line name (after the 0x01) a load puts in front of the data of a
// subfield of this kind; empty for a kind it makes no line of its own.
std::string_view line_prefix(std::uint16_t loid);

// CRC-32 of the text with ASCII letters lower-cased, seed 0xFFFFFFFF, no final inversion.
std::uint32_t name_crc(std::string_view text);

// Attribute word <-> ftn_attr. `area_type` gives the type bit on the way out and
// the unsent state on the way in.
std::uint32_t attr_to_jam(const ftn_attr& a, std::uint32_t area_type);
void attr_from_jam(std::uint32_t jam_attr, ftn_attr& a, std::uint32_t area_type);

// The control lines (in front of the text) and trailing lines (behind it) that
// a message's subfields give, with the header fields they fill in `msg`.
struct loaded_subfields {
    std::string control;
    std::string trailing;
};
void subfields_to_record(std::span<const subfield> fields, MessageRecord& msg,
                         std::uint32_t area_type, loaded_subfields& out);

// Breaks a SEEN-BY or PATH value into pieces of at most `limit` characters at
// blanks; a run without a blank within the limit stays whole.
std::vector<std::string_view> break_at_blanks(std::string_view data, std::size_t limit);

// The subfields of a message built from its header fields and, when given,
// the classified lines of its text (which also fill the record's full-form
// addresses from INTL, FMPT and TOPT, its MSGID address and its MSGID and
// REPLY texts). Subfields of `kept` whose kind the driver does not read are
// carried over unchanged behind the others.
std::vector<std::uint8_t> record_to_subfields(MessageRecord& msg, const msg_line_list* lines,
                                              std::span<const subfield> kept = {});

}  // namespace jam

// Made by JamInit, freed by JamExit.
struct JamWideData {
    std::uint32_t user_crc = 0;
    std::uint32_t user_id = 0;
    bool hard_delete = false;
};

// What an area holds while it is open (or being scanned).
struct JamAreaData {
    vfile jhr, jdt, jdx, jlr;
    bool locked = false;  // the lock on ".jhr" is taken
    // Between lock() and unlock(), whether or not locking takes a lock: the
    // saves in between are one batch, flushed when it ends.
    bool held = false;
    bool usable = true;              // every file opened (else the area reads as empty)
    bool read_only = false;          // a file is not writable for us: nothing is written
    std::uint32_t lastread_pos = 0;  // record number of the user's record in ".jlr"
    jam::lastread_record lastread;
    jam::base_header base;
    // A write failed: the operation stops and reports that nothing was stored.
    bool write_failed = false;
    int write_error = 0;  // errno of the failed write
    // Under the lock ".jhr" held no base header while the other files still
    // held something: nothing is written to the base until it reads right.
    bool base_lost = false;
    // The files written since the lock was taken (bits in the order ".jhr",
    // ".jdx", ".jdt", ".jlr"), flushed once before it is given back, and the
    // saves they hold.
    unsigned unflushed = 0;
    msgbase_lock_saves saves;
};

void JamInit(bool hard_delete);
void JamExit();
// The data JamInit made (null before it and after JamExit).
const JamWideData* jam_wide_data();

class JamArea : public vmo_area {
  public:
    JamArea() = default;
    using vmo_area::vmo_area;
    ~JamArea() override;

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
    int update_hdr(std::uint32_t msgno, const header_change& change) override;

    // For tests and tools: the data of an open area (null when closed).
    const JamAreaData* area_data() const { return data_.get(); }

  private:
    void attach_data();
    void detach_data();
    bool test_open(vfile& f, const char* ext);
    // Takes the lock on ".jhr" as it is open (a refusal ends the program).
    void take_lock();
    // True when a file of the open base is no longer the one its name gives
    // (another program renamed a new one over it, or removed it).
    bool files_replaced() const;
    // Opens the base's files again by their names and takes the lock on them.
    void reopen_replaced();
    // What the base header read under the lock says: a base header, a base
    // another program emptied (which gets a new header: true), or something
    // else, which sets base_lost.
    bool check_base_header();
    // The user's last-read record in ".jlr", or the place of a new one.
    void find_lastread();
    // Flushes the files written since the lock was taken: 0, or the errno
    // value of a failure (logged, and told with the saves it leaves unsafe).
    int flush_written();
    void raw_open();
    void raw_close();
    void open_area();
    void save_lastread();
    void raw_scan(bool store, bool personal);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(std::uint32_t mode, MessageRecord& msg);
    // The fixed-header fields that a header change may write, from a record.
    std::array<std::uint8_t, jam::kMsgHeaderSize> encode_fixed(const MessageFields& msg) const;

    // File access bounded by what the file holds.
    std::string file_name(const char* ext) const;
    // A base whose directory exists but whose files were never made.
    bool base_not_made_yet() const;
    // A failed write is logged and sets write_failed; false then.
    bool write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf, std::size_t n);
    std::uint64_t length_of(vfile& f);
    void read_base_header();
    bool write_base_header();
    // Writes the base header with ActiveMsgs moved by `active_delta` (-1, 0,
    // 1) and ModCounter by one, from the counts the file holds at the time.
    bool count_change(int active_delta);
    // The index record of a number; false when the number lies outside ".jdx".
    bool read_index(std::uint32_t msgno, jam::index_record& out);
    // The header at an offset with its bounds checked; false when it does not
    // lie wholly inside ".jhr" or carries no signature.
    bool read_header(std::uint32_t offset, jam::msg_header& out);
    // The subfield bytes behind a header, cut to what ".jhr" holds.
    std::vector<std::uint8_t> read_subfields(std::uint32_t offset, std::uint32_t len);
    // Walks the headers for what a stopped save leaves: a live header with a
    // number the index names at another header of that number (an edit that
    // moved a header), an ActiveMsgs that is not the count of live headers the
    // index names (a save stopped between a header and the base header).
    // Without `fix`, true when there is such a thing; with it (under the
    // lock) makes the named header live, marks the other deleted and sets
    // ActiveMsgs to the count. Without `fix`, a base walked clean before in
    // this run, with no save of ours begun since, whose index and last
    // headers show no stopped save, is not walked.
    bool repair_headers(bool fix);
    std::uint32_t base_msgnum() const;

    std::unique_ptr<JamAreaData> data_;
    const JamWideData* wide_ = nullptr;
    bool scan_flag_ = false;
    // The headers were walked and held nothing a stopped save leaves, and no
    // save of ours has begun since.
    bool headers_walked_ = false;

  public:
    // The bulk walk reads ".jdx", ".jhr" and ".jdt" in long runs, in the
    // direction of the walk.
    std::size_t walk_stored(std::span<const std::uint32_t> msgnos,
                            const stored_visitor& visit) override;
    // For tests: the length of every run the walk reads (0: the usual ones).
    void set_walk_run(std::size_t bytes) { walk_run_ = bytes; }

  private:
    std::size_t walk_run_ = 0;
};
