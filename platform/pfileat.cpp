// Reading a few small files whole: exact-name opens and positioned reads.
#include "platform/pfileat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/pfile.h"
#include "platform/ppath.h"

namespace pfile {

// Opens files by exact name, by whole path or through a directory DirAt holds open, and reads them
// by offset. Both opens pass O_NONBLOCK, so a pipe without a writer returns at once and
// keep_if_regular can refuse it. A descriptor returned is the caller's to close.
int open_read_exact(std::string_view path) {
    const std::string p = ppath::to_native(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    return keep_if_regular(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

DirAndName split_dir_name(std::string_view native) {
    const std::size_t slash = native.rfind('/');
    // Except for the literal ".", both parts are views into `native`, which must outlive them:
    // "a/b" gives "a/" and "b".
    if (slash == std::string_view::npos) return {".", native};
    return {native.substr(0, slash + 1), native.substr(slash + 1)};
}

DirAt::DirAt(std::string_view dir) : path_(ppath::to_native(dir)) {
    if (path_.empty()) path_.push_back('.');
    // An empty native path ends as "./"; has_in_any_case appends the name straight after this
    // slash.
    if (path_.back() != '/') path_ += '/';
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DirAt::~DirAt() {
    if (fd_ >= 0) ::close(fd_);
}

int DirAt::open_read_exact(std::string_view name) const {
    // A slash could lead openat out of the directory, and an absolute name would ignore fd_.
    if (fd_ < 0 || name.empty() || name.find('/') != std::string_view::npos) {
        errno = fd_ < 0 ? EBADF : ENOENT;
        return -1;
    }
    return keep_if_regular(
        ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

bool DirAt::has_in_any_case(std::string_view name) const {
    std::string path = path_;
    path += name;
    return ppath::exists_in_any_case(path, fd_);
}

void no_read_ahead(int fd) {
    // Length 0 means up to the end of the file.
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

std::size_t read_at(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        const std::size_t want = n - got;
        const ssize_t r = ::pread(fd, p + got, want, static_cast<off_t>(offset + got));
        // An interrupted read transferred nothing, so the same range is asked for again.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
        // A file gives less only at its end: asking again would only say so.
        if (static_cast<std::size_t>(r) < want) break;
    }
    return got;
}

}  // namespace pfile
