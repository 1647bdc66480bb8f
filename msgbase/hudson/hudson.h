// The Hudson message base and its wider sibling: one base of fixed-size files
// in one directory shared by up to 200 (500) boards, each area one board. One
// driver serves both, parameterised by the record layout of the base (record
// sizes, number widths, board count, file extension, report words). This header
// offers the layout, the base-wide data, the driver class and the Hudson format
// functions; msgbase/hudson/virebase.h adds the Virebase ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/user_files.h"
#include "lib/file.h"
#include "msgbase/area.h"

// What tells one base of the family from the other.
struct HudsLayout {
    const char* word;            // "Hudson" in reports
    const char* format_word;     // "a Hudson" in the open-count report
    const char* trace;           // "Huds": prefix of the trace names
    const char* ext;             // ".bbs"
    std::uint32_t boards;        // highest valid board
    bool wide;                   // 32-bit numbers, 16-bit attribute and board fields
    std::size_t hdr_size;        // msghdr record
    std::size_t idx_size;        // msgidx record
    std::size_t info_size;       // msginfo record
    std::size_t lastread_size;   // lastread record of one user
    std::uint64_t lock_offset;   // the lock byte in msginfo, past the record
    std::uint32_t deleted;       // index number of a deleted message
    std::uint32_t max_msgno;     // highest number a message can get
    std::uint32_t max_startrec;  // highest first text block the header holds
    bool user_formats;           // users file may be Hudson or RA2 (else always Hudson-like)
};
extern const HudsLayout kHudsonLayout;
extern const HudsLayout kVirebaseLayout;

inline constexpr std::size_t kHudsToIdxSize = 36;
inline constexpr std::size_t kHudsTextBlock = 256;

// MsgAttr and NetAttr bits of the header.
namespace huds_attr {
inline constexpr std::uint8_t deleted = 0x01, unsent_net = 0x02, netmail = 0x04, priv = 0x08,
                              received = 0x10, unsent_echo = 0x20, local = 0x40, group = 0x80;
inline constexpr std::uint8_t kill_sent = 0x01, sent = 0x02, file_attach = 0x04, crash = 0x08,
                              receipt_req = 0x10, audit_req = 0x20, return_receipt = 0x40,
                              file_req = 0x80;
}  // namespace huds_attr

// One header record, in file order; the widths come from the layout.
struct HudsHeader {
    std::uint32_t msgno = 0, reply = 0, see = 0;
    std::uint16_t timesread = 0;
    std::uint32_t startrec = 0;
    std::uint16_t numrecs = 0;
    std::uint16_t dest_net = 0, dest_node = 0, orig_net = 0, orig_node = 0;
    std::uint8_t dest_zone = 0, orig_zone = 0;
    std::uint16_t cost = 0;
    std::uint16_t msgattr = 0, netattr = 0, board = 0;
    std::string time, date, to, from, subject;  // without their length bytes

    // False when the bytes are fewer than the layout's record.
    bool read(const HudsLayout& lay, const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> write(const HudsLayout& lay) const;
};

// One index record.
struct HudsIdx {
    std::uint32_t msgno;
    std::uint16_t board;
};

// Results of a base-wide scan for one board.
struct HudsScanEntry {
    std::uint32_t counted = 0, active = 0, lastread = 0;
    std::uint32_t lr_index = 0, lr_msgno = 0, first = 0, highest = 0, personal = 0;
};

// A personal message found by the base-wide personal-mail scan.
struct HudsPmEntry {
    std::uint32_t msgno;
    std::uint16_t board;
};

// The record of the whole base, shared by all its areas.
struct HudsWideData {
    const HudsLayout* layout = &kHudsonLayout;
    // msgtxt, msghdr, msgidx, msginfo, lastread, msgtoidx, users, usersidx, usersxi.
    enum { TXT, HDR, IDX, INFO, LASTREAD, TOIDX, USERS, USERSIDX, USERSXI, kFiles };
    vfile files[kFiles];
    int wide_count = 0;  // opens of any area of the base, plus a base-wide open
    bool locked = false;
    std::uint32_t new_count = 0;         // new messages since the last last-read save
    std::vector<HudsIdx> index;          // the whole msgidx in memory
    std::vector<std::uint8_t> info;      // msginfo record
    std::vector<std::uint8_t> lastread;  // the user's last-read record
    std::unique_ptr<VUser> user;
    std::int32_t user_number = -1;
    std::vector<HudsScanEntry> scan_table;  // empty unless a base-wide scan ran
    std::vector<HudsPmEntry> pm;
    bool wide_open = false, pm_scanned = false, base_scanned = false;
    // The last refresh read whole records with equal record counts; nothing is
    // written to a base that did not read right.
    bool base_ok = false;
    // A file of the base is not writable for us: it was opened read-only and
    // nothing is written (base_ok stays false).
    bool read_only = false;
    std::string base_dir;    // with its trailing separator
    std::string export_dir;  // directory of the export lists
    std::uint64_t size_warning = 16000000;
    int user_format = 0;  // 0 find out, 1 Hudson, 2 RA2

    // Counters of the info record.
    std::uint32_t low() const;
    std::uint32_t high() const;
    std::uint32_t total() const;
    std::uint32_t active(std::uint32_t board) const;  // 1-based board; 0 outside
    void set_low(std::uint32_t v);
    void set_high(std::uint32_t v);
    void set_total(std::uint32_t v);
    void set_active(std::uint32_t board, std::uint32_t v);
    // The user's last-read number of a board (1-based; 0 outside).
    std::uint32_t lastread_of(std::uint32_t board) const;
    void set_lastread_of(std::uint32_t board, std::uint32_t v);
    bool valid_board(std::uint32_t b) const { return b >= 1 && b <= layout->boards; }
    bool is_deleted(const HudsIdx& r) const { return r.msgno == layout->deleted; }
    std::string file_name(std::string_view stem) const;  // base_dir + stem + ext
};

// The driver of one board. HudsArea() serves a Hudson base; the Virebase
// driver is the same class over the Virebase base-wide data.
class HudsArea : public vmo_area {
  public:
    HudsArea();
    explicit HudsArea(vmo_area_home& home);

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
    int renumber() override { return 0; }
    void update_timesread(MessageRecord& msg) override;
    int update_hdr(std::uint32_t msgno, const header_change& change) override;
    LineRecord* make_dump_msg(LineRecord** head, MessageRecord& msg) override;

    // False when the last save was refused (base full, bad board, base not
    // read right); the record's number is then 0 for a refused new message.
    bool last_save_ok() const { return last_save_ok_; }
    // The base-wide data of the format, or null before its start-up.
    HudsWideData* wide() const { return wide_fn_(); }

  protected:
    using WideFn = HudsWideData* (*)();
    explicit HudsArea(WideFn wide_fn) : wide_fn_(wide_fn) {}
    HudsArea(WideFn wide_fn, vmo_area_home& home) : vmo_area(home), wide_fn_(wide_fn) {}

  private:
    void raw_scan(bool store);
    std::uint32_t get_hdr_idx(std::uint32_t msgno, const char* src, unsigned line);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    void save_message(MessageRecord& msg, std::uint32_t mode);
    void save_refused(const char* what, const char* advice);

    [[noreturn]] void open_report(bool opening, const char* src, unsigned line);

    WideFn wide_fn_;
    bool last_save_ok_ = true;
    std::vector<std::uint8_t> raw_header_;  // the header bytes of the last load
};

// Steps on the base-wide data, shared by both formats.
namespace huds {
// Opens one base file under the base directory (with creation when `create`),
// behind the lock-retry prompt; giving up ends the program with the open report.
void test_open(HudsWideData& w, int slot, std::string_view stem, bool create);
// Opens the four index files, and with `all` the header, text and user files;
// files already open stay as they are.
void raw_open(HudsWideData& w, bool create, bool all);
void raw_close(HudsWideData& w);
// Re-reads index image, info record and the user's last-read record.
void refresh(HudsWideData& w);
// Takes the lock byte (when locking is on) behind the prompt, then refreshes.
void lock(HudsWideData& w);
void unlock(HudsWideData& w);
// Start-up: creates a missing base, checks it and finds the user.
void init(HudsWideData& w);
// Writes the board's last-read number (read, change, write back under the lock)
// and brings the user record up to date.
void save_last(HudsWideData& w, std::uint32_t board, std::uint32_t number);
void wide_open(HudsWideData& w);
void wide_close(HudsWideData& w);
// The base-wide scan and personal-mail scan inside a base-wide open.
void wide_scan(HudsWideData& w);
void wide_scan_pm(HudsWideData& w);
// Opens a file behind the prompt: a missing file is created at once on the
// first failure; other failures touch "mbunlock.now" and ask the prompt. The
// descriptor, or -1 (errno set) when the user gave up.
int open_retry(HudsWideData& w, const std::string& name, int flags);
// Adds or removes a record number in an export list ("netmail", "echomail").
void update_net_echo(HudsWideData& w, std::string_view stem, std::uint32_t recno, bool remove);
// The trace name of a step ("Huds" + "Init"); the text lives for the run.
const char* step_name(const HudsWideData& w, const char* step);
// Whole records of a file (its length divided by the record size).
std::uint64_t records(vfile& f, std::size_t record_size);
}  // namespace huds

// The Hudson format functions. The base-wide data lives from HudsWideInit to
// HudsExit; user_number -1 looks the first user name up (and adds it).
void HudsWideInit(std::string_view base_dir, std::string_view export_dir, std::int32_t user_number,
                  std::uint64_t size_warning = 16000000, int user_format = 0);
void HudsExit();
void hudson_wide_open();
void hudson_wide_close();
// The base-wide data, or null before HudsWideInit.
HudsWideData* HudsWide();
