/*
 * Provides what the message base drivers share: stored area settings, merging of header changes,
 * counting of nested opens, last-read positions, and waiting for busy files. A driver asks
 * count_open or count_close first and does the real work only when the answer is true. The open
 * and lock loops leave the decision to keep waiting to vhooks::wait_lock_retry, and call it once
 * more with zero tries when a wait has ended well. Failures that cannot be handled are logged and
 * then passed to vhooks::call_error_exit.
 */
#include "msgbase/area.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "lib/error_text.h"
#include "lib/function_track.h"
#include "lib/hooks.h"
#include "lib/log.h"

msgbase_settings msgbase_cfg;

// The order of the fields is the stored format, and load reads them back in the same order, so
// both must change together with kStoredSize.
void vmo_area_cfg::save(vbytes::ByteWriter& out) const {
    out.u32(areano).u32(groupid).u32(originno).u32(board).u32(type).u32(msgbase);
    aka.save(out);
    attr.save(out);
    out.u8(flags);
}

bool vmo_area_cfg::load(vbytes::ByteReader& in) {
    if (in.remaining() < kStoredSize) {
        in.skip(kStoredSize);  // fails the reader
        return false;
    }
    // Reading goes into a temporary, so a failed load leaves the present settings untouched.
    vmo_area_cfg c;
    c.areano = in.u32();
    c.groupid = in.u32();
    c.originno = in.u32();
    c.board = in.u32();
    c.type = in.u32();
    c.msgbase = in.u32();
    c.aka.load(in);
    c.attr.load(in);
    c.flags = in.u8();
    if (!in.ok()) return false;
    *this = c;
    return true;
}

// Bits are set before they are cleared, so a bit named in both ends up clear: 0x1 with set 0x6 and
// clear 0x4 gives 0x3. An absent optional leaves its field alone, while a present 0 is written.
// edit runs last, sees the other changes, and its answer becomes the result.
bool header_change::apply(MessageRecord& msg) const {
    for (int i = 0; i < 2; ++i)
        msg.attr.word[i] = (msg.attr.word[i] | set.word[i]) & ~clear.word[i];
    if (received) msg.received = *received;
    if (timesread) msg.timesread = *timesread;
    if (replyto) msg.replyto = *replyto;
    if (first_reply) msg.replies[0] = *first_reply;
    if (nextreply) msg.nextreply = *nextreply;
    return !edit || edit(msg);
}

// Carries the difference between before and after into stored, which may have been changed by
// someone else meanwhile. The result tells whether before and after differ in a listed field, even
// if stored already had the new value.
bool merge_header_fields(std::span<std::uint8_t> stored, std::span<const std::uint8_t> before,
                         std::span<const std::uint8_t> after,
                         std::span<const stored_field> fields) {
    const std::size_t n = std::min({stored.size(), before.size(), after.size()});
    bool changed = false;
    for (const stored_field& f : fields) {
        const std::size_t end = std::size_t{f.offset} + f.size;
        // A field that reaches past the shortest of the three buffers is skipped whole, never
        // merged in part.
        if (end > n) continue;
        if (std::equal(before.begin() + f.offset, before.begin() + end, after.begin() + f.offset))
            continue;
        changed = true;
        for (std::size_t i = f.offset; i < end; ++i) {
            if (!f.bits) {
                stored[i] = after[i];
                continue;
            }
            // In a bit field only flipped bits are taken over: before 0x01, after 0x03 and stored
            // 0x11 flip 0x02 and give 0x13, so the 0x10 set elsewhere survives.
            const std::uint8_t flipped = before[i] ^ after[i];
            stored[i] = static_cast<std::uint8_t>((stored[i] & ~flipped) | (after[i] & flipped));
        }
    }
    return changed;
}

bool vmo_area::count_open(const char* format_word, bool board_form, const char* src,
                          unsigned line) {
    ++open_count;
    // An area may be open twice at once, nested; a third open is reported as an error.
    if (open_count > 2) open_count_report(true, format_word, board_form, src, line);
    return open_count == 1;
}

// Tells whether this is the last close, but does not lower open_count itself.
bool vmo_area::count_close(const char* format_word, bool board_form, const char* src,
                           unsigned line) {
    if (open_count <= 0) open_count_report(false, format_word, board_form, src, line);
    return open_count == 1;
}

void vmo_area::open_count_report(bool opening, const char* format_word, bool board_form,
                                 const char* src, unsigned line) {
    vlog* log = msgbase_cfg.log;
    log_printf(log, "! %s", error_exit_text(12, src, line));
    if (opening)
        log_printf(log, "! Trying to open %s msgbase more than twice.", format_word);
    else
        log_printf(log, "! Trying to close an already closed %s msgbase.", format_word);
    if (board_form)
        log_printf(log, ": %s, board %u.", echo_id(), static_cast<unsigned>(cfg.board));
    else
        log_printf(log, ": %s, %s.", echo_id(), path());
    log_printf(log, opening ? "+ Info: This indicates a serious bug."
                            : "+ Info: This indicates a potentially serious bug.");
    log_printf(log, "+ Advice: Report to the Author immediately.");
    vhooks::call_error_exit(12);
}

// A binary search, so the list must be in ascending order. With messages 2, 5, 9, a stored 5 gives
// index 2 and message 5; a stored 6 gives index 2 and message 9, the next one; a stored 12 gives
// index 3 and message 0.
void vmo_area::set_lastread_from(std::uint32_t stored) {
    const VTag* list = msgno_list;
    lastread_index = 0;
    lastread_msgno = 0;
    if (!list) return;
    auto nums = list->numbers();
    // Positions of messages not above the stored number; the first one not below it.
    std::size_t lo = 0, hi = nums.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (nums[mid] <= stored)
            lo = mid + 1;
        else
            hi = mid;
    }
    lastread_index = static_cast<std::uint32_t>(lo);
    if (lo > 0 && nums[lo - 1] == stored)
        lastread_msgno = stored;
    else if (lo < nums.size())
        lastread_msgno = nums[lo];
}

// lastread_index counts from one, and 0 means nothing read. The result is the number of a message
// in the list, so a stored 6 that was placed at index 2 of 2, 5, 9 comes back as 5.
std::uint32_t vmo_area::lastread_number() const {
    if (!msgno_list || lastread_index == 0) return 0;
    return msgno_list->at(lastread_index);
}

// Ties the tracking to a scope: the destructor reports the end on every return path, so functions
// with early returns need no extra call.
vmo_track::vmo_track(const char* name) {
    track_function(name);
}
vmo_track::~vmo_track() {
    track_function(nullptr);
}

void msgbase_fatal(int error_type, const char* src, unsigned line, const char* what,
                   const std::vector<std::string>& details, int os_error) {
    vlog* log = msgbase_cfg.log;
    if (os_error) {
        // The caller's code is put back into errno before anything is logged, because logging
        // could change errno before save_os_error sees it.
        errno = os_error;
        save_os_error();
    }
    log_printf(log, "! %s", error_exit_text(error_type, src, line));
    log_printf(log, "! %s", what);
    for (const auto& d : details) log_printf(log, ": %s", d.c_str());
    if (os_error) log_printf(log, ": %s", os_error_text());
    vhooks::call_error_exit(error_type);
}

// Only EACCES is treated as a passing state and tried again; other errors return at once. gave_up
// tells a wait that the hook ended from such an immediate failure.
msgbase_open_result msgbase_open_retry(std::string_view name, int access, int share,
                                       int permission) {
    msgbase_open_result r;
    std::string shown(name);
    unsigned long tries = 0;
    for (;;) {
        // A base holds regular files only: a pipe in its place never blocks the open.
        r.fd = pfile::open_shared(name, access | VO_REGULAR, share, permission);
        if (r.fd >= 0) break;
        r.error = errno;
        if (r.error != EACCES) return r;
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 0, shown.c_str())) {
            r.gave_up = true;
            return r;
        }
    }
    // Clears the code left by earlier refused tries, so success always carries error 0.
    r.error = 0;
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
    return r;
}

int msgbase_lock_retry(int fd, std::uint64_t offset, std::uint64_t length,
                       std::string_view shown_name) {
    std::string shown(shown_name);
    unsigned long tries = 0;
    while (pfile::lock_range(fd, offset, length) != 0) {
        int err = errno;
        // Both codes can mean that another process holds the range, depending on the system.
        // Anything else is a real failure and is returned without a wait.
        if (err != EACCES && err != EAGAIN) return err;
        ++tries;
        if (!vhooks::wait_lock_retry(tries, 1, shown.c_str())) return err;
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);
    return 0;
}

// Moves *cur to the new line, so repeated calls append in order. Null text becomes an empty line
// only without a hook; a hook gets the null itself.
LineRecord* msgbase_add_line(LineRecord** cur, const char* text) {
    LineRecord* l =
        vhooks::add_line ? vhooks::add_line(*cur, text) : AppendLineRecord(*cur, text ? text : "");
    *cur = l;
    return l;
}

LineRecord* msgbase_add_linef(LineRecord** cur, const char* format, ...) {
    char buf[256];
    std::va_list ap;
    va_start(ap, format);
    // Output longer than 255 characters is cut, not overrun.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return msgbase_add_line(cur, buf);
}

// One record is reused for all messages, so the texts in a view are valid only during that visit
// and must be copied to be kept. A message that fails to load is still handed over, with readable
// false.
std::size_t vmo_area::walk_stored(std::span<const std::uint32_t> msgnos,
                                  const stored_visitor& visit) {
    auto msg = std::make_unique<MessageRecord>();
    std::size_t handed = 0;
    for (const std::uint32_t n : msgnos) {
        // Empties the record first, so that a failed load doesn't show the texts of the message
        // before.
        ResetMsg(*msg);
        msg->msgno = n;
        const bool ok = load_msg(*msg) == 1;
        const std::string_view fields[] = {msg->from, msg->from_display, msg->rfc_from,
                                           msg->to,   msg->to_display,   msg->rfc_to,
                                           msg->cc,   msg->bcc,          msg->subject};
        stored_message view;
        view.msgno = n;
        view.readable = ok;
        view.fields = fields;
        if (msg->text) view.text = msg->text;
        // Counted before the visit, so the message at which the visitor stops is included.
        ++handed;
        if (!visit(view)) break;
    }
    return handed;
}
