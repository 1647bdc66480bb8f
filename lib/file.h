// The program's file object `vfile` (a descriptor, optionally a buffered stream on
// it, and the status of the last call) with its little-endian typed record I/O, and
// the path and file helpers: joining configured paths and default names, separator
// handling, existence, sizes and times, touch, wipe, forced delete, the lock test.
//
// Paths use '/'; a '\' given by a configuration or another program becomes '/'
// wherever these helpers normalise a path, and at open time in any case.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pfile.h"

// Longest path a fixed path field holds, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Open flags, share modes and permissions, with the values the program's callers use.
inline constexpr int VO_RDONLY = pfile::kRead;
inline constexpr int VO_WRONLY = pfile::kWrite;
inline constexpr int VO_RDWR = pfile::kReadWrite;
inline constexpr int VO_APPEND = pfile::kAppend;
inline constexpr int VO_CREAT = pfile::kCreate;
inline constexpr int VO_TRUNC = pfile::kTruncate;
inline constexpr int VO_EXCL = pfile::kExclusive;
inline constexpr int VO_REGULAR = pfile::kRegularOnly;
inline constexpr int VO_TEXT = pfile::kText;
inline constexpr int VO_BINARY = pfile::kBinary;
inline constexpr int VSH_DENYRW = pfile::kDenyReadWrite;
inline constexpr int VSH_DENYWR = pfile::kDenyWrite;
inline constexpr int VSH_DENYRD = pfile::kDenyRead;
inline constexpr int VSH_DENYNO = pfile::kDenyNone;
inline constexpr int VS_IREAD = pfile::kPermRead;
inline constexpr int VS_IWRITE = pfile::kPermWrite;
inline constexpr int VS_IPRIVATE = pfile::kPermPrivate;

class vfile {
  public:
    // Status before any call (the bad-handle error number).
    static constexpr int kNoCall = EBADF;
    // Status of a read that met the end of the file.
    static constexpr int kEndOfFile = ENODATA;

    vfile() = default;
    explicit vfile(int handle) : handle_(handle), status_(0) {}
    explicit vfile(std::FILE* stream) : stream_(stream), status_(0) {}
    vfile(std::string_view name, int access, int share, int permission = VS_IREAD | VS_IWRITE) {
        open(name, access, share, permission);
    }
    vfile(std::string_view name, const char* mode, int share) { fopen(name, mode, share); }
    ~vfile();
    vfile(const vfile&) = delete;
    vfile& operator=(const vfile&) = delete;
    vfile(vfile&& other) noexcept;
    vfile& operator=(vfile&& other) noexcept;

    // Attaching takes ownership and sets status 0 (whatever was held is closed first).
    void attach(int handle);
    void attach(std::FILE* stream);

    // Descriptor calls.
    int open(std::string_view name, int access, int share, int permission = VS_IREAD | VS_IWRITE);
    std::FILE* open_stream(std::string_view name, int access, const char* mode, int share,
                           int permission = VS_IREAD | VS_IWRITE);
    int close();
    long read(void* buffer, std::size_t n);
    long write(const void* buffer, std::size_t n);
    long long tell();
    long long lseek(long long offset, int origin);
    long long filelength();
    int chsize(long long size);
    int lock(std::uint64_t offset, std::uint64_t length);
    int unlock(std::uint64_t offset, std::uint64_t length);
    int eof();
    // Last-write time packed as a directory entry: date in the low word, time in the high.
    int getftime(std::uint32_t& out);

    // Stream calls.
    std::FILE* fopen(std::string_view name, const char* mode, int share);
    std::FILE* fdopen(const char* mode);
    int fclose();
    std::size_t fread(void* buffer, std::size_t size, std::size_t count);
    std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count);
    int fgetc();
    int fputc(int c);
    // Reads a line into buffer (at most size - 1 characters and the terminator). In
    // text mode CR LF and a lone CR end a line as LF does, and ^Z ends the file.
    char* fgets(char* buffer, int size);
    int fputs(const char* text);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int fflush();
    long long ftell();
    int fseek(long long offset, int origin);
    int setvbuf(char* buffer, int mode, std::size_t size);

    bool okay() const { return status_ == 0; }
    bool isopen() const { return handle_ >= 0 || stream_ != nullptr; }
    int status() const { return status_; }
    int handle() const { return stream_ ? ::fileno(stream_) : handle_; }
    std::FILE* stream() const { return stream_; }

    // Typed record I/O on the stream, little-endian; each returns the file for chaining.
    // A short read stores 0 in the variable and a non-zero status.
    vfile& read8(std::uint8_t& v);
    vfile& read8(std::int8_t& v);
    vfile& read16(std::uint16_t& v);
    vfile& read16(std::int16_t& v);
    vfile& read32(std::uint32_t& v);
    vfile& read32(std::int32_t& v);
    vfile& write8(std::uint8_t v);
    vfile& write16(std::uint16_t v);
    vfile& write32(std::uint32_t v);
    // Writes the text and its terminator (size + 1 bytes).
    vfile& write_text(std::string_view text);
    // Reads n + 1 bytes (a text and its terminator) into buffer; fails without
    // reading when the room is smaller than n + 1. The buffer is always terminated.
    vfile& read_text(char* buffer, std::size_t room, std::size_t n);
    vfile& read_text(std::string& out, std::size_t n);

  private:
    void set_status(int s) { status_ = s; }
    void fail_from_errno(int fallback);
    int text_getc();

    int handle_ = -1;
    std::FILE* stream_ = nullptr;
    int status_ = kNoCall;
    bool text_ = false;
};

// Positioned I/O that loops over short transfers. vfile_read_at returns the count
// read: short at the end of the file, 0 when the file is not open or the seek fails.
std::size_t vfile_read_at(vfile& f, std::uint64_t offset, void* buf, std::size_t n);
// True when all n bytes are written at offset. On failure *error (when given) holds
// why: EBADF for a closed file, the file's status for a failed seek or write, ENOSPC
// for a write that took nothing.
bool vfile_write_at(vfile& f, std::uint64_t offset, const void* buf, std::size_t n,
                    int* error = nullptr);

// Path helpers. The char forms take the room of their output and never write past it.

// Every '\' becomes '/' and a '/' is appended when missing ("" becomes "/").
void add_backslash(std::string& path);
bool add_backslash(char* path, std::size_t room);  // false when the separator does not fit
// Every '\' becomes '/' and one trailing '/' is removed.
void strip_backslash(std::string& path);
void strip_backslash(char* path);
// At most kMaxPath - 1 characters of the path, then add_backslash.
std::string copy_dir_path(std::string_view path);
void copy_dir_path(char* out, std::size_t room, std::string_view path);
// The file name for a default `name` under a configured `path`: a name holding a
// separator stands as it is; a path ending in a separator (or a name beginning with
// '.') is prefixed to the name; any other non-empty path is the file itself.
std::string prefix_path(std::string_view path, std::string_view name);
// Reads the whole of a regular file (a link to one is followed; opened with
// the share mode); false when it cannot be opened or read, and for anything
// else: a directory, a pipe that would wait for a writer, a device that never
// ends. What it takes follows what it reads, never the length claimed.
bool read_whole_file(std::string_view path, int share, std::string& out);
bool read_whole_file(std::string_view path, int share, std::vector<std::uint8_t>& out);
// The lines of a regular file as read_whole_file takes it, `limit` bytes at
// most: a line the bound would cut is left out.
bool read_regular_lines(std::string_view path, int share, std::size_t limit, std::string& out);
void prefix_path_copy(char* out, std::size_t room, std::string_view path, std::string_view name);
// Directory (blanks trimmed) joined with the name; a blank name gives ""; a name
// holding a separator stands alone.
std::string join_path_name(std::string_view directory, std::string_view name);
void join_path_name(char* out, std::size_t room, std::string_view directory, std::string_view name);

// Opens a stream with a share mode; null on failure (errno set).
std::FILE* fsopen(std::string_view name, const char* mode, int share);

bool file_exists(std::string_view name);
bool is_directory(std::string_view path);
long long file_size(std::string_view name);
// Last-write time, date in the high word and time in the low, so later is larger; 0 when unknown.
std::uint32_t file_ftime(std::string_view name);
long long compare_file_times(std::string_view a, std::string_view b);
long long stream_size(std::FILE* stream);
long long handle_filelength(int handle);
int touch_file(std::string_view name);
int make_dir(std::string_view path);
int change_dir(std::string_view path);
// True when a byte-range lock can be taken on a file in `directory`.
bool dir_supports_locking(std::string_view directory);
// The part after the last separator; "<invalid>" for null and for pointers read
// from released or never-written tracked memory.
const char* base_name(const char* path);
int force_delete(std::string_view name);
// Overwrites the file with random bytes, empties and deletes it; -1 when it cannot be opened.
int wipe_file(std::string_view name);
// Expands %NAME% references once, left to right, and a leading "~"; the result is cut
// to max_len characters (room - 1 for the char form). Returns the number of replacements.
int expand_env_vars(std::string& text, std::size_t max_len = 4095);
int expand_env_vars(char* text, std::size_t room);
bool is_invalid_marker(std::string_view text);
int handle_is_open(int handle);
int chsize_stream(std::FILE* stream, long long size);
