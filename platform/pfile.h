// Files on Linux with the behaviour the program expects of its file services:
// opens with DOS share modes, byte-range locks that fail at once with EACCES and
// conflict with other programs' fcntl locks, forced delete, the read-only test,
// time stamps, rename that never replaces, and whole-file writes that never leave
// half a file. Every function reports failure through its result and errno
// (-1, or an errno value where it says so); names go through ppath::resolve.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pfile {

// Open flags as the program's callers pass them (DOS run-time library values).
inline constexpr int kRead = 0x0000;
inline constexpr int kWrite = 0x0001;
inline constexpr int kReadWrite = 0x0002;
inline constexpr int kAppend = 0x0008;
inline constexpr int kCreate = 0x0100;
inline constexpr int kTruncate = 0x0200;
inline constexpr int kExclusive = 0x0400;
// Only a regular file is opened: a directory, pipe, device or socket is
// refused with kNotRegular.
inline constexpr int kRegularOnly = 0x2000;
inline constexpr int kText = 0x4000;
inline constexpr int kBinary = 0x8000;

// Share modes.
inline constexpr int kDenyReadWrite = 0x10;
inline constexpr int kDenyWrite = 0x20;
inline constexpr int kDenyRead = 0x30;
inline constexpr int kDenyNone = 0x40;

// Permission bits for a created file.
inline constexpr int kPermRead = 0x100;
inline constexpr int kPermWrite = 0x80;
// Owner only (0600): a file holding message text, which may be private netmail.
inline constexpr int kPermPrivate = 0x40;

// The error of an open the file's permissions refuse when the file cannot be
// read at all (shown as "Permission denied"); never EACCES, which means a share
// refusal another program may lift.
inline constexpr int kNoPermission = 0x1000D;
// The error of an open with kRegularOnly (and of the exact-name opens of a
// base's files) that met something other than a regular file.
inline constexpr int kNotRegular = 0x1000E;

// Opens `path` with DOS access flags and a share mode. The open itself never
// waits (a pipe without a writer opens at once and reads as empty; one without
// a reader cannot be opened for writing). Deny-none takes nothing;
// the deny modes hold the file against every other deny-mode open until closed.
// A refused share mode fails with EACCES. A permission refusal (or a read-only
// file system) fails with EROFS when the file is readable and the open asked
// for writing, else with kNoPermission. New files get 0666 (0444 without kPermWrite, 0600 with
// kPermPrivate) less the umask. A private file (kPermPrivate) is never opened
// through a symbolic link (ELOOP) and is narrowed to the owner whenever it is
// opened. Returns the descriptor or -1.
int open_shared(std::string_view path, int access, int share, int perm = kPermRead | kPermWrite);

// Plain descriptor I/O, so that nothing above this layer calls the OS itself.
// Results and errno as read(2), write(2), lseek(2) and close(2) give them.
long read_fd(int fd, void* buffer, std::size_t n);
long write_fd(int fd, const void* buffer, std::size_t n);
long long seek_fd(int fd, long long offset, int origin);
int close_fd(int fd);

// Byte-range lock (exclusive; shared when the descriptor is read-only) that never
// waits: 0, or -1 with errno EACCES when another holder has the range. The range may
// lie past the end of the file. Closing another descriptor of the file keeps it.
int lock_range(int fd, std::uint64_t offset, std::uint64_t length);
int unlock_range(int fd, std::uint64_t offset, std::uint64_t length);

// What the program needs of a file's status.
struct FileStat {
    std::int64_t size = 0;
    struct timespec mtime {};
    struct timespec atime {};
    struct timespec ctime {};
    unsigned mode = 0;  // st_mode
    bool is_dir = false;
    bool is_file = false;
    bool read_only = false;  // no write bit for anyone
};
int stat_path(std::string_view path, FileStat& out);
// The file as it is spelt, without looking for another case of its names:
// for the program's own files.
int stat_exact(std::string_view path, FileStat& out);
int stat_fd(int fd, FileStat& out);
// `fd` when it is open on a regular file; otherwise -1 with errno kNotRegular
// (or as fstat left it), the descriptor closed. -1 passes through.
int keep_if_regular(int fd);
// The offset of the first byte at or after `offset` that the file holds data
// for (a sparse file's holes are skipped): the file's length when only a hole
// follows, `offset` itself where the file system cannot tell.
std::uint64_t next_data(int fd, std::uint64_t offset);
// The bytes the file takes on the disk (a sparse file's holes take none).
std::uint64_t allocated_size(int fd);
// True when `path` names the very file open as `fd` (the same device and
// inode); false when it names another file (one renamed over it), nothing, or
// the descriptor cannot be asked.
bool is_file_at(int fd, std::string_view path);

// Deletes a file for good.
int force_delete(std::string_view path);

// True when the file exists and has no write bit for anyone (root passes access()).
bool is_read_only(std::string_view path);

// True when the file or directory exists, has a write bit and we may write it
// (so a directory without write bits reads as not writable even for root).
bool may_write(std::string_view path);

// Clears (read_only) or gives back the owner's write permission of a file.
int set_read_only(std::string_view path, bool read_only);

// The file's access and modification times, and setting them back (to keep a
// time stamp across a rewrite).
int get_times(int fd, struct timespec& atime, struct timespec& mtime);
int set_times(int fd, const struct timespec& atime, const struct timespec& mtime);
// Sets access and modification times of a file to now.
int touch_times(std::string_view path);

// Renames without ever replacing: EEXIST when `to` is taken.
int rename_no_replace(std::string_view from, std::string_view to);
// Renames over `to` in one step (the old file, if any, is replaced whole): for a
// file the program rewrites in place through a temporary file.
int rename_replace(std::string_view from, std::string_view to);

// Creates a unique file from `dir` and a name prefix (mkstemp, so mode 0600;
// O_CLOEXEC) and returns its descriptor, or -1. `name_out` receives the name.
int make_temp(std::string_view dir, std::string_view prefix, std::string& name_out);

// The permission bits a new file gets here: 0666 less the umask.
unsigned new_file_mode();

// Opens the directory `dir` (read-only; O_CLOEXEC) for make_unnamed and
// link_unnamed to work in without walking its path for every file. The
// descriptor, or -1 with errno.
int open_dir(std::string_view dir);

// Opens a new file without a name in `dir` (O_TMPFILE, mode 0666 less the
// umask, as any new file of a shared base; O_CLOEXEC):
// link_unnamed gives it its name once it is whole, and a stop before that leaves
// nothing behind. The descriptor, or -1 with errno; EOPNOTSUPP, EISDIR or EINVAL
// when the file system cannot make one (make_temp and a rename will do there).
// `dir_fd`, when not -1, is `dir` as open_dir opened it.
int make_unnamed(std::string_view dir, int dir_fd = -1);
// Gives the unnamed file open as `fd` the name `to`, never replacing: EEXIST
// when `to` is taken; EOPNOTSUPP when this process cannot name an unnamed file
// at all (the kernel refuses the descriptor's own link and there is no /proc),
// after which make_unnamed says EOPNOTSUPP too. 0, or -1 with errno. `dir_fd`,
// when not -1, is the directory of `to` as open_dir opened it.
int link_unnamed(int fd, std::string_view to, int dir_fd = -1);

// Writes `data` as the whole new content of `path`: a temporary file in the same
// directory, flushed, then renamed over the old one (whose permissions it keeps),
// and the directory flushed so that the new name survives a crash.
// Returns 0 or an errno value; on failure the old file is untouched.
int write_file_atomic(std::string_view path, std::span<const std::uint8_t> data);
int write_file_atomic(std::string_view path, std::string_view data);
// The same for a file of the user's alone (message text): always mode 0600,
// and ELOOP (EINVAL) when `path` is a symbolic link (another kind of file)
// rather than a regular file or no file at all, which is left as it is.
int write_private_file_atomic(std::string_view path, std::string_view data);

// Sets the permission bits (st_mode & 07777) of an open file.
int set_mode_fd(int fd, unsigned mode);

// Sets the file's length.
int truncate_fd(int fd, std::int64_t size);

// Flushes a file's data and metadata to the disk (fsync).
int sync_fd(int fd);
// Flushes a directory, so that names created, renamed or removed in it last
// (fsync of the directory). 0, or -1 with errno.
int sync_dir(std::string_view dir);
// Flushes the file named `path` (opened for reading, fsync). 0, or -1 with errno.
int sync_path(std::string_view path);
// Starts writing a file's data to the disk and returns at once
// (sync_file_range): the flush of a batch then finds it written. A hint only:
// nothing is flushed until a flush says so.
int start_writeback(int fd);
// Flushes the data of each file named (fdatasync; a file gone meanwhile is
// passed over), then the directory `dir` that holds them: the one flush after
// a batch of new files, which asks the disk only for what the batch wrote.
// 0, or the errno value of the first failure.
int sync_files(const std::vector<std::string>& names, std::string_view dir);
// The same on a thread of its own while the caller goes on.
std::future<int> sync_files_async(const std::vector<std::string>& names, std::string_view dir);

// A second descriptor of the same open file (dup; close-on-exec), or -1.
int dup_fd(int fd);

// Fault injection for tests of interrupted writes. While armed, every call of
// the armed kind counts one step: a call above that changes a file (a write,
// truncation, rename, delete, a creating or truncating open, a temporary
// file), a flush (sync_fd, sync_dir, sync_path, sync_files: one per file and
// one for the directory, the flush inside write_file_atomic), or a close
// (close_fd, the close inside write_file_atomic). Step `nth` (from 1) fails
// with `error`: a change or a flush then does nothing, a close closes the
// descriptor and reports the error. With `kill` the process ends there by
// SIGKILL instead. Off by default; a process-wide setting for test programs.
enum class FaultOn { change, flush, close };
struct FaultPlan {
    long nth = 0;  // 0: never
    int error = EIO;
    bool kill = false;
    FaultOn on = FaultOn::change;
    // When given, step `nth` calls it with `arg` first and then goes on as
    // if unarmed: what another program does at that point of ours.
    void (*before)(void* arg) = nullptr;
    void* arg = nullptr;
};
void fault_arm(const FaultPlan& plan);
void fault_disarm();
// Calls of the armed kind counted since the last fault_arm (also while nth is 0).
long fault_steps();
// True once the armed step was met (and failed, or ran `before`).
bool fault_hit();
// Flushes asked of the disk (sync_fd, sync_dir, sync_path, one per file and
// directory of sync_files) since the last fault_arm; counted while armed.
long fault_syncs();
// The flushes that ran (fsync, fdatasync) on the file or directory at `path`
// since the last fault_arm, known by its device and inode; counted while armed.
long fault_flushes_of(std::string_view path);

}  // namespace pfile
