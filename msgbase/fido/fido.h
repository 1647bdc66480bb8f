// The *.MSG message base: one directory per area, one file per message named
// by its number ("%lu.msg"), a 190-byte header in the FTS-1 layout (format 32)
// or the Opus layout (format 16, two packed date stamps instead of zones and
// points), a last-read file per directory, and the high-water mark in the
// reply-to field of message 1 of echomail areas.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/file.h"
#include "msgbase/area.h"
#include "msgbase/open_shared.h"

// Header layout of a message file.
inline constexpr std::size_t kFidoHeaderSize = 190;

// The settings of the format for the whole run.
struct FidoWideData {
    std::uint32_t user_number = 0;  // the user's entry lies at user_number x 2 in last-read files
    bool highwater = false;         // echomail areas keep the high-water mark in 1.msg
    bool nul_to_lf = false;         // NUL bytes in a loaded text become line feeds
    std::string lastread_name = "lastread";
    std::string userfile_dir;  // directory of the Maximus user file, or empty
};

// Start-up of the format: the last-read file name (empty: "lastread"), the two
// switches, the user number (-1: look the first user name up in the Maximus
// user file) and the user-file directory. FidoExit forgets it all again.
void FidoInit(std::string_view lastread_name, bool highwater, bool nul_to_lf,
              std::int32_t user_number, std::string_view userfile_dir);
void FidoExit();
// The user's number in the Maximus user file ("user.bbs" in the directory):
// the first user name, added when missing; 0 when the file cannot be opened.
std::uint32_t FidoFindUser(std::string_view userfile_dir);
// The settings in force (defaults before FidoInit).
const FidoWideData& FidoWide();

// What an area keeps while it is open or being scanned.
struct FidoAreaData {
    std::uint32_t highwater = 0;  // 0 when unknown
    bool no_write = false;        // the directory is not writable for us: nothing is written
};

// The header fields of a message file, in file order.
struct FidoHeader {
    std::string from, to, subject, date;
    std::uint16_t timesread = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
    std::uint16_t dest_zone = 0, orig_zone = 0, dest_point = 0, orig_point = 0;  // FTS-1
    std::uint32_t written_stamp = 0, arrived_stamp = 0;                          // Opus
    std::uint16_t replyto = 0, attr = 0, nextreply = 0;

    // Reads 190 bytes (a shorter buffer reads as zero-padded); names are cut to
    // 35, 35, 71 and 19 characters, a missing terminator is no fault.
    void read(const std::uint8_t* data, std::size_t size, bool opus);
    void write(std::uint8_t (&out)[kFidoHeaderSize], bool opus) const;
};

class FidoArea : public vmo_area {
  public:
    FidoArea() = default;
    using vmo_area::vmo_area;
    ~FidoArea() override { flush_writes(); }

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
    void update_highwater() override;
    void reset_highwater() override;
    int update_hdr(std::uint32_t msgno, const header_change& change) override;
    // The bulk walk opens and reads each message file once, by its name in
    // the area directory.
    std::size_t walk_stored(std::span<const std::uint32_t> msgnos,
                            const stored_visitor& visit) override;
    // For tests: the length of the walk's first read of a file (0: the usual).
    void set_walk_read(std::size_t bytes) { walk_read_ = bytes; }

    // The file of a message: the name the last scan found for it, else the
    // area path and "%lu.msg".
    std::string file_name(std::uint32_t msgno) const;
    // The same without the directory.
    std::string name_in_dir(std::uint32_t msgno) const;
    // The area directory with its trailing separator.
    std::string area_dir() const;
    bool is_opus() const { return cfg.msgbase == msgbase_format::opus; }
    std::uint32_t highwater_mark() const { return data_.highwater; }

  private:
    void raw_scan(bool personal);
    int load_message(MessageRecord& msg, std::uint32_t mode);
    // The record's header fields from a stored header; the unsent state follows
    // the area type and the high-water mark, LOK the file's write permission.
    void decode_header(const FidoHeader& h, bool read_only, MessageRecord& msg) const;
    FidoHeader encode_header(const MessageFields& msg) const;
    void save_message(MessageRecord& msg, std::uint32_t mode);
    void write_lastread();
    std::uint32_t read_lastread() const;
    std::string lastread_file() const;
    bool highwater_area() const;
    void set_highwater(bool highest);
    std::uint32_t highest_number() const;
    // Message `msgno` was written under its final name (`what`: "stored in",
    // "changed in"): flushed at once, or, while the area is locked, at the end
    // of the batch; a flush that fails tells it as not yet safe on the disk.
    void written(const std::string& name, std::uint32_t msgno, const char* what);
    // Flushes the files written since the last flush and the directory; a
    // batch that reached its bound in the middle of an import is flushed in
    // the background, while the next one is written.
    void flush_writes(bool in_background = false);

    // What only an area in use needs, made when first needed: an area list
    // holds a driver for every area it shows.
    struct Work {
        // The files of the batch not yet flushed, and their directory.
        std::vector<std::string> unflushed;
        std::string unflushed_dir;
        msgbase_lock_saves saves;  // what they hold
        // The flush of the batch before, while it runs in the background: 0
        // or the errno value of its failure; and what that batch holds.
        std::future<int> flushing;
        msgbase_lock_saves flushing_saves;
        // The area directory, held open while the area is locked.
        vfile batch_dir;
        // Messages whose file is not named "%lu.msg" ("0012.msg", "5.MSG").
        std::unordered_map<std::uint32_t, std::string> odd_names;
    };
    Work& work() {
        if (!work_) work_ = std::make_unique<Work>();
        return *work_;
    }
    void forget_odd_name(std::uint32_t msgno) {
        if (work_) work_->odd_names.erase(msgno);
    }

    FidoAreaData data_;
    std::size_t walk_read_ = 0;
    // Saves under the lock form one batch: its files are flushed together
    // when the last lock is released (or at close), not one by one.
    int lock_depth_ = 0;
    std::unique_ptr<Work> work_;
};

// The test-open of the format: a refused open waits behind the lock-retry
// prompt; giving up, or any failure when `fatal`, ends the program with the
// open report. Otherwise -1 (errno set) on failure.
int FidoTestOpen(std::string_view name, int access, int share, bool fatal);

// Write permission of a message file (the read-only flag carries LOK).
int FidoSetReadOnly(std::string_view name, bool read_only);
