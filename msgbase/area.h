// The message-base driver interface: `vmo_area` with its data and its 22
// virtual operations, the settings of the driver layer (`msgbase_settings`),
// the load and save mode bits (`MsgIoMode`), the format and area-type codes,
// the helpers every driver shares (open count with its fatal reports, opening
// and locking a shared file behind the lock-retry prompt, the fatal report
// lines, the function-track guard, dump lines) and the separator pseudo-area
// `SepArea`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"
#include "ftn/attributes.h"
#include "ftn/msg_numbers.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/str_set3.h"
#include "msgbase/message.h"

class vlog;

// Message-base format codes of an area.
namespace msgbase_format {
inline constexpr std::uint32_t hudson = 1;
inline constexpr std::uint32_t virebase = 2;
inline constexpr std::uint32_t jam = 4;
inline constexpr std::uint32_t squish = 8;
inline constexpr std::uint32_t opus = 16;
inline constexpr std::uint32_t fts1 = 32;
inline constexpr std::uint32_t ezycom = 64;
inline constexpr std::uint32_t pcboard = 128;
inline constexpr std::uint32_t wildcat = 256;
inline constexpr std::uint32_t xbbs = 512;
inline constexpr std::uint32_t separator = 0x8000;
}  // namespace msgbase_format

// Area type bits.
namespace area_type {
inline constexpr std::uint32_t netmail = 1;
inline constexpr std::uint32_t email = 2;
inline constexpr std::uint32_t echomail = 4;
inline constexpr std::uint32_t news = 8;
inline constexpr std::uint32_t local = 16;
inline constexpr std::uint32_t qwk = 0x1000;
inline constexpr std::uint32_t internet = 0x2000;
}  // namespace area_type

// Mode bits of the load and save engines.
enum MsgIoMode : std::uint32_t {
    MSGIO_HEADER = 1,
    MSGIO_TEXT = 2,
    MSGIO_NEW = 16,
    MSGIO_EXISTING = 32,
    MSGIO_DELETE = 64,
};

// Settings of the driver layer, written by start-up before the formats start.
struct msgbase_settings {
    vlog* log = nullptr;
    bool trace_scans = false;
    bool locking = true;
    std::vector<std::string> usernames;  // the first is the user
    int share_mode = VSH_DENYNO;
    std::uint32_t pm_options = 0;  // bit 2 (value 4): mail to any user name is personal
    std::uint32_t max_msg_size = 512000;

    int username_count() const { return static_cast<int>(usernames.size()); }
    const char* first_username() const { return usernames.empty() ? "" : usernames[0].c_str(); }
};
extern msgbase_settings msgbase_cfg;

// A change of the stored header of one existing message: attribute bits to set
// and to clear, values to store, and anything else through `edit`. The driver
// applies it to a copy read afresh under the base's lock and writes back only
// the fields it changed, so what another program wrote meanwhile stays.
struct header_change {
    ftn_attr set;
    ftn_attr clear;
    std::optional<std::uint32_t> received;
    std::optional<std::uint32_t> timesread;
    std::optional<std::uint32_t> replyto;
    std::optional<std::uint32_t> first_reply;  // replies[0]
    std::optional<std::uint32_t> nextreply;
    // Runs last, over the fresh header; false leaves the message as it is.
    std::function<bool(MessageRecord&)> edit;

    // Applies the change to a header; false when `edit` declined.
    bool apply(MessageRecord& msg) const;
};

// Outcome of vmo_area::update_hdr.
enum header_update : int {
    HDR_REFUSED = -1,   // the change touches what this format cannot change in place
    HDR_NOT_FOUND = 0,  // no such message, or its header cannot be read
    HDR_UPDATED = 1,
    HDR_UNCHANGED = 2,  // nothing stored differs after the change
};

// One field of a stored header record; `bits` marks an attribute field.
struct stored_field {
    std::uint16_t offset;
    std::uint16_t size;
    bool bits = false;
};

// Copies into `stored` each field whose bytes differ between `before` and
// `after` (the header encoded before and after a change): an attribute field
// takes only the bits that changed, any other field its whole new value. True
// when a field differed. Fields outside any of the three spans are skipped.
bool merge_header_fields(std::span<std::uint8_t> stored, std::span<const std::uint8_t> before,
                         std::span<const std::uint8_t> after, std::span<const stored_field> fields);

// The area's settings block: 41 bytes in files, fields back to back.
struct vmo_area_cfg {
    static constexpr std::size_t kStoredSize = 41;
    std::uint32_t areano = 0;
    std::uint32_t groupid = 0;
    std::uint32_t originno = 0;
    std::uint32_t board = 0;
    std::uint32_t type = 0;
    std::uint32_t msgbase = 0;
    ftn_addr aka;
    ftn_attr attr;
    std::uint8_t flags = 0;

    void save(vbytes::ByteWriter& out) const;
    // A short input fails the reader and leaves the block as it was.
    bool load(vbytes::ByteReader& in);
};

// A reason text that is usually empty: it takes one pointer until it is set.
class vmo_reason {
  public:
    vmo_reason() = default;
    vmo_reason(const vmo_reason& other) { *this = other; }
    vmo_reason& operator=(const vmo_reason& other) {
        if (this != &other) *this = other.str();
        return *this;
    }
    vmo_reason& operator=(std::string text) {
        if (text.empty())
            text_.reset();
        else if (text_)
            *text_ = std::move(text);
        else
            text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    vmo_reason& operator=(const char* text) { return *this = std::string(text ? text : ""); }
    void clear() { text_.reset(); }
    bool empty() const { return !text_; }
    std::string str() const { return text_ ? *text_ : std::string(); }
    operator std::string() const { return str(); }

  private:
    std::unique_ptr<std::string> text_;
};

// One message as the bulk walk hands it on: what the base stores of it,
// before any translation, decoding or line making. `fields` holds the stored
// header texts (names, subject) and any other stored data the load turns into
// header fields or control lines; `text` the stored text. A message the walk
// could not read (`readable` false) is left to the ordinary load.
struct stored_message {
    std::uint32_t msgno = 0;
    bool readable = true;
    std::span<const std::string_view> fields;
    std::string_view text;
};
// Called for each message of a walk; false ends the walk there.
using stored_visitor = std::function<bool(const stored_message&)>;

// What an area keeps of its base without a driver: the settings block, the
// last-read position and the texts. A driver works on the one it was made
// over; the area list keeps it in each area, so that an area's driver can be
// made when it is first needed and nothing the list holds moves then.
struct vmo_area_home {
    vmo_area_cfg cfg;
    std::uint32_t lastread_index = 0;  // 1-based position in msgno_list, 0 none
    VStrSet3 strings;                  // echo id, description, path of the base
};

// The abstract driver. The area list makes one per area when the area first
// needs it and owns it; the Area points msgno_list and pm_list at its own
// lists before every call.
class vmo_area {
  public:
    // A driver with a home of its own.
    vmo_area() : vmo_area(std::make_unique<vmo_area_home>()) {}
    // A driver over a home that outlives it.
    explicit vmo_area(vmo_area_home& home)
        : cfg(home.cfg), strings(home.strings), lastread_index(home.lastread_index), home_(&home) {}

    vmo_area_cfg& cfg;
    VStrSet3& strings;
    std::uint32_t& lastread_index;
    VTag* msgno_list = nullptr;
    VTag* pm_list = nullptr;
    std::uint32_t lastread_msgno = 0;
    std::int32_t open_count = 0;
    bool read_only_told = false;  // the read-only notice was given for this area
    // The base (or its directory) is missing or cannot be read: the area reads
    // as empty and is shown as unavailable; said once in the log.
    bool unavailable = false;
    // Why the last load_hdr/load_msg found no message it could read (empty: none).
    vmo_reason load_failure;
    // Why the last save, change or delete stored nothing (empty: it was stored).
    // Cleared by the caller before the call; drivers set it where they refuse.
    vmo_reason save_failure;
    // What a save that stored its message could not finish, as told on the
    // status line (msgbase_stored_unfinished); the caller takes it.
    vmo_reason unfinished;
    // Told now and then by a personal-mail scan that reads its messages how
    // many of how many it has looked at; false stops the scan there.
    std::function<bool(std::uint32_t looked, std::uint32_t of)> scan_progress;

    virtual ~vmo_area() = default;
    vmo_area(const vmo_area&) = delete;
    vmo_area& operator=(const vmo_area&) = delete;

    vmo_area_home& home() const { return *home_; }

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void scan() = 0;
    virtual void scan_area() = 0;
    virtual void scan_area_pm() = 0;
    // 1 when the message of msg.msgno was found and loaded, else 0.
    virtual int load_hdr(MessageRecord& msg) = 0;
    virtual int load_msg(MessageRecord& msg) = 0;
    virtual void save_hdr(std::uint32_t save_mode, MessageRecord& msg) = 0;
    virtual void save_msg(std::uint32_t save_mode, MessageRecord& msg) = 0;
    virtual void del_msg(MessageRecord& msg) = 0;
    virtual void new_msgno(MessageRecord& msg) = 0;
    // The name as the user file stores it, written into `name` (room bytes),
    // and `name`; null when not found or the format has no user file.
    virtual char* user_lookup(char* name, std::size_t room) = 0;
    virtual int renumber() = 0;
    virtual void update_timesread(MessageRecord& msg) = 0;
    // Builds the dump lines as a new list stored through `head`, leaves the
    // stored text in msg.text and returns the first line (null: no dump).
    virtual LineRecord* make_dump_msg(LineRecord** head, MessageRecord& msg) = 0;
    virtual void update_highwater() {}
    virtual void reset_highwater() {}
    // Changes stored header fields of message `msgno`: under the base's lock
    // the header is read afresh, `change` applied to it, and only the fields
    // that the change altered are written back (header_update codes).
    virtual int update_hdr(std::uint32_t msgno, const header_change& change) {
        (void)msgno;
        (void)change;
        return HDR_NOT_FOUND;
    }

    // Hands every message of `msgnos` to `visit` in the order given, each as
    // stored, until `visit` returns false; the views are valid only during
    // the call. Returns how many were handed on. This one loads message by
    // message; a driver that can read its files in long runs does so.
    virtual std::size_t walk_stored(std::span<const std::uint32_t> msgnos,
                                    const stored_visitor& visit);

    const char* echo_id() const { return strings.first(); }
    const char* description() const { return strings.second(); }
    const char* path() const { return strings.third(); }

  protected:
    // The open count. count_open is true on the first open; a third open writes
    // the open report (`format_word` as in "a JAM msgbase") and ends the program
    // through the error exit (Test). count_close is true on the last close; a
    // close of a closed area ends the program the same way. The caller drops
    // open_count with close_done() after its last-close work.
    bool count_open(const char* format_word, bool board_form, const char* src, unsigned line);
    bool count_close(const char* format_word, bool board_form, const char* src, unsigned line);
    void close_done() {
        if (open_count > 0) --open_count;
    }

    // The last-read stand for the scans: sets lastread_index and lastread_msgno
    // from the stored last-read number over the ascending numbers.
    void set_lastread_from(std::uint32_t stored);
    // The number at lastread_index (0 when none): what the close writes back.
    std::uint32_t lastread_number() const;

  private:
    explicit vmo_area(std::unique_ptr<vmo_area_home> own) : vmo_area(*own) {
        own_ = std::move(own);
    }

    vmo_area_home* home_;
    std::unique_ptr<vmo_area_home> own_;  // null: the home is the area's

    [[noreturn]] void open_count_report(bool opening, const char* format_word, bool board_form,
                                        const char* src, unsigned line);
};

// Puts a traced operation's name on the function track for its lifetime.
class vmo_track {
  public:
    explicit vmo_track(const char* name);
    ~vmo_track();
    vmo_track(const vmo_track&) = delete;
    vmo_track& operator=(const vmo_track&) = delete;
};

// A fatal driver report, then the error exit: "! <error-exit text>", "! what",
// each detail as ": detail", and the OS error text of `os_error` (an errno
// value; 0 leaves it out).
[[noreturn]] void msgbase_fatal(int error_type, const char* src, unsigned line, const char* what,
                                const std::vector<std::string>& details, int os_error);

// The outcome of opening or locking a shared file behind the lock-retry prompt.
struct msgbase_open_result {
    int fd = -1;           // the descriptor, or -1
    int error = 0;         // errno of the last failure
    bool gave_up = false;  // the user gave up at the prompt
};

// Opens a file with a share mode; an access-denied refusal runs the lock-retry
// prompt (lock flag 0, the file name) and tries again while it says so; after a
// success that needed retries the prompt is closed. Other errors return at once.
msgbase_open_result msgbase_open_retry(std::string_view name, int access, int share,
                                       int permission = VS_IREAD | VS_IWRITE);
// Locks a byte range the same way (lock flag 1, `shown_name`); 0, or the errno
// of the refusal when the user gave up.
int msgbase_lock_retry(int fd, std::uint64_t offset, std::uint64_t length,
                       std::string_view shown_name);

// Appends one line of a dump behind *cur (a new list when *cur is null) through
// the line model's hook, or the plain line records without one; *cur follows.
LineRecord* msgbase_add_line(LineRecord** cur, const char* text);
LineRecord* msgbase_add_linef(LineRecord** cur, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The heading of the area list: every operation does nothing and touches no file.
class SepArea : public vmo_area {
  public:
    SepArea() = default;
    using vmo_area::vmo_area;

    void open() override {}
    void close() override {}
    void suspend() override {}
    void resume() override {}
    void lock() override {}
    void unlock() override {}
    void scan() override {}
    void scan_area() override {}
    void scan_area_pm() override {}
    int load_hdr(MessageRecord&) override { return 0; }
    int load_msg(MessageRecord&) override { return 0; }
    void save_hdr(std::uint32_t, MessageRecord&) override {}
    void save_msg(std::uint32_t, MessageRecord&) override {}
    void del_msg(MessageRecord&) override {}
    void new_msgno(MessageRecord&) override {}
    char* user_lookup(char*, std::size_t) override { return nullptr; }
    int renumber() override { return 0; }
    void update_timesread(MessageRecord&) override {}
    LineRecord* make_dump_msg(LineRecord**, MessageRecord&) override { return nullptr; }
};
