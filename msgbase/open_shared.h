// Opening a file of a shared message base so that a base the user may read but
// not write still opens: read-write where the file allows it, else read-only,
// and a permission refusal is never retried behind the lock-retry prompt as if
// another program held the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/file.h"
#include "msgbase/area.h"

struct msgbase_base_open : msgbase_open_result {
    bool read_only = false;  // opened for reading only
};

// Opens `name` read-write (created when missing with `create`) with the
// configured share mode. A file without write permission, a read-only file
// system (the open's EROFS) is opened read-only instead; a file that cannot be
// read at all comes back with its error.
// A share refusal runs the lock-retry prompt as msgbase_open_retry does.
msgbase_base_open msgbase_open_base(std::string_view name, bool create);

// Tells the user, once per area, that the area's base is read-only so that
// last-read pointers and received marks are not stored (log line and status).
void msgbase_tell_read_only(vmo_area& area, const char* format_word);

// Refuses a save (MsgIoMode bits in `mode`) into an area whose base cannot be
// written. A new or edited message is reported in the log and on the status
// line and a new one gets no number; header changes (received marks, times
// read) are dropped quietly, as the read-only notice said.
void msgbase_refuse_save(vmo_area& area, MessageRecord& msg, std::uint32_t mode);

// Reports a save, change or delete (MsgIoMode bits) that stored nothing because
// a write failed or the base is damaged: the log and the status line say why,
// a new message gets no number and area.save_failure holds the reason.
void msgbase_save_failed(vmo_area& area, MessageRecord& msg, std::uint32_t mode,
                         const std::string& why);

// Reports a message stored in the area (`what`: "stored in", "changed in")
// where a write after it failed with errno `error`: `unwritten` names what
// the base still lacks (its count, an index entry, a link), which the next
// open of the area mends. The log and the status line say both.
void msgbase_stored_unfinished(vmo_area& area, std::uint32_t msgno, const char* what,
                               const std::string& unwritten, int error);

// Reports a base that holds something its format does not (`why`): the log
// and the status line say that the area is damaged and left as it is.
void msgbase_tell_damaged(vmo_area& area, const char* format_word, const std::string& why);

// The saves made under one lock of a base, until the flush that ends it.
struct msgbase_lock_saves {
    std::uint32_t count = 0;
    std::uint32_t last_msgno = 0;
    const char* last_what = "stored in";  // or "changed in", "deleted from"
    void note(std::uint32_t msgno, const char* what) {
        ++count;
        last_msgno = msgno;
        last_what = what;
    }
};

// Tells (log and status line) the saves a flush that failed with errno
// `error` leaves in the base, but not yet safe on the disk.
void msgbase_tell_unflushed(vmo_area& area, const msgbase_lock_saves& saves, int error);

// Flushes each open file of `files` whose bit (1 << its place) `unflushed`
// holds, then clears `unflushed` and `saves`. 0, or the errno value of the
// first failure: the log says it, and msgbase_tell_unflushed the saves.
int msgbase_flush_written(vmo_area& area, const char* format_word, std::span<vfile* const> files,
                          unsigned& unflushed, msgbase_lock_saves& saves);

// Marks the area unavailable because `name` (a file or directory of its base)
// cannot be opened with errno `error`; the log says so with the name and the
// error the first time.
void msgbase_tell_unavailable(vmo_area& area, const char* format_word, const std::string& name,
                              int error);

// True when the directory `name` lies in exists (a base not made yet in an
// existing directory is a new area, not a missing one).
bool msgbase_parent_dir_exists(const std::string& name);
