/*
 * Wraps file access in a class with two layers, an OS descriptor and an optional stdio stream over
 * it, and adds free helpers for paths, sizes, times, deletion and whole-file reads. The byte calls
 * go to the descriptor while the stream calls use stdio's buffer, so mixing them on one object
 * needs a flush or seek in between. The usual pattern is to clear errno, make the call and leave
 * the outcome in status_: 0, an errno value or kEndOfFile. The object owns what it holds and
 * closes it when destroyed, reopened, attached anew or moved onto.
 */
#include "lib/file.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "lib/date.h"
#include "platform/pdir.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "platform/ptime.h"

namespace {

bool is_sep(char c) {
    return c == '/' || c == '\\';
}

void to_slashes(std::string& s) {
    std::replace(s.begin(), s.end(), '\\', '/');
}

// Copies `s` into a char buffer of `room` bytes, cut to fit and always terminated.
void copy_out(char* out, std::size_t room, std::string_view s) {
    if (!out || room == 0) return;
    // One byte is kept for the terminator: with room 4, "hello" becomes "hel". An empty view may
    // carry a null pointer, so memcpy is skipped when n is 0.
    const std::size_t n = std::min(s.size(), room - 1);
    if (n) std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

// Access flags for an fopen-style mode string.
int mode_access(const char* mode) {
    // Creation and truncation have to come from these flags, because fdopen on the finished
    // descriptor does neither. "w+" becomes read-write with VO_CREAT and VO_TRUNC; a null, empty
    // or unknown mode gives -1.
    if (!mode || !*mode) return -1;
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return plus ? VO_RDWR : VO_RDONLY;
        case 'w':
            return (plus ? VO_RDWR : VO_WRONLY) | VO_CREAT | VO_TRUNC;
        case 'a':
            return (plus ? VO_RDWR : VO_WRONLY) | VO_CREAT | VO_APPEND;
        default:
            return -1;
    }
}

// The mode without the DOS text letter, for fdopen.
std::string stdio_mode(const char* mode) {
    std::string m;
    // "rt+" becomes "r+". The t is no standard stdio letter; vfile does the text handling itself
    // in text_getc.
    for (const char* p = mode; p && *p; ++p)
        if (*p != 't') m += *p;
    return m;
}

std::uint32_t dir_entry_stamp(const struct timespec& mtime) {
    std::int64_t local = platform::crt_local_seconds(mtime.tv_sec);
    // Clamped before the cast, so a file dated before 1970 is stamped as time 0 and not as a
    // wrapped, far later one.
    local = std::clamp<std::int64_t>(local, 0, std::numeric_limits<std::uint32_t>::max());
    return time_to_fat_stamp(static_cast<std::uint32_t>(local));
}

}  // namespace

// ---- vfile -------------------------------------------------------------------------

vfile::~vfile() {
    // The stream owns its descriptor, so fclose closes both. Closing handle_ as well could hit a
    // number that already belongs to another file.
    if (stream_)
        ::fclose(stream_);
    else if (handle_ >= 0)
        pfile::close_fd(handle_);
}

vfile::vfile(vfile&& o) noexcept
    : handle_(o.handle_), stream_(o.stream_), status_(o.status_), text_(o.text_) {
    // The source gives up both members, so only one object closes the file.
    o.handle_ = -1;
    o.stream_ = nullptr;
}

vfile& vfile::operator=(vfile&& o) noexcept {
    // Without this test a self-move would close the very file being moved.
    if (this != &o) {
        if (isopen()) close();
        handle_ = o.handle_;
        stream_ = o.stream_;
        status_ = o.status_;
        text_ = o.text_;
        o.handle_ = -1;
        o.stream_ = nullptr;
    }
    return *this;
}

// Needs errno cleared before the failed call, or a stale value would be reported; the fallback
// serves when the call left it at 0.
void vfile::fail_from_errno(int fallback) {
    status_ = errno ? errno : fallback;
}

// Takes ownership of the handle. Whatever is held now is closed first, so the handle passed in
// must not be the one already held.
void vfile::attach(int handle) {
    if (isopen()) close();
    handle_ = handle;
    stream_ = nullptr;
    text_ = false;
    status_ = 0;
}

void vfile::attach(std::FILE* stream) {
    if (isopen()) close();
    stream_ = stream;
    handle_ = stream ? ::fileno(stream) : -1;
    text_ = false;
    status_ = 0;
}

int vfile::open(std::string_view name, int access, int share, int permission) {
    if (isopen()) close();
    errno = 0;
    handle_ = pfile::open_shared(name, access, share, permission);
    // text_ affects only fgetc and fgets; read and fread give the bytes as stored.
    text_ = (access & VO_TEXT) != 0;
    status_ = handle_ < 0 ? (errno ? errno : EIO) : 0;
    return handle_;
}

std::FILE* vfile::open_stream(std::string_view name, int access, const char* mode, int share,
                              int permission) {
    if (open(name, access, share, permission) < 0) return nullptr;
    // If this fails, the descriptor stays open in the object until the next close, open or
    // destruction.
    return fdopen(mode);
}

int vfile::close() {
    if (stream_) return fclose();
    if (handle_ < 0) {
        status_ = EBADF;
        return -1;
    }
    errno = 0;
    const int r = pfile::close_fd(handle_);
    // Forgotten even when the close reports an error, since the number may be reused and a second
    // close could hit another file.
    handle_ = -1;
    status_ = r == 0 ? 0 : (errno ? errno : EIO);
    return r;
}

long vfile::read(void* buffer, std::size_t n) {
    errno = 0;
    const ssize_t r = pfile::read_fd(handle(), buffer, n);
    // End of file is no error here: the result is 0 and status_ is 0 as well.
    status_ = r < 0 ? (errno ? errno : EIO) : 0;
    return static_cast<long>(r);
}

long vfile::write(const void* buffer, std::size_t n) {
    errno = 0;
    const ssize_t r = pfile::write_fd(handle(), buffer, n);
    status_ = r < 0 ? (errno ? errno : EIO) : 0;
    return static_cast<long>(r);
}

long long vfile::tell() {
    // This is the descriptor's position; ftell gives the stream's, which can differ while stdio
    // holds buffered data.
    return lseek(0, SEEK_CUR);
}

long long vfile::lseek(long long offset, int origin) {
    errno = 0;
    const off_t r = pfile::seek_fd(handle(), static_cast<off_t>(offset), origin);
    status_ = r < 0 ? (errno ? errno : EIO) : 0;
    return static_cast<long long>(r);
}

long long vfile::filelength() {
    errno = 0;
    const long long r = handle_filelength(handle());
    status_ = r < 0 ? (errno ? errno : EIO) : 0;
    return r;
}

int vfile::chsize(long long size) {
    errno = 0;
    const int r = pfile::truncate_fd(handle(), size);
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

int vfile::lock(std::uint64_t offset, std::uint64_t length) {
    errno = 0;
    const int r = pfile::lock_range(handle(), offset, length);
    status_ = r != 0 ? (errno ? errno : EACCES) : 0;
    return r;
}

int vfile::unlock(std::uint64_t offset, std::uint64_t length) {
    errno = 0;
    const int r = pfile::unlock_range(handle(), offset, length);
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

int vfile::eof() {
    errno = 0;
    const int fd = handle();
    const long long cur = pfile::seek_fd(fd, 0, SEEK_CUR);
    pfile::FileStat st;
    if (cur < 0 || pfile::stat_fd(fd, st) != 0) {
        fail_from_errno(EBADF);
        return -1;
    }
    status_ = 0;
    // Position 100 in a 100-byte file gives 1, position 99 gives 0. The descriptor's position is
    // used, so bytes a stream has read ahead count as consumed.
    return cur >= st.size ? 1 : 0;
}

int vfile::getftime(std::uint32_t& out) {
    out = 0;
    // Pending output goes out first; flushed later, it would change the modification time just
    // read.
    if (stream_) ::fflush(stream_);
    errno = 0;
    pfile::FileStat st;
    if (pfile::stat_fd(handle(), st) != 0) {
        fail_from_errno(EBADF);
        return -1;
    }
    // Date in the low word and time in the high word, the reverse of what file_ftime returns.
    out = dir_entry_stamp(st.mtime);
    status_ = 0;
    return 0;
}

std::FILE* vfile::fopen(std::string_view name, const char* mode, int share) {
    if (isopen()) close();
    errno = 0;
    std::FILE* f = fsopen(name, mode, share);
    if (!f) {
        fail_from_errno(EINVAL);
        return nullptr;
    }
    stream_ = f;
    handle_ = ::fileno(f);
    // mode cannot be null here, because fsopen fails on a null mode.
    text_ = std::strchr(mode, 't') != nullptr;
    status_ = 0;
    return f;
}

std::FILE* vfile::fdopen(const char* mode) {
    errno = 0;
    std::FILE* f = handle_ >= 0 && mode ? ::fdopen(handle_, stdio_mode(mode).c_str()) : nullptr;
    if (!f) {
        fail_from_errno(EBADF);
        return nullptr;
    }
    stream_ = f;
    // Only ever switched on, so a file opened with VO_TEXT stays text even when the mode lacks the
    // t.
    if (std::strchr(mode, 't')) text_ = true;
    status_ = 0;
    return f;
}

int vfile::fclose() {
    if (!stream_) {
        status_ = EBADF;
        return -1;
    }
    errno = 0;
    const int r = ::fclose(stream_);
    // The stream is gone whatever fclose returned, so both members are reset. A nonzero result can
    // mean that the last buffered data was not written, so writers should check it.
    stream_ = nullptr;
    handle_ = -1;
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

std::size_t vfile::fread(void* buffer, std::size_t size, std::size_t count) {
    if (!stream_) {
        status_ = EBADF;
        return 0;
    }
    errno = 0;
    const std::size_t n = ::fread(buffer, size, count, stream_);
    // A short count at the end of the file leaves status_ at 0; the caller has to compare the
    // count.
    status_ = (n < count && ::ferror(stream_)) ? (errno ? errno : EIO) : 0;
    return n;
}

std::size_t vfile::fwrite(const void* buffer, std::size_t size, std::size_t count) {
    if (!stream_) {
        status_ = EBADF;
        return 0;
    }
    errno = 0;
    const std::size_t n = ::fwrite(buffer, size, count, stream_);
    status_ = n < count ? (errno ? errno : EIO) : 0;
    return n;
}

int vfile::text_getc() {
    // CR LF and a lone CR both become one newline: "a\r\nb" and "a\rb" read alike. The byte looked
    // at after a CR goes back with ungetc, which needs only the single pushback that stdio
    // guarantees.
    int c = std::getc(stream_);
    if (c == '\r') {
        const int d = std::getc(stream_);
        if (d != '\n' && d != EOF) std::ungetc(d, stream_);
        return '\n';
    }
    if (c == 0x1A) {
        // Only a ^Z at the very end is the old end-of-file mark.
        const int d = std::getc(stream_);
        if (d == EOF) return EOF;
        std::ungetc(d, stream_);
    }
    return c;
}

int vfile::fgetc() {
    if (!stream_) {
        status_ = EBADF;
        return EOF;
    }
    errno = 0;
    const int c = text_ ? text_getc() : std::fgetc(stream_);
    // EOF with status_ 0 is a plain end of file; fgets reports kEndOfFile for the same case.
    status_ = (c == EOF && ::ferror(stream_)) ? (errno ? errno : EIO) : 0;
    return c;
}

int vfile::fputc(int c) {
    if (!stream_) {
        status_ = EBADF;
        return EOF;
    }
    errno = 0;
    const int r = std::fputc(c, stream_);
    status_ = ::ferror(stream_) ? (errno ? errno : EIO) : 0;
    return r;
}

char* vfile::fgets(char* buffer, int size) {
    if (!stream_ || !buffer || size <= 0) {
        status_ = stream_ ? EINVAL : EBADF;
        return nullptr;
    }
    errno = 0;
    char* r = nullptr;
    if (!text_) {
        r = std::fgets(buffer, size, stream_);
    } else {
        int i = 0;
        // One byte is kept for the terminator, so size 5 takes at most 4 characters and a longer
        // line continues in the next call. A last line without a newline is still returned.
        while (i < size - 1) {
            const int c = text_getc();
            if (c == EOF) break;
            buffer[i++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buffer[i] = '\0';
        r = i > 0 ? buffer : nullptr;
    }
    if (!r) {
        // A caller that overlooks the null result finds an empty text instead of the previous
        // line.
        buffer[0] = '\0';
        status_ = ::ferror(stream_) ? (errno ? errno : EIO) : kEndOfFile;
    } else {
        status_ = 0;
    }
    return r;
}

int vfile::fputs(const char* text) {
    if (!stream_ || !text) {
        status_ = EBADF;
        return EOF;
    }
    errno = 0;
    const int r = std::fputs(text, stream_);
    status_ = r == EOF ? (errno ? errno : EIO) : 0;
    return r;
}

int vfile::printf(const char* format, ...) {
    // status_ is left as it was, so a failed print shows only in the negative result.
    if (!stream_) return -1;
    va_list ap;
    va_start(ap, format);
    const int r = std::vfprintf(stream_, format, ap);
    va_end(ap);
    return r;
}

int vfile::fflush() {
    if (!stream_) {
        status_ = EBADF;
        return EOF;
    }
    errno = 0;
    const int r = std::fflush(stream_);
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

long long vfile::ftell() {
    if (!stream_) {
        status_ = EBADF;
        return -1;
    }
    errno = 0;
    const off_t r = ::ftello(stream_);
    status_ = r < 0 ? (errno ? errno : EIO) : 0;
    return static_cast<long long>(r);
}

int vfile::fseek(long long offset, int origin) {
    if (!stream_) {
        status_ = EBADF;
        return -1;
    }
    errno = 0;
    const int r = ::fseeko(stream_, static_cast<off_t>(offset), origin);
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

int vfile::setvbuf(char* buffer, int mode, std::size_t size) {
    if (!stream_) {
        status_ = EBADF;
        return -1;
    }
    errno = 0;
    // Has to come before the first read or write on the stream. A buffer passed in must outlive
    // the stream, which uses it until it is closed.
    const int r = std::setvbuf(stream_, buffer, mode, size);
    status_ = r != 0 ? (errno ? errno : EIO) : 0;
    return r;
}

namespace {

// Reads exactly n bytes from the stream; the status says why not.
int read_exact(std::FILE* f, std::uint8_t* b, std::size_t n) {
    if (!f) return EBADF;
    errno = 0;
    // A short read without a stream error is kEndOfFile, even when some of the n bytes did arrive.
    // n = 0 succeeds.
    if (std::fread(b, 1, n, f) == n) return 0;
    if (std::ferror(f)) return errno ? errno : EIO;
    return vfile::kEndOfFile;
}

int write_exact(std::FILE* f, const std::uint8_t* b, std::size_t n) {
    if (!f) return EBADF;
    errno = 0;
    if (std::fwrite(b, 1, n, f) == n) return 0;
    return errno ? errno : EIO;
}

std::uint32_t le(const std::uint8_t* b, std::size_t n) {
    std::uint32_t v = 0;
    // Lowest byte first: the bytes 34 12 (hex) give 0x1234. n may be at most 4, since a shift by
    // 32 is undefined.
    for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{b[i]} << (8 * i);
    return v;
}

}  // namespace

// The fixed-size calls return the object for chaining and set status_ anew, so after a chain it
// tells only about the last call. A failed read stores 0, never part of a value.
vfile& vfile::read8(std::uint8_t& v) {
    std::uint8_t b[1]{};
    status_ = read_exact(stream_, b, 1);
    v = status_ ? 0 : b[0];
    return *this;
}

vfile& vfile::read8(std::int8_t& v) {
    std::uint8_t u;
    read8(u);
    // The cast keeps the bit pattern, so the byte FF becomes -1.
    v = static_cast<std::int8_t>(u);
    return *this;
}

vfile& vfile::read16(std::uint16_t& v) {
    std::uint8_t b[2]{};
    status_ = read_exact(stream_, b, 2);
    v = status_ ? 0 : static_cast<std::uint16_t>(le(b, 2));
    return *this;
}

vfile& vfile::read16(std::int16_t& v) {
    std::uint16_t u;
    read16(u);
    v = static_cast<std::int16_t>(u);
    return *this;
}

vfile& vfile::read32(std::uint32_t& v) {
    std::uint8_t b[4]{};
    status_ = read_exact(stream_, b, 4);
    v = status_ ? 0 : le(b, 4);
    return *this;
}

vfile& vfile::read32(std::int32_t& v) {
    std::uint32_t u;
    read32(u);
    v = static_cast<std::int32_t>(u);
    return *this;
}

vfile& vfile::write8(std::uint8_t v) {
    status_ = write_exact(stream_, &v, 1);
    return *this;
}

vfile& vfile::write16(std::uint16_t v) {
    // Low byte first, as le expects and whatever the machine's own order is: 0x1234 is written as
    // 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    status_ = write_exact(stream_, b, 2);
    return *this;
}

vfile& vfile::write32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    status_ = write_exact(stream_, b, 4);
    return *this;
}

vfile& vfile::write_text(std::string_view text) {
    status_ = write_exact(stream_, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (status_ == 0) {
        // The zero is part of the stored form: "abc" takes 4 bytes, and read_text needs n = 3 to
        // consume exactly those.
        const std::uint8_t zero = 0;
        status_ = write_exact(stream_, &zero, 1);
    }
    return *this;
}

vfile& vfile::read_text(char* buffer, std::size_t room, std::size_t n) {
    // n leaves out the terminator but n + 1 bytes are read, so n must be below room. Otherwise
    // nothing is read and the stream stays where it was.
    if (!buffer || room == 0 || n >= room) {
        if (buffer && room) buffer[0] = '\0';
        status_ = ERANGE;
        return *this;
    }
    status_ = read_exact(stream_, reinterpret_cast<std::uint8_t*>(buffer), n + 1);
    if (status_)
        buffer[0] = '\0';
    else
        buffer[n] = '\0';
    return *this;
}

vfile& vfile::read_text(std::string& out, std::size_t n) {
    out.clear();
    // Read in pieces, so a length taken from a damaged file fails at the end of the
    // file instead of asking for gigabytes first.
    std::uint8_t chunk[4096];
    std::size_t left = n + 1;
    while (left > 0) {
        const std::size_t k = std::min(left, sizeof chunk);
        status_ = read_exact(stream_, chunk, k);
        if (status_) {
            out.clear();
            return *this;
        }
        out.append(reinterpret_cast<const char*>(chunk), k);
        left -= k;
    }
    // Cut at the first zero or at n, whichever comes first; find gives npos, the largest value,
    // when there is no zero. With n = 5, a stored a, b, 0, c, d, 0 gives "ab".
    out.resize(std::min(out.find('\0'), n));
    return *this;
}

// ---- path helpers ------------------------------------------------------------------

void add_backslash(std::string& path) {
    to_slashes(path);
    // An empty path becomes "/", the root, so a caller that wants it to stay empty must test
    // first, as join_path_name does.
    if (path.empty() || path.back() != '/') path += '/';
}

bool add_backslash(char* path, std::size_t room) {
    if (!path || room == 0) return false;
    std::size_t n = strnlen(path, room);
    if (n == room) {  // not terminated within its room: cut
        n = room - 1;
        path[n] = '\0';
    }
    std::replace(path, path + n, '\\', '/');
    if (n > 0 && path[n - 1] == '/') return true;
    // The separator and the terminator both need a byte: "abc" fits in room 5, but in room 4 it
    // stays without a separator.
    if (n + 1 >= room) return false;
    path[n] = '/';
    path[n + 1] = '\0';
    return true;
}

void strip_backslash(std::string& path) {
    to_slashes(path);
    // Takes off one separator only. "/" would become empty, which is why is_directory and
    // change_dir strip only paths longer than one character.
    if (!path.empty() && path.back() == '/') path.pop_back();
}

void strip_backslash(char* path) {
    if (!path) return;
    const std::size_t n = std::strlen(path);
    std::replace(path, path + n, '\\', '/');
    if (n > 0 && path[n - 1] == '/') path[n - 1] = '\0';
}

std::string copy_dir_path(std::string_view path) {
    std::string s(path.substr(0, kMaxPath - 1));
    add_backslash(s);
    return s;
}

void copy_dir_path(char* out, std::size_t room, std::string_view path) {
    if (!out || room == 0) return;
    // Leave room for the separator that add_backslash may append.
    const std::size_t keep = std::min({path.size(), kMaxPath - 1, room > 1 ? room - 2 : 0});
    // With room 10 at most 8 characters of the path are kept, leaving one byte each for separator
    // and terminator.
    copy_out(out, room, path.substr(0, keep));
    add_backslash(out, room);
}

std::string prefix_path(std::string_view path, std::string_view name) {
    // A name with its own directory wins. Otherwise a path ending in a separator is a directory,
    // and one without is a file name that takes only an extension: "log/" and "a.txt" give
    // "log/a.txt", "log/app" and ".txt" give "log/app.txt", but "log/app" and "a.txt" give
    // "log/app".
    if (name.find_first_of("/\\") != std::string_view::npos) return std::string(name);
    if (!path.empty()) {
        if (is_sep(path.back()) || (!name.empty() && name.front() == '.'))
            return std::string(path) + std::string(name);
        return std::string(path);
    }
    return std::string(name);
}

void prefix_path_copy(char* out, std::size_t room, std::string_view path, std::string_view name) {
    copy_out(out, room, prefix_path(path, name));
}

std::string join_path_name(std::string_view directory, std::string_view name) {
    if (name.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
    std::string n(name);
    to_slashes(n);
    if (n.find('/') != std::string::npos) return n;
    const std::size_t a = directory.find_first_not_of(" \t");
    std::string d;
    // Only the directory is trimmed: "  out " and "a.txt" give "out/a.txt". A blank directory is
    // left out and the name stands alone.
    if (a != std::string_view::npos) {
        const std::size_t b = directory.find_last_not_of(" \t");
        d.assign(directory.substr(a, b - a + 1));
        add_backslash(d);
    }
    return d + n;
}

void join_path_name(char* out, std::size_t room, std::string_view directory,
                    std::string_view name) {
    copy_out(out, room, join_path_name(directory, name));
}

std::FILE* fsopen(std::string_view name, const char* mode, int share) {
    const int access = mode_access(mode);
    if (access < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = pfile::open_shared(name, access, share);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, stdio_mode(mode).c_str());
    if (!f) {
        // No stream took over the descriptor, so it is closed here, and errno is kept because that
        // close may change it.
        const int e = errno;
        pfile::close_fd(fd);
        errno = e;
    }
    return f;
}

bool file_exists(std::string_view name) {
    pfile::FileStat st;
    return !name.empty() && pfile::stat_path(name, st) == 0 && !st.is_dir;
}

bool is_directory(std::string_view path) {
    // A drive root such as "C:/" is accepted by its form alone, without a look at the disk.
    if (path.size() == 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        is_sep(path[2]))
        return true;
    std::string p(path);
    if (p.size() > 1) strip_backslash(p);
    if (p.empty()) return false;
    pfile::FileStat st;
    return pfile::stat_path(p, st) == 0 && st.is_dir;
}

long long file_size(std::string_view name) {
    pfile::FileStat st;
    if (name.empty() || pfile::stat_path(name, st) != 0) return -1;
    return st.size;
}

std::uint32_t file_ftime(std::string_view name) {
    pfile::FileStat st;
    if (name.empty() || pfile::stat_path(name, st) != 0) return 0;
    const std::uint32_t s = dir_entry_stamp(st.mtime);
    // Swaps the halves so that the date is on top and comparing numbers follows time: 0x60005821
    // becomes 0x58216000. A file that cannot be looked up gives 0 and so counts as oldest.
    return (s >> 16) | (s << 16);
}

long long compare_file_times(std::string_view a, std::string_view b) {
    // Widened before subtracting, so the result keeps its sign: positive when a is newer. It is
    // not a number of seconds.
    return static_cast<long long>(file_ftime(a)) - static_cast<long long>(file_ftime(b));
}

long long stream_size(std::FILE* stream) {
    if (!stream) return 0;
    // A failure gives 0, just like an empty file. The position is put back, but the seeks clear
    // the end-of-file flag and drop a character pushed back with ungetc.
    const off_t pos = ::ftello(stream);
    if (pos < 0 || ::fseeko(stream, 0, SEEK_END) != 0) return 0;
    const off_t end = ::ftello(stream);
    ::fseeko(stream, pos, SEEK_SET);
    return end < 0 ? 0 : static_cast<long long>(end);
}

long long handle_filelength(int handle) {
    const off_t cur = pfile::seek_fd(handle, 0, SEEK_CUR);
    if (cur < 0) return -1;
    const off_t end = pfile::seek_fd(handle, 0, SEEK_END);
    // Measuring moves the handle's own position to the end, so it has to be restored for the next
    // read or write.
    pfile::seek_fd(handle, cur, SEEK_SET);
    return static_cast<long long>(end);
}

int touch_file(std::string_view name) {
    // An existing file must not reach the open below, whose VO_TRUNC would empty it.
    if (!file_exists(name) && !is_directory(name)) {
        const int fd = pfile::open_shared(name, VO_WRONLY | VO_CREAT | VO_TRUNC, VSH_DENYNO,
                                          VS_IREAD | VS_IWRITE);
        if (fd < 0) return -1;
        return pfile::close_fd(fd);
    }
    return pfile::touch_times(name);
}

int make_dir(std::string_view path) {
    return pdir::make_dir(path);
}

int change_dir(std::string_view path) {
    if (path.empty()) return -1;
    if (pdir::change_dir(path) == 0) return 0;
    // The second try uses slashes and no trailing separator: "docs\" becomes "docs".
    std::string p(path);
    if (p.size() > 1) strip_backslash(p);
    return pdir::change_dir(p) == 0 ? 0 : -1;
}

bool dir_supports_locking(std::string_view directory) {
    std::string name;
    // Support is found by trial: a temporary file is made, one byte of it is locked, and the file
    // is deleted. The answer is also false when the file cannot be made there.
    const int fd = pfile::make_temp(directory, "VTMP", name);
    if (fd < 0) return false;
    const bool ok = pfile::lock_range(fd, 0, 1) == 0;
    if (ok) pfile::unlock_range(fd, 0, 1);
    pfile::close_fd(fd);
    pfile::force_delete(name);
    return ok;
}

const char* base_name(const char* path) {
    // The pointer is compared as a number before anything is read through it; the loop below would
    // dereference these values. A normal result points into path and lives only as long as it
    // does.
    const auto v = reinterpret_cast<std::uintptr_t>(path);
    if (!path || v == 0xFFFFFFFFu || v == 0xEEEEEEEEu || v == static_cast<std::uintptr_t>(-1) ||
        v == static_cast<std::uintptr_t>(0xEEEEEEEEEEEEEEEEull))
        return "<invalid>";
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (is_sep(*p)) b = p + 1;
    return b;
}

int force_delete(std::string_view name) {
    return pfile::force_delete(name);
}

int wipe_file(std::string_view name) {
    const int fd = pfile::open_shared(name, VO_RDWR | VO_BINARY, VSH_DENYRW);
    if (fd < 0) return -1;
    static std::mt19937 rng{std::random_device{}()};
    std::uint8_t block[512];
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    pfile::FileStat st;
    const long long size = pfile::stat_fd(fd, st) == 0 ? st.size : 0;
    pfile::seek_fd(fd, 0, SEEK_SET);
    // One block more than size / 512 covers a partial last block: 1000 bytes take 2 blocks, so
    // 1024 bytes are written.
    for (long long i = 0; i < size / 512 + 1; ++i) {
        if (pfile::write_fd(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) break;
    }
    // Synced before the truncation, or the overwritten data could be discarded from the cache
    // without reaching the disk.
    pfile::sync_fd(fd);
    const int t = pfile::truncate_fd(fd, 0);
    pfile::close_fd(fd);
    const int d = pfile::force_delete(name);
    return (t == 0 && d == 0) ? 0 : -1;
}

int expand_env_vars(std::string& text, std::size_t max_len) {
    int n = 0;
    text = ppath::expand_env(text, max_len, &n);
    return n;
}

int expand_env_vars(char* text, std::size_t room) {
    if (!text || room == 0) return 0;
    int n = 0;
    // The result is built in its own string, so copying it back over text does not overlap its
    // source. room - 1 leaves a byte for the terminator.
    const std::string r =
        ppath::expand_env(std::string_view(text, strnlen(text, room)), room - 1, &n);
    copy_out(text, room, r);
    return n;
}

bool is_invalid_marker(std::string_view text) {
    constexpr std::string_view marker = "::INVALID::";
    // Empty text counts as the marker too. Otherwise the whole text must match in any letter case:
    // "::invalid::" does, "::INVALID" does not.
    if (text.empty()) return true;
    if (text.size() != marker.size()) return false;
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != marker[i]) return false;
    return true;
}

int handle_is_open(int handle) {
    // Duplicating succeeds only for an open descriptor, and the copy is closed at once. The result
    // is no truth value: 0 means open, -1 not open.
    const int d = pfile::dup_fd(handle);
    if (d < 0) return -1;
    pfile::close_fd(d);
    return 0;
}

int chsize_stream(std::FILE* stream, long long size) {
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    // Buffered data goes out before the cut; written afterwards, it could make the file longer
    // again.
    std::fflush(stream);
    return pfile::truncate_fd(::fileno(stream), size);
}

std::size_t vfile_read_at(vfile& f, std::uint64_t offset, void* buf, std::size_t n) {
    if (!f.isopen() || f.lseek(static_cast<long long>(offset), SEEK_SET) < 0) return 0;
    auto* p = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        const long r = f.read(p + got, n - got);
        // A read may bring less than asked, hence the loop. It ends at the end of the file or on
        // an error, and f.status() tells the two apart.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool vfile_write_at(vfile& f, std::uint64_t offset, const void* buf, std::size_t n, int* error) {
    int err = 0;
    if (!f.isopen())
        err = EBADF;
    else if (f.lseek(static_cast<long long>(offset), SEEK_SET) < 0)
        err = f.status() ? f.status() : EIO;
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (!err && done < n) {
        const long r = f.write(p + done, n - done);
        // A write of 0 bytes counts as a full disk, or the loop would not end. On failure part of
        // the data may already be in the file.
        if (r <= 0)
            err = r < 0 && f.status() ? f.status() : ENOSPC;
        else
            done += static_cast<std::size_t>(r);
    }
    if (error) *error = err;
    return err == 0;
}

namespace {

// Reads a regular file, `limit` bytes at most; false for anything else. Room
// is made for what the file claims only up to a bound: past it, for what the
// reads bring.
template <class Bytes>
bool read_regular(std::string_view path, int share, std::size_t limit, Bytes& out) {
    out.clear();
    vfile f;
    // When a read fails midway, out keeps leftover bytes, so its contents count only if the result
    // is true. f closes itself on each return.
    if (f.open(path, VO_RDONLY | VO_BINARY | VO_REGULAR, share) < 0 || !f.okay()) return false;
    pfile::FileStat st;
    if (pfile::stat_fd(f.handle(), st) != 0) return false;
    constexpr std::size_t kFirstRoom = std::size_t{1} << 20;
    const auto claimed = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(st.size, 0)),
                                std::min(limit, kFirstRoom)));
    // One byte past the size claimed takes the read that finds the end, so a
    // file that holds what it claims is read without growing the buffer.
    out.resize(std::min(limit, claimed + 1));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got >= limit) break;
            // A file that claims size 0 but has data starts with 1 byte of room, goes to 65536 and
            // doubles from there, within the limit.
            out.resize(std::min(limit, std::max<std::size_t>(got * 2, 65536)));
        }
        const long n = f.read(out.data() + got, out.size() - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

}  // namespace

bool read_regular_lines(std::string_view path, int share, std::size_t limit, std::string& out) {
    // One byte past the bound tells whether the bound cuts the file.
    if (!read_regular(path, share, limit + 1, out)) return false;
    if (out.size() > limit) {
        // With limit 10, "one\ntwo\nthree\n" is cut to "one\ntwo\nth" and then back to its two
        // whole lines. If the first line alone exceeds the limit, out is empty and the result is
        // still true.
        out.resize(limit);
        const std::size_t end = out.rfind('\n');
        out.resize(end == std::string::npos ? 0 : end + 1);
    }
    return true;
}

bool read_whole_file(std::string_view path, int share, std::string& out) {
    return read_regular(path, share, std::numeric_limits<std::size_t>::max() - 1, out);
}

bool read_whole_file(std::string_view path, int share, std::vector<std::uint8_t>& out) {
    return read_regular(path, share, std::numeric_limits<std::size_t>::max() - 1, out);
}
