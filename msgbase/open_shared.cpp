/*
 * Opens the files of a message base and turns the outcome of opens, saves and flushes into log
 * lines, status messages and fields of the area. A report that a message was not stored fills
 * save_failure and takes the number from a new message. A report that it is in the base but
 * incomplete or unflushed fills unfinished instead and leaves the number alone. The saves noted
 * under a lock travel through the flush, which passes them on to be told only when a sync fails.
 * Flags on the area keep the read-only and unavailable notices from repeating.
 */
#include "msgbase/open_shared.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "platform/pfile.h"

msgbase_base_open msgbase_open_base(std::string_view name, bool create) {
    msgbase_base_open r;
    const int share = msgbase_cfg.share_mode;
    // Asked before the open, because a missing write permission would otherwise also come back as
    // EACCES and be waited for like a share lock.
    if (!pfile::is_read_only(name)) {
        const int access = VO_RDWR | VO_BINARY | VO_REGULAR | (create ? VO_CREAT : 0);
        const int fd = pfile::open_shared(name, access, share);
        if (fd >= 0) {
            r.fd = fd;
            return r;
        }
        // Kept at once, before another call can change errno.
        const int err = errno;
        // Only another program's share lock comes back as EACCES: that is waited for.
        if (err == EACCES) {
            // The assignment through the base type fills only the result part; read_only stays
            // false, since the retry asks for the same read-write access.
            static_cast<msgbase_open_result&>(r) = msgbase_open_retry(name, access, share);
            return r;
        }
        // A readable file the user may not write is read; anything else is reported.
        if (err != EROFS) {
            r.error = err;
            return r;
        }
    }
    if (share == VSH_DENYNO) {
        // Nothing can refuse a deny-none open for sharing: this is the answer.
        r.fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY | VO_REGULAR, share);
        r.error = r.fd < 0 ? errno : 0;
    } else {
        static_cast<msgbase_open_result&>(r) =
            msgbase_open_retry(name, VO_RDONLY | VO_BINARY, share);
    }
    // Set only when a descriptor was obtained, so a failed open reports its error and not a
    // read-only base.
    r.read_only = r.fd >= 0;
    return r;
}

void msgbase_tell_read_only(vmo_area& area, const char* format_word) {
    if (area.read_only_told) return;
    area.read_only_told = true;
    log_printf(msgbase_cfg.log, "+ The %s msgbase %s is read-only: nothing is stored there.",
               format_word, area.path());
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s is read-only: last-read pointers and received marks are not stored.",
                  area.echo_id());
    vhooks::call_driver_status(text);
}

void msgbase_refuse_save(vmo_area& area, MessageRecord& msg, std::uint32_t mode) {
    const bool is_new = mode & MSGIO_NEW;
    // A mode with none of the new, text or delete bits is a header-only change: it returns before
    // any report, and save_failure keeps its earlier value.
    if (!is_new && !(mode & (MSGIO_TEXT | MSGIO_DELETE))) return;
    char text[300];
    std::snprintf(text, sizeof text, "The message was not stored in %s: its msgbase is read-only.",
                  area.echo_id());
    log_printf(msgbase_cfg.log, "! %s", text);
    vhooks::call_driver_status(text);
    area.save_failure = "its msgbase is read-only";
    if (is_new) msg.msgno = 0;
}

void msgbase_save_failed(vmo_area& area, MessageRecord& msg, std::uint32_t mode,
                         const std::string& why) {
    const char* what = (mode & MSGIO_DELETE) ? "deleted from" : "stored in";
    char text[400];
    // A long reason is cut to fit the buffer here, while save_failure receives it whole.
    std::snprintf(text, sizeof text, "The message was not %s %s: %s.", what, area.echo_id(),
                  why.c_str());
    log_printf(msgbase_cfg.log, "! %s", text);
    vhooks::call_driver_status(text);
    area.save_failure = why;
    // An edited or deleted message keeps its number, as it still names the one in the base.
    if (mode & MSGIO_NEW) msg.msgno = 0;
}

void msgbase_stored_unfinished(vmo_area& area, std::uint32_t msgno, const char* what,
                               const std::string& unwritten, int error) {
    char text[500];
    std::snprintf(text, sizeof text,
                  "Message %lu was %s %s, but %s could not be written (%s): the next open of the "
                  "area mends it.",
                  static_cast<unsigned long>(msgno), what, area.echo_id(), unwritten.c_str(),
                  os_error_meaning(error ? error : EIO));
    // The message itself is in the base, so save_failure stays untouched and the whole sentence
    // goes into unfinished.
    log_printf(msgbase_cfg.log, "! %s", text);
    vhooks::call_driver_status(text);
    area.unfinished = text;
}

int msgbase_flush_written(vmo_area& area, const char* format_word, std::span<vfile* const> files,
                          unsigned& unflushed, msgbase_lock_saves& saves) {
    // Takes the noted saves and empties the caller's record in one step, so the next lock starts
    // from zero whether or not the flush succeeds.
    const msgbase_lock_saves told = std::exchange(saves, msgbase_lock_saves{});
    int failed = 0;
    // Bit i stands for files[i]: with unflushed 5 (binary 101), files 0 and 2 are synced and file
    // 1 is skipped. The sync stands before the test of failed, so the remaining files are still
    // flushed after a failure, and only the first error is kept. The list must be shorter than the
    // bit width of unsigned.
    for (std::size_t i = 0; i < files.size(); ++i)
        if ((unflushed & (1u << i)) && files[i]->isopen() &&
            pfile::sync_fd(files[i]->handle()) != 0 && !failed)
            failed = errno ? errno : EIO;
    unflushed = 0;
    if (!failed) return 0;
    // Later syncs may have changed errno, so the first failure is put back before it is saved for
    // the log.
    errno = failed;
    save_os_error();
    log_printf(msgbase_cfg.log, "! The %s msgbase files just written could not be flushed.",
               format_word);
    log_printf(msgbase_cfg.log, ": %s.", area.path());
    log_printf(msgbase_cfg.log, ": %s", os_error_text());
    msgbase_tell_unflushed(area, told, failed);
    return failed;
}

void msgbase_tell_unflushed(vmo_area& area, const msgbase_lock_saves& saves, int error) {
    if (saves.count == 0) return;
    // The base holds what was saved: saying it was not stored would have it
    // saved again. A power loss may still take it.
    char text[500];
    // One save is named by number and action. After note(7, "stored in") and note(8, "changed in")
    // the count is 2, and only that count is told, because the record holds just the last save.
    if (saves.count == 1)
        std::snprintf(text, sizeof text,
                      "Message %lu was %s %s, but not yet safe on the disk: its files could not "
                      "be flushed (%s).",
                      static_cast<unsigned long>(saves.last_msgno), saves.last_what, area.echo_id(),
                      os_error_meaning(error));
    else
        std::snprintf(text, sizeof text,
                      "%lu messages were saved in %s, but not yet safe on the disk: its files "
                      "could not be flushed (%s).",
                      static_cast<unsigned long>(saves.count), area.echo_id(),
                      os_error_meaning(error));
    log_printf(msgbase_cfg.log, "! %s", text);
    vhooks::call_driver_status(text);
    area.unfinished = text;
}

// Unlike the read-only and unavailable notices this one sets no flag on the area, so each call
// reports again.
void msgbase_tell_damaged(vmo_area& area, const char* format_word, const std::string& why) {
    log_printf(msgbase_cfg.log, "! The %s msgbase %s is damaged; it is left unchanged.",
               format_word, area.path());
    log_printf(msgbase_cfg.log, ": %s.", why.c_str());
    char text[400];
    std::snprintf(text, sizeof text, "%s is damaged and left unchanged: %s.", area.echo_id(),
                  why.c_str());
    vhooks::call_driver_status(text);
}

void msgbase_tell_unavailable(vmo_area& area, const char* format_word, const std::string& name,
                              int error) {
    const bool told = area.unavailable;
    area.unavailable = true;
    if (told) return;
    // The error came as an argument, and save_os_error takes none, so it is passed through errno;
    // 0 becomes EIO to avoid reporting a success.
    errno = error ? error : EIO;
    save_os_error();
    log_printf(msgbase_cfg.log, "! The %s area %s cannot be read; it is shown as unavailable.",
               format_word, area.echo_id());
    log_printf(msgbase_cfg.log, ": %s.", name.c_str());
    log_printf(msgbase_cfg.log, ": %s", os_error_text());
    char text[400];
    std::snprintf(text, sizeof text, "%s is unavailable: %s: %s", area.echo_id(), name.c_str(),
                  os_error_meaning(error ? error : EIO));
    vhooks::call_driver_status(text);
}

bool msgbase_parent_dir_exists(const std::string& name) {
    // Both separators count. "base/msgs" gives "base", a bare "msgs" gives the current directory,
    // and "/msgs" gives "/", where cutting at position 0 would leave an empty name.
    const std::size_t slash = name.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : name.substr(0, slash);
    pfile::FileStat st;
    // False also when the path cannot be examined or is something other than a directory.
    return pfile::stat_path(dir, st) == 0 && st.is_dir;
}
