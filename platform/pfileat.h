// Reading a few small files whole, as a scan of many areas does: an open that
// takes the name as it stands (no search for another case of it) and reads at
// an offset in one system call each, the file position left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pfile {

// Opens an existing file for reading, sharing with everyone, under the native
// form of its name exactly; -1 with errno otherwise. Callers that must find a
// name in another case, or create it, use open_shared.
int open_read_exact(std::string_view path);

// Reads up to n bytes at offset of a file; the count read, short at the end
// of the file (a short transfer is taken as that end) or on an error.
std::size_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t n);

}  // namespace pfile
