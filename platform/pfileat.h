// Reading a few small files whole, as a scan of many areas does: an open that
// takes the name as it stands (no search for another case of it) and reads at
// an offset in one system call each, the file position left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pfile {

// Opens an existing regular file for reading, sharing with everyone, under the
// native form of its name exactly, without waiting on a pipe; -1 with errno
// otherwise (kNotRegular for anything but a regular file). Callers that must find a
// name in another case, or create it, use open_shared.
int open_read_exact(std::string_view path);

// A native path cut into its directory (with the slash; "." where it names
// none) and its last name.
struct DirAndName {
    std::string_view dir;
    std::string_view name;
};
DirAndName split_dir_name(std::string_view native);

// A directory held open while the few files of one base in it are opened by
// their last names alone (one path walk for all of them); closed with it.
class DirAt {
  public:
    // The directory named by `dir` (any form: converted to the native one).
    explicit DirAt(std::string_view dir);
    ~DirAt();
    DirAt(const DirAt&) = delete;
    DirAt& operator=(const DirAt&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Opens the regular file `name` in it for reading, under that name exactly,
    // as open_read_exact does; -1 with errno otherwise.
    int open_read_exact(std::string_view name) const;
    // Whether it holds an entry `name` in any case (ppath::exists_in_any_case);
    // asked once, since it reads the directory through the descriptor.
    bool has_in_any_case(std::string_view name) const;

  private:
    std::string path_;  // native, ends with a slash
    int fd_ = -1;
};

// Asks the system to read ahead of no read of the file open as fd: its reader
// reads what it wants in long runs of its own, and a read ahead of a file
// already held in memory costs more than it saves.
void no_read_ahead(int fd);

// Reads up to n bytes at offset of a file; the count read, short at the end
// of the file (a short transfer is taken as that end) or on an error.
std::size_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t n);

}  // namespace pfile
