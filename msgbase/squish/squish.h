// The Squish message-base driver `SquishArea`: three files per area named by
// the area path (".sqd" base record and message frames, ".sqi" index, ".sql"
// last-read numbers). Offers the driver, its format-wide start-up and exit
// (`SquishInit`, `SquishExit`), the record codec it is built on, and the
// consistency check of a base (frame chain, free chain, index) that the driver
// runs before it writes to a base it has not yet seen whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bytes.h"
#include "lib/file.h"
#include "msgbase/area.h"
#include "msgbase/open_shared.h"

namespace squish {

inline constexpr std::size_t kBaseSize = 256;
inline constexpr std::size_t kFrameSize = 28;
inline constexpr std::size_t kMsgHeaderSize = 238;
inline constexpr std::size_t kIndexSize = 12;
inline constexpr std::uint32_t kFrameId = 0xAFAE4453u;
inline constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
inline constexpr std::uint16_t kFrameMsg = 0;
inline constexpr std::uint16_t kFrameFree = 1;

// Attribute bits of the message header beyond the FidoNet word.
namespace attr {
inline constexpr std::uint32_t SCANNED = 0x00010000u, UMSGID = 0x00020000u, PRINTED = 0x00040000u,
                               SEEN = 0x00080000u, LOCKED = 0x40000000u;
}

// Frame reuse modes.
enum reuse_mode : int { REUSE_FIRST_FIT = 0, REUSE_SPLIT = 1, REUSE_MERGE = 2, REUSE_API2 = 3 };

// The base record at offset 0 of ".sqd".
struct base_record {
    std::uint16_t len = 0;
    std::uint16_t reserved = 0;
    std::uint32_t num_msg = 0;
    std::uint32_t high_msg = 0;
    std::uint32_t skip_msg = 0;
    std::uint32_t high_water = 0;
    std::uint32_t next_msgno = 0;
    std::array<char, 80> base{};
    std::uint32_t first_frame = 0;
    std::uint32_t last_frame = 0;
    std::uint32_t first_free = 0;
    std::uint32_t last_free = 0;
    std::uint32_t end_frame = 0;
    std::uint32_t max_msg = 0;
    std::uint16_t keep_days = 0;
    std::uint16_t frame_size = 0;
    std::array<std::uint8_t, 124> rsvd{};

    // Fewer than 256 bytes read as zero-padded.
    void load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBaseSize> bytes() const;
    // A new base: length 256, the name, end 256, frame header size 28, next number 2.
    static base_record make_new(std::string_view name);
};

// The 28-byte header of every frame.
struct frame_header {
    std::uint32_t id = 0;
    std::uint32_t next = 0;
    std::uint32_t prev = 0;
    std::uint32_t frame_length = 0;  // bytes behind the header
    std::uint32_t msg_length = 0;    // 238 + control info + text
    std::uint32_t ctrl_length = 0;
    std::uint16_t type = 0;
    std::uint16_t reserved = 0;

    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kFrameSize> bytes() const;
};

// The 238-byte message header behind a message frame's header.
struct msg_header {
    std::uint32_t attr = 0;
    std::array<char, 36> from{};
    std::array<char, 36> to{};
    std::array<char, 72> subject{};
    std::uint16_t orig[4] = {0, 0, 0, 0};  // zone, net, node, point
    std::uint16_t dest[4] = {0, 0, 0, 0};
    std::uint32_t date_written = 0;
    std::uint32_t date_arrived = 0;
    std::uint16_t utc_offset = 0;
    std::uint32_t replyto = 0;
    std::uint32_t replies[9] = {};
    std::uint32_t umsgid = 0;
    std::array<char, 20> date_text{};

    bool load(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kMsgHeaderSize> bytes() const;
};

struct index_entry {
    std::uint32_t offset = 0;
    std::uint32_t msgno = 0;
    std::uint32_t hash = 0;
};

// Index records from raw bytes (whole records only) and back.
std::vector<index_entry> parse_index(std::span<const std::uint8_t> bytes);
// The next index record of `r`, which must hold one.
index_entry read_index_entry(vbytes::ByteReader& r);
std::vector<std::uint8_t> index_bytes(std::span<const index_entry> index);

// The index hash of a to name: the name hash, lower-cased, plus bit 31 when received.
std::uint32_t name_hash(std::string_view to, bool received);

// "%02d %3s %02d  %02d:%02d:%02d" of a time.
std::string date_text(std::uint32_t seconds);

// Splits a raw text into the control info (fields joined by 01h, after a first
// 01h, ended by NUL; a lone NUL when the text starts with no control line) and
// the body (with its NUL).
void build_ctrl_info(std::string_view text, std::string& ctrl, std::string& body);
// The control info as text lines: 01h, the field, CR for each field; an
// "AREA:" field loses its 01h. Empty unless the info begins with 01h.
std::string ctrl_info_lines(std::span<const std::uint8_t> ctrl);

// The header fields of a message record and back. `area_type` decides UNS on
// loading; `direct` is the switch that maps crash+hold to direct.
void header_to_record(const msg_header& h, MessageRecord& msg, std::uint32_t area_type,
                      bool direct);
msg_header record_to_header(const MessageFields& msg, bool direct);

// What the consistency check found.
struct check_result {
    bool ok = true;
    std::string problem;               // the first fault, empty when ok
    std::uint32_t message_frames = 0;  // frames on the message chain
    std::uint32_t free_frames = 0;     // frames on the free chain
};

// Walks both chains of a base from its base record: every frame lies inside
// the used file, carries the frame id and its chain's type, links back to the
// frame before it, and is met once; no two frames overlap; the chain ends are
// the base record's; the message chain holds one frame per index entry in
// index order. With `deep`, each message header's own number must match its
// index entry. Reads only; every walk is bounded.
check_result check_base(int sqd_fd, const base_record& base, std::span<const index_entry> index,
                        bool deep);
// The same on a base given by its path (without extension).
check_result check_files(std::string_view base_path, bool deep);

}  // namespace squish

// Made by SquishInit, freed by SquishExit.
struct SquishWideData {
    std::uint32_t user_number = 0;  // the last-read entry lies at user number x 4
    std::string userfile_dir;
    bool direct = false;
    int reuse_mode = squish::REUSE_SPLIT;
    int scan_mode = 2;  // 1: count closed areas from the base record
};

// What an area holds while it is open.
struct SquishAreaData {
    vfile sqd, sqi;
    bool usable = true;     // both files opened (else the area reads as empty)
    bool no_write = false;  // a file is not writable for us: nothing is written
    squish::base_record base;
    std::vector<squish::index_entry> index;
    std::uint32_t valid_count = 0;  // leading index entries in ascending order
    bool locked = false;
    // What the last refresh or an operation found wrong with the base; while
    // set, nothing is written to ".sqd" or ".sqi".
    bool damaged = false;
    std::string damage;
    // The chain walk failed (or was never run under the lock): run it again
    // at the next lock.
    bool chains_suspect = true;
    // The files disagree the way an interrupted write leaves them (index and
    // base record counts, a doubled index entry, chain links): readers take the
    // index entries the base record counts; the next lock with write access
    // repairs the base before anything else is written.
    bool needs_repair = false;
    std::string repair_reason;
    // A write of this lock failed: nothing more is written until the next lock,
    // which reads the files again (and repairs what the failed write left).
    bool write_failed = false;
    int write_error = 0;
    // Base record and index changed under the lock; index entries from this
    // position (0-based) on must be written at unlock.
    bool dirty = false;
    std::size_t dirty_from = 0;
    // The base record and the index file as this driver last read or wrote
    // them: while all three are unchanged the index in memory is current.
    bool seen_valid = false;
    std::array<std::uint8_t, squish::kBaseSize> seen_base{};
    std::int64_t seen_sqi_size = -1;
    std::int64_t seen_sqi_mtime_ns = -1;
    // The files written since the lock was taken (1: ".sqd", 2: ".sqi"),
    // flushed once before it is given back, and the saves they hold.
    unsigned unflushed = 0;
    msgbase_lock_saves saves;
};

// Start-up of the format: user-file directory, user number (-1: look the first
// user name up in the Maximus user file, adding it when missing), the direct
// switch, the frame reuse mode (0 to 3) and the scan mode (1 or 2).
void SquishInit(std::string_view userfile_dir, std::int32_t user_number, bool direct,
                int reuse_mode, int scan_mode);
void SquishExit();
// The settings in force (null before SquishInit and after SquishExit).
const SquishWideData* squish_wide_data();

class SquishArea : public vmo_area {
  public:
    SquishArea() = default;
    using vmo_area::vmo_area;
    ~SquishArea() override;

    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void lock() override;
    // Flushes the files written since the lock was taken: 0, or the errno
    // value of a failure (logged).
    int flush_written();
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
    int update_hdr(std::uint32_t msgno, const header_change& change) override;
    LineRecord* make_dump_msg(LineRecord** head, MessageRecord& msg) override;
    // The bulk walk reads the frames of each batch of messages in file order,
    // in long runs of ".sqd".
    std::size_t walk_stored(std::span<const std::uint32_t> msgnos,
                            const stored_visitor& visit) override;
    // For tests: the length of every run the walk reads, and a quarter of what
    // a batch holds (0: the usual ones).
    void set_walk_run(std::size_t bytes) { walk_run_ = bytes; }

    // For tests and tools: the data of an open area (null when closed).
    const SquishAreaData* area_data() const { return data_.get(); }
    // True while the base counts as damaged (nothing is written to it).
    bool read_only() const { return data_ && data_->damaged; }

    // Position (from 1) of a message number in the in-memory index; 0 when absent.
    std::uint32_t find_index(std::uint32_t msgno) const;

  private:
    void attach_data();
    void detach_data();
    std::string file_name(const char* ext) const;
    bool test_open(vfile& f, const char* ext);
    void raw_open();
    void raw_close();
    void refresh();
    void check_chains();
    // Rebuilds the chains, the index and the base record from the index and the
    // frames of the used file, as an interrupted write of a message, a change or
    // a delete leaves them; false (nothing written) when the base is not in
    // such a state, with the reason.
    bool repair(std::string& why);
    void mark_damaged(const std::string& why);
    // Writes the index entries changed under the lock, then (when asked) the
    // base record, then cuts the index to its length.
    bool write_index();
    bool write_base();
    bool commit();
    // Refuses a save that stored nothing (log, status line, no number).
    void refuse_save(MessageRecord& msg, std::uint32_t mode, const char* why);
    void save_lastread();
    std::uint32_t read_lastread() const;
    // Opens a closed area's index and data file by their exact names, for
    // reading, and reads the last-read number; false when that cannot be
    // done (a lock emulation, a name in another case): the usual opens then.
    bool open_exact(vfile& sqi, vfile& sqd, std::uint32_t& lastread) const;
    void raw_scan(bool store, bool personal);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(std::uint32_t mode, MessageRecord& msg);
    bool delete_at(std::uint32_t position);
    void report_damaged_message(std::uint32_t msgno, const char* why);  // also sets load_failure

    // Frame helpers; false (and the base marked damaged) when a frame does
    // not lie inside the used file or carries a wrong id or type.
    bool read_frame(std::uint32_t offset, squish::frame_header& out, int want_type);
    bool write_frame(std::uint32_t offset, const squish::frame_header& fh);
    bool set_next_frame(std::uint32_t offset, std::uint32_t next);
    bool set_prev_frame(std::uint32_t offset, std::uint32_t prev);
    bool add_free_frame(std::uint32_t offset, squish::frame_header& fh);
    squish::frame_header init_frame() const;
    void split_frame(std::uint32_t offset, squish::frame_header& fh, std::uint32_t needed);
    // Takes a free frame of at least `needed` bytes off the free chain (0 when
    // none fits); -1 when the free chain is damaged.
    std::int64_t take_free_frame(std::uint32_t needed, squish::frame_header& out);

    // File access bounded by what the file holds. A failed write is logged and
    // stops the operation (write_failed); false then.
    bool write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf, std::size_t n);
    std::uint64_t length_of(vfile& f);
    void mark_dirty(std::size_t from);
    // Records the files as they stand now as the ones the memory copy matches.
    void remember_files(const std::array<std::uint8_t, squish::kBaseSize>& base_bytes);

    std::unique_ptr<SquishAreaData> data_;
    const SquishWideData* wide_ = nullptr;
    std::size_t walk_run_ = 0;
};
