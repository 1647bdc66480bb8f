// Opening a file of a shared message base so that a base the user may read but
// not write still opens: read-write where the file allows it, else read-only,
// and a permission refusal is never retried behind the lock-retry prompt as if
// another program held the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Marks the area unavailable because `name` (a file or directory of its base)
// cannot be opened with errno `error`; the log says so with the name and the
// error the first time.
void msgbase_tell_unavailable(vmo_area& area, const char* format_word, const std::string& name,
                              int error);

// True when the directory `name` lies in exists (a base not made yet in an
// existing directory is a new area, not a missing one).
bool msgbase_parent_dir_exists(const std::string& name);
