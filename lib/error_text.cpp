/*
 * Builds the two texts of a fatal report around one remembered errno value. error_exit_text
 * belongs before os_error_text, because it may save the errno that the second one looks up in the
 * table and reports. Both return static buffers that the next call of the same function
 * overwrites, and the saved number and version are plain globals without locking.
 */
#include "lib/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/pfile.h"
#include "platform/pscreen.h"

// Indexed by the type number, so the order must match the cases in error_exit_text: 4 is Memory, 5
// is Index, 15 is Pointer.
const char* const error_type_names[kErrorTypeCount] = {
    "No",    "Open",   "Read",  "Seek",   "Memory", "Index",       "Write", "Tell",
    "Close", "Config", "Break", "NoKeys", "Test",   "Environment", "Lock",  "Pointer",
};

namespace {

int saved_error = 0;
// A negative major means not known yet and makes os_error_text ask the kernel.
int os_major = -1;
int os_minor = 0;

// Separate buffers: a caller that asks for both texts in one report line gets both.
char exit_text_buf[100];
char os_text_buf[100];

struct errno_text {
    int code;
    const char* text;
};

// #name spells the argument unexpanded while the bare name becomes its number, so ENOENT yields
// its value and the text "ENOENT (No such file or directory)".
#define ERRNO_ENTRY(name, meaning) \
    { name, #name " (" meaning ")" }
// Searched from the top and the first match wins, so the pfile codes at the end must not equal an
// errno value above them.
const errno_text errno_texts[] = {
    {0, "No error"},
    ERRNO_ENTRY(EPERM, "Operation not permitted"),
    ERRNO_ENTRY(ENOENT, "No such file or directory"),
    ERRNO_ENTRY(ESRCH, "No such process"),
    ERRNO_ENTRY(EINTR, "Interrupted system call"),
    ERRNO_ENTRY(EIO, "Input/output error"),
    ERRNO_ENTRY(ENXIO, "No such device or address"),
    ERRNO_ENTRY(E2BIG, "Argument list too long"),
    ERRNO_ENTRY(ENOEXEC, "Exec format error"),
    ERRNO_ENTRY(EBADF, "Bad file descriptor"),
    ERRNO_ENTRY(ECHILD, "No child processes"),
    ERRNO_ENTRY(EAGAIN, "Resource temporarily unavailable"),
    ERRNO_ENTRY(ENOMEM, "Cannot allocate memory"),
    ERRNO_ENTRY(EACCES, "Access denied"),
    ERRNO_ENTRY(EFAULT, "Bad address"),
    ERRNO_ENTRY(EBUSY, "Device or resource busy"),
    ERRNO_ENTRY(EEXIST, "File exists"),
    ERRNO_ENTRY(EXDEV, "Not the same device"),
    ERRNO_ENTRY(ENODEV, "No such device"),
    ERRNO_ENTRY(ENOTDIR, "Not a directory"),
    ERRNO_ENTRY(EISDIR, "Is a directory"),
    ERRNO_ENTRY(EINVAL, "Invalid argument"),
    ERRNO_ENTRY(ENFILE, "Too many open files in system"),
    ERRNO_ENTRY(EMFILE, "Too many open files"),
    ERRNO_ENTRY(ETXTBSY, "Text file busy"),
    ERRNO_ENTRY(EFBIG, "File too large"),
    ERRNO_ENTRY(ENOSPC, "No space left on device"),
    ERRNO_ENTRY(ESPIPE, "Illegal seek"),
    ERRNO_ENTRY(EROFS, "Disk write-protected"),
    ERRNO_ENTRY(EMLINK, "Too many links"),
    ERRNO_ENTRY(EPIPE, "Broken pipe"),
    ERRNO_ENTRY(ERANGE, "Result out of range"),
    ERRNO_ENTRY(EDEADLK, "Resource deadlock avoided"),
    ERRNO_ENTRY(ENAMETOOLONG, "File name too long"),
    ERRNO_ENTRY(ENOLCK, "No locks available"),
    ERRNO_ENTRY(ENOSYS, "Function not implemented"),
    ERRNO_ENTRY(ENOTEMPTY, "Directory not empty"),
    ERRNO_ENTRY(ELOOP, "Too many levels of symbolic links"),
    ERRNO_ENTRY(EOVERFLOW, "Value too large for defined data type"),
    ERRNO_ENTRY(EILSEQ, "Invalid or incomplete multibyte character"),
    ERRNO_ENTRY(ENOTSUP, "Operation not supported"),
    ERRNO_ENTRY(ETIMEDOUT, "Connection timed out"),
    ERRNO_ENTRY(ESTALE, "Stale file handle"),
    ERRNO_ENTRY(EDQUOT, "Disk quota exceeded"),
    {pfile::kNoPermission, "Permission denied"},
    {pfile::kNotRegular, "Not a regular file"},
};
#undef ERRNO_ENTRY

void read_kernel_version() {
    platform::os_version(os_major, os_minor);
}

}  // namespace

void save_os_error() {
    saved_error = errno;
}

int saved_os_error() {
    return saved_error;
}

void set_os_version(int major, int minor) {
    os_major = major;
    os_minor = minor;
}

const char* source_base_name(const char* path) {
    if (!path) return "<invalid>";
    const char* base = path;
    // "lib/file.cpp" gives "file.cpp"; a path that ends in a separator gives an empty text.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

const char* error_exit_text(int type, const char* source_file, unsigned line) {
    // The listed types leave the saved number alone. Other numbers, 0 and those outside the table
    // included, reach default and may save errno.
    switch (type) {
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
            break;
        default:
            // An error already saved is kept, so the first cause is not replaced by an errno that
            // later clean-up left behind.
            if (saved_error == 0) save_os_error();
            break;
    }
    const char* name = (type >= 0 && type < kErrorTypeCount) ? error_type_names[type] : "Unknown";
    std::snprintf(exit_text_buf, sizeof exit_text_buf, "%s error exit at [%s,%u].", name,
                  source_base_name(source_file), line);
    return exit_text_buf;
}

const char* os_error_meaning(int code) {
    for (const auto& e : errno_texts)
        if (e.code == code) return e.text;
    return "Unknown error";
}

const char* os_error_text() {
    if (os_major < 0) read_kernel_version();
    // The minor number is padded to two digits: version 5, 4 is shown as 5.04.
    std::snprintf(os_text_buf, sizeof os_text_buf, "%s %d.%02d reports error %u: %s.", "Linux",
                  os_major, os_minor, static_cast<unsigned>(saved_error),
                  os_error_meaning(saved_error));
    return os_text_buf;
}
