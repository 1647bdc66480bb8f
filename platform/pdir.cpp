/*
 * Reads directories through the POSIX calls and turns each name's stat data into an Entry with
 * DOS-style attribute bits. list_dir pulls names from a DirStream until next returns false and
 * hands each to describe with the stream's resolved path. A DirStream owns its handle, so open
 * first closes the previous one.
 */
#include "platform/pdir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ppath.h"

namespace pdir {

int describe(const std::string& dir, const std::string& name, Entry& out) {
    out = Entry{};
    out.name = name;
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full += '/';
    full += name;
    struct stat st;
    // lstat is asked only after stat fails, so errno on return comes from lstat.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) return -1;
    out.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    out.mtime = st.st_mtim;
    out.atime = st.st_atim;
    out.ctime = st.st_ctim;
    out.mode = st.st_mode;
    std::uint32_t a = 0;
    // Mode 0444 has none of the 0222 bits and is read-only; 0644 leaves 0200 and is not.
    if ((st.st_mode & 0222) == 0) a |= kAttrReadOnly;
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
    if (S_ISDIR(st.st_mode))
        a |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        a |= kAttrArchive;
    else
        a |= kAttrSystem;
    out.attributes = a;
    return 0;
}

DirStream::~DirStream() {
    close();
}

int DirStream::open(std::string_view path) {
    close();
    std::string p = ppath::resolve(path.empty() ? std::string_view(".") : path);
    DIR* d = ::opendir(p.c_str());
    if (!d) return -1;
    handle_ = d;
    // opendir refuses an empty name, so p has a last character here.
    if (p.back() != '/') p += '/';
    path_ = std::move(p);
    return 0;
}

bool DirStream::next(std::string& name) {
    if (!handle_) return false;
    // readdir returns null both at the end and on an error; only a cleared errno tells them apart.
    errno = 0;
    struct dirent* e = ::readdir(static_cast<DIR*>(handle_));
    if (!e) return false;
    name = e->d_name;
    return true;
}

void DirStream::rewind() {
    if (handle_) ::rewinddir(static_cast<DIR*>(handle_));
}

void DirStream::close() {
    if (handle_) ::closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
}

int make_dir(std::string_view path) {
    std::string p = ppath::resolve(path);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return ::mkdir(p.c_str(), 0777);
}

int change_dir(std::string_view path) {
    const std::string p = ppath::resolve(path);
    return ::chdir(p.c_str());
}

int list_dir(std::string_view path, std::vector<Entry>& out) {
    out.clear();
    DirStream ds;
    if (ds.open(path) != 0) return -1;
    std::string name;
    while (ds.next(name)) {
        if (name == "." || name == "..") continue;
        Entry e;
        // An entry deleted since its name was read is left out without failing the listing.
        if (describe(ds.path(), name, e) == 0) out.push_back(std::move(e));
    }
    return 0;
}

}  // namespace pdir
