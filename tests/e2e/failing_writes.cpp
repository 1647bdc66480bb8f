// Preloaded into the program by a terminal test: while the file named by
// VRN_FAIL_WHEN exists, a write into a file whose name ends in VRN_FAIL_SUFFIX
// that begins at the offset the file holds fails with EIO, as a failing disk
// would. Everything else is written as usual.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using write_fn = ssize_t (*)(int, const void*, size_t);

bool should_fail(int fd) {
    const char* when = getenv("VRN_FAIL_WHEN");
    const char* suffix = getenv("VRN_FAIL_SUFFIX");
    if (!when || !suffix || access(when, F_OK) != 0) return false;
    char offset[32] = {};
    if (FILE* f = std::fopen(when, "r")) {
        const std::size_t got = std::fread(offset, 1, sizeof offset - 1, f);
        offset[got] = 0;
        std::fclose(f);
    }
    if (lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(std::strtoll(offset, nullptr, 10)))
        return false;
    char link[64], name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0) return false;
    name[n] = 0;
    const std::size_t len = std::strlen(suffix);
    return static_cast<std::size_t>(n) >= len && std::strcmp(name + n - len, suffix) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static write_fn real_write;
    if (!real_write) real_write = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
    if (fd > 2 && should_fail(fd)) {
        errno = EIO;
        return -1;
    }
    return real_write(fd, buf, count);
}
