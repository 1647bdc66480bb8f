#include "vmb3/vmoopen.h"

#include <cerrno>

#include "platform/pfile.h"

msgbase_base_open msgbase_open_base(std::string_view name, bool create) {
    msgbase_base_open r;
    const int share = msgbase_cfg.share_mode;
    if (!pfile::is_read_only(name)) {
        const int access = VO_RDWR | VO_BINARY | (create ? VO_CREAT : 0);
        const int fd = pfile::open_shared(name, access, share);
        if (fd >= 0) {
            r.fd = fd;
            return r;
        }
        const int err = errno;
        // Under a deny mode the refusal may be another program's share lock.
        const bool share_refusal = err == EACCES && share != VSH_DENYNO;
        if (share_refusal) {
            static_cast<msgbase_open_result&>(r) = msgbase_open_retry(name, access, share);
            return r;
        }
        if (err != EACCES && err != EPERM && err != EROFS) {
            r.error = err;
            return r;
        }
    }
    if (share == VSH_DENYNO) {
        // Nothing can refuse a deny-none open for sharing: this is the answer.
        r.fd = pfile::open_shared(name, VO_RDONLY | VO_BINARY, share);
        r.error = r.fd < 0 ? errno : 0;
    } else {
        static_cast<msgbase_open_result&>(r) =
            msgbase_open_retry(name, VO_RDONLY | VO_BINARY, share);
    }
    r.read_only = r.fd >= 0;
    return r;
}
