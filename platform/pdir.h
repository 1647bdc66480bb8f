// Directory listing: each entry's name with its size, DOS-style attributes and
// times. Names go through ppath::resolve (a directory named in another case is found).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pdir {

// DOS attribute bits as the directory search reports them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;  // no write bit for anyone
inline constexpr std::uint32_t kAttrHidden = 0x02;    // name begins with '.' (not "." or "..")
inline constexpr std::uint32_t kAttrSystem = 0x04;    // neither a file nor a directory
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;  // a regular file

struct Entry {
    std::string name;
    std::int64_t size = 0;
    std::uint32_t attributes = 0;
    struct timespec mtime {};
    struct timespec atime {};
    struct timespec ctime {};
    unsigned mode = 0;  // st_mode; 0 when the entry could not be looked up
};

// Fills `out` with the details of `name` in `dir` (a dangling link is described as
// itself). Returns 0 or -1 with errno.
int describe(const std::string& dir, const std::string& name, Entry& out);

// An open directory read one name at a time ("." and ".." included).
class DirStream {
  public:
    DirStream() = default;
    ~DirStream();
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;

    // 0, or -1 with errno.
    int open(std::string_view path);
    bool is_open() const { return handle_ != nullptr; }
    // The next name; false at the end (or when not open).
    bool next(std::string& name);
    void rewind();
    void close();
    // The directory as opened (resolved, with a trailing '/').
    const std::string& path() const { return path_; }

  private:
    void* handle_ = nullptr;
    std::string path_;
};

// Creates a directory (mode 0777 less the umask); 0, or -1 with errno.
int make_dir(std::string_view path);
// Makes `path` the current directory; 0, or -1 with errno.
int change_dir(std::string_view path);

// Every entry of a directory except "." and "..", in the order the system gives.
// Returns 0, or -1 with errno.
int list_dir(std::string_view path, std::vector<Entry>& out);

}  // namespace pdir
