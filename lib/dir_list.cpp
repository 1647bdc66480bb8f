/*
 * Walks a directory one name at a time and looks up an entry's status only when it is asked for.
 * The vposix functions hand out heap records that stay in a set until closed, and vdirectory holds
 * one such record between open and close. Read, rewind and close drop the status flag, so the next
 * getter runs load_status and later ones reuse the stored fields. The current name points into the
 * record and is valid only until the next read or close.
 */
#include "lib/dir_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <unordered_set>

#include "lib/file.h"
#include "platform/pdir.h"
#include "platform/pfile.h"

namespace vposix {

struct DIR {
    pdir::DirStream stream;
    std::string name;
};

namespace {
// Records handed out and not yet closed: a stale or foreign pointer is refused
// instead of being read.
std::unordered_set<DIR*>& open_records() {
    static std::unordered_set<DIR*> s;
    return s;
}
bool is_open(DIR* d) {
    return d && open_records().count(d) != 0;
}
}  // namespace

DIR* opendir(std::string_view path) {
    DIR* d = new (std::nothrow) DIR;
    if (!d) {
        errno = ENOMEM;
        return nullptr;
    }
    if (d->stream.open(path) != 0) {
        // Kept across the delete, since freeing the stream may change errno, which tells the
        // caller why the open failed.
        const int e = errno;
        delete d;
        errno = e;
        return nullptr;
    }
    open_records().insert(d);
    return d;
}

const char* readdir(DIR* dir) {
    if (!is_open(dir)) {
        errno = EBADF;
        return nullptr;
    }
    if (!dir->stream.next(dir->name)) return nullptr;
    return dir->name.c_str();
}

void rewinddir(DIR* dir) {
    if (is_open(dir)) dir->stream.rewind();
}

int closedir(DIR* dir) {
    if (!is_open(dir)) {
        errno = EBADF;
        return -1;
    }
    // A pointer left in the set would still pass is_open and be read after the free.
    open_records().erase(dir);
    delete dir;
    return 0;
}

}  // namespace vposix

bool vdirectory::open(std::string_view path) {
    close();
    path_ = copy_dir_path(path);
    dir_ = vposix::opendir(path_);
    return dir_ != nullptr;
}

bool vdirectory::read() {
    status_read_ = false;
    size_ = -1;
    name_ = dir_ ? vposix::readdir(dir_) : nullptr;
    return name_ != nullptr;
}

void vdirectory::rewind() {
    if (dir_) vposix::rewinddir(dir_);
    name_ = nullptr;
    status_read_ = false;
}

void vdirectory::close() {
    if (dir_) vposix::closedir(dir_);
    dir_ = nullptr;
    name_ = nullptr;
    status_read_ = false;
}

void vdirectory::load_status() {
    if (status_read_) return;
    // Set before the lookup, so a failed stat is remembered too and not repeated by each getter.
    status_read_ = true;
    // path_ ends with a separator, so plain joining works: "/tmp/" and "a.txt" give "/tmp/a.txt".
    full_name_ = path_ + name();
    pfile::FileStat st;
    status_ok_ = name_ && pfile::stat_path(full_name_, st) == 0;
    if (!status_ok_) {
        size_ = -1;
        atime_ = mtime_ = ctime_ = 0;
        mode_ = 0;
        return;
    }
    size_ = st.size;
    atime_ = st.atime.tv_sec;
    mtime_ = st.mtime.tv_sec;
    ctime_ = st.ctime.tv_sec;
    mode_ = st.mode;
}

const std::string& vdirectory::full_name() {
    load_status();
    return full_name_;
}
std::int64_t vdirectory::size() {
    load_status();
    return size_;
}
std::time_t vdirectory::atime() {
    load_status();
    return atime_;
}
std::time_t vdirectory::mtime() {
    load_status();
    return mtime_;
}
std::time_t vdirectory::ctime() {
    load_status();
    return ctime_;
}
bool vdirectory::is_file() {
    load_status();
    return status_ok_ && S_ISREG(mode_);
}
bool vdirectory::is_dir() {
    load_status();
    return status_ok_ && S_ISDIR(mode_);
}
bool vdirectory::is_readonly() {
    load_status();
    // No write bit for owner, group or others: mode 0444 is read-only, 0644 is not.
    return status_ok_ && (mode_ & 0222) == 0;
}
bool vdirectory::is_hidden_name() const {
    const std::string_view n = name();
    return n.size() > 1 && n[0] == '.' && n != "..";
}
