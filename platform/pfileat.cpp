// Reading a few small files whole: exact-name opens and positioned reads.
#include "platform/pfileat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ppath.h"

namespace pfile {

int open_read_exact(std::string_view path) {
    const std::string p = ppath::to_native(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
}

std::size_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        const std::size_t want = n - got;
        const ssize_t r = ::pread(fd, p + got, want, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
        // A file gives less only at its end: asking again would only say so.
        if (static_cast<std::size_t>(r) < want) break;
    }
    return got;
}

}  // namespace pfile
