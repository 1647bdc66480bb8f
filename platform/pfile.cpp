#include "platform/pfile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ppath.h"

namespace pfile {

namespace {

struct FaultState {
    FaultPlan plan;
    std::atomic<bool> armed = false;
    std::atomic<bool> hit = false;
    std::atomic<long> steps = 0;
    std::atomic<long> syncs = 0;
    // The files each flush that ran went to (device, inode); a test's few
    // thousand at most, so a long armed run stops noting them at a bound.
    static constexpr std::size_t kFlushedMax = std::size_t{1} << 20;
    std::mutex flushed_lock;
    std::vector<std::pair<dev_t, ino_t>> flushed;
};
FaultState& faults() {
    static FaultState f;
    return f;
}

// One call of kind `kind`: false (errno set) when the armed fault falls on it.
// Flushes of a batch may run on a thread of their own, so the counts are atomic.
bool call_ok(FaultOn kind) {
    FaultState& f = faults();
    if (!f.armed || f.plan.on != kind) return true;
    const long n = ++f.steps;
    if (f.plan.nth == 0 || n != f.plan.nth) return true;
    f.hit = true;
    if (f.plan.before) {
        f.plan.before(f.plan.arg);
        return true;
    }
    if (f.plan.kill) ::raise(SIGKILL);
    errno = f.plan.error;
    return false;
}

// One changing step.
bool step_ok() {
    return call_ok(FaultOn::change);
}

// One flush asked of the disk: counted, and false (errno set) when it is the
// armed one, which then flushes nothing.
bool flush_ok() {
    FaultState& f = faults();
    if (f.armed) ++f.syncs;
    return call_ok(FaultOn::flush);
}

// Runs `flush` on `fd`, noting the file it flushed while armed.
int flush_noted(int fd, int (*flush)(int)) {
    const int r = flush(fd);
    FaultState& f = faults();
    if (!f.armed) return r;
    const int e = errno;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard<std::mutex> hold(f.flushed_lock);
        if (f.flushed.size() < FaultState::kFlushedMax)
            f.flushed.emplace_back(st.st_dev, st.st_ino);
    }
    errno = e;
    return r;
}

// Closes `fd`; an armed failure closes it too (as close does whatever it
// says) and reports the error.
int close_checked(int fd) {
    if (!call_ok(FaultOn::close)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return ::close(fd);
}

mode_t current_umask() {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

int range_lock(int fd, std::uint64_t offset, std::uint64_t length, short type) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    // A zero length would mean "to the end of all time" to fcntl; callers never mean that.
    if (length == 0 || offset > kMax || length > kMax - offset) {
        errno = EINVAL;
        return -1;
    }
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EAGAIN || errno == EACCES) errno = EACCES;
        return -1;
    }
    return 0;
}

void fill_stat(const struct stat& st, FileStat& out) {
    out.size = static_cast<std::int64_t>(st.st_size);
    out.mtime = st.st_mtim;
    out.atime = st.st_atim;
    out.ctime = st.st_ctim;
    out.mode = st.st_mode;
    out.is_dir = S_ISDIR(st.st_mode);
    out.is_file = S_ISREG(st.st_mode);
    out.read_only = (st.st_mode & 0222) == 0;
}

std::string parent_dir(const std::string& p) {
    std::size_t s = p.rfind('/');
    if (s == std::string::npos) return ".";
    if (s == 0) return "/";
    return p.substr(0, s);
}

}  // namespace

int open_shared(std::string_view path, int access, int share, int perm) {
    const std::string p = ppath::resolve(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    int flags = O_CLOEXEC;
    switch (access & 3) {
        case kWrite:
            flags |= O_WRONLY;
            break;
        case kReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    if (access & kAppend) flags |= O_APPEND;
    if (access & kCreate) flags |= O_CREAT;
    if (access & kExclusive) flags |= O_EXCL;
    const bool deny = share == kDenyReadWrite || share == kDenyWrite || share == kDenyRead;
    // Truncation waits for the share lock, so a refused open never empties the holder's file.
    const bool truncate = (access & kTruncate) != 0;
    if (truncate && !deny) flags |= O_TRUNC;
    const bool private_file = (perm & kPermPrivate) != 0;
    const mode_t mode = private_file ? 0600 : (perm & kPermWrite) ? 0666 : 0444;
    // A file of the user's alone is never reached through a symbolic link
    // someone else may have put in its place.
    if (private_file) flags |= O_NOFOLLOW;
    if ((access & (kCreate | kTruncate)) && !step_ok()) return -1;

    // A pipe must not hold the open until another program opens its other end.
    int fd = ::open(p.c_str(), flags | O_NONBLOCK, mode);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            // A permission refusal must not read as another program's share lock
            // (EACCES), or callers would wait behind the lock-retry prompt for ever.
            const bool wants_write = (access & 3) != kRead || (access & (kTruncate | kAppend));
            const bool readable = ::faccessat(AT_FDCWD, p.c_str(), R_OK, AT_EACCESS) == 0;
            errno = wants_write && readable ? EROFS : kNoPermission;
        }
        return -1;
    }
    if ((access & kRegularOnly) && keep_if_regular(fd) < 0) return -1;
    // Reads and writes wait as they always do; only the open did not.
    if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (deny && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if (truncate && deny && ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    // A private file an older run (or another program) made wider is narrowed
    // again: what it holds is the user's alone.
    if (private_file) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
    }
    return fd;
}

unsigned new_file_mode() {
    // The umask is read where the kernel shows it; setting it to read it back
    // would race with files made meanwhile by other threads.
    unsigned mask = 022;
    if (FILE* f = ::fopen("/proc/self/status", "re")) {
        char line[128];
        while (::fgets(line, sizeof line, f))
            if (::sscanf(line, "Umask: %o", &mask) == 1) break;
        ::fclose(f);
    } else {
        const mode_t m = ::umask(022);
        ::umask(m);
        mask = m;
    }
    return 0666u & ~mask & 0777u;
}

int lock_range(int fd, std::uint64_t offset, std::uint64_t length) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return -1;
    // A write lock needs a descriptor open for writing; a read-only one still keeps
    // writers of other programs out with a read lock.
    const short type = (fl & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    return range_lock(fd, offset, length, type);
}

int unlock_range(int fd, std::uint64_t offset, std::uint64_t length) {
    return range_lock(fd, offset, length, F_UNLCK);
}

namespace {

int stat_resolved(const std::string& p, FileStat& out) {
    struct stat st;
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (::stat(p.c_str(), &st) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

}  // namespace

int stat_path(std::string_view path, FileStat& out) {
    // A name found as spelt takes one look; only a name not found so goes
    // through the case-blind lookup (which gives the same name back when it
    // exists as spelt, so the answer is the same either way).
    const std::string native = ppath::to_native(path);
    if (stat_resolved(native, out) == 0) return 0;
    const int missing = errno;
    const std::string resolved = ppath::resolve(path);
    // The same name again would only fail again.
    if (resolved == native) {
        errno = missing;
        return -1;
    }
    return stat_resolved(resolved, out);
}

int stat_exact(std::string_view path, FileStat& out) {
    return stat_resolved(std::string(path), out);
}

int stat_fd(int fd, FileStat& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

int keep_if_regular(int fd) {
    if (fd < 0) return fd;
    struct stat st {};
    const bool asked = ::fstat(fd, &st) == 0;
    if (asked && S_ISREG(st.st_mode)) return fd;
    const int e = asked ? kNotRegular : errno;
    ::close(fd);
    errno = e;
    return -1;
}

std::uint64_t next_data(int fd, std::uint64_t offset) {
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (at >= 0) return static_cast<std::uint64_t>(at);
    // ENXIO: nothing but a hole from here to the end.
    struct stat st;
    if (errno == ENXIO && ::fstat(fd, &st) == 0)
        return std::max(offset, static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)));
    return offset;
}

std::uint64_t allocated_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_blocks < 0) return 0;
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

bool is_file_at(int fd, std::string_view path) {
    struct stat open_st, path_st;
    if (::fstat(fd, &open_st) != 0) return false;
    const std::string p = ppath::resolve(path);
    return !p.empty() && ::stat(p.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
           open_st.st_ino == path_st.st_ino;
}

int force_delete(std::string_view path) {
    if (!step_ok()) return -1;
    const std::string p = ppath::resolve(path);
    ppath::dir_change gone(p);
    const int r = ::unlink(p.c_str());
    if (r == 0) gone.removed();
    return r;
}

bool is_read_only(std::string_view path) {
    FileStat st;
    return stat_path(path, st) == 0 && st.read_only;
}

bool may_write(std::string_view path) {
    const std::string p = ppath::resolve(path);
    struct stat st;
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || (st.st_mode & 0222) == 0) return false;
    return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0;
}

int get_times(int fd, struct timespec& atime, struct timespec& mtime) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    atime = st.st_atim;
    mtime = st.st_mtim;
    return 0;
}

int set_times(int fd, const struct timespec& atime, const struct timespec& mtime) {
    const struct timespec ts[2] = {atime, mtime};
    return ::futimens(fd, ts);
}

int touch_times(std::string_view path) {
    const std::string p = ppath::resolve(path);
    return ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0);
}

int rename_no_replace(std::string_view from, std::string_view to) {
    if (!step_ok()) return -1;
    const std::string f = ppath::resolve(from);
    const std::string t = ppath::resolve(to);
    // Within one directory one look at it before and one after will do.
    const bool one_dir = ppath::dir_change::same_dir(f, t);
    ppath::dir_change gone(f);
    std::optional<ppath::dir_change> made;
    if (!one_dir) made.emplace(t);
    auto moved = [&] {
        if (one_dir) {
            gone.renamed(t);
        } else {
            gone.removed();
            made->added();
        }
    };
    if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) {
        moved();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link refuses a taken name too.
    if (::link(f.c_str(), t.c_str()) != 0) return -1;
    if (::unlink(f.c_str()) != 0) {
        const int e = errno;
        if (one_dir)
            gone.added(t);
        else
            made->added();
        errno = e;
        return -1;
    }
    moved();
    return 0;
}

int rename_replace(std::string_view from, std::string_view to) {
    if (!step_ok()) return -1;
    const std::string f = ppath::resolve(from);
    const std::string t = ppath::resolve(to);
    ppath::dir_change gone(f), made(t);
    const int r = ::rename(f.c_str(), t.c_str());
    if (r == 0) {
        gone.removed();
        made.added();
    }
    return r;
}

int make_temp(std::string_view dir, std::string_view prefix, std::string& name_out) {
    if (!step_ok()) return -1;
    std::string tmpl = ppath::resolve(dir.empty() ? std::string_view(".") : dir);
    if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
    tmpl += prefix;
    tmpl += "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ppath::dir_change made(tmpl);
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    name_out.assign(buf.data());
    made.added(name_out);
    return fd;
}

namespace {
// Set once an unnamed file could not be given a name in any way.
bool unnamed_cannot_link = false;
}  // namespace

int open_dir(std::string_view dir) {
    const std::string p = ppath::resolve(dir.empty() ? std::string_view(".") : dir);
    return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int make_unnamed(std::string_view dir, int dir_fd) {
    if (!step_ok()) return -1;
    if (unnamed_cannot_link) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // The file is part of a shared base: it gets the mode any new file gets
    // here (the umask), as the tosser's own files do.
    if (dir_fd >= 0) return ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    const std::string_view d = dir.empty() ? std::string_view(".") : dir;
    // Mostly the directory exists as spelt: it is looked up without case only
    // when opening it so finds nothing.
    std::string p = ppath::to_native(d);
    const int fd = ::open(p.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    p = ppath::resolve(d);
    return ::open(p.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int link_unnamed(int fd, std::string_view to, int dir_fd) {
    if (!step_ok()) return -1;
    bool current = false;
    const std::string t = ppath::resolve_new(to, current, dir_fd);
    ppath::dir_change made(t, current, dir_fd);
    // In an open directory only the last name is looked up.
    const std::size_t slash = dir_fd >= 0 ? t.rfind('/') : std::string::npos;
    const int at = slash == std::string::npos ? AT_FDCWD : dir_fd;
    const char* name = t.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    // Linking the descriptor itself (AT_EMPTY_PATH) saves the walk through
    // /proc, but older kernels grant it only with a privilege; once refused,
    // the descriptor's own entry names the file, which any user may link.
    static bool empty_path_refused = false;
    if (!empty_path_refused) {
        if (::linkat(fd, "", at, name, AT_EMPTY_PATH) == 0) {
            made.added();
            return 0;
        }
        if (errno != ENOENT && errno != EPERM) return -1;
        empty_path_refused = true;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, at, name, AT_SYMLINK_FOLLOW) != 0) {
        // Without /proc (a container, a chroot) the file cannot be named at
        // all: said as for a file system without unnamed files, whose callers
        // take a temporary name instead, and no further unnamed file is made.
        struct stat st;
        if (errno == ENOENT && ::lstat(self, &st) != 0 && errno == ENOENT) {
            unnamed_cannot_link = true;
            errno = EOPNOTSUPP;
        }
        return -1;
    }
    made.added();
    return 0;
}

namespace {
// The whole of write_file_atomic; `private_file` fixes the mode at 0600 and
// refuses a path that is anything but a regular file (a symbolic link, a pipe).
int write_whole(std::string_view path, std::span<const std::uint8_t> data, bool private_file) {
    const std::string p = ppath::resolve(path);
    if (p.empty()) return ENOENT;
    struct stat seen;
    if (private_file && ::lstat(p.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode))
        return S_ISLNK(seen.st_mode) ? ELOOP : EINVAL;
    std::string base = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
    std::string tmp;
    const int fd = make_temp(parent_dir(p), "." + base + ".", tmp);
    if (fd < 0) return errno;
    auto fail = [&](int e) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return e;
    };
    std::size_t done = 0;
    if (!step_ok()) return fail(errno);
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    struct stat old;
    const mode_t mode = private_file                   ? 0600
                        : ::stat(p.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                       : (0666 & ~current_umask());
    if (::fchmod(fd, mode) != 0) return fail(errno);
    if (!flush_ok() || flush_noted(fd, ::fsync) != 0) return fail(errno);
    if (close_checked(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return e;
    }
    if (!step_ok() || ::rename(tmp.c_str(), p.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return e;
    }
    // File systems that cannot flush a directory say EINVAL; the file itself is flushed.
    if (sync_dir(parent_dir(p)) != 0 && errno != EINVAL) return errno;
    return 0;
}

std::span<const std::uint8_t> bytes_of(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}
}  // namespace

int write_file_atomic(std::string_view path, std::span<const std::uint8_t> data) {
    return write_whole(path, data, false);
}

int write_file_atomic(std::string_view path, std::string_view data) {
    return write_whole(path, bytes_of(data), false);
}

int write_private_file_atomic(std::string_view path, std::string_view data) {
    return write_whole(path, bytes_of(data), true);
}

int sync_fd(int fd) {
    if (!flush_ok()) return -1;
    return flush_noted(fd, ::fsync);
}

namespace {

// Opens `path` with `flags` and applies `flush` to the descriptor.
int sync_opened(std::string_view path, int flags, int (*flush)(int)) {
    if (!flush_ok()) return -1;
    const std::string p = ppath::resolve(path.empty() ? std::string_view(".") : path);
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    const int r = flush_noted(fd, flush);
    const int e = errno;
    ::close(fd);
    errno = e;
    return r;
}

}  // namespace

int sync_dir(std::string_view dir) {
    return sync_opened(dir, O_RDONLY | O_DIRECTORY, ::fsync);
}

int sync_path(std::string_view path) {
    return sync_opened(path, O_RDONLY, ::fsync);
}

int start_writeback(int fd) {
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

namespace {

// A flush waits for the disk: several at once are served together, so a
// batch is flushed by a few threads, each taking the next file.
constexpr std::size_t kFlushThreads = 8;
constexpr std::size_t kFilesPerThread = 16;

// The data of each file (fdatasync), then the directory: 0, or the errno
// value of a failure. A file gone meanwhile needs no flush; a directory that
// cannot be flushed says EINVAL.
int flush_files(const std::vector<std::string>& paths, const std::string& dir) {
    std::atomic<int> failed = 0;
    auto note = [&failed](int e) {
        int none = 0;
        failed.compare_exchange_strong(none, e ? e : EIO);
    };
    // Every file's data is on its way before the first flush waits for it.
    for (const std::string& p : paths)
        if (const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            start_writeback(fd);
            ::close(fd);
        }
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENOENT) note(errno);
                continue;
            }
            // A failure armed for a test takes the path a failing disk takes.
            if (!call_ok(FaultOn::flush) || flush_noted(fd, ::fdatasync) != 0) note(errno);
            ::close(fd);
        }
    };
    const std::size_t threads =
        std::min(kFlushThreads, (paths.size() + kFilesPerThread - 1) / kFilesPerThread);
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are do the rest
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d < 0) {
        note(errno);
    } else {
        if (!call_ok(FaultOn::flush) || (flush_noted(d, ::fsync) != 0 && errno != EINVAL))
            note(errno);
        ::close(d);
    }
    return failed;
}

// The names as the files are opened, each flush counted.
std::vector<std::string> flush_paths(const std::vector<std::string>& names, std::string& dir) {
    FaultState& f = faults();
    if (f.armed) f.syncs += static_cast<long>(names.size()) + 1;
    dir = ppath::resolve(dir.empty() ? std::string_view(".") : std::string_view(dir));
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& n : names) paths.push_back(ppath::resolve(n));
    return paths;
}

}  // namespace

int sync_files(const std::vector<std::string>& names, std::string_view dir) {
    std::string d(dir);
    const std::vector<std::string> paths = flush_paths(names, d);
    return flush_files(paths, d);
}

std::future<int> sync_files_async(const std::vector<std::string>& names, std::string_view dir) {
    std::string d(dir);
    auto flush = [paths = flush_paths(names, d), d] { return flush_files(paths, d); };
    try {
        return std::async(std::launch::async, std::move(flush));
    } catch (const std::system_error&) {
        // No thread to be had: the flush is done when its result is asked.
        return std::async(std::launch::deferred, std::move(flush));
    }
}

int set_mode_fd(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode & 07777));
}

int dup_fd(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int truncate_fd(int fd, std::int64_t size) {
    if (!step_ok()) return -1;
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    return ::ftruncate(fd, static_cast<off_t>(size));
}

}  // namespace pfile

namespace pfile {

long read_fd(int fd, void* buffer, std::size_t n) {
    return static_cast<long>(::read(fd, buffer, n));
}

long write_fd(int fd, const void* buffer, std::size_t n) {
    if (!step_ok()) return -1;
    return static_cast<long>(::write(fd, buffer, n));
}

long long seek_fd(int fd, long long offset, int origin) {
    return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), origin));
}

int close_fd(int fd) {
    return close_checked(fd);
}

}  // namespace pfile

namespace pfile {

int set_read_only(std::string_view path, bool read_only) {
    const std::string real = ppath::resolve(path);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return -1;
    mode_t mode = st.st_mode & 07777;
    if (read_only)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(real.c_str(), mode);
}

}  // namespace pfile

namespace pfile {

namespace {
void forget_flushed(FaultState& f) {
    const std::lock_guard<std::mutex> hold(f.flushed_lock);
    f.flushed.clear();
}
}  // namespace

void fault_arm(const FaultPlan& plan) {
    FaultState& f = faults();
    f.armed = false;
    f.plan = plan;
    f.hit = false;
    f.steps = 0;
    forget_flushed(f);
    f.armed = true;
}

void fault_disarm() {
    FaultState& f = faults();
    f.armed = false;
    f.plan = FaultPlan{};
    f.hit = false;
    f.steps = 0;
    f.syncs = 0;
    forget_flushed(f);
}

long fault_steps() {
    return faults().steps;
}

bool fault_hit() {
    return faults().hit;
}

long fault_syncs() {
    return faults().syncs;
}

long fault_flushes_of(std::string_view path) {
    struct stat st;
    if (::stat(ppath::resolve(path).c_str(), &st) != 0) return 0;
    FaultState& f = faults();
    const std::lock_guard<std::mutex> hold(f.flushed_lock);
    return std::count(f.flushed.begin(), f.flushed.end(), std::pair{st.st_dev, st.st_ino});
}

}  // namespace pfile
