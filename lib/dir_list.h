// Listing every entry of a directory (directories, hidden and system entries
// included): an opendir-style search in namespace vposix, and `vdirectory`, a reader
// on it that gives each entry's full name, size, times and kind on demand.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vposix {

struct DIR;

// Null with errno set when the directory cannot be searched (ENOMEM, or the OS error).
DIR* opendir(std::string_view path);
// The next name, or null at the end; null with EBADF for a record that is not open.
const char* readdir(DIR* dir);
void rewinddir(DIR* dir);
// 0, or -1 with EBADF for a record that is not open. The record is freed.
int closedir(DIR* dir);

}  // namespace vposix

class vdirectory {
  public:
    vdirectory() = default;
    explicit vdirectory(std::string_view path) { open(path); }
    ~vdirectory() { close(); }
    vdirectory(const vdirectory&) = delete;
    vdirectory& operator=(const vdirectory&) = delete;

    bool open(std::string_view path);
    // Steps to the next entry; true when there was one.
    bool read();
    void rewind();
    void close();
    bool is_open() const { return dir_ != nullptr; }

    const char* name() const { return name_ ? name_ : ""; }
    // The directory, with a trailing separator.
    const std::string& path() const { return path_; }

    // Each reads the entry's status first, once per entry.
    const std::string& full_name();
    std::int64_t size();
    std::time_t atime();
    std::time_t mtime();
    std::time_t ctime();
    bool is_file();
    bool is_dir();
    bool is_readonly();
    // A name beginning with '.' other than "." and "..".
    bool is_hidden_name() const;

  private:
    void load_status();

    vposix::DIR* dir_ = nullptr;
    const char* name_ = nullptr;
    std::string path_;
    std::string full_name_;
    bool status_read_ = false;
    bool status_ok_ = false;
    std::int64_t size_ = -1;
    std::time_t atime_ = 0, mtime_ = 0, ctime_ = 0;
    unsigned mode_ = 0;
};
